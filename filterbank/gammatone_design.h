// Gammatone auditory filters as four cascaded biquad sections (Slaney 1993,
// ERB = cf / earQ + minBW after Glasberg and Moore), and the impulse
// responses the coefficient operations describe them by.
//
// Coefficient set of one filter: 20 doubles, four sections in cascade order,
// each b0 b1 b2 a1 a2 (a0 = 1). Only section 1 carries the gain
// normalisation; every b2 is 0; all four sections share a1 and a2.
// A bank holds one set per channel, channel k at bank + k*stride (stride 20).
#pragma once

#include <cstdint>

#include "numeric/hilbert.h"

namespace orvo {

inline constexpr int kBiquadSections = 4;
inline constexpr int kCoefsPerFilter = 5 * kBiquadSections;   // 20
inline constexpr double kDefaultEarQ = 9.26449;
inline constexpr double kDefaultMinBW = 24.7;                 // Hz

// Writes the 20 coefficients of the filter at cf (Hz) for sampling rate fs
// (Hz) into coefs. Returns 0.
int calculateFilterCoefs(double* coefs, double fs, double cf, double earQ, double minBW);

// Channel k of a bank: coefficients of CFs[k] at bank + k*stride when CFs[k]
// is finite; otherwise the column is left as it was.
void fillCoefsBank(int64_t k, const double* CFs, double fs, double earQ, double minBW,
                   int64_t stride, double* bank);

// Impulse response of channel k (coefficients at bank + k*stride), written
// to impulses + k*length (float, `length` samples, zero state), the unit
// impulse delayed to sample trunc(frontBufferCycles / CFs[k] * fs) when
// frontBufferCycles > 0. With envelopes non-null also the Hilbert envelope
// of that response to envelopes + k*length. A non-finite CFs[k] writes
// nothing; an impulse position at or past the end leaves the column zero.
// envelopeSetup: the Hilbert setup for `length`, made once for the whole
// bank; null makes one for this channel. Returns 0, or 10005 when the
// envelope's DFT cannot be set up.
int getBiquadFilterImpulses(int64_t k, double fs, const double* CFs, int64_t stride,
                            const double* bank, int frontBufferCycles, int64_t length,
                            float* impulses, float* envelopes, const HilbertSetup* envelopeSetup = nullptr);

// Output RMS equaliser of a default-ERB filter at cf (Hz), the fitted curve
// the filtering operations apply without a measured scale.
double getFormulaRMSScale(double cf);

}  // namespace orvo
