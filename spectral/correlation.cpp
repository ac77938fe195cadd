/*
 * Correlates two signal ranges in the frequency domain and locates the peak or trough of a column.
 * CorrelateDFT packs both ranges into one scratch block, multiplies their spectra, unfolds the
 * circular result into lag order, then shifts it and takes its envelope if asked. getExtremum is a
 * separate step on a column: it finds the extreme row inside a window and refines it on a finer
 * spline grid. Lengths, options and DFT setups come from the caller's spec, while scratch is
 * allocated per call.
 */
#include "spectral/correlation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "numeric/splines.h"
#include "numeric/statistics.h"

namespace orvo {

namespace {

// A length of zero or less still allocates one element, so null means only a failed allocation.
// The trailing () clears the elements, which pack relies on.
template <class T>
std::unique_ptr<T[]> zeroed(int64_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(std::max<int64_t>(n, 1))]());
}

void removeMean(float* x, int64_t n) {
    if (n <= 0) return;
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) sum += x[i];
    const float mean = float(sum / double(n));
    for (int64_t i = 0; i < n; ++i) x[i] -= mean;
}

double energy(const float* x, int64_t n) {
    double sum = 0;
    for (int64_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return sum;
}

// n samples packed into a cleared split array of the real-DFT layout.
void pack(const float* x, int64_t n, float* re, float* im) {
    for (int64_t i = 0; i + 1 < n; i += 2) {
        re[i / 2] = x[i];
        im[i / 2] = x[i + 1];
    }
    if (n % 2) re[n / 2] = x[n - 1];
}

// The column's Hilbert envelope sqrt(c^2 + q^2): the forward real DFT of
// length L (zero-padded), the bins from L/2 on cleared, a complex inverse of
// length L, q its imaginary part over -L. The packed Nyquist term enters
// with element 0, adding 2 X[L/2] / L to q.
int toEnvelope(const CorrelationSpec& spec, float* c, int64_t n) {
    const int64_t len = dftSetupLength(spec.envForward), half = len / 2;
    auto work = zeroed<float>(2 * len);
    if (!work) return 1;
    float* re = work.get();
    float* im = re + len;
    pack(c, n, re, im);   // uses the first L/2 of each array
    if (dftExecute(spec.envForward, re, im, re, im) != 0) return 1;
    std::fill(re + half, re + len, 0.0f);
    std::fill(im + half, im + len, 0.0f);
    if (dftExecute(spec.envInverse, re, im, re, im) != 0) return 1;
    const double scale = -1.0 / double(len);
    for (int64_t i = 0; i < n; ++i) {
        const double q = im[i] * scale;
        c[i] = float(std::sqrt(double(c[i]) * c[i] + q * q));
    }
    return 0;
}

}  // namespace

int CorrelateDFT(const CorrelationSpec& spec, float* x1, float* x2, double delay, float* out) {
    const int64_t len = dftSetupLength(spec.forward), half = len / 2;
    const int64_t lags = spec.lags, mid = (lags + 1) / 2;   // M
    if (spec.removeMean) {
        removeMean(x1, spec.m);
        removeMean(x2, spec.l);
    }
    // Four arrays of L/2 floats each. Their cleared tails are the zero padding; L must be at least
    // E, or positive and negative lags would wrap onto each other.
    auto work = zeroed<float>(2 * len);
    if (!work) return 1;
    float* re1 = work.get();
    float* im1 = re1 + half;
    float* re2 = re1 + len;
    float* im2 = re2 + half;
    pack(x1, spec.m, re1, im1);
    pack(x2, spec.l, re2, im2);
    if (dftExecute(spec.forward, re1, im1, re1, im1) != 0 || dftExecute(spec.forward, re2, im2, re2, im2) != 0)
        return 1;
    // conj(S1) S2; element 0 holds the real DC and Nyquist terms apart.
    const float dc = re1[0] * re2[0], nyquist = im1[0] * im2[0];
    // With 1 + 2i and 3 + 4i the result is 11 - 2i. The parts are copied first because re1[k] is
    // overwritten before im1[k] is formed.
    for (int64_t k = 1; k < half; ++k) {
        const float a = re1[k], b = im1[k], c = re2[k], d = im2[k];
        re1[k] = a * c + b * d;
        im1[k] = a * d - b * c;
    }
    re1[0] = dc;
    im1[0] = nyquist;
    if (dftExecute(spec.inverse, re1, im1, re1, im1) != 0) return 1;
    // r[k] = sum_n x1[n] x2[n + k], circular over the DFT length.
    double scale = 1.0 / (4.0 * double(len));
    if (spec.normalise) scale /= std::sqrt(energy(x1, spec.m) * energy(x2, spec.l));
    auto r = [&](int64_t k) { return float((k % 2 ? im1[k / 2] : re1[k / 2]) * scale); };
    // Lags up to 0 come from the start of r, positive lags from its wrapped end. With M = 3 the
    // rows take r(2), r(1), r(0), r(L - 1), r(L - 2), which are lags -2 to 2.
    for (int64_t i = 0; i < mid; ++i) out[i] = r(mid - 1 - i);
    for (int64_t i = mid; i < lags; ++i) out[i] = r(len - 1 - (i - mid));

    if (!std::isnan(delay)) {
        const double d = std::trunc(delay);
        // Compared in double, so an infinite or huge delay clears the column and is never
        // converted to an integer.
        if (std::fabs(d) >= double(lags)) {
            std::fill(out, out + lags, 0.0f);
        } else if (d > 0) {
            const int64_t s = int64_t(d);
            std::copy(out + s, out + lags, out);
            std::fill(out + lags - s, out + lags, 0.0f);
        } else if (d < 0) {
            const int64_t s = int64_t(-d);
            // Copied from the end, because a forward copy would overwrite overlapping rows before
            // they are read.
            std::copy_backward(out, out + lags - s, out + lags);
            std::fill(out, out + s, 0.0f);
        }
    }
    if (spec.envelope && toEnvelope(spec, out, lags)) return 1;
    return 0;
}

Extremum getExtremum(const float* column, int64_t n, double x0, double dx, double lo, double hi, int points,
                     bool maximum) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    Extremum none{kNaN, kNaN};
    const double a = std::fmin(lo, hi), b = std::fmax(lo, hi);
    // fmin and fmax drop a NaN operand, so lo and hi are tested themselves, not a and b.
    if (std::isnan(lo) || std::isnan(hi) || n <= 0) return none;
    // Rows g .. h - 1, formed in double and kept inside 0 .. n.
    double g = a > x0 ? std::floor((a - x0) / dx) : 0;
    double h = b < x0 + double(n) * dx ? std::floor((b - x0) / dx) : double(n);
    // For x0 = -4, dx = 1, n = 9 and a window of -1 to 2, g is 3 and h is 6: rows 3 to 5 are
    // searched.
    g = std::clamp(g, 0.0, double(n));
    h = std::clamp(h, 0.0, double(n));
    if (!(g < h)) return none;
    const int64_t first = int64_t(g), count = int64_t(h) - first;
    float value = 0;
    int64_t index = -1;
    if (maximum ? maxInd_f(column + first, count, &value, &index) : minInd_f(column + first, count, &value, &index))
        return none;
    const int64_t k = first + index;
    if (n < 7) return {x0 + double(k) * dx, double(column[k])};

    // Keeps all seven rows inside the column: with n = 9, k = 8 gives centre 5 and rows 2 to 8.
    // They may reach outside the lag window.
    const int64_t centre = std::clamp<int64_t>(k, 3, n - 4);
    float xs[7], ys[7];
    for (int q = 0; q < 7; ++q) {
        xs[q] = float(x0 + double(centre - 3 + q) * dx);
        ys[q] = column[centre - 3 + q];
    }
    auto xq = zeroed<float>(points), yq = zeroed<float>(points);
    if (!xq || !yq) return none;
    // points must be at least 2. With dx = 1 and 41 points the step is 4 / 40 = 0.1.
    const double step = (double(xs[5]) - double(xs[1])) / double(points - 1);
    for (int q = 0; q < points; ++q) xq[size_t(q)] = float(double(xs[1]) + q * step);
    if (cubic_spline_aross_multipleXs(xs, ys, 7, xq.get(), yq.get(), points, true) < 0) return none;
    Extremum best = none;
    for (int q = 0; q < points; ++q) {
        const double y = yq[size_t(q)];
        if (std::isnan(y)) continue;
        // A NaN best means nothing has been taken yet; the strict comparison keeps the first of
        // equal values.
        if (std::isnan(best.value) || (maximum ? y > best.value : y < best.value)) best = {double(xq[size_t(q)]), y};
    }
    return best;
}

}  // namespace orvo
