// The magnitude-scale and phase-shift curves of a spectral filter over the
// N/2 bins of a real DFT of N points, and the filter itself on one channel.
//
// Bin k lies at k fs / (N - 2) Hz for the curves given by frequency (the last
// bin labelled fs/2) and at k df = k fs / N for polynomials. Curves are
// neutral (a scale of 1, a shift of 0) where a construction adds end points
// or leaves bins alone.
#pragma once

#include <cstdint>

#include "numeric/vdsp.h"

namespace orvo {

enum class CurveMode { None = -1, PerBin = 0, Linear = 1, Spline = 2, Polynomial = 3, Quadratic = 4 };

// Phase units of a shift curve; a scale curve is a ratio or, with
// kCurveDecibels, dB.
enum CurveUnits { kCurveRadians = 0, kCurveCycles = 1, kCurveDelayMs = 2, kCurveRatio = 0, kCurveDecibels = 1 };

struct SpectralCurve {
    CurveMode mode = CurveMode::None;
    bool phase = false;         // a shift (added) rather than a scale (multiplied)
    int units = 0;              // CurveUnits
    const float* values = nullptr;
    int64_t count = 0;          // C
    const float* freqs = nullptr;   // C frequencies in Hz, or null: spaced by delta
    double delta = 0;           // x delta of a value wave without frequencies, Hz
};

// The curve over half = N/2 bins into out. Polynomial: element 0 the lower
// and element 1 the upper frequency limit, coefficients c0, c1, ... from
// element 5; bins strictly inside the limits get p(k df) (converted from dB,
// cycles or a delay in ms after evaluation), the others stay neutral.
// Returns 0, or 1 when scratch cannot be had.
int getSpectralCurve(const SpectralCurve& curve, int64_t n, double fs, float* out);

// True for the bins a polynomial curve reaches (the others keep the
// spectrum as it is).
bool polynomialCovers(const SpectralCurve& curve, int64_t k, double df);

// Filters x (rows samples, zero-padded to the forward and inverse real
// setups' length N) in place: magnitudes times scale[k], phases plus
// shift[k]; scale or shift may be null. The DC and Nyquist terms take
// scale[0] and no shift. magnitude and phase, when not null, receive the
// polar half-spectrum (|X[k]|, arg X[k], bin 0 combining DC and Nyquist)
// before the curves. With neither curve the samples stay as they are.
// Returns 0, or 1 when a DFT or its scratch fails.
int doSpectralScaleShift(const DFTSetup* forward, const DFTSetup* inverse, float* x, int64_t rows,
                         const float* scale, const float* shift, float* magnitude, float* phase);

}  // namespace orvo
