// Orvo_FilterBankBiquad: a mono or two-ear signal through a bank of biquad
// auditory filters, one output column per centre frequency and one layer
// per ear.
#include <cmath>
#include <cstring>
#include <vector>

#include "filterbank/gammatone_design.h"
#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/biquad_bank.h"
#include "numeric/statistics.h"
#include "records/Orvo_FilterBankBiquad.h"   // Orvo_FilterBankBiquadParams, written from kTemplate

namespace {

// A two-ear (or mono) signal: Input with one or two columns, or Input
// joined by Input2 as its second column.
struct BankInput {
    orvo::InputWave info;
    waveHndl input2 = nullptr;
    bool twoEar = false;
    const float* samples = nullptr;    // Input's, or a copy once an output replaces it
    const float* samples2 = nullptr;   // Input2's, likewise

    const float* ear(int e) const {
        if (e == 0) return samples;
        return input2 ? samples2 : samples + info.rows();
    }
};

int getBankInput(Orvo_FilterBankBiquadParams* p, BankInput& in) {
    using namespace orvo;
    if (int err = getInputWave(p->Input, kAnyWaveType, in.info)) return err;
    if (in.info.columns() > 2) return ORVO_TOO_MANY_EAR_COLUMNS;
    if (in.info.dims[2] > 0 || in.info.dims[3] > 0) return ORVO_DIMENSION_MISMATCH;
    if (int err = requireTimeDomain(in.info)) return err;
    if (in.info.type != NT_FP32) return refuseInput(p->Input, ORVO_NEED_FP32, "must hold 32-bit floats");
    const bool haveInput2 = p->Input2Encountered != 0 && p->Input2ParamsSet[0] != 0;
    if (haveInput2) {
        InputWave in2;
        if (int err = getInputWave(p->Input2, kAnyWaveType, in2)) return err;
        if (in2.rows() != in.info.rows()) return ORVO_ROWS_MISMATCH;
        if (in2.numDims != in.info.numDims || in2.columns() > 1 || in.info.columns() > 1)
            return ORVO_DIMENSION_MISMATCH;
        if (int err = requireTimeDomain(in2)) return err;
        if (in2.delta != in.info.delta || in2.offset != in.info.offset) return ORVO_ROW_SCALING_MISMATCH;
        if (in2.type != NT_FP32) return refuseInput(p->Input2, ORVO_NEED_FP32, "must hold 32-bit floats");
        in.input2 = p->Input2;
    }
    in.twoEar = haveInput2 || in.info.columns() == 2;
    return 0;
}

}  // namespace

int ExecuteOrvo_FilterBankBiquad(Orvo_FilterBankBiquadParams* p) {
    using namespace orvo;

    // Flags, the notice; input checks: centre frequencies, coefficients, RMS scales.
    const double earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    const double minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    const bool clear = switchOn(p->CFlagEncountered, p->CFlagParamsSet[0], p->clearDelays);
    const bool rmsFormula = switchOnUntruncated(p->RMSFlagEncountered, p->RMSFlagParamsSet[0], p->useRMSscales);
    const bool rmsWave = p->RMSWFlagEncountered != 0 && p->RMSWFlagParamsSet[0] != 0;
    if (rmsFormula && (earQ != kDefaultEarQ || minBW != kDefaultMinBW)) {
        notice("Orvo_FilterBiquad: Using the/RMS flag while also passing non-default Q or minBW values "
               "(/Q= %.2f or /B= %.2f) may introduce small errors.\r", earQ, minBW);
        notice("Can alternatively call Orvo_FilterBankBiquadCoefs with the /RMS[=coefsRMSscale] flag\r");
        notice("before calling Orvo_FilterBiquad with the same /RMS[=coefsRMSscale] flag.\r");
    }
    DestinationPlan plan("Orvo_FilterBankBiquad");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    std::vector<double> cfs, bank;
    InputWave cfInfo, bankInfo;
    if (int err = getInputWave(p->CFs, NT_FP64, cfInfo)) return err;
    const CountInt channels = cfInfo.rows();
    // A bank needs at least one channel to make its output.
    if (channels < 1) return WAVE_HAS_NO_POINTS;
    if (int err = copyWaveDoubles(p->CFs, cfs)) return err;
    if (int err = getInputWave(p->BiquadCoefsBank, NT_FP64, bankInfo)) return err;
    if (bankInfo.columns() != channels) return ORVO_LENGTH_MISMATCH;
    // Each column is read as four sections of five values.
    const CountInt stride = bankInfo.rows();
    if (stride < kCoefsPerFilter) return ORVO_COEFS_ROWS;
    if (int err = copyWaveDoubles(p->BiquadCoefsBank, bank)) return err;

    std::vector<float> scales;
    if (rmsWave) {
        InputWave scaleInfo;
        if (int err = getInputWave(p->RMSscales, NT_FP32, scaleInfo)) return err;
        if (scaleInfo.rows() != channels) return ORVO_RMS_SCALES_ROWS;
        if (int err = copyWaveFloats(p->RMSscales, scales)) return err;
    } else if (rmsFormula) {
        scales.resize(static_cast<size_t>(channels));
        for (CountInt k = 0; k < channels; ++k)
            scales[k] = static_cast<float>(getFormulaRMSScale(cfs[k]));
    }

    // The signal: one column (mono), two, or Input joined by Input2.
    BankInput in;
    if (int err = getBankInput(p, in)) return err;
    const CountInt rows = in.info.rows();
    const CountInt ears = in.twoEar ? 2 : 1;
    char inputName[MAX_OBJ_NAME + 1] = {};
    WaveName(p->Input, inputName);

    // Destinations, the delays first (a default-named output follows the
    // folder of named delays): 10 state values per channel, left ear first;
    // they may not land on a signal input, which would be kept as its own
    // filter state. The output (rows x channels (x 2 ears)) without /DEST
    // takes the input's name in the /DF folder or the current one, replacing
    // the input when it lives there; the signal is then read from a copy.
    const bool keepDelays = p->DFlagEncountered != 0;
    PlannedDest& delays = plan.add(keepDelays, destFlag(p->DFlagEncountered, p->Delays, p->DFlagParamsSet[0]),
                                   inputName, "_delays");
    delays.sized(kBiquadStateFloats, channels, in.twoEar ? 2 : 0).keepingState();
    delays.keepingInputs("the delays may not replace an input signal");
    if (clear) delays.filled(DestFill::Zero);
    PlannedDest& out = p->DESTFlagEncountered
                           ? plan.add(true, destFlag(p->DESTFlagEncountered, p->Filtered, p->DESTFlagParamsSet[0]),
                                      inputName, "_filtered")
                           : plan.addFixed(true, inputName);
    out.sized(rows, channels, in.twoEar ? 2 : 0).filled(DestFill::WrittenWhole);
    if (int err = plan.input(p->Input, &in.samples)) return err;
    if (in.input2)
        if (int err = plan.input(in.input2, &in.samples2)) return err;
    if (int err = plan.make()) return err;
    if (int err = setRowScaling(out.wave(), in.info.delta, in.info.offset, "s")) return err;
    if (int err = setUnits(out.wave(), 1, "Hz")) return err;
    if (int err = setUnits(out.wave(), -1, "Pa")) return err;
    std::vector<float> scratchState;
    float* state = delays.data<float>();
    if (!keepDelays) {
        scratchState.assign(static_cast<size_t>(kBiquadStateFloats * channels * ears), 0.0f);
        state = scratchState.data();
    }
    float* output = out.data<float>();
    adviseSequentialFill(output, static_cast<int64_t>(sizeof(float)) * rows * channels * ears);

    // Every channel whose centre frequency is finite and whose column has
    // more than half of its values finite; the others are cleared here (the
    // output is made written-whole, not cleared by the host).
    std::vector<BiquadChannel> work;
    work.reserve(static_cast<size_t>(channels * ears));
    for (CountInt e = 0; e < ears; ++e) {
        const float* signal = in.ear(static_cast<int>(e));
        for (CountInt k = 0; k < channels; ++k) {
            const double* c = bank.data() + k * stride;
            if (!std::isfinite(cfs[k]) || checkNumFiniteValsD(c, stride / 2, stride) != 0) {
                std::memset(output + (e * channels + k) * rows, 0, sizeof(float) * static_cast<size_t>(rows));
                continue;
            }
            BiquadChannel ch;
            ch.coefs = c;
            ch.input = signal;
            ch.output = output + (e * channels + k) * rows;
            ch.state = state + kBiquadStateFloats * (e * channels + k);
            ch.scale = scales.empty() ? 1.0f : scales[k];
            work.push_back(ch);
        }
    }
    filterBiquadChannels(work.data(), static_cast<int64_t>(work.size()), rows);

    // Outputs marked and bound.
    return plan.finish();
}

int RegisterOrvo_FilterBankBiquad() {
    static const char kTemplate[] =
    "Orvo_FilterBankBiquad "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/C[=number:clearDelays] "
    "/RMS[=number:useRMSscales] "
    "/RMSW[=wave:RMSscales] "
    "/D[=DataFolderAndName:{Delays,real}] "
    "/DEST[=DataFolderAndName:{Filtered,real}] wave:CFs, wave:BiquadCoefsBank, wave:Input [, wave:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_FilterBankBiquad.numVars, kOperationVars_FilterBankBiquad.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBankBiquadParams)),
                             orvo::executeEntry<Orvo_FilterBankBiquadParams, ExecuteOrvo_FilterBankBiquad>(), 0);
}
