// Orvo_SignalSweep: one channel holding an exponential, linear or linear-1/f
// sine sweep with ramps and silent buffers, and for exponential sweeps the
// inverse filter that turns a recorded sweep into an impulse response.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "signals/signal_steps.h"
#include "signals/sweeps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalSweepParams {
    // /TYPE
    int TYPEFlagEncountered;
    Handle sweepTypeStr;
    double lowHz;
    int TYPEFlagParamsSet[2];
    // /SUM
    int SUMFlagEncountered;
    double SumSignals;
    int SUMFlagParamsSet[1];
    // /ROWS
    int ROWSFlagEncountered;
    double numRows;
    int ROWSFlagParamsSet[1];
    // /PNTS
    int PNTSFlagEncountered;
    double numPnts;
    int PNTSFlagParamsSet[1];
    // /SEC
    int SECFlagEncountered;
    double length_sec;
    int SECFlagParamsSet[1];
    // /MS
    int MSFlagEncountered;
    double length_ms;
    int MSFlagParamsSet[1];
    // /BUFF
    int BUFFFlagEncountered;
    double frontBuff_ms;
    double backBuff_ms;
    int BUFFFlagParamsSet[2];
    // /RAMP
    int RAMPFlagEncountered;
    double on_ms;
    double off_ms;
    int RAMPFlagParamsSet[2];
    // /DB
    int DBFlagEncountered;
    double RMS_dB;
    int DBFlagParamsSet[1];
    // /PA
    int PAFlagEncountered;
    double RMS_Pa;
    int PAFlagParamsSet[1];
    // /A
    int AFlagEncountered;
    double peak2peakAmplitude;
    int AFlagParamsSet[1];
    // /INV
    int INVFlagEncountered;
    DataFolderAndName inverseDest;
    int INVFlagParamsSet[1];
    int sampleRateEncountered;
    double sampleRate;
    int sampleRateParamsSet[1];
    int f1Encountered;
    double f1;
    int f1ParamsSet[1];
    int f2Encountered;
    double f2;
    int f2ParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_SignalSweep(Orvo_SignalSweepParams* p) {
    using namespace orvo;
    static const SignalOp op{"Orvo_SignalSweep", "Orvo_SignalSweep Warning"};

    // Destinations first, so that /SUM can read the wave it adds to.
    DestinationPlan plan(op.name);
    PlannedDest& out = plan.add(true, destFlag(p->destEncountered, p->dest, p->destParamsSet[0]), "SignalSweep");
    // /SUM alone, or a value whose truncation is not 0 (NaN is off).
    const bool sumOn = p->SUMFlagEncountered &&
                       (!p->SUMFlagParamsSet[0] || (std::isfinite(p->SumSignals) ? std::trunc(p->SumSignals) != 0
                                                                                  : std::isinf(p->SumSignals)));
    SumTarget sum;
    if (int err = prepareSum(op, sumOn, out.dest, 1, "Existing wave has > 1 columns.", sum))
        return err == kRefusedAfterAlert ? 0 : err;

    SweepSpec sweep;
    char typeText[MAX_OBJ_NAME + 1] = {};
    if (p->TYPEFlagEncountered && p->TYPEFlagParamsSet[0])
        if (int err = getStringParam(p->sweepTypeStr, typeText)) return err;
    sweep.type = parseSweepType(typeText);

    float fs = 0;
    if (int err = getSampleRate(p->sampleRate, fs)) return err;
    int64_t g = 0;
    double seconds = 0;
    if (int err = readSignalLength(op, fs, p, g, seconds))
        return err == kRefusedAfterAlert ? 0 : err;

    // Frequencies that give no sweep are refused before anything is made:
    // an exponential sweep needs two different positive frequencies.
    sweep.f1 = p->f1;
    sweep.f2 = p->f2;
    const bool finite = std::isfinite(sweep.f1) && std::isfinite(sweep.f2);
    if (!finite || (sweep.type == SweepType::Exponential && !(sweep.f1 > 0 && sweep.f2 > 0 && sweep.f1 != sweep.f2))) {
        notice("Orvo_SignalSweep: f1 (%f Hz) and f2 (%f Hz) give no sweep: they must be finite, and for an "
               "exponential sweep positive and different\r",
               sweep.f1, sweep.f2);
        return ORVO_FREQUENCY_RANGE;
    }
    const double lowHz = p->TYPEFlagEncountered && p->TYPEFlagParamsSet[1] && std::isfinite(p->lowHz) ? p->lowHz : 1.0;
    sweep.reference = sweepReference(lowHz, sweep.f1, sweep.f2);
    sweep.T = seconds;
    sweep.fs = fs;

    int64_t on = 0, off = 0, front = 0, back = 0;
    getSignalRamps(op.alertTitle, p->RAMPFlagEncountered, p->RAMPFlagParamsSet, p->on_ms, p->off_ms, fs, g, 0.0, on,
                   off);
    getSignalBuffers(p->BUFFFlagEncountered, p->BUFFFlagParamsSet, p->frontBuff_ms, p->backBuff_ms, fs, 0.0, front,
                     back);
    const int64_t total = front + g + back;
    if (total > kMaxSignalSamples) {
        alert(op.alertTitle, "Attemping to generate wave with > 500,000,000 points.");
        return 0;
    }

    // The peak: /A, else the level's RMS times sqrt 2 (a sine of that peak has
    // the requested RMS), else 1.
    float rms = 0;
    bool haveLevel = false;
    readSignalLevel(op.name, p, rms, haveLevel);
    sweep.peak = haveLevel ? static_cast<double>(rms) * 1.4142135622 : 1.0;
    if (isGiven(p->AFlagEncountered, p->AFlagParamsSet[0]) && std::isfinite(p->peak2peakAmplitude)) {
        if (haveLevel) notice("%s /dB or /Pa flag overridden by /A flag\r", op.alertTitle);
        sweep.peak = p->peak2peakAmplitude;
    }

    bool wantInverse = p->INVFlagEncountered != 0;
    if (wantInverse && sweep.type != SweepType::Exponential) {
        notice("%s Ignoring /Inv flag because sweep type is not Log.\r", op.alertTitle);
        wantInverse = false;
    }
    // Without a named destination and with /INV only the inverse filter is
    // written; otherwise the sweep goes to its destination.
    out.wanted = out.dest.refId != 0 || !wantInverse;
    PlannedDest& inverse = plan.add(wantInverse, destFlag(p->INVFlagEncountered, p->inverseDest, p->INVFlagParamsSet[0]),
                                    "SignalInverseFilterImpulse");

    std::vector<float> samples(static_cast<size_t>(g));
    // Hundreds of millions of samples take seconds: once an abort stopped
    // the sweep, neither its ramps nor its outputs are made.
    getSweep(sweep, samples.data(), g);
    if (int err = abortCode()) return err;
    applySignalRamps(samples.data(), g, on, off);
    if (int err = abortCode()) return err;

    const int64_t outRows = summedRows(sum, total);
    out.sized(outRows).filled(DestFill::Zero);
    inverse.sized(g);
    if (int err = plan.make()) return err;
    if (out.wanted) {
        float* x = out.data<float>();
        std::copy(samples.begin(), samples.end(), x + front);
        finishSum(sum, x, outRows);
        if (int err = setSignalScaling(out.wave(), fs, true)) return err;
    }
    if (wantInverse) {
        getSweepInverse(sweep, samples.data(), inverse.data<float>(), g);
        if (int err = setSignalScaling(inverse.wave(), fs, false)) return err;
    }
    return plan.finish();
}

int RegisterOrvo_SignalSweep() {
    static const char kTemplate[] =
        "Orvo_SignalSweep "
        "/TYPE={string:sweepTypeStr [, number:lowHz]} "
        "/SUM[=number:SumSignals] "
        "/ROWS=number:numRows "
        "/PNTS=number:numPnts "
        "/SEC=number:length_sec "
        "/MS=number:length_ms "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:on_ms[,number:off_ms]} "
        "/DB=number:RMS_dB "
        "/PA=number:RMS_Pa "
        "/A=number:peak2peakAmplitude "
        "/INV[={DataFolderAndName:{inverseDest,real}}] number:sampleRate,  number:f1,  number:f2 [, DataFolderAndName:{dest,real}]";
    return RegisterOperation(kTemplate, kOperationVars_SignalSweep.numVars, kOperationVars_SignalSweep.strVars,
                             static_cast<int>(sizeof(Orvo_SignalSweepParams)),
                             orvo::executeEntry<Orvo_SignalSweepParams, ExecuteOrvo_SignalSweep>(), 0);
}
