#include "stats/weighted_sets.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "numeric/cpu_features.h"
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

constexpr int kVectors = int(kWeightedSetsGroup / 4);
// Rows of the group converted to double ahead of the updates over them.
constexpr int kBlockRows = 16;
// How far ahead of its reads each stream of contiguous sets is fetched.
constexpr uintptr_t kPrefetchBytes = 1024;

// A block of rows of the group's sets as doubles, lane j of row r at [r][j],
// with each pair's weight and whether the pair counts when there are weights.
struct alignas(32) RowBlock {
    double v[kBlockRows][kWeightedSetsGroup];
    double w[kBlockRows][kWeightedSetsGroup];
    double counts[kBlockRows][kWeightedSetsGroup];
    bool whole;   // every pair of the block counts
};

// Where the group's sets are: lane j reads set j, and set 0 past the
// group's sets (those lanes run as set 0 does; their results are dropped).
struct GroupLayout {
    const float* v[kWeightedSetsGroup];
    const float* w1[kWeightedSetsGroup];
    const float* w2[kWeightedSetsGroup];
    int64_t stride;
    bool contiguous;   // each set's values one after another (stride 1)
    bool adjacent;     // the group's sets side by side at each position
};

__attribute__((target("avx2"), always_inline)) inline __m128 gather4(const float* const* p, int64_t at) {
    return _mm_set_ps(p[3][at], p[2][at], p[1][at], p[0][at]);
}

// Rows lo .. lo + count - 1 of one source (the values or a weight layer,
// given by its lane pointers) in the four lanes of vector k, into dst;
// true when none of them is NaN. A whole block of contiguous sets goes four
// rows at a time, transposed; it reads four whole lines of each set's values
// at once, so sets whose starts share cache sets (power-of-two rows) do not
// evict each other's lines.
__attribute__((target("avx2"), always_inline)) inline bool fillSource(const GroupLayout& g, const float* const* p,
                                                                     int k, int64_t lo, int count,
                                                                     double (*dst)[kWeightedSetsGroup]) {
    const float* const* q = p + 4 * k;
    __m128 nan = _mm_setzero_ps();
    if (g.contiguous && count == kBlockRows) {
        for (int r = 0; r < kBlockRows; r += 4) {
            __m128 r0 = _mm_loadu_ps(q[0] + lo + r), r1 = _mm_loadu_ps(q[1] + lo + r);
            __m128 r2 = _mm_loadu_ps(q[2] + lo + r), r3 = _mm_loadu_ps(q[3] + lo + r);
            nan = _mm_or_ps(nan, _mm_or_ps(_mm_cmpunord_ps(r0, r1), _mm_cmpunord_ps(r2, r3)));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm256_store_pd(&dst[r][4 * k], _mm256_cvtps_pd(r0));
            _mm256_store_pd(&dst[r + 1][4 * k], _mm256_cvtps_pd(r1));
            _mm256_store_pd(&dst[r + 2][4 * k], _mm256_cvtps_pd(r2));
            _mm256_store_pd(&dst[r + 3][4 * k], _mm256_cvtps_pd(r3));
        }
    } else {
        for (int r = 0; r < count; ++r) {
            const __m128 x = g.adjacent ? _mm_loadu_ps(q[0] + (lo + r) * g.stride) : gather4(q, (lo + r) * g.stride);
            nan = _mm_or_ps(nan, _mm_cmpunord_ps(x, x));
            _mm256_store_pd(&dst[r][4 * k], _mm256_cvtps_pd(x));
        }
    }
    return _mm_movemask_ps(nan) == 0;
}

// Rows lo .. lo + count - 1 of vector k into the block: the values, and the
// weights with whether each pair counts (a value that is not NaN, a weight
// finite and of at least the smallest normal magnitude), the counted pairs
// tallied per lane. Clears b.whole unless every pair counts.
template <bool kWeighted>
__attribute__((target("avx2"), always_inline)) inline void fillRows(const GroupLayout& g, RowBlock& b, int k,
                                                                   int64_t lo, int count, __m256i& tally) {
    const bool noNaN = fillSource(g, g.v, k, lo, count, b.v);
    if (!kWeighted) {
        b.whole = b.whole && noNaN;
        return;
    }
    fillSource(g, g.w1, k, lo, count, b.w);
    if (g.w2[0]) {
        const __m256d half = _mm256_set1_pd(0.5);
        fillSource(g, g.w2, k, lo, count, b.counts);
        for (int r = 0; r < count; ++r)
            _mm256_store_pd(&b.w[r][4 * k], _mm256_mul_pd(half, _mm256_add_pd(_mm256_load_pd(&b.w[r][4 * k]),
                                                                             _mm256_load_pd(&b.counts[r][4 * k]))));
    }
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
    const __m256d tiny = _mm256_set1_pd(std::numeric_limits<double>::min());
    __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (int r = 0; r < count; ++r) {
        const __m256d x = _mm256_load_pd(&b.v[r][4 * k]);
        const __m256d a = _mm256_and_pd(_mm256_load_pd(&b.w[r][4 * k]), absMask);
        const __m256d c = _mm256_and_pd(_mm256_cmp_pd(x, x, _CMP_ORD_Q),
                                        _mm256_and_pd(_mm256_cmp_pd(a, inf, _CMP_LT_OQ), _mm256_cmp_pd(a, tiny, _CMP_GE_OQ)));
        _mm256_store_pd(&b.counts[r][4 * k], c);
        tally = _mm256_sub_epi64(tally, _mm256_castpd_si256(c));
        all = _mm256_and_pd(all, c);
    }
    b.whole = b.whole && _mm256_movemask_pd(all) == 0xF;
}

// Asks for the lines of the contiguous sets that the reads reach a few blocks on.
__attribute__((target("avx2"), always_inline)) inline void prefetchAhead(const GroupLayout& g, int64_t lo) {
    if (!g.contiguous) return;
    for (int j = 0; j < kWeightedSetsGroup; ++j) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(g.v[j] + lo) - kPrefetchBytes;
        _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    }
}

// The group's n rows from the last to the first. The rows are converted a
// block at a time, one block ahead of the updates and interleaved with them,
// so that reading and converting overlap the updates' long dependency chain
// (one division per row and lane). Each lane does the scalar update in the
// same operation order: Wn = W + w, d = v - mean, r = (d * w) / Wn,
// S += (W * d) * r, mean += r, W = Wn, where the pair counts; in a block
// where every pair counts, without the selection. Without weights w is 1,
// d * 1 is d and W is the count.
// The running moments of one group between its blocks.
struct alignas(32) GroupState {
    __m256d W[kVectors], mean[kVectors], S[kVectors];
    __m256i tally[kVectors];
};

// Groups read block by block in turn: every group's block of rows, then the
// next block of rows of every group. Sets side by side (one per row of the
// matrix) then read the matrix's rows whole, one after another, instead of
// one group's piece of each.
constexpr int kWindowGroups = int(kWeightedSetsWindow);

// kSingle: one group, whose moments stay in registers from block to block.
template <bool kWeighted, bool kSingle>
__attribute__((target("avx2"))) void runGroups(const GroupLayout* groups, int count, int64_t n, GroupState* state) {
    RowBlock buf[2];
    for (int gi = 0; gi < count; ++gi)
        for (int k = 0; k < kVectors; ++k) {
            state[gi].W[k] = state[gi].mean[k] = state[gi].S[k] = _mm256_setzero_pd();
            state[gi].tally[k] = _mm256_setzero_si256();
        }
    if (n <= 0) return;
    __m256d W[kVectors], mean[kVectors], S[kVectors];
    for (int k = 0; k < kVectors; ++k) W[k] = mean[k] = S[k] = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    // The updates over rows to .. from - 1 of block b, the last first.
    auto updates = [&](const RowBlock& b, int from, int to) {
        if (b.whole) {
            for (int r = from - 1; r >= to; --r) {
#pragma GCC unroll 8
                for (int k = 0; k < kVectors; ++k) {
                    const __m256d x = _mm256_load_pd(&b.v[r][4 * k]);
                    const __m256d w = kWeighted ? _mm256_load_pd(&b.w[r][4 * k]) : one;
                    const __m256d Wn = _mm256_add_pd(W[k], w);
                    const __m256d d = _mm256_sub_pd(x, mean[k]);
                    const __m256d q = _mm256_div_pd(kWeighted ? _mm256_mul_pd(d, w) : d, Wn);
                    S[k] = _mm256_add_pd(S[k], _mm256_mul_pd(_mm256_mul_pd(W[k], d), q));
                    mean[k] = _mm256_add_pd(mean[k], q);
                    W[k] = Wn;
                }
            }
            return;
        }
        for (int r = from - 1; r >= to; --r) {
#pragma GCC unroll 8
            for (int k = 0; k < kVectors; ++k) {
                const __m256d x = _mm256_load_pd(&b.v[r][4 * k]);
                const __m256d w = kWeighted ? _mm256_load_pd(&b.w[r][4 * k]) : one;
                __m256d c = kWeighted ? _mm256_load_pd(&b.counts[r][4 * k]) : _mm256_cmp_pd(x, x, _CMP_ORD_Q);
                // The mask as it is: else the compiler re-derives it with an integer compare per blend.
                __asm__("" : "+x"(c));
                const __m256d Wn = _mm256_add_pd(W[k], w);
                const __m256d d = _mm256_sub_pd(x, mean[k]);
                const __m256d q = _mm256_div_pd(kWeighted ? _mm256_mul_pd(d, w) : d, Wn);
                S[k] = _mm256_blendv_pd(S[k], _mm256_add_pd(S[k], _mm256_mul_pd(_mm256_mul_pd(W[k], d), q)), c);
                mean[k] = _mm256_blendv_pd(mean[k], _mm256_add_pd(mean[k], q), c);
                W[k] = _mm256_blendv_pd(W[k], Wn, c);
            }
        }
    };
    // Unit u is block u / count of group u % count; block b holds rows
    // max(hi - kBlockRows, 0) .. hi - 1, hi = n - b * kBlockRows.
    const int64_t units = (n + kBlockRows - 1) / kBlockRows * count;
    auto rowsOf = [&](int64_t u, int64_t& lo) {
        const int64_t hi = n - (u / count) * kBlockRows;
        lo = std::max<int64_t>(hi - kBlockRows, 0);
        return int(hi - lo);
    };
    int64_t lo = 0;
    int rows = rowsOf(0, lo);
    buf[0].whole = true;
    for (int k = 0; k < kVectors; ++k) fillRows<kWeighted>(groups[0], buf[0], k, lo, rows, state[0].tally[k]);
    for (int64_t u = 0; u < units; ++u) {
        const RowBlock& cur = buf[u & 1];
        RowBlock& next = buf[(u + 1) & 1];
        GroupState& st = state[kSingle ? 0 : u % count];
        if (!kSingle)
            for (int k = 0; k < kVectors; ++k) {
                W[k] = st.W[k];
                mean[k] = st.mean[k];
                S[k] = st.S[k];
            }
        int64_t nextLo = 0;
        const bool more = u + 1 < units;
        const int nextRows = more ? rowsOf(u + 1, nextLo) : 0;
        const GroupLayout& ng = groups[kSingle ? 0 : (u + 1) % count];
        GroupState& nst = state[kSingle ? 0 : (u + 1) % count];
        if (more) prefetchAhead(ng, nextLo);
        // A share of this block's rows (from its last), then one vector of
        // the next unit's block.
        int r = rows;
        if (more) {
            static_assert(kBlockRows % kVectors == 0, "rows shared evenly between the vectors of the next block");
            next.whole = true;
            for (int k = 0; k < kVectors; ++k) {
                const int end = std::max(r - kBlockRows / kVectors, 0);
                updates(cur, r, end);
                r = end;
                fillRows<kWeighted>(ng, next, k, nextLo, nextRows, nst.tally[k]);
            }
        }
        updates(cur, r, 0);
        if (!kSingle || !more)
            for (int k = 0; k < kVectors; ++k) {
                st.W[k] = W[k];
                st.mean[k] = mean[k];
                st.S[k] = S[k];
            }
        lo = nextLo;
        rows = nextRows;
    }
}

// Up to kWindowGroups * kWeightedSetsGroup sets, group after group.
__attribute__((target("avx2"))) void groupsAvx2(const float* values, const float* weights, const float* weights2,
                                               int64_t n, int64_t stride, int64_t sets, int64_t setStride,
                                               float* out, int64_t outStride) {
    GroupLayout groups[kWindowGroups] = {};
    const int count = int((sets + kWeightedSetsGroup - 1) / kWeightedSetsGroup);
    for (int gi = 0; gi < count; ++gi) {
        GroupLayout& g = groups[gi];
        const int64_t first = gi * kWeightedSetsGroup, inGroup = std::min(kWeightedSetsGroup, sets - first);
        for (int j = 0; j < kWeightedSetsGroup; ++j) {
            const int64_t s = first + (j < inGroup ? j : 0);
            g.v[j] = values + s * setStride;
            g.w1[j] = weights ? weights + s * setStride : nullptr;
            g.w2[j] = weights2 ? weights2 + s * setStride : nullptr;
        }
        g.stride = stride;
        g.contiguous = stride == 1;
        g.adjacent = setStride == 1 && inGroup == kWeightedSetsGroup;
    }
    GroupState state[kWindowGroups];
    if (weights)
        (count == 1 ? runGroups<true, true> : runGroups<true, false>)(groups, count, n, state);
    else
        (count == 1 ? runGroups<false, true> : runGroups<false, false>)(groups, count, n, state);
    for (int gi = 0; gi < count; ++gi) {
        alignas(32) double W[kWeightedSetsGroup], mean[kWeightedSetsGroup], S[kWeightedSetsGroup];
        alignas(32) int64_t t[kWeightedSetsGroup];
        for (int k = 0; k < kVectors; ++k) {
            _mm256_store_pd(W + 4 * k, state[gi].W[k]);
            _mm256_store_pd(mean + 4 * k, state[gi].mean[k]);
            _mm256_store_pd(S + 4 * k, state[gi].S[k]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(t + 4 * k), state[gi].tally[k]);
        }
        const int64_t first = gi * kWeightedSetsGroup, inGroup = std::min(kWeightedSetsGroup, sets - first);
        for (int j = 0; j < inGroup; ++j) {
            const int64_t counted = weights ? t[j] : int64_t(W[j]);
            if (counted == 0) continue;
            WeightedMoments m;
            m.W = W[j];
            m.mean = mean[j];
            m.S = S[j];
            m.n = counted;
            float* o = out + first + j;
            o[0] = float(m.mean);
            o[outStride] = float(m.sampleSD());
            o[2 * outStride] = float(m.n);
        }
    }
}

}  // namespace

#pragma GCC pop_options

#endif

void doWeightedSetStatsGroup(const float* values, const float* weights, const float* weights2, int64_t n,
                             int64_t stride, int64_t sets, int64_t setStride, float* out, int64_t outStride,
                             bool vectorised) {
#if defined(__x86_64__)
    if (vectorised && cpuHasAvx2()) {
        // Contiguous sets one group at a time (each group's sets are streams
        // of their own); sets side by side a window of groups at a time.
        const int64_t window = kWeightedSetsGroup * (setStride == 1 ? kWindowGroups : 1);
        for (int64_t j = 0; j < sets; j += window) {
            const int64_t k = std::min<int64_t>(window, sets - j);
            groupsAvx2(values + j * setStride, weights ? weights + j * setStride : nullptr,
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

    // Tasks of groups of sets of every layer, the sets of a group side by
    // side in vectors.
    const bool averaged = call.weightsGiven && w.layers() == 2 && L < 2;
    float* stats = out.data<float>();
    const int64_t groups = (sets + kWeightedSetsGroup - 1) / kWeightedSetsGroup;
    const int64_t n = call.perColumn ? R : C, stride = call.perColumn ? 1 : R;
    const int64_t setStride = call.perColumn ? R : 1;
    // Sets side by side go several groups to a task, as many as still leave
    // every thread a task.
    const int64_t window = call.perColumn ? 1
                                          : std::clamp<int64_t>(groups * L / std::max(parallelThreads(), 1), 1,
                                                                kWeightedSetsWindow);
    const int64_t perTask = kWeightedSetsGroup * window, tasks = (sets + perTask - 1) / perTask;
    parallelForWork(tasks * L, R * C * L, [&](int64_t t) {
        const int64_t layer = t / tasks, first = (t % tasks) * perTask;
        const int64_t count = std::min(perTask, sets - first);
        const int64_t start = layer * R * C + first * setStride;
        const float* w1 = weights ? weights + start : nullptr;
        const float* w2 = averaged ? weights + R * C + start : nullptr;
        doWeightedSetStatsGroup(values + start, w1, w2, n, stride, count, setStride,
                                stats + layer * sets * 3 + first, sets);
    });
    return plan.finish();
}

}  // namespace orvo
