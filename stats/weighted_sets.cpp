#include "stats/weighted_sets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "frame/destination_plan.h"
#include "frame/wave_helpers.h"

namespace orvo {

void doWeightedSetStats(const float* values, const float* weights, const float* weights2, int64_t n,
                        int64_t stride, float* out, int64_t outStride) {
    WeightedMoments m;
    for (int64_t i = n - 1; i >= 0; --i) {
        const float v = values[i * stride];
        if (std::isnan(v)) continue;
        double w = 1;
        if (weights) w = weights2 ? 0.5 * (double(weights[i * stride]) + weights2[i * stride]) : weights[i * stride];
        if (!std::isfinite(w) || std::fabs(w) < std::numeric_limits<double>::min()) continue;
        m.add(v, w);
    }
    if (m.n == 0) return;
    out[0] = float(m.mean);
    out[outStride] = float(m.sampleSD());
    out[2 * outStride] = float(m.n);
}

#if defined(__x86_64__)

// The vector kernel is compiled for AVX2 alone (no FMA, so no multiply-add is
// fused and each lane rounds as the scalar code does) and chosen at run time.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

// One vector of four sets' running moments.
struct Lanes4 {
    __m256d W, mean, S, n;
};

// Four sets' value (or weight) i: lanes past the group's sets read set 0.
__attribute__((target("avx2"), always_inline)) inline __m256d gather4(const float* const* p, int64_t at) {
    return _mm256_cvtps_pd(_mm_set_ps(p[3][at], p[2][at], p[1][at], p[0][at]));
}

// The scalar update, lane by lane, in the same operation order: Wn = W + w,
// d = v - mean, r = (d * w) / Wn, S += (W * d) * r, mean += r, W = Wn, n += 1,
// where the pair counts.
__attribute__((target("avx2"), always_inline)) inline void update4(Lanes4& m, __m256d v, __m256d w, __m256d counts) {
    const __m256d Wn = _mm256_add_pd(m.W, w);
    const __m256d d = _mm256_sub_pd(v, m.mean);
    const __m256d r = _mm256_div_pd(_mm256_mul_pd(d, w), Wn);
    m.S = _mm256_blendv_pd(m.S, _mm256_add_pd(m.S, _mm256_mul_pd(_mm256_mul_pd(m.W, d), r)), counts);
    m.mean = _mm256_blendv_pd(m.mean, _mm256_add_pd(m.mean, r), counts);
    m.W = _mm256_blendv_pd(m.W, Wn, counts);
    m.n = _mm256_blendv_pd(m.n, _mm256_add_pd(m.n, _mm256_set1_pd(1.0)), counts);
}

__attribute__((target("avx2"))) void groupAvx2(const float* values, const float* weights, const float* weights2,
                                              int64_t n, int64_t stride, int64_t sets, int64_t setStride,
                                              float* out, int64_t outStride) {
    constexpr int kVectors = int(kWeightedSetsGroup / 4);
    const float* v[kVectors][4];
    const float* w1[kVectors][4];
    const float* w2[kVectors][4];
    bool real[kVectors][4];
    for (int k = 0; k < kVectors; ++k)
        for (int l = 0; l < 4; ++l) {
            const int64_t j = 4 * k + l < sets ? 4 * k + l : 0;
            real[k][l] = 4 * k + l < sets;
            v[k][l] = values + j * setStride;
            w1[k][l] = weights ? weights + j * setStride : nullptr;
            w2[k][l] = weights2 ? weights2 + j * setStride : nullptr;
        }
    const int vectors = int((sets + 3) / 4);
    Lanes4 m[kVectors];
    __m256d live[kVectors];
    for (int k = 0; k < kVectors; ++k) {
        m[k] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
        live[k] = _mm256_castsi256_pd(_mm256_set_epi64x(real[k][3] ? -1 : 0, real[k][2] ? -1 : 0,
                                                        real[k][1] ? -1 : 0, real[k][0] ? -1 : 0));
    }
    const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d tiny = _mm256_set1_pd(std::numeric_limits<double>::min());
    // One row of every vector: its value and weight, whether they count, the update.
    auto step = [&](int k, __m256d x, __m256d w) {
        __m256d counts = _mm256_and_pd(live[k], _mm256_cmp_pd(x, x, _CMP_ORD_Q));
        if (weights) {
            const __m256d a = _mm256_and_pd(w, absMask);
            counts = _mm256_and_pd(counts, _mm256_and_pd(_mm256_cmp_pd(a, inf, _CMP_LT_OQ),
                                                         _mm256_cmp_pd(a, tiny, _CMP_GE_OQ)));
        }
        update4(m[k], x, w, counts);
    };
    auto weightAt = [&](int k, int64_t at) {
        if (!weights) return one;
        const __m256d w = gather4(w1[k], at);
        return weights2 ? _mm256_mul_pd(half, _mm256_add_pd(w, gather4(w2[k], at))) : w;
    };
    // Contiguous sets (one per column) are read four rows at a time and
    // transposed; the rows above the last whole four go first, one by one,
    // so that every set is still visited from its last row to its first.
    const int64_t single = stride == 1 ? n % 4 : n;
    for (int64_t i = n - 1; i >= n - single; --i)
        for (int k = 0; k < vectors; ++k) step(k, gather4(v[k], i * stride), weightAt(k, i * stride));
    auto rows4 = [](const float* const* p, int64_t at, __m256d out[4]) {
        __m128 r0 = _mm_loadu_ps(p[0] + at), r1 = _mm_loadu_ps(p[1] + at);
        __m128 r2 = _mm_loadu_ps(p[2] + at), r3 = _mm_loadu_ps(p[3] + at);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = _mm256_cvtps_pd(r0);
        out[1] = _mm256_cvtps_pd(r1);
        out[2] = _mm256_cvtps_pd(r2);
        out[3] = _mm256_cvtps_pd(r3);
    };
    for (int64_t i = n - single - 4; i >= 0; i -= 4) {
        for (int k = 0; k < vectors; ++k) {
            __m256d x[4], w[4] = {one, one, one, one};
            rows4(v[k], i, x);
            if (weights) {
                rows4(w1[k], i, w);
                if (weights2) {
                    __m256d w2v[4];
                    rows4(w2[k], i, w2v);
                    for (int r = 0; r < 4; ++r) w[r] = _mm256_mul_pd(half, _mm256_add_pd(w[r], w2v[r]));
                }
            }
            for (int r = 3; r >= 0; --r) step(k, x[r], w[r]);
        }
    }
    for (int k = 0; k < vectors; ++k) {
        alignas(32) double W[4], mean[4], S[4], cnt[4];
        _mm256_store_pd(W, m[k].W);
        _mm256_store_pd(mean, m[k].mean);
        _mm256_store_pd(S, m[k].S);
        _mm256_store_pd(cnt, m[k].n);
        for (int l = 0; l < 4 && 4 * k + l < sets; ++l) {
            if (cnt[l] == 0) continue;
            WeightedMoments r;
            r.W = W[l];
            r.mean = mean[l];
            r.S = S[l];
            r.n = int64_t(cnt[l]);
            float* o = out + 4 * k + l;
            o[0] = float(r.mean);
            o[outStride] = float(r.sampleSD());
            o[2 * outStride] = float(r.n);
        }
    }
}

bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

}  // namespace

#pragma GCC pop_options

#endif

void doWeightedSetStatsGroup(const float* values, const float* weights, const float* weights2, int64_t n,
                             int64_t stride, int64_t sets, int64_t setStride, float* out, int64_t outStride,
                             bool vectorised) {
#if defined(__x86_64__)
    if (vectorised && haveAvx2()) {
        for (int64_t j = 0; j < sets; j += kWeightedSetsGroup) {
            const int64_t k = std::min<int64_t>(kWeightedSetsGroup, sets - j);
            groupAvx2(values + j * setStride, weights ? weights + j * setStride : nullptr,
                      weights2 ? weights2 + j * setStride : nullptr, n, stride, k, setStride, out + j, outStride);
        }
        return;
    }
#endif
    (void)vectorised;
    for (int64_t j = 0; j < sets; ++j)
        doWeightedSetStats(values + j * setStride, weights ? weights + j * setStride : nullptr,
                           weights2 ? weights2 + j * setStride : nullptr, n, stride, out + j, outStride);
}

int checkDataRange(double dataMin, double dataMax) {
    const float span = float(dataMax) - float(dataMin);
    return span != 0 && std::isfinite(span) ? 0 : NUMBER_OUT_OF_RANGE;
}

namespace {

int checkWeights(const InputWave& in, const InputWave& w) {
    if (w.chunks() > 1) return ORVO_UNSUPPORTED_DIMENSION;
    if (w.rows() != in.rows() || w.columns() != in.columns()) return kWaveDimensionsDiffer;
    if (w.layers() == in.layers() || (w.layers() == 2 && in.layers() < 2)) return 0;
    return ORVO_WEIGHTS_DIMS_INPUT;
}

}  // namespace

int runWeightedSets(const WeightedSetsCall& call) {
    // Input checks.
    InputWave in;
    if (int err = getInputWave(call.input, NT_FP32, in)) return err;
    if (in.chunks() > 1) return ORVO_UNSUPPORTED_DIMENSION;
    InputWave w;
    if (call.weightsGiven) {
        if (int err = getInputWave(call.weights, NT_FP32, w)) return err;
        if (int err = checkWeights(in, w)) return err;
    }
    if (!call.statsEncountered) return 0;

    // The output: sets x 3 columns x layers, NaN where a set counts nothing.
    // It may replace the input or the weights: they are read from copies
    // then, and the scaling and units it takes are read before it is made.
    const int64_t R = in.rows(), C = in.columns(), L = in.layers();
    const int64_t sets = call.perColumn ? C : R;
    DestinationPlan plan(call.operationName);
    PlannedDest& out = plan.add(true, destFlag(call.statsEncountered, *call.stats, call.statsParamSet),
                                call.defaultName);
    out.sized(sets, 3, L > 1 ? L : 0).filled(DestFill::NaN);
    // The output's rows follow the input dimension its sets run along.
    const int along = call.perColumn ? 1 : 0;
    double delta = 1, offset = 0;
    if (int err = MDGetWaveScaling(in.wave, along, &delta, &offset)) return err;
    char rowUnits[MAX_UNIT_CHARS + 1] = {}, columnUnits[MAX_UNIT_CHARS + 1] = {};
    if (MDGetWaveUnits(in.wave, along, rowUnits) || MDGetWaveUnits(in.wave, 1, columnUnits)) return UNITS_ERR;
    const float* values = nullptr;
    const float* weights = nullptr;
    if (int err = plan.input(in.wave, &values)) return err;
    if (call.weightsGiven)
        if (int err = plan.input(w.wave, &weights)) return err;
    if (int err = plan.make()) return err;
    if (int err = setDimScaling(out.wave(), 0, delta, offset)) return err;
    if (setUnits(out.wave(), 0, rowUnits) || setUnits(out.wave(), 1, columnUnits)) return UNITS_ERR;

    // Normalised weights are a copy.
    std::vector<float> normalised;
    if (call.weightsGiven && (call.normalise01 || call.normaliseRange)) {
        const int64_t points = R * C * w.layers();
        normalised.assign(weights, weights + points);
        if (call.normaliseRange) {
            Normalize_MinMax_f(normalised.data(), points, 1, call.dataMin, call.dataMax);
        } else {
            for (int64_t col = 0; col < C * w.layers(); ++col) Normalize_01_f(normalised.data() + col * R, R, 1);
        }
        weights = normalised.data();
    }

    // One task per group of sets of every layer, the sets of a group side by
    // side in vectors.
    const bool averaged = call.weightsGiven && w.layers() == 2 && L < 2;
    float* stats = out.data<float>();
    const int64_t groups = (sets + kWeightedSetsGroup - 1) / kWeightedSetsGroup;
    const int64_t n = call.perColumn ? R : C, stride = call.perColumn ? 1 : R;
    const int64_t setStride = call.perColumn ? R : 1;
    parallelForWork(groups * L, R * C * L, [&](int64_t t) {
        const int64_t layer = t / groups, first = (t % groups) * kWeightedSetsGroup;
        const int64_t count = std::min(kWeightedSetsGroup, sets - first);
        const int64_t start = layer * R * C + first * setStride;
        const float* w1 = weights ? weights + start : nullptr;
        const float* w2 = averaged ? weights + R * C + start : nullptr;
        doWeightedSetStatsGroup(values + start, w1, w2, n, stride, count, setStride,
                                stats + layer * sets * 3 + first, sets);
    });
    return plan.finish();
}

}  // namespace orvo
