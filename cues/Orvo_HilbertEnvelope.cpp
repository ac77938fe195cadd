// Orvo_HilbertEnvelope: the Hilbert envelope of every column of a signal or
// filter-bank wave, in Pa and dB re 20 uPa, with their per-sample
// differences, into new waves or in place of the input.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cues/cue_frame.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/hilbert.h"
#include "numeric/parallel.h"
#include "numeric/phase.h"
#include "numeric/sample_utils.h"
#include "numeric/vdsp.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_HilbertEnvelopeParams {
    // /O
    int OFlagEncountered;
    double OverwriteSource;
    int OFlagParamsSet[1];
    // /B
    int BFlagEncountered;
    double BBufferSec;
    int BFlagParamsSet[1];
    // /dB
    int dBFlagEncountered;
    DataFolderAndName dBEnv_dest;
    int dBFlagParamsSet[1];
    // /dtdB
    int dtdBFlagEncountered;
    DataFolderAndName dtdBEnv_dest;
    int dtdBFlagParamsSet[1];
    // /Pa
    int PaFlagEncountered;
    DataFolderAndName PaEnv_dest;
    int PaFlagParamsSet[1];
    // /dtPa
    int dtPaFlagEncountered;
    DataFolderAndName dtPaEnv_dest;
    int dtPaFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    int InputWaveEncountered;
    WaveRange InputWave;
    int InputWaveParamsSet[1];
    int InputWave2Encountered;
    WaveRange InputWave2;
    int InputWave2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

// The first `rows` values of Differentiate over s[0 .. available - 1]
// (available >= rows): the last row's difference is central when a sample
// follows it.
void differentiateRows(const float* s, int64_t available, float* d, int64_t rows) {
    orvo::Differentiate(s, d, rows);
    if (available <= rows || rows < 1) return;
    const float prev = s[rows > 1 ? rows - 2 : 0], cur = s[rows - 1], next = s[rows];
    const bool finite = std::isfinite(prev) && std::isfinite(cur) && std::isfinite(next);
    d[rows - 1] = !finite ? 0.0f : rows > 1 ? ((cur - prev) + (next - cur)) * 0.5f : next - cur;
}

}  // namespace

int ExecuteOrvo_HilbertEnvelope(Orvo_HilbertEnvelopeParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_HilbertEnvelope";
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    // 1. The input (or two joined), its range t .. e - 1.
    if (!isGiven(p->InputWaveEncountered, p->InputWaveParamsSet[0])) return NOWAV;
    const bool haveSecond = isGiven(p->InputWave2Encountered, p->InputWave2ParamsSet[0]);
    CueInput in;
    if (int err = getCueInput(p->InputWave, haveSecond, &p->InputWave2, in)) return err;
    const CountInt R = in.info.rows();
    const CountInt columns = in.info.columns() * in.info.layers() * in.info.chunks();

    // 2. What is asked for.
    const bool overwrite = isGiven(p->OFlagEncountered, p->OFlagParamsSet[0])
                               ? std::trunc(p->OverwriteSource) != 0
                               : p->OFlagEncountered != 0;
    enum { DB, DTDB, PA, DTPA, kResults };
    const bool want[kResults] = {p->dBFlagEncountered != 0, p->dtdBFlagEncountered != 0, p->PaFlagEncountered != 0,
                                 p->dtPaFlagEncountered != 0};
    const int requested = want[DB] + want[DTDB] + want[PA] + want[DTPA];
    if (requested == 0) return ORVO_MISSING_FLAG;
    if (overwrite && requested > 1) return ORVO_EXCLUSIVE_FLAGS;
    int64_t t = in.range.first;
    int64_t e = in.range.specified ? in.range.last : R;
    if (overwrite) t = 0, e = R;

    // 3-4. The buffer before (and after) the rows, and the transform length.
    // A /B below 10 ms means no buffer; the default is 1 ms.
    float u = 0.001f;
    if (isGiven(p->BFlagEncountered, p->BFlagParamsSet[0])) {
        u = static_cast<float>(p->BBufferSec);
        if (!(u >= 0.01f)) u = 0;
    }
    // Limited to the rows before the conversion: a huge /B over a tiny row
    // delta is no count of samples.
    const float samples = std::trunc(u / static_cast<float>(in.info.delta));
    int64_t b = 0;
    if (!overwrite && samples > 0) b = samples < static_cast<float>(t) ? static_cast<int64_t>(samples) : t;
    b = std::clamp<int64_t>(b, 0, t);
    const int64_t L = e - t;
    if (L < 1) return WAVE_HAS_NO_POINTS;
    HilbertSetup setup;
    if (makeHilbertSetup(L + 2 * b, setup) != 0) return ORVO_DFT_FAILED;
    const int64_t N = setup.size;

    // 6. Destinations, named first; or one working block for the input.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    char base[MAX_OBJ_NAME + 1];
    if (int err = getBaseName(p->NFlagEncountered, p->NFlagParamsSet[0], p->baseNameStr, "CrossingEnvs",
                              p->InputWave.waveH, base))
        return err;
    static const char* const kSuffix[kResults] = {"_EnvdB", "_EnvdtdB", "_EnvPa", "_EnvdtPa"};
    static const char* const kUnits[kResults] = {"dB", "dB'", "Pa", "Pa'"};
    const int enc[kResults] = {p->dBFlagEncountered, p->dtdBFlagEncountered, p->PaFlagEncountered,
                               p->dtPaFlagEncountered};
    const DataFolderAndName* spec[kResults] = {&p->dBEnv_dest, &p->dtdBEnv_dest, &p->PaEnv_dest, &p->dtPaEnv_dest};
    const int set[kResults] = {p->dBFlagParamsSet[0], p->dtdBFlagParamsSet[0], p->PaFlagParamsSet[0],
                               p->dtPaFlagParamsSet[0]};
    DestWave dest[kResults];
    float* out[kResults] = {};
    std::vector<float> block;
    HeldWaves held;
    // The results keep rows t .. e - 1 only, so they are made with those rows
    // (the transform's other rows are never written) and written whole.
    if (!overwrite) {
        for (int k = 0; k < kResults; ++k) {
            if (!want[k]) continue;
            char name[MAX_OBJ_NAME + 1];
            joinName(name, base, kSuffix[k]);
            resolveDest(dests, enc[k], *spec[k], set[k], name, dest[k]);
        }
        auto d = [&](int k) -> const DestWave* { return want[k] ? &dest[k] : nullptr; };
        if (int err = refuseSharedDestinations(kOp, {d(0), d(1), d(2), d(3)})) return err;
        if (int err = refuseDestinationsOnInputs(kOp, {d(0), d(1), d(2), d(3)}, {in.first, in.second}))
            return err;
        const CountInt* dims = in.info.dims;
        const CountInt columnDim = haveSecond ? 2 : dims[1];
        char units0[MAX_UNIT_CHARS + 1] = {};
        if (int err = MDGetWaveUnits(in.first, 0, units0)) return err;
        for (int k = 0; k < kResults; ++k) {
            if (!want[k]) continue;
            if (int err = makeDestWave(dest[k], kDestReplace | kOpDestWaveContentsUndefined, L, columnDim, dims[2],
                                       dims[3], NT_FP32))
                return err;
            if (int err = held.hold(dest[k].wave)) return err;
            if (int err = setDimScaling(dest[k].wave, 0, in.info.delta, in.info.offset + t * in.info.delta))
                return err;
            if (int err = setUnits(dest[k].wave, 0, units0)) return err;
            if (int err = setUnits(dest[k].wave, -1, kUnits[k])) return err;
            if (int err = getWaveData(dest[k].wave, &out[k])) return err;
        }
    } else {
        block.resize(static_cast<size_t>(L * columns));
        for (int k = 0; k < kResults; ++k)
            if (want[k]) out[k] = block.data();
    }

    // 8-9. Every column: N samples from row t - b, zeros past the input's end.
    // Row r of a result is sample b + r of the transform; the differences run
    // over the N - b samples from b, so the last row's takes sample b + L when
    // there is one.
    const int64_t start = t - b;
    const int64_t available = std::min<int64_t>(N, R - start);
    const int64_t span = std::min<int64_t>(L + 1, N - b);
    HilbertScratchPool pool;
    std::vector<char> done(static_cast<size_t>(columns), 0);
    parallelFor(columns, [&](int64_t a) {
        if (CheckAbort(0)) return;
        HilbertScratchPool::Lease scratch(pool);
        if (getHilbertTransform(setup, in.samples + a * R + start, available, *scratch) != 0) return;
        const float* x = scratch->x.data() + b;
        const float* h = scratch->h.data() + b;
        // Without differences the rows are all there is: the envelope and
        // its decibels go straight to their results. Otherwise the spectrum,
        // free once the transform is done, takes the envelope, and h, free
        // once the envelope is, the decibels.
        const size_t at = static_cast<size_t>(a * L);
        const bool differences = out[DTPA] || out[DTDB];
        const int64_t n = differences ? span : L;
        float* E = out[PA] && !differences ? out[PA] + at : scratch->spectrum.data();
        analyticMagnitude(x, h, E, n);
        if (out[PA] && E != out[PA] + at) std::copy(E, E + L, out[PA] + at);
        if (out[DTPA]) differentiateRows(E, span, out[DTPA] + at, L);
        if (out[DB] || out[DTDB]) {
            float* dB = out[DB] && !differences ? out[DB] + at : scratch->h.data();
            decibels20(E, 0.00002f, dB, n);
            if (out[DB] && dB != out[DB] + at) std::copy(dB, dB + L, out[DB] + at);
            if (out[DTDB]) differentiateRows(dB, span, out[DTDB] + at, L);
        }
        done[static_cast<size_t>(a)] = 1;
    });
    // Columns not computed (an abort) hold NaN.
    for (int64_t a = 0; a < columns; ++a)
        if (!done[static_cast<size_t>(a)])
            for (int k = 0; k < kResults; ++k)
                if (out[k]) std::fill(out[k] + a * L, out[k] + (a + 1) * L, kNaN);

    // 11. In place: the result over every row of the input (both inputs).
    if (overwrite) {
        int k = 0;
        while (!want[k]) ++k;
        const int64_t perWave = haveSecond ? 1 : columns;
        for (int w = 0; w < (haveSecond ? 2 : 1); ++w) {
            const waveHndl wave = w == 0 ? in.first : in.second;
            float* data = nullptr;
            if (int err = getWaveData(wave, &data)) return err;
            std::copy(block.begin() + w * perWave * R, block.begin() + (w + 1) * perWave * R, data);
            if (int err = setUnits(wave, -1, kUnits[k])) return err;
            WaveHandleModified(wave);
        }
        return 0;
    }

    // 12. The rows t .. e - 1.
    for (int k = 0; k < kResults; ++k)
        if (want[k])
            if (int err = finishDest(dest[k])) return err;
    return 0;
}

int RegisterOrvo_HilbertEnvelope() {
    static const char kTemplate[] =
        "Orvo_HilbertEnvelope "
        "/O[=number:OverwriteSource] "
        "/B[=number:BBufferSec] "
        "/dB[=DataFolderAndName:{dBEnv_dest,real}] "
        "/dtdB[=DataFolderAndName:{dtdBEnv_dest,real}] "
        "/Pa[=DataFolderAndName:{PaEnv_dest,real}] "
        "/dtPa[=DataFolderAndName:{dtPaEnv_dest,real}] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] waveRange:InputWave [, waveRange:InputWave2]";
    return RegisterOperation(kTemplate, kOperationVars_HilbertEnvelope.numVars, kOperationVars_HilbertEnvelope.strVars,
                             static_cast<int>(sizeof(Orvo_HilbertEnvelopeParams)),
                             orvo::executeEntry<Orvo_HilbertEnvelopeParams, ExecuteOrvo_HilbertEnvelope>(), 0);
}
