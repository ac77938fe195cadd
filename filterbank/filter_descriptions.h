// What the coefficient operations say about each filter besides its
// coefficients: the lengths of its impulse response and envelope, amplitude
// spectra, the envelope's width and peak, and RMS scales.
#pragma once

#include <cstdint>

namespace orvo {

// Lengths in samples, from the first centre frequency cf0:
//   L15      = trunc(15 / cf0 * fs)
//   impulse  = trunc(cI / cf0 * fs) with cI given, else L15
//   working  = max(L15, impulse, envelope when cE is given)
//   envelope = trunc(cE / cf0 * fs) with cE given, else the working length
//              (single filter) or L15 (bank)
// cyclesImpulse and cyclesEnvelope (cI, cE or 15) bound the front buffer.
struct ImpulseLengths {
    int64_t impulse = 0;
    int64_t envelope = 0;
    int64_t working = 0;
    double cyclesImpulse = 15;
    double cyclesEnvelope = 15;
};

// Longest impulse (and envelope) the coefficient operations make: 8388608
// samples, 100 cycles of a 2.3 Hz filter at 192 kHz and far beyond any
// sensible auditory filter. Its arrays, their DFT and the filtering stay
// within a few hundred MB and about a second per channel, where a length
// from an absurd sampling rate (4294967295 Hz) would ask for gigabytes.
inline constexpr int64_t kMaxImpulseSamples = int64_t{1} << 23;

// Cycle counts are clamped to 3..100. Returns 0, or 10024 when cf0 or fs
// give no usable length (not finite, not positive, no sample at all, or
// more than kMaxImpulseSamples).
int getImpulseLengths(double cf0, double fs, bool haveImpulseCycles, double impulseCycles,
                      bool haveEnvelopeCycles, double envelopeCycles, bool bank, ImpulseLengths& lengths);

// The front-buffer cycles: truncated; 0 when negative or above either cycle
// count less 3.
int getFrontBufferCycles(double requested, const ImpulseLengths& lengths);

// DFT size P of an amplitude spectrum of the first P samples of a working
// length: the wanted size (when given) or the accepted size at or below the
// working length, brought to an accepted size that fits the working length,
// at most 65536. 0 when the working length holds no accepted size.
int64_t getSpectrumSize(bool haveWanted, double wanted, int64_t working);

// Amplitude spectrum of the first P samples of x (P accepted by the DFT):
// P/2 values 20 log10(0.5 |bin|) of the packed real DFT, bin 0 holding DC
// and Nyquist together. With peakToZero the column's maximum is subtracted.
// Returns 0, or 10005 when the DFT cannot be set up.
int getAmplitudeSpectrum(const float* x, int64_t P, float* out, bool peakToZero);

// Width of an envelope (n samples) at refLevel times its peak, in samples,
// between the rising crossing (interpolated between the samples around it)
// and the falling one (the line through the last two samples above the
// level, extended to it); float arithmetic. NaN when no sample exceeds the
// level.
float getEnvelopeWidthSamples(const float* env, int64_t n, float refLevel);

// Index of the first maximum of env over n samples (-1 for n <= 0).
int64_t getEnvelopePeakIndex(const float* env, int64_t n);

// sqrt(mean of x[i]^2) over from .. to-1, in double; NaN for an empty range.
double getRangeRMS(const float* x, int64_t from, int64_t to);

// Largest |x| over n samples, the divisor of an impulse output under /N.
float getPeakMagnitude(const float* x, int64_t n);

}  // namespace orvo
