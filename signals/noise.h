// Gaussian noise signals: white noise normalised to an RMS level,
// band-limited noise from a masked noise spectrum, and noise built as a
// shaped polar spectrum and its inverse DFT.
#pragma once

#include <cstdint>

#include "signals/frequency_curve.h"

namespace orvo {

// The parameter set of a one-channel noise (Orvo_SignalGaussian).
struct MonauralSignal {
    float fs = 48000;
    int64_t g = 0;        // signal length in samples
    int64_t seed = 0;     // seed rule of getGaussianNoise; the operation passes no 0
    int64_t N = 0;        // DFT size of the DFT path: g, or the next compatible size
    float rms = 0;        // level in Pa
    int64_t onRamp = 0, offRamp = 0;
    SpectrumShape shape;
    SpectrumSlopes slopes;
};

// Band-limited noise of `length` samples: with M the next compatible DFT size
// above length, a noise spectrum of M Gaussian samples (seed, scale 1) keeps
// the bins 1 .. M/2 - 1 strictly between highHz and lowHz (times 1000 / f
// with pinkShape) and loses the others; its inverse DFT's first length
// samples go to out. Returns 0, or ORVO_DFT_FAILED.
int getiFFTNoise(float* out, int64_t length, float fs, double highHz, double lowHz, bool pinkShape, int64_t seed);

// Time path: g samples of noise (band-limited when the high-pass corner is
// above 0 Hz and the low-pass corner below fs/2), normalised to mean 0 and
// standard deviation 1, times the RMS level, ramped, into out. Returns 0, or
// ORVO_DFT_FAILED.
int getGaussianSignal_FromVariables(const MonauralSignal& s, float* out);

// DFT path: the polar spectrum of N Gaussian samples scaled by the RMS level,
// shaped and sloped, bin 0's magnitude 0, left in mag and phase (N/2 each,
// for the spectrum wave); its inverse DFT's first g samples, ramped, into out.
// The level is not set again after shaping. Returns 0, or ORVO_DFT_FAILED.
int getGaussianSignal_FromDFTs(const MonauralSignal& s, float* out, float* mag, float* phase);

}  // namespace orvo
