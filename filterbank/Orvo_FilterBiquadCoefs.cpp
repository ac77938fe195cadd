// Orvo_FilterBiquadCoefs: biquad coefficients of one gammatone auditory
// filter, and optionally its impulse response, envelope, spectra, envelope
// width and RMS scale.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "filterbank/filter_descriptions.h"
#include "filterbank/gammatone_design.h"
#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "records/Orvo_FilterBiquadCoefs.h"   // Orvo_FilterBiquadCoefsParams, written from kTemplate

namespace {

constexpr const char* kName = "Orvo_FilterBiquadCoefs";
constexpr const char* kAlertTitle = "Orvo_FilterBiquadCoefs Warning";

// x scaling of an impulse or envelope output: 0 seconds, 1 cycles of the
// centre frequency, 2 radians. Values above 2 alert and fall back to seconds.
int getXScaleMode(int encountered, int paramSet, double value, const char* flag) {
    if (!encountered || !paramSet || !std::isfinite(value)) return 0;
    const double mode = std::trunc(value);
    if (mode > 2) {
        orvo::alert(kAlertTitle,
                    "Value passed by the 2nd parameter of %s={destWave, seconds_or_phase} flag should be 0 for "
                    "seconds, 1 for phase in cycles, 2 for phase in radians.",
                    flag);
        return 0;
    }
    return mode >= 1 ? static_cast<int>(mode) : 0;
}

int setImpulseScaling(waveHndl wave, int mode, double fs, double cf) {
    using namespace orvo;
    // Radians use pi as the 32-bit float nearest to it.
    const double pi = 3.1415927410125732;
    switch (mode) {
        case 1: return setRowScaling(wave, cf / fs, 0.0, "cycles");
        case 2: return setRowScaling(wave, 2.0 * pi * cf / fs, 0.0, "radians");
        default: return setRowScaling(wave, 1.0 / fs, 0.0, "s");
    }
}

}  // namespace

int ExecuteOrvo_FilterBiquadCoefs(Orvo_FilterBiquadCoefsParams* p) {
    using namespace orvo;

    // Flags and parameters; fs and CF are taken as given.
    const double earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    const double minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    const bool normalize = switchOn(p->NFlagEncountered, p->NFlagParamsSet[0], p->normalize);
    const bool wantI = p->IFlagEncountered != 0, wantIE = p->IEFlagEncountered != 0;
    const bool wantS = p->SFlagEncountered != 0, wantSE = p->SEFlagEncountered != 0;
    const bool wantW = p->WFlagEncountered != 0, wantRMS = p->RMSFlagEncountered != 0;
    // A NaN reference frequency is no frequency: the default, as when none is given.
    const double refHzIn = numberOr(p->RMSFlagEncountered, p->RMSFlagParamsSet[0], p->refHz, 1000.0);
    const double refHz = std::isnan(refHzIn) ? 1000.0 : std::clamp(refHzIn, 100.0, 10000.0);
    const double refLevelIn = numberOr(p->WFlagEncountered, p->WFlagParamsSet[0], p->refLevel, 0.5);
    const float refLevel = static_cast<float>(std::isnan(refLevelIn) ? 0.5 : std::clamp(refLevelIn, 0.05, 0.95));
    const double fs = p->samplingFrequency, cf = p->CF;
    const int xMode = getXScaleMode(p->IFlagEncountered, p->IFlagParamsSet[1], p->XScale, "/I");
    const int envXMode = getXScaleMode(p->IEFlagEncountered, p->IEFlagParamsSet[1], p->EnvXScale, "/IE");

    DestinationPlan plan(kName);
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // Every output, in the order they are made (the folder of a
    // default-named one follows a caller-named one before it); two of one
    // name are refused while nothing has changed yet.
    const bool makeCoefs = p->BiquadCoefsEncountered != 0;
    PlannedDest& coefWave =
        plan.add(makeCoefs, destFlag(p->BiquadCoefsEncountered, p->BiquadCoefs, p->BiquadCoefsParamsSet[0]),
                 "BiquadCoefs");
    coefWave.sized(kCoefsPerFilter, 0, 0, 0, NT_FP64);
    char base[MAX_OBJ_NAME + 1] = "Filter";
    if (makeCoefs) copyName(base, coefWave.dest.name);
    PlannedDest& impulseOut = plan.add(wantI, destFlag(1, p->Impulse, p->IFlagParamsSet[0]), base, "_impulse");
    PlannedDest& envelopeOut =
        plan.add(wantIE, destFlag(1, p->ImpulseEnvelope, p->IEFlagParamsSet[0]), base, "_impulseEnvelope");
    PlannedDest& spectrumOut =
        plan.add(wantS, destFlag(1, p->ImpulseSpectrum, p->SFlagParamsSet[0]), base, "_amplitudeSpectrum");
    PlannedDest& envSpectrumOut =
        plan.add(wantSE, destFlag(1, p->EnvelopeSpectrum, p->SEFlagParamsSet[0]), base, "_envelopeSpectrum");
    if (int err = plan.check()) return err;

    // Every check of the later steps runs before the coefficient wave is
    // made, so a refused call leaves every wave as it was.
    const bool describe = wantW || wantRMS || wantI || wantIE || wantS || wantSE;
    ImpulseLengths len;
    int64_t P = 0, PE = 0;
    if (describe) {
        if (int err = getImpulseLengths(cf, fs, wantI && p->IFlagParamsSet[2] != 0, p->ImpulseMinCycles,
                                        wantIE && p->IEFlagParamsSet[2] != 0, p->ImpulseEnvelopeMinCycles, false,
                                        len)) {
            notice("%s: the centre frequency (%g Hz) gives no impulse length of 1 to %lld samples at %g Hz\r", kName,
                   cf, static_cast<long long>(kMaxImpulseSamples), fs);
            return err;
        }
        P = wantS ? getSpectrumSize(p->SFlagParamsSet[1] != 0, p->ImpulseSpectrumMinPoints, len.working) : 0;
        PE = wantSE ? getSpectrumSize(p->SEFlagParamsSet[1] != 0, p->EnvelopeSpectrumMinPoints, len.working) : 0;
        if ((wantS && P < 16) || (wantSE && PE < 16)) {
            notice("%s: an impulse of %lld samples is too short for a spectrum\r", kName,
                   static_cast<long long>(len.working));
            return ORVO_DFT_FAILED;
        }
    }

    // Coefficients, into the named wave or a temporary set.
    double scratch[kCoefsPerFilter] = {};
    double* coefs = scratch;
    if (makeCoefs) {
        if (int err = plan.make(coefWave)) return err;
        coefs = coefWave.data<double>();
    }
    calculateFilterCoefs(coefs, fs, cf, earQ, minBW);
    // The set the later steps read.
    double bank[kCoefsPerFilter];
    std::copy_n(coefs, kCoefsPerFilter, bank);
    if (int err = plan.finish(coefWave)) return err;
    if (!describe) return 0;

    // The front buffer (the lengths are known).
    const int fbc = getFrontBufferCycles(numberOr(p->FBCFlagEncountered, p->FBCFlagParamsSet[0],
                                                  p->FrontBufferCycles, 0.0), len);
    const int64_t W = len.working, e = len.impulse, envLen = len.envelope;
    const bool needEnvelope = wantIE || wantW || wantSE;

    // Outputs: impulse, envelope, spectrum, envelope spectrum.
    impulseOut.sized(e);
    envelopeOut.sized(envLen);
    spectrumOut.sized(P / 2);
    envSpectrumOut.sized(PE / 2);
    if (int err = plan.make()) return err;
    if (wantI) {
        if (int err = setImpulseScaling(impulseOut.wave(), xMode, fs, cf)) return err;
        if (int err = setUnits(impulseOut.wave(), -1, "Pa")) return err;
    }
    if (wantIE) {
        if (int err = setImpulseScaling(envelopeOut.wave(), envXMode, fs, cf)) return err;
        if (int err = setUnits(envelopeOut.wave(), -1, "Pa")) return err;
    }
    for (auto [d, size] : {std::pair{&spectrumOut, P}, std::pair{&envSpectrumOut, PE}}) {
        if (!d->made) continue;
        if (int err = setRowScaling(d->wave(), fs / static_cast<double>(size), 0.0, "Hz")) return err;
        if (int err = setUnits(d->wave(), -1, "dB")) return err;
    }

    // Impulse response and envelope over the working length.
    const double cfs[1] = {cf};
    std::vector<float> impulse(static_cast<size_t>(W)), envelope(needEnvelope ? static_cast<size_t>(W) : 0);
    if (getBiquadFilterImpulses(0, fs, cfs, kCoefsPerFilter, bank, fbc, W, impulse.data(),
                                needEnvelope ? envelope.data() : nullptr))
        return ORVO_DFT_FAILED;

    // Spectrum and envelope spectrum.
    if (wantS && getAmplitudeSpectrum(impulse.data(), P, spectrumOut.data<float>(), false)) return ORVO_DFT_FAILED;
    if (wantSE && getAmplitudeSpectrum(envelope.data(), PE, envSpectrumOut.data<float>(), true))
        return ORVO_DFT_FAILED;

    // V_FilterRMS: this filter's impulse RMS against a reference filter
    // at refHz, both from their front-buffer offsets to the working length.
    if (wantRMS) {
        double ref[kCoefsPerFilter];
        calculateFilterCoefs(ref, fs, refHz, earQ, minBW);
        std::vector<float> refImpulse(static_cast<size_t>(W));
        const double refCf[1] = {refHz};
        getBiquadFilterImpulses(0, fs, refCf, kCoefsPerFilter, ref, fbc, W, refImpulse.data(), nullptr);
        auto offset = [&](double f) {
            const double h = std::trunc(fbc / f * fs);
            // Past the impulse length, so late no sample is left, or not a
            // number at all: from the start.
            return (h >= 0 && h <= e && h < W) ? static_cast<int64_t>(h) : int64_t{0};
        };
        const double rms = getRangeRMS(refImpulse.data(), offset(refHz), W) /
                           getRangeRMS(impulse.data(), offset(cf), W);
        if (int err = setNumVars({{"V_FilterRMS", rms}})) return err;
    }

    // V_FilterWidth, in cycles or (with EnvXScale 2) radians.
    if (wantW) {
        double width = getEnvelopeWidthSamples(envelope.data(), W, refLevel) * (cf / fs);
        if (envXMode == 2) width *= 2.0 * 3.14159265358979323846;
        if (int err = setNumVars({{"V_FilterWidth", width}})) return err;
    }

    // Normalisation of the outputs to a peak of 1.
    if (normalize) {
        if (needEnvelope && wantI) {
            float peak = 0;
            for (float v : envelope) peak = std::max(peak, v);
            if (peak > 0) {
                for (int64_t i = 0; i < e; ++i) impulse[i] /= peak;
                for (int64_t i = 0; i < envLen; ++i) envelope[i] /= peak;
            }
        } else {
            const float hPeak = getPeakMagnitude(impulse.data(), e);
            if (hPeak > 0)
                for (int64_t i = 0; i < e; ++i) impulse[i] /= hPeak;
            float ePeak = 0;
            for (int64_t i = 0; i < envLen && needEnvelope; ++i) ePeak = std::max(ePeak, envelope[i]);
            if (ePeak > 0)
                for (int64_t i = 0; i < envLen; ++i) envelope[i] /= ePeak;
        }
    }

    // Outputs at their own lengths; marked and bound.
    if (wantI) std::copy_n(impulse.data(), e, impulseOut.data<float>());
    if (wantIE) std::copy_n(envelope.data(), envLen, envelopeOut.data<float>());
    return plan.finish();
}

int RegisterOrvo_FilterBiquadCoefs() {
    static const char kTemplate[] =
    "Orvo_FilterBiquadCoefs "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/I={DataFolderAndName:{Impulse,real} [, number:XScale, number:ImpulseMinCycles]} "
    "/IE={DataFolderAndName:{ImpulseEnvelope,real} [, number:EnvXScale, number:ImpulseEnvelopeMinCycles]} "
    "/N[=number:normalize] "
    "/FBC=number:FrontBufferCycles "
    "/S={DataFolderAndName:{ImpulseSpectrum,real} [, number:ImpulseSpectrumMinPoints]} "
    "/SE={DataFolderAndName:{EnvelopeSpectrum,real} [, number:EnvelopeSpectrumMinPoints]} "
    "/W[=number:refLevel] "
    "/RMS[=number:refHz] number:samplingFrequency, number:CF [, DataFolderAndName:{BiquadCoefs,real}]";
    return RegisterOperation(kTemplate, kOperationVars_FilterBiquadCoefs.numVars, kOperationVars_FilterBiquadCoefs.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBiquadCoefsParams)),
                             orvo::executeEntry<Orvo_FilterBiquadCoefsParams, ExecuteOrvo_FilterBiquadCoefs>(), 0);
}
