// Orvo_DFTScaleShift: filters one channel of a signal in the frequency
// domain, in place: the magnitude of every bin times a scale curve, its
// phase plus a shift curve. Curves come one value per bin, interpolated
// from values at other frequencies (linear, cubic spline, quadratic) or as
// polynomial coefficients, in ratios or dB, radians, cycles or delays in ms;
// the applied curves (or, without a curve, the spectrum) may be written out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/dft_sizes.h"
#include "numeric/vdsp.h"
#include "spectral/scale_shift.h"

namespace {

using namespace orvo;

constexpr int64_t kMinimumRows = 32;

// The texts of one curve's checks.
struct CurveTexts {
    const char* freqsLength;
    const char* xScale;
    const char* perBinLength;
    const char* polyCount;
};

const CurveTexts kMagTexts = {
    "Orvo_DFTScaleShift: Magnitude scaling wave length does not match corresponding frequencies wave (%lld vs %lld points)\r",
    "Orvo_DFTScaleShift: Magnitude x-scale not appropriate for scaling Source magnitude (%f != %f). X-scale delta should be fs/2/numpnts(MagScaleWave)\r",
    "Orvo_DFTScaleShift: Magnitude scaling wave length (%lld points) does not match Input (%lld points / 2 = %lld)\r",
    "Orvo_DFTScaleShift: Poly Magnitude coefs wave (%lld points) must be > 10 and < 15 (5 to 10 coefs)\r",
};
const CurveTexts kPhiTexts = {
    "Orvo_DFTScaleShift: Phase shifting wave length does not match corresponding frequencies wave (%lld vs %lld points)\r",
    "Orvo_DFTScaleShift: Phase x-scale not appropriate for shifting Source phase (%f != %f). X-scale delta should be fs/2/numpnts(MagScaleWave)\r",
    "Orvo_DFTScaleShift: Phase shift wave length (%lld points) does not match Input (%lld points / 2 = %lld)\r",
    "Orvo_DFT_ScaleShift: Poly phase coefs wave (%lld points) must be > 10 and < 15 (5 to 10 coefs)\r",
};

// One curve flag read and checked: the values, their frequencies and the
// mode. `freqColumn` keeps the second column of a two-column value wave.
struct CurveRead {
    SpectralCurve curve;
    const char* defaultName = "";
};

int readCurve(bool phase, waveHndl valuesWave, int convSet, double conv, int optionSet, double option, int freqsSet,
              waveHndl freqsWave, int64_t half, double fs, const CurveTexts& texts, CurveRead& out) {
    SpectralCurve& c = out.curve;
    c.phase = phase;
    InputWave vals;
    if (int err = getInputWave(valuesWave, NT_FP32, vals)) return err;
    float* v = nullptr;
    if (int err = getWaveData(vals.wave, &v)) return err;
    c.values = v;
    c.count = vals.rows();
    if (phase) {
        const double u = convSet && !std::isnan(conv) ? std::clamp(std::trunc(conv), 0.0, 2.0) : 0.0;
        c.units = int(u);
    } else {
        c.units = convSet && conv > 0 ? kCurveDecibels : kCurveRatio;
    }
    // The mode: one value per bin whenever the count fits, else the option.
    double opt = optionSet ? std::trunc(option) : (phase ? 0.0 : -1.0);
    if (std::isnan(opt) || opt < 0) opt = -1;
    if (c.count == half) opt = 0;
    if (opt > 4) {
        notice("Orvo_DFTScaleShift: interpolation option %g is not one of 0 to 4; the curve is not applied\r", opt);
        opt = -1;
    }
    c.mode = CurveMode(int(opt));
    // Frequencies: the flag's wave, else a second column, else the x scaling.
    if (freqsSet) {
        InputWave fw;
        if (int err = getInputWave(freqsWave, NT_FP32, fw)) return err;
        if (fw.rows() != c.count) {
            notice(texts.freqsLength, static_cast<long long>(c.count), static_cast<long long>(fw.rows()));
            return ORVO_LENGTH_MISMATCH;
        }
        float* f = nullptr;
        if (int err = getWaveData(fw.wave, &f)) return err;
        c.freqs = f;
    } else if (vals.dims[1] == 2) {
        c.freqs = v + c.count;
    } else {
        c.delta = vals.delta;
        const bool interpolated = c.mode == CurveMode::Linear || c.mode == CurveMode::Spline ||
                                  c.mode == CurveMode::Quadratic;
        const double expected = c.count > 1 ? fs / 2 / double(c.count - 1) : 0;
        if (interpolated && !(std::fabs(vals.delta - expected) <= 1e-6 * std::fabs(expected))) {
            notice(texts.xScale, vals.delta, expected);
            return ORVO_BAD_X_SCALING;
        }
    }
    if (c.count == 0 && c.mode != CurveMode::None) {
        notice("Orvo_DFTScaleShift: %s wave has no values\r", phase ? "Phase shift" : "Magnitude scaling");
        return ORVO_LENGTH_MISMATCH;
    }
    if (c.mode == CurveMode::PerBin && c.count != half) {
        notice(texts.perBinLength, static_cast<long long>(c.count), static_cast<long long>(2 * half),
               static_cast<long long>(half));
        return ORVO_LENGTH_MISMATCH;
    }
    if (c.mode == CurveMode::Polynomial && (c.count < 10 || c.count > 15)) {
        notice(texts.polyCount, static_cast<long long>(c.count));
        return ORVO_LENGTH_MISMATCH;
    }
    static const char* const suffixes[] = {"", "_LinInterp", "_CSInterp", "_PolyFit", "_QuadInterp"};
    out.defaultName = c.mode == CurveMode::None || c.mode == CurveMode::PerBin ? "" : suffixes[int(c.mode)];
    return 0;
}

// The name of a curve output made without one: the input's name with the
// mode's suffix, or a fixed word for a curve given bin by bin or not at all.
void curveOutputName(const CurveRead& r, const char* inName, const char* fixed, char out[MAX_OBJ_NAME + 1]) {
    if (*r.defaultName) joinName(out, inName, r.defaultName);
    else copyName(out, fixed);
}

}  // namespace

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_DFTScaleShiftParams {
    // /CH
    int CHFlagEncountered;
    double channel;
    int CHFlagParamsSet[1];
    // /MAG
    int MAGFlagEncountered;
    waveHndl MagScaleVals;
    double MagConversion;
    double MagScaleInterpOption;
    waveHndl MagScaleFreqs;
    int MAGFlagParamsSet[4];
    // /MAGS
    int MAGSFlagEncountered;
    DataFolderAndName MagOptionalOutput;
    int MAGSFlagParamsSet[1];
    // /PHI
    int PHIFlagEncountered;
    waveHndl PhiShiftVals;
    double PhiConversion;
    double PhiShiftInterpOption;
    waveHndl PhiShiftFreqs;
    int PHIFlagParamsSet[4];
    // /PHIS
    int PHISFlagEncountered;
    DataFolderAndName PhiOptionalOutput;
    int PHISFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_DFTScaleShift(Orvo_DFTScaleShiftParams* p) {
    using namespace orvo;

    // 1. The input and its channel. Nothing is changed before every check
    // has passed.
    InputWave in;
    if (int err = getInputWave(p->Input, NT_FP32, in)) return err;
    if (!(in.delta > 0 && in.delta < 1)) return ORVO_BAD_X_SCALING;
    const int64_t columns = in.columns();
    int64_t channel = 0;
    if (p->CHFlagEncountered && p->CHFlagParamsSet[0]) {
        const double ch = std::trunc(p->channel);
        if (!(ch >= 0) || ch >= double(columns)) {
            channel = ch >= double(columns) ? columns - 1 : 0;
            notice("Orvo_DFT_ScaleShift: Channel selection (%lld points) exceeds the number of source columns (%lld points).\r",
                   static_cast<long long>(channel), static_cast<long long>(columns));
        } else {
            channel = int64_t(ch);
        }
    }
    const int64_t rows = in.rows();
    if (rows < kMinimumRows) {
        notice("Orvo_DFT_ScaleShift: Source points (%lld points) less than a minimum of 32.\r", static_cast<long long>(rows));
        return ORVO_DFT_FAILED;
    }
    const int64_t n = getDFTsizeFor(rows), half = n / 2;
    const double fs = 1.0 / in.delta, df = fs / double(n);

    // 2. The curves, magnitude first.
    CurveRead mag, phi;
    mag.curve.phase = false;
    phi.curve.phase = true;
    if (p->MAGFlagEncountered)
        if (int err = readCurve(false, p->MagScaleVals, p->MAGFlagParamsSet[1], p->MagConversion, p->MAGFlagParamsSet[2],
                                p->MagScaleInterpOption, p->MAGFlagParamsSet[3], p->MagScaleFreqs, half, fs, kMagTexts, mag))
            return err;
    if (p->PHIFlagEncountered)
        if (int err = readCurve(true, p->PhiShiftVals, p->PHIFlagParamsSet[1], p->PhiConversion, p->PHIFlagParamsSet[2],
                                p->PhiShiftInterpOption, p->PHIFlagParamsSet[3], p->PhiShiftFreqs, half, fs, kPhiTexts, phi))
            return err;

    // 3. The curve outputs, named before any is made. One named like the
    // input would replace the signal being filtered: refused.
    char inName[MAX_OBJ_NAME + 1] = {}, name[MAX_OBJ_NAME + 1];
    WaveName(in.wave, inName);
    DestinationPlan plan("Orvo_DFTScaleShift");
    if (int err = plan.input(in.wave)) return err;
    const bool wantMagOut = p->MAGSFlagEncountered != 0, wantPhiOut = p->PHISFlagEncountered != 0;
    curveOutputName(mag, inName, "MagScale", name);
    PlannedDest& magOut = plan.add(wantMagOut, destFlag(1, p->MagOptionalOutput, p->MAGSFlagParamsSet[0]), name);
    curveOutputName(phi, inName, "PhiShift", name);
    PlannedDest& phiOut = plan.add(wantPhiOut, destFlag(1, p->PhiOptionalOutput, p->PHISFlagParamsSet[0]), name);
    magOut.sized(half).keepingInputs("a curve output may not replace the input");
    phiOut.sized(half).keepingInputs("a curve output may not replace the input");
    if (int err = plan.check()) return err;

    // 4. The curves over the bins, then the filter on the channel.
    DFTSetupPtr forward(dftSetupCreateReal(n, kDFTForward));
    DFTSetupPtr inverse(dftSetupCreateReal(n, kDFTInverse));
    if (!forward || !inverse) return ORVO_DFT_FAILED;
    const size_t bins = static_cast<size_t>(half);
    std::vector<float> scale(bins), shift(bins), spectrumMag(bins), spectrumPhi(bins);
    const bool scaling = mag.curve.mode != CurveMode::None, shifting = phi.curve.mode != CurveMode::None;
    if (scaling && getSpectralCurve(mag.curve, n, fs, scale.data())) return NOMEM;
    if (shifting && getSpectralCurve(phi.curve, n, fs, shift.data())) return NOMEM;
    float* data = nullptr;
    if (int err = getWaveData(in.wave, &data)) return err;
    if (doSpectralScaleShift(forward.get(), inverse.get(), data + channel * rows, rows, scaling ? scale.data() : nullptr,
                             shifting ? shift.data() : nullptr, spectrumMag.data(), spectrumPhi.data()))
        return ORVO_DFT_FAILED;
    WaveHandleModified(in.wave);

    // 5. The curve outputs: the applied curve (a polynomial's values where it
    // applies, 0 elsewhere), or the spectrum where no curve was applied. All
    // are formed before any is made, since one may replace a values wave.
    auto outputOf = [&](const CurveRead& r, const std::vector<float>& curve, const std::vector<float>& spectrum) {
        std::vector<float> out(bins);
        for (int64_t k = 0; k < half; ++k) {
            if (r.curve.mode == CurveMode::None) out[size_t(k)] = spectrum[size_t(k)];
            else if (r.curve.mode == CurveMode::Polynomial)
                out[size_t(k)] = polynomialCovers(r.curve, k, df) ? curve[size_t(k)] : 0.0f;
            else out[size_t(k)] = curve[size_t(k)];
        }
        return out;
    };
    std::vector<float> magCurve, phiCurve;
    if (wantMagOut) magCurve = outputOf(mag, scale, spectrumMag);
    if (wantPhiOut) phiCurve = outputOf(phi, shift, spectrumPhi);
    if (int err = plan.make()) return err;
    for (PlannedDest* d : {&magOut, &phiOut}) {
        if (!d->made) continue;
        const std::vector<float>& values = d == &magOut ? magCurve : phiCurve;
        std::copy(values.begin(), values.end(), d->data<float>());
        if (int err = setRowScaling(d->wave(), df, 0, "Hz")) return err;
    }
    return plan.finish();
}

int RegisterOrvo_DFTScaleShift() {
    static const char kTemplate[] =
        "Orvo_DFTScaleShift "
        "/CH[=number:channel] "
        "/MAG={wave:MagScaleVals [, number:MagConversion, number:MagScaleInterpOption, wave:MagScaleFreqs]} "
        "/MAGS=DataFolderAndName:{MagOptionalOutput,real} "
        "/PHI={wave:PhiShiftVals [, number:PhiConversion, number:PhiShiftInterpOption, wave:PhiShiftFreqs]} "
        "/PHIS=DataFolderAndName:{PhiOptionalOutput,real} wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_DFTScaleShift.numVars, kOperationVars_DFTScaleShift.strVars,
                             static_cast<int>(sizeof(Orvo_DFTScaleShiftParams)),
                             orvo::executeEntry<Orvo_DFTScaleShiftParams, ExecuteOrvo_DFTScaleShift>(), 0);
}
