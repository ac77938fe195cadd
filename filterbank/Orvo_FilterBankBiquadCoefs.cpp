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
#include "filterbank/filter_waves.h"
#include "filterbank/gammatone_design.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterBankBiquadCoefsParams {
    // /FREE
    int FREEFlagEncountered;
    double makeFREE;
    int FREEFlagParamsSet[1];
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
    // /I
    int IFlagEncountered;
    DataFolderAndName Impulses;
    double ImpulseMinCycles;
    int IFlagParamsSet[2];
    // /IE
    int IEFlagEncountered;
    DataFolderAndName ImpulseEnvelopes;
    double ImpulseEnvelopeMinCycles;
    int IEFlagParamsSet[2];
    // /N
    int NFlagEncountered;
    double normalize;
    int NFlagParamsSet[1];
    // /FBC
    int FBCFlagEncountered;
    double FrontBufferCycles;
    int FBCFlagParamsSet[1];
    // /S
    int SFlagEncountered;
    DataFolderAndName Spectrum;
    double SpectrumMinPoints;
    int SFlagParamsSet[2];
    // /SE
    int SEFlagEncountered;
    DataFolderAndName EnvelopeSpectrum;
    double EnvelopeSpectrumMinPoints;
    int SEFlagParamsSet[2];
    // /W
    int WFlagEncountered;
    DataFolderAndName FilterWidths;
    double refLevel;
    int WFlagParamsSet[2];
    // /D
    int DFlagEncountered;
    DataFolderAndName FilterDelays;
    int DFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    DataFolderAndName RMSscales;
    double refHz;
    int RMSFlagParamsSet[2];
    int samplingFrequencyEncountered;
    double samplingFrequency;
    int samplingFrequencyParamsSet[1];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int BiquadCoefsBankEncountered;
    DataFolderAndName BiquadCoefsBank;
    int BiquadCoefsBankParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

constexpr const char* kName = "Orvo_FilterBankBiquadCoefs";

// One float output of channels columns: named before any is made, made in
// the order of the steps, filled at the end.
struct ColumnsDest {
    bool wanted = false;
    orvo::DestWave dest;
    int64_t rows = 0;
    float* data = nullptr;
};

void resolveColumns(orvo::DestContext& dests, bool wanted, int encountered, const DataFolderAndName& given,
                    int paramSet, const char* base, const char* suffix, ColumnsDest& out) {
    using namespace orvo;
    out.wanted = wanted;
    if (!wanted) return;
    char name[MAX_OBJ_NAME + 1];
    joinName(name, base, suffix);
    resolveDest(dests, encountered, given, paramSet, name, out.dest);
}

// Most impulse samples over all channels (512 MB of floats per array).
constexpr int64_t kMaxBankSamples = int64_t{1} << 27;

int makeColumns(int64_t rows, int64_t channels, ColumnsDest& out) {
    out.rows = rows;
    return orvo::makeDestWave(out.dest, orvo::kDestReplace, rows, channels, 0, 0, NT_FP32);
}

}  // namespace

int ExecuteOrvo_FilterBankBiquadCoefs(Orvo_FilterBankBiquadCoefsParams* p) {
    using namespace orvo;

    // Flags and parameters.
    const bool makeFree = p->FREEFlagEncountered != 0 && (p->FREEFlagParamsSet[0] == 0 || p->makeFREE != 0);
    const double earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    const double minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    const bool normalize = switchOn(p->NFlagEncountered, p->NFlagParamsSet[0], p->normalize);
    const bool wantI = p->IFlagEncountered != 0, wantIE = p->IEFlagEncountered != 0;
    const bool wantS = p->SFlagEncountered != 0, wantSE = p->SEFlagEncountered != 0;
    const bool wantW = p->WFlagEncountered != 0, wantD = p->DFlagEncountered != 0;
    const double refHz = std::clamp(numberOr(p->RMSFlagEncountered, p->RMSFlagParamsSet[1], p->refHz, 1000.0),
                                    100.0, 10000.0);
    // A refHz of 0 or less turns the RMS scales off without complaint.
    const bool wantRMS = p->RMSFlagEncountered != 0 && !(p->RMSFlagParamsSet[1] != 0 && !(p->refHz > 0));
    const double refLevelIn = numberOr(p->WFlagEncountered, p->WFlagParamsSet[1], p->refLevel, 0.5);
    const float refLevel = static_cast<float>(std::isnan(refLevelIn) ? 0.5 : std::clamp(refLevelIn, 0.05, 0.95));
    double fs = p->samplingFrequency;
    if (fs < 1 || fs > 192000) {
        const double clamped = fs < 1 ? 1.0 : 192000.0;
        notice("%s: sampling frequency %g Hz set to %g Hz\r", kName, fs, clamped);
        fs = clamped;
    }
    if (std::isnan(fs)) {
        notice("%s: the sampling frequency is not a number\r", kName);
        return ORVO_FREQUENCY_RANGE;
    }

    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    InputWave cfInfo;
    if (int err = getInputWave(p->CFs, NT_FP64, cfInfo)) return err;
    const int64_t channels = cfInfo.rows();
    if (channels < 1) return WAVE_HAS_NO_POINTS;
    std::vector<double> cfs;
    if (int err = copyWaveDoubles(p->CFs, cfs)) return err;

    // Every destination is named before any is made, in the order they are
    // made (a default-named one follows the folder of a named one before it).
    // Two of one name would leave one resized under the other: refused while
    // nothing has changed. One named like the CFs wave replaces it safely,
    // the centre frequencies being copied above. A free coefficient bank has
    // no name to share.
    const bool makeCoefs = p->BiquadCoefsBankEncountered != 0;
    DestWave coefWave;
    char base[MAX_OBJ_NAME + 1] = "Filterbank";
    if (makeCoefs) {
        resolveDest(dests, p->BiquadCoefsBankEncountered, p->BiquadCoefsBank, p->BiquadCoefsBankParamsSet[0],
                    "BiquadCoefsBank", coefWave);
        copyName(base, coefWave.name);
    }
    ColumnsDest impulsesOut, envelopesOut, rmsOut, spectraOut, envSpectraOut, widthsOut, delaysOut;
    resolveColumns(dests, wantI, 1, p->Impulses, p->IFlagParamsSet[0], base, "_impulses", impulsesOut);
    resolveColumns(dests, wantIE, 1, p->ImpulseEnvelopes, p->IEFlagParamsSet[0], base, "_impulseEnvelopes",
                   envelopesOut);
    resolveColumns(dests, wantRMS, 1, p->RMSscales, p->RMSFlagParamsSet[0], base, "_rms", rmsOut);
    resolveColumns(dests, wantS, 1, p->Spectrum, p->SFlagParamsSet[0], base, "_spectra", spectraOut);
    resolveColumns(dests, wantSE, 1, p->EnvelopeSpectrum, p->SEFlagParamsSet[0], base, "_envspectra",
                   envSpectraOut);
    resolveColumns(dests, wantW, 1, p->FilterWidths, p->WFlagParamsSet[0], base, "_widths", widthsOut);
    resolveColumns(dests, wantD, p->DFlagEncountered, p->FilterDelays, p->DFlagParamsSet[0], base, "_delays",
                   delaysOut);
    auto named = [](const ColumnsDest& d) { return d.wanted ? &d.dest : nullptr; };
    if (int err = refuseSharedDestinations(
            kName, {makeCoefs && !makeFree ? &coefWave : nullptr, named(impulsesOut), named(envelopesOut),
                    named(rmsOut), named(spectraOut), named(envSpectraOut), named(widthsOut), named(delaysOut)}))
        return err;

    // Every check of the later steps runs before the coefficient bank is
    // made (it may be named like the CFs wave), so a refused call leaves
    // every wave as it was. Lengths come from the first centre frequency.
    const bool describe = wantI || wantIE || wantRMS || wantS || wantW || wantSE || wantD;
    ImpulseLengths len;
    int64_t P = 0, PE = 0;
    if (describe) {
        if (int err = getImpulseLengths(cfs[0], fs, wantI && p->IFlagParamsSet[1] != 0, p->ImpulseMinCycles,
                                        wantIE && p->IEFlagParamsSet[1] != 0, p->ImpulseEnvelopeMinCycles, true,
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
        P = wantS ? getSpectrumSize(p->SFlagParamsSet[1] != 0, p->SpectrumMinPoints, len.working) : 0;
        PE = wantSE ? getSpectrumSize(p->SEFlagParamsSet[1] != 0, p->EnvelopeSpectrumMinPoints, len.working) : 0;
        if ((wantS && P < 16) || (wantSE && PE < 16)) {
            notice("%s: impulses of %lld samples are too short for a spectrum\r", kName,
                   static_cast<long long>(len.working));
            return ORVO_DFT_FAILED;
        }
    }

    // 1. Coefficients, into the named wave or a temporary bank.
    std::vector<double> scratchBank;
    double* bank = nullptr;
    if (makeCoefs) {
        if (int err = makeDestWave(coefWave, makeFree ? kDestFree : kDestReplace, kCoefsPerFilter, channels, 0, 0,
                                   NT_FP64))
            return err;
        if (int err = getWaveData(coefWave.wave, &bank)) return err;
    } else {
        scratchBank.assign(static_cast<size_t>(kCoefsPerFilter * channels), 0.0);
        bank = scratchBank.data();
    }
    parallelFor(channels, [&](int64_t k) { fillCoefsBank(k, cfs.data(), fs, earQ, minBW, kCoefsPerFilter, bank); });
    if (makeCoefs) {
        if (int err = finishDest(coefWave)) return err;
    }
    if (!describe) return 0;

    // 2. The front buffer (the lengths are known).
    const int fbc = getFrontBufferCycles(numberOr(p->FBCFlagEncountered, p->FBCFlagParamsSet[0],
                                                  p->FrontBufferCycles, 0.0), len);
    const int64_t W = len.working, e = len.impulse, envLen = len.envelope;
    const bool needEnvelope = wantIE || wantW || wantD || wantSE;

    // 3. Destinations in the order of the steps: impulses, envelopes, RMS
    // scales, spectra, envelope spectra, widths, delays.
    if (wantI) {
        if (int err = makeColumns(e, channels, impulsesOut)) return err;
    }
    if (wantIE) {
        if (int err = makeColumns(envLen, channels, envelopesOut)) return err;
    }
    for (ColumnsDest* d : {&impulsesOut, &envelopesOut}) {
        if (!d->wanted) continue;
        if (int err = setRowScaling(d->dest.wave, 1.0 / fs, 0.0, "s")) return err;
        if (int err = setUnits(d->dest.wave, -1, "Pa")) return err;
    }
    if (wantRMS) {
        if (int err = makeDestWave(rmsOut.dest, kDestReplace, channels, 0, 0, 0, NT_FP32)) return err;
    }
    if (wantS) {
        if (int err = makeColumns(P / 2, channels, spectraOut)) return err;
    }
    if (wantSE) {
        if (int err = makeColumns(PE / 2, channels, envSpectraOut)) return err;
    }
    for (auto [d, size] : {std::pair{&spectraOut, P}, std::pair{&envSpectraOut, PE}}) {
        if (!d->wanted) continue;
        if (int err = setRowScaling(d->dest.wave, fs / static_cast<double>(size), 0.0, "Hz")) return err;
        if (int err = setUnits(d->dest.wave, -1, "dB")) return err;
    }
    if (wantW) {
        if (int err = makeDestWave(widthsOut.dest, kDestReplace, channels, 0, 0, 0, NT_FP32)) return err;
        if (int err = setUnits(widthsOut.dest.wave, 0, "")) return err;
        if (int err = setUnits(widthsOut.dest.wave, -1, "cycles")) return err;
    }
    if (wantD) {
        if (int err = makeDestWave(delaysOut.dest, kDestReplace, channels, 0, 0, 0, NT_FP32)) return err;
        if (int err = setUnits(delaysOut.dest.wave, 0, "")) return err;
        if (int err = setUnits(delaysOut.dest.wave, -1, "points")) return err;
    }
    // Every destination is made; one named twice would now be resized.
    for (auto [d, rows] : {std::pair{&impulsesOut, e * channels}, std::pair{&envelopesOut, envLen * channels},
                           std::pair{&rmsOut, channels}, std::pair{&spectraOut, P / 2 * channels},
                           std::pair{&envSpectraOut, PE / 2 * channels}, std::pair{&widthsOut, channels},
                           std::pair{&delaysOut, channels}}) {
        if (!d->wanted) continue;
        if (int err = checkStillSized(d->dest.wave, NT_FP32, rows)) return err;
        if (int err = getWaveData(d->dest.wave, &d->data)) return err;
    }
    if (makeCoefs) {
        if (int err = checkStillSized(coefWave.wave, NT_FP64, kCoefsPerFilter * channels)) return err;
    }

    // 4. Impulse responses and envelopes over the working length.
    std::vector<float> impulses(static_cast<size_t>(W * channels), 0.0f);
    std::vector<float> envelopes(needEnvelope ? static_cast<size_t>(W * channels) : 0, 0.0f);
    std::vector<int> failed(static_cast<size_t>(channels), 0);
    // A channel may take a second: an abort skips the channels not yet begun.
    std::atomic<bool> aborted{false};
    parallelFor(channels, [&](int64_t k) {
        if (aborted.load(std::memory_order_relaxed) || CheckAbort(0)) {
            aborted.store(true, std::memory_order_relaxed);
            return;
        }
        failed[k] = getBiquadFilterImpulses(k, fs, cfs.data(), kCoefsPerFilter, bank, fbc, W, impulses.data(),
                                            needEnvelope ? envelopes.data() : nullptr);
    });
    if (aborted.load()) return HOST_ABORTED;
    for (int f : failed)
        if (f) return ORVO_DFT_FAILED;
    auto finite = [&](int64_t k) { return std::isfinite(cfs[k]); };

    // 5. RMS scales against a reference filter at refHz; they scale the
    // impulse and envelope outputs.
    if (wantRMS) {
        double ref[kCoefsPerFilter];
        calculateFilterCoefs(ref, fs, refHz, earQ, minBW);
        std::vector<float> refImpulse(static_cast<size_t>(e));
        const double refCf[1] = {refHz};
        getBiquadFilterImpulses(0, fs, refCf, kCoefsPerFilter, ref, fbc, e, refImpulse.data(), nullptr);
        double t = std::trunc(fbc / refHz * fs);
        if (t < 0 || t >= e) t = 0;
        const double refRMS = getRangeRMS(refImpulse.data(), static_cast<int64_t>(t), e);
        parallelFor(channels, [&](int64_t j) {
            if (!finite(j)) {
                rmsOut.data[j] = std::numeric_limits<float>::quiet_NaN();
                return;
            }
            double g = t;
            if (fbc > 0) {
                g = std::trunc(fbc / cfs[j] * fs);
                if (g < 0 || g >= e) g = 0;
            }
            const double scale = refRMS / getRangeRMS(impulses.data() + j * W, static_cast<int64_t>(g), e);
            rmsOut.data[j] = static_cast<float>(scale);
            if (!std::isfinite(scale)) return;
            const float s = static_cast<float>(scale);
            // Temporary arrays are scaled like the outputs, so that spectra and
            // the /N divisor are those of the scaled filter whether or not the
            // impulse or envelope is an output itself.
            for (int64_t i = 0; i < W; ++i) impulses[j * W + i] *= s;
            if (needEnvelope)
                for (int64_t i = 0; i < W; ++i) envelopes[j * W + i] *= s;
        });
    }

    // 6.-9. Spectra, envelope spectra, widths and delays per channel.
    parallelFor(channels, [&](int64_t k) {
        const float* h = impulses.data() + k * W;
        const float* env = needEnvelope ? envelopes.data() + k * W : nullptr;
        if (wantS && finite(k)) failed[k] |= getAmplitudeSpectrum(h, P, spectraOut.data + k * (P / 2), false);
        if (wantSE && finite(k)) failed[k] |= getAmplitudeSpectrum(env, PE, envSpectraOut.data + k * (PE / 2), true);
        if (wantW) {
            const float w = finite(k) ? getEnvelopeWidthSamples(env, W, refLevel) : NAN;
            widthsOut.data[k] = static_cast<float>(w * (cfs[k] / fs));
        }
        if (wantD) delaysOut.data[k] = finite(k) ? static_cast<float>(getEnvelopePeakIndex(env, W)) : NAN;
    });
    for (int f : failed)
        if (f) return ORVO_DFT_FAILED;

    // 11. Normalisation of the outputs to a peak of 1.
    if (normalize) {
        parallelFor(channels, [&](int64_t k) {
            if (!finite(k)) return;
            float* h = impulses.data() + k * W;
            float* env = needEnvelope ? envelopes.data() + k * W : nullptr;
            if (env && wantI) {
                float peak = 0;
                for (int64_t i = 0; i < W; ++i) peak = std::max(peak, env[i]);
                if (!(peak > 0)) return;
                for (int64_t i = 0; i < e; ++i) h[i] /= peak;
                if (wantIE)
                    for (int64_t i = 0; i < envLen; ++i) env[i] /= peak;
                return;
            }
            if (wantI) {
                const float peak = getPeakMagnitude(h, e);
                if (peak > 0)
                    for (int64_t i = 0; i < e; ++i) h[i] /= peak;
            }
            if (wantIE) {
                float peak = 0;
                for (int64_t i = 0; i < envLen; ++i) peak = std::max(peak, env[i]);
                if (peak > 0)
                    for (int64_t i = 0; i < envLen; ++i) env[i] /= peak;
            }
        });
    }

    // 12. Impulse and envelope outputs keep their own lengths; everything
    // is marked and bound.
    for (auto [d, src] : {std::pair{&impulsesOut, &impulses}, std::pair{&envelopesOut, &envelopes}}) {
        if (!d->wanted) continue;
        for (int64_t k = 0; k < channels; ++k)
            std::copy_n(src->data() + k * W, d->rows, d->data + k * d->rows);
    }
    for (ColumnsDest* d : {&impulsesOut, &envelopesOut, &rmsOut, &spectraOut, &envSpectraOut, &widthsOut,
                           &delaysOut}) {
        if (!d->wanted) continue;
        if (int err = finishDest(d->dest)) return err;
    }
    return 0;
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
