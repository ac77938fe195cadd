/*
 * Finds envelope events between samples in two stages. Each finder first compares neighbouring
 * samples, which is cheap, and only for a candidate builds a four-sample spline on a fine grid,
 * searches it for the first matching grid points and refines the position linearly. Results go to
 * the caller's list in order of discovery until its capacity is reached; no state outlives a call.
 */
#include "cues/envelope_crossings.h"

#include <algorithm>
#include <cmath>

#include "numeric/splines.h"

namespace orvo {
namespace {

constexpr int kGrid = 21;
constexpr float kQuiet = 2e-7f;

// The grid between the midpoints around samples i and i+1.
void makeGrid(const float* t, int64_t i, float* g) {
    const float a = (t[i] - t[i - 1]) * 0.5f + t[i - 1];
    const float b = (t[i + 2] - t[i + 1]) * 0.5f + t[i + 1];
    // Dividing by kGrid rather than kGrid - 1 leaves the last point one step short of b: for times
    // 0, 1, 2, 3 the grid runs from 0.5 to about 2.4, not 2.5.
    const float h = (b - a) / kGrid;
    for (int k = 0; k < kGrid; ++k) g[k] = a + k * h;
}

// The natural spline through samples i-1 .. i+2 of y on the grid.
void splineOnGrid(const float* t, const float* y, int64_t i, const float* g, float* out) {
    cubic_spline_aross_multipleXs(t + i - 1, y + i - 1, 4, g, out, kGrid, true);
}

}  // namespace

int64_t findEnvelopeSignedCrossings_Peaks(const EnvelopeSamples& in, int peakMode, const EnvelopeCrossingList& out) {
    const int64_t n = in.n;
    if (n < 5) return 0;
    const float* t = in.times;
    const float* v = in.levels;
    const bool peaks = peakMode == kEnvelopePeaks || peakMode == kEnvelopePeaksAndTroughs;
    const bool troughs = peakMode == kEnvelopeTroughs || peakMode == kEnvelopePeaksAndTroughs;
    int64_t count = 0;
    float g[kGrid], y[kGrid], u[kGrid];
    // These bounds keep i - 1 .. i + 2, the samples the spline reads, inside the series; with n =
    // 5 only i = 2 is tried.
    for (int64_t i = 2; i <= n - 3 && count < out.capacity; ++i) {
        // The strict comparisons mean that a plateau of equal samples, or a NaN neighbour, yields
        // no candidate.
        const bool isPeak = peaks && v[i] > v[i - 1] && v[i] > v[i + 1];
        const bool isTrough = troughs && v[i] < v[i - 1] && v[i] < v[i + 1];
        if (!isPeak && !isTrough) continue;
        makeGrid(t, i, g);
        splineOnGrid(t, v, i, g, y);
        if (in.weights) splineOnGrid(t, in.weights, i, g, u);
        int k = 1;
        for (; k <= 19; ++k) {
            if (isPeak && y[k - 1] < y[k] && y[k] > y[k + 1]) break;
            if (isTrough && y[k - 1] > y[k] && y[k] < y[k + 1]) break;
        }
        if (k > 19) continue;
        const float s1 = (y[k - 1] - y[k]) / (g[k - 1] - g[k]);
        const float s2 = (y[k] - y[k + 1]) / (g[k] - g[k + 1]);
        // The slopes have opposite signs here, so phi lies between 0 and 1: slopes of 2 before and
        // -1 after give 2 / 3, and time and level are taken that share of the way from point k to
        // k + 1.
        const float phi = s1 / (s1 - s2);
        const float tau = g[k] + phi * (g[k + 1] - g[k]);
        const float level = y[k] + phi * (y[k + 1] - y[k]);
        if (!(std::fabs(level) > kQuiet)) continue;
        out.times[count] = tau;
        out.values[count] = isPeak ? level : -level;
        // A spline can overshoot its samples, hence the clamp to the range of a weight.
        if (out.weights && in.weights) out.weights[count] = std::clamp(u[k] + phi * (u[k + 1] - u[k]), 0.0f, 1.0f);
        ++count;
    }
    return count;
}

int64_t findEnvelopeSignedCrossings_CrossAtLevel(const EnvelopeSamples& in, const float* level,
                                                 const EnvelopeCrossingList& out) {
    const int64_t n = in.n;
    if (n < 5) return 0;
    const float* t = in.times;
    const float* v = in.levels;
    int64_t count = 0;
    float g[kGrid], y[kGrid], l[kGrid];
    for (int64_t i = 2; i <= n - 3 && count < out.capacity; ++i) {
        // Rising and falling exclude each other, so at most one of the two passes below does any
        // work for a given i.
        const bool rising = level[i] > v[i] && v[i + 1] > level[i + 1];
        const bool falling = v[i] > level[i] && level[i + 1] > v[i + 1];
        for (int pass = 0; pass < 2 && count < out.capacity; ++pass) {
            const bool up = pass == 0;
            if (up ? !rising : !falling) continue;
            makeGrid(t, i, g);
            splineOnGrid(t, v, i, g, y);
            splineOnGrid(t, level, i, g, l);
            int k = 2;
            for (; k <= 20; ++k) {
                if (up && l[k - 1] > y[k - 1] && y[k] > l[k]) break;
                if (!up && y[k - 1] > l[k - 1] && l[k] > y[k]) break;
            }
            if (k > 20) continue;
            const float d0 = y[k - 1] - l[k - 1], d1 = y[k] - l[k];
            // d0 and d1 differ in sign, so the divisor is not zero: d0 = -1 and d1 = 3 put the
            // crossing a quarter of a step after point k - 1.
            const float tau = g[k - 1] + (g[k] - g[k - 1]) * d0 / (d0 - d1);
            const float value = y[k - 1] + (y[k] - y[k - 1]) * (tau - g[k - 1]) / (g[k] - g[k - 1]);
            if (!(std::fabs(value) > kQuiet)) continue;
            out.times[count] = tau;
            out.values[count] = std::fabs(value);
            if (out.weights && in.weights)
                out.weights[count] = cubic_spline_at_X(t + i - 1, in.weights + i - 1, 4, tau, true);
            ++count;
        }
    }
    return count;
}

}  // namespace orvo
