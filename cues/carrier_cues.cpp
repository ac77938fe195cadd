#include "cues/carrier_cues.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cues/envelope_weights.h"
#include "frame/host_interface.h"
#include "frame/wave_helpers.h"
#include "numeric/cpu_features.h"
#include "numeric/crossing_scan.h"
#include "numeric/interpolation.h"
#include "numeric/phase.h"
#include "numeric/statistics.h"

// The vector kernels below are compiled for AVX2 alone, without FMA: no
// multiply-add is fused, so each lane rounds as the scalar code does and
// both paths give the same bits. They are chosen at run time.
#if defined(__x86_64__)
#define ORVO_CUES_AVX2 1
#define ORVO_AVX2_FN __attribute__((target("avx2")))
#else
#define ORVO_CUES_AVX2 0
#endif

namespace orvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaND = std::numeric_limits<double>::quiet_NaN();
// 2e-5 Pa as a float, the reference of every dB level here.
constexpr double kRefPa = static_cast<double>(0.00002f);
// Samples within this of 0 start no crossing.
constexpr float kQuiet = 2e-7f;

inline float paToDB(float a) { return 20.0f * std::log10(a * 50000.0f); }
inline float dBToPa(float e) { return static_cast<float>(std::pow(10.0, e / 20.0) * kRefPa); }

// ---------------------------------------------------------------------------
// Crossing detection.

// Appends the crossing between i and i+1 (detection values a, b) to a list
// of capacity W: W - 1 entries at most, later ones overwriting the last.
struct CrossingAppender {
    const float* x;
    double T;
    int64_t capacity;
    float* times;
    float* values;
    int64_t count = 0;
    int64_t scribbled = 0;   // entries from count up to here were written over and read NaN again at the end

    void visit(int64_t i, float a, float b) {
        if (!(std::fabs(x[i - 1]) > kQuiet && std::fabs(x[i]) > kQuiet && std::fabs(x[i + 1]) > kQuiet)) return;
        const float f = -a / (b - a);
        const int64_t at = count < capacity - 1 ? count : capacity - 2;
        times[at] = static_cast<float>((static_cast<double>(i) + f) * T);
        values[at] = static_cast<float>(getParabolaAt(x, i, static_cast<double>(f) - 1.0));
        if (count < capacity - 1) ++count;
    }
    // The count, with the entries written past it NaN again.
    int64_t finish(int64_t n) {
        if (scribbled > n) {
            std::fill(times + n, times + scribbled, kNaN);
            std::fill(values + n, values + scribbled, kNaN);
        }
        return n;
    }
};

inline bool signChange(float a, float b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

int64_t scanScalar(const float* s, int64_t from, int64_t to, CrossingAppender& list) {
    // Sign changes flagged a block at a time without branches (the loop
    // vectorises), so that only the crossings are visited.
    constexpr int64_t kBlock = 64;
    alignas(64) uint8_t flags[kBlock];
    int64_t i = from;
    for (; i + kBlock - 1 <= to; i += kBlock) {
        const float* a = s + i;
        for (int64_t k = 0; k < kBlock; ++k) {
            const uint8_t pa = a[k] > 0, na = a[k] < 0, pb = a[k + 1] > 0, nb = a[k + 1] < 0;
            flags[k] = static_cast<uint8_t>((pa & nb) | (na & pb));
        }
        for (int64_t k = 0; k < kBlock; k += 8) {
            uint64_t word;
            std::memcpy(&word, flags + k, 8);
            while (word) {
                const int64_t at = i + k + __builtin_ctzll(word) / 8;
                list.visit(at, s[at], s[at + 1]);
                word &= word - 1;
            }
        }
    }
    for (; i <= to; ++i)
        if (signChange(s[i], s[i + 1])) list.visit(i, s[i], s[i + 1]);
    return list.count;
}

#if ORVO_CUES_AVX2

// What the crossings of 64 rows depend on, a bit a row: the sign bit of the
// detection value, and at the extrema whether it is neither 0 nor NaN.
struct RowBits {
    uint64_t sign = 0, nonZero = 0;
};

// The bits of rows i .. i+63: at the zero crossings the samples are their
// own detection values (the samples beside a crossing are tested when it is
// formed: loud ones are neither 0 nor NaN); at the extrema the detection
// values are Differentiate's central differences, formed as if the samples
// were finite (where one is not, the crossings beside it are refused when
// they are formed).
template <bool kExtrema>
ORVO_AVX2_FN inline RowBits rowBits(const float* x, int64_t i) {
    constexpr int kKinds = kExtrema ? 2 : 1;   // sign, non-zero
    uint64_t bits[kKinds] = {};
    for (int half = 0; half < 2; ++half) {
        // Lanes' sign bits packed to bytes sixteen rows at a time (the
        // saturating packs keep each lane's sign, and interleave the halves
        // of the registers, which the permutation undoes).
        __m256i words[2][kKinds];
        for (int pair = 0; pair < 2; ++pair) {
            __m256i lanes[2][kKinds];
            for (int v = 0; v < 2; ++v) {
                const float* at = x + i + 32 * half + 16 * pair + 8 * v;
                const __m256 x0 = _mm256_loadu_ps(at);
                if constexpr (kExtrema) {
                    const __m256 xm = _mm256_loadu_ps(at - 1), xp = _mm256_loadu_ps(at + 1);
                    const __m256 d = _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(x0, xm), _mm256_sub_ps(xp, x0)),
                                                   _mm256_set1_ps(0.5f));
                    lanes[v][0] = _mm256_castps_si256(d);
                    lanes[v][kKinds - 1] = _mm256_castps_si256(_mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_NEQ_OQ));
                } else {
                    lanes[v][0] = _mm256_castps_si256(x0);
                }
            }
            for (int k = 0; k < kKinds; ++k) words[pair][k] = _mm256_packs_epi32(lanes[0][k], lanes[1][k]);
        }
        for (int k = 0; k < kKinds; ++k) {
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(words[0][k], words[1][k]),
                                                              _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
            bits[k] |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(bytes))) << 32 * half;
        }
    }
    RowBits b;
    b.sign = bits[0];
    b.nonZero = bits[kKinds - 1];
    return b;
}

// The rows of a word (bits of rows i .. i+63, with the word after) whose
// detection values at k and k+1 have different sign bits, at the extrema
// both non-zero.
template <bool kExtrema>
inline uint64_t crossingBits(const RowBits& b, const RowBits& after) {
    const uint64_t change = b.sign ^ (b.sign >> 1 | after.sign << 63);
    if constexpr (kExtrema) return b.nonZero & (b.nonZero >> 1 | after.nonZero << 63) & change;
    return change;
}

// For each 8-bit mask, the positions of its set bits first (16 bits each).
// And the first row of each byte of a word, eight times.
struct PackTable {
    alignas(16) int16_t lanes[256][8];
    alignas(16) int16_t steps[8][8];
    constexpr PackTable() : lanes{}, steps{} {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (m >> lane & 1) lanes[m][k++] = static_cast<int16_t>(lane);
        }
        for (int q = 0; q < 8; ++q)
            for (int lane = 0; lane < 8; ++lane) steps[q][lane] = static_cast<int16_t>(8 * q);
    }
};
constexpr PackTable kPack;

// The scan a stretch of rows at a time: the rows where the detection value
// changes sign are collected from the words' bits (branch-free), then their
// crossings are tested and formed eight at a time, as CrossingAppender::visit
// forms them, from the samples around them (still in cache) while the list
// has room for eight more.
template <bool kExtrema>
class VectorScan {
public:
    static constexpr int64_t kWords = 32;   // 2048 rows

    VectorScan(CrossingAppender& list, int64_t first) : list_(list), base_(first) {}

    // The crossings of rows i + k for the bits k of c.
    ORVO_AVX2_FN void note(int64_t i, uint64_t c) {
        if (words_ == kWords) {
            flush();
            base_ = i;
        }
        // Byte q of c, sixteen times, is the offset of its entry in the
        // table. (The count is kept apart: the vector stores might alias it.)
        const char* table = reinterpret_cast<const char*>(kPack.lanes);
        const int16_t(*steps)[8] = kPack.steps;
        asm("" : "+r"(steps));   // read from the table, not built as constants
        const __m128i at = _mm_set1_epi16(static_cast<int16_t>(i - base_));
        int64_t n = n_;
        for (int q = 0; q < 8; ++q) {
            const uint64_t entry = (q == 0 ? c << 4 : c >> (8 * q - 4)) & 0xff0u;
            const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(table + entry));
            const __m128i step = _mm_load_si128(reinterpret_cast<const __m128i*>(steps[q]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows_ + n), _mm_add_epi16(_mm_add_epi16(order, step), at));
            n += __builtin_popcountll(entry);
        }
        n_ = n;
        ++words_;
    }
    // Forms the crossings noted since the stretch began.
    ORVO_AVX2_FN void flush() {
        // The list as it grows, kept apart from it (the vector stores might
        // alias it).
        CrossingAppender& list = list_;
        Growth out{list.times, list.values, list.T, list.count, list.scribbled};
        // The last group's spare lanes read the samples of its first row.
        if (n_ % 8) std::fill(rows_ + n_, rows_ + n_ + 8 - n_ % 8, rows_[n_ - n_ % 8]);
        for (int64_t k = 0; k < n_; k += 8) form(k, std::min<int64_t>(8, n_ - k), out);
        list.count = out.count;
        list.scribbled = out.scribbled;
        n_ = 0;
        words_ = 0;
    }

private:
    struct Growth {
        float* times;
        float* values;
        double T;
        int64_t count, scribbled;
    };

    ORVO_AVX2_FN void form(int64_t k, int64_t lanes, Growth& out) {
        CrossingAppender& list = list_;
        const int16_t* r = rows_ + k;
        // x[r - 1 .. r + 2] of each row, one row a load, turned into vectors of
        // x[r - 1], x[r], x[r + 1] and x[r + 2].
        const float* x = list.x + base_;
        __m256 y[4];
        for (int q = 0; q < 4; ++q)
            y[q] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(x + r[q] - 1)),
                                        _mm_loadu_ps(x + r[q + 4] - 1), 1);
        const __m256d lo01 = _mm256_castps_pd(_mm256_unpacklo_ps(y[0], y[1])),
                      hi01 = _mm256_castps_pd(_mm256_unpackhi_ps(y[0], y[1])),
                      lo23 = _mm256_castps_pd(_mm256_unpacklo_ps(y[2], y[3])),
                      hi23 = _mm256_castps_pd(_mm256_unpackhi_ps(y[2], y[3]));
        const __m256 xm = _mm256_castpd_ps(_mm256_unpacklo_pd(lo01, lo23)),
                     x0 = _mm256_castpd_ps(_mm256_unpackhi_pd(lo01, lo23)),
                     xp = _mm256_castpd_ps(_mm256_unpacklo_pd(hi01, hi23));
        // The lanes whose crossing counts: loud samples at i-1, i, i+1 (at the
        // zero crossings they are not 0 nor NaN either, so the sign bits
        // tell a change of sign), and at the extrema Differentiate's finite
        // ones at i-1 .. i+2 (it gives 0 beside any other).
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
        const __m256 quiet = _mm256_set1_ps(kQuiet);
        const __m256 sm = _mm256_and_ps(xm, magnitude), s0 = _mm256_and_ps(x0, magnitude),
                     sp = _mm256_and_ps(xp, magnitude);
        __m256 ok = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(sm, quiet, _CMP_GT_OQ), _mm256_cmp_ps(s0, quiet, _CMP_GT_OQ)),
            _mm256_cmp_ps(sp, quiet, _CMP_GT_OQ));
        __m256 a = x0, b = xp;
        if constexpr (kExtrema) {
            const __m256 xq = _mm256_castpd_ps(_mm256_unpackhi_pd(hi01, hi23));
            const __m256 half = _mm256_set1_ps(0.5f), step = _mm256_sub_ps(xp, x0);
            a = _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(x0, xm), step), half);
            b = _mm256_mul_ps(_mm256_add_ps(step, _mm256_sub_ps(xq, xp)), half);
            const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
            const __m256 finite = _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(sm, inf, _CMP_LT_OQ), _mm256_cmp_ps(s0, inf, _CMP_LT_OQ)),
                _mm256_and_ps(_mm256_cmp_ps(sp, inf, _CMP_LT_OQ),
                              _mm256_cmp_ps(_mm256_and_ps(xq, magnitude), inf, _CMP_LT_OQ)));
            ok = _mm256_and_ps(ok, finite);
        }
        unsigned m = static_cast<unsigned>(_mm256_movemask_ps(ok)) & ((1u << lanes) - 1);
        if (out.count + 8 > list.capacity - 1) {
            alignas(32) float av[8], bv[8];
            _mm256_store_ps(av, a);
            _mm256_store_ps(bv, b);
            list.count = out.count;
            for (; m; m &= m - 1) {
                const int q = __builtin_ctz(m);
                list.visit(base_ + r[q], av[q], bv[q]);
            }
            out.count = list.count;
            return;
        }
        const __m256 f = _mm256_div_ps(_mm256_xor_ps(a, _mm256_set1_ps(-0.0f)), _mm256_sub_ps(b, a));
        const __m256d T = _mm256_set1_pd(out.T), one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0),
                      half = _mm256_set1_pd(0.5), first = _mm256_set1_pd(static_cast<double>(base_));
        const __m256i at = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
        const __m128 fh[2] = {_mm256_castps256_ps128(f), _mm256_extractf128_ps(f, 1)};
        const __m128 xmh[2] = {_mm256_castps256_ps128(xm), _mm256_extractf128_ps(xm, 1)};
        const __m128 x0h[2] = {_mm256_castps256_ps128(x0), _mm256_extractf128_ps(x0, 1)};
        const __m128 xph[2] = {_mm256_castps256_ps128(xp), _mm256_extractf128_ps(xp, 1)};
        const __m128i ah[2] = {_mm256_castsi256_si128(at), _mm256_extracti128_si256(at, 1)};
        __m128 times[2], values[2];
        for (int q = 0; q < 2; ++q) {
            // (i + f) T, and the parabola through x[i-1], x[i], x[i+1] at f - 1.
            const __m256d fd = _mm256_cvtps_pd(fh[q]);
            const __m256d row = _mm256_add_pd(first, _mm256_cvtepi32_pd(ah[q]));
            times[q] = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(row, fd), T));
            const __m256d d = _mm256_sub_pd(fd, one);
            const __m256d d2 = _mm256_mul_pd(d, d);
            const __m256d sum = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(d2, d), _mm256_cvtps_pd(xmh[q])),
                              _mm256_mul_pd(_mm256_mul_pd(two, _mm256_sub_pd(one, d2)), _mm256_cvtps_pd(x0h[q]))),
                _mm256_mul_pd(_mm256_add_pd(d2, d), _mm256_cvtps_pd(xph[q])));
            values[q] = _mm256_cvtpd_ps(_mm256_mul_pd(half, sum));
        }
        __m256 t = _mm256_set_m128(times[1], times[0]), v = _mm256_set_m128(values[1], values[0]);
        if (m != (1u << lanes) - 1) {
            // The crossings that count moved to the front.
            const __m256i order =
                _mm256_cvtepi16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(kPack.lanes[m])));
            t = _mm256_permutevar8x32_ps(t, order);
            v = _mm256_permutevar8x32_ps(v, order);
        }
        _mm256_storeu_ps(out.times + out.count, t);
        _mm256_storeu_ps(out.values + out.count, v);
        out.scribbled = std::max(out.scribbled, out.count + 8);
        out.count += __builtin_popcount(m);
    }

    CrossingAppender& list_;
    int64_t base_;
    int64_t n_ = 0;
    int64_t words_ = 0;
    alignas(32) int16_t rows_[64 * kWords + 8];   // from base_
};

// Rows from .. to a word of 64 at a time while the second word after the
// current one may be read (its last sample is x[i + 192]); returns the
// first row not scanned.
template <bool kExtrema>
ORVO_AVX2_FN int64_t scanWords(const float* x, int64_t rows, int64_t from, int64_t to, CrossingAppender& list) {
    int64_t i = from;
    const int64_t last = std::min(to - 63, rows - 193);   // last row a word may start at
    if (i > last) return i;
    VectorScan<kExtrema> scan(list, i);
    // The bits two words ahead are formed while a word's crossings are noted.
    RowBits b = rowBits<kExtrema>(x, i), after = rowBits<kExtrema>(x, i + 64);
    // The samples a stretch ahead are fetched meanwhile (the memory would
    // otherwise wait while a stretch's crossings are formed).
    constexpr int64_t kAhead = 64 * VectorScan<kExtrema>::kWords;
    for (; i <= last; i += 64) {
        if (i + 192 + kAhead <= rows)
            for (int q = 0; q < 4; ++q)
                _mm_prefetch(reinterpret_cast<const char*>(x + i + 128 + kAhead + 16 * q), _MM_HINT_T0);
        const RowBits next = rowBits<kExtrema>(x, i + 128);
        scan.note(i, crossingBits<kExtrema>(b, after));
        b = after;
        after = next;
    }
    scan.flush();
    return i;
}

ORVO_AVX2_FN int64_t scanAvx2(const float* s, int64_t rows, int64_t from, int64_t to, CrossingAppender& list) {
    int64_t i = from;
    if (s == list.x) i = scanWords<false>(s, rows, from, to, list);
    for (; i <= to; ++i)
        if (signChange(s[i], s[i + 1])) list.visit(i, s[i], s[i + 1]);
    return list.count;
}

// The crossings of the first difference, formed on the way.
ORVO_AVX2_FN int64_t scanExtremaAvx2(const float* x, int64_t rows, int64_t from, int64_t to,
                                     CrossingAppender& list) {
    int64_t i = scanWords<true>(x, rows, from, to, list);
    for (; i <= to; ++i) {
        const float da = differenceAt(x, rows, i), db = differenceAt(x, rows, i + 1);
        if (signChange(da, db)) list.visit(i, da, db);
    }
    return list.count;
}

#endif

// ---------------------------------------------------------------------------
// Partners in a window.

// The partner of the current left crossing among the window positions whose
// value has the sign of y0 and whose time difference is finite: the
// smallest |D|, the first of equal ones; 0 when there is none.
struct ScalarPartners {
    static constexpr bool kEightWindows = false;
    float D[9];
    const float* yR = nullptr;
    int64_t n = 0;
    bool negative = false;

    void prepare(const float* tR, const float* y, int64_t nw, float tauL, bool neg) {
        for (int64_t i = 0; i < nw; ++i) D[i] = tauL - tR[i];
        yR = y, n = nw, negative = neg;
    }
    int64_t find(int64_t skip1, int64_t skip2) const {
        int64_t best = -1;
        float bestAbs = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (i == skip1 || i == skip2) continue;
            if (std::signbit(yR[i]) != negative || !std::isfinite(D[i])) continue;
            const float a = std::fabs(D[i]);
            if (best < 0 || a < bestAbs) best = i, bestAbs = a;
        }
        return best < 0 ? 0 : best;
    }
};

#if ORVO_CUES_AVX2

// The same search on eight lanes (and a ninth position apart): the window's
// times and values are read eight entries from its start, positions past
// n_w masked.
struct Avx2Partners {
    static constexpr bool kEightWindows = true;
    __m256 absD;
    unsigned candidates = 0;   // bit i: position i may be chosen
    float abs8 = 0;
    alignas(32) float absDs_[9][8];   // eightCentred's |D|, position by lane
    int64_t windowSize_ = 0;

    ORVO_AVX2_FN void prepare(const float* tR, const float* y, int64_t nw, float tauL, bool neg) {
        const __m256 d = _mm256_sub_ps(_mm256_set1_ps(tauL), _mm256_loadu_ps(tR));
        absD = _mm256_and_ps(d, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        unsigned finite = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(absD, inf, _CMP_LT_OQ)));
        unsigned signs = static_cast<unsigned>(_mm256_movemask_ps(_mm256_loadu_ps(y)));
        if (nw > 8) {
            const float d8 = tauL - tR[8];
            abs8 = std::fabs(d8);
            finite |= std::isfinite(d8) ? 0x100u : 0u;
            signs |= std::signbit(y[8]) ? 0x100u : 0u;
        }
        const unsigned inWindow = nw >= 32 ? ~0u : (1u << nw) - 1u;
        candidates = finite & (neg ? signs : ~signs) & inWindow;
    }
    ORVO_AVX2_FN int64_t find(int64_t skip1, int64_t skip2) const {
        unsigned c = candidates;
        if (skip1 >= 0) c &= ~(1u << skip1);
        if (skip2 >= 0) c &= ~(1u << skip2);
        if (!c) return 0;
        const unsigned low = c & 0xffu;
        if (!low) return 8;
        // Lanes that may not be chosen read +inf; the first lane at the minimum wins.
        const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i chosen =
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(low)), bits), bits);
        const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        const __m256 v = _mm256_blendv_ps(inf, absD, _mm256_castsi256_ps(chosen));
        __m128 m = _mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        m = _mm_min_ps(m, _mm_movehl_ps(m, m));
        m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
        const float least = _mm_cvtss_f32(m);
        if ((c & 0x100u) && abs8 < least) return 8;
        const unsigned at = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_set1_ps(least), _CMP_EQ_OQ)));
        return __builtin_ctz(at & low);
    }

    // Which of eight left crossings (times tauL[k], values yL[k]), whose
    // windows of w right crossings start at tR + k, yR + k (one a lane:
    // position i of every window is one load), have their first partner at
    // the window's centre h = w / 2: bit k for lane k. The centre is a
    // candidate whose |D| is below every earlier candidate's and not above
    // any later one's (non-candidates read +inf), so the comparisons run
    // side by side. The positions' |D| are kept for partnerOf.
    ORVO_AVX2_FN unsigned eightCentred(const float* tR, const float* yR, const float* tauL, const float* yL,
                                       int64_t w) {
        const __m256 tl = _mm256_loadu_ps(tauL);
        const __m256 sl = _mm256_and_ps(_mm256_loadu_ps(yL), _mm256_set1_ps(-0.0f));
        const int64_t h = w / 2;
        for (int64_t i = 0; i < w; ++i) _mm256_store_ps(absDs_[i], candidateAbsD(tR + i, yR + i, tl, sl));
        const __m256 centre = _mm256_load_ps(absDs_[h]);
        __m256 ok = _mm256_cmp_ps(centre, _mm256_set1_ps(std::numeric_limits<float>::infinity()), _CMP_LT_OQ);
        for (int64_t i = 0; i < h; ++i)
            ok = _mm256_and_ps(ok, _mm256_cmp_ps(centre, _mm256_load_ps(absDs_[i]), _CMP_LT_OQ));
        for (int64_t i = h + 1; i < w; ++i)
            ok = _mm256_and_ps(ok, _mm256_cmp_ps(centre, _mm256_load_ps(absDs_[i]), _CMP_LE_OQ));
        windowSize_ = w;
        return static_cast<unsigned>(_mm256_movemask_ps(ok));
    }

    // The first partner of lane k of the last eightCentred: the smallest
    // |D|, the first of equal ones; 0 when there is none.
    int64_t partnerOf(int k) const {
        int64_t at = 0;
        float best = std::numeric_limits<float>::infinity();
        for (int64_t i = 0; i < windowSize_; ++i) {
            const float a = absDs_[i][k];
            const bool take = a < best;
            best = take ? a : best;
            at = take ? i : at;
        }
        return at;
    }

    // |D| of one window position in eight lanes (times tR[k], values yR[k])
    // against left crossings at times tl whose values have the sign bits
    // sl, +inf where the position is no candidate.
    ORVO_AVX2_FN static __m256 candidateAbsD(const float* tR, const float* yR, __m256 tl, __m256 sl) {
        const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
        const __m256 a =
            _mm256_and_ps(_mm256_sub_ps(tl, _mm256_loadu_ps(tR)), _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        const __m256 sameSign = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
            _mm256_castps_si256(_mm256_and_ps(_mm256_loadu_ps(yR), _mm256_set1_ps(-0.0f))), _mm256_castps_si256(sl)));
        return _mm256_blendv_ps(inf, a, _mm256_and_ps(sameSign, _mm256_cmp_ps(a, inf, _CMP_LT_OQ)));
    }

    // The cues of eight left crossings l .. l+7 (times tauL[k]) with the
    // centres of their windows of right crossings v0 + k .. (times tauR[k])
    // when all eight IPDs are within the limit: the cue times, ITDs and IPDs
    // (either may be null) of eight rows, and their crossings' records
    // (when cues is not null). Nothing is written when a pair is beyond the
    // limit.
    ORVO_AVX2_FN bool eightCentredCues(const float* tauL, const float* tauR, float fc, float lambda, float* times,
                                       float* itd, float* ipd, CueCrossings* cues, int64_t l, int64_t v0, int64_t h,
                                       int32_t knots) const {
        const __m256 tl = _mm256_loadu_ps(tauL), tr = _mm256_loadu_ps(tauR);
        const __m256 d = _mm256_sub_ps(tl, tr), phase = _mm256_mul_ps(d, _mm256_set1_ps(fc));
        const __m256 within = _mm256_and_ps(_mm256_cmp_ps(_mm256_set1_ps(-lambda), phase, _CMP_LT_OQ),
                                            _mm256_cmp_ps(phase, _mm256_set1_ps(lambda), _CMP_LT_OQ));
        if (_mm256_movemask_ps(within) != 0xff) return false;
        const __m256 later = _mm256_cmp_ps(tl, tr, _CMP_GT_OQ);
        const __m256 t = _mm256_blendv_ps(tr, tl, later);
        _mm256_storeu_ps(times, t);
        if (itd) _mm256_storeu_ps(itd, d);
        if (ipd) _mm256_storeu_ps(ipd, phase);
        if (cues) eightRecords(cues, t, _mm256_castps_si256(later), l, v0, h, knots);
        return true;
    }

    // The records of eight centred cues (times t, left crossing the later
    // one where later is all ones) written whole: the first half of each
    // (tau, knots, the flags: fresh, not the window's first) beside the
    // second (window, crossing), eight lanes transposed into eight records.
    ORVO_AVX2_FN static void eightRecords(CueCrossings* cues, __m256 t, __m256i later, int64_t l, int64_t v0,
                                          int64_t h, int32_t knots) {
        static_assert(sizeof(CueCrossings) == 32 && offsetof(CueCrossings, tau) == 0 &&
                          offsetof(CueCrossings, knots) == 4 && offsetof(CueCrossings, leftCrosses) == 8 &&
                          offsetof(CueCrossings, fresh) == 9 && offsetof(CueCrossings, firstInWindow) == 10 &&
                          offsetof(CueCrossings, window) == 16 && offsetof(CueCrossings, crossing) == 24,
                      "the records are written as eight 32-byte rows");
        const __m256i tau = _mm256_castps_si256(t), k = _mm256_set1_epi32(knots);
        // Flag bytes: leftCrosses, fresh = 1, firstInWindow = 0, padding.
        const __m256i flags = _mm256_or_si256(_mm256_and_si256(later, _mm256_set1_epi32(1)), _mm256_set1_epi32(0x100));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i tk01 = _mm256_unpacklo_epi32(tau, k), tk23 = _mm256_unpackhi_epi32(tau, k);
        const __m256i f01 = _mm256_unpacklo_epi32(flags, zero), f23 = _mm256_unpackhi_epi32(flags, zero);
        // First halves of records (0, 4), (1, 5), (2, 6), (3, 7).
        const __m256i a0 = _mm256_unpacklo_epi64(tk01, f01), a1 = _mm256_unpackhi_epi64(tk01, f01);
        const __m256i a2 = _mm256_unpacklo_epi64(tk23, f23), a3 = _mm256_unpackhi_epi64(tk23, f23);
        // Windows and crossings, four lanes at a time.
        const __m256i iota = _mm256_setr_epi64x(0, 1, 2, 3);
        const __m256i lq = _mm256_add_epi64(_mm256_set1_epi64x(l), iota), vq = _mm256_add_epi64(_mm256_set1_epi64x(v0), iota);
        const __m256i hq = _mm256_set1_epi64x(h), four = _mm256_set1_epi64x(4);
        const __m256i leftLo = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(later));
        const __m256i leftHi = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(later, 1));
        const __m256i wLo = _mm256_blendv_epi8(lq, vq, leftLo);
        const __m256i cLo = _mm256_add_epi64(_mm256_blendv_epi8(vq, lq, leftLo), hq);
        const __m256i lq4 = _mm256_add_epi64(lq, four), vq4 = _mm256_add_epi64(vq, four);
        const __m256i wHi = _mm256_blendv_epi8(lq4, vq4, leftHi);
        const __m256i cHi = _mm256_add_epi64(_mm256_blendv_epi8(vq4, lq4, leftHi), hq);
        // Second halves of records (0, 2), (1, 3), (4, 6), (5, 7).
        const __m256i b0 = _mm256_unpacklo_epi64(wLo, cLo), b1 = _mm256_unpackhi_epi64(wLo, cLo);
        const __m256i b2 = _mm256_unpacklo_epi64(wHi, cHi), b3 = _mm256_unpackhi_epi64(wHi, cHi);
        __m256i* row = reinterpret_cast<__m256i*>(cues);
        _mm256_storeu_si256(row + 0, _mm256_permute2x128_si256(a0, b0, 0x20));
        _mm256_storeu_si256(row + 1, _mm256_permute2x128_si256(a1, b1, 0x20));
        _mm256_storeu_si256(row + 2, _mm256_permute2x128_si256(a2, b0, 0x30));
        _mm256_storeu_si256(row + 3, _mm256_permute2x128_si256(a3, b1, 0x30));
        _mm256_storeu_si256(row + 4, _mm256_permute2x128_si256(a0, b2, 0x21));
        _mm256_storeu_si256(row + 5, _mm256_permute2x128_si256(a1, b3, 0x21));
        _mm256_storeu_si256(row + 6, _mm256_permute2x128_si256(a2, b2, 0x31));
        _mm256_storeu_si256(row + 7, _mm256_permute2x128_si256(a3, b3, 0x31));
    }
};

#endif

// ---------------------------------------------------------------------------
// The window splines.

// The window's cubic at x from its second derivatives (splint of the
// natural spline, the end interval's cubic beyond the knots).
float evaluateWindow(const float* t, const float* levels, int64_t n, const double* y2, float x) {
    float y2f[9];
    for (int64_t i = 0; i < n; ++i) y2f[i] = static_cast<float>(y2[i]);
    float value = kNaN;
    splint(-1, t, levels, y2f, n, &value, x, false);
    return value;
}

// The natural spline through the n window knots (times t, levels, and their
// knot terms' (sig, rhs) pairs from the window's first knot on) at x: the
// second derivatives by one forward sweep and back substitution, then the
// cubic of the interval holding x (the end interval's cubic beyond the
// knots). NaN for fewer than 2 knots or a zero-width interval.
float windowSplineAt(const float* t, const float* levels, const double* sigRhs, int64_t n, float xf) {
    if (n < 2 || std::isnan(xf)) return kNaN;
    double y2[9], u[9];
    y2[0] = 0, u[0] = 0;
    for (int64_t i = 1; i < n - 1; ++i) {
        const double sig = sigRhs[2 * i], rhs = sigRhs[2 * i + 1];
        const double inv = 1.0 / (sig * y2[i - 1] + 2.0);
        y2[i] = (sig - 1.0) * inv;
        u[i] = (rhs - sig * u[i - 1]) * inv;
    }
    y2[n - 1] = 0;
    for (int64_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
    return evaluateWindow(t, levels, n, y2, xf);
}

// A level to be interpolated once the pairing is done: its window's knot
// times, levels and knot terms from the window's first knot on.
struct LevelRequest {
    const float* times;
    const float* levels;
    const double* sigRhs;
    float x;
    int32_t n;   // knots
};

float windowSplineAt(const LevelRequest& r) { return windowSplineAt(r.times, r.levels, r.sigRhs, r.n, r.x); }

#if ORVO_CUES_AVX2

// Two floats from p in the low half of a vector, two from q in the high.
ORVO_AVX2_FN inline __m128 floatPairs(const float* p, const float* q) {
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))),
                        reinterpret_cast<const __m64*>(q));
}

// The window cubic of four lanes at x from the interval's knots (a0, a1),
// levels and second derivatives (as floats), into out[0..3].
ORVO_AVX2_FN inline void intervalCubic4(__m256d x, __m256d a0, __m256d a1, __m256d ylo, __m256d yhi, __m256d zlo,
                                        __m256d zhi, float* out) {
    zlo = _mm256_cvtps_pd(_mm256_cvtpd_ps(zlo));
    zhi = _mm256_cvtps_pd(_mm256_cvtpd_ps(zhi));
    const __m256d h = _mm256_sub_pd(a1, a0);
    const __m256d a = _mm256_div_pd(_mm256_sub_pd(a1, x), h);
    const __m256d b = _mm256_div_pd(_mm256_sub_pd(x, a0), h);
    const __m256d ca = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(a, a), a), a);
    const __m256d cb = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(b, b), b), b);
    const __m256d linear = _mm256_add_pd(_mm256_mul_pd(a, ylo), _mm256_mul_pd(b, yhi));
    const __m256d curve = _mm256_add_pd(_mm256_mul_pd(ca, zlo), _mm256_mul_pd(cb, zhi));
    __m256d v = _mm256_add_pd(linear, _mm256_div_pd(_mm256_mul_pd(curve, _mm256_mul_pd(h, h)), _mm256_set1_pd(6.0)));
    // A zero-width interval, or x NaN, gives NaN.
    const __m256d bad =
        _mm256_or_pd(_mm256_cmp_pd(h, _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_cmp_pd(x, x, _CMP_UNORD_Q));
    v = _mm256_blendv_pd(v, _mm256_set1_pd(kNaND), bad);
    _mm_storeu_ps(out, _mm256_cvtpd_ps(v));
}

// The interval of x among the N knots X as the bisection finds it: the
// count of inner knots not above x wherever those knots are in order.
template <int N>
ORVO_AVX2_FN inline int64_t windowInterval(const float* X, float xf) {
    // Bit q - 1: knot q (1 .. N-2) not above x (read eight knots on).
    const unsigned below = (static_cast<unsigned>(_mm256_movemask_ps(
                                _mm256_cmp_ps(_mm256_loadu_ps(X), _mm256_set1_ps(xf), _CMP_NGT_UQ))) >>
                            1) &
                           ((1u << (N - 2)) - 1u);
    if ((below & (below + 1)) == 0) return __builtin_popcount(below);
    const double x = xf;
    int64_t a = 0, b = N - 1;
    while (b - a > 1) {
        const int64_t mid = (b + a) >> 1;
        if (static_cast<double>(X[mid]) > x) b = mid;
        else a = mid;
    }
    return a;
}

// windowSplineAt for 4 G windows of N knots, one a lane, G vectors of four
// side by side so that their division chains overlap; every second
// derivative stays in a register. Mostly x lies in the window's centre
// interval (knots c, c+1): four lanes that do, as the bisection's steps
// tell, read their knots at once; other groups find each lane's interval.
template <int N, int G>
ORVO_AVX2_FN void windowSplines(const LevelRequest* r, float* out) {
    constexpr int c = (N - 1) / 2;
    __m256d y2[N][G], u[N - 1][G];
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) y2[0][g] = u[0][g] = _mm256_setzero_pd();
#pragma GCC unroll 8
    for (int i = 1; i < N - 1; ++i)
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const int k = 4 * g;
            // Lanes (0, 2) and (1, 3) side by side, then their sig and rhs apart.
            const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(r[k].sigRhs + 2 * i)),
                                                   _mm_loadu_pd(r[k + 2].sigRhs + 2 * i), 1);
            const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(r[k + 1].sigRhs + 2 * i)),
                                                   _mm_loadu_pd(r[k + 3].sigRhs + 2 * i), 1);
            const __m256d s = _mm256_unpacklo_pd(a, b), h = _mm256_unpackhi_pd(a, b);
            const __m256d inv = _mm256_div_pd(one, _mm256_add_pd(_mm256_mul_pd(s, y2[i - 1][g]), two));
            y2[i][g] = _mm256_mul_pd(_mm256_sub_pd(s, one), inv);
            u[i][g] = _mm256_mul_pd(_mm256_sub_pd(h, _mm256_mul_pd(s, u[i - 1][g])), inv);
        }

    // The centre intervals' knots and levels: (start, end) of lanes 0, 1
    // and of 2, 3, then the starts and ends apart.
    __m128 xs[G], t0[G], t1[G], l0[G], l1[G];
    unsigned centred = 0;   // bit g: every lane of group g in its centre interval
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        const LevelRequest* q = r + 4 * g;
        const __m128 t01 = floatPairs(q[0].times + c, q[1].times + c), t23 = floatPairs(q[2].times + c, q[3].times + c);
        const __m128 l01 = floatPairs(q[0].levels + c, q[1].levels + c),
                     l23 = floatPairs(q[2].levels + c, q[3].levels + c);
        xs[g] = _mm_setr_ps(q[0].x, q[1].x, q[2].x, q[3].x);
        t0[g] = _mm_shuffle_ps(t01, t23, _MM_SHUFFLE(2, 0, 2, 0));
        t1[g] = _mm_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 1, 3, 1));
        l0[g] = _mm_shuffle_ps(l01, l23, _MM_SHUFFLE(2, 0, 2, 0));
        l1[g] = _mm_shuffle_ps(l01, l23, _MM_SHUFFLE(3, 1, 3, 1));
        // The bisection ends at knots c, c+1 when every knot it reads on
        // the way is (not) above x as its side asks.
        __m128 on = _mm_and_ps(_mm_cmp_ps(t0[g], xs[g], _CMP_NGT_UQ), _mm_cmp_ps(t1[g], xs[g], _CMP_GT_OQ));
        int a = 0, b = N - 1;
        while (b - a > 1) {
            const int mid = (a + b) >> 1;
            if (mid != c && mid != c + 1) {
                const __m128 knot = _mm_setr_ps(q[0].times[mid], q[1].times[mid], q[2].times[mid], q[3].times[mid]);
                // The predicate must be an immediate: one compare for each side.
                const __m128 side =
                    mid < c ? _mm_cmp_ps(knot, xs[g], _CMP_NGT_UQ) : _mm_cmp_ps(knot, xs[g], _CMP_GT_OQ);
                on = _mm_and_ps(on, side);
            }
            if (mid <= c) a = mid;
            else b = mid;
        }
        centred |= (_mm_movemask_ps(on) == 0xf ? 1u : 0u) << g;
    }

    // Back substitution: to the centre knot, or to the first knot where a
    // group finds its lanes' intervals.
    for (int g = 0; g < G; ++g) y2[N - 1][g] = _mm256_setzero_pd();
#pragma GCC unroll 8
    for (int k = N - 2; k >= c; --k)
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) y2[k][g] = _mm256_add_pd(_mm256_mul_pd(y2[k][g], y2[k + 1][g]), u[k][g]);
    constexpr unsigned kAll = (1u << G) - 1u;
    if (__builtin_expect(centred != kAll, 0))
#pragma GCC unroll 8
        for (int k = c - 1; k >= 0; --k)
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) y2[k][g] = _mm256_add_pd(_mm256_mul_pd(y2[k][g], y2[k + 1][g]), u[k][g]);

#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        const LevelRequest* q = r + 4 * g;
        const __m256d x = _mm256_cvtps_pd(xs[g]);
        if (__builtin_expect((centred >> g) & 1, 1)) {
            intervalCubic4(x, _mm256_cvtps_pd(t0[g]), _mm256_cvtps_pd(t1[g]), _mm256_cvtps_pd(l0[g]),
                           _mm256_cvtps_pd(l1[g]), y2[c][g], y2[c + 1][g], out + 4 * g);
            continue;
        }
        // Each lane's interval, its knots, and its second derivatives picked
        // from the registers.
        alignas(32) int64_t lo[4];
        for (int k = 0; k < 4; ++k) lo[k] = windowInterval<N>(q[k].times, q[k].x);
        const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(lo));
        __m256d zlo = y2[0][g], zhi = y2[1][g];
#pragma GCC unroll 8
        for (int k = 1; k < N - 1; ++k) {
            const __m256d m = _mm256_castsi256_pd(_mm256_cmpeq_epi64(at, _mm256_set1_epi64x(k)));
            zlo = _mm256_blendv_pd(zlo, y2[k][g], m);
            zhi = _mm256_blendv_pd(zhi, y2[k + 1][g], m);
        }
        const __m128 t01 = floatPairs(q[0].times + lo[0], q[1].times + lo[1]);
        const __m128 t23 = floatPairs(q[2].times + lo[2], q[3].times + lo[3]);
        const __m128 l01 = floatPairs(q[0].levels + lo[0], q[1].levels + lo[1]);
        const __m128 l23 = floatPairs(q[2].levels + lo[2], q[3].levels + lo[3]);
        intervalCubic4(x, _mm256_cvtps_pd(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm256_cvtps_pd(_mm_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 1, 3, 1))),
                       _mm256_cvtps_pd(_mm_shuffle_ps(l01, l23, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm256_cvtps_pd(_mm_shuffle_ps(l01, l23, _MM_SHUFFLE(3, 1, 3, 1))), zlo, zhi, out + 4 * g);
    }
}

// Whether requests q .. q+count-1 all have n knots.
bool sameKnots(const LevelRequest* r, int64_t count, int64_t n) {
    for (int64_t k = 0; k < count; ++k)
        if (r[k].n != n) return false;
    return true;
}

// Runs of 16 or 4 windows of N knots from req[q] on: the requests done.
template <int N>
ORVO_AVX2_FN int64_t windowSplineRun(const LevelRequest* req, int64_t q, int64_t count, float* out) {
    const int64_t from = q;
    while (q + 16 <= count && sameKnots(req + q, 16, N)) {
        windowSplines<N, 4>(req + q, out + q);
        q += 16;
    }
    while (q + 4 <= count && sameKnots(req + q, 4, N)) {
        windowSplines<N, 1>(req + q, out + q);
        q += 4;
    }
    return q - from;
}

#endif

// windowSplineAt for many windows: runs of 7 or 9 knots in vector lanes.
void windowSplinesAt(const LevelRequest* req, int64_t count, float* out) {
    int64_t q = 0;
#if ORVO_CUES_AVX2
    if (cpuHasAvx2())
        while (q + 4 <= count) {
            const int64_t n = req[q].n;
            const int64_t done = n == 7 ? windowSplineRun<7>(req, q, count, out)
                                 : n == 9 ? windowSplineRun<9>(req, q, count, out)
                                          : 0;
            if (done) {
                q += done;
            } else {
                out[q] = windowSplineAt(req[q]);
                q += 1;
            }
        }
#endif
    for (; q < count; ++q) out[q] = windowSplineAt(req[q]);
}

#if ORVO_CUES_AVX2

// Knot terms of knots 1 .. n-2 (levels lv = |values| on the way), four at
// a time while whole fours remain; returns the first knot not formed, the
// levels before it written. Each segment's slope (from knot i to i+1) is
// divided out once and serves both knots it joins.
ORVO_AVX2_FN int64_t knotTerms4(const float* t, const float* values, int64_t n, float* lv, double* sigRhs) {
    lv[0] = std::fabs(values[0]);
    int64_t i = 1;
    if (i + 4 > n - 1) return i;
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // The slope of the segment before knot 1, in every lane.
    __m256d before = _mm256_set1_pd((static_cast<double>(std::fabs(values[1])) - lv[0]) /
                                    (static_cast<double>(t[1]) - static_cast<double>(t[0])));
    for (; i + 4 <= n - 1; i += 4) {
        const __m256d xm = _mm256_cvtps_pd(_mm_loadu_ps(t + i - 1)), xi = _mm256_cvtps_pd(_mm_loadu_ps(t + i)),
                      xp = _mm256_cvtps_pd(_mm_loadu_ps(t + i + 1));
        const __m128 level = _mm_and_ps(_mm_loadu_ps(values + i), magnitude);
        _mm_storeu_ps(lv + i, level);
        const __m256d ai = _mm256_cvtps_pd(level),
                      ap = _mm256_cvtps_pd(_mm_and_ps(_mm_loadu_ps(values + i + 1), magnitude));
        const __m256d span = _mm256_sub_pd(xp, xm);
        const __m256d sig = _mm256_div_pd(_mm256_sub_pd(xi, xm), span);
        // The slopes after knots i .. i+3, and before them: the last
        // four's final lane, then the first three.
        const __m256d after = _mm256_div_pd(_mm256_sub_pd(ap, ai), _mm256_sub_pd(xp, xi));
        const __m256d prior = _mm256_shuffle_pd(_mm256_permute2f128_pd(before, after, 0x21), after, 0x5);
        const __m256d slope = _mm256_sub_pd(after, prior);
        const __m256d rhs = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(6.0), slope), span);
        before = after;
        // (sig, rhs) of knots i, i+1 and of i+2, i+3.
        const __m256d lo = _mm256_unpacklo_pd(sig, rhs), hi = _mm256_unpackhi_pd(sig, rhs);
        _mm256_storeu_pd(sigRhs + 2 * i, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(sigRhs + 2 * i + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    return i;
}

#endif

struct SlopeReference {
    float time;
    float level;   // envelope units
};

}  // namespace

void getSplineKnotTerms(const float* times, const float* values, int64_t n, SplineKnotTerms& terms) {
    terms.levels.resize(static_cast<size_t>(n));
    terms.sigRhs.resize(static_cast<size_t>(2 * n));
    if (n < 1) return;
    float* lv = terms.levels.data();
    double* sigRhs = terms.sigRhs.data();
    sigRhs[0] = sigRhs[1] = sigRhs[2 * n - 2] = sigRhs[2 * n - 1] = kNaND;
    int64_t i = 0;
#if ORVO_CUES_AVX2
    if (cpuHasAvx2()) i = knotTerms4(times, values, n, lv, sigRhs);
#endif
    for (int64_t k = i; k < n; ++k) lv[k] = std::fabs(values[k]);
    for (i = std::max<int64_t>(i, 1); i + 1 < n; ++i) {
        const double xm = times[i - 1], xi = times[i], xp = times[i + 1];
        sigRhs[2 * i] = (xi - xm) / (xp - xm);
        const double slope = (static_cast<double>(lv[i + 1]) - lv[i]) / (xp - xi) -
                             (static_cast<double>(lv[i]) - lv[i - 1]) / (xi - xm);
        sigRhs[2 * i + 1] = 6.0 * slope / (xp - xm);
    }
}

int64_t findCarrierCrossings(const float* x, const float* s, int64_t rows, int64_t firstRow, int64_t lastRow,
                             double T, int64_t capacity, float* times, float* values) {
    const int64_t from = std::max<int64_t>(1, firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, lastRow);
    CrossingAppender list{x, T, capacity, times, values};
#if ORVO_CUES_AVX2
    if (cpuHasAvx2()) return list.finish(scanAvx2(s, rows, from, to, list));
#endif
    return scanScalar(s, from, to, list);
}

int64_t findCarrierExtrema(const float* x, float* diff, int64_t rows, int64_t firstRow, int64_t lastRow, double T,
                           int64_t capacity, float* times, float* values) {
    const int64_t from = std::max<int64_t>(1, firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, lastRow);
    CrossingAppender list{x, T, capacity, times, values};
#if ORVO_CUES_AVX2
    if (cpuHasAvx2()) return list.finish(scanExtremaAvx2(x, rows, from, to, list));
#endif
    Differentiate(x, diff, rows);
    return scanScalar(diff, from, to, list);
}

namespace {

// ---------------------------------------------------------------------------
// Pairing.

// Pairs the lists into cue rows: the window walk, the partners and the gate
// on the first cue; writes the cue times, ITD and IPD, and keeps per cue the
// crossings the level outputs need. Returns the count.
template <class Partners>
__attribute__((always_inline)) inline int64_t pairWindows(Partners& partners, float fc, const XYPair& lists,
                                                        const PairingRules& rules, const CueColumns& out,
                                                        CueCrossings* cues) {
    const CrossingList& L = lists.left;
    const CrossingList& R = lists.right;
    const int64_t nL = L.count, nR = R.count;
    const int cpc = rules.cuesPerCycle;
    const int64_t w = cpc == 1 ? 7 : 9;
    const int64_t h = w / 2;
    const int64_t M = std::max(nL, nR), m = std::min(nL, nR);
    const int64_t N = rules.cueRows, W = rules.capacity;
    const float lambda = rules.pairLimit;
    auto isNaNAt = [](const CrossingList& list, int64_t idx) {
        return idx >= list.count || std::isnan(list.times[idx]);
    };
    int64_t j = 0, sigma = 0, nw = w;
    // One cue from the left crossing l + p and the right crossing v + t
    // when their IPD is within the limit; false once N rows are written.
    auto emit = [&](int64_t l, int64_t v, int64_t p, float tauL, int64_t t) {
        const int64_t r = v + t;
        const float tauR = R.times[r];
        const float d = tauL - tauR;
        if (!(-lambda < d * fc && d * fc < lambda)) return true;
        const bool leftCrosses = tauL > tauR;
        const float tau = leftCrosses ? tauL : tauR;
        if (rules.gateOnFirstCue && j >= 2 && !(tau > out.times[0])) return true;
        out.times[j] = tau;
        if (out.itd) out.itd[j] = d;
        if (out.ipd) out.ipd[j] = d * fc;
        if (cues) {
            // Which ear crosses later is a coin toss for unrelated ears:
            // selected by mask, not by a branch.
            const int64_t left = -static_cast<int64_t>(leftCrosses);
            CueCrossings& c = cues[j];
            c.tau = tau;
            c.knots = static_cast<int32_t>(nw);
            c.leftCrosses = leftCrosses;
            c.fresh = p >= 1;
            c.firstInWindow = t == 0;
            c.window = (v & left) | (l & ~left);
            c.crossing = ((l + p) & left) | (r & ~left);
        }
        return ++j < N;
    };
    int64_t l = 0;
    while (l < M && j < N && l <= W - w - 1) {
        // Eight left crossings at once where nothing but the partners can
        // end the walk: whole windows inside both lists, the offset taken to
        // hold; the block ends at the first partner off the window's centre.
        if constexpr (Partners::kEightWindows) {
            const int64_t v0 = l - sigma;
            if (cpc == 1 && l >= h && l + 8 <= m - w && v0 >= 0 && v0 + 8 <= M && l + 8 <= W - w && j + 8 < N) {
                const unsigned centres =
                    partners.eightCentred(R.times + v0, R.values + v0, L.times + l + h, L.values + l + h, w);
                const bool centred = centres == 0xffu && v0 + 7 + h <= nR;
                // All eight partners at their windows' centres (the offset
                // holds throughout) and within the limit: eight rows at once.
                if (centred && !rules.gateOnFirstCue &&
                    partners.eightCentredCues(L.times + l + h, R.times + v0 + h, fc, lambda, out.times + j,
                                              out.itd ? out.itd + j : nullptr, out.ipd ? out.ipd + j : nullptr,
                                              cues ? cues + j : nullptr, l, v0, h, static_cast<int32_t>(nw))) {
                    j += 8;
                    l += 8;
                    continue;
                }
                int64_t k = 0;
                bool done = false;
                while (k < 8) {
                    const int64_t lk = l + k, v = v0 + k;
                    const int64_t t1 = (centres >> k) & 1 ? h : partners.partnerOf(static_cast<int>(k));
                    ++k;
                    if (v + t1 > nR || !emit(lk, v, h, L.times[lk + h], t1)) {
                        done = true;
                        break;
                    }
                    if (t1 != h) {
                        sigma += h > t1 ? 1 : -1;
                        break;
                    }
                }
                if (done) break;
                l += k;
                continue;
            }
        }
        int64_t v = l - sigma;
        if (v < 0) v = 0;
        if (v >= M) v = M - 1;
        const int64_t p = std::min(l, h);
        if (l >= m - w) {
            int64_t lead = 0;
            while (lead < nw && !isNaNAt(L, l + lead) && !isNaNAt(R, v + lead)) ++lead;
            nw = lead;
            if (nw < p) break;
        }
        const float tauL = L.times[l + p];
        partners.prepare(R.times + v, R.values + v, nw, tauL, std::signbit(L.values[l + p]));
        const int64_t t1 = partners.find(-1, -1);
        if (v + t1 > nR) break;
        if (!emit(l, v, p, tauL, t1)) break;
        if (cpc >= 2) {
            const int64_t t2 = partners.find(t1, -1);
            if (!emit(l, v, p, tauL, t2)) break;
            if (cpc == 3) {
                const int64_t t3 = partners.find(t1, t2);
                if (!emit(l, v, p, tauL, t3)) break;
            }
        }
        // Mostly the partner is the window's centre and the offset stays: a
        // branch (not a data dependence) lets the next window start early.
        if (__builtin_expect(t1 != p, 0)) sigma += p > t1 ? 1 : -1;
        ++l;
    }
    return j;
}

int64_t pairScalar(float fc, const XYPair& lists, const PairingRules& rules, const CueColumns& out,
                   CueCrossings* cues) {
    ScalarPartners partners;
    return pairWindows(partners, fc, lists, rules, out, cues);
}

#if ORVO_CUES_AVX2
ORVO_AVX2_FN int64_t pairAvx2(float fc, const XYPair& lists, const PairingRules& rules, const CueColumns& out,
                              CueCrossings* cues) {
    Avx2Partners partners;
    return pairWindows(partners, fc, lists, rules, out, cues);
}
#endif

// The outputs of a cue that depend on the levels, row by row in pairing
// order: envelopes, slopes (direct, or the samples to resample), ILD, ABL
// and the crossing weights.
class LevelWriter {
public:
    LevelWriter(const XYPair& lists, const PairingRules& rules, const CueColumns& out)
        : L_(lists.left), R_(lists.right), rules_(rules), out_(out) {}

    int64_t slopeSamples() const { return k_; }

    // Whether write has anything to do: the envelope columns, the slopes or
    // the crossing weights.
    bool rowsWritten() const {
        return (rules_.envelopeColumns && out_.envLeft) || rules_.slopes ||
               (rules_.crossingWeights && out_.weights && L_.weights && R_.weights);
    }

    // Rows 0..count-1 of the ILD and ABL columns from both ears' levels, a
    // whole column at a time: ILD = 20 log10(aR / aL), ABL 20 log10 of the
    // sum (or mean) in units of 20 uPa; with limited levels NaN unless both
    // levels are finite and below 100 Pa.
    void levelColumns(const float* aL, const float* aR, int64_t count) const {
        const PairingRules& rules = rules_;
        const CueColumns& out = out_;
        if (out.ild) decibelRatios20(aR, aL, out.ild, count);
        if (out.abl) {
            for (int64_t j = 0; j < count; ++j)
                out.abl[j] = rules.meanABL ? static_cast<float>(static_cast<double>(aR[j] + aL[j]) * 0.5 * 50000.0)
                                           : (aR[j] + aL[j]) * 50000.0f;
            decibels20(out.abl, 1.0f, out.abl, count);
        }
        if (!rules.limitLevels) return;
        for (int64_t j = 0; j < count; ++j) {
            const bool ok = std::isfinite(aL[j]) && std::isfinite(aR[j]) && aL[j] < 100.0f && aR[j] < 100.0f;
            if (ok) continue;
            if (out.ild) out.ild[j] = kNaN;
            if (out.abl) out.abl[j] = kNaN;
        }
    }

    void write(int64_t j, const CueCrossings& c, float aL, float aR) {
        const CrossingList& L = L_;
        const CrossingList& R = R_;
        const PairingRules& rules = rules_;
        const CueColumns& out = out_;
        const bool leftCrosses = c.leftCrosses;
        const float tau = c.tau;
        float eL = 0, eR = 0;
        if (rules.levels) eL = paToEnv(aL), eR = paToEnv(aR);
        if (rules.envelopeColumns && out.envLeft) {
            if (std::isfinite(eL)) out.envLeft[j] = eL;
            else if (j >= 2) out.envLeft[j] = out.envLeft[j - 1];
            if (std::isfinite(eR)) out.envRight[j] = eR;
            else if (j >= 2) out.envRight[j] = out.envRight[j - 1];
        }
        if (rules.slopes) writeSlopes(j, c, aL, aR, eL, eR);
        if (rules.crossingWeights && out.weights && L.weights && R.weights) {
            const CrossingList& own = leftCrosses ? L : R;
            const CrossingList& other = leftCrosses ? R : L;
            float spline = cubic_spline_at_X(other.times + c.window, other.weights + c.window, c.knots, tau, false);
            spline = std::isfinite(spline) ? std::clamp(spline, 0.0f, 1.0f) : 0.5f;
            out.weights[j] = 0.5f * (own.weights[c.crossing] + spline);
        }
    }

private:
    float paToEnv(float a) const { return rules_.envInDB ? paToDB(a) : a; }
    float paToSlope(float a) const { return rules_.slopesInDB ? paToDB(a) : a; }
    float envUnitsToSlope(float e) const {
        if (rules_.envInDB == rules_.slopesInDB) return e;
        return rules_.slopesInDB ? paToDB(e) : dBToPa(e);
    }

    void writeSlopes(int64_t j, const CueCrossings& c, float aL, float aR, float eL, float eR) {
        const CrossingList& L = L_;
        const CrossingList& R = R_;
        const CueColumns& out = out_;
        const bool leftCrosses = c.leftCrosses;
        const float tau = c.tau;
        const bool interp = rules_.interpolateSlopes;
        int64_t& k = k_;
        if (c.fresh && j >= 1) {
            // The crossing ear's slope from its own previous crossing; the
            // other ear's from the previous cue (or slope sample).
            const bool search = interp ? (leftCrosses || k >= 11) : !leftCrosses;
            const float eOther = leftCrosses ? eR : eL;
            auto reference = [&](int64_t e) -> SlopeReference {
                if (interp) return {out.sampleTimes[e], leftCrosses ? out.sampleEnvRight[e] : out.sampleEnvLeft[e]};
                return {out.times[e], leftCrosses ? out.envRight[e] : out.envLeft[e]};
            };
            const int64_t prev = interp ? k - 1 : j - 1;
            float other = leftCrosses ? slopeR_ : slopeL_;
            if (prev >= 0) {
                SlopeReference ref = reference(prev);
                if (search && (ref.time == tau || ref.level == eOther)) {
                    for (int64_t s = 1; s <= 9; ++s) {
                        const int64_t e = prev - s;
                        if (e <= 0) {
                            ref = reference(0);
                            break;
                        }
                        const SlopeReference cand = reference(e);
                        if (cand.time < tau) {
                            ref = cand;
                            break;
                        }
                    }
                }
                other = (paToSlope(leftCrosses ? aR : aL) - envUnitsToSlope(ref.level)) / (tau - ref.time);
            }
            if (leftCrosses) {
                const int64_t q = c.crossing;
                slopeL_ = (paToSlope(aL) - paToSlope(std::fabs(L.values[q - 1]))) / (L.times[q] - L.times[q - 1]);
                slopeR_ = other;
            } else {
                const int64_t q = c.crossing + (c.firstInWindow ? 1 : 0);
                slopeR_ = (paToSlope(aR) - paToSlope(std::fabs(R.values[q - 1]))) / (R.times[q] - R.times[q - 1]);
                slopeL_ = other;
            }
        }
        if (!interp) {
            if (std::isfinite(slopeL_)) out.dtEnvLeft[j] = slopeL_;
            else if (j >= 2) out.dtEnvLeft[j] = out.dtEnvLeft[j - 1];
            if (std::isfinite(slopeR_)) out.dtEnvRight[j] = slopeR_;
            else if (j >= 2) out.dtEnvRight[j] = out.dtEnvRight[j - 1];
        } else {
            auto put = [&](float* list, float value) { list[k] = std::isfinite(value) || k < 1 ? value : list[k - 1]; };
            put(out.sampleTimes, tau);
            put(out.sampleEnvLeft, eL);
            put(out.sampleEnvRight, eR);
            put(out.sampleSlopeLeft, slopeL_);
            put(out.sampleSlopeRight, slopeR_);
            ++k;
        }
    }

    const CrossingList& L_;
    const CrossingList& R_;
    const PairingRules& rules_;
    const CueColumns& out_;
    float slopeL_ = 0, slopeR_ = 0;   // the last slope pair
    int64_t k_ = 0;                   // slope samples
};

// The other ear's level at each cue: its window's natural spline at the cue
// time, from the list's knot terms (four windows at a time) or the knots.
void otherLevels(const XYPair& lists, const CueCrossings* cues, int64_t count, PairingScratch& scratch) {
    scratch.levels.resize(static_cast<size_t>(count));
    float* levels = scratch.levels.data();
    const CrossingList& L = lists.left;
    const CrossingList& R = lists.right;
    if (L.terms && R.terms) {
        constexpr int64_t kBatch = 256;
        LevelRequest req[kBatch];
        // The ear is picked by index, not by a branch: for unrelated ears
        // it changes at random from cue to cue.
        const float* times[2] = {L.times, R.times};
        const float* knotLevels[2] = {L.terms->levels.data(), R.terms->levels.data()};
        const double* sigRhs[2] = {L.terms->sigRhs.data(), R.terms->sigRhs.data()};
        for (int64_t q0 = 0; q0 < count; q0 += kBatch) {
            const int64_t n = std::min(kBatch, count - q0);
            for (int64_t q = 0; q < n; ++q) {
                // The cues come from memory faster when asked for ahead.
                __builtin_prefetch(cues + std::min(q0 + q + 64, count - 1));
                const CueCrossings& c = cues[q0 + q];
                const int e = c.leftCrosses;
                req[q] = LevelRequest{times[e] + c.window, knotLevels[e] + c.window, sigRhs[e] + 2 * c.window, c.tau,
                                      c.knots};
            }
            windowSplinesAt(req, n, levels + q0);
        }
        return;
    }
    float knots[9];
    for (int64_t q = 0; q < count; ++q) {
        const CueCrossings& c = cues[q];
        const CrossingList& other = c.leftCrosses ? R : L;
        for (int32_t i = 0; i < c.knots; ++i) knots[i] = std::fabs(other.values[c.window + i]);
        levels[q] = cubic_spline_at_X(other.times + c.window, knots, c.knots, c.tau, false);
    }
}

}  // namespace

int64_t getCrossingCues(float fc, const XYPair& lists, const PairingRules& rules, const CueColumns& out,
                        int64_t* slopeSamples, PairingScratch* scratch) {
    if (slopeSamples) *slopeSamples = 0;
    if (std::max(lists.left.count, lists.right.count) < 1) return 0;
    // Nothing in the pairing depends on the levels: the cues are paired
    // first, the level outputs formed after, row by row in pairing order.
    const bool levelOutputs = rules.levels || rules.envelopeColumns || rules.slopes || rules.crossingWeights ||
                              out.ild || out.abl;
    PairingScratch local;
    PairingScratch& s = scratch ? *scratch : local;
    CueCrossings* cues = nullptr;
    if (levelOutputs) {
        const int64_t most = std::min<int64_t>(rules.cueRows, rules.cuesPerCycle * std::max(lists.left.count,
                                                                                              lists.right.count));
        if (static_cast<int64_t>(s.cues.size()) < most) s.cues.resize(static_cast<size_t>(most));
        cues = s.cues.data();
    }
    int64_t count;
#if ORVO_CUES_AVX2
    if (cpuHasAvx2()) count = pairAvx2(fc, lists, rules, out, cues);
    else
#endif
        count = pairScalar(fc, lists, rules, out, cues);
    if (!levelOutputs) return count;

    if (rules.levels) otherLevels(lists, cues, count, s);
    LevelWriter writer(lists, rules, out);
    // Both ears' levels: the crossing ear's own crossing, the other's
    // window spline, picked by index (see otherLevels).
    s.levelL.resize(static_cast<size_t>(count));
    s.levelR.resize(static_cast<size_t>(count));
    float* aL = s.levelL.data();
    float* aR = s.levelR.data();
    if (rules.levels) {
        const float* ownValues[2] = {lists.right.values, lists.left.values};
        float* ears[2] = {aR, aL};
        for (int64_t j = 0; j < count; ++j) {
            const CueCrossings& c = cues[j];
            ears[c.leftCrosses][j] = std::fabs(ownValues[c.leftCrosses][c.crossing]);
            ears[!c.leftCrosses][j] = std::fabs(s.levels[j]);
        }
    } else {
        std::fill(aL, aL + count, 0.0f);
        std::fill(aR, aR + count, 0.0f);
    }
    if (writer.rowsWritten())
        for (int64_t j = 0; j < count; ++j) writer.write(j, cues[j], aL[j], aR[j]);
    writer.levelColumns(aL, aR, count);
    if (slopeSamples) *slopeSamples = writer.slopeSamples();
    return count;
}

namespace {

// The first i in from..to-1 with t[i-1] > t[i], or to, as the rows stand
// when asked.
int64_t firstDescentScalar(const float* t, int64_t i, int64_t to) {
    for (; i < to; ++i)
        if (t[i - 1] > t[i]) return i;
    return to;
}

#if ORVO_CUES_AVX2
// The same eight pairs at a time.
ORVO_AVX2_FN int64_t firstDescentAvx2(const float* t, int64_t i, int64_t to) {
    for (; i + 8 <= to; i += 8) {
        const unsigned m = static_cast<unsigned>(
            _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(t + i - 1), _mm256_loadu_ps(t + i), _CMP_GT_OQ)));
        if (m) return i + __builtin_ctz(m);
    }
    return firstDescentScalar(t, i, to);
}
#endif

int64_t firstDescent(const float* t, int64_t i, int64_t to) {
#if ORVO_CUES_AVX2
    if (cpuHasAvx2()) return firstDescentAvx2(t, i, to);
#endif
    return firstDescentScalar(t, i, to);
}

}  // namespace

void swapSortCuesFreq(int64_t count, int cuesPerCycle, const CueColumns& c, bool moveSlopes, bool moveWeights) {
    float* cols[10];
    int nc = 0;
    for (float* col : {c.itd, c.ipd, c.ild, c.abl, c.envLeft, c.envRight})
        if (col) cols[nc++] = col;
    if (moveSlopes && c.dtEnvLeft) cols[nc++] = c.dtEnvLeft, cols[nc++] = c.dtEnvRight;
    if (moveWeights && c.weights) cols[nc++] = c.weights;
    const int passes = cuesPerCycle == 1 ? 7 : 11;
    float* t = c.times;
    // Bubble passes over the rows: a pass after the first only looks from
    // just before the previous pass's first exchange to its last one, where
    // a full pass would find the same exchanges.
    int64_t from = 1, to = count;
    for (int pass = 0; pass < passes && from < to; ++pass) {
        int64_t first = -1, last = -1;
        for (int64_t i = from;; ++i) {
            i = firstDescent(t, i, to);
            if (i >= to) break;
            std::swap(t[i - 1], t[i]);
            for (int q = 0; q < nc; ++q) std::swap(cols[q][i - 1], cols[q][i]);
            if (first < 0) first = i;
            last = i;
        }
        if (first < 0) break;
        from = std::max<int64_t>(1, first - 1);
        to = last;
    }
}

void setUnusedCuePointsToNaN(int64_t count, int64_t rows, const CueColumns& c) {
    if (count >= rows) return;
    for (float* col :
         {c.times, c.itd, c.ipd, c.ild, c.abl, c.envLeft, c.envRight, c.dtEnvLeft, c.dtEnvRight, c.weights})
        if (col) std::fill(col + count, col + rows, kNaN);
}

namespace {

// What calls leave for the next (see CarrierPool), never destroyed.
struct KeptMemory {
    std::mutex mutex;
    std::vector<std::unique_ptr<float[]>> chunks;
    std::vector<int64_t> chunkSizes;
    std::vector<std::unique_ptr<CarrierScratch>> scratch;
};
KeptMemory& keptMemory() {
    static KeptMemory* kept = new KeptMemory;
    return *kept;
}
constexpr int64_t kKeptBytes = int64_t(256) << 20;

template <class T>
int64_t bytesOf(const std::vector<T>& v) {
    return static_cast<int64_t>(v.capacity() * sizeof(T));
}
int64_t bytesOf(const CarrierScratch& s) {
    return bytesOf(s.lists) + bytesOf(s.diff) + bytesOf(s.termsL.levels) + bytesOf(s.termsL.sigRhs) +
           bytesOf(s.termsR.levels) + bytesOf(s.termsR.sigRhs) + bytesOf(s.pairing.cues) + bytesOf(s.pairing.levels) +
           bytesOf(s.columns);
}

template <class T>
void reserveLarge(std::vector<T>& v, int64_t n) {
    if (static_cast<int64_t>(v.capacity()) >= n) return;
    v.reserve(static_cast<size_t>(n));
    adviseSequentialFill(v.data(), n * static_cast<int64_t>(sizeof(T)));
}

}  // namespace

std::unique_ptr<CarrierScratch> CarrierPool::take() {
    std::unique_ptr<CarrierScratch> s;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            s = std::move(free_.back());
            free_.pop_back();
            return s;
        }
    }
    {
        KeptMemory& kept = keptMemory();
        std::lock_guard<std::mutex> lock(kept.mutex);
        if (!kept.scratch.empty()) {
            s = std::move(kept.scratch.back());
            kept.scratch.pop_back();
        }
    }
    if (!s) s = std::make_unique<CarrierScratch>();
    // Sized for the call's largest channel at once.
    const int64_t listSize = cues_.crossingCapacity + kCrossingListSpare;
    if (s->listSize != listSize) {
        reserveLarge(s->lists, 4 * listSize);
        s->lists.assign(static_cast<size_t>(4 * listSize), kNaN);
        s->listSize = listSize;
        s->listDirty[0] = s->listDirty[1] = 0;
    }
    if (cues_.levels)
        for (SplineKnotTerms* t : {&s->termsL, &s->termsR}) {
            reserveLarge(t->levels, listSize);
            reserveLarge(t->sigRhs, 2 * listSize);
        }
    reserveLarge(s->pairing.cues, cues_.cueRows);
    if (cues_.levels) reserveLarge(s->pairing.levels, cues_.cueRows);
    return s;
}

void CarrierPool::give(std::unique_ptr<CarrierScratch> scratch) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(scratch));
}

float* CarrierPool::block(int64_t count) {
    // Chunks of 64 MB or more (16 M floats), handed out front to back; what
    // a chunk does not hand out is never touched.
    constexpr int64_t kChunk = int64_t(16) << 20;
    std::lock_guard<std::mutex> lock(mutex_);
    if (count > chunkFree_) {
        const int64_t size = std::max(kChunk, count);
        Chunk chunk;
        {
            // The smallest kept chunk that holds it.
            KeptMemory& kept = keptMemory();
            std::lock_guard<std::mutex> keptLock(kept.mutex);
            int64_t best = -1;
            for (size_t k = 0; k < kept.chunks.size(); ++k)
                if (kept.chunkSizes[k] >= size && (best < 0 || kept.chunkSizes[k] < kept.chunkSizes[best]))
                    best = static_cast<int64_t>(k);
            if (best >= 0) {
                chunk.floats = std::move(kept.chunks[best]);
                chunk.size = kept.chunkSizes[best];
                kept.chunks.erase(kept.chunks.begin() + best);
                kept.chunkSizes.erase(kept.chunkSizes.begin() + best);
            }
        }
        if (!chunk.floats) {
            chunk.floats.reset(new float[static_cast<size_t>(size)]);
            chunk.size = size;
            adviseSequentialFill(chunk.floats.get(), size * static_cast<int64_t>(sizeof(float)));
        }
        next_ = chunk.floats.get();
        chunkFree_ = chunk.size;
        chunks_.push_back(std::move(chunk));
    }
    float* at = next_;
    next_ += count;
    chunkFree_ -= count;
    return at;
}

CarrierPool::~CarrierPool() {
    // Kept up to kKeptBytes: chunks first, then scratch; the rest is freed
    // (outside the lock).
    std::vector<Chunk> chunks = std::move(chunks_);
    std::vector<std::unique_ptr<CarrierScratch>> scratch = std::move(free_);
    KeptMemory& kept = keptMemory();
    std::lock_guard<std::mutex> lock(kept.mutex);
    int64_t bytes = 0;
    for (int64_t size : kept.chunkSizes) bytes += size * static_cast<int64_t>(sizeof(float));
    for (const auto& s : kept.scratch) bytes += bytesOf(*s);
    for (Chunk& c : chunks) {
        const int64_t b = c.size * static_cast<int64_t>(sizeof(float));
        if (bytes + b > kKeptBytes) continue;
        bytes += b;
        kept.chunks.push_back(std::move(c.floats));
        kept.chunkSizes.push_back(c.size);
    }
    for (auto& s : scratch) {
        const int64_t b = bytesOf(*s);
        if (bytes + b > kKeptBytes) continue;
        bytes += b;
        kept.scratch.push_back(std::move(s));
    }
}

namespace {

void channelCues(int64_t c, const FilterBank& bank, const CrossingCues& cues, double lo, double hi, CarrierPool& pool,
                 CarrierScratch& scratch, ChannelCues& result) {
    result = ChannelCues{};
    if (CheckAbort(0)) return;
    const double fcd = bank.centerFreqs[c];
    if (!std::isfinite(fcd) || fcd < lo || fcd > hi) return;
    const int64_t rows = bank.rows, C = bank.channels;
    const float* xL = bank.samples + c * rows;
    const float* xR = bank.samples + (c + C) * rows;
    if (checkNumFiniteVals(xL, 10, rows) != 0 || checkNumFiniteVals(xR, 10, rows) != 0) return;
    const double T = 1.0 / static_cast<double>(std::roundf(bank.sampleRate));

    // Crossing lists of W entries and a NaN margin, kept from channel to
    // channel: only the entries an earlier channel wrote are set back to NaN.
    const int64_t W = cues.crossingCapacity;
    const int64_t listSize = W + kCrossingListSpare;
    float* tL = scratch.lists.data();
    float* yL = tL + listSize;
    float* tR = yL + listSize;
    float* yR = tR + listSize;
    int64_t nL, nR;
    if (cues.crossAtExtrema) {
        scratch.diff.resize(static_cast<size_t>(rows));
        nL = findCarrierExtrema(xL, scratch.diff.data(), rows, bank.firstRow, bank.lastRow, T, W, tL, yL);
        nR = findCarrierExtrema(xR, scratch.diff.data(), rows, bank.firstRow, bank.lastRow, T, W, tR, yR);
    } else {
        nL = findCarrierCrossings(xL, xL, rows, bank.firstRow, bank.lastRow, T, W, tL, yL);
        nR = findCarrierCrossings(xR, xR, rows, bank.firstRow, bank.lastRow, T, W, tR, yR);
    }
    const int64_t counts[2] = {nL, nR};
    float* ears[2][2] = {{tL, yL}, {tR, yR}};
    for (int e = 0; e < 2; ++e) {
        const int64_t n = counts[e];
        const int64_t dirty = std::max(scratch.listDirty[e], n);
        if (dirty > n)
            for (float* list : ears[e]) std::fill(list + n, list + std::min(dirty, listSize), kNaN);
        scratch.listDirty[e] = n;
    }
    if (nL < 1 || nR < 1) return;
    for (int64_t i = 0; i < nL; ++i) tL[i] += bank.startX;
    for (int64_t i = 0; i < nR; ++i) tR[i] += bank.startX;
    const int64_t M = std::max(nL, nR);

    // The channel's columns in one block: the pairing writes at most CPC
    // cues a left window, and never more than N.
    const int64_t N = cues.cueRows;
    const int64_t rowsHere = std::max<int64_t>(1, std::min<int64_t>(N, cues.cuesPerCycle * M));
    const int64_t mask = cues.outputMask;
    const bool slopes = cues.envelopes && (mask & kCueSlope);
    const bool interp = slopes && cues.interpolateDtEnv;
    const bool weighted = cues.weights && (cues.ampSaturation > 0 || cues.slopeSaturation > 0);
    const bool want[] = {true, (mask & kCueITD) != 0, (mask & kCueIPD) != 0, (mask & kCueILD) != 0,
                         (mask & kCueABL) != 0, cues.envelopes, cues.envelopes, slopes, slopes, weighted};
    CueColumns& kept = result.columns;
    float** slots[] = {&kept.times, &kept.itd, &kept.ipd, &kept.ild, &kept.abl, &kept.envLeft,
                       &kept.envRight, &kept.dtEnvLeft, &kept.dtEnvRight, &kept.weights};
    int64_t blockSize = 0;
    for (bool w : want) blockSize += w ? rowsHere : 0;
    if (cues.keepCrossings) blockSize += 2 * (nL + nR);
    float* at = pool.block(blockSize);
    for (size_t k = 0; k < std::size(slots); ++k)
        if (want[k]) *slots[k] = at, at += rowsHere;
    if (cues.keepCrossings) {
        for (int e = 0; e < 2; ++e) {
            const int64_t n = counts[e];
            result.crossingCount[e] = n;
            result.crossingValues[e] = std::copy(ears[e][1], ears[e][1] + n, at) - n;
            result.crossingTimes[e] = std::copy(ears[e][0], ears[e][0] + n, at + n) - n;
            at += 2 * n;
        }
    }
    // The pairing's columns: the kept ones but the weights (formed last), and
    // the slope samples.
    CueColumns out = kept;
    out.weights = nullptr;
    // The first two rows of the envelopes and slopes keep 0 when their
    // values are not finite.
    for (float* col : {out.envLeft, out.envRight, out.dtEnvLeft, out.dtEnvRight})
        if (col) std::fill(col, col + std::min<int64_t>(2, rowsHere), 0.0f);
    if (interp) {
        scratch.columns.resize(static_cast<size_t>(5 * rowsHere));
        out.sampleTimes = scratch.columns.data();
        out.sampleEnvLeft = out.sampleTimes + rowsHere;
        out.sampleEnvRight = out.sampleEnvLeft + rowsHere;
        out.sampleSlopeLeft = out.sampleEnvRight + rowsHere;
        out.sampleSlopeRight = out.sampleSlopeLeft + rowsHere;
    }

    PairingRules rules;
    rules.cuesPerCycle = cues.cuesPerCycle;
    rules.pairLimit = cues.pairLimit;
    rules.cueRows = N;
    rules.capacity = W;
    rules.levels = cues.levels;
    rules.envelopeColumns = cues.envelopes;
    rules.envInDB = cues.envInDB;
    rules.slopes = slopes;
    rules.slopesInDB = cues.dtEnvInDB;
    rules.interpolateSlopes = interp;
    rules.meanABL = cues.crossAtExtrema;
    // Knot terms over the lists and their NaN margins, so windows reaching
    // past a count read NaN terms as they read NaN times.
    if (cues.levels) {
        const int64_t reach = std::min(listSize, M + kCrossingListSpare);
        getSplineKnotTerms(tL, yL, reach, scratch.termsL);
        getSplineKnotTerms(tR, yR, reach, scratch.termsR);
    }
    XYPair pair;
    pair.left = CrossingList{yL, tL, nullptr, nL, cues.levels ? &scratch.termsL : nullptr};
    pair.right = CrossingList{yR, tR, nullptr, nR, cues.levels ? &scratch.termsR : nullptr};
    pair.capacity = W;
    const float fc = static_cast<float>(fcd);
    int64_t sampleCount = 0;
    const int64_t n = getCrossingCues(fc, pair, rules, out, &sampleCount, &scratch.pairing);
    result.count = n;
    result.paired = true;

    swapSortCuesFreq(n, cues.cuesPerCycle, out, slopes && !interp, false);

    if (interp) {
        // Slope samples in time order, then resampled at the sorted cue times.
        float* st = out.sampleTimes;
        for (int pass = 0; pass < 7; ++pass) {
            bool swapped = false;
            for (int64_t i = 1; i < sampleCount; ++i) {
                if (!(st[i - 1] > st[i])) continue;
                for (float* list : {st, out.sampleEnvLeft, out.sampleEnvRight, out.sampleSlopeLeft,
                                    out.sampleSlopeRight})
                    std::swap(list[i - 1], list[i]);
                swapped = true;
            }
            if (!swapped) break;
        }
        std::fill(out.dtEnvLeft, out.dtEnvLeft + n, 0.0f);
        std::fill(out.dtEnvRight, out.dtEnvRight + n, 0.0f);
        // Each resampling breaks ties in its own copy of the times; the
        // sample envelopes are no longer needed and hold the copy.
        std::copy(st, st + sampleCount, out.sampleEnvLeft);
        cubic_spline_Segmented(out.sampleEnvLeft, out.sampleSlopeLeft, sampleCount, out.times, out.dtEnvLeft, n, 8,
                               false);
        std::copy(st, st + sampleCount, out.sampleEnvLeft);
        cubic_spline_Segmented(out.sampleEnvLeft, out.sampleSlopeRight, sampleCount, out.times, out.dtEnvRight, n, 8,
                               false);
    }

    if (weighted) {
        std::fill(kept.weights, kept.weights + n, 0.0f);
        CueWeightColumns wc;
        wc.times = out.times;
        wc.envLeft = out.envLeft;
        wc.envRight = out.envRight;
        wc.dtEnvLeft = out.dtEnvLeft;
        wc.dtEnvRight = out.dtEnvRight;
        wc.weights = kept.weights;
        scratch.columns.resize(std::max<size_t>(scratch.columns.size(), static_cast<size_t>(std::max<int64_t>(n, 1))));
        getCarrierCueEnvWeights(fc, cues.ampSaturation, cues.slopeSaturation, n, wc, scratch.columns.data());
    }
}

}  // namespace

void doCrossingCarrierCues(int64_t c, const FilterBank& bank, const CrossingCues& cues, double lo, double hi,
                           CarrierPool& pool, ChannelCues& result) {
    std::unique_ptr<CarrierScratch> held = pool.take();
    channelCues(c, bank, cues, lo, hi, pool, *held, result);
    pool.give(std::move(held));
}

}  // namespace orvo
