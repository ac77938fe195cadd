/*
 * Fills a caller's buffer with Gaussian noise by two routes that both end in the same ramps. The
 * time route makes white or band-limited samples first and sets the level afterwards from their
 * measured mean and deviation. The spectral route puts the level into the random spectrum before
 * shaping it, and hands that spectrum back beside the samples. Abort codes are returned between
 * stages, so out may then hold unfinished data.
 */
#include "signals/noise.h"

#include <vector>

#include "frame/operation_frame.h"
#include "frame/result_codes.h"
#include "numeric/dft_kernels.h"
#include "numeric/dft_sizes.h"
#include "numeric/random.h"
#include "numeric/vdsp.h"
#include "signals/signal_steps.h"

namespace orvo {

int getiFFTNoise(float* out, int64_t length, float fs, double highHz, double lowHz, bool pinkShape, int64_t seed) {
    const int64_t M = nextLargerDFTsize(length);
    if (M <= 0) return ORVO_DFT_FAILED;
    const int64_t half = M / 2;
    std::vector<float> mag(static_cast<size_t>(half)), phase(static_cast<size_t>(half)), x(static_cast<size_t>(M));
    if (getDFTMagPhasePolar_gnoise(mag.data(), phase.data(), M, seed, 1.0f) != 0) return ORVO_DFT_FAILED;
    // A long signal's stages take seconds each: an abort is honoured between them.
    if (int err = abortCode()) return err;
    const double binHz = static_cast<double>(fs) / static_cast<double>(M);
    // Both edges are exclusive and abrupt: with fs 48000 and M 96000 a bin is 0.5 Hz wide, so
    // corners of 100 and 200 Hz keep bins 201 to 399.
    for (int64_t i = 0; i < half; ++i) {
        const double f = static_cast<double>(i) * binHz;
        float shape = 0;
        if (i >= 1 && f > highHz && f < lowHz) shape = pinkShape ? static_cast<float>(1000.0 / f) : 1.0f;
        mag[static_cast<size_t>(i)] *= shape;
        phase[static_cast<size_t>(i)] *= shape;
    }
    if (int err = abortCode()) return err;
    if (getInverseDFT(mag.data(), phase.data(), M, x.data()) != 0) return ORVO_DFT_FAILED;
    if (int err = abortCode()) return err;
    std::copy(x.begin(), x.begin() + length, out);
    return 0;
}

int getGaussianSignal_FromVariables(const MonauralSignal& s, float* out) {
    const double nyquist = static_cast<double>(s.fs) / 2.0;
    // One corner alone is not enough to leave the white noise branch, and the slope orders are not
    // read on this route.
    if (s.slopes.highHz > 0 && s.slopes.lowHz < nyquist) {
        if (int err = getiFFTNoise(out, s.g, s.fs, s.slopes.highHz, s.slopes.lowHz, false, s.seed)) return err;
    } else {
        getGaussianNoise(out, s.g, s.seed, 1.0f);
    }
    if (int err = abortCode()) return err;
    // Mean 0 and the RMS level in one pass: (x - mean) * (rms / sd).
    float mean = 0, sd = 0;
    normalize(out, nullptr, s.g, &mean, &sd);
    const float k = s.rms / sd;
    if (int err = abortCode()) return err;
    for (int64_t i = 0; i < s.g; ++i) out[i] = (out[i] - mean) * k;
    // Ramping comes after the level is set, so rms describes the signal before its edges are
    // faded.
    applySignalRamps(out, s.g, s.onRamp, s.offRamp);
    return 0;
}

int getGaussianSignal_FromDFTs(const MonauralSignal& s, float* out, float* mag, float* phase) {
    const int64_t half = s.N / 2;
    if (getDFTMagPhasePolar_gnoise(mag, phase, s.N, s.seed, s.rms) != 0) return ORVO_DFT_FAILED;
    if (int err = abortCode()) return err;
    const double binHz = static_cast<double>(s.fs) / static_cast<double>(s.N);
    applySpectrumShape(s.shape, binHz, half, mag);
    applySpectrumSlopes(s.slopes, binHz, half, mag);
    // Bin 0 is the constant term, so clearing it gives the N-sample inverse a zero mean; the first
    // g samples alone may keep a small offset when N exceeds g.
    mag[0] = 0;
    if (int err = abortCode()) return err;
    // The inverse works on copies, so the caller's mag and phase keep the shaped spectrum whatever
    // happens to its input arrays.
    std::vector<float> m(mag, mag + half), p(phase, phase + half), x(static_cast<size_t>(s.N));
    if (getInverseDFT(m.data(), p.data(), s.N, x.data()) != 0) return ORVO_DFT_FAILED;
    if (int err = abortCode()) return err;
    std::copy(x.begin(), x.begin() + s.g, out);
    applySignalRamps(out, s.g, s.onRamp, s.offRamp);
    return 0;
}

}  // namespace orvo
