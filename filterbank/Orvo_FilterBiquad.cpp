// Orvo_FilterBiquad: a signal through one four-section biquad auditory
// filter, every column with its own carried state.
#include <algorithm>
#include <cmath>
#include <vector>

#include "filterbank/gammatone_design.h"
#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/biquad_bank.h"
#include "records/Orvo_FilterBiquad.h"   // Orvo_FilterBiquadParams, written from kTemplate

namespace {

constexpr const char* kName = "Orvo_FilterBiquad";
constexpr const char* kAlertTitle = "Orvo_FilterBiquad Warning";

// What the call asks for, read from the record once.
struct Choices {
    double earQ = orvo::kDefaultEarQ;
    double minBW = orvo::kDefaultMinBW;
    bool useRMS = false;       // /RMS: the formula RMS scale of the centre frequency
    bool clearDelays = false;  // /C
    bool haveCF = false;       // /CF
    double cf = 0;
    bool haveCoefs = false;    // /COEF
    bool wantL = false;        // /L: the centre frequency as a free wave, output as one bank channel
    bool keepDelays = false;   // /D
    bool toDest = false;       // /DEST; else the input is filtered in place
};

Choices readChoices(const Orvo_FilterBiquadParams* p) {
    using namespace orvo;
    Choices c;
    c.earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    c.minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    c.useRMS = switchOnUntruncated(p->RMSFlagEncountered, p->RMSFlagParamsSet[0], p->useRMSscales);
    c.clearDelays = switchOnUntruncated(p->CFlagEncountered, p->CFlagParamsSet[0], p->clearDelays);
    c.haveCF = isGiven(p->CFFlagEncountered, p->CFFlagParamsSet[0]);
    c.cf = c.haveCF ? p->CF : 0.0;
    c.haveCoefs = p->COEFFlagEncountered != 0;
    c.wantL = p->LFlagEncountered != 0;
    c.keepDelays = p->DFlagEncountered != 0;
    c.toDest = p->DESTFlagEncountered != 0;
    return c;
}

// The 20 coefficients: from /COEF (64-bit, 20 rows), else designed for /CF.
int getCoefs(const Orvo_FilterBiquadParams* p, const Choices& c, double fs, double coefs[orvo::kCoefsPerFilter]) {
    using namespace orvo;
    if (!c.haveCoefs) return calculateFilterCoefs(coefs, fs, c.cf, c.earQ, c.minBW);
    InputWave info;
    if (int err = getInputWave(p->BiquadCoefs, NT_FP64, info)) return err;
    if (info.rows() != kCoefsPerFilter) return ORVO_COEFS_ROWS;
    const double* data = nullptr;
    if (int err = getWaveData(p->BiquadCoefs, &data)) return err;
    std::copy_n(data, kCoefsPerFilter, coefs);
    return 0;
}

// /L needs /CF and a signal of at most 2 columns: an alert, and the call
// ends without doing anything (1), else 0.
int refuseL(const Choices& c, const orvo::InputWave& in) {
    if (!c.wantL) return 0;
    if (!c.haveCF) {
        orvo::alert(kAlertTitle, "The /L flag requires a center frequency > 0 passed using the /CF flag.");
        return 1;
    }
    if (in.columns() > 2 || in.dims[2] > 0 || in.dims[3] > 0) {
        orvo::alert(kAlertTitle, "The /L flag requires that srcWaveName have 2 columns and no higher dimensions.");
        return 1;
    }
    return 0;
}

}  // namespace

int ExecuteOrvo_FilterBiquad(Orvo_FilterBiquadParams* p) {
    using namespace orvo;
    const Choices c = readChoices(p);
    if (c.earQ != kDefaultEarQ || c.minBW != kDefaultMinBW)
        notice("Orvo_FilterBiquad: default RMS scaling may not be appropriate for non-default /Q or /B values\r");
    DestinationPlan plan(kName);
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // Input checks, all before any wave is touched, so that a call that
    // fails leaves the delays it would have cleared.
    InputWave in;
    if (int err = getSignalWave(p->Input, in)) return err;
    if (!c.haveCF && !c.haveCoefs) return ORVO_NEED_COEFS_OR_CF;
    // The sampling rate as the 32-bit delta gives it.
    const double fs = 1.0 / static_cast<double>(static_cast<float>(in.delta));
    if (c.haveCF && !(c.cf >= 1 && c.cf <= fs / 2)) return ORVO_FREQUENCY_RANGE;
    double coefs[kCoefsPerFilter];
    if (int err = getCoefs(p, c, fs, coefs)) return err;
    if (refuseL(c, in)) return 0;
    const CountInt rows = in.rows();
    const CountInt columns = in.columns() * in.layers() * in.chunks();
    char inputName[MAX_OBJ_NAME + 1] = {};
    WaveName(p->Input, inputName);

    // Destinations, in the order they are made: the delays (10 values per
    // column, laid out like the input's columns; they may not land on the
    // input, which would be kept as its own filter state or lost to a zeroed
    // one), the /L wave (free), the output (shaped like the input, or with /L
    // one bank channel of two ear layers). The output may land on the input.
    const CountInt layers = in.dims[1] > 0 ? in.dims[2] : 0;
    const CountInt chunks = in.dims[1] > 0 && in.dims[2] > 0 ? in.dims[3] : 0;
    PlannedDest& delays = plan.add(c.keepDelays, destFlag(p->DFlagEncountered, p->Delays, p->DFlagParamsSet[0]),
                                   inputName, "_delays");
    delays.sized(kBiquadStateFloats, in.dims[1], layers, chunks).keepingState();
    delays.keepingInputs("the delays may not replace the input");
    if (c.clearDelays) delays.filled(DestFill::Zero);
    PlannedDest& cfOut = plan.add(c.wantL, destFlag(p->LFlagEncountered, p->CFs, p->LFlagParamsSet[0]), "CFs");
    cfOut.sized(1, 0, 0, 0, NT_FP64).withOptions(kDestFree);
    PlannedDest& out = plan.add(c.toDest, destFlag(p->DESTFlagEncountered, p->Filtered, p->DESTFlagParamsSet[0]),
                                inputName, "_filtered");
    if (c.wantL)
        out.sized(rows, 1, 2);
    else
        out.sized(rows, in.dims[1], layers, chunks);
    const float* source = nullptr;
    if (int err = plan.input(p->Input, &source)) return err;
    if (int err = plan.make()) return err;
    if (c.wantL) cfOut.data<double>()[0] = c.cf;
    if (c.toDest) {
        if (int err = setRowScaling(out.wave(), in.delta, in.offset, "s")) return err;
        if (int err = setUnits(out.wave(), -1, "Pa")) return err;
    }

    // Every column through the same filter with its own state; in place
    // without /DEST. A one-column input under /L fills the left layer only.
    std::vector<float> scratchState;
    float* state = delays.data<float>();
    if (!c.keepDelays) {
        scratchState.assign(static_cast<size_t>(kBiquadStateFloats * columns), 0.0f);
        state = scratchState.data();
    }
    float* output = nullptr;
    if (int err = getWaveData(c.toDest ? out.wave() : p->Input, &output)) return err;
    const CountInt filtered = c.wantL && c.toDest ? std::min<CountInt>(columns, 2) : columns;
    const float scale = c.useRMS ? static_cast<float>(getFormulaRMSScale(c.cf)) : 1.0f;
    std::vector<BiquadChannel> work(static_cast<size_t>(filtered));
    for (CountInt k = 0; k < filtered; ++k) {
        work[k].coefs = coefs;
        work[k].input = (c.toDest ? source : output) + k * rows;
        work[k].output = output + k * rows;
        work[k].state = state + kBiquadStateFloats * k;
        work[k].scale = scale;
    }
    const AbortDeferral inPlace(!c.toDest);     // without /DEST the input itself is filtered
    filterBiquadChannels(work.data(), filtered, rows);

    // Outputs marked and bound; the input when filtered in place.
    if (!c.toDest) WaveHandleModified(p->Input);
    return plan.finish();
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
