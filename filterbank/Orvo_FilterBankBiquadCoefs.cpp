// Orvo_FilterBankBiquadCoefs: biquad coefficients of a bank of gammatone
// auditory filters, and optionally their impulse responses, envelopes,
// spectra, widths, delays and RMS scales.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "filterbank/filter_descriptions.h"
#include "filterbank/gammatone_design.h"
#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/hilbert.h"
#include "numeric/parallel.h"
#include "records/Orvo_FilterBankBiquadCoefs.h"   // Orvo_FilterBankBiquadCoefsParams, written from kTemplate

namespace {

constexpr const char* kName = "Orvo_FilterBankBiquadCoefs";

// Most impulse samples over all channels: 256 MB of floats per array, 64
// channels of a million samples (21 s at 48 kHz) each.
constexpr int64_t kMaxBankSamples = int64_t{1} << 26;

// What the call asks for, read from the record once.
struct Choices {
    bool makeFree = false;    // /FREE: the coefficient bank as a free wave
    double earQ = orvo::kDefaultEarQ;
    double minBW = orvo::kDefaultMinBW;
    bool normalize = false;   // /N: impulse and envelope outputs to a peak of 1
    bool wantI = false, wantIE = false, wantS = false, wantSE = false, wantW = false, wantD = false;
    bool wantRMS = false;     // /RMS, unless its refHz is 0 or less
    double refHz = 1000;      // clamped to 100 .. 10000
    float refLevel = 0.5f;    // /W level, clamped to 0.05 .. 0.95
    bool makeCoefs = false;   // the optional bank destination

    bool describes() const { return wantI || wantIE || wantRMS || wantS || wantW || wantSE || wantD; }
    bool needEnvelope() const { return wantIE || wantW || wantD || wantSE; }
};

Choices readChoices(const Orvo_FilterBankBiquadCoefsParams* p) {
    using namespace orvo;
    Choices c;
    c.makeFree = p->FREEFlagEncountered != 0 && (p->FREEFlagParamsSet[0] == 0 || p->makeFREE != 0);
    c.earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    c.minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    c.normalize = switchOn(p->NFlagEncountered, p->NFlagParamsSet[0], p->normalize);
    c.wantI = p->IFlagEncountered != 0;
    c.wantIE = p->IEFlagEncountered != 0;
    c.wantS = p->SFlagEncountered != 0;
    c.wantSE = p->SEFlagEncountered != 0;
    c.wantW = p->WFlagEncountered != 0;
    c.wantD = p->DFlagEncountered != 0;
    c.refHz = std::clamp(numberOr(p->RMSFlagEncountered, p->RMSFlagParamsSet[1], p->refHz, 1000.0), 100.0, 10000.0);
    // A refHz of 0 or less turns the RMS scales off without complaint.
    c.wantRMS = p->RMSFlagEncountered != 0 && !(p->RMSFlagParamsSet[1] != 0 && !(p->refHz > 0));
    const double level = numberOr(p->WFlagEncountered, p->WFlagParamsSet[1], p->refLevel, 0.5);
    c.refLevel = static_cast<float>(std::isnan(level) ? 0.5 : std::clamp(level, 0.05, 0.95));
    c.makeCoefs = p->BiquadCoefsBankEncountered != 0;
    return c;
}

// The sampling frequency, clamped to 1 .. 192000 Hz with a notice; NaN is
// refused.
int getSamplingRate(double given, double& fs) {
    using namespace orvo;
    fs = given;
    if (fs < 1 || fs > 192000) {
        const double clamped = fs < 1 ? 1.0 : 192000.0;
        notice("%s: sampling frequency %g Hz set to %g Hz\r", kName, fs, clamped);
        fs = clamped;
    }
    if (std::isnan(fs)) {
        notice("%s: the sampling frequency is not a number\r", kName);
        return ORVO_FREQUENCY_RANGE;
    }
    return 0;
}

// Every output the call may make, in the order they are made. The
// default names follow the bank's: "<bank>_impulses", ...
struct Outputs {
    orvo::PlannedDest* coefs;
    orvo::PlannedDest* impulses;
    orvo::PlannedDest* envelopes;
    orvo::PlannedDest* rms;
    orvo::PlannedDest* spectra;
    orvo::PlannedDest* envSpectra;
    orvo::PlannedDest* widths;
    orvo::PlannedDest* delays;
};

Outputs planOutputs(orvo::DestinationPlan& plan, const Orvo_FilterBankBiquadCoefsParams* p, const Choices& c,
                    int64_t channels) {
    using namespace orvo;
    Outputs o;
    o.coefs = &plan.add(c.makeCoefs, destFlag(p->BiquadCoefsBankEncountered, p->BiquadCoefsBank,
                                              p->BiquadCoefsBankParamsSet[0]), "BiquadCoefsBank");
    o.coefs->sized(kCoefsPerFilter, channels, 0, 0, NT_FP64).withOptions(c.makeFree ? kDestFree : kDestReplace);
    char base[MAX_OBJ_NAME + 1] = "Filterbank";
    if (c.makeCoefs) copyName(base, o.coefs->dest.name);
    o.impulses = &plan.add(c.wantI, destFlag(1, p->Impulses, p->IFlagParamsSet[0]), base, "_impulses");
    o.envelopes = &plan.add(c.wantIE, destFlag(1, p->ImpulseEnvelopes, p->IEFlagParamsSet[0]), base,
                            "_impulseEnvelopes");
    o.rms = &plan.add(c.wantRMS, destFlag(1, p->RMSscales, p->RMSFlagParamsSet[0]), base, "_rms");
    o.spectra = &plan.add(c.wantS, destFlag(1, p->Spectrum, p->SFlagParamsSet[0]), base, "_spectra");
    o.envSpectra = &plan.add(c.wantSE, destFlag(1, p->EnvelopeSpectrum, p->SEFlagParamsSet[0]), base, "_envspectra");
    o.widths = &plan.add(c.wantW, destFlag(1, p->FilterWidths, p->WFlagParamsSet[0]), base, "_widths");
    o.delays = &plan.add(c.wantD, destFlag(p->DFlagEncountered, p->FilterDelays, p->DFlagParamsSet[0]), base,
                         "_delays");
    for (PlannedDest* d : {o.rms, o.widths, o.delays}) d->sized(channels);
    return o;
}

// Scaling and units of the description outputs once made.
int describeOutputs(const Outputs& o, double fs, int64_t P, int64_t PE) {
    using namespace orvo;
    for (PlannedDest* d : {o.impulses, o.envelopes}) {
        if (!d->made) continue;
        if (int err = setRowScaling(d->wave(), 1.0 / fs, 0.0, "s")) return err;
        if (int err = setUnits(d->wave(), -1, "Pa")) return err;
    }
    for (auto [d, size] : {std::pair{o.spectra, P}, std::pair{o.envSpectra, PE}}) {
        if (!d->made) continue;
        if (int err = setRowScaling(d->wave(), fs / static_cast<double>(size), 0.0, "Hz")) return err;
        if (int err = setUnits(d->wave(), -1, "dB")) return err;
    }
    for (auto [d, units] : {std::pair{o.widths, "cycles"}, std::pair{o.delays, "points"}}) {
        if (!d->made) continue;
        if (int err = setUnits(d->wave(), 0, "")) return err;
        if (int err = setUnits(d->wave(), -1, units)) return err;
    }
    return 0;
}

// The impulse responses (and envelopes) of every channel over the working
// length W, column k at k*W.
struct Responses {
    int64_t W = 0;
    std::vector<float> impulses, envelopes;
};

int getResponses(const Choices& c, const std::vector<double>& cfs, double fs, const double* bank, int fbc,
                 Responses& r) {
    using namespace orvo;
    const int64_t channels = static_cast<int64_t>(cfs.size()), W = r.W;
    r.impulses.assign(static_cast<size_t>(W * channels), 0.0f);
    r.envelopes.assign(c.needEnvelope() ? static_cast<size_t>(W * channels) : 0, 0.0f);
    // One envelope setup for the bank; without it each channel tries its own
    // (and fails with the code).
    HilbertSetup setup;
    const HilbertSetup* shared = c.needEnvelope() && makeHilbertSetup(W, setup) == 0 ? &setup : nullptr;
    std::vector<int> failed(static_cast<size_t>(channels), 0);
    // A channel may take a second: an abort skips the channels not yet begun.
    std::atomic<bool> aborted{false};
    parallelFor(channels, [&](int64_t k) {
        if (aborted.load(std::memory_order_relaxed) || CheckAbort(0)) {
            aborted.store(true, std::memory_order_relaxed);
            return;
        }
        failed[k] = getBiquadFilterImpulses(k, fs, cfs.data(), kCoefsPerFilter, bank, fbc, W, r.impulses.data(),
                                            c.needEnvelope() ? r.envelopes.data() : nullptr, shared);
    });
    if (aborted.load()) return HOST_ABORTED;
    for (int f : failed)
        if (f) return ORVO_DFT_FAILED;
    return 0;
}

// RMS scales against a reference filter at refHz over the impulse length e;
// they scale the responses, so that spectra, widths and the /N divisor are
// those of the scaled filters whether or not the responses are outputs.
void applyRMSScales(const Choices& c, const std::vector<double>& cfs, double fs, int fbc, int64_t e, Responses& r,
                    float* scales) {
    using namespace orvo;
    const int64_t W = r.W;
    double ref[kCoefsPerFilter];
    calculateFilterCoefs(ref, fs, c.refHz, c.earQ, c.minBW);
    std::vector<float> refImpulse(static_cast<size_t>(e));
    const double refCf[1] = {c.refHz};
    getBiquadFilterImpulses(0, fs, refCf, kCoefsPerFilter, ref, fbc, e, refImpulse.data(), nullptr);
    double t = std::trunc(fbc / c.refHz * fs);
    if (t < 0 || t >= e) t = 0;
    const double refRMS = getRangeRMS(refImpulse.data(), static_cast<int64_t>(t), e);
    parallelFor(static_cast<int64_t>(cfs.size()), [&](int64_t j) {
        if (!std::isfinite(cfs[j])) {
            scales[j] = std::numeric_limits<float>::quiet_NaN();
            return;
        }
        double g = t;
        if (fbc > 0) {
            g = std::trunc(fbc / cfs[j] * fs);
            if (g < 0 || g >= e) g = 0;
        }
        const double scale = refRMS / getRangeRMS(r.impulses.data() + j * W, static_cast<int64_t>(g), e);
        scales[j] = static_cast<float>(scale);
        if (!std::isfinite(scale)) return;
        const float s = static_cast<float>(scale);
        for (int64_t i = 0; i < W; ++i) r.impulses[j * W + i] *= s;
        if (c.needEnvelope())
            for (int64_t i = 0; i < W; ++i) r.envelopes[j * W + i] *= s;
    });
}

// Spectra, envelope spectra, widths and delays of every channel.
int describeChannels(const Choices& c, const std::vector<double>& cfs, double fs, int64_t P, int64_t PE,
                     const Responses& r, const Outputs& o) {
    const int64_t channels = static_cast<int64_t>(cfs.size()), W = r.W;
    std::vector<int> failed(static_cast<size_t>(channels), 0);
    orvo::parallelFor(channels, [&](int64_t k) {
        const bool finite = std::isfinite(cfs[k]);
        const float* h = r.impulses.data() + k * W;
        const float* env = c.needEnvelope() ? r.envelopes.data() + k * W : nullptr;
        if (c.wantS && finite) failed[k] |= orvo::getAmplitudeSpectrum(h, P, o.spectra->data<float>() + k * (P / 2), false);
        if (c.wantSE && finite)
            failed[k] |= orvo::getAmplitudeSpectrum(env, PE, o.envSpectra->data<float>() + k * (PE / 2), true);
        if (c.wantW) {
            const float w = finite ? orvo::getEnvelopeWidthSamples(env, W, c.refLevel) : NAN;
            o.widths->data<float>()[k] = static_cast<float>(w * (cfs[k] / fs));
        }
        if (c.wantD) o.delays->data<float>()[k] = finite ? static_cast<float>(orvo::getEnvelopePeakIndex(env, W)) : NAN;
    });
    for (int f : failed)
        if (f) return ORVO_DFT_FAILED;
    return 0;
}

float peakOf(const float* x, int64_t n) {
    float peak = 0;
    for (int64_t i = 0; i < n; ++i) peak = std::max(peak, x[i]);
    return peak;
}

// /N: the impulse output (e samples) divided by its envelope's peak over
// the working length, or by its own peak magnitude without an envelope; the
// envelope output (envLen samples) by its own peak, or by the impulse's
// divisor when both are made.
void normalizeResponses(const Choices& c, const std::vector<double>& cfs, int64_t e, int64_t envLen, Responses& r) {
    const int64_t W = r.W;
    orvo::parallelFor(static_cast<int64_t>(cfs.size()), [&](int64_t k) {
        if (!std::isfinite(cfs[k])) return;
        float* h = r.impulses.data() + k * W;
        float* env = c.needEnvelope() ? r.envelopes.data() + k * W : nullptr;
        if (env && c.wantI) {
            const float peak = peakOf(env, W);
            if (!(peak > 0)) return;
            for (int64_t i = 0; i < e; ++i) h[i] /= peak;
            if (c.wantIE)
                for (int64_t i = 0; i < envLen; ++i) env[i] /= peak;
            return;
        }
        if (c.wantI) {
            const float peak = orvo::getPeakMagnitude(h, e);
            if (peak > 0)
                for (int64_t i = 0; i < e; ++i) h[i] /= peak;
        }
        if (c.wantIE) {
            const float peak = peakOf(env, envLen);
            if (peak > 0)
                for (int64_t i = 0; i < envLen; ++i) env[i] /= peak;
        }
    });
}

}  // namespace

int ExecuteOrvo_FilterBankBiquadCoefs(Orvo_FilterBankBiquadCoefsParams* p) {
    using namespace orvo;
    const Choices c = readChoices(p);
    double fs = 0;
    if (int err = getSamplingRate(p->samplingFrequency, fs)) return err;
    DestinationPlan plan(kName);
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // Input checks: the centre frequencies, read aside (an output may replace them).
    InputWave cfInfo;
    if (int err = getInputWave(p->CFs, NT_FP64, cfInfo)) return err;
    const int64_t channels = cfInfo.rows();
    if (channels < 1) return WAVE_HAS_NO_POINTS;
    std::vector<double> cfs;
    if (int err = copyWaveDoubles(p->CFs, cfs)) return err;
    // One channel per row: a CFs wave of several columns gives its first.
    cfs.resize(static_cast<size_t>(channels));

    // Lengths from the first centre frequency, the front buffer, spectrum
    // sizes: checked before the bank is made (it may be named like the CFs
    // wave), so a refused call leaves every wave as it was.
    ImpulseLengths len;
    int64_t P = 0, PE = 0;
    if (c.describes()) {
        if (int err = getImpulseLengths(cfs[0], fs, c.wantI && p->IFlagParamsSet[1] != 0, p->ImpulseMinCycles,
                                        c.wantIE && p->IEFlagParamsSet[1] != 0, p->ImpulseEnvelopeMinCycles, true,
                                        len)) {
            notice("%s: the first centre frequency (%g Hz) gives no impulse length of 1 to %lld samples at %g Hz\r",
                   kName, cfs[0], static_cast<long long>(kMaxImpulseSamples), fs);
            return err;
        }
        if (len.working > kMaxBankSamples / channels) {
            notice("%s: %lld channels of %lld samples are more than %lld samples\r", kName,
                   static_cast<long long>(channels), static_cast<long long>(len.working),
                   static_cast<long long>(kMaxBankSamples));
            return ORVO_FREQUENCY_RANGE;
        }
        P = c.wantS ? getSpectrumSize(p->SFlagParamsSet[1] != 0, p->SpectrumMinPoints, len.working) : 0;
        PE = c.wantSE ? getSpectrumSize(p->SEFlagParamsSet[1] != 0, p->EnvelopeSpectrumMinPoints, len.working) : 0;
        if ((c.wantS && P < 16) || (c.wantSE && PE < 16)) {
            notice("%s: impulses of %lld samples are too short for a spectrum\r", kName,
                   static_cast<long long>(len.working));
            return ORVO_DFT_FAILED;
        }
    }

    // The coefficients, into the bank destination or a temporary bank.
    const Outputs out = planOutputs(plan, p, c, channels);
    if (int err = plan.check()) return err;
    std::vector<double> scratchBank;
    double* bank = nullptr;
    if (c.makeCoefs) {
        if (int err = plan.make(*out.coefs)) return err;
        bank = out.coefs->data<double>();
    } else {
        scratchBank.assign(static_cast<size_t>(kCoefsPerFilter * channels), 0.0);
        bank = scratchBank.data();
    }
    parallelFor(channels, [&](int64_t k) { fillCoefsBank(k, cfs.data(), fs, c.earQ, c.minBW, kCoefsPerFilter, bank); });
    if (int err = plan.finish(*out.coefs)) return err;
    if (!c.describes()) return 0;

    // The front buffer (the lengths are known).
    const int fbc = getFrontBufferCycles(numberOr(p->FBCFlagEncountered, p->FBCFlagParamsSet[0],
                                                  p->FrontBufferCycles, 0.0), len);
    const int64_t e = len.impulse, envLen = len.envelope;

    // The description outputs.
    out.impulses->sized(e, channels);
    out.envelopes->sized(envLen, channels);
    out.spectra->sized(P / 2, channels);
    out.envSpectra->sized(PE / 2, channels);
    if (int err = plan.make()) return err;
    if (int err = describeOutputs(out, fs, P, PE)) return err;

    // The computation: responses, RMS scales, descriptions, normalisation.
    Responses r;
    r.W = len.working;
    if (int err = getResponses(c, cfs, fs, bank, fbc, r)) return err;
    if (c.wantRMS) applyRMSScales(c, cfs, fs, fbc, e, r, out.rms->data<float>());
    if (int err = describeChannels(c, cfs, fs, P, PE, r, out)) return err;
    if (c.normalize) normalizeResponses(c, cfs, e, envLen, r);

    // Impulse and envelope outputs keep their own lengths.
    for (auto [d, src] : {std::pair{out.impulses, &r.impulses}, std::pair{out.envelopes, &r.envelopes}}) {
        if (!d->made) continue;
        for (int64_t k = 0; k < channels; ++k)
            std::copy_n(src->data() + k * r.W, d->sizes[0], d->data<float>() + k * d->sizes[0]);
    }
    return plan.finish();
}

int RegisterOrvo_FilterBankBiquadCoefs() {
    static const char kTemplate[] =
    "Orvo_FilterBankBiquadCoefs "
    "/FREE[=number:makeFREE] "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/I={DataFolderAndName:{Impulses,real} [, number:ImpulseMinCycles]} "
    "/IE={DataFolderAndName:{ImpulseEnvelopes,real} [, number:ImpulseEnvelopeMinCycles]} "
    "/N[=number:normalize] "
    "/FBC=number:FrontBufferCycles "
    "/S={DataFolderAndName:{Spectrum,real} [, number:SpectrumMinPoints]} "
    "/SE={DataFolderAndName:{EnvelopeSpectrum,real} [, number:EnvelopeSpectrumMinPoints]} "
    "/W={DataFolderAndName:{FilterWidths,real} [, number:refLevel]} "
    "/D[=DataFolderAndName:{FilterDelays,real}] "
    "/RMS={DataFolderAndName:{RMSscales,real} [, number:refHz]} number:samplingFrequency, wave:CFs [, DataFolderAndName:{BiquadCoefsBank,real}]";
    return RegisterOperation(kTemplate, kOperationVars_FilterBankBiquadCoefs.numVars, kOperationVars_FilterBankBiquadCoefs.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBankBiquadCoefsParams)),
                             orvo::executeEntry<Orvo_FilterBankBiquadCoefsParams, ExecuteOrvo_FilterBankBiquadCoefs>(), 0);
}
