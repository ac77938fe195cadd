// Orvo_WavePeaks: block peak and RMS levels. Every column is cut into equal
// blocks; each block's peak magnitude or RMS (optionally in dB) becomes one
// output sample, and all block levels are summarised as dB statistics.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "numeric/vdsp.h"
#include "records/Orvo_WavePeaks.h"   // Orvo_WavePeaksParams, written from kTemplate
#include "stats/data_utils.h"

using namespace orvo;

namespace {

constexpr float kPascalRef = 2e-5f;   // 20 uPa, the 0 dB reference of the summary

// Block length b and block count Q for R rows and P desired output points:
// d = min(R, P), 2 when that is below 3; b = floor(R/d), at least 1; Q = floor(R/b).
struct BlockPlan {
    int64_t length = 1;
    int64_t count = 0;
};

BlockPlan getBlockPlan(int64_t rows, double desired) {
    if (std::isnan(desired)) desired = double(rows);
    // P is taken as given: a fractional count shortens the blocks accordingly.
    double d = std::min(double(rows), desired);
    if (d < 3) d = 2;
    BlockPlan plan;
    plan.length = std::max<int64_t>(1, static_cast<int64_t>(std::floor(double(rows) / d)));
    plan.count = rows / plan.length;
    return plan;
}

// One column: x holds its R samples, levels receives plan.count block levels
// (RMS or peak magnitude of samples i*b .. i*b + b - 1), in dB re ref when
// dBref > 0.
void doBlockLevels(const float* x, BlockPlan plan, bool rms, float dBref, float* levels) {
    for (int64_t i = 0; i < plan.count; ++i) {
        const float* block = x + i * plan.length;
        levels[i] = rms ? rmsqv(block, plan.length) : maxmgv(block, plan.length);
    }
    if (dBref > 0) vdbcon(levels, dBref, levels, plan.count, 1);
}

// Mean, minimum, maximum and the order statistics floor(q*m) of all m levels,
// as dB re 20 uPa (levels already in dB are taken as they are).
struct LevelSummary {
    float mean, min, max, q1, median, q3;
};

LevelSummary getLevelSummary(const std::vector<float>& levels, bool inDB) {
    const int64_t m = static_cast<int64_t>(levels.size());
    std::vector<float> sorted(levels);
    vsort(sorted.data(), m, 1);
    float v[6] = {meanv(levels.data(), m), minv(levels.data(), m), maxv(levels.data(), m),
                  sorted[size_t(0.25 * double(m))], sorted[size_t(0.5 * double(m))],
                  sorted[size_t(0.75 * double(m))]};
    if (!inDB) vdbcon(v, kPascalRef, v, 6, 1);
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

}  // namespace

int ExecuteOrvo_WavePeaks(Orvo_WavePeaksParams* p) {
    // Flags, the input, the block plan.
    const bool rms = switchOnUntruncated(p->RMSFlagEncountered, p->RMSFlagParamsSet[0], p->RMSoutput);
    const bool quiet = p->QFlagEncountered && (!p->QFlagParamsSet[0] || p->quiet != 0);
    const double ref = p->DBFlagParamsSet[0] ? p->dBref : double(kPascalRef);
    const bool inDB = p->DBFlagEncountered && ref > 0;

    InputWave in;
    if (int err = getSignalWave(p->Input, in)) return err;
    const int64_t R = in.rows();
    if (R <= 0) {
        notice("Orvo_WavePeaks: the input has no rows\r");
        return WAVE_HAS_NO_POINTS;
    }
    const BlockPlan plan =
        getBlockPlan(R, numberOr(p->NFlagEncountered, p->NFlagParamsSet[0], p->desiredOutputPnts, double(R)));
    const int64_t K = in.columns() * in.layers() * in.chunks();
    SavedUnits units;
    if (int err = saveUnits(in.wave, units)) return err;

    // Block levels of every column, into scratch: the destination may be
    // the input itself.
    const float* x = nullptr;
    if (int err = getWaveData(in.wave, &x)) return err;
    std::vector<float> levels(size_t(plan.count * K));
    const float dBref = inDB ? float(ref) : 0.0f;
    parallelFor(K, [&](int64_t j) { doBlockLevels(x + j * R, plan, rms, dBref, levels.data() + j * plan.count); });

    // Into the input, redimensioned, or into the destination, held until
    // the call ends.
    DestinationPlan dests("Orvo_WavePeaks");
    dests.holdOutputs();
    const bool toDest = p->DESTFlagEncountered != 0;
    const double delta = double(plan.length) * in.delta;
    waveHndl out = nullptr;
    if (int err = putResampledRows(dests, toDest, destFlag(p->DESTFlagEncountered, p->destSpec, p->DESTFlagParamsSet[0]),
                                   rms ? "_rms" : "_peaks", in, plan.count, levels.data(), delta,
                                   in.offset + delta / 2, &out))
        return err;
    if (toDest && applyUnits(out, units, false)) return UNITS_ERR;
    if (setUnits(out, -1, inDB ? "dB" : "Pa")) return UNITS_ERR;

    // The dB summary of all block levels.
    if (!quiet && !levels.empty()) {
        const LevelSummary s = getLevelSummary(levels, inDB);
        if (int e = setNumVars({{"V_AvgdB", s.mean},
                                {"V_MindB", s.min},
                                {"V_MaxdB", s.max},
                                {"V_Q1dB", s.q1},
                                {"V_Q2dB", s.median},
                                {"V_MediandB", s.median},
                                {"V_Q3dB", s.q3}}))
            return e;
    }

    // Mark the result modified; a named destination becomes the wave reference.
    if (toDest) return dests.finish();
    WaveHandleModified(out);
    return 0;
}

int RegisterOrvo_WavePeaks() {
    static const char kTemplate[] =
    "Orvo_WavePeaks "
    "/Q[=number:quiet] "
    "/N[=number:desiredOutputPnts] "
    "/RMS[=number:RMSoutput] "
    "/DB[=number:dBref] "
    "/DEST[=DataFolderAndName:{destSpec,real}] wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_WavePeaks.numVars, kOperationVars_WavePeaks.strVars,
                             static_cast<int>(sizeof(Orvo_WavePeaksParams)),
                             orvo::executeEntry<Orvo_WavePeaksParams, ExecuteOrvo_WavePeaks>(), 0);
}
