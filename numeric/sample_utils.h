// Sample utilities of the cue extraction and the neural model: per-sample
// differentiation, phase unwrapping and folding, dB to linear conversion,
// matching of mirrored values, and small blends and comparisons.
//
// All arrays are contiguous floats of n elements unless stated; n <= 0 does
// nothing. Every routine is reentrant, keeps no state and never allocates.
#pragma once

#include <cstdint>

namespace orvo {

// Per-sample derivative of s into d (no x scaling: a difference per sample):
// central differences ((s[i] - s[i-1]) + (s[i+1] - s[i])) * 0.5 inside,
// one-sided differences at both ends, 0 wherever a sample used is not finite.
// Single precision. d may be s itself or start before it in the same array.
// n = 1 gives d[0] = 0.
void Differentiate(const float* s, float* d, int64_t n);

// The same formula without the finite tests: each difference formed in single
// precision, their sum and the halving in double. d holds n doubles.
void DifferentiateFD(const float* s, double* d, int64_t n);

// Phase unwrapping with half period L (pi for radians, 0.5 for cycles):
// d[0] = s[0]; each step delta = s[i] - s[i-1] adds delta when |delta| <= L,
// delta + 2L when the sample falls from above 0 to below 0, delta - 2L when it
// rises from below 0 to above 0, and nothing for any other jump (NaN steps
// included). The running value is kept in double precision. d may be s.
void unwrap(const float* s, float* d, float L, int64_t n);

// Folds each value into -L..L in place by one reflection: v > L becomes
// 2L - v, v < -L becomes -2L - v (values beyond 3L stay outside).
void fold(float* v, float L, int64_t n);

// v = 10^(v / r) in place: r = 20 turns dB of amplitude into ratios
// (re 1; multiply by 2e-5 for Pa), r = 10 dB of power.
void dBtoPa(float* v, float r, int64_t n);

// For each i, index[i] = the first j (ascending) with |v[i] + v[j]| <= a,
// a = (v[1] - v[0]) / 2 (half the first spacing), or -1 when none: the
// mirror of v[i] about 0. With n = 1 the tolerance is 0. index holds n values.
void findCorrespondingNegatedIndicies(const float* v, int64_t n, int64_t* index);

// out[i] = a[i] - b[index[i]]; NaN where index[i] < 0 or index[i] >= n
// (a, b, index and out all of n elements).
void subtractCorrespondingValues(const float* a, const float* b, const int64_t* index, float* out, int64_t n);

// out = t a + (1 - t) b; the scratch arrays are left holding ta = t a and
// tb = (1 - t) b. All five arrays hold n floats.
void IndexTwoArrays(float t, const float* a, float* ta, const float* b, float* tb, float* out, int64_t n);

// True when b - tol <= a <= b + tol (false when any is NaN).
bool approx_equal_f(float a, float b, float tol);

}  // namespace orvo
