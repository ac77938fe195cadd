// Cubic splines in the classic tridiagonal form: second derivatives at the
// knots (spline), evaluation by bisection (splint), and the helpers that
// build and evaluate in one call, over a whole array, a log10 axis, a set of
// query points or a sliding window.
//
// Conventions:
// - X holds n ascending float knots, Y the n float values at them; query
//   points and results are floats. The order of X is not checked: equal
//   neighbours give a zero-width interval, which evaluates to NaN.
// - A boundary slope above 9.9e29 selects the natural end (second derivative
//   0); every helper passes kNaturalSlope at both ends, so their splines are
//   natural.
// - limit set: a query below x[0] or above x[n-1] gives NaN; clear: the end
//   interval's cubic extrapolates.
// - Arithmetic runs in double precision and results are rounded to float
//   once. Scratch is taken per call (on the stack for short arrays), so every
//   routine is reentrant; none keeps state or prints.
#pragma once

#include <cstdint>

namespace orvo {

// Boundary slope that selects the natural end condition.
constexpr double kNaturalSlope = 3e30;

// Second derivatives y2[0..n-1] of the cubic spline through (X, Y) with end
// slopes slopeStart and slopeEnd (above 9.9e29: natural end). Returns 0; -1
// when scratch memory cannot be had; -2 when n < 2 (nothing to fit; with
// n = 1, y2[0] is set to 0). y2 must not alias X or Y.
int spline(const float* X, const float* Y, int64_t n, double slopeStart, double slopeEnd, float* y2);

// Writes to *out the spline value at x, from the knots and the second
// derivatives y2 of spline. The bracketing interval is found by bisection;
// a hint 0 <= hint < n narrows the starting bracket (one side of the
// interval around x[hint]), -1 searches all of X. NaN is written for a
// zero-width interval, a NaN x, n < 2, and (with limit) x outside x[0]..x[n-1].
void splint(int64_t hint, const float* X, const float* Y, const float* y2, int64_t n, float* out, float x,
            bool limit);

// Natural spline through all n points, built anew on every call and
// evaluated at x. NaN when scratch cannot be had or n < 2.
float cubic_spline_at_X(const float* X, const float* Y, int64_t n, float x, bool limit);

// As cubic_spline_at_X; with logScale the knots and x are replaced by their
// log10 first (in scratch: X itself is not changed), so the spline runs on a
// log10 axis. Non-positive knots or x then give NaN.
float cubic_spline_at_X_log(const float* X, const float* Y, int64_t n, float x, bool logScale, bool limit);

// One natural spline through the pairs (X[i], Y[i]) in which both are finite,
// evaluated at the m query points xq into out[0..m-1]. Returns the number of
// dropped pairs (n when all are dropped, every output then NaN), or -1 when
// scratch cannot be had (nothing written). out may alias xq.
int64_t cubic_spline_aross_multipleXs(const float* X, const float* Y, int64_t n, const float* xq, float* out,
                                      int64_t m, bool limit);

// Local natural splines over a sliding window of W' = min(window, n) knots,
// one per query point xq[0..m-1] into out[0..m-1]. Queries are expected in
// ascending order, advancing by at most one knot each: the window's centre
// moves forward by one when a query passes the knot at the previous centre
// (queries before x[W'/2] use the first W' knots, queries after x[n - W'] the
// last W'). Before the pass, ties in X are broken IN PLACE: for each i and
// k = 1..5, a knot x[i + k] equal to x[i] is raised by k * 1e-6 (at least
// k float steps where 1e-6 is below the float spacing), so callers running
// in parallel give each task its own X.
// Returns 0; -2 when n < 4 and -3 when W' < 2 (nothing written or changed);
// -1 when scratch cannot be had.
int cubic_spline_Segmented(float* X, const float* Y, int64_t n, const float* xq, float* out, int64_t m,
                           int64_t window, bool limit);

}  // namespace orvo
