// Orvo_FilterBiquad: a signal through one four-section biquad auditory
// filter, every column with its own carried state.
#include <algorithm>
#include <cmath>
#include <vector>

#include "filterbank/filter_waves.h"
#include "filterbank/gammatone_design.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/biquad_bank.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterBiquadParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double earQ;
    int QFlagParamsSet[1];
    // /B
    int BFlagEncountered;
    double minBW;
    int BFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    double useRMSscales;
    int RMSFlagParamsSet[1];
    // /C
    int CFlagEncountered;
    double clearDelays;
    int CFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    DataFolderAndName Delays;
    int DFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName Filtered;
    int DESTFlagParamsSet[1];
    // /CF
    int CFFlagEncountered;
    double CF;
    int CFFlagParamsSet[1];
    // /L
    int LFlagEncountered;
    DataFolderAndName CFs;
    int LFlagParamsSet[1];
    // /COEF
    int COEFFlagEncountered;
    waveHndl BiquadCoefs;
    int COEFFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

constexpr const char* kAlertTitle = "Orvo_FilterBiquad Warning";

}  // namespace

int ExecuteOrvo_FilterBiquad(Orvo_FilterBiquadParams* p) {
    using namespace orvo;

    // 1. Flags, the notice, the input.
    const double earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    const double minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    const bool useRMS = switchOnUntruncated(p->RMSFlagEncountered, p->RMSFlagParamsSet[0], p->useRMSscales);
    const bool clear = switchOnUntruncated(p->CFlagEncountered, p->CFlagParamsSet[0], p->clearDelays);
    const bool haveCF = isGiven(p->CFFlagEncountered, p->CFFlagParamsSet[0]);
    const bool haveCoefs = p->COEFFlagEncountered != 0;
    const bool wantL = p->LFlagEncountered != 0;
    if (earQ != kDefaultEarQ || minBW != kDefaultMinBW)
        notice("Orvo_FilterBiquad: default RMS scaling may not be appropriate for non-default /Q or /B values\r");
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    InputWave in;
    if (int err = getSignalWave(p->Input, in)) return err;
    const CountInt rows = in.rows();
    const CountInt columns = in.columns() * in.layers() * in.chunks();
    char inputName[MAX_OBJ_NAME + 1] = {};
    WaveName(p->Input, inputName);

    // The checks of steps 2 and 3 come before any wave is touched, so that a
    // call that fails leaves the delays it would have cleared.
    if (!haveCF && !haveCoefs) return ORVO_NEED_COEFS_OR_CF;
    const double cf = haveCF ? p->CF : 0.0;
    // The sampling rate as the 32-bit delta gives it.
    const double fs = 1.0 / static_cast<double>(static_cast<float>(in.delta));
    if (haveCF && !(cf >= 1 && cf <= fs / 2)) return ORVO_FREQUENCY_RANGE;
    double coefs[kCoefsPerFilter];
    if (haveCoefs) {
        InputWave c;
        if (int err = getInputWave(p->BiquadCoefs, NT_FP64, c)) return err;
        if (c.rows() != kCoefsPerFilter) return ORVO_COEFS_ROWS;
        const double* data = nullptr;
        if (int err = getWaveData(p->BiquadCoefs, &data)) return err;
        std::copy_n(data, kCoefsPerFilter, coefs);
    } else {
        calculateFilterCoefs(coefs, fs, cf, earQ, minBW);
    }
    if (wantL && !haveCF) {
        alert(kAlertTitle, "The /L flag requires a center frequency > 0 passed using the /CF flag.");
        return 0;
    }
    if (wantL && (in.columns() > 2 || in.dims[2] > 0 || in.dims[3] > 0)) {
        alert(kAlertTitle, "The /L flag requires that srcWaveName have 2 columns and no higher dimensions.");
        return 0;
    }
    const bool toDest = p->DESTFlagEncountered != 0;
    // Filtering into a destination reads a copy: the destination may be the input.
    std::vector<float> source;
    if (toDest) {
        if (int err = copyWaveFloats(p->Input, source)) return err;
    }

    // Destinations are named before any is made, in the order they are made
    // (a default-named one follows the folder of a named one before it). The
    // delays may not share a wave with the output, nor land on the input: an
    // input of 10 rows per column would be kept as its own filter state, any
    // other would be lost to a zeroed state (before it is filtered, when in
    // place). The output may land on the input or the coefficients, both
    // read aside above; the /L wave is free and has no name to share.
    const bool keepDelays = p->DFlagEncountered != 0;
    DestWave delays, cfWave, out;
    if (keepDelays) {
        char name[MAX_OBJ_NAME + 1];
        joinName(name, inputName, "_delays");
        resolveDest(dests, p->DFlagEncountered, p->Delays, p->DFlagParamsSet[0], name, delays);
    }
    if (wantL) resolveDest(dests, p->LFlagEncountered, p->CFs, p->LFlagParamsSet[0], "CFs", cfWave);
    if (toDest) {
        char name[MAX_OBJ_NAME + 1];
        joinName(name, inputName, "_filtered");
        resolveDest(dests, p->DESTFlagEncountered, p->Filtered, p->DESTFlagParamsSet[0], name, out);
    }
    if (int err = refuseSharedDestinations("Orvo_FilterBiquad",
                                           {keepDelays ? &delays : nullptr, toDest ? &out : nullptr}))
        return err;
    if (keepDelays && destLandsOn(delays, p->Input)) {
        notice("Orvo_FilterBiquad: the delays may not replace the input, %s\r", inputName);
        return ORVO_EXCLUSIVE_FLAGS;
    }

    // 2. Delays: 10 values per column, laid out like the input's columns.
    std::vector<float> scratchState;
    if (keepDelays) {
        if (int err = makeDelaysWave(delays, kBiquadStateFloats, in.dims[1], in.dims[1] > 0 ? in.dims[2] : 0,
                                     in.dims[1] > 0 && in.dims[2] > 0 ? in.dims[3] : 0, clear))
            return err;
    } else {
        scratchState.assign(static_cast<size_t>(kBiquadStateFloats * columns), 0.0f);
    }

    // 3. With /L, the centre frequency as a one-row free wave.
    if (wantL) {
        if (int err = makeDestWave(cfWave, kDestFree, 1, 0, 0, 0, NT_FP64)) return err;
        double* v = nullptr;
        if (int err = getWaveData(cfWave.wave, &v)) return err;
        v[0] = cf;
    }

    // 4. The output: a destination shaped like the input (with /L one
    // filter-bank channel of two ear layers), or the input itself.
    waveHndl target = p->Input;
    if (toDest) {
        int err = wantL ? makeDestWave(out, kDestReplace, rows, 1, 2, 0, NT_FP32)
                        : makeDestWave(out, kDestReplace, rows, in.dims[1], in.dims[1] > 0 ? in.dims[2] : 0,
                                       in.dims[1] > 0 && in.dims[2] > 0 ? in.dims[3] : 0, NT_FP32);
        if (err) return err;
        if (int e = setRowScaling(out.wave, in.delta, in.offset, "s")) return e;
        if (int e = setUnits(out.wave, -1, "Pa")) return e;
        target = out.wave;
    }
    const CountInt outPoints = wantL && toDest ? rows * 2 : rows * columns;
    if (int err = checkStillSized(target, NT_FP32, outPoints)) return err;
    float* state = scratchState.data();
    if (keepDelays) {
        if (int err = checkStillSized(delays.wave, NT_FP32, kBiquadStateFloats * columns)) return err;
        if (int err = getWaveData(delays.wave, &state)) return err;
    }
    float* output = nullptr;
    if (int err = getWaveData(target, &output)) return err;

    // 5. Every column through the same filter with its own state; in place
    // without /DEST. A one-column input under /L fills the left layer only.
    const float scale = useRMS ? static_cast<float>(getFormulaRMSScale(cf)) : 1.0f;
    const CountInt filtered = std::min<CountInt>(columns, outPoints / std::max<CountInt>(rows, 1));
    std::vector<BiquadChannel> work(static_cast<size_t>(filtered));
    for (CountInt c = 0; c < filtered; ++c) {
        work[c].coefs = coefs;
        work[c].input = toDest ? source.data() + c * rows : output + c * rows;
        work[c].output = output + c * rows;
        work[c].state = state + kBiquadStateFloats * c;
        work[c].scale = scale;
    }
    const AbortDeferral inPlace(!toDest);     // without /DEST the input itself is filtered
    filterBiquadChannels(work.data(), filtered, rows);

    // 6. Mark and bind.
    if (keepDelays) {
        if (int err = finishDest(delays)) return err;
    }
    if (wantL) {
        if (int err = finishDest(cfWave)) return err;
    }
    if (toDest) return finishDest(out);
    WaveHandleModified(p->Input);
    return 0;
}

int RegisterOrvo_FilterBiquad() {
    static const char kTemplate[] =
    "Orvo_FilterBiquad "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/RMS[=number:useRMSscales] "
    "/C[=number:clearDelays] "
    "/D[=DataFolderAndName:{Delays,real}] "
    "/DEST[=DataFolderAndName:{Filtered,real}] "
    "/CF=number:CF "
    "/L[=DataFolderAndName:{CFs,real}] "
    "/COEF=wave:BiquadCoefs wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_FilterBiquad.numVars, kOperationVars_FilterBiquad.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBiquadParams)),
                             orvo::executeEntry<Orvo_FilterBiquadParams, ExecuteOrvo_FilterBiquad>(), 0);
}
