#include "numeric/phase.h"

#include <cmath>
#include <cstring>

#include "numeric/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define ORVO_PHASE_AVX2 1
#else
#define ORVO_PHASE_AVX2 0
#endif

namespace orvo {

namespace {

constexpr float kPi = 3.14159274f;       // pi rounded to float, atan2's end points
constexpr double kPeriod = 2.0 * double(kPi);

// One step of orvo::unwrap on the running value.
inline void unwrapStep(float prev, float cur, double& running) {
    const double step = static_cast<double>(cur) - prev;
    if (std::fabs(step) <= kPi) running += step;
    else if (cur < 0.0f && 0.0f < prev) running += step + kPeriod;
    else if (cur > 0.0f && 0.0f > prev) running += step - kPeriod;
}

// The periods a step from prev to cur adds (+1, -1 or 0), and whether it is
// a step unwrap can take without its running value: within half a period,
// or a wrap.
inline bool wrapOf(float prev, float cur, int32_t& periods) {
    const double step = static_cast<double>(cur) - prev;
    if (std::fabs(step) <= kPi) return true;
    if (cur < 0.0f && 0.0f < prev) return ++periods, true;
    if (cur > 0.0f && 0.0f > prev) return --periods, true;
    return false;
}

inline float exactPhase(float x, float h) { return std::atan2(-h, x); }

bool unwrapExact(const float* phi, float* u, int64_t count, UnwrapCarry& c) {
    for (int64_t i = 0; i < count; ++i) {
        if (!c.started) {
            c.started = true;
            c.running = phi[i];
        } else {
            unwrapStep(c.prev, phi[i], c.running);
        }
        c.prev = phi[i];
        u[i] = static_cast<float>(c.running);
    }
    return true;
}

// The vector-mode step of one sample in scalar code: decided on the exact
// phases when close to half a period.
inline bool unwrapOne(const float* x, const float* h, const float* phi, float* u, int64_t i, UnwrapCarry& c) {
    if (!c.started) {
        if (!std::isfinite(phi[i])) return false;
        c.started = true;
        c.periods = 0;
    } else {
        const float step = phi[i] - c.prev;
        if (!(std::fabs(std::fabs(step) - kPi) >= kUnwrapMargin)) {
            if (!wrapOf(exactPhase(c.prevX, c.prevH), exactPhase(x[i], h[i]), c.periods)) return false;
        } else if (!wrapOf(c.prev, phi[i], c.periods)) {
            return false;
        }
    }
    c.prev = phi[i];
    c.prevX = x[i];
    c.prevH = h[i];
    u[i] = std::fma(static_cast<float>(c.periods), static_cast<float>(kPeriod), phi[i]);
    return true;
}

#if ORVO_PHASE_AVX2

#define ORVO_AVX2 __attribute__((target("avx2,fma")))

// atan2(y, x) of eight finite pairs. The ratio t = min/max of the magnitudes
// is brought to |t| <= tan(pi/8) as (min - max)/(min + max) above it (one
// division either way), atan there is t + t z P(z), z = t^2 (minimax,
// relative error below 2e-7), and the octant's constant is added in two
// parts so that its rounding is not lost. With scaled set, both magnitudes
// are first brought into the normal range without overflow (their ratio
// unchanged): subnormals would round the octant test.
ORVO_AVX2 inline __m256 atan2Avx(__m256 y, __m256 x, __m256 ax, __m256 ay, __m256 mx, __m256 mn, bool scaled) {
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    if (scaled) {
        const __m256 low = _mm256_cmp_ps(mx, _mm256_set1_ps(0x1p-60f), _CMP_LT_OQ);
        const __m256 high = _mm256_cmp_ps(mx, _mm256_set1_ps(0x1p120f), _CMP_GT_OQ);
        const __m256 scale = _mm256_blendv_ps(_mm256_blendv_ps(_mm256_set1_ps(1.0f), _mm256_set1_ps(0x1p-16f), high),
                                              _mm256_set1_ps(0x1p64f), low);
        mx = _mm256_mul_ps(mx, scale);
        mn = _mm256_mul_ps(mn, scale);
    }
    const __m256 big = _mm256_cmp_ps(mn, _mm256_mul_ps(mx, _mm256_set1_ps(0.414213562f)), _CMP_GT_OQ);
    const __m256 num = _mm256_blendv_ps(mn, _mm256_sub_ps(mn, mx), big);
    // A zero maximum (both parts zero, 0/0) divides 0 by the smallest
    // normal float instead: t = 0. Any other is a normal float by now.
    const __m256 den = _mm256_max_ps(_mm256_blendv_ps(mx, _mm256_add_ps(mn, mx), big), _mm256_set1_ps(0x1p-126f));
    const __m256 t = _mm256_div_ps(num, den);
    const __m256 z = _mm256_mul_ps(t, t);
    __m256 p = _mm256_fmadd_ps(_mm256_set1_ps(8.05374449538e-2f), z, _mm256_set1_ps(-1.38776856032e-1f));
    p = _mm256_fmadd_ps(p, z, _mm256_set1_ps(1.99777106478e-1f));
    p = _mm256_fmadd_ps(p, z, _mm256_set1_ps(-3.33329491539e-1f));
    p = _mm256_mul_ps(p, z);
    __m256 r = _mm256_fmadd_ps(p, t, t);
    // + pi/4 above tan(pi/8): pi/4 = 0.785398185 - 2.18556941e-8.
    r = _mm256_add_ps(_mm256_and_ps(big, _mm256_set1_ps(0.785398185f)),
                      _mm256_add_ps(r, _mm256_and_ps(big, _mm256_set1_ps(-2.18556941e-8f))));
    // |y| > |x|: pi/2 - r; pi/2 = 1.57079637 - 4.37113883e-8.
    const __m256 steep = _mm256_cmp_ps(ay, ax, _CMP_GT_OQ);
    r = _mm256_blendv_ps(r, _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(1.57079637f), r),
                                          _mm256_set1_ps(-4.37113883e-8f)), steep);
    // x negative (-0 included): pi - r; pi = 3.14159274 - 8.74227766e-8.
    const __m256 left = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(x), 31));
    r = _mm256_blendv_ps(r, _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(kPi), r),
                                          _mm256_set1_ps(-8.74227766e-8f)), left);
    // r lies in 0 .. pi (the float) by construction: each octant's form
    // stays inside its own range.
    return _mm256_or_ps(r, _mm256_and_ps(y, signMask));
}

// Eight phases. One test finds the rare groups: a part not finite (the
// group is then computed exactly) or magnitudes to scale.
ORVO_AVX2 inline void phase8(const float* x, const float* h, float* phi) {
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    const __m256 vx = _mm256_loadu_ps(x), y = _mm256_xor_ps(_mm256_loadu_ps(h), signMask);
    const __m256 ax = _mm256_andnot_ps(signMask, vx), ay = _mm256_andnot_ps(signMask, y);
    const __m256 mx = _mm256_max_ps(ax, ay), mn = _mm256_min_ps(ax, ay);
    // NaN in either part, or a maximum outside 2^-60 .. 2^120 (infinities included).
    const __m256 rare = _mm256_or_ps(_mm256_cmp_ps(ax, ay, _CMP_UNORD_Q),
                                     _mm256_or_ps(_mm256_cmp_ps(mx, _mm256_set1_ps(0x1p-60f), _CMP_LT_OQ),
                                                  _mm256_cmp_ps(mx, _mm256_set1_ps(0x1p120f), _CMP_GT_OQ)));
    if (_mm256_movemask_ps(rare) == 0) {
        _mm256_storeu_ps(phi, atan2Avx(y, vx, ax, ay, mx, mn, false));
        return;
    }
    const __m256 inf = _mm256_set1_ps(INFINITY);
    const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(ax, inf, _CMP_LT_OQ), _mm256_cmp_ps(ay, inf, _CMP_LT_OQ));
    if (_mm256_movemask_ps(finite) != 0xff) {
        for (int j = 0; j < 8; ++j) phi[j] = exactPhase(x[j], h[j]);
        return;
    }
    _mm256_storeu_ps(phi, atan2Avx(y, vx, ax, ay, mx, mn, true));
}

ORVO_AVX2 void analyticPhaseAvx(const float* x, const float* h, float* phi, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) phase8(x + i, h + i, phi + i);
    if (i < n) {
        // The tail through a padded group: the same arithmetic as anywhere.
        float bx[8] = {}, bh[8] = {}, bp[8];
        std::memcpy(bx, x + i, sizeof(float) * size_t(n - i));
        std::memcpy(bh, h + i, sizeof(float) * size_t(n - i));
        phase8(bx, bh, bp);
        std::memcpy(phi + i, bp, sizeof(float) * size_t(n - i));
    }
}

// Inclusive prefix sum of eight 32-bit integers.
ORVO_AVX2 inline __m256i prefix8(__m256i v) {
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
    const __m256i low3 = _mm256_shuffle_epi32(v, 0xff);
    return _mm256_add_epi32(v, _mm256_permute2x128_si256(low3, low3, 0x08));
}

ORVO_AVX2 bool unwrapVectorAvx(const float* x, const float* h, const float* phi, float* u, int64_t count,
                               UnwrapCarry& c) {
    int64_t i = 0;
    // The first sample (and any before a whole group of eight with a
    // predecessor) in scalar code.
    while (i < count && (!c.started || i == 0)) {
        if (!unwrapOne(x, h, phi, u, i, c)) return false;
        ++i;
    }
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    const __m256 pi = _mm256_set1_ps(kPi), margin = _mm256_set1_ps(kUnwrapMargin);
    const __m256 zero = _mm256_setzero_ps(), period = _mm256_set1_ps(static_cast<float>(kPeriod));
    // The periods so far ride in every lane of a register between groups;
    // the carry's record is brought up to date only where scalar code runs.
    __m256i periods = _mm256_set1_epi32(c.periods);
    const __m256i lastLane = _mm256_set1_epi32(7);
    for (; i + 8 <= count; i += 8) {
        const __m256 cur = _mm256_loadu_ps(phi + i), prev = _mm256_loadu_ps(phi + i - 1);
        const __m256 a = _mm256_andnot_ps(signMask, _mm256_sub_ps(cur, prev));
        // Clear of half a period and finite (a NaN compares false).
        const __m256 clear = _mm256_cmp_ps(_mm256_andnot_ps(signMask, _mm256_sub_ps(a, pi)), margin, _CMP_GE_OQ);
        if (_mm256_movemask_ps(clear) != 0xff) {
            c.periods = _mm256_cvtsi256_si32(periods);
            c.prev = phi[i - 1], c.prevX = x[i - 1], c.prevH = h[i - 1];
            for (int j = 0; j < 8; ++j)
                if (!unwrapOne(x, h, phi, u, i + j, c)) return false;
            periods = _mm256_set1_epi32(c.periods);
            continue;
        }
        // A step clear above half a period joins phases of opposite signs
        // (two phases of one sign are at most pi apart): a fall through 0
        // adds a period, a rise takes one away (comparison masks are -1).
        const __m256 wraps = _mm256_cmp_ps(a, pi, _CMP_GT_OQ);
        const __m256 rises = _mm256_and_ps(wraps, _mm256_cmp_ps(cur, zero, _CMP_GT_OQ));
        const __m256 falls = _mm256_and_ps(wraps, _mm256_cmp_ps(cur, zero, _CMP_LT_OQ));
        const __m256i steps = _mm256_sub_epi32(_mm256_castps_si256(rises), _mm256_castps_si256(falls));
        const __m256i k = _mm256_add_epi32(prefix8(steps), periods);
        _mm256_storeu_ps(u + i, _mm256_fmadd_ps(_mm256_cvtepi32_ps(k), period, cur));
        periods = _mm256_permutevar8x32_epi32(k, lastLane);
    }
    c.periods = _mm256_cvtsi256_si32(periods);
    if (i > 0) c.prev = phi[i - 1], c.prevX = x[i - 1], c.prevH = h[i - 1];
    for (; i < count; ++i)
        if (!unwrapOne(x, h, phi, u, i, c)) return false;
    return true;
}

// ln of eight floats: v = m 2^e with m in [sqrt(1/2), sqrt(2)), f = m - 1,
// ln(1 + f) = f - f^2/2 + f^3 P(f) (minimax, relative error about 1e-7);
// subnormals scaled up first. 0 gives -inf, negatives and NaN NaN, +inf +inf.
ORVO_AVX2 inline __m256 lnAvx(__m256 v) {
    const __m256 tiny = _mm256_cmp_ps(v, _mm256_set1_ps(1.17549435e-38f), _CMP_LT_OQ);
    const __m256 w = _mm256_blendv_ps(v, _mm256_mul_ps(v, _mm256_set1_ps(33554432.0f)), tiny);   // 2^25
    const __m256i bits = _mm256_castps_si256(w);
    // m in [sqrt(1/2), sqrt(2)): subtract the bits of sqrt(1/2) before taking the exponent.
    const __m256i shifted = _mm256_sub_epi32(bits, _mm256_set1_epi32(0x3f3504f3));
    const __m256i e = _mm256_srai_epi32(shifted, 23);
    const __m256i mbits = _mm256_add_epi32(_mm256_and_si256(shifted, _mm256_set1_epi32(0x007fffff)),
                                           _mm256_set1_epi32(0x3f3504f3));
    const __m256 f = _mm256_sub_ps(_mm256_castsi256_ps(mbits), _mm256_set1_ps(1.0f));
    const __m256 ef = _mm256_sub_ps(_mm256_cvtepi32_ps(e), _mm256_and_ps(tiny, _mm256_set1_ps(25.0f)));
    const __m256 z = _mm256_mul_ps(f, f);
    __m256 p = _mm256_set1_ps(7.0376836292e-2f);
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-1.1514610310e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.1676998740e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-1.2420140846e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.4249322787e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-1.6668057665e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(2.0000714765e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-2.4999993993e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(3.3333331174e-1f));
    __m256 y = _mm256_mul_ps(_mm256_mul_ps(p, z), f);
    // ln 2 in two parts: 0.693359375 - 2.12194440e-4.
    y = _mm256_fmadd_ps(ef, _mm256_set1_ps(-2.12194440e-4f), y);
    y = _mm256_fnmadd_ps(z, _mm256_set1_ps(0.5f), y);
    __m256 r = _mm256_add_ps(f, y);
    r = _mm256_fmadd_ps(ef, _mm256_set1_ps(0.693359375f), r);
    // The special values.
    const __m256 isZero = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_EQ_OQ);
    const __m256 bad = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NGE_UQ);   // negative or NaN
    const __m256 isInf = _mm256_cmp_ps(v, _mm256_set1_ps(INFINITY), _CMP_EQ_OQ);
    r = _mm256_blendv_ps(r, _mm256_set1_ps(-INFINITY), isZero);
    r = _mm256_blendv_ps(r, _mm256_set1_ps(INFINITY), isInf);
    return _mm256_blendv_ps(r, _mm256_set1_ps(NAN), bad);
}

constexpr float kDBPerNeper = 8.68588963806503655f;   // 20 / ln 10

ORVO_AVX2 void decibelRatiosAvx(const float* a, const float* b, float ref, float* out, int64_t n) {
    const __m256 scale = _mm256_set1_ps(kDBPerNeper);
    auto eight = [&](const float* pa, const float* pb, float* po) ORVO_AVX2 {
        const __m256 den = pb ? _mm256_loadu_ps(pb) : _mm256_set1_ps(ref);
        _mm256_storeu_ps(po, _mm256_mul_ps(lnAvx(_mm256_div_ps(_mm256_loadu_ps(pa), den)), scale));
    };
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) eight(a + i, b ? b + i : nullptr, out + i);
    if (i < n) {
        float ba[8] = {}, bb[8] = {1, 1, 1, 1, 1, 1, 1, 1}, bo[8];
        std::memcpy(ba, a + i, sizeof(float) * size_t(n - i));
        if (b) std::memcpy(bb, b + i, sizeof(float) * size_t(n - i));
        eight(ba, b ? bb : nullptr, bo);
        std::memcpy(out + i, bo, sizeof(float) * size_t(n - i));
    }
}

ORVO_AVX2 void analyticMagnitudeAvx(const float* x, const float* h, float* E, int64_t n) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 vx = _mm256_loadu_ps(x + i), vh = _mm256_loadu_ps(h + i);
        // No contraction: the same sum of squares as the scalar form.
        _mm256_storeu_ps(E + i, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(vx, vx), _mm256_mul_ps(vh, vh))));
    }
    for (; i < n; ++i) E[i] = std::sqrt(x[i] * x[i] + h[i] * h[i]);
}

#endif  // ORVO_PHASE_AVX2

}  // namespace

bool phaseKernelsVectorised() { return cpuHasAvx2Fma(); }

void analyticPhase(const float* x, const float* h, float* phi, int64_t n, bool exact) {
#if ORVO_PHASE_AVX2
    if (!exact && cpuHasAvx2Fma()) return analyticPhaseAvx(x, h, phi, n);
#endif
    for (int64_t i = 0; i < n; ++i) phi[i] = exactPhase(x[i], h[i]);
}

bool unwrapAnalyticPhase(const float* x, const float* h, const float* phi, float* u, int64_t count,
                         UnwrapCarry& carry, bool exact) {
    if (count <= 0) return true;
    if (exact) return unwrapExact(phi, u, count, carry);
#if ORVO_PHASE_AVX2
    if (cpuHasAvx2Fma()) return unwrapVectorAvx(x, h, phi, u, count, carry);
#endif
    for (int64_t i = 0; i < count; ++i)
        if (!unwrapOne(x, h, phi, u, i, carry)) return false;
    return true;
}

void analyticMagnitude(const float* x, const float* h, float* E, int64_t n) {
#if ORVO_PHASE_AVX2
    if (cpuHasAvx2Fma()) return analyticMagnitudeAvx(x, h, E, n);
#endif
    for (int64_t i = 0; i < n; ++i) E[i] = std::sqrt(x[i] * x[i] + h[i] * h[i]);
}

void decibels20(const float* v, float ref, float* out, int64_t n) {
    if (n <= 0) return;
#if ORVO_PHASE_AVX2
    if (cpuHasAvx2Fma()) return decibelRatiosAvx(v, nullptr, ref, out, n);
#endif
    for (int64_t i = 0; i < n; ++i) out[i] = 20.0f * std::log10(v[i] / ref);
}

void decibelRatios20(const float* a, const float* b, float* out, int64_t n) {
    if (n <= 0) return;
#if ORVO_PHASE_AVX2
    if (cpuHasAvx2Fma()) return decibelRatiosAvx(a, b, 1.0f, out, n);
#endif
    for (int64_t i = 0; i < n; ++i) out[i] = 20.0f * std::log10(a[i] / b[i]);
}

}  // namespace orvo
