#include "numeric/crossing_scan.h"

#include <algorithm>
#include <cmath>

#include "numeric/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVO_SCAN_AVX2 1
#endif

namespace orvo {
namespace {

// For each 8-bit mask, the positions of its set bits in ascending order, one
// byte each (the bytes past the last set bit are never counted).
struct BitPositions {
    uint64_t of[256];
};

constexpr BitPositions makeBitPositions() {
    BitPositions t{};
    for (int m = 0; m < 256; ++m) {
        uint64_t packed = 0;
        int n = 0;
        for (int b = 0; b < 8; ++b)
            if (m & (1 << b)) packed |= static_cast<uint64_t>(b) << (8 * n++);
        t.of[m] = packed;
    }
    return t;
}

constexpr BitPositions kBitPositions = makeBitPositions();

inline bool opposite(float a, float b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

int64_t signChangesScalar(const float* s, int64_t i, int64_t from, int64_t to, int32_t* at, int64_t n) {
    for (; i <= to; ++i)
        if (opposite(s[i], s[i + 1])) at[n++] = static_cast<int32_t>(i - from);
    return n;
}

int64_t differenceSignChangesScalar(const float* x, int64_t rows, int64_t i, int64_t from, int64_t to,
                                    int32_t* at, int64_t n) {
    if (i > to) return n;
    float a = differenceAt(x, rows, i);
    for (; i <= to; ++i) {
        const float b = differenceAt(x, rows, i + 1);
        if (opposite(a, b)) at[n++] = static_cast<int32_t>(i - from);
        a = b;
    }
    return n;
}

#if ORVO_SCAN_AVX2

// Compiled for AVX2 alone (no FMA: nothing is fused, so every lane rounds as
// the scalar code does) and chosen at run time.
#define ORVO_SCAN_TARGET __attribute__((target("avx2,popcnt")))

// Samples the difference scan fetches ahead of the ones it reads (one
// block of the envelope search: the next block is on its way while the
// extrema of this one are worked out).
constexpr int64_t kScanPrefetch = 2048;

// Appends base + the positions of mask's set bits to at[n...]; always stores
// eight entries (the slack), counts only the set ones.
ORVO_SCAN_TARGET inline int64_t appendPositions(int32_t* at, int64_t n, unsigned mask, int64_t base) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&kBitPositions.of[mask]));
    const __m256i positions =
        _mm256_add_epi32(_mm256_cvtepu8_epi32(bytes), _mm256_set1_epi32(static_cast<int32_t>(base)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + n), positions);
    return n + __builtin_popcount(mask);
}

// Lanes where a and b are both nonzero, neither is NaN, and their signs
// differ: (a > 0 && b < 0) || (a < 0 && b > 0).
ORVO_SCAN_TARGET inline unsigned oppositeMask(__m256 a, __m256 b) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 signed2 = _mm256_and_ps(_mm256_cmp_ps(a, zero, _CMP_NEQ_OQ), _mm256_cmp_ps(b, zero, _CMP_NEQ_OQ));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_and_ps(signed2, _mm256_xor_ps(a, b))));
}

ORVO_SCAN_TARGET int64_t signChangesAvx2(const float* s, int64_t from, int64_t to, int32_t* at) {
    int64_t n = 0, i = from;
    for (; i + 7 <= to; i += 8)
        n = appendPositions(at, n, oppositeMask(_mm256_loadu_ps(s + i), _mm256_loadu_ps(s + i + 1)), i - from);
    return signChangesScalar(s, i, from, to, at, n);
}

// The differences d[i..i+7] of x as Differentiate forms them from finite
// samples (central: i >= 1, i + 8 <= rows - 1).
ORVO_SCAN_TARGET inline __m256 centralDifferences(const float* x, int64_t i) {
    const __m256 xm = _mm256_loadu_ps(x + i - 1), x0 = _mm256_loadu_ps(x + i), xp = _mm256_loadu_ps(x + i + 1);
    return _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(x0, xm), _mm256_sub_ps(xp, x0)), _mm256_set1_ps(0.5f));
}

// d[i+1..i+8] from d[i..i+7] and d[i+8..i+15].
ORVO_SCAN_TARGET inline __m256 nextDifferences(__m256 d, __m256 following) {
    const __m256 middle = _mm256_permute2f128_ps(d, following, 0x21);
    return _mm256_castsi256_ps(_mm256_alignr_epi8(_mm256_castps_si256(middle), _mm256_castps_si256(d), 4));
}

ORVO_SCAN_TARGET int64_t differenceSignChangesAvx2(const float* x, int64_t rows, int64_t from, int64_t to,
                                                   int32_t* at, int64_t* finiteThrough) {
    // Positions i..i+7 need d[i..i+8]; the differences are formed eight
    // ahead, d[i+8..i+15] reading x[i+7..i+16], all central.
    const int64_t lastStart = std::min(to - 7, rows - 17);
    if (lastStart < from) return differenceSignChangesScalar(x, rows, from, from, to, at, 0);
    // First as if every sample were finite. A sample that is not makes the
    // differences beside it NaN or infinite where Differentiate clears them
    // to 0. Such a NaN ends no run, as the 0 would not; only an infinite
    // difference could, and the sum of the differences (infinite or NaN
    // then) sends the run to the exact pass below.
    __m256 d = centralDifferences(x, from), sum = d, sum2 = _mm256_setzero_ps();
    int64_t n = 0, i = from;
    // Sixty-four positions a turn while they end by `to` and d[i+64..i+71]
    // reads inside the column: the nonzero and sign bits of the 72
    // differences as two bit strings, an extremum where a bit and the next
    // are both nonzero and their signs differ. The samples kScanPrefetch ahead are
    // fetched early (the scan is otherwise bound by the memory's latency).
    const int64_t last64 = std::min(to - 63, rows - 73);
    if (i <= last64) {
        const __m256 zero = _mm256_setzero_ps();
        uint64_t nonzero = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, zero, _CMP_NEQ_OQ)));
        uint64_t negative = static_cast<unsigned>(_mm256_movemask_ps(d));
        for (; i <= last64; i += 64) {
            for (int line = 0; line < 64; line += 16)
                _mm_prefetch(reinterpret_cast<const char*>(x + i + kScanPrefetch + line), _MM_HINT_T0);
            uint64_t nz = nonzero, neg = negative;
            for (int j = 1; j < 8; ++j) {
                const __m256 e = centralDifferences(x, i + 8 * j);
                if (j & 1) sum2 = _mm256_add_ps(sum2, e);
                else sum = _mm256_add_ps(sum, e);
                nz |= static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(e, zero, _CMP_NEQ_OQ))))
                      << (8 * j);
                neg |= static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(e))) << (8 * j);
            }
            d = centralDifferences(x, i + 64);
            sum = _mm256_add_ps(sum, d);
            nonzero = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(d, zero, _CMP_NEQ_OQ)));
            negative = static_cast<unsigned>(_mm256_movemask_ps(d));
            const uint64_t extrema = nz & ((nz >> 1) | (nonzero << 63)) & (neg ^ ((neg >> 1) | (negative << 63)));
            const int count = __builtin_popcountll(extrema);
            if (count <= 8) {
                // Eight stores whatever the count (no branch on it); the
                // ones past the count fall in the slack.
                uint64_t left = extrema;
                int32_t* to = at + n;
                const int32_t base = static_cast<int32_t>(i - from);
                for (int b = 0; b < 8; ++b, left &= left - 1)
                    to[b] = base + __builtin_ctzll(left | (uint64_t(1) << 63));
                n += count;
            } else {
                // Eight positions at a time from a table.
                for (int b = 0; b < 8; ++b)
                    n = appendPositions(at, n, static_cast<unsigned>(extrema >> (8 * b)) & 0xFFu, i - from + 8 * b);
            }
        }
        sum = _mm256_add_ps(sum, sum2);
    }
    for (; i <= lastStart; i += 8) {
        const __m256 following = centralDifferences(x, i + 8);
        sum = _mm256_add_ps(sum, following);
        n = appendPositions(at, n, oppositeMask(d, nextDifferences(d, following)), i - from);
        d = following;
    }
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 inf = _mm256_set1_ps(INFINITY);
    if (_mm256_movemask_ps(_mm256_cmp_ps(_mm256_and_ps(sum, magnitude), inf, _CMP_LT_OQ)) == 0xFF) {
        // Finite differences d[from..i+7] come from finite x[from-1..i+8].
        if (finiteThrough) *finiteThrough = std::min(to, i + 6);
        return differenceSignChangesScalar(x, rows, i, from, to, at, n);
    }
    n = 0;
    for (i = from; i <= lastStart; i += 8) {
        // x[i-1..i+6] and x[i+2..i+9] cover every sample read.
        const __m256 xm = _mm256_loadu_ps(x + i - 1), xpp = _mm256_loadu_ps(x + i + 2);
        const __m256 finite = _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(xm, magnitude), inf, _CMP_LT_OQ),
                                            _mm256_cmp_ps(_mm256_and_ps(xpp, magnitude), inf, _CMP_LT_OQ));
        if (_mm256_movemask_ps(finite) != 0xFF) {
            n = differenceSignChangesScalar(x, rows, i, from, i + 7, at, n);
            continue;
        }
        const __m256 d0 = centralDifferences(x, i);
        n = appendPositions(at, n, oppositeMask(d0, centralDifferences(x, i + 1)), i - from);
    }
    return differenceSignChangesScalar(x, rows, i, from, to, at, n);
}

#endif

}  // namespace

float differenceAt(const float* x, int64_t rows, int64_t i) {
    const float prev = x[i - 1], cur = x[i];
    if (i >= rows - 1) return (std::isfinite(prev) && std::isfinite(cur)) ? cur - prev : 0.0f;
    const float next = x[i + 1];
    return (std::isfinite(prev) && std::isfinite(cur) && std::isfinite(next)) ? ((cur - prev) + (next - cur)) * 0.5f
                                                                               : 0.0f;
}

int64_t findSignChanges(const float* s, int64_t from, int64_t to, int32_t* at) {
#if ORVO_SCAN_AVX2
    if (cpuHasAvx2()) return signChangesAvx2(s, from, to, at);
#endif
    return signChangesScalar(s, from, from, to, at, 0);
}

int64_t findDifferenceSignChanges(const float* x, int64_t rows, int64_t from, int64_t to, int32_t* at,
                                  int64_t* finiteThrough) {
    if (finiteThrough) *finiteThrough = from - 1;
#if ORVO_SCAN_AVX2
    if (cpuHasAvx2()) return differenceSignChangesAvx2(x, rows, from, to, at, finiteThrough);
#endif
    return differenceSignChangesScalar(x, rows, from, from, to, at, 0);
}

}  // namespace orvo
