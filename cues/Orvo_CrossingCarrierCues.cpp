// Orvo_CrossingCarrierCues: interaural cues at the paired carrier crossings
// of every channel of a two-ear filter-bank output.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cues/carrier_cues.h"
#include "cues/cue_frame.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingCarrierCuesParams {
    // /IPD
    int IPDFlagEncountered;
    DataFolderAndName IPD_dest;
    // Tells a bare flag from one with a value: "/IPD" sets only the encountered field, while
    // "/IPD=name" sets this one too. A value may be used only when its own indicator is set.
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
    // /EN
    int ENFlagEncountered;
    // Takes precedence over the /DB value when given; getdBdtEnv1 and interp_dtEnv1 do the same to
    // /DTDB and /IDT.
    double getdBEnv1;
    DataFolderAndName Env_dest;
    int ENFlagParamsSet[2];
    // /DB
    int DBFlagEncountered;
    double getdBEnv;
    int DBFlagParamsSet[1];
    // /DTEN
    int DTENFlagEncountered;
    double getdBdtEnv1;
    double interp_dtEnv1;
    DataFolderAndName dtEnv_dest;
    int DTENFlagParamsSet[3];
    // /DTDB
    int DTDBFlagEncountered;
    double getdBdtEnv;
    int DTDBFlagParamsSet[1];
    // /IDT
    int IDTFlagEncountered;
    double interp_dtEnv;
    int IDTFlagParamsSet[1];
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
    // Arrives as a double like every number parameter and is converted to an integer bit set by
    // the execute routine.
    double cuesBitMask;
    int CUESFlagParamsSet[1];
    // /SPks
    int SPksFlagEncountered;
    DataFolderAndName Peaks_dest;
    DataFolderAndName PeaksXs_dest;
    int SPksFlagParamsSet[2];
    // /TR
    int TRFlagEncountered;
    // Only a given value below 1 turns truncation off; a missing or bare flag leaves it on.
    double TruncateRows;
    int TRFlagParamsSet[1];
    // /TYPE
    int TYPEFlagEncountered;
    double CrossAtExtrema;
    int TYPEFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /AWTS
    int AWTSFlagEncountered;
    double WtsAmpSat;
    double WtsdtAmpSat;
    DataFolderAndName AWts_dest;
    int AWTSFlagParamsSet[3];
    // /F
    int FFlagEncountered;
    // When Freq2 is absent this is the upper limit of the range, not the lower one.
    double Freq1;
    double Freq2;
    int FFlagParamsSet[2];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int FilterBankEncountered;
    WaveRange FilterBank;
    int FilterBankParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A made cue wave and how it ends the call.
struct CueWave {
    orvo::DestWave dest;
    bool want = false;
    float* data = nullptr;
};

// dst[0 .. n-1] = src, dst[n .. rows-1] = tail. The waves are far larger
// than the caches and are not read again here: the stores bypass them
// (no line is read before it is written).
void writeColumn(float* dst, int64_t rows, const float* src, int64_t n, float tail) {
#if defined(__SSE2__)
    // Streaming stores need a 16-byte aligned address, so single values are written until dst + i
    // is aligned; src may have any alignment and is loaded unaligned. The caller must keep n no
    // larger than rows.
    int64_t i = 0;
    for (; i < rows && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = i < n ? src[i] : tail;
    for (; i + 4 <= n; i += 4) _mm_stream_ps(dst + i, _mm_loadu_ps(src + i));
    for (; i < n; ++i) dst[i] = src[i];
    // The row where the tail starts may sit inside a group of four.
    for (; i < rows && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = tail;
    // Traced with an aligned dst, rows 10 and n 6: rows 0-3 are streamed, 4 and 5 copied singly, 6
    // and 7 filled singly up to the next boundary, and 8 and 9 filled singly since no full group
    // of four is left.
    const __m128 t = _mm_set1_ps(tail);
    for (; i + 4 <= rows; i += 4) _mm_stream_ps(dst + i, t);
    for (; i < rows; ++i) dst[i] = tail;
#else
    std::copy(src, src + n, dst);
    std::fill(dst + n, dst + rows, tail);
#endif
}

// The streamed stores of writeColumn made by this thread ordered before its
// later stores (so visible once the parallel loop has ended).
void finishColumnWrites() {
#if defined(__SSE2__)
    // Streamed stores are weakly ordered, so without the fence another thread could see the loop's
    // completion before it sees the data.
    _mm_sfence();
#endif
}

// A saturation of the weights: narrowed, clamped to 1..1000; NaN stays NaN.
float clampSaturation(double v) {
    // For example 0.2 and -5 become 1, and 5000 becomes 1000. NaN has to be passed on unchanged
    // because the caller reads it as "leave this weight out".
    const float f = static_cast<float>(v);
    if (std::isnan(f)) return f;
    return std::clamp(f, 1.0f, 1000.0f);
}

}  // namespace

int ExecuteOrvo_CrossingCarrierCues(Orvo_CrossingCarrierCuesParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_CrossingCarrierCues";

    // 1. The filter bank: rows x channels x 2 ears, no chunks.
    if (!isGiven(p->FilterBankEncountered, p->FilterBankParamsSet[0])) return NOWAV;
    InputWave info;
    if (int err = getInputWave(p->FilterBank.waveH, kAnyWaveType, info)) return err;
    RowRange range;
    if (int err = getRowRange(p->FilterBank, range)) return err;
    if (info.dims[2] != 2) return ORVO_NEED_TWO_LAYERS;
    if (info.dims[3] > 0) return ORVO_UNSUPPORTED_DIMENSION;
    if (int err = requireCueTimeDomain(info)) return err;
    if (info.type != NT_FP32) return ORVO_NEED_FP32;
    const CountInt rows = info.rows();
    const CountInt C = info.columns();
    // The range's last row is exclusive, so rows 100 to 600 give 500 searched rows. This sets the
    // crossing capacity below, which therefore follows the range and not the whole wave.
    const CountInt searched = range.specified ? range.last - range.first : rows;

    // 2. Centre frequencies, copied.
    InputWave cfInfo;
    if (!isGiven(p->CFsEncountered, p->CFsParamsSet[0])) return NOWAV;
    if (int err = getInputWave(p->CFs, kAnyWaveType, cfInfo)) return err;
    if (cfInfo.rows() < 1) return WAVE_HAS_NO_POINTS;
    // One frequency per channel is required: the copy below reads exactly C values, and every
    // later index into cfs is a channel number.
    if (cfInfo.rows() != C) return ORVO_CF_CHANNELS_MISMATCH;
    if (cfInfo.type != NT_FP64) return ORVO_NEED_FP64;
    std::vector<double> cfs;
    {
        const double* d = nullptr;
        if (int err = getWaveData(p->CFs, &d)) return err;
        cfs.assign(d, d + C);
    }
    const double F = getHighestFiniteFrequency(cfs.data(), C);

    // 3. What is asked for.
    const int64_t bits = isGiven(p->CUESFlagEncountered, p->CUESFlagParamsSet[0]) && std::fabs(p->cuesBitMask) < 0x1p62
                             ? static_cast<int64_t>(std::trunc(p->cuesBitMask))
                             : 0;   // a mask beyond every bit (or NaN) asks for nothing
    const bool awts = p->AWTSFlagEncountered != 0;
    // Only flags that produce a wave count here; switches such as /DB or /CPC on their own leave
    // nothing to compute.
    if (bits == 0 && !(p->IPDFlagEncountered || p->ITDFlagEncountered || p->ILDFlagEncountered ||
                       p->ABLFlagEncountered || p->ENFlagEncountered || p->DTENFlagEncountered || awts ||
                       p->XFlagEncountered || p->XNFlagEncountered || p->SPksFlagEncountered))
        return ORVO_NO_OUTPUT_REQUESTED;

    // 4. Switches and their overrides.
    bool envInDB = switchOn(p->DBFlagEncountered, p->DBFlagParamsSet[0], p->getdBEnv);
    bool dtInDB = switchOn(p->DTDBFlagEncountered, p->DTDBFlagParamsSet[0], p->getdBdtEnv);
    bool interp = switchOn(p->IDTFlagEncountered, p->IDTFlagParamsSet[0], p->interp_dtEnv);
    if (isGiven(p->ENFlagEncountered, p->ENFlagParamsSet[0])) {
        // Truncation comes first, so 0.9 means off and -1 means on. The notice appears only if /DB
        // was also used and says something different.
        const bool v = std::trunc(p->getdBEnv1) != 0;
        if (p->DBFlagEncountered && v != envInDB)
            notice("Orvo_CrossingCarrierCues: /dB flag overridden by first parameter of /En flag\r");
        envInDB = v;
    }
    if (isGiven(p->DTENFlagEncountered, p->DTENFlagParamsSet[0])) {
        const bool v = std::trunc(p->getdBdtEnv1) != 0;
        if (p->DTDBFlagEncountered && v != dtInDB)
            notice("Orvo_CrossingCarrierCues: /dtdB flag overridden by first parameter of /dtEn flag\r");
        dtInDB = v;
    }
    if (isGiven(p->DTENFlagEncountered, p->DTENFlagParamsSet[1])) {
        // This switch tests for more than zero, so a negative value turns it off, unlike the two
        // dB parameters above.
        const bool v = std::trunc(p->interp_dtEnv1) > 0;
        if (p->IDTFlagEncountered && v != interp)
            notice("Orvo_CrossingCarrierCues: /idt flag overridden by second parameter of /dtEn flag\r");
        interp = v;
    }
    int cpc = 1;
    // Truncated, then limited to 1..3: 2.9 gives 2, 0 gives 1 and 7 gives 3. A bare flag, NaN or
    // infinity leaves 1; the finite test also keeps NaN out of the integer conversion.
    if (isGiven(p->CPCFlagEncountered, p->CPCFlagParamsSet[0]) && std::isfinite(p->CuesPerCycle))
        cpc = static_cast<int>(std::clamp(std::trunc(p->CuesPerCycle), 1.0, 3.0));
    float ampSat = 0, slopeSat = 0;
    if (awts) {
        ampSat = clampSaturation(p->WtsAmpSat);
        slopeSat = clampSaturation(p->WtsdtAmpSat);
    }
    // NaN fails these comparisons, so a NaN saturation switches its own weight off while the other
    // can stay on. Without /AWTS both values are 0 and both are off.
    const bool levelWeights = ampSat > 0, slopeWeights = slopeSat > 0;

    // 5. Row budgets: crossing capacity W, cue rows N and the pair limit.
    const float sampleRate = static_cast<float>(1.0 / info.delta);
    const int64_t W = getCrossingCapacity(F, sampleRate, searched);
    // Each crossing can give up to cpc cues, so with W = 500 and three cues per cycle there is
    // room for 1500 rows. The signed peaks are stored per crossing and keep to W.
    const int64_t N = cpc * W;
    const float lambda = cpc == 1 ? 1.25f : cpc == 2 ? 2.25f : 2.5f;

    // 6. The waves, named first.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    char base[MAX_OBJ_NAME + 1];
    if (int err = getBaseName(p->NFlagEncountered, p->NFlagParamsSet[0], p->baseNameStr, "Carrier",
                              p->FilterBank.waveH, base))
        return err;
    char crossingBase[MAX_OBJ_NAME + 1];
    copyName(crossingBase, p->NFlagEncountered ? base : "Env");
    // The order is relied on below: naming, cols and kUnits are indexed by these values, ITD to
    // WTS are handled as one run, and from PEAKS on the other base name applies. A new entry must
    // be placed with all of these in mind.
    enum { ITD, IPD, ILD, ABL, WTS, ENV, DTENV, XS, NS, PEAKS, PEAKXS, kWaves };
    CueWave waves[kWaves];
    waves[ITD].want = p->ITDFlagEncountered || (bits & kCueITD);
    waves[IPD].want = p->IPDFlagEncountered || (bits & kCueIPD);
    waves[ILD].want = p->ILDFlagEncountered || (bits & kCueILD);
    waves[ABL].want = p->ABLFlagEncountered || (bits & kCueABL);
    // With both saturations NaN no weights wave is made, even though /AWTS was used.
    waves[WTS].want = awts && (levelWeights || slopeWeights);
    waves[ENV].want = p->ENFlagEncountered || (bits & kCueEnvelope);
    waves[DTENV].want = p->DTENFlagEncountered || (bits & kCueSlope);
    waves[XS].want = p->XFlagEncountered || (bits & kCueTimes);
    waves[NS].want = p->XNFlagEncountered || (bits & kCueCounts);
    waves[PEAKS].want = waves[PEAKXS].want = p->SPksFlagEncountered != 0;
    struct Naming {
        int encountered;
        const DataFolderAndName* spec;
        int paramSet;
        const char* suffix;
    };
    const Naming naming[kWaves] = {
        {p->ITDFlagEncountered, &p->ITD_dest, p->ITDFlagParamsSet[0], "ITDs"},
        {p->IPDFlagEncountered, &p->IPD_dest, p->IPDFlagParamsSet[0], "IPDs"},
        {p->ILDFlagEncountered, &p->ILD_dest, p->ILDFlagParamsSet[0], "ILDs"},
        {p->ABLFlagEncountered, &p->ABL_dest, p->ABLFlagParamsSet[0], "ABLs"},
        {p->AWTSFlagEncountered, &p->AWts_dest, p->AWTSFlagParamsSet[2], "AWts"},
        {p->ENFlagEncountered, &p->Env_dest, p->ENFlagParamsSet[1], "Envs"},
        {p->DTENFlagEncountered, &p->dtEnv_dest, p->DTENFlagParamsSet[2], "dtEnvs"},
        {p->XFlagEncountered, &p->cueTimes_dest, p->XFlagParamsSet[0], "Xs"},
        {p->XNFlagEncountered, &p->cueCnts_dest, p->XNFlagParamsSet[0], "Ns"},
        {p->SPksFlagEncountered, &p->Peaks_dest, p->SPksFlagParamsSet[0], "SignedPeaks"},
        {p->SPksFlagEncountered, &p->PeaksXs_dest, p->SPksFlagParamsSet[1], "SignedPeakXs"},
    };
    for (int k = 0; k < kWaves; ++k) {
        if (!waves[k].want) continue;
        char name[MAX_OBJ_NAME + 1];
        joinName(name, k >= PEAKS ? crossingBase : base, naming[k].suffix);
        resolveDest(dests, naming[k].encountered, *naming[k].spec, naming[k].paramSet, name, waves[k].dest);
    }
    // A wave that is not wanted is passed on as null, since its destination was never resolved in
    // the loop above.
    auto destOf = [&](int k) -> const DestWave* { return waves[k].want ? &waves[k].dest : nullptr; };
    if (int err = refuseSharedDestinations(kOp, {destOf(0), destOf(1), destOf(2), destOf(3), destOf(4), destOf(5),
                                                 destOf(6), destOf(7), destOf(8), destOf(9), destOf(10)}))
        return err;
    // The filter bank is still needed when the outputs are made, because its units are copied to
    // each of them. The centre frequencies are not listed: the calculation uses only the copy in
    // cfs.
    if (int err = refuseDestinationsOnInputs(kOp,
                                             {destOf(0), destOf(1), destOf(2), destOf(3), destOf(4), destOf(5),
                                              destOf(6), destOf(7), destOf(8), destOf(9), destOf(10)},
                                             {p->FilterBank.waveH}))
        return err;

    // 7-10. Every channel, in parallel, into its own columns: the waves are
    // made afterwards with the rows the cues need.
    const bool slopes = waves[DTENV].want || slopeWeights;
    CrossingCues cues;
    // Times, counts and envelopes are always in the mask, whatever the user asked for: the counts
    // decide how many rows the output waves get. The other bits follow the waves wanted.
    cues.outputMask = kCueTimes | kCueCounts | (waves[ITD].want ? kCueITD : 0) | (waves[IPD].want ? kCueIPD : 0) |
                      (waves[ILD].want ? kCueILD : 0) | (waves[ABL].want ? kCueABL : 0) | kCueEnvelope |
                      (slopes ? kCueSlope : 0);
    cues.crossingCapacity = W;
    cues.cueRows = N;
    cues.cuesPerCycle = cpc;
    cues.pairLimit = lambda;
    // The envelopes are kept when shown, weighted or giving the slopes; ILD
    // and ABL need the levels only.
    cues.envelopes = waves[ENV].want || waves[WTS].want || slopes;
    cues.levels = cues.envelopes || waves[ILD].want || waves[ABL].want;
    cues.envInDB = envInDB;
    cues.dtEnvInDB = dtInDB;
    cues.interpolateDtEnv = interp;
    // Zero stands for "no weight" from here on, so the NaN that switched one off is not handed to
    // the channel routine.
    cues.ampSaturation = levelWeights ? ampSat : 0;
    cues.slopeSaturation = slopeWeights ? slopeSat : 0;
    cues.weights = waves[WTS].want;
    cues.keepCrossings = waves[PEAKS].want;
    // A given value decides, a bare /TYPE means true, and without the flag the choice follows the
    // outputs: /ITD alone gives false, /ITD with /EN gives true.
    if (isGiven(p->TYPEFlagEncountered, p->TYPEFlagParamsSet[0]))
        cues.crossAtExtrema = std::trunc(p->CrossAtExtrema) != 0;
    else if (p->TYPEFlagEncountered)
        cues.crossAtExtrema = true;
    else
        cues.crossAtExtrema = waves[ABL].want || waves[ENV].want || slopes;

    // Frequency range: /F={lo, hi}, or /F=hi alone.
    double lo = 0, hi = 100000;
    // One value sets only the top: /F={500} means 0 to 500, and /F={500,2000} means 500 to 2000.
    // Without the flag the limits stay at 0 and 100000.
    if (isGiven(p->FFlagEncountered, p->FFlagParamsSet[0])) {
        if (isGiven(p->FFlagEncountered, p->FFlagParamsSet[1])) lo = p->Freq1, hi = p->Freq2;
        else hi = p->Freq1;
    }

    const float* samples = nullptr;
    if (int err = getWaveData(p->FilterBank.waveH, &samples)) return err;
    FilterBank bank;
    bank.samples = samples;
    bank.centerFreqs = cfs.data();
    bank.sampleRate = sampleRate;
    bank.startX = static_cast<float>(info.offset);
    bank.rows = rows;
    bank.channels = C;
    bank.firstRow = range.first;
    bank.lastRow = range.specified ? range.last : rows;
    // One slot per channel, sized before the loop starts; each worker writes only the slot of its
    // own channel, so no lock is needed around the results.
    std::vector<ChannelCues> results(static_cast<size_t>(C));
    const std::vector<int64_t> order = highestFrequencyFirst(cfs.data(), C, C);
    CarrierPool pool(cues);
    parallelFor(C, [&](int64_t k) {
        // k is a place in the working order and c the channel. Results are stored under c, so the
        // order affects only when a channel is worked on, not where its cues end up.
        const int64_t c = order[k];
        doCrossingCarrierCues(c, bank, cues, lo, hi, pool, results[c]);
    });

    // 11-12. The rows kept: the largest count, or N - 1 when none or all fit.
    int64_t largest = 0;
    for (const ChannelCues& r : results) largest = std::max(largest, r.count);
    // With N = 1500, a largest count of 420 keeps 420 rows, while 0 or 1500 keeps 1499. A run
    // without a single cue thus still gets waves with rows, filled by the tail values.
    const int64_t kept = largest > 0 && largest < N ? largest : N - 1;
    if (largest >= N - 1)
        notice("Orvo_CrossingCarrierCues: The number of points required to find all carrier cues was "
               "underestimated. Try passing lower center freqeuncies or pass NaN's for high center "
               "frequencies.\r");
    // A bare /TR and a NaN value both leave truncation on, because NaN is not less than 1.
    const bool truncate = !(isGiven(p->TRFlagEncountered, p->TRFlagParamsSet[0]) && std::trunc(p->TruncateRows) < 1);
    const int64_t R = truncate ? kept : N;

    // The waves, in their order, made without clearing: every column of a
    // wave made is written whole below (also when a later wave fails), as a
    // skipped channel leaves it or with its cues.
    const CountInt cueColumns = C >= 2 ? C : 0;
    HeldWaves held;
    auto make = [&](int k, CountInt r, CountInt c, CountInt l, const char* units) -> int {
        CueWave& cw = waves[k];
        if (int err = makeDestWave(cw.dest, kDestReplace | kOpDestWaveContentsUndefined, r, c, l, 0, NT_FP32))
            return err;
        // The data pointer is stored as soon as the wave exists, before the steps that can still
        // fail. The filling loop tests this pointer and not want, so the wave is filled even if a
        // later step returns an error.
        if (int err = getWaveData(cw.dest.wave, &cw.data)) return err;
        if (int err = held.hold(cw.dest.wave)) return err;
        // The units copied from the filter bank come first; the later calls then replace those
        // that differ for this wave.
        if (int err = copyRowAndColumnUnits(p->FilterBank.waveH, cw.dest.wave)) return err;
        if (int err = setUnits(cw.dest.wave, -1, units)) return err;
        if (l > 0 || k == WTS)
            if (int err = setUnits(cw.dest.wave, 2, "Ch")) return err;
        return 0;
    };
    // Holds the first error. Later waves are then not made, but the function goes on to fill those
    // that exist before it returns the error.
    int failed = 0;
    auto makeIfWanted = [&](int k, CountInt r, CountInt c, CountInt l, const char* units) {
        if (!failed && waves[k].want) failed = make(k, r, c, l, units);
    };
    static const char* const kUnits[] = {"s", "cycles", "dB", "dB", "AWts"};
    for (int k = ITD; k <= WTS; ++k) makeIfWanted(k, R, cueColumns, 0, kUnits[k]);
    makeIfWanted(ENV, R, C, 2, envInDB ? "dB" : "Pa");
    makeIfWanted(DTENV, R, C, 2, dtInDB ? "dB'" : "Pa'");
    makeIfWanted(XS, R, cueColumns, 0, "s");
    // One number per channel, so the channels are the rows here and there are no columns.
    makeIfWanted(NS, C, 0, 0, "N");
    for (int k : {PEAKS, PEAKXS}) {
        // These have W rows because they list crossings, not cues, and /TR does not shorten them.
        makeIfWanted(k, W, C, 2, k == PEAKS ? "Pa" : "s");
        if (!failed && waves[k].want) failed = setUnits(waves[k].dest.wave, 0, "s");
        if (!failed && waves[k].want) failed = setUnits(waves[k].dest.wave, 1, "Hz");
    }

    // Each channel's columns: its rows 0..count-1, then NaN; a skipped
    // channel's NaN (0 in the envelopes and slopes).
    auto put = [](float* dst, int64_t rowsOut, const float* col, int64_t n, float tail) {
        // A null column becomes n = 0, so the whole column gets the tail and dst, passed in place
        // of a source, is not read. Clipping n matters when a channel fills its budget: a count of
        // 1500 with 1499 rows copies 1499.
        writeColumn(dst, rowsOut, col ? col : dst, col ? std::min(n, rowsOut) : 0, tail);
    };
    // Each channel writes only its own columns of every wave, so the workers never touch the same
    // element.
    parallelFor(C, [&](int64_t c) {
        const ChannelCues& r = results[c];
        const CueColumns& kept = r.columns;
        // Listed in the order of the enum from ITD to WTS, because k picks both the wave and the
        // column.
        float* const cols[] = {kept.itd, kept.ipd, kept.ild, kept.abl, kept.weights};
        for (int k = ITD; k <= WTS; ++k)
            if (waves[k].data) put(waves[k].data + c * R, R, cols[k], r.count, kNaN);
        for (int k : {ENV, DTENV}) {
            if (!waves[k].data) continue;
            const float* left = k == ENV ? kept.envLeft : kept.dtEnvLeft;
            const float* right = k == ENV ? kept.envRight : kept.dtEnvRight;
            const float tail = r.paired ? kNaN : 0.0f;
            put(waves[k].data + c * R, R, r.paired ? left : nullptr, r.count, tail);
            // The second ear's layer starts C columns after the first. With R = 420, C = 40 and
            // channel 3, the left column starts at element 1260 and the right one at 43 * 420 =
            // 18060.
            put(waves[k].data + (c + C) * R, R, r.paired ? right : nullptr, r.count, tail);
        }
        if (waves[XS].data) put(waves[XS].data + c * R, R, kept.times, r.count, kNaN);
        // The full count is written, not the number of rows kept, so it can exceed R for a channel
        // that filled its budget.
        if (waves[NS].data) waves[NS].data[c] = static_cast<float>(r.count);
        for (int k : {PEAKS, PEAKXS}) {
            if (!waves[k].data) continue;
            for (int e = 0; e < 2; ++e)
                put(waves[k].data + (c + e * C) * W, W, k == PEAKS ? r.crossingValues[e] : r.crossingTimes[e],
                    r.crossingCount[e], kNaN);
        }
        // Has to run inside the loop body: the fence orders only the stores of the thread that
        // executes it.
        finishColumnWrites();
    });
    // Comes after the filling on purpose: the waves made before the error were created with
    // undefined contents and would otherwise be left that way.
    if (failed) return failed;

    // 13. Mark and bind.
    for (CueWave& cw : waves)
        if (cw.want)
            if (int err = finishDest(cw.dest)) return err;
    return 0;
}

int RegisterOrvo_CrossingCarrierCues() {
    // The flags, their parameters and the two trailing inputs must stay in the same order as the
    // fields of Orvo_CrossingCarrierCuesParams, because the host fills that structure by position.
    // Square brackets mark what may be left out, so /ITD may stand bare while /CUES, /DF, /AWTS
    // and /F need a value.
    static const char kTemplate[] =
        "Orvo_CrossingCarrierCues "
        "/IPD[=DataFolderAndName:{IPD_dest,real}] "
        "/ITD[=DataFolderAndName:{ITD_dest,real}] "
        "/CPC[=number:CuesPerCycle] "
        "/ILD[=DataFolderAndName:{ILD_dest,real}] "
        "/ABL[=DataFolderAndName:{ABL_dest,real}] "
        "/EN[={number:getdBEnv1,DataFolderAndName:{Env_dest,real}}] "
        "/DB[=number:getdBEnv] "
        "/DTEN[={number:getdBdtEnv1,number:interp_dtEnv1,DataFolderAndName:{dtEnv_dest,real}}] "
        "/DTDB[=number:getdBdtEnv] "
        "/IDT[=number:interp_dtEnv] "
        "/X[=DataFolderAndName:{cueTimes_dest,real}] "
        "/XN[=DataFolderAndName:{cueCnts_dest,real}] "
        "/CUES=number:cuesBitMask "
        "/SPks[={DataFolderAndName:{Peaks_dest,real}, DataFolderAndName:{PeaksXs_dest,real}}] "
        "/TR[=number:TruncateRows] "
        "/TYPE[=number:CrossAtExtrema] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] "
        "/AWTS={number:WtsAmpSat, number:WtsdtAmpSat [, DataFolderAndName:{AWts_dest,real}]} "
        "/F={number:Freq1 [, number:Freq2]} wave:CFs, waveRange:FilterBank";
    // The size of the parameter structure goes along with the template, so a change to one has to
    // be made in the other. The entry template binds the structure type to the execute routine at
    // compile time.
    return RegisterOperation(kTemplate, kOperationVars_CrossingCarrierCues.numVars, kOperationVars_CrossingCarrierCues.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingCarrierCuesParams)),
                             orvo::executeEntry<Orvo_CrossingCarrierCuesParams, ExecuteOrvo_CrossingCarrierCues>(), 0);
}
