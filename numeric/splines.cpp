/*
 * Fits cubic splines by solving a tridiagonal system for the second derivatives at the knots, then
 * evaluates the cubic of the interval that holds each query. solveSecondDerivatives must run
 * before evaluate, which reads its result; spline and splint expose the two steps separately,
 * while the other entry points chain them on natural ends. Working memory comes from Scratch
 * objects local to each call, so nothing is shared between calls. A failed allocation ends the
 * call with an error code or NaN, depending on the entry point.
 */
#include "numeric/splines.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace orvo {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Boundary slopes above this select the natural end.
constexpr double kNaturalThreshold = 0.99e30;

// Scratch, on the stack for the short windows the cue kernels fit thousands
// of times per channel, on the heap otherwise (kept for reuse within a call).
template <class T>
struct Scratch {
    // Counted in elements: the spline solvers take 2n doubles, so up to 48 knots stay on the
    // stack.
    static constexpr int64_t kInline = 96;
    T inlineStore[kInline];
    std::unique_ptr<T[]> heap;
    int64_t heapSize = 0;

    // Each object has one block, and a second take may return the same memory, so two arrays
    // needed at once must share one take or use two objects. The contents are not initialised, and
    // growing the block discards what it held. Returns null when the allocation fails.
    T* take(int64_t count) {
        if (count <= kInline) return inlineStore;
        if (count > heapSize) {
            heap.reset(new (std::nothrow) T[static_cast<size_t>(count)]);
            heapSize = heap ? count : 0;
        }
        return heap.get();
    }
};

// Second derivatives of the spline through (X, Y), n >= 2, into y2 (n
// doubles); u holds n - 1 doubles of scratch.
template <class TX>
void solveSecondDerivatives(const TX* X, const float* Y, int64_t n, double slopeStart, double slopeEnd,
                            double* y2, double* u) {
    // The first row of the system is stored as y2[0] = y2[0] * y2[1] + u[0], the form the back
    // substitution expects. A natural end makes both terms 0, which fixes the second derivative at
    // 0.
    if (slopeStart > kNaturalThreshold) {
        y2[0] = 0.0;
        u[0] = 0.0;
    } else {
        const double h = static_cast<double>(X[1]) - X[0];
        y2[0] = -0.5;
        u[0] = (3.0 / h) * ((static_cast<double>(Y[1]) - Y[0]) / h - slopeStart);
    }
    // Forward elimination: y2[i] and u[i] temporarily hold the factor and constant that express
    // row i through y2[i + 1]. For knots 0, 1, 2 with values 0, 1, 0 and natural ends, i = 1 gives
    // sig = 0.5, p = 2, y2[1] = -0.25 and u[1] = -3.
    for (int64_t i = 1; i < n - 1; ++i) {
        const double xm = X[i - 1], xi = X[i], xp = X[i + 1];
        const double sig = (xi - xm) / (xp - xm);
        // With strictly ascending knots sig lies between 0 and 1 and y2[i - 1] between -1 and 0,
        // so p stays at least 1 and can be divided by.
        const double p = sig * y2[i - 1] + 2.0;
        y2[i] = (sig - 1.0) / p;
        const double slope = (static_cast<double>(Y[i + 1]) - Y[i]) / (xp - xi) -
                             (static_cast<double>(Y[i]) - Y[i - 1]) / (xi - xm);
        u[i] = (6.0 * slope / (xp - xm) - sig * u[i - 1]) / p;
    }
    double qn = 0.0, un = 0.0;
    if (!(slopeEnd > kNaturalThreshold)) {
        const double h = static_cast<double>(X[n - 1]) - X[n - 2];
        qn = 0.5;
        un = (3.0 / h) * (slopeEnd - (static_cast<double>(Y[n - 1]) - Y[n - 2]) / h);
    }
    // The last row closes the system. With a natural end qn and un are 0, so this is 0.
    y2[n - 1] = (un - qn * u[n - 2]) / (qn * y2[n - 2] + 1.0);
    // Must run downwards, since each row needs the finished value above it. In the example above
    // y2[1] becomes -0.25 * 0 - 3 = -3.
    for (int64_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

// Spline value at x by bisection over X (see splint).
template <class TX, class T2>
double evaluate(int64_t hint, const TX* X, const float* Y, const T2* y2, int64_t n, double x, bool limit) {
    // Rejecting n < 2 here also keeps y2 unread, which cubic_spline_aross_multipleXs relies on
    // when a single pair is left.
    if (n < 2 || std::isnan(x)) return kNaN;
    int64_t lo = 0, hi = n - 1;
    if (hint >= 0 && hint < n) {
        if (static_cast<double>(X[hint]) <= x) lo = hint;
        else hi = hint;
        // The hint was the last knot with x at or beyond it, or the first knot with x below it, so
        // the bracket has no width. Step back to the end interval on that side.
        if (hi - lo < 1) {
            lo = hint > 0 ? hint - 1 : 0;
            hi = lo + 1;
        }
    }
    // Keeps X[lo] <= x < X[hi] for queries inside the knots. A query outside them drifts to the
    // first or last interval, so testing that interval's ends is enough for limit.
    while (hi - lo > 1) {
        const int64_t k = (hi + lo) >> 1;
        if (static_cast<double>(X[k]) > x) hi = k;
        else lo = k;
    }
    const double xlo = X[lo], xhi = X[hi];
    const double h = xhi - xlo;
    if (h == 0.0) return kNaN;
    if (limit && (x < xlo || x > xhi)) return kNaN;
    // a and b are the weights of the two knots and sum to 1; the cubic terms vanish at both knots,
    // so the curve passes through Y. In the example above, x = 0.5 gives 0.5 + (-0.375 * -3) / 6 =
    // 0.6875.
    const double a = (xhi - x) / h;
    const double b = (x - xlo) / h;
    return a * Y[lo] + b * Y[hi] +
           ((a * a * a - a) * static_cast<double>(y2[lo]) + (b * b * b - b) * static_cast<double>(y2[hi])) *
               (h * h) / 6.0;
}

// Natural spline through n >= 2 points of (X, Y), evaluated at x; scratch
// for 2n doubles comes from s. Returns false when the scratch is missing.
template <class TX>
bool naturalSplineAt(const TX* X, const float* Y, int64_t n, double x, bool limit, Scratch<double>& s, double& value) {
    double* y2 = s.take(2 * n);
    if (!y2) return false;
    // One block serves both arrays: the first n doubles receive the second derivatives and the
    // rest is the solver's scratch.
    solveSecondDerivatives(X, Y, n, kNaturalSlope, kNaturalSlope, y2, y2 + n);
    value = evaluate(-1, X, Y, y2, n, x, limit);
    return true;
}

}  // namespace

int spline(const float* X, const float* Y, int64_t n, double slopeStart, double slopeEnd, float* y2) {
    if (n < 2) {
        if (n == 1) y2[0] = 0.0f;
        return -2;
    }
    // Solved in double and rounded only at the copy, so rounding to float does not feed back into
    // the elimination.
    Scratch<double> s;
    double* d = s.take(2 * n);
    if (!d) return -1;
    solveSecondDerivatives(X, Y, n, slopeStart, slopeEnd, d, d + n);
    for (int64_t i = 0; i < n; ++i) y2[i] = static_cast<float>(d[i]);
    return 0;
}

void splint(int64_t hint, const float* X, const float* Y, const float* y2, int64_t n, float* out, float x,
            bool limit) {
    *out = static_cast<float>(evaluate(hint, X, Y, y2, n, x, limit));
}

float cubic_spline_at_X(const float* X, const float* Y, int64_t n, float x, bool limit) {
    if (n < 2) return kNaN;
    Scratch<double> s;
    double value = kNaN;
    if (!naturalSplineAt(X, Y, n, x, limit, s, value)) return kNaN;
    return static_cast<float>(value);
}

float cubic_spline_at_X_log(const float* X, const float* Y, int64_t n, float x, bool logScale, bool limit) {
    if (!logScale) return cubic_spline_at_X(X, Y, n, x, limit);
    if (n < 2) return kNaN;
    // Separate from s below, whose block is overwritten by the fit while lx is still being read.
    Scratch<double> logs;
    double* lx = logs.take(n);
    if (!lx) return kNaN;
    // Knots 100, 1000, 10000 become 2, 3, 4. Zero gives minus infinity and a negative knot NaN,
    // which then spread through the fit.
    for (int64_t i = 0; i < n; ++i) lx[i] = std::log10(static_cast<double>(X[i]));
    Scratch<double> s;
    double value = kNaN;
    if (!naturalSplineAt(lx, Y, n, std::log10(static_cast<double>(x)), limit, s, value)) return kNaN;
    return static_cast<float>(value);
}

int64_t cubic_spline_aross_multipleXs(const float* X, const float* Y, int64_t n, const float* xq, float* out,
                                      int64_t m, bool limit) {
    const int64_t total = n > 0 ? n : 0;
    Scratch<float> kept;
    Scratch<double> s;
    float* kx = kept.take(2 * total);
    double* y2 = s.take(2 * total);
    if (!kx || !y2) return -1;
    float* ky = kx + total;
    int64_t count = 0;
    // Packs the finite pairs at the front of kx and ky in their original order, so the solver sees
    // a gapless knot list of count entries.
    for (int64_t i = 0; i < total; ++i) {
        if (std::isfinite(X[i]) && std::isfinite(Y[i])) {
            kx[count] = X[i];
            ky[count] = Y[i];
            ++count;
        }
    }
    if (count == 0) {
        for (int64_t k = 0; k < m; ++k) out[k] = kNaN;
        return total;
    }
    // With one pair there is nothing to solve and y2 stays unset; evaluate then returns NaN for
    // each query.
    if (count >= 2) solveSecondDerivatives(kx, ky, count, kNaturalSlope, kNaturalSlope, y2, y2 + count);
    for (int64_t k = 0; k < m; ++k) out[k] = static_cast<float>(evaluate(-1, kx, ky, y2, count, xq[k], limit));
    return total - count;
}

int cubic_spline_Segmented(float* X, const float* Y, int64_t n, const float* xq, float* out, int64_t m,
                           int64_t window, bool limit) {
    if (n < 4) return -2;
    const int64_t w = window < n ? window : n;
    if (w < 2) return -3;
    const int64_t half = w / 2;
    Scratch<double> s;
    // Taken before X is changed, so a failure here leaves the knots untouched. The fits below ask
    // for the same size and get this block back.
    if (!s.take(2 * w)) return -1;

    for (int64_t i = 0; i < n; ++i) {
        // Ties are compared with X[i] as already raised by earlier passes. Knots 0, 0, 0, 1 become
        // 0, 1e-6, 2e-6, 1 while i = 0, and the later passes find no tie.
        for (int64_t k = 1; k <= 5 && i + k < n; ++k) {
            if (X[i + k] != X[i]) continue;
            float raised = static_cast<float>(static_cast<double>(X[i + k]) + static_cast<double>(k) * 1e-6);
            // Far from 0 the increment is below the float spacing; step k
            // representable values up instead, so the tie is still broken.
            if (!(raised > X[i])) {
                raised = X[i];
                for (int64_t step = 0; step < k; ++step)
                    raised = std::nextafter(raised, std::numeric_limits<float>::infinity());
            }
            X[i + k] = raised;
        }
    }

    // Carried from query to query, which is why the result depends on the order of xq.
    int64_t centre = half;
    for (int64_t q = 0; q < m; ++q) {
        const float x = xq[q];
        int64_t start;
        if (x < X[half]) {
            centre = half;
            start = 0;
        } else if (x > X[n - w]) {
            centre = n - half - 1;
            start = n - w;
        } else {
            // Moves at most one knot per query. With knots 0 to 9 and w = 4, a query at 2.5 moves
            // the centre from 2 to 3 and fits knots 1 to 4; the next at 3.5 fits knots 2 to 5.
            if (x > X[centre] && centre < n - 1) ++centre;
            start = centre - half;
        }
        // Queries out of the expected order must not move the window off the data.
        if (start < 0) start = 0;
        if (start > n - w) start = n - w;
        double value = kNaN;
        // limit is tested against the ends of this window, not of all X, so a query the window has
        // not caught up with gives NaN.
        if (!naturalSplineAt(X + start, Y + start, w, x, limit, s, value)) return -1;
        out[q] = static_cast<float>(value);
    }
    return 0;
}

}  // namespace orvo
