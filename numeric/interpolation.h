// Interpolation kernels: interval search, linear and quadratic (two-parabola
// blend) interpolation for uniformly sampled data and for data with an
// explicit ascending X array, and the three-point parabola. Including this
// header also brings in the natural cubic splines (numeric/splines.h) and the
// sample utilities (numeric/sample_utils.h), so callers need only this one.
//
// Conventions:
// - Y holds n float samples y[0..n-1]; X, where given, n ascending float
//   abscissae x[0..n-1] of the same samples. Nothing here checks the order.
// - Uniform input (_XScaled): output sample k lies at input position
//   p = k * dOut / dIn, in input samples (dIn, dOut the input and output
//   spacings, in the same x units).
// - Explicit X (_MonotonicXVals): output sample k lies at x = x[0] + k * delta,
//   rounded to single precision.
// - Log flag: the position inside an interval is measured between the log10 of
//   the interval's ends, so the result is linear in log10(x). Non-positive x
//   then has no logarithm and gives NaN.
// - Every kernel is reentrant, keeps no state and never allocates. A NaN
//   position (from a NaN spacing or a NaN x[0]) and an empty Y (n <= 0) give NaN.
#pragma once

#include <cstdint>

#include "numeric/sample_utils.h"
#include "numeric/splines.h"

namespace orvo {

// Result of inputXsearch: an interval index and the fraction of x inside it.
struct XSearch {
    int64_t index;
    float fraction;
};

// First interval i = 1..n-1 (linear scan, in order) with x[i-1] <= x < x[i].
// lower set:   (i - 1, (x - x[i-1]) / (x[i] - x[i-1])), fraction in 0..1;
// lower clear: (i,     (x - x[i])   / (x[i] - x[i-1])), fraction in -1..0.
// With logScale each of x, x[i-1], x[i] is replaced by its log10 first.
// No interval containing x (x below x[0], at or above x[n-1], NaN): (0, 0).
XSearch inputXsearch(const float* X, float x, int64_t n, bool lower, bool logScale);

// Linear value at p = k * dOut / dIn. p < 0 gives y[0]; p > n - 1 gives
// endValue; p = n - 1 exactly gives y[n-1].
float LinearInterpolation_XScaled(int64_t k, const float* Y, int64_t n, float endValue, double dIn, double dOut);

// Linear value at x = x[0] + k * delta; x below x[0] gives y[0], x at or
// above x[n-1] gives y[n-1] (clamped, no extrapolation).
float LinearInterpolation_MonotonicXVals(int64_t k, const float* Y, const float* X, int64_t n, double delta,
                                         bool logScale);

// The parabola through y[c-1], y[c], y[c+1] at offset d from sample c:
// q(c, d) = 0.5 * ((d^2 - d) y[c-1] + 2 (1 - d^2) y[c] + (d^2 + d) y[c+1]).
// The caller keeps 1 <= c <= n - 2.
double getParabolaAt(const float* Y, int64_t c, double d);

// Quadratic value at p = k * dOut / dIn: inside the data the blend of the two
// parabolas centred on the samples either side of p (the uniform Catmull-Rom
// cubic through y[i-1..i+2]); in the first interval the parabola through
// samples 0..2, in the last two the parabola through the last three. p < 0
// gives y[0], p > n - 1 gives endValue. With n = 2 the value is linear and
// with n = 1 it is y[0] (no parabola fits).
float QuadraticInterpolation_XScaled(int64_t k, const float* Y, int64_t n, float endValue, double dIn,
                                     double dOut);

// Quadratic value at x = x[0] + k * delta: the blend of the parabolas of
// QuadraticInterpolation_XScaled in index space, the fraction taken from the
// local interval (or its log10 ends). In the first interval the missing left
// neighbour is replaced by y[0]; in the last interval the single parabola
// centred on sample n - 2 is used. Clamped to y[0] and y[n-1] outside.
float QuadraticInterpolation_MonotonicXVals(int64_t k, const float* Y, const float* X, int64_t n, double delta,
                                            bool logScale);

// The same blend at an explicit x (clamped to y[0] and y[n-1] outside
// x[0]..x[n-1]): for tables whose first abscissa is not where the output
// starts.
float QuadraticInterpolation_AtX(const float* Y, const float* X, int64_t n, float x, bool logScale);

// The parabola through (-1, p0), (0, p1), (1, p2) at x (callers keep
// 0 <= x < 1). The position is that of quadratic vector interpolation at
// x + 1, formed in single precision, so x is quantised to the float spacing
// near 1 (about 1.2e-7).
float interpolatedY(float x, float p0, float p1, float p2);

}  // namespace orvo
