/*
 * Builds per-bin gain or phase curves and applies them to a channel through its spectrum.
 * getSpectralCurve turns knots, per-bin values or polynomial coefficients into N/2 ratios or
 * radians, converting units before it interpolates. doSpectralScaleShift takes such arrays as
 * scale and shift, runs a forward DFT, can report magnitude and phase, multiplies the bins and
 * transforms back into the same samples. Both must work with the same N, because the arrays are
 * indexed by bin.
 */
#include "spectral/scale_shift.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "numeric/interpolation.h"
#include "numeric/splines.h"

namespace orvo {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A knot value converted to a ratio or to radians; f is the frequency it
// belongs to (a delay becomes a phase there, below 1 Hz counted as 1 Hz).
double convertValue(const SpectralCurve& c, double v, double f) {
    if (!c.phase) return c.units == kCurveDecibels ? std::pow(10.0, v / 20.0) : v;
    if (c.units == kCurveCycles) return v * kTwoPi;
    // A delay of 2 ms at 250 Hz is half a cycle and gives pi.
    if (c.units == kCurveDelayMs) return v * kTwoPi / 1000.0 * std::max(f, 1.0);
    return v;
}

double knotFrequency(const SpectralCurve& c, int64_t i, double spacing) {
    return c.freqs ? double(c.freqs[i]) : double(i) * spacing;
}

}  // namespace

// values[0] and values[1] are the exclusive frequency limits of a polynomial curve, not
// coefficients; with fewer than two values no bin is covered.
bool polynomialCovers(const SpectralCurve& curve, int64_t k, double df) {
    const double f = double(k) * df;
    return curve.count >= 2 && curve.values[0] < f && f < curve.values[1];
}

int getSpectralCurve(const SpectralCurve& c, int64_t n, double fs, float* out) {
    const int64_t half = n / 2, count = c.count;
    const float neutral = c.phase ? 0.0f : 1.0f;
    // Puts the last bin, N/2 - 1, exactly at fs / 2: with fs = 8 and N = 10, bins 0 to 4 lie at 0
    // to 4 Hz. The polynomial and quadratic cases use fs / N instead.
    const double binHz = fs / double(n - 2);                          // k fs / (N - 2)
    const double spacing = count > 1 ? fs / 2 / double(count - 1) : 0;  // knots without frequencies
    // Bins that a polynomial does not cover, and the whole curve in mode None, keep this fill.
    std::fill(out, out + half, neutral);
    try {
        switch (c.mode) {
        case CurveMode::None: return 0;
        case CurveMode::PerBin:
            for (int64_t k = 0; k < half; ++k) out[k] = float(convertValue(c, c.values[k], double(k) * binHz));
            return 0;
        case CurveMode::Polynomial: {
            const double df = fs / double(n);
            for (int64_t k = 0; k < half; ++k) {
                if (!polynomialCovers(c, k, df)) continue;
                const double f = double(k) * df;
                double p = 0;
                // Horner's rule from the highest power down to values[5], the constant term. With
                // values[5] = 1, values[6] = 0.5 and f = 2 the sum is 2.
                for (int64_t j = count - 1; j >= 5; --j) p = p * f + double(c.values[j]);
                out[k] = float(convertValue(c, p, f));
            }
            return 0;
        }
        case CurveMode::Linear: {
            // Break points in bins: frequencies at k fs / (N - 2), neutral
            // points at the ends a table does not reach.
            std::vector<float> pos, val;
            const bool addFirst = c.freqs && c.freqs[0] != 0;
            const bool addLast = c.freqs && double(c.freqs[count - 1]) != fs / 2;
            if (addFirst) {
                pos.push_back(0);
                val.push_back(neutral);
            }
            for (int64_t i = 0; i < count; ++i) {
                const double f = knotFrequency(c, i, spacing);
                // Without frequencies the knots spread evenly over the bins: 3 knots on 9 bins
                // fall at 0, 4 and 8.
                const double p = c.freqs ? std::round(f / binHz)
                                         : (count > 1 ? std::round(double(i) * double(half - 1) / double(count - 1)) : 0);
                pos.push_back(float(p));
                val.push_back(float(convertValue(c, c.values[i], f)));
            }
            if (addLast) {
                pos.push_back(float(half - 1));
                val.push_back(neutral);
            }
            const size_t m = pos.size();
            // Inner knots that round to the same bin are pushed up by one: 0, 3, 3, 3, 8 becomes
            // 0, 3, 4, 5, 8.
            for (size_t i = 1; i + 1 < m; ++i)
                if (!(pos[i] > pos[i - 1])) pos[i] = pos[i - 1] + 1;
            // The last point keeps its place, so a clash there moves its neighbour down: 0, 3, 8,
            // 8 becomes 0, 3, 7, 8.
            if (m >= 2 && !(pos[m - 2] < pos[m - 1])) pos[m - 2] = pos[m - 1] - 1;
            vgenp(val.data(), pos.data(), int64_t(m), out, half);
            return 0;
        }
        case CurveMode::Spline: {
            std::vector<float> xs, ys, xq(static_cast<size_t>(half));
            const double first = knotFrequency(c, 0, spacing), last = knotFrequency(c, count - 1, spacing);
            // Neutral points at 0 and fs / 2 close the ends a table leaves open, so bins there are
            // interpolated, not extrapolated. They join values that are already converted.
            if (first > 0) {
                xs.push_back(0);
                ys.push_back(neutral);
            }
            for (int64_t i = 0; i < count; ++i) {
                const double f = knotFrequency(c, i, spacing);
                xs.push_back(float(f));
                ys.push_back(float(convertValue(c, c.values[i], f)));
            }
            if (last < fs / 2) {
                xs.push_back(float(fs / 2));
                ys.push_back(neutral);
            }
            for (int64_t k = 0; k < half; ++k) xq[size_t(k)] = float(double(k) * binHz);
            if (cubic_spline_aross_multipleXs(xs.data(), ys.data(), int64_t(xs.size()), xq.data(), out, half, false) < 0)
                return 1;
            return 0;
        }
        case CurveMode::Quadratic: {
            std::vector<float> ys(static_cast<size_t>(count));
            // No neutral ends are added here, and knots without frequencies lie c.delta apart
            // instead of being spread up to fs / 2.
            for (int64_t i = 0; i < count; ++i)
                ys[size_t(i)] = float(convertValue(c, c.values[i], knotFrequency(c, i, c.delta)));
            const double df = fs / double(n);
            for (int64_t k = 0; k < half; ++k)
                out[k] = c.freqs ? QuadraticInterpolation_AtX(ys.data(), c.freqs, count, float(double(k) * df), false)
                                 : QuadraticInterpolation_XScaled(k, ys.data(), count, ys[size_t(count - 1)], c.delta, df);
            return 0;
        }
        }
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// x is written only after both DFTs have succeeded, so a return of 1 leaves it as it came in.
// Fewer than N rows are zero-padded; rows beyond N are not touched.
int doSpectralScaleShift(const DFTSetup* forward, const DFTSetup* inverse, float* x, int64_t rows,
                         const float* scale, const float* shift, float* magnitude, float* phase) {
    const int64_t n = dftSetupLength(forward), half = n / 2;
    std::unique_ptr<float[]> work(new (std::nothrow) float[size_t(n)]());
    if (!work) return 1;
    float* re = work.get();
    float* im = re + half;
    const int64_t count = std::min(rows, n);
    for (int64_t i = 0; i + 1 < count; i += 2) {
        re[i / 2] = x[i];
        im[i / 2] = x[i + 1];
    }
    if (count % 2) re[count / 2] = x[count - 1];
    if (dftExecute(forward, re, im, re, im) != 0) return 1;
    // The packed output carries 2 X[k]; bin 0 holds 2 X[0] and 2 X[N/2].
    if (magnitude || phase) {
        // Taken before the curves are applied. The 0.5 removes the factor 2, which has no effect
        // on the angle.
        for (int64_t k = 0; k < half; ++k) {
            if (magnitude) magnitude[k] = float(0.5 * std::hypot(double(re[k]), double(im[k])));
            if (phase) phase[k] = float(std::atan2(double(im[k]), double(re[k])));
        }
    }
    // Without a curve the channel keeps its samples exactly.
    if (!scale && !shift) return 0;
    // DC and Nyquist are both real and share scale[0]. shift[0] is not used, because rotating the
    // pair as one complex number would mix the two.
    if (scale) {
        re[0] *= scale[0];
        im[0] *= scale[0];
    }
    // Scaling the magnitude and adding to the phase is multiplying by
    // scale[k] e^(i shift[k]).
    for (int64_t k = 1; k < half; ++k) {
        // A missing curve counts as gain 1 or angle 0. Scale 2 with shift pi / 2 turns 1 + 0i into
        // 0 + 2i.
        const double g = scale ? double(scale[k]) : 1.0;
        double c = g, sn = 0;
        if (shift) {
            c = g * std::cos(double(shift[k]));
            sn = g * std::sin(double(shift[k]));
        }
        const double a = re[k], b = im[k];
        re[k] = float(a * c - b * sn);
        im[k] = float(a * sn + b * c);
    }
    if (dftExecute(inverse, re, im, re, im) != 0) return 1;
    // Forward then inverse multiplies by 2N.
    const double s = 1.0 / (2.0 * double(n));
    for (int64_t i = 0; i < count; ++i) x[i] = float((i % 2 ? im[i / 2] : re[i / 2]) * s);
    return 0;
}

}  // namespace orvo
