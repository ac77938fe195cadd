#include "numeric/interpolation.h"

#include <cmath>
#include <limits>

namespace orvo {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Input position of output sample k on a uniform grid, in input samples.
double uniformPosition(int64_t k, double dIn, double dOut) {
    return static_cast<double>(k) * dOut / dIn;
}

// Output sample k of an explicit-X grid, formed in single precision.
float explicitPosition(const float* X, int64_t k, double delta) {
    return static_cast<float>(X[0] + static_cast<double>(k) * delta);
}

// The (index, fraction) of x in the interval X[i-1]..X[i], as inputXsearch
// reports it.
XSearch intervalFraction(const float* X, int64_t i, float x, bool lower, bool logScale) {
    double xv = x, lo = X[i - 1], hi = X[i];
    if (logScale) {
        xv = std::log10(xv);
        lo = std::log10(lo);
        hi = std::log10(hi);
    }
    if (lower) return {i - 1, static_cast<float>((xv - lo) / (hi - lo))};
    return {i, static_cast<float>((xv - hi) / (hi - lo))};
}

}  // namespace

XSearch inputXsearch(const float* X, float x, int64_t n, bool lower, bool logScale) {
    for (int64_t i = 1; i < n; ++i) {
        if (X[i - 1] <= x && x < X[i]) return intervalFraction(X, i, x, lower, logScale);
    }
    return {0, 0.0f};
}

float LinearInterpolation_XScaled(int64_t k, const float* Y, int64_t n, float endValue, double dIn, double dOut) {
    if (n <= 0) return kNaN;
    const double p = uniformPosition(k, dIn, dOut);
    if (std::isnan(p)) return kNaN;
    if (p < 0) return Y[0];
    const double last = static_cast<double>(n - 1);
    if (p > last) return endValue;
    if (p == last) return Y[n - 1];
    const auto i = static_cast<int64_t>(std::floor(p));
    return static_cast<float>(Y[i] + (static_cast<double>(Y[i + 1]) - Y[i]) * (p - static_cast<double>(i)));
}

float LinearInterpolation_MonotonicXVals(int64_t k, const float* Y, const float* X, int64_t n, double delta,
                                         bool logScale) {
    if (n <= 0) return kNaN;
    const float x = explicitPosition(X, k, delta);
    if (std::isnan(x)) return kNaN;
    if (x < X[0]) return Y[0];
    if (x >= X[n - 1]) return Y[n - 1];
    const XSearch s = inputXsearch(X, x, n, true, logScale);
    return static_cast<float>(Y[s.index] + (static_cast<double>(Y[s.index + 1]) - Y[s.index]) * s.fraction);
}

double getParabolaAt(const float* Y, int64_t c, double d) {
    const double d2 = d * d;
    return 0.5 * ((d2 - d) * Y[c - 1] + 2.0 * (1.0 - d2) * Y[c] + (d2 + d) * Y[c + 1]);
}

float QuadraticInterpolation_XScaled(int64_t k, const float* Y, int64_t n, float endValue, double dIn,
                                     double dOut) {
    if (n <= 0) return kNaN;
    const double p = uniformPosition(k, dIn, dOut);
    if (std::isnan(p)) return kNaN;
    if (p < 0) return Y[0];
    if (p > static_cast<double>(n - 1)) return endValue;
    // Too few samples for a parabola: p is then 0 (n = 1) or inside 0..1.
    if (n == 1) return Y[0];
    if (n == 2) return static_cast<float>(Y[0] + (static_cast<double>(Y[1]) - Y[0]) * p);

    const auto i = static_cast<int64_t>(std::floor(p));
    if (i <= 0) return static_cast<float>(getParabolaAt(Y, 1, p - 1.0));
    if (i >= n - 2) {
        // The parabola through samples c - 2, c - 1, c; c is kept at 2 or
        // above so that, with three samples and p = 1, the samples read stay
        // 0..2 (the parabola's value there is y[1] either way).
        auto c = static_cast<int64_t>(std::ceil(p));
        if (c < 2) c = 2;
        return static_cast<float>(getParabolaAt(Y, c - 1, p - static_cast<double>(c) + 1.0));
    }
    if (p == static_cast<double>(i)) return Y[i];
    const double d1 = p - static_cast<double>(i);
    const double d2 = p - static_cast<double>(i + 1);
    return static_cast<float>((1.0 - std::fabs(d1)) * getParabolaAt(Y, i, d1) +
                              (1.0 - std::fabs(d2)) * getParabolaAt(Y, i + 1, d2));
}

float QuadraticInterpolation_MonotonicXVals(int64_t k, const float* Y, const float* X, int64_t n, double delta,
                                            bool logScale) {
    if (n <= 0) return kNaN;
    return QuadraticInterpolation_AtX(Y, X, n, explicitPosition(X, k, delta), logScale);
}

float QuadraticInterpolation_AtX(const float* Y, const float* X, int64_t n, float x, bool logScale) {
    if (n <= 0 || std::isnan(x)) return kNaN;
    if (x < X[0]) return Y[0];
    if (x >= X[n - 1]) return Y[n - 1];
    const XSearch s = inputXsearch(X, x, n, true, logScale);
    const int64_t i = s.index;
    const double t = s.fraction;
    if (t == 0.0) return Y[i];
    const double t2 = t * t;
    if (i == 0) {
        // The left neighbour of sample 0 is taken to be sample 0 itself.
        return static_cast<float>(0.5 * ((t2 - t) * Y[0] + 2.0 * (1.0 - t2) * Y[0] + (t2 + t) * Y[1]));
    }
    const double q1 = getParabolaAt(Y, i, t);
    if (i >= n - 2) return static_cast<float>(q1);
    // The same interval seen from its upper end, as the search without the
    // lower flag reports it (index i + 1, fraction t - 1); it is the interval
    // just found, so it is not searched again.
    const XSearch su = intervalFraction(X, i + 1, x, false, logScale);
    const double u = su.fraction;
    const double q2 = getParabolaAt(Y, su.index, u);
    return static_cast<float>((1.0 - std::fabs(t)) * q1 + (1.0 - std::fabs(u)) * q2);
}

float interpolatedY(float x, float p0, float p1, float p2) {
    // Position x + 1 among the samples 0, 1, 2, rounded to single precision;
    // the offset from the centre sample is what remains of it.
    const float position = x + 1.0f;
    const double a = static_cast<double>(position - 1.0f);
    const double a2 = a * a;
    return static_cast<float>(0.5 * ((a2 - a) * p0 + 2.0 * (1.0 - a2) * p1 + (a2 + a) * p2));
}

}  // namespace orvo
