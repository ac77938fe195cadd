#include "spectral/octave_smooth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace orvo {

namespace {

// round(x) as an index, clamped to lo .. hi in double before the conversion
// (NaN goes to lo), so that no out-of-range value is ever converted.
int64_t roundedIndex(double x, int64_t lo, int64_t hi) {
    const double r = std::round(x);
    if (!(r > double(lo))) return lo;
    if (r >= double(hi)) return hi;
    return int64_t(r);
}

// Exact sum of two doubles as a value and its rounding error.
inline void twoSum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

}  // namespace

double getOctaveBandFactor(double denominator) { return std::pow(10.0, 3.0103 / (10.0 * denominator)); }

int doOctaveSmooth(const float* v, float* out, int64_t n, double bandFactor, double x0, double delta,
                   OctaveSmoothScratch& s) {
    if (n <= 0) return 0;
    // Counts of NaN and infinities are kept only for a column that has any.
    bool allFinite = true;
    for (int64_t i = 0; i < n && allFinite; ++i) allFinite = std::isfinite(v[i]);
    try {
        s.sumHi.resize(size_t(n) + 1);
        s.sumLo.resize(size_t(n) + 1);
        if (!allFinite) {
            s.nan.resize(size_t(n) + 1);
            s.posInf.resize(size_t(n) + 1);
            s.negInf.resize(size_t(n) + 1);
        }
        if (out == v) s.copy.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    double* hi = s.sumHi.data();
    double* lo = s.sumLo.data();

    // Running sums of the finite values, compensated: hi + lo is the exact
    // sum to about 2^-106 of its size.
    hi[0] = lo[0] = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double x = v[i];
        double sum, err;
        twoSum(hi[i], std::isfinite(x) ? x : 0.0, sum, err);
        hi[i + 1] = sum;
        lo[i + 1] = lo[i] + err;
    }
    int64_t* cNan = allFinite ? nullptr : s.nan.data();
    int64_t* cPos = allFinite ? nullptr : s.posInf.data();
    int64_t* cNeg = allFinite ? nullptr : s.negInf.data();
    if (!allFinite) {
        cNan[0] = cPos[0] = cNeg[0] = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double x = v[i];
            cNan[i + 1] = cNan[i] + (std::isnan(x) ? 1 : 0);
            cPos[i + 1] = cPos[i] + (x == std::numeric_limits<double>::infinity() ? 1 : 0);
            cNeg[i + 1] = cNeg[i] + (x == -std::numeric_limits<double>::infinity() ? 1 : 0);
        }
    }
    // An empty band takes a value as it came in, which smoothing in place
    // may already have overwritten.
    const float* in = v;
    if (out == v) {
        std::copy(v, v + n, s.copy.data());
        in = s.copy.data();
    }
    const double top = x0 + double(n) * delta;
    for (int64_t i = 0; i < n; ++i) {
        const double f = x0 + double(i) * delta;
        const int64_t k = roundedIndex((std::max(0.0, f / bandFactor) - x0) / delta, 0, n - 1);
        const int64_t j = roundedIndex((std::min(top, bandFactor * f) - x0) / delta, -1, n - 1);
        double mean;
        if (j >= k) {
            const int64_t nans = allFinite ? 0 : cNan[j + 1] - cNan[k];
            const int64_t pos = allFinite ? 0 : cPos[j + 1] - cPos[k];
            const int64_t neg = allFinite ? 0 : cNeg[j + 1] - cNeg[k];
            if (nans > 0 || (pos > 0 && neg > 0))
                mean = std::numeric_limits<double>::quiet_NaN();
            else if (pos > 0)
                mean = std::numeric_limits<double>::infinity();
            else if (neg > 0)
                mean = -std::numeric_limits<double>::infinity();
            else
                mean = ((hi[j + 1] - hi[k]) + (lo[j + 1] - lo[k])) / double(j - k + 1);
        } else {
            // The point below the band's lower end, inside the column.
            const int64_t below = std::max<int64_t>(k - 1, 0);
            mean = in[below];
        }
        out[i] = float(mean);
    }
    return 0;
}

}  // namespace orvo
