/*
 * Loops over float arrays that turn sampled curves and phases into slopes, continuous or folded
 * phase, linear amplitudes, mirrored differences and blends. The routines share no state and work
 * only in arrays the caller supplies. Two of them form a pair: findCorrespondingNegatedIndicies
 * writes the mirror indices that subtractCorrespondingValues reads, and its -1 for no mirror comes
 * out there as NaN.
 */
#include "numeric/sample_utils.h"

#include <cmath>
#include <limits>

namespace orvo {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

void Differentiate(const float* s, float* d, int64_t n) {
    if (n <= 0) return;
    if (n == 1) {
        d[0] = 0.0f;
        return;
    }
    // Samples are read ahead of the writes so that d may overlay s.
    float prev = s[0];
    float cur = s[1];
    d[0] = (std::isfinite(prev) && std::isfinite(cur)) ? cur - prev : 0.0f;
    // With n = 2 this loop does not run and both ends get s[1] - s[0]. Samples 1, 2, 4 give 1,
    // 1.5, 2.
    for (int64_t i = 1; i < n - 1; ++i) {
        const float next = s[i + 1];
        d[i] = (std::isfinite(prev) && std::isfinite(cur) && std::isfinite(next))
                   ? ((cur - prev) + (next - cur)) * 0.5f
                   : 0.0f;
        prev = cur;
        cur = next;
    }
    d[n - 1] = (std::isfinite(prev) && std::isfinite(cur)) ? cur - prev : 0.0f;
}

void DifferentiateFD(const float* s, double* d, int64_t n) {
    if (n <= 0) return;
    if (n == 1) {
        d[0] = 0.0;
        return;
    }
    d[0] = static_cast<double>(s[1] - s[0]);
    for (int64_t i = 1; i < n - 1; ++i) {
        // s[i - 1] is read again after d[i - 1] was written, so unlike in Differentiate the output
        // must not overlay s.
        const float back = s[i] - s[i - 1];
        const float ahead = s[i + 1] - s[i];
        d[i] = (static_cast<double>(back) + static_cast<double>(ahead)) * 0.5;
    }
    d[n - 1] = static_cast<double>(s[n - 1] - s[n - 2]);
}

void unwrap(const float* s, float* d, float L, int64_t n) {
    if (n <= 0) return;
    const double period = 2.0 * static_cast<double>(L);
    float prev = s[0];
    double running = prev;
    d[0] = prev;
    for (int64_t i = 1; i < n; ++i) {
        const float cur = s[i];
        // The step is taken between the wrapped samples, not from the running value. With L = 0.5,
        // going from 0.4 to -0.4 is a step of -0.8 that falls through 0, so running gains 0.2 and
        // reaches 0.6.
        const double step = static_cast<double>(cur) - prev;
        if (std::fabs(step) <= L) running += step;
        else if (cur < 0.0f && 0.0f < prev) running += step + period;
        else if (cur > 0.0f && 0.0f > prev) running += step - period;
        d[i] = static_cast<float>(running);
        // prev moves on even when no branch took the step, so a rejected jump is left out for good
        // and the next step starts from the new sample.
        prev = cur;
    }
}

void fold(float* v, float L, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if (v[i] > L) v[i] = 2.0f * L - v[i];
        else if (v[i] < -L) v[i] = -2.0f * L - v[i];
    }
}

void dBtoPa(float* v, float r, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::pow(10.0, static_cast<double>(v[i]) / static_cast<double>(r)));
}

void findCorrespondingNegatedIndicies(const float* v, int64_t n, int64_t* index) {
    if (n <= 0) return;
    // The values must ascend at the start: a negative first spacing makes the tolerance negative
    // and nothing matches. For -1, 0, 1 the tolerance is 0.5 and the indices are 2, 1, 0.
    const float tolerance = n >= 2 ? (v[1] - v[0]) / 2.0f : 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        index[i] = -1;
        for (int64_t j = 0; j < n; ++j) {
            if (std::fabs(v[i] + v[j]) <= tolerance) {
                index[i] = j;
                break;
            }
        }
    }
}

void subtractCorrespondingValues(const float* a, const float* b, const int64_t* index, float* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const int64_t j = index[i];
        out[i] = (j >= 0 && j < n) ? a[i] - b[j] : kNaN;
    }
}

void IndexTwoArrays(float t, const float* a, float* ta, const float* b, float* tb, float* out, int64_t n) {
    const float rest = 1.0f - t;
    for (int64_t i = 0; i < n; ++i) {
        ta[i] = t * a[i];
        tb[i] = rest * b[i];
        out[i] = ta[i] + tb[i];
    }
}

bool approx_equal_f(float a, float b, float tol) {
    return b - tol <= a && a <= b + tol;
}

}  // namespace orvo
