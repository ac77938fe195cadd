// Orvo_CrossingEnvelopeCues: interaural cues from the envelopes of a
// two-ear filter-bank output: matching envelope peaks, troughs or level
// crossings of the two ears paired like carrier crossings, with ITD, IPD,
// ILD, ABL and a weight per cue.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cues/carrier_cues.h"
#include "cues/crossing_envelopes.h"
#include "cues/cue_frame.h"
#include "cues/envelope_crossings.h"
#include "cues/envelope_weights.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingEnvelopeCuesParams {
    // /IPD
    int IPDFlagEncountered;
    DataFolderAndName IPD_dest;
    int IPDFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    DataFolderAndName ITD_dest;
    int ITDFlagParamsSet[1];
    // /CPC
    int CPCFlagEncountered;
    double CuesPerCycle;
    int CPCFlagParamsSet[1];
    // /ILD
    int ILDFlagEncountered;
    DataFolderAndName ILD_dest;
    int ILDFlagParamsSet[1];
    // /ABL
    int ABLFlagEncountered;
    DataFolderAndName ABL_dest;
    int ABLFlagParamsSet[1];
    // /X
    int XFlagEncountered;
    DataFolderAndName cueTimes_dest;
    int XFlagParamsSet[1];
    // /XN
    int XNFlagEncountered;
    DataFolderAndName cueCnts_dest;
    int XNFlagParamsSet[1];
    // /CUES
    int CUESFlagEncountered;
    // Bits here select outputs just as the individual flags do. A non-zero mask is enough to pass
    // the test that some output was requested.
    double cuesBitMask;
    int CUESFlagParamsSet[1];
    // /TR
    int TRFlagEncountered;
    double TruncateRows;
    int TRFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /DB
    int DBFlagEncountered;
    double getdBEnv;
    int DBFlagParamsSet[1];
    // /DTDB
    int DTDBFlagEncountered;
    double getdBdtEnv;
    int DTDBFlagParamsSet[1];
    // /AWTS
    int AWTSFlagEncountered;
    double WtsAmpSat;
    double WtsdtAmpSat;
    DataFolderAndName AWts_dest;
    // Entries 0 and 1 belong to the two saturation values, so the destination's indicator is entry
    // 2.
    int AWTSFlagParamsSet[3];
    // /SPKS
    int SPKSFlagEncountered;
    DataFolderAndName Peaks_dest;
    DataFolderAndName PeaksXs_dest;
    int SPKSFlagParamsSet[2];
    // /PT
    int PTFlagEncountered;
    double PeakAndOrTroughs;
    int PTFlagParamsSet[1];
    // /TYPE
    int TYPEFlagEncountered;
    // Optional level curves, M x C x 2 like the envelopes. When usable, they switch each channel
    // from finding extrema to finding crossings of these curves.
    waveHndl CrossingLevels;
    int TYPEFlagParamsSet[1];
    // /F
    int FFlagEncountered;
    double Freq1;
    double Freq2;
    int FFlagParamsSet[2];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int FilterBank_orXsEncountered;
    WaveRange FilterBank_orXs;
    int FilterBank_orXsParamsSet[1];
    int YsEncountered;
    waveHndl Ys;
    int YsParamsSet[1];
    int XYNsEncountered;
    waveHndl XYNs;
    int XYNsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

// Marks rows that hold no cue. Float outputs other than the counts are filled with it before any
// channel runs.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The envelopes of every ear of every channel: M rows per column, left ear
// of channel c in column c, right in column C + c; counts 2 C.
struct Envelopes {
    // Times and levels are column-major M x C x 2, so ear e of channel c starts at (c + e * C) *
    // M. These pointers don't own their data: the buffers belong to the execute function and must
    // outlive the parallel loop.
    const float* times = nullptr;
    const float* levels = nullptr;
    const float* counts = nullptr;
    int64_t M = 0, C = 0;
};

// Settings and output pointers shared read-only by the parallel channel calls. Each output points
// at a whole matrix, and a channel offsets it to its own column. A null output pointer means that
// the cue was not requested.
struct EnvelopeCueRun {
    orvo::PairingRules rules;
    float ampSat = 0, slopeSat = 0;
    bool weights = false, levelsInDB = false, slopesInDB = false;
    // Between 0 and 2, clamped by the caller: 0 without /PT, 1 when /PT comes without a finite
    // value. It is ignored when crossingLevels is set.
    int peakMode = 0;
    const float* crossingLevels = nullptr;   // M x C x 2, or null: extrema
    float* cueTimes = nullptr;
    float* counts = nullptr;
    float *itd = nullptr, *ipd = nullptr, *ild = nullptr, *abl = nullptr, *wts = nullptr;
    float *peaks = nullptr, *peakTimes = nullptr;   // M x C x 2, or null
};

// Per-sample weights of one ear's envelope: level weights (dB or Pa levels)
// and slope weights, their mean when both are on.
void getSampleWeights(const EnvelopeCueRun& run, float f, const float* t, const float* v, int64_t n, float* w) {
    // Zeroing first gives a defined result when both saturations are off, and lets the level and
    // slope parts be added on top.
    std::fill(w, w + n, 0.0f);
    if (n < 1) return;
    std::vector<float> series(static_cast<size_t>(n)), part(static_cast<size_t>(n));
    // The dB branch is relative to 0.00002 Pa, so 0.02 Pa becomes 20 * log10(1000) = 60. It
    // expects v in Pa, which is why dB input waves are converted before the channels run.
    auto inUnit = [&](bool dB, int64_t i) { return dB ? 20.0f * std::log10(v[i] / 0.00002f) : v[i]; };
    // Reads whatever is currently in series, so each caller must fill series first. The part
    // buffer is cleared on every call so the level weights don't leak into the slope weights.
    auto add = [&](float sat) {
        std::fill(part.begin(), part.end(), 0.0f);
        orvo::getEnvelopeWeights(sat, f, series.data(), t, n, part.data());
        for (int64_t i = 0; i < n; ++i) w[i] += part[i];
    };
    if (run.ampSat > 0) {
        for (int64_t i = 0; i < n; ++i) series[i] = inUnit(run.levelsInDB, i);
        add(run.ampSat);
    }
    if (run.slopeSat > 0) {
        // The slope is a backward difference and the first sample has no predecessor, so its slope
        // is set to 0. Levels 0.1 and 0.3 at 0.001 s and 0.003 s give 0.2 / 0.002 = 100 per
        // second.
        series[0] = 0;
        for (int64_t i = 1; i < n; ++i)
            series[i] = (inUnit(run.slopesInDB, i) - inUnit(run.slopesInDB, i - 1)) / (t[i] - t[i - 1]);
        add(run.slopeSat);
    }
    // Both parts were summed above, so halving gives their mean: 0.8 and 0.4 add to 1.2 and end as
    // 0.6. With one part on, its weights stay as they are.
    if (run.ampSat > 0 && run.slopeSat > 0)
        for (int64_t i = 0; i < n; ++i) w[i] *= 0.5f;
}

// Handles one channel from envelopes to sorted cues: optional sample weights, a crossing list per
// ear, pairing of the two lists, then sorting. It writes only to channel c's columns and to
// counts[c], which is what allows the channels to run in parallel.
void doCrossingEnvelopeCues(int64_t c, const double* cfs, double lo, double hi, const Envelopes& env,
                            const EnvelopeCueRun& run) {
    using namespace orvo;
    const double fc = cfs[c];
    // A skipped channel keeps what the caller filled in: NaN cues and a count of 0. A NaN limit
    // makes its comparison false, so it leaves that side of the range open. A pending abort skips
    // the remaining channels in the same way.
    if (!std::isfinite(fc) || fc < lo || fc > hi || CheckAbort(0)) return;
    const int64_t M = env.M, C = env.C, N = run.rules.cueRows;
    // Counts bounded by the rows; NaN or negative counts are none.
    auto bounded = [&](float v) -> int64_t { return v >= 1 ? static_cast<int64_t>(std::min<float>(v, 9e18f)) : 0; };
    // The left ear's count is at c and the right ear's at C + c, matching the column order of the
    // envelopes.
    int64_t n[2] = {bounded(env.counts[c]), bounded(env.counts[C + c])};
    if (n[0] > M || n[1] > M) n[0] = n[1] = M - 1;
    const float f = static_cast<float>(fc);
    std::vector<float> w[2];
    // This pointer doubles as the switch for weights in the rest of the function: when it is null,
    // no sample weights are computed and every weight list passed on is null.
    float* weightsColumn = run.wts ? run.wts + c * N : nullptr;
    if (weightsColumn) {
        // The column arrives filled with NaN. It is zeroed for the pairing, and the rows after the
        // last cue go back to NaN at the end.
        std::fill(weightsColumn, weightsColumn + N, 0.0f);
        for (int e = 0; e < 2; ++e) {
            // At least one element, so data() is a usable pointer even for an ear with an empty
            // envelope. getSampleWeights then returns without writing to it.
            w[e].resize(static_cast<size_t>(std::max<int64_t>(n[e], 1)));
            getSampleWeights(run, f, env.times + (c + e * C) * M, env.levels + (c + e * C) * M, n[e], w[e].data());
        }
    }
    // Crossing lists, NaN after their counts and over a margin.
    const size_t size = static_cast<size_t>(M + kCrossingListSpare);
    // Six lists in one block, three per ear: times, values and weights. The left ear uses lists 0
    // to 2 and the right ear 3 to 5, hence the offset 3 * e. The block is local to the call, so
    // parallel channels don't share it.
    std::vector<float> lists(6 * size, kNaN);
    CrossingList L[2];
    for (int e = 0; e < 2; ++e) {
        float* t = lists.data() + (3 * e) * size;
        float* v = t + size;
        float* u = v + size;
        EnvelopeSamples in{env.times + (c + e * C) * M, env.levels + (c + e * C) * M,
                           weightsColumn ? w[e].data() : nullptr, n[e]};
        // The capacity given is M although each list has kCrossingListSpare more elements. Those
        // extra elements stay as a margin behind the usable rows.
        EnvelopeCrossingList out{t, v, weightsColumn ? u : nullptr, M};
        const int64_t count = run.crossingLevels
                                  ? findEnvelopeSignedCrossings_CrossAtLevel(in, run.crossingLevels + (c + e * C) * M, out)
                                  : findEnvelopeSignedCrossings_Peaks(in, run.peakMode, out);
        // The value list comes before the time list here, the reverse of EnvelopeCrossingList
        // above. Swapping them would still compile, as both are float pointers.
        L[e] = CrossingList{v, t, weightsColumn ? u : nullptr, count, nullptr};
        // Only the found crossings are copied, so the rest of each peak column keeps its NaN fill.
        // The two peak outputs are requested together, so testing one pointer covers both.
        if (run.peaks) {
            std::copy(v, v + count, run.peaks + (c + e * C) * M);
            std::copy(t, t + count, run.peakTimes + (c + e * C) * M);
        }
    }
    CueColumns cols;
    // Cue columns are N rows apart, not M: a cycle can give up to three cues, so they are longer
    // than the envelope columns. The times column has no null test because the caller supplies
    // scratch memory when /X is not requested.
    cols.times = run.cueTimes + c * N;
    cols.itd = run.itd ? run.itd + c * N : nullptr;
    cols.ipd = run.ipd ? run.ipd + c * N : nullptr;
    cols.ild = run.ild ? run.ild + c * N : nullptr;
    cols.abl = run.abl ? run.abl + c * N : nullptr;
    cols.weights = weightsColumn;
    XYPair pair;
    pair.left = L[0];
    pair.right = L[1];
    pair.capacity = M;
    const int64_t count = getCrossingCues(f, pair, run.rules, cols, nullptr);
    // The count is stored as a float like the other outputs. The caller later takes the largest
    // one to decide how many rows to keep.
    run.counts[c] = static_cast<float>(count);
    swapSortCuesFreq(count, run.rules.cuesPerCycle, cols, false, weightsColumn != nullptr);
    if (weightsColumn) std::fill(weightsColumn + count, weightsColumn + N, kNaN);
}

}  // namespace

// Checks the inputs, builds or copies the envelopes, creates the output waves, runs the channels
// in parallel, and finally shortens the waves to the rows used. Any failure returns a non-zero
// code at once. The order matters: inputs are checked before destinations are created, and rows
// can be cut only once all counts are known.
int ExecuteOrvo_CrossingEnvelopeCues(Orvo_CrossingEnvelopeCuesParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_CrossingEnvelopeCues";

    // 1. Centre frequencies.
    if (!isGiven(p->CFsEncountered, p->CFsParamsSet[0]) || !p->CFs) return NOWAV;
    InputWave cfInfo;
    if (int err = getInputWave(p->CFs, kAnyWaveType, cfInfo)) return err;
    if (cfInfo.rows() < 1) return WAVE_HAS_NO_POINTS;
    if (cfInfo.type != NT_FP64) return ORVO_NEED_FP64;
    const CountInt C = cfInfo.rows();
    std::vector<double> cfs;
    {
        const double* d = nullptr;
        if (int err = getWaveData(p->CFs, &d)) return err;
        // The rest of the operation, including the parallel channels, reads the centre frequencies
        // from this copy.
        cfs.assign(d, d + C);
    }
    // Used only in filter-bank mode, where the highest frequency sets how many envelope rows are
    // reserved.
    const double F = getHighestFiniteFrequency(cfs.data(), C);

    // 2. Envelope waves, both or neither.
    const bool haveYs = isGiven(p->YsEncountered, p->YsParamsSet[0]);
    const bool haveNs = isGiven(p->XYNsEncountered, p->XYNsParamsSet[0]);
    InputWave ys, ns;
    if (haveYs) {
        if (int err = getInputWave(p->Ys, kAnyWaveType, ys)) return err;
        // Layout required: one column per centre frequency and one layer per ear, left first.
        if (ys.columns() != C) return ORVO_CF_CHANNELS_MISMATCH;
        if (ys.dims[2] != 2) return ORVO_NEED_TWO_LAYERS;
        if (ys.type != NT_FP32) return ORVO_NEED_FP64;
    }
    if (haveNs) {
        if (int err = getInputWave(p->XYNs, kAnyWaveType, ns)) return err;
        // Two columns: the right ear's counts follow the left's.
        if (ns.rows() != C || ns.columns() < 2) return ORVO_XVALUES_LENGTH;
        if (ns.type != NT_FP32) return ORVO_NEED_FP64;
    }
    // Comes after both shape checks, so a lone envelope wave of the wrong shape reports its shape
    // error instead of 211.
    if (haveYs != haveNs) return 211;

    // 3. Cues per cycle and the main input.
    int cpc = 1;
    // The fraction is dropped and the result limited to 1 to 3: 2.7 gives 2, 0 gives 1 and 8 gives
    // 3. A missing or non-finite value leaves 1.
    if (isGiven(p->CPCFlagEncountered, p->CPCFlagParamsSet[0]) && std::isfinite(p->CuesPerCycle))
        cpc = static_cast<int>(std::clamp(std::trunc(p->CuesPerCycle), 1.0, 3.0));
    if (!isGiven(p->FilterBank_orXsEncountered, p->FilterBank_orXsParamsSet[0]) || !p->FilterBank_orXs.waveH)
        return NOWAV;
    const waveHndl mainWave = p->FilterBank_orXs.waveH;
    InputWave info;
    if (int err = getInputWave(mainWave, kAnyWaveType, info)) return err;

    Envelopes env;
    env.C = C;
    // These vectors own the memory that env points into, so they are declared outside the two
    // branches and last until the channels are done.
    std::vector<float> envTimes, envLevels, envCounts;
    if (haveYs) {
        // 4. Envelope-wave mode.
        if (info.rows() != ys.rows()) return ORVO_XVALUES_LENGTH;
        if (info.columns() != C) return ORVO_CF_CHANNELS_MISMATCH;
        if (info.dims[2] != 2) return ORVO_NEED_TWO_LAYERS;
        if (info.type != NT_FP32) return ORVO_NEED_FP32;
        env.M = ys.rows();
        // In this mode the main input wave holds the envelope times, not filter-bank samples, so
        // it must match Ys in rows, columns and layers.
        if (int err = copyInputData(mainWave, envTimes, &env.times)) return err;
        if (int err = copyInputData(p->Ys, envLevels, &env.levels)) return err;
        if (int err = copyInputData(p->XYNs, envCounts, &env.counts)) return err;
        char units[MAX_UNIT_CHARS + 1] = {};
        if (int err = MDGetWaveUnits(p->Ys, -1, units)) return err;
        // Lower-casing and searching for a substring accepts "dB", "DB" and longer units such as
        // "dB SPL".
        std::string lower(units);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.find("db") != std::string::npos) {
            notice("Orvo_CrossingEnvelopeCues: Converted dB envelope values to Pa (linear), assuming dB is "
                   "20*log10(Pa/0.00002\r");
            // Inverse of the dB formula in getSampleWeights: 60 becomes 10^3 * 2e-5 = 0.02 Pa.
            // Non-finite entries are left alone. The edit is in place, so env.levels has to refer
            // to this buffer for the channels to see Pa.
            for (float& v : envLevels)
                if (std::isfinite(v)) v = static_cast<float>(std::pow(10.0, v * 0.05) * 2e-5);
        }
    } else {
        // 5. Filter-bank mode: the Pa envelopes of every ear of every channel.
        RowRange range;
        if (int err = getRowRange(p->FilterBank_orXs, range)) return err;
        if (info.dims[2] != 2) return ORVO_NEED_TWO_LAYERS;
        if (info.dims[3] > 0) return ORVO_UNSUPPORTED_DIMENSION;
        if (info.columns() != C) return ORVO_CF_CHANNELS_MISMATCH;
        if (int err = requireCueTimeDomain(info)) return err;
        if (info.type != NT_FP32) return ORVO_NEED_FP32;
        const CountInt R = info.rows();
        // The range is half-open, so its length is last - first without adding 1. Without a range,
        // all rows are used.
        const CountInt S = range.specified ? range.last - range.first : R;
        const float fs = static_cast<float>(1.0 / info.delta);
        // fs / S is the reciprocal of the duration, so m is the number of cycles of the highest
        // centre frequency in the analysed stretch. With F = 1000.6, fs = 50000 and S = 5000, this
        // is 1000 / 10 = 100.
        const float m = std::trunc(static_cast<float>(F)) / (fs / static_cast<float>(S));
        // Reserves 3.5 rows per cycle, so the 100 cycles above give M = 350. The floor of 2 keeps
        // the buffers non-empty for very short ranges or low frequencies.
        env.M = std::max<int64_t>(static_cast<int64_t>(std::trunc(3.5 * static_cast<double>(m))), 2);
        envTimes.assign(static_cast<size_t>(2 * C * env.M), 0.0f);
        envLevels.assign(envTimes.size(), 0.0f);
        envCounts.assign(static_cast<size_t>(2 * C), 0.0f);
        const float* samples = nullptr;
        if (int err = getWaveData(mainWave, &samples)) return err;
        FilterBank bank;
        bank.samples = samples;
        bank.centerFreqs = cfs.data();
        bank.sampleRate = fs;
        bank.startX = static_cast<float>(info.offset);
        // The full row count stays the spacing between channel columns even when a range is given.
        // The range itself is passed separately as firstRow and lastRow.
        bank.rows = R;
        bank.channels = C;
        bank.firstRow = range.first;
        bank.lastRow = range.specified ? range.last : R;
        // One job per ear and channel: columns 0 to C - 1 are the left ear and C to 2C - 1 the
        // right, as Envelopes expects.
        parallelFor(2 * C, [&](int64_t col) {
            getCrossingPaEnvelopes(col, bank, true, env.M, envTimes.data(), envLevels.data(), envCounts.data());
        });
        env.times = envTimes.data();
        env.levels = envLevels.data();
        env.counts = envCounts.data();
    }
    const int64_t M = env.M;

    // 6-7. Cue rows, pair limit, what is asked for.
    const int64_t N = M * cpc;
    const float lambda = cpc == 1 ? 5.0f : 10.0f;
    // The magnitude test keeps the cast to int64_t in range. NaN and infinity fail it too and give
    // an empty mask.
    const int64_t mask = isGiven(p->CUESFlagEncountered, p->CUESFlagParamsSet[0]) && std::fabs(p->cuesBitMask) < 0x1p62
                             ? static_cast<int64_t>(std::trunc(p->cuesBitMask))
                             : 0;
    // Looks at the flags alone, so /AWTS passes even if both its saturations are zero and no
    // weight wave is made.
    if (mask == 0 && !(p->XFlagEncountered || p->XNFlagEncountered || p->ITDFlagEncountered ||
                       p->IPDFlagEncountered || p->ILDFlagEncountered || p->ABLFlagEncountered ||
                       p->AWTSFlagEncountered || p->SPKSFlagEncountered))
        return ORVO_NO_OUTPUT_REQUESTED;
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    char base[MAX_OBJ_NAME + 1];
    const bool named = p->NFlagEncountered != 0;
    if (int err = getBaseName(p->NFlagEncountered, p->NFlagParamsSet[0], p->baseNameStr, "Envelope", mainWave, base))
        return err;

    float ampSat = 0, slopeSat = 0;
    if (p->AWTSFlagEncountered) {
        ampSat = static_cast<float>(p->WtsAmpSat);
        if (!std::isfinite(ampSat)) ampSat = 0;
        ampSat = std::min(ampSat, 1000.0f);
        // A NaN slope saturation passes through std::min unchanged and then fails each "> 0" test,
        // which turns slope weights off. The level saturation gets an explicit finite check, so
        // there infinity also means off, while here positive infinity becomes 1000.
        slopeSat = std::min(static_cast<float>(p->WtsdtAmpSat), 1000.0f);
    }

    // 8. The waves, named first.
    enum { ITD, IPD, ILD, ABL, XS, NS, WTS, PEAKS, PEAKXS, kWaves };
    // The arrays below are indexed by the enum and must keep its order. The two peak waves must
    // also stay last, since tests such as k >= PEAKS choose their shape and exempt them from
    // shortening.
    static const char* const kNames[kWaves] = {"EnvITDs", "EnvIPDs", "EnvILDs", "EnvABLs", "EnvXs",
                                               "EnvNs", "EnvAWts", "EnvSignedPeaks", "EnvSignedPeakXs"};
    static const char* const kUnits[kWaves] = {"s", "Cycles", "dB", "dB", "s", "N", "AWts", "Pa", "s"};
    const bool want[kWaves] = {p->ITDFlagEncountered || (mask & kCueITD), p->IPDFlagEncountered || (mask & kCueIPD),
                               p->ILDFlagEncountered || (mask & kCueILD), p->ABLFlagEncountered || (mask & kCueABL),
                               p->XFlagEncountered || (mask & kCueTimes), p->XNFlagEncountered || (mask & kCueCounts),
                               ampSat > 0 || slopeSat > 0, p->SPKSFlagEncountered != 0, p->SPKSFlagEncountered != 0};
    // A cue chosen only through /CUES has 0 here, so resolveDest is told that its flag was absent
    // and gets the default name built from the base.
    const int enc[kWaves] = {p->ITDFlagEncountered, p->IPDFlagEncountered, p->ILDFlagEncountered,
                             p->ABLFlagEncountered, p->XFlagEncountered, p->XNFlagEncountered,
                             p->AWTSFlagEncountered, p->SPKSFlagEncountered, p->SPKSFlagEncountered};
    const DataFolderAndName* spec[kWaves] = {&p->ITD_dest, &p->IPD_dest, &p->ILD_dest, &p->ABL_dest,
                                             &p->cueTimes_dest, &p->cueCnts_dest, &p->AWts_dest,
                                             &p->Peaks_dest, &p->PeaksXs_dest};
    const int set[kWaves] = {p->ITDFlagParamsSet[0], p->IPDFlagParamsSet[0], p->ILDFlagParamsSet[0],
                             p->ABLFlagParamsSet[0], p->XFlagParamsSet[0], p->XNFlagParamsSet[0],
                             p->AWTSFlagParamsSet[2], p->SPKSFlagParamsSet[0], p->SPKSFlagParamsSet[1]};
    DestWave dest[kWaves];
    for (int k = 0; k < kWaves; ++k) {
        if (!want[k]) continue;
        char name[MAX_OBJ_NAME + 1];
        // With /N, the first three letters "Env" are skipped, so "EnvITDs" contributes "ITDs" to
        // the name. Every entry of kNames must therefore start with a three-letter prefix.
        joinName(name, base, named ? kNames[k] + 3 : kNames[k]);
        resolveDest(dests, enc[k], *spec[k], set[k], name, dest[k]);
    }
    // Unwanted outputs become null, because their DestWave entries were never resolved.
    auto d = [&](int k) -> const DestWave* { return want[k] ? &dest[k] : nullptr; };
    if (int err = refuseSharedDestinations(kOp, {d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7), d(8)})) return err;
    const waveHndl levelWave = p->TYPEFlagEncountered ? p->CrossingLevels : nullptr;
    // An output landing on an input would overwrite data that is still to be read: the level wave,
    // for instance, is copied only after the destinations exist.
    if (int err = refuseDestinationsOnInputs(kOp, {d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7), d(8)},
                                             {mainWave, haveYs ? p->Ys : nullptr, haveNs ? p->XYNs : nullptr,
                                              levelWave}))
        return err;
    // The level wave's type is checked before any destination is made, so a
    // refused call leaves every wave as it was.
    if (levelWave) {
        InputWave lv;
        if (int err = getInputWave(levelWave, kAnyWaveType, lv)) return err;
        if (lv.type != NT_FP32) return ORVO_NEED_FP32;
    }
    HeldWaves held;
    float* data[kWaves] = {};
    for (int k = 0; k < kWaves; ++k) {
        if (!want[k]) continue;
        int err;
        // Three shapes: one count per channel, M x C x 2 for the peak waves, and N x C for the
        // cues and weights.
        if (k == NS) err = makeDestWave(dest[k], kDestReplace, C, 0, 0, 0, NT_FP32);
        else if (k >= PEAKS) err = makeDestWave(dest[k], kDestReplace, M, C, 2, 0, NT_FP32);
        else err = makeDestWave(dest[k], kDestReplace, N, C, 0, 0, NT_FP32);
        if (err) return err;
        if (int e = held.hold(dest[k].wave)) return e;
        // The rows of the counts wave are channels, so its first dimension is in Hz. In the other
        // waves the channels are the columns.
        if (int e = setUnits(dest[k].wave, 0, k == NS ? "Hz" : "s")) return e;
        if (k != NS)
            if (int e = setUnits(dest[k].wave, 1, "Hz")) return e;
        if (int e = setUnits(dest[k].wave, -1, kUnits[k])) return e;
        if (int e = getWaveData(dest[k].wave, &data[k])) return e;
        // This fill is the final content for skipped channels and for rows beyond a channel's last
        // cue: 0 for counts, NaN elsewhere.
        std::fill(data[k], data[k] + WavePoints(dest[k].wave), k == NS ? 0.0f : kNaN);
    }
    std::vector<float> timeScratch, countScratch;
    // Cue times and counts are written for every processed channel whether or not they were
    // requested, so scratch buffers stand in for the missing waves. The counts are also needed to
    // choose the rows kept.
    if (!data[XS]) {
        timeScratch.assign(static_cast<size_t>(N * C), kNaN);
        data[XS] = timeScratch.data();
    }
    if (!data[NS]) {
        countScratch.assign(static_cast<size_t>(C), 0.0f);
        data[NS] = countScratch.data();
    }

    // 9. Peaks, troughs, or crossings of level curves.
    EnvelopeCueRun run;
    // The value is truncated before the comparison, so 0.5 counts as off, and so does NaN.
    run.levelsInDB = isGiven(p->DBFlagEncountered, p->DBFlagParamsSet[0]) && std::trunc(p->getdBEnv) > 0;
    run.slopesInDB = isGiven(p->DTDBFlagEncountered, p->DTDBFlagParamsSet[0]) && std::trunc(p->getdBdtEnv) > 0;
    run.ampSat = ampSat;
    run.slopeSat = slopeSat;
    if (p->PTFlagEncountered)
        run.peakMode = p->PTFlagParamsSet[0] && std::isfinite(p->PeakAndOrTroughs)
                           ? static_cast<int>(std::clamp(std::trunc(p->PeakAndOrTroughs), 0.0, 2.0))
                           : 1;
    std::vector<float> levelCopy;
    if (p->TYPEFlagEncountered) {
        // Without a wave, crossingLevels stays null and the channels fall back to finding peaks or
        // troughs.
        if (!levelWave) {
            notice("CrossingLevels_H == NULL\r");
        } else {
            InputWave lv;
            if (int err = getInputWave(levelWave, kAnyWaveType, lv)) return err;
            if (lv.type != NT_FP32) return ORVO_NEED_FP32;
            // Only a notice: a different row count is tolerated, and the copy below adapts to it.
            if (lv.rows() != M)
                notice("Orvo_CrossingEnvelopeCues warning. Wave passed using /Type flag of Orvo_CrossingEnvelopeCues "
                       "operation appears to have been truncated to the number of crossings observed. Use the "
                       "Orvo_CrossingEnvelope operation's /Tr=0 flag or used envelop generated by the "
                       "Orvo_CrossingEnvelope operation.\r");
            // A wave with other columns or layers is not used, and the run continues with extrema
            // instead of level crossings.
            if (lv.columns() == C && lv.dims[2] == 2) {
                const float* src = nullptr;
                if (int err = getWaveData(levelWave, &src)) return err;
                // Re-spaces the columns to M rows, the spacing the channels index with. For a wave
                // of 120 rows and M = 350, column 2 moves from offset 240 to 700 and its rows 120
                // to 349 stay 0. A longer wave is cut to M rows.
                levelCopy.assign(static_cast<size_t>(M * C * 2), 0.0f);
                const int64_t rows = std::min<int64_t>(M, lv.rows());
                for (int64_t col = 0; col < 2 * C; ++col)
                    std::copy(src + col * lv.rows(), src + col * lv.rows() + rows, levelCopy.begin() + col * M);
                run.crossingLevels = levelCopy.data();
            }
        }
    }
    run.rules.cuesPerCycle = cpc;
    run.rules.pairLimit = lambda;
    run.rules.cueRows = N;
    run.rules.capacity = M;
    run.rules.levels = true;
    run.rules.envelopeColumns = false;
    run.rules.meanABL = true;
    run.rules.gateOnFirstCue = true;
    run.rules.limitLevels = true;
    run.rules.crossingWeights = want[WTS];
    run.weights = want[WTS];
    run.cueTimes = data[XS];
    run.counts = data[NS];
    // Entries of data for unrequested waves are still null, which is how each channel learns to
    // skip them.
    run.itd = data[ITD], run.ipd = data[IPD], run.ild = data[ILD], run.abl = data[ABL], run.wts = data[WTS];
    run.peaks = data[PEAKS], run.peakTimes = data[PEAKXS];

    // 10. Every channel in the range, in parallel.
    double lo = 0, hi = 100000;
    // /F with one value sets only the lower limit, leaving the upper one at 100000.
    if (isGiven(p->FFlagEncountered, p->FFlagParamsSet[0])) {
        lo = p->Freq1;
        if (isGiven(p->FFlagEncountered, p->FFlagParamsSet[1])) hi = p->Freq2;
    }
    // The counts are read straight afterwards, so all channels must have finished when this
    // returns.
    parallelFor(C, [&](int64_t c) { doCrossingEnvelopeCues(c, cfs.data(), lo, hi, env, run); });

    // 11-12. The rows kept.
    float K = 0;
    for (CountInt c = 0; c < C; ++c) K = std::max(K, data[NS][c]);
    const int64_t largest = static_cast<int64_t>(K);
    // If no channel found a cue, all N rows are kept, so the waves never shrink to zero rows.
    const int64_t kept = largest >= 1 && largest <= N ? largest : N;
    if (largest >= N - 1)
        notice("Orvo_CrossingEnvelopeCues: The number of points required to find all envelope cues was "
               "underestimated. Try passing lower center freqeuncies or pass NaN's for center frequencies > ~10 "
               "kHz.\r");
    // Shortening is the default. Only an explicit /TR value of 0 or less turns it off; a bare /TR
    // or a NaN value still shortens.
    const bool truncate = !(isGiven(p->TRFlagEncountered, p->TRFlagParamsSet[0]) && p->TruncateRows <= 0);
    for (int k = 0; k < kWaves; ++k) {
        if (!want[k]) continue;
        // The counts have one row per channel and the peak waves have M rows, so a cut from N rows
        // applies to neither.
        if (truncate && k != NS && k < PEAKS)
            if (int err = shortenRows(dest[k].wave, N, kept)) return err;
        if (int err = finishDest(dest[k])) return err;
    }
    return 0;
}

// Registers the command template together with the size of the parameter struct and the entry
// point that receives it.
int RegisterOrvo_CrossingEnvelopeCues() {
    // The host lays out the parameters from this string, so a flag or value added, removed or
    // moved here needs the same change at the same place in Orvo_CrossingEnvelopeCuesParams.
    // Otherwise the fields after it would be read from the wrong offsets.
    static const char kTemplate[] =
        "Orvo_CrossingEnvelopeCues "
        "/IPD[=DataFolderAndName:{IPD_dest,real}] "
        "/ITD[=DataFolderAndName:{ITD_dest,real}] "
        "/CPC[=number:CuesPerCycle] "
        "/ILD[=DataFolderAndName:{ILD_dest,real}] "
        "/ABL[=DataFolderAndName:{ABL_dest,real}] "
        "/X[=DataFolderAndName:{cueTimes_dest,real}] "
        "/XN[=DataFolderAndName:{cueCnts_dest,real}] "
        "/CUES=number:cuesBitMask "
        "/TR[=number:TruncateRows] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] "
        "/DB[=number:getdBEnv] "
        "/DTDB[=number:getdBdtEnv] "
        "/AWTS={number:WtsAmpSat, number:WtsdtAmpSat [, DataFolderAndName:{AWts_dest,real}]} "
        "/SPKS[={DataFolderAndName:{Peaks_dest,real}, DataFolderAndName:{PeaksXs_dest,real}}] "
        "/PT[=number:PeakAndOrTroughs] "
        "/TYPE=wave:CrossingLevels "
        "/F={number:Freq1 [, number:Freq2]} wave:CFs, waveRange:FilterBank_orXs [, wave:Ys , wave:XYNs]";
    return RegisterOperation(kTemplate, kOperationVars_CrossingEnvelopeCues.numVars, kOperationVars_CrossingEnvelopeCues.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingEnvelopeCuesParams)),
                             orvo::executeEntry<Orvo_CrossingEnvelopeCuesParams, ExecuteOrvo_CrossingEnvelopeCues>(), 0);
}
