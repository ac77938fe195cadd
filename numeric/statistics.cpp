#include "numeric/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/abort.h"
#include "numeric/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvo {

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

// True when a row-mode slice must not be computed (the guard).
bool rowGuarded(const StatsSlice& s) {
    if (!s.rowMode) return false;
    return s.index < s.first || s.index >= s.end || s.index < 0 || s.index >= s.rows;
}

// Calls f(offset) for every element of the slice, in slice order. The caller
// has already applied the row-mode guard.
// Stops early when the user aborts (the operation then fails).
template <class F>
void forEachInSlice(const StatsSlice& s, F&& f) {
    AbortPoll abort;
    if (s.rowMode) {
        for (int64_t k = 0; k < s.cols; ++k) {
            if ((k & 4095) == 0 && abort.due(4096)) return;
            f(s.index + k * s.rows);
        }
        return;
    }
    const int64_t base = s.index * s.rows;
    const int64_t first = std::max<int64_t>(s.first, 0);
    const int64_t end = std::min<int64_t>(s.end, s.rows);
    for (int64_t r = first; r < end; ++r) {
        if (((r - first) & 4095) == 0 && abort.due(4096)) return;
        f(base + r);
    }
}

bool insideLimits(float v, double lo, double hi) {
    return std::isfinite(v) && double(v) > lo && double(v) < hi;
}

}  // namespace

// ---------------------------------------------------------------------------
// Descriptive statistics.

namespace {

// What WaveStats writes from the sums of the counted values.
void finishSums(double sum, double sum2, int64_t n, bool getSkew, bool getKurt, DescriptiveStats* out) {
    out->n = n;
    if (n == 0) {
        out->mean = out->sd = out->rms = kNaNf;
        if (getSkew) out->skew = kNaNf;
        if (getKurt) out->kurt = kNaNf;
        return;
    }
    const double mean = sum / double(n);
    const double var = std::max(sum2 / double(n) - mean * mean, 0.0);
    out->mean = float(mean);
    out->sd = float(std::sqrt(var));
    out->rms = float(std::sqrt(sum2 / double(n)));
}

void finishMoments(double s3, double s4, int64_t n, bool getSkew, bool getKurt, DescriptiveStats* out) {
    if (getSkew) out->skew = float(double(float(s3)) / double(n));
    if (getKurt) out->kurt = float(s4 / double(n) - 3.0);
}

// What WaveStats_Weighted writes from the moments and the sum Q of w v^2.
void finishWeighted(const WeightedMoments& m, double Q, bool getRMS, bool getSkew, bool getKurt,
                    DescriptiveStats* out) {
    const int64_t n = m.n;
    out->n = n;
    out->weightSum = m.W;
    out->mean = float(m.mean);
    out->sd = n ? float(std::sqrt(m.variance())) : kNaNf;
    if (getRMS) out->rms = n ? float(std::sqrt(Q / m.W)) : kNaNf;
    if (n == 0) {
        if (getSkew) out->skew = kNaNf;
        if (getKurt) out->kurt = kNaNf;
    }
}

void finishWeightedMoments(double s3, double s4, double W, bool getSkew, bool getKurt, DescriptiveStats* out) {
    if (getSkew) out->skew = float(double(float(s3)) / W);
    if (getKurt) out->kurt = float(s4 / W - 3.0);
}

}  // namespace

void WaveStats(const float* values, StatsSlice slice, double lo, double hi, bool getSkew,
               bool getKurt, DescriptiveStats* out) {
    if (rowGuarded(slice)) {
        out->mean = out->sd = out->rms = kNaNf;
        if (getSkew) out->skew = kNaNf;
        if (getKurt) out->kurt = kNaNf;
        out->n = -1;
        return;
    }
    double sum = 0, sum2 = 0;
    int64_t n = 0;
    forEachInSlice(slice, [&](int64_t o) {
        const float v = values[o];
        if (!insideLimits(v, lo, hi)) return;
        sum += v;
        sum2 += double(v) * v;
        ++n;
    });
    finishSums(sum, sum2, n, getSkew, getKurt, out);
    if (n == 0 || (!getSkew && !getKurt)) return;

    // The standardised terms use the single-precision mean and deviation.
    const float m = out->mean, sd = out->sd;
    double s3 = 0, s4 = 0;
    forEachInSlice(slice, [&](int64_t o) {
        const float v = values[o];
        if (!insideLimits(v, lo, hi)) return;
        const float z = (v - m) / sd;
        const float z2 = z * z;
        s3 += z2 * z;
        s4 += z2 * z2;
    });
    finishMoments(s3, s4, n, getSkew, getKurt, out);
}

#if defined(__x86_64__)

// The grouped kernel is compiled for AVX2 alone (no FMA, so no multiply-add
// is fused and each lane rounds as the scalar code does) and chosen at run
// time.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

// Rows per poll of the abort flag and per stretch of four contiguous sets
// read together.
constexpr int64_t kGroupRows = 1024;

// Lanes of vector k at row i: four floats, transposed from four contiguous
// sets four rows at a time by the caller, or read side by side.
struct GroupReader {
    const float* const* first;
    const float* const* weights;   // the weights' lanes, laid out as the values; null without
    int64_t stride;
    bool adjacent;   // set j + 1 starts one float after set j (and stride > 1)
};

__attribute__((target("avx2"), always_inline)) inline __m128 lanesAt(const float* const* lanes, const GroupReader& g,
                                                                    int k, int64_t i) {
    const float* const* p = lanes + 4 * k;
    if (g.adjacent) return _mm_loadu_ps(p[0] + i * g.stride);
    return _mm_set_ps(p[3][i * g.stride], p[2][i * g.stride], p[1][i * g.stride], p[0][i * g.stride]);
}

__attribute__((target("avx2"), always_inline)) inline void rows4(const float* const* p, int64_t i, __m128 r[4]) {
    r[0] = _mm_loadu_ps(p[0] + i);
    r[1] = _mm_loadu_ps(p[1] + i);
    r[2] = _mm_loadu_ps(p[2] + i);
    r[3] = _mm_loadu_ps(p[3] + i);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
}

// Calls f(k, x, w) for rows i = begin .. end - 1, every vector k at a row
// before the next row: x the four lanes' values, w their weights (0
// without). Four contiguous sets are read four rows at a time, transposed.
template <int kVec, bool kWeighted, class F>
__attribute__((target("avx2"), always_inline)) inline void forRows(const GroupReader& g, int64_t begin, int64_t end,
                                                                  F&& f) {
    const __m128 none = _mm_setzero_ps();
    int64_t i = begin;
    if (g.stride == 1) {
        for (; i + 4 <= end; i += 4) {
            __m128 x[kVec][4], w[kVec][4];
#pragma GCC unroll 4
            for (int k = 0; k < kVec; ++k) {
                rows4(g.first + 4 * k, i, x[k]);
                if (kWeighted) rows4(g.weights + 4 * k, i, w[k]);
            }
#pragma GCC unroll 4
            for (int r = 0; r < 4; ++r)
#pragma GCC unroll 4
                for (int k = 0; k < kVec; ++k) f(k, x[k][r], kWeighted ? w[k][r] : none);
        }
    }
    for (; i < end; ++i)
#pragma GCC unroll 4
        for (int k = 0; k < kVec; ++k) f(k, lanesAt(g.first, g, k, i), kWeighted ? lanesAt(g.weights, g, k, i) : none);
}

// Lanes whose value counts: finite and inside the open limits.
__attribute__((target("avx2"), always_inline)) inline __m256d insideLanes(__m256d x, __m256d lo, __m256d hi,
                                                                         bool limits) {
    const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    __m256d c = _mm256_cmp_pd(_mm256_and_pd(x, absMask), inf, _CMP_LT_OQ);
    if (limits) c = _mm256_and_pd(c, _mm256_and_pd(_mm256_cmp_pd(x, lo, _CMP_GT_OQ), _mm256_cmp_pd(x, hi, _CMP_LT_OQ)));
    return c;
}

// Lanes whose value counts, and with weights whose weight is above 0 too.
template <bool kWeighted>
__attribute__((target("avx2"), always_inline)) inline __m256d countedLanes(__m256d x, __m128 wf, __m256d lo, __m256d hi,
                                                                          bool limits) {
    const __m256d c = insideLanes(x, lo, hi, limits);
    if (!kWeighted) return c;
    const __m256d positive = _mm256_castsi256_pd(
        _mm256_cvtepi32_epi64(_mm_castps_si128(_mm_cmp_ps(wf, _mm_setzero_ps(), _CMP_GT_OQ))));
    return _mm256_and_pd(c, positive);
}

// The skewness and kurtosis sums of each lane from its set's mean and
// deviation in out: z = (v - mean) / sd, z^3 and z^4 formed in single
// precision (times the weight, with weights) and summed in double, +0 for
// values that do not count. False when stopped.
template <int kVec, bool kWeighted>
__attribute__((target("avx2"))) bool momentSums(const GroupReader& g, int64_t n, int sets, __m256d lo, __m256d hi,
                                               bool limits, const DescriptiveStats* out, double* t3, double* t4) {
    alignas(16) float m[4 * kVec], sd[4 * kVec];
    for (int j = 0; j < 4 * kVec; ++j) {
        m[j] = j < sets ? out[j].mean : 0.0f;
        sd[j] = j < sets ? out[j].sd : 1.0f;
    }
    __m256d s3[kVec], s4[kVec];
    for (int k = 0; k < kVec; ++k) s3[k] = s4[k] = _mm256_setzero_pd();
    AbortPoll abort;
    for (int64_t b = 0; b < n; b += kGroupRows) {
        if (abort.due(kGroupRows)) return false;
        forRows<kVec, kWeighted>(g, b, std::min(n, b + kGroupRows), [&](int k, __m128 xf, __m128 wf) {
            const __m256d c = countedLanes<kWeighted>(_mm256_cvtps_pd(xf), wf, lo, hi, limits);
            const __m128 z = _mm_div_ps(_mm_sub_ps(xf, _mm_load_ps(m + 4 * k)), _mm_load_ps(sd + 4 * k));
            const __m128 z2 = _mm_mul_ps(z, z);
            __m128 z3 = _mm_mul_ps(z2, z), z4 = _mm_mul_ps(z2, z2);
            if (kWeighted) {
                z3 = _mm_mul_ps(wf, z3);
                z4 = _mm_mul_ps(wf, z4);
            }
            s3[k] = _mm256_add_pd(s3[k], _mm256_and_pd(_mm256_cvtps_pd(z3), c));
            s4[k] = _mm256_add_pd(s4[k], _mm256_and_pd(_mm256_cvtps_pd(z4), c));
        });
    }
    for (int k = 0; k < kVec; ++k) {
        _mm256_storeu_pd(t3 + 4 * k, s3[k]);
        _mm256_storeu_pd(t4 + 4 * k, s4[k]);
    }
    return true;
}

// Each lane adds its counted values as the scalar loop does: a value that
// does not count adds +0, which leaves the sums as they are (they never
// hold -0: they start at +0 and a sum that cancels to zero rounds to +0).
template <int kVec>
__attribute__((target("avx2"))) void groupAvx2(const GroupReader& g, int64_t n, int sets, double loLimit,
                                              double hiLimit, bool getSkew, bool getKurt, DescriptiveStats* out) {
    const bool limits = !(loLimit == -std::numeric_limits<double>::infinity() &&
                          hiLimit == std::numeric_limits<double>::infinity());
    const __m256d lo = _mm256_set1_pd(loLimit), hi = _mm256_set1_pd(hiLimit);
    __m256d sum[kVec], sum2[kVec];
    __m256i count[kVec];
    for (int k = 0; k < kVec; ++k) {
        sum[k] = sum2[k] = _mm256_setzero_pd();
        count[k] = _mm256_setzero_si256();
    }
    AbortPoll abort;
    for (int64_t b = 0; b < n; b += kGroupRows) {
        if (abort.due(kGroupRows)) return;
        forRows<kVec, false>(g, b, std::min(n, b + kGroupRows), [&](int k, __m128 xf, __m128) {
            const __m256d x = _mm256_cvtps_pd(xf);
            const __m256d c = insideLanes(x, lo, hi, limits);
            sum[k] = _mm256_add_pd(sum[k], _mm256_and_pd(x, c));
            sum2[k] = _mm256_add_pd(sum2[k], _mm256_and_pd(_mm256_mul_pd(x, x), c));
            count[k] = _mm256_sub_epi64(count[k], _mm256_castpd_si256(c));
        });
    }
    alignas(32) double s[4 * kVec], s2[4 * kVec];
    alignas(32) int64_t cnt[4 * kVec];
    for (int k = 0; k < kVec; ++k) {
        _mm256_store_pd(s + 4 * k, sum[k]);
        _mm256_store_pd(s2 + 4 * k, sum2[k]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cnt + 4 * k), count[k]);
    }
    bool moments = false;
    for (int j = 0; j < sets; ++j) {
        finishSums(s[j], s2[j], cnt[j], getSkew, getKurt, out + j);
        moments = moments || (cnt[j] > 0 && (getSkew || getKurt));
    }
    if (!moments) return;

    alignas(32) double t3[4 * kVec], t4[4 * kVec];
    if (!momentSums<kVec, false>(g, n, sets, lo, hi, limits, out, t3, t4)) return;
    for (int j = 0; j < sets; ++j)
        if (cnt[j] > 0) finishMoments(t3[j], t4[j], cnt[j], getSkew, getKurt, out + j);
}

// The weighted form: each lane does WaveStats_Weighted's arithmetic, West's
// update where the pair counts (the others leave the moments as they are)
// and the sum of w v^2, which a pair that does not count leaves unchanged
// by adding +0 (the sum never holds -0).
template <int kVec>
__attribute__((target("avx2"))) void groupWeightedAvx2(const GroupReader& g, int64_t n, int sets, double loLimit,
                                                      double hiLimit, bool getRMS, bool getSkew, bool getKurt,
                                                      DescriptiveStats* out) {
    const bool limits = !(loLimit == -std::numeric_limits<double>::infinity() &&
                          hiLimit == std::numeric_limits<double>::infinity());
    const __m256d lo = _mm256_set1_pd(loLimit), hi = _mm256_set1_pd(hiLimit);
    __m256d W[kVec], mean[kVec], S[kVec], Q[kVec];
    __m256i count[kVec];
    for (int k = 0; k < kVec; ++k) {
        W[k] = mean[k] = S[k] = Q[k] = _mm256_setzero_pd();
        count[k] = _mm256_setzero_si256();
    }
    AbortPoll abort;
    for (int64_t b = 0; b < n; b += kGroupRows) {
        if (abort.due(kGroupRows)) return;
        forRows<kVec, true>(g, b, std::min(n, b + kGroupRows), [&](int k, __m128 xf, __m128 wf) {
            const __m256d x = _mm256_cvtps_pd(xf), w = _mm256_cvtps_pd(wf);
            __m256d c = countedLanes<true>(x, wf, lo, hi, limits);
            // The mask as it is: else the compiler re-derives it with an integer compare per blend.
            __asm__("" : "+x"(c));
            const __m256d Wn = _mm256_add_pd(W[k], w);
            const __m256d d = _mm256_sub_pd(x, mean[k]);
            const __m256d r = _mm256_div_pd(_mm256_mul_pd(d, w), Wn);
            S[k] = _mm256_blendv_pd(S[k], _mm256_add_pd(S[k], _mm256_mul_pd(_mm256_mul_pd(W[k], d), r)), c);
            mean[k] = _mm256_blendv_pd(mean[k], _mm256_add_pd(mean[k], r), c);
            W[k] = _mm256_blendv_pd(W[k], Wn, c);
            Q[k] = _mm256_add_pd(Q[k], _mm256_and_pd(_mm256_mul_pd(_mm256_mul_pd(w, x), x), c));
            count[k] = _mm256_sub_epi64(count[k], _mm256_castpd_si256(c));
        });
    }
    alignas(32) double Wl[4 * kVec], ml[4 * kVec], Sl[4 * kVec], Ql[4 * kVec];
    alignas(32) int64_t cnt[4 * kVec];
    for (int k = 0; k < kVec; ++k) {
        _mm256_store_pd(Wl + 4 * k, W[k]);
        _mm256_store_pd(ml + 4 * k, mean[k]);
        _mm256_store_pd(Sl + 4 * k, S[k]);
        _mm256_store_pd(Ql + 4 * k, Q[k]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cnt + 4 * k), count[k]);
    }
    bool moments = false;
    for (int j = 0; j < sets; ++j) {
        WeightedMoments m;
        m.W = Wl[j];
        m.mean = ml[j];
        m.S = Sl[j];
        m.n = cnt[j];
        finishWeighted(m, Ql[j], getRMS, getSkew, getKurt, out + j);
        moments = moments || (cnt[j] > 0 && (getSkew || getKurt));
    }
    if (!moments) return;

    alignas(32) double t3[4 * kVec], t4[4 * kVec];
    if (!momentSums<kVec, true>(g, n, sets, lo, hi, limits, out, t3, t4)) return;
    for (int j = 0; j < sets; ++j)
        if (cnt[j] > 0) finishWeightedMoments(t3[j], t4[j], Wl[j], getSkew, getKurt, out + j);
}

}  // namespace

#pragma GCC pop_options

#endif

void WaveStatsGroup(const float* const* first, const float* const* weights, int64_t stride, int64_t n, int sets,
                    double lo, double hi, bool getRMS, bool getSkew, bool getKurt, DescriptiveStats* out) {
    if (sets <= 0) return;
    n = std::max<int64_t>(n, 0);
#if defined(__x86_64__)
    if (cpuHasAvx2() && sets <= kWaveStatsGroup) {
        // Lanes past the sets read the first set; their results are dropped.
        const int lanesUsed = sets > 4 ? kWaveStatsGroup : 4;
        const float* lanes[kWaveStatsGroup];
        const float* weightLanes[kWaveStatsGroup];
        bool adjacent = stride > 1;
        for (int j = 0; j < kWaveStatsGroup; ++j) {
            const int s = j < sets ? j : 0;
            lanes[j] = first[s];
            weightLanes[j] = weights ? weights[s] : nullptr;
            if (j < lanesUsed)
                adjacent = adjacent && lanes[j] == first[0] + j && (!weights || weightLanes[j] == weights[0] + j);
        }
        const GroupReader g{lanes, weightLanes, stride, adjacent};
        if (weights) {
            if (sets > 4)
                groupWeightedAvx2<kWaveStatsGroup / 4>(g, n, sets, lo, hi, getRMS, getSkew, getKurt, out);
            else
                groupWeightedAvx2<1>(g, n, sets, lo, hi, getRMS, getSkew, getKurt, out);
        } else if (sets > 4) {
            groupAvx2<kWaveStatsGroup / 4>(g, n, sets, lo, hi, getSkew, getKurt, out);
        } else {
            groupAvx2<1>(g, n, sets, lo, hi, getSkew, getKurt, out);
        }
        return;
    }
#endif
    for (int j = 0; j < sets; ++j) {
        // The scalar loop over a strided slice: the same as WaveStats's.
        const StatsSlice slice = stride == 1 ? wholeSlice(n) : StatsSlice{stride, n, 0, 0, 1, true};
        if (weights)
            WaveStats_Weighted(first[j], weights[j], slice, lo, hi, getRMS, getSkew, getKurt, out + j);
        else
            WaveStats(first[j], slice, lo, hi, getSkew, getKurt, out + j);
    }
}

void WaveStats_Weighted(const float* values, const float* weights, StatsSlice slice, double lo,
                        double hi, bool getRMS, bool getSkew, bool getKurt, DescriptiveStats* out) {
    if (rowGuarded(slice)) {
        out->mean = out->sd = kNaNf;
        out->rms = out->skew = out->kurt = kNaNf;
        out->n = -1;
        return;
    }
    auto counts = [&](float v, float w) { return insideLimits(v, lo, hi) && w > 0; };
    WeightedMoments moments;
    double Q = 0;
    forEachInSlice(slice, [&](int64_t o) {
        const float v = values[o], w = weights[o];
        if (!counts(v, w)) return;
        moments.add(v, w);
        Q += double(w) * v * v;
    });
    finishWeighted(moments, Q, getRMS, getSkew, getKurt, out);
    const int64_t n = moments.n;
    const double W = moments.W;
    if (n == 0 || (!getSkew && !getKurt)) return;
    const float m = out->mean, sd = out->sd;
    double s3 = 0, s4 = 0;
    forEachInSlice(slice, [&](int64_t o) {
        const float v = values[o], w = weights[o];
        if (!counts(v, w)) return;
        const float z = (v - m) / sd;
        const float z2 = z * z;
        s3 += w * (z2 * z);
        s4 += w * (z2 * z2);
    });
    finishWeightedMoments(s3, s4, W, getSkew, getKurt, out);
}

void WaveStats_prior_mean_stdev(const float* values, const float* weights, int64_t count,
                                double* mean, double* sd) {
    WeightedMoments m;
    for (int64_t i = count - 1; i >= 0; --i) {
        const float v = values[i], w = weights[i];
        if (!std::isfinite(w) || !(w >= 0.01f) || !std::isfinite(v)) continue;
        m.add(v, w);
    }
    *mean = m.mean;
    if (m.n < 2) {
        *sd = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    *sd = std::sqrt(float(m.sampleVariance()));
}

// ---------------------------------------------------------------------------
// Quartiles.

namespace {

void quartileGuard(QuartileStats* io, bool getMode) {
    io->q1 = io->median = io->q3 = kNaNf;
    if (getMode) io->mode = kNaNf;
    io->n = -1;
}

// Bin count and width of the mode histogram; false when there is no mode.
bool modeBins(int64_t m, int64_t maxBins, float q1, float q3, int64_t* bins, float* width) {
    *bins = std::min<int64_t>(m / 10, maxBins);
    if (*bins < 1 || !(q3 != q1)) return false;
    *width = (q3 - q1) / float(*bins);
    return std::isfinite(*width) && *width != 0;
}

}  // namespace

int Quartiles(const float* values, StatsSlice slice, QuartileStats* io, bool getMode,
              int64_t maxBins, bool absDev) {
    if (rowGuarded(slice)) {
        quartileGuard(io, getMode);
        return kQuartilesGuard;
    }
    const float centre = io->median;
    std::vector<float> v;
    v.reserve(slice.rowMode ? size_t(std::max<int64_t>(slice.cols, 0))
                            : size_t(std::max<int64_t>(std::min(slice.end, slice.rows) - slice.first, 0)));
    forEachInSlice(slice, [&](int64_t o) {
        const float x = values[o];
        if (std::isnan(x)) return;
        v.push_back(absDev ? std::fabs(x - centre) : x);
    });
    const int64_t m = int64_t(v.size());
    if (m < 3) return kQuartilesTooFew;
    // A sort runs to its end once begun: ask before it.
    if (m > kAbortWork && abortRequested()) {
        noteWorkStopped();
        return kQuartilesTooFew;
    }

    const auto b = v.begin(), e = v.end();
    const int64_t iMed = (m - 1) / 2, i1 = m / 4, i3 = (3 * m) / 4;
    float lowMid, median, q1, q3;
    // A deviation from an infinite or NaN centre can be NaN (an infinity
    // less itself). NaN has no place in the ordering, so such deviations
    // order last, as vsort places them.
    const auto ordered = absDev ? std::partition(b, e, [](float x) { return !std::isnan(x); }) : e;
    if (ordered != e) {
        std::sort(b, ordered);
        lowMid = v[size_t(iMed)];
        median = m % 2 == 0 ? (lowMid + v[size_t(iMed + 1)]) * 0.5f : lowMid;
        q1 = v[size_t(i1)];
        q3 = v[size_t(i3)];
    } else {
        // Order statistics by selection: only the elements at the quartile
        // and median positions of the sorted order are needed.
        std::nth_element(b, b + iMed, e);
        lowMid = v[size_t(iMed)];
        median = lowMid;
        if (m % 2 == 0) median = (lowMid + *std::min_element(b + iMed + 1, e)) * 0.5f;
        q1 = q3 = lowMid;
        if (i1 < iMed) {
            std::nth_element(b, b + i1, b + iMed);
            q1 = v[size_t(i1)];
        }
        if (i3 > iMed) {
            std::nth_element(b + iMed + 1, b + i3, e);
            q3 = v[size_t(i3)];
        }
    }
    io->q1 = q1;
    io->median = median;
    io->q3 = q3;
    io->n = m;
    if (!getMode) return kQuartilesDone;

    int64_t numBins = 0;
    float width = 0;
    if (!modeBins(m, maxBins, q1, q3, &numBins, &width)) {
        io->mode = kNaNf;
        return kQuartilesDone;
    }
    // Over sorted values the lowest of equally full bins is the first to
    // reach the maximum, since bins fill in rising order; the bins of the
    // unordered values are the same, so take the lowest fullest bin.
    std::vector<float> bins(size_t(numBins), 0.0f);
    HistogramPeaks peaks;
    Histogram(v.data(), nullptr, 0, m, q1, width, numBins, bins.data(), false, &peaks);
    io->mode = kNaNf;
    for (int64_t k = 0; k < numBins; ++k) {
        if (bins[size_t(k)] == peaks.maxCount) {
            io->mode = float(k) * width + q1;
            break;
        }
    }
    return kQuartilesDone;
}

int Quartiles_Weighted(const float* values, const float* weights, StatsSlice slice,
                       QuartileStats* io, bool getMode, int64_t maxBins, bool absDev) {
    if (rowGuarded(slice)) {
        quartileGuard(io, getMode);
        return kQuartilesGuard;
    }
    const float centre = io->median;
    std::vector<float> v, w;
    forEachInSlice(slice, [&](int64_t o) {
        const float x = values[o], wt = weights[o];
        if (std::isnan(x) || std::isnan(wt)) return;
        v.push_back(absDev ? std::fabs(x - centre) : x);
        w.push_back(wt);
    });
    const int64_t m = int64_t(v.size());
    if (m < 3) return kQuartilesTooFew;
    // A sort runs to its end once begun: ask before it.
    if (m > kAbortWork && abortRequested()) {
        noteWorkStopped();
        return kQuartilesTooFew;
    }

    struct Pair {
        float value, weight;
    };
    std::vector<Pair> sorted;
    sorted.reserve(size_t(m));
    for (int64_t i = 0; i < m; ++i) sorted.push_back({v[size_t(i)], w[size_t(i)]});
    // NaN deviations (see Quartiles) order last.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pair& a, const Pair& c) {
        return a.value < c.value || (!std::isnan(a.value) && std::isnan(c.value));
    });
    // The total is summed in the walking order, so that the running weight
    // ends exactly at it and the last threshold is reached with non-negative
    // weights.
    float W = 0;
    for (const Pair& p : sorted) W += p.weight;
    const float t1 = 0.25f * W, tMed = 0.5f * W, t3 = 0.75f * W;
    bool have1 = false, haveMed = false, have3 = false;
    float cum = 0;
    for (int64_t j = 0; j < m && !(have1 && haveMed && have3); ++j) {
        const float x = sorted[size_t(j)].value;
        cum += sorted[size_t(j)].weight;
        if (!have1 && cum >= t1) {
            io->q1 = x;
            have1 = true;
        }
        if (!haveMed && cum >= tMed) {
            io->median = x;
            if (m % 2 == 0 && j + 1 < m) io->median = (x + sorted[size_t(j + 1)].value) * 0.5f;
            haveMed = true;
        }
        if (!have3 && cum >= t3) {
            io->q3 = x;
            have3 = true;
        }
    }
    io->n = m;
    if (!getMode) return kQuartilesDone;

    int64_t numBins = 0;
    float width = 0;
    if (!modeBins(m, maxBins, io->q1, io->q3, &numBins, &width)) {
        io->mode = kNaNf;
        return kQuartilesDone;
    }
    HistogramPeaks peaks;
    Histogram(v.data(), w.data(), 0, m, io->q1, width, numBins, nullptr, false, &peaks);
    io->mode = peaks.maxCentre;
    return kQuartilesDone;
}

// ---------------------------------------------------------------------------
// Histogram.

int Histogram(const float* values, const float* weights, int64_t first, int64_t end,
              float firstCentre, float width, int64_t numBins, float* bins, bool normalise,
              HistogramPeaks* peaks) {
    std::vector<float> scratch;
    if (!bins) {
        scratch.assign(size_t(std::max<int64_t>(numBins, 0)), 0.0f);
        bins = scratch.data();
    }
    float maxCount = -kInff, maxCentre = kNaNf;
    AbortPoll abort;
    for (int64_t i = std::max<int64_t>(first, 0); i < end; ++i) {
        if ((i & 4095) == 0 && abort.due(4096)) break;
        const float v = values[i];
        if (std::isnan(v)) continue;
        float w = 1;
        if (weights) w = std::isnan(weights[i]) ? 0.0f : weights[i];
        // Compared as a float before the conversion, so huge quotients never
        // reach the integer.
        const float k = std::round((v - firstCentre) / width);
        if (!(k >= 0) || double(k) >= double(numBins)) continue;
        const int64_t bin = int64_t(k);
        bins[bin] += w;
        if (bins[bin] > maxCount) {
            maxCount = bins[bin];
            maxCentre = float(bin) * width + firstCentre;
        }
    }
    float minCount = kInff, minCentre = kNaNf;
    for (int64_t k = 0; k < numBins; ++k) {
        if (bins[k] < minCount) {
            minCount = bins[k];
            minCentre = float(k) * width + firstCentre;
        }
    }
    if (normalise && std::isfinite(maxCount) && maxCount != 0) {
        for (int64_t k = 0; k < numBins; ++k) bins[k] /= maxCount;
    }
    peaks->maxCount = maxCount;
    peaks->maxCentre = maxCentre;
    peaks->minCount = minCount;
    peaks->minCentre = minCentre;
    return 0;
}

// ---------------------------------------------------------------------------
// Finite-value tests.

namespace {

template <class T>
int checkFinite(const T* values, int64_t k, int64_t n) {
    if (k < 0) return 0;  // even no finite value is more than k
    int64_t finite = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (std::isfinite(values[i]) && ++finite > k) return 0;
    }
    return 1;
}

}  // namespace

int checkNumFiniteVals(const float* values, int64_t k, int64_t n) { return checkFinite(values, k, n); }
int checkNumFiniteValsD(const double* values, int64_t k, int64_t n) { return checkFinite(values, k, n); }

// ---------------------------------------------------------------------------
// Extreme values.

namespace {

// Index of the first finite element that `better` prefers over all others
// (strictly, so ties keep the lowest index), or -1.
template <class T, class Key, class Better>
int64_t bestIndex(const T* values, int64_t count, Key key, Better better) {
    int64_t best = -1;
    T bestKey = 0;
    for (int64_t i = 0; i < count; ++i) {
        const T v = values[i];
        if (!std::isfinite(v)) continue;
        const T kv = key(v);
        if (best < 0 || better(kv, bestKey)) {
            best = i;
            bestKey = kv;
        }
    }
    return best;
}

template <class T>
T plain(T v) { return v; }
template <class T>
T magnitude(T v) { return std::fabs(v); }
template <class T>
bool above(T a, T b) { return a > b; }
template <class T>
bool below(T a, T b) { return a < b; }

template <class T, class Key, class Better>
int extremeInd(const T* values, int64_t count, Key key, Better better, T* value, int64_t* index,
               int64_t noneIndex) {
    const int64_t i = bestIndex(values, count, key, better);
    if (i < 0) {
        *value = std::numeric_limits<T>::quiet_NaN();
        if (index) *index = noneIndex;
        return 1;
    }
    *value = key(values[i]);
    if (index) *index = i;
    return 0;
}

template <class T>
T extreme(const T* values, int64_t count, bool largest) {
    T v;
    extremeInd(values, count, plain<T>, largest ? above<T> : below<T>, &v, nullptr, 0);
    return v;
}

}  // namespace

float max_f(const float* values, int64_t count) { return extreme(values, count, true); }
float min_f(const float* values, int64_t count) { return extreme(values, count, false); }
double max_d(const double* values, int64_t count) { return extreme(values, count, true); }
double min_d(const double* values, int64_t count) { return extreme(values, count, false); }

int maxInd_f(const float* values, int64_t count, float* value, int64_t* index) {
    return extremeInd(values, count, plain<float>, above<float>, value, index, 0);
}
int minInd_f(const float* values, int64_t count, float* value, int64_t* index) {
    return extremeInd(values, count, plain<float>, below<float>, value, index, -1);
}
int maxInd_d(const double* values, int64_t count, double* value, int64_t* index) {
    return extremeInd(values, count, plain<double>, above<double>, value, index, 0);
}
int minInd_d(const double* values, int64_t count, double* value, int64_t* index) {
    return extremeInd(values, count, plain<double>, below<double>, value, index, -1);
}

int maxMag_f(const float* values, int64_t count, float* value) {
    return extremeInd(values, count, magnitude<float>, above<float>, value, nullptr, -1);
}
int minMag_f(const float* values, int64_t count, float* value) {
    return extremeInd(values, count, magnitude<float>, below<float>, value, nullptr, -1);
}
int maxMag_d(const double* values, int64_t count, double* value) {
    return extremeInd(values, count, magnitude<double>, above<double>, value, nullptr, -1);
}
int minMag_d(const double* values, int64_t count, double* value) {
    return extremeInd(values, count, magnitude<double>, below<double>, value, nullptr, -1);
}

int maxMagInd_f(const float* values, int64_t count, float* value, int64_t* index) {
    return extremeInd(values, count, magnitude<float>, above<float>, value, index, -1);
}
int minMagInd_f(const float* values, int64_t count, float* value, int64_t* index) {
    return extremeInd(values, count, magnitude<float>, below<float>, value, index, -1);
}
int maxMagInd_d(const double* values, int64_t count, double* value, int64_t* index) {
    return extremeInd(values, count, magnitude<double>, above<double>, value, index, -1);
}
int minMagInd_d(const double* values, int64_t count, double* value, int64_t* index) {
    return extremeInd(values, count, magnitude<double>, below<double>, value, index, -1);
}

namespace {

float stridedExtreme(const float* values, int64_t n, int64_t s, bool largest) {
    if (n <= 0 || s <= 0) return 0;
    bool found = false;
    float best = 0;
    for (int64_t i = 0; i < n; ++i) {
        const float v = values[i * s];
        if (!std::isfinite(v)) continue;
        if (!found || (largest ? v > best : v < best)) best = v;
        found = true;
    }
    return best;
}

}  // namespace

float max_value_f(const float* values, int64_t n, int64_t s) { return stridedExtreme(values, n, s, true); }
float min_value_f(const float* values, int64_t n, int64_t s) { return stridedExtreme(values, n, s, false); }

// ---------------------------------------------------------------------------
// Normalisations.

void Normalize_MinMax_f(float* values, int64_t n, int64_t s, float lo, float hi) {
    if (n <= 0 || s <= 0) return;
    const float range = hi - lo;
    if (range == 0 || !std::isfinite(range)) return;
    for (int64_t i = 0; i < n; ++i) {
        float& v = values[i * s];
        if (std::isfinite(v)) v = v / range - lo / range;
    }
}

void Normalize_01_f(float* values, int64_t n, int64_t s) {
    if (n <= 0 || s <= 0) return;
    const float lo = min_value_f(values, n, s);
    const float range = max_value_f(values, n, s) - lo;
    for (int64_t i = 0; i < n; ++i) {
        float& v = values[i * s];
        if (!std::isfinite(v)) continue;
        if (range == 0) {
            v = 0;
            continue;
        }
        v = std::clamp(v / range - lo / range, 0.0f, 1.0f);
    }
}

void Normalize_max1_f(float* values, int64_t n, int64_t s) {
    if (n <= 0 || s <= 0) return;
    const float m = max_value_f(values, n, s);
    if (!(m > 0)) return;
    for (int64_t i = 0; i < n; ++i) {
        float& v = values[i * s];
        if (std::isnan(v)) continue;
        v = std::min(1.0f, v / m);
    }
}

}  // namespace orvo
