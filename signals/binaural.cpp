/*
 * Synthesizes the two ears of a binaural signal from one BinauralSignal, which is only read. The
 * time path fills one sample buffer per ear with a sweep, a tone sum or noise, while the DFT path
 * fills polar half-spectra, passes them through the DFT_ modifiers and transforms them back. Both
 * then ramp the ears and add them to the outputs at a start row that may carry the time
 * difference. ILD and tone-list text go through shared helpers, so sign and format agree between
 * the paths. Because results are added, the outputs must hold zeros beforehand.
 */
#include "signals/binaural.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/operation_frame.h"
#include "numeric/dft_kernels.h"
#include "numeric/parallel.h"
#include "numeric/random.h"
#include "numeric/sample_utils.h"
#include "numeric/vdsp.h"
#include "signals/noise.h"
#include "signals/signal_steps.h"

namespace orvo {

namespace {

constexpr double kSqrt2 = 1.4142135622;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kPiF = 3.1415927f;

// The ILD constant in dB: ratios (units 1) as 20 log10; a ratio that is not
// positive gives no difference.
double ildInDB(double v, int units) {
    // Units 0 is already dB, and any other code is read as a ratio: 2 becomes about 6.02 dB.
    // Values that are not finite end as 0 dB, so callers need no check of their own.
    if (units == 0) return std::isfinite(v) ? v : 0.0;
    return v > 0 && std::isfinite(v) ? 20.0 * std::log10(v) : 0.0;
}

// Left and right factors of an ILD of L dB: each ear moves by half.
void ildGains(double L, double& left, double& right) {
    // The divisor is 40, not 20, because each ear takes half the difference. For L = 20, q is
    // 3.162, left gets 0.316 and right 3.162, a ratio of 10, which is 20 dB. A positive L
    // therefore favours the right ear.
    const double q = std::pow(10.0, std::fabs(L) / 40.0);
    left = right = 1.0;
    if (L > 0) {
        left = 1.0 / q;
        right = q;
    } else if (L < 0) {
        left = q;
        right = 1.0 / q;
    }
}

// Sums instead of copying, so whatever the output rows already hold stays in the result.
void addInto(float* out, const float* x, int64_t n) { vadd(out, x, out, n); }

}  // namespace

// The vector is filled with the constant first; a curve then overwrites all half entries, so
// callers index bins the same way in both cases.
std::vector<float> settingPerBin(const InterauralSetting& s, double binHz, int64_t half) {
    std::vector<float> v(static_cast<size_t>(half), static_cast<float>(s.value));
    if (s.curve.mode != CurveMode::None) evaluateCurve(s.curve, binHz, half, v.data());
    return v;
}

// With entries such as "1000.0;" of 7 characters, a text of 239 grows to 246, the next tone adds
// "..." to make 249, and later tones change nothing because the dots are found.
void appendToneList(std::string& list, double hz) {
    constexpr size_t kLimit = 255;
    if (list.size() <= 239) {
        char entry[64];
        snprintf(entry, sizeof entry, "%.1f;", hz);
        list += entry;
        if (list.size() > kLimit) list.resize(kLimit);
    } else if (list.size() <= 249 && list.find("...") == std::string::npos) {
        list += "...";
    }
}

// Only the flag counts, not the value: an active index of 0 still draws all four spectra.
bool usesIndependentSources(const BinauralSignal& s) { return s.independence.active; }

// ---- time path -----------------------------------------------------------------

int getBinauralSignal_FromVariables(const BinauralSignal& s, float* left, float* right, std::string& toneList) {
    // Buffers a and b reach their final level, ILD included, before ramps, delay and inversion.
    // Nothing here clamps the start rows, so each output needs start + g rows, and itdSamples more
    // for the delayed ear.
    const int64_t g = s.g;
    double eL = 1, eR = 1;
    // This path reads the constants of the settings, never their curves; what varies by bin needs
    // the DFT path.
    if (s.ild.active) ildGains(ildInDB(s.ild.value, s.ild.units), eL, eR);
    const double rmsL = s.rms * eL, rmsR = s.rms * eR;
    std::vector<float> a(static_cast<size_t>(g)), b(static_cast<size_t>(g));

    // A sweep takes precedence over tones, and noise is made when neither is set.
    if (s.sweep) {
        char text[128];
        snprintf(text, sizeof text, "%.1f to %.1f", s.sweepSpec.f1, s.sweepSpec.f2);
        toneList = text;
        // The sweep is generated once at peak 1 from a copy, so that each ear can be scaled to its
        // own level.
        SweepSpec unit = s.sweepSpec;
        unit.peak = 1;
        getSweep(unit, a.data(), g);
        // The right ear must be derived first, since the next line overwrites a in place. The
        // factor kSqrt2 turns an RMS level into the peak of a sine.
        vsmul(a.data(), static_cast<float>(rmsR * kSqrt2), b.data(), g);
        vsmul(a.data(), static_cast<float>(rmsL * kSqrt2), a.data(), g);
    } else if (!s.tones.empty()) {
        toneList.clear();
        for (const BinauralTone& t : s.tones) appendToneList(toneList, t.hz);
        std::vector<double> amplitude;
        // Level in dB to peak in Pa: 94 dB gives 1.002 Pa RMS and a peak of 1.418. Tones carry
        // their own levels, so s.rms plays no part and only the ILD factors eL and eR are applied
        // below.
        for (const BinauralTone& t : s.tones) amplitude.push_back(std::pow(10.0, t.dB * 0.05) * 2e-5 * kSqrt2);
        constexpr int64_t kBlock = 8192;
        // The block count is rounded up and the last block cut at g: 20000 samples give 3 blocks,
        // the last ending at 20000. Each block writes only its own samples, so blocks need no
        // locking.
        parallelFor((g + kBlock - 1) / kBlock, [&](int64_t blk) {
            const int64_t end = std::min(g, (blk + 1) * kBlock);
            for (int64_t n = blk * kBlock; n < end; ++n) {
                double v = 0;
                for (size_t k = 0; k < s.tones.size(); ++k) {
                    const BinauralTone& t = s.tones[k];
                    // The cycle count is reduced first so the phase stays exact over long signals.
                    const double cycles = std::fmod(static_cast<double>(t.hz) * static_cast<double>(n) / s.fs, 1.0);
                    v += amplitude[k] * std::cos(kTwoPi * cycles + t.phase);
                }
                a[static_cast<size_t>(n)] = static_cast<float>(v * eL);
                b[static_cast<size_t>(n)] = static_cast<float>(v * eR);
            }
        });
    } else {
        const double nyquist = static_cast<double>(s.fs) / 2.0;
        // highHz is the high-pass cutoff, hence the lower band edge, and lowHz the upper one. Any
        // mode of spectrum1 also selects the band-limited generator, but only Slope makes it pink.
        const bool banded = (s.slopes.highHz > 0 && s.slopes.lowHz < nyquist) || s.spectrum1.mode != CurveMode::None;
        const bool pink = s.spectrum1.mode == CurveMode::Slope;
        auto noise = [&](int64_t seed, float* out) {
            if (banded) return getiFFTNoise(out, g, s.fs, s.slopes.highHz, s.slopes.lowHz, pink, seed);
            getGaussianNoise(out, g, seed, 1.0f);
            return 0;
        };
        if (int err = noise(s.seeds[0], a.data())) return err;
        // The noise is normalized before scaling so that rmsL and rmsR set the level of each ear
        // directly.
        normalize(a.data(), a.data(), g, nullptr, nullptr);
        vsmul(a.data(), static_cast<float>(rmsR), b.data(), g);
        vsmul(a.data(), static_cast<float>(rmsL), a.data(), g);
        const double u = s.independence.active ? std::clamp(s.independence.value, 0.0, 1.0) : 0.0;
        // Each ear blends the shared noise with a fresh one from its own seed, seeds[1] for left
        // and seeds[2] for right.
        if (u > 0) {
            std::vector<float> fresh(static_cast<size_t>(g));
            float* ears[2] = {a.data(), b.data()};
            const double earRms[2] = {rmsL, rmsR};
            for (int e = 0; e < 2; ++e) {
                if (int err = noise(s.seeds[1 + e], fresh.data())) return err;
                normalize(fresh.data(), fresh.data(), g, nullptr, nullptr);
                // Both parts are at the ear's level when they are weighted. For u = 0.25 the ear
                // keeps 0.75 of the shared noise and takes 0.25 of the fresh one.
                vsmsma(fresh.data(), static_cast<float>(u * earRms[e]), ears[e], static_cast<float>(1 - u), ears[e],
                       g);
                // Uncorrelated parts add in power, so u = 0.25 leaves about sqrt(0.5625 + 0.0625)
                // = 0.79 of the level; normalizing again restores it.
                normalize(ears[e], ears[e], g, nullptr, nullptr);
                vsmul(ears[e], static_cast<float>(earRms[e]), ears[e], g);
            }
        }
    }
    // Ramps go on before the shift, so a delayed ear has its whole envelope delayed, not only its
    // fine structure.
    applySignalRamps(a.data(), g, s.onRamp, s.offRamp);
    applySignalRamps(b.data(), g, s.onRamp, s.offRamp);

    int64_t startL = s.start, startR = s.start;
    // The sign of itdMs picks the ear and itdSamples gives the amount: 0.5 ms at 48000 Hz starts
    // the left ear 24 rows later.
    if (s.itdMode == ITDMode::Samples && s.itdSamples > 0) (s.itdMs > 0 ? startL : startR) += s.itdSamples;
    if (s.inversion.active && s.inversion.value > 0.5) vneg(b.data(), b.data(), g);
    addInto(left + startL, a.data(), g);
    addInto(right + startR, b.data(), g);
    return 0;
}

// ---- interaural modifiers ----------------------------------------------------------

void DFT_IndependenceIndex(const BinauralSignal& s, double binHz, int64_t half, float* magL, float* phL, float* magR,
                           float* phR, const float* magI1, const float* phI1, const float* magI2, const float* phI2) {
    // Mixes magnitudes and phases separately, not as complex numbers. Bin 0 is left out because it
    // holds a packed pair instead of one frequency.
    const std::vector<float> index = settingPerBin(s.independence, binHz, half);
    const bool mags = s.magPhase != 2, phases = s.magPhase != 1;
    for (int64_t i = 1; i < half; ++i) {
        const double u = std::clamp(static_cast<double>(index[static_cast<size_t>(i)]), 0.0, 1.0);
        // A NaN index, which a curve without usable knots yields, leaves the bin as it was.
        if (std::isnan(index[static_cast<size_t>(i)])) continue;
        if (mags) {
            magL[i] = static_cast<float>(u * magI1[i] + (1 - u) * magL[i]);
            magR[i] = static_cast<float>(u * magI2[i] + (1 - u) * magR[i]);
        }
        if (phases) {
            // Weighting alone would narrow the spread of the phases, so A raises the larger weight
            // to 1. For u = 0.25, A is 1.333 and the weights become 0.333 fresh and 1 shared.
            const double A = u > 0 && u < 1 ? 1.0 / std::max(u, 1 - u) : 1.0;
            phL[i] = static_cast<float>((u * phI1[i] + (1 - u) * phL[i]) * A);
            phR[i] = static_cast<float>((u * phI2[i] + (1 - u) * phR[i]) * A);
        }
    }
    // After the gain A the sum can exceed pi, up to 2 pi for u = 0.5, hence the folding.
    if (phases) {
        fold(phL, kPiF, half);
        fold(phR, kPiF, half);
    }
}

void DFT_ITD(const BinauralSignal& s, double binHz, int64_t half, float* phL, float* phR) {
    // An empty tau means the constant applies; a curve counts only when it is active and has a
    // mode.
    std::vector<float> tau;
    double scale = 0.001;   // the constant is in ms
    if (s.itdCurve.active && s.itdCurve.curve.mode != CurveMode::None) {
        tau = settingPerBin(s.itdCurve, binHz, half);
        scale = s.itdCurve.units == 0 ? 1.0 : s.itdCurve.units == 1 ? 0.001 : 1e-6;
    }
    for (int64_t i = 1; i < half; ++i) {
        const double t = (tau.empty() ? s.itdMs : static_cast<double>(tau[static_cast<size_t>(i)])) * scale;
        if (!std::isfinite(t)) continue;
        // Half the phase goes to each ear. At 500 Hz a delay of 1 ms is a phase of pi, so left
        // loses pi/2 and right gains pi/2, which makes the left ear lag.
        const double phi = static_cast<double>(i) * binHz * t * kTwoPi * 0.5;
        phL[i] = static_cast<float>(phL[i] - phi);
        phR[i] = static_cast<float>(phR[i] + phi);
    }
}

void DFT_IPD(const BinauralSignal& s, double binHz, int64_t half, float* phL, float* phR) {
    const std::vector<float> theta = settingPerBin(s.ipd, binHz, half);
    // Same sign rule as DFT_ITD: 0.25 cycles is 1.571 radians, taken as -0.785 on the left and
    // +0.785 on the right.
    const double factor = s.ipd.units == 1 ? kTwoPi : 1.0;   // cycles to radians
    for (int64_t i = 1; i < half; ++i) {
        const double t = theta[static_cast<size_t>(i)] * factor;
        if (!std::isfinite(t)) continue;
        phL[i] = static_cast<float>(phL[i] - t / 2);
        phR[i] = static_cast<float>(phR[i] + t / 2);
    }
}

void DFT_ILD(const BinauralSignal& s, double binHz, int64_t half, float* magL, float* magR) {
    const std::vector<float> level = settingPerBin(s.ild, binHz, half);
    for (int64_t i = 1; i < half; ++i) {
        double gl = 1, gr = 1;
        // Uses the same helpers as the time path, so values that are not finite give gains of 1
        // without a test here.
        ildGains(ildInDB(level[static_cast<size_t>(i)], s.ild.units), gl, gr);
        magL[i] = static_cast<float>(magL[i] * gl);
        magR[i] = static_cast<float>(magR[i] * gr);
    }
}

void DFT_InvertPhase(const BinauralSignal& s, double binHz, int64_t half, float* phR) {
    // Only the right ear turns, and only above 0.5; a NaN fails that comparison and leaves the
    // phase alone.
    const std::vector<float> inv = settingPerBin(s.inversion, binHz, half);
    for (int64_t i = 0; i < half; ++i)
        if (std::clamp(inv[static_cast<size_t>(i)], 0.0f, 1.0f) > 0.5f) phR[i] += kPiF;
}

// ---- DFT path ------------------------------------------------------------------

int getBinauralSignal_FromDFTs(const BinauralSignal& s, float* left, float* right, float* spectra,
                               std::string& toneList) {
    // Spectra are drawn and shaped, then modified, then transformed. N must be at least g, because
    // the first g of the N samples become the signal.
    const int64_t N = s.N, half = N / 2, g = s.g;
    const double binHz = static_cast<double>(s.fs) / static_cast<double>(N);
    const bool indep = usesIndependentSources(s);
    const int sources = indep ? 4 : 2;
    // mag[k], ph[k]: left, right, source 1, source 2.
    std::vector<std::vector<float>> mag(static_cast<size_t>(sources), std::vector<float>(static_cast<size_t>(half))),
        ph(static_cast<size_t>(sources), std::vector<float>(static_cast<size_t>(half)));

    if (s.tones.empty()) {
        if (getDFTMagPhasePolar_gnoise(mag[0].data(), ph[0].data(), N, s.seeds[0], s.rms) != 0) return ORVO_DFT_FAILED;
        // Both ears start identical, so every interaural difference comes from the per-ear shapes
        // and the modifiers below.
        mag[1] = mag[0];
        ph[1] = ph[0];
        for (int k = 2; k < sources; ++k)
            if (getDFTMagPhasePolar_gnoise(mag[static_cast<size_t>(k)].data(), ph[static_cast<size_t>(k)].data(), N,
                                           s.seeds[k - 1], s.rms) != 0)
                return ORVO_DFT_FAILED;
        // Ear 1's shape serves the left ear and its source, ear 2's the right;
        // one given alone serves both.
        const bool has1 = s.spectrum1.mode != CurveMode::None, has2 = s.spectrum2.mode != CurveMode::None;
        // The independent sources are shaped like their ears; otherwise mixing them in would bring
        // back unshaped noise.
        for (int k = 0; k < sources; ++k) {
            const bool leftSide = k == 0 || k == 2;
            const SpectrumShape* shape = leftSide ? (has1 ? &s.spectrum1 : has2 ? &s.spectrum2 : nullptr)
                                                  : (has2 ? &s.spectrum2 : has1 ? &s.spectrum1 : nullptr);
            if (shape) applySpectrumShape(*shape, binHz, half, mag[static_cast<size_t>(k)].data());
            applySpectrumSlopes(s.slopes, binHz, half, mag[static_cast<size_t>(k)].data());
        }
    } else {
        toneList.clear();
        for (size_t t = 0; t < s.tones.size(); ++t) {
            const BinauralTone& tone = s.tones[t];
            // Tones move to the nearest bin centre, and the list reports that frequency: with
            // 11.71875 Hz per bin, 1000 Hz goes to bin 85, listed as 996.1.
            const double h = std::round(static_cast<double>(tone.hz) / binHz);
            // The negated test also rejects a NaN frequency, which would otherwise become an
            // invalid index.
            if (!(h >= 1 && h <= static_cast<double>(half - 1))) {
                notice("Orvo_SignalBinaural, /Tone: tone %lld at %f Hz skipped: its DFT bin is outside 1 .. %lld "
                       "(%f Hz per bin)\r",
                       static_cast<long long>(t), static_cast<double>(tone.hz), static_cast<long long>(half - 1), binHz);
                continue;
            }
            const auto bin = static_cast<size_t>(h);
            appendToneList(toneList, h * binHz);
            // A cosine centred on a bin has a DFT magnitude of half times its peak: 94 dB with
            // half = 2048 gives about 2903.
            const float m = static_cast<float>(static_cast<double>(half) * kSqrt2 * std::pow(10.0, tone.dB * 0.05) * 2e-5);
            for (int k = 0; k < sources; ++k) {
                // The bin is assigned, not summed, so of two tones rounding to the same bin the
                // later one stands.
                mag[static_cast<size_t>(k)][bin] = m;
                ph[static_cast<size_t>(k)][bin] = tone.phase;
            }
        }
    }

    float *mL = mag[0].data(), *pL = ph[0].data(), *mR = mag[1].data(), *pR = ph[1].data();
    // Independence must come first: run after the time and phase shifts, its weighting and folding
    // would alter them.
    if (indep)
        DFT_IndependenceIndex(s, binHz, half, mL, pL, mR, pR, mag[2].data(), ph[2].data(), mag[3].data(), ph[3].data());
    if (s.itdMode == ITDMode::Phase || s.itdMode == ITDMode::PhaseZeroed) DFT_ITD(s, binHz, half, pL, pR);
    if (s.ipd.active) DFT_IPD(s, binHz, half, pL, pR);
    if (s.ild.active) DFT_ILD(s, binHz, half, mL, mR);
    if (s.inversion.active) DFT_InvertPhase(s, binHz, half, pR);
    // Cleared after the shapes and gains but before the copy, so that spectra shows what the
    // inverse DFT receives for the ears.
    mL[0] = 0;
    mR[0] = 0;
    if (spectra) {
        // Column k starts at 2 * k * half. With half = 4, bin 2 of column 1 lands at 12 and 13.
        // The sources are stored shaped but without the modifiers.
        for (int k = 0; k < sources; ++k)
            for (int64_t i = 0; i < half; ++i) {
                spectra[2 * (k * half + i)] = mag[static_cast<size_t>(k)][static_cast<size_t>(i)];
                spectra[2 * (k * half + i) + 1] = ph[static_cast<size_t>(k)][static_cast<size_t>(i)];
            }
    }

    int64_t startL = s.start, startR = s.start;
    if (s.itdMode == ITDMode::Samples && s.itdSamples > 0) (s.itdMs > 0 ? startL : startR) += s.itdSamples;
    // Keeps g samples inside the column even if that shortens the delay: 1000 rows with g = 990
    // allow a start of at most 10. This needs totalRows >= g.
    startL = std::min(startL, s.totalRows - g);
    startR = std::min(startR, s.totalRows - g);

    std::vector<float> x[2] = {std::vector<float>(static_cast<size_t>(N)), std::vector<float>(static_cast<size_t>(N))};
    int failed = 0;
    parallelFor(2, [&](int64_t e) {
        if (getInverseDFT(mag[static_cast<size_t>(e)].data(), ph[static_cast<size_t>(e)].data(), N,
                          x[e].data()) != 0)
            failed = 1;
    });
    // Tested before anything is added, so a failed transform leaves left and right untouched,
    // though spectra may already be filled.
    if (failed) return ORVO_DFT_FAILED;

    float* a = x[0].data();
    float* b = x[1].data();
    // Limited to g so that the fills below stay inside the signal.
    const int64_t d = s.itdMode == ITDMode::PhaseZeroed ? std::min(s.itdSamples, g) : 0;
    if (d > 0) {
        // The lagging ear's wrapped onset and the leading ear's wrapped end are
        // cut, so that both ears carry the same d-shortened signal.
        float* lag = s.itdMs > 0 ? a : b;
        float* lead = s.itdMs > 0 ? b : a;
        // With d = 24 the lagging ear is silent for 24 samples and its onset ramp begins at sample
        // 24, while its offset ramp still ends at g. Two calls are needed because the ramps are
        // anchored to different spans.
        std::fill(lag, lag + d, 0.0f);
        applySignalRamps(lag + d, g - d, s.onRamp, 0);
        applySignalRamps(lag, g, 0, s.offRamp);
        // The mirror case: the leading ear keeps its onset at 0, and its offset ramp ends at g -
        // d, ahead of the silence.
        std::fill(lead + g - d, lead + g, 0.0f);
        applySignalRamps(lead, g, s.onRamp, 0);
        applySignalRamps(lead, g - d, 0, s.offRamp);
    } else {
        applySignalRamps(a, g, s.onRamp, s.offRamp);
        applySignalRamps(b, g, s.onRamp, s.offRamp);
    }
    addInto(left + startL, a, g);
    addInto(right + startR, b, g);
    return 0;
}

}  // namespace orvo
