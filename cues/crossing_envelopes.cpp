#include "cues/crossing_envelopes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/host_interface.h"
#include "numeric/cpu_features.h"
#include "numeric/crossing_scan.h"
#include "numeric/interpolation.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVO_ENVELOPE_AVX2 1
// Compiled for AVX2 alone (no FMA: nothing is fused, so every lane rounds as
// the scalar code does) and chosen at run time.
#define ORVO_ENVELOPE_TARGET __attribute__((target("avx2")))
#endif

namespace orvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rows scanned for extrema at a time: their positions fit in a list that
// stays in the first-level cache beside the samples they index.
constexpr int64_t kScanBlock = 2048;

// What the level slopes carry from one extremum to the next: for maxima and
// for minima the position, level and dB of the last one and that kind's last
// slopes; and the slopes last written (a slope that is not finite repeats
// them).
struct KindState {
    double t = 0;
    float v = 0, dB = 0, slopeDB = 0, slopePa = 0;
};
struct SlopeState {
    KindState max, min;
    float lastDtDB = 0, lastDtPa = 0;
};

// The column constants of one search.
struct Search {
    const float* x;
    int64_t rows;
    float Tf;       // the row step, 1 / roundf(sampleRate), in single precision
    float startX;
    bool absolute;
    bool wantDB;    // a dB or dB-slope output
    bool slopes;    // a slope output
    bool wantLevel;
};

// Row k's dB level and slopes from the extremum at position p (samples) of
// level v; the Pa level and the time are stored by the caller. Rows are
// counted from the start of the run `o` points at.
inline void recordLevel(const Search& s, const EnvelopeRows& o, int64_t k, double p, float v, bool isMax,
                        SlopeState& st) {
    const float L = s.wantDB ? 20.0f * std::log10(v / 0.00002f) : 0.0f;
    if (o.dB) o.dB[k] = L;
    if (!s.slopes) return;
    // The slope from the last extremum of the other kind, once there is one.
    KindState& self = isMax ? st.max : st.min;
    const KindState& other = isMax ? st.min : st.max;
    self.t = p, self.v = v, self.dB = L;
    if (other.t > 1) {
        const double dt = (self.t - other.t) * s.Tf;
        self.slopeDB = static_cast<float>((self.dB - other.dB) / dt);
        self.slopePa = static_cast<float>((self.v - other.v) / dt);
    }
    const float slopeDB = self.slopeDB, slopePa = self.slopePa;
    // A slope that is not finite repeats the row before (0 in the first row).
    if (std::isfinite(slopeDB)) st.lastDtDB = slopeDB;
    if (std::isfinite(slopePa)) st.lastDtPa = slopePa;
    if (o.dtdB) o.dtdB[k] = st.lastDtDB;
    if (o.dtPa) o.dtPa[k] = st.lastDtPa;
}

// One extremum at row i into row k.
inline void recordExtremum(const Search& s, const EnvelopeRows& o, int64_t k, int64_t i, SlopeState& st) {
    const float a = differenceAt(s.x, s.rows, i), b = differenceAt(s.x, s.rows, i + 1);
    const float f = a / (a - b);
    const double p = static_cast<double>(i) + f;
    if (o.times) o.times[k] = static_cast<float>(static_cast<double>(s.Tf) * p) + s.startX;
    if (!s.wantLevel) return;
    float v = static_cast<float>(getParabolaAt(s.x, i, static_cast<double>(f) - 1.0));
    if (s.absolute) v = std::fabs(v);
    if (o.pa) o.pa[k] = v;
    recordLevel(s, o, k, p, v, a > 0, st);
}

#if ORVO_ENVELOPE_AVX2

// Lanes 4h..4h+3 of v in double precision.
ORVO_ENVELOPE_TARGET inline __m256d widenHalf(__m256 v, int h) {
    return _mm256_cvtps_pd(h ? _mm256_extractf128_ps(v, 1) : _mm256_castps256_ps128(v));
}

// The extrema of positions start + at[0..n-1] eight at a time, into rows
// 0.. of o, while the positions stay below rows - 2 (both differences
// central): the same operations in the same order as recordExtremum, lane by
// lane, with no multiply-add fused. Samples up to position finiteThrough are
// known to be finite, so their differences need no clearing. Returns the
// number recorded. Made for each combination of outputs, so that a group
// does only the work its outputs need.
template <bool kTimes, bool kPa, bool kLevelRows, bool kAbsolute>
ORVO_ENVELOPE_TARGET int64_t recordEightsAvx2(const Search& s, const EnvelopeRows& o, int64_t start,
                                              const int32_t* at, int64_t n, int64_t finiteThrough, SlopeState& st) {
    constexpr bool kLevel = kPa || kLevelRows;
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 inf = _mm256_set1_ps(INFINITY);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256d first = _mm256_set1_pd(static_cast<double>(start));
    const __m256d Td = _mm256_set1_pd(static_cast<double>(s.Tf));
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0), halfd = _mm256_set1_pd(0.5);
    const __m128 startX = _mm_set1_ps(s.startX);
    const float* base = s.x + start - 1;
    float* const times = o.times;
    float* const pa = o.pa;
    alignas(32) double p8[8];
    alignas(32) float v8[8], t8[8];
    // Only positions below rows - 2 (the last one of a column is left to the
    // scalar code); a last group of fewer than eight repeats its last one.
    int64_t usable = n;
    while (usable > 0 && start + at[usable - 1] >= s.rows - 2) --usable;
    const int64_t lastFinite = finiteThrough - start;
    for (int64_t q = 0; q < usable; q += 8) {
        const int count = static_cast<int>(std::min<int64_t>(8, usable - q));
        alignas(32) int32_t padded[8];
        const int32_t* g = at + q;
        if (count < 8) {
            for (int l = 0; l < 8; ++l) padded[l] = g[std::min(l, count - 1)];
            g = padded;
        }
        // The four samples x[i-1..i+2] around each position, one load each,
        // turned into four vectors of eight (lane l: position l).
        __m256 r[4];
        for (int l = 0; l < 4; ++l)
            r[l] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(base + g[l])),
                                        _mm_loadu_ps(base + g[l + 4]), 1);
        const __m256 lo01 = _mm256_unpacklo_ps(r[0], r[1]), hi01 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 lo23 = _mm256_unpacklo_ps(r[2], r[3]), hi23 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 xm = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(lo01), _mm256_castps_pd(lo23)));
        const __m256 x0 = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(lo01), _mm256_castps_pd(lo23)));
        const __m256 xp = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(hi01), _mm256_castps_pd(hi23)));
        const __m256 xpp = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(hi01), _mm256_castps_pd(hi23)));
        const __m256 ahead = _mm256_sub_ps(xp, x0);
        __m256 a = _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(x0, xm), ahead), half);
        __m256 b = _mm256_mul_ps(_mm256_add_ps(ahead, _mm256_sub_ps(xpp, xp)), half);
        if (g[7] > lastFinite) {
            // A difference with a neighbour that is not finite is 0.
            const __m256 fm = _mm256_cmp_ps(_mm256_and_ps(xm, magnitude), inf, _CMP_LT_OQ);
            const __m256 f0 = _mm256_cmp_ps(_mm256_and_ps(x0, magnitude), inf, _CMP_LT_OQ);
            const __m256 fp = _mm256_cmp_ps(_mm256_and_ps(xp, magnitude), inf, _CMP_LT_OQ);
            const __m256 fpp = _mm256_cmp_ps(_mm256_and_ps(xpp, magnitude), inf, _CMP_LT_OQ);
            a = _mm256_and_ps(_mm256_and_ps(_mm256_and_ps(fm, f0), fp), a);
            b = _mm256_and_ps(_mm256_and_ps(_mm256_and_ps(f0, fp), fpp), b);
        }
        const __m256 f = _mm256_div_ps(a, _mm256_sub_ps(a, b));
        const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g));
        __m128 t[2], levels[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i idxh = h ? _mm256_extracti128_si256(idx, 1) : _mm256_castsi256_si128(idx);
            const __m256d fd = _mm256_cvtps_pd(h ? _mm256_extractf128_ps(f, 1) : _mm256_castps256_ps128(f));
            const __m256d p = _mm256_add_pd(_mm256_add_pd(first, _mm256_cvtepi32_pd(idxh)), fd);
            if (kLevelRows) _mm256_store_pd(p8 + 4 * h, p);
            if (kTimes) t[h] = _mm_add_ps(_mm256_cvtpd_ps(_mm256_mul_pd(Td, p)), startX);
            if (!kLevel) continue;
            const __m256d d = _mm256_sub_pd(fd, one);
            const __m256d d2 = _mm256_mul_pd(d, d);
            const __m256d ym = widenHalf(xm, h), y0 = widenHalf(x0, h), yp = widenHalf(xp, h);
            const __m256d sum =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(d2, d), ym),
                                            _mm256_mul_pd(_mm256_mul_pd(two, _mm256_sub_pd(one, d2)), y0)),
                              _mm256_mul_pd(_mm256_add_pd(d2, d), yp));
            levels[h] = _mm256_cvtpd_ps(_mm256_mul_pd(halfd, sum));
        }
        __m256 v = _mm256_setzero_ps();
        if (kLevel) {
            v = _mm256_set_m128(levels[1], levels[0]);
            if (kAbsolute) v = _mm256_and_ps(v, magnitude);
        }
        if (count == 8) {
            if (kTimes) _mm256_storeu_ps(times + q, _mm256_set_m128(t[1], t[0]));
            if (kPa) _mm256_storeu_ps(pa + q, v);
        } else {
            if (kTimes) {
                _mm256_store_ps(t8, _mm256_set_m128(t[1], t[0]));
                std::copy(t8, t8 + count, times + q);
            }
            if (kPa) {
                _mm256_store_ps(v8, v);
                std::copy(v8, v8 + count, pa + q);
            }
        }
        if (!kLevelRows) continue;
        _mm256_store_ps(v8, v);
        const unsigned isMax =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(a, _mm256_setzero_ps(), _CMP_GT_OQ)));
        for (int l = 0; l < count; ++l) recordLevel(s, o, q + l, p8[l], v8[l], (isMax >> l) & 1u, st);
    }
    return usable;
}

using RecordEights = int64_t (*)(const Search&, const EnvelopeRows&, int64_t, const int32_t*, int64_t, int64_t,
                                 SlopeState&);

// The kernel for a search's outputs.
template <bool kTimes, bool kPa, bool kLevelRows>
RecordEights recordEightsFor(bool absolute) {
    return absolute ? recordEightsAvx2<kTimes, kPa, kLevelRows, true> : recordEightsAvx2<kTimes, kPa, kLevelRows, false>;
}
template <bool kTimes, bool kPa>
RecordEights recordEightsFor(bool levelRows, bool absolute) {
    return levelRows ? recordEightsFor<kTimes, kPa, true>(absolute) : recordEightsFor<kTimes, kPa, false>(absolute);
}
RecordEights recordEightsFor(int selection, bool absolute) {
    const bool times = (selection & kEnvelopeTimes) != 0, pa = (selection & kEnvelopePa) != 0;
    const bool levelRows = (selection & (kEnvelopeDB | kEnvelopeDtDB | kEnvelopeDtPa)) != 0;
    if (times) return pa ? recordEightsFor<true, true>(levelRows, absolute) : recordEightsFor<true, false>(levelRows, absolute);
    return pa ? recordEightsFor<false, true>(levelRows, absolute) : recordEightsFor<false, false>(levelRows, absolute);
}

#endif

// The column outputs a run of rows points at.
EnvelopeRows rowsAt(const EnvelopeRows& o, int64_t first) {
    auto at = [first](float* p) { return p ? p + first : nullptr; };
    return EnvelopeRows{at(o.times), at(o.dB), at(o.dtdB), at(o.pa), at(o.dtPa)};
}

// The extremum search both kernels share: hands its rows to `sink` a block
// of extrema at a time and returns their number, at most budget - 1;
// overflow when the column holds more extrema than that.
int64_t searchExtrema(const float* x, const FilterBank& bank, bool absolute, int64_t budget, int selection,
                      EnvelopeSink& sink, bool& overflow) {
    overflow = false;
    const int64_t rows = bank.rows;
    if (rows < 3) return 0;
    const double T = 1.0 / static_cast<double>(std::roundf(bank.sampleRate));
    Search s;
    s.x = x;
    s.rows = rows;
    s.Tf = static_cast<float>(T);
    s.startX = bank.startX;
    s.absolute = absolute;
    s.slopes = (selection & (kEnvelopeDtDB | kEnvelopeDtPa)) != 0;
    s.wantDB = (selection & (kEnvelopeDB | kEnvelopeDtDB)) != 0;
    s.wantLevel = s.wantDB || s.slopes || (selection & kEnvelopePa);
    const int64_t from = std::max<int64_t>(1, bank.firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, bank.lastRow);
    const int64_t limit = std::max<int64_t>(budget - 1, 0);
#if ORVO_ENVELOPE_AVX2
    const RecordEights recordEights = cpuHasAvx2() ? recordEightsFor(selection, absolute) : nullptr;
#endif
    SlopeState st;
    int64_t k = 0;
    int32_t at[kScanBlock + kSignChangeSlack];
    for (int64_t start = from; start <= to; start += kScanBlock) {
        const int64_t end = std::min(to, start + kScanBlock - 1);
        int64_t finiteThrough = start - 1;
        const int64_t found = findDifferenceSignChanges(x, rows, start, end, at, &finiteThrough);
        const int64_t taken = std::min(found, limit - k);
        for (int64_t j = 0; j < taken;) {
            int64_t granted = 0;
            const EnvelopeRows o = sink.take(k, taken - j, &granted);
            if (granted < 1) return k;   // a sink with no room ends the search
            const int32_t* positions = at + j;
            int64_t q = 0;
#if ORVO_ENVELOPE_AVX2
            if (recordEights) q = recordEights(s, o, start, positions, granted, finiteThrough, st);
#endif
            for (; q < granted; ++q) recordExtremum(s, o, q, start + positions[q], st);
            j += granted;
            k += granted;
        }
        if (found > taken) {
            overflow = true;
            return k;
        }
    }
    return k;
}

// Rows written straight into one column of each output.
class ColumnSink : public EnvelopeSink {
public:
    explicit ColumnSink(const EnvelopeRows& column) : column_(column) {}
    EnvelopeRows take(int64_t first, int64_t n, int64_t* granted) override {
        *granted = n;
        return rowsAt(column_, first);
    }

private:
    EnvelopeRows column_;
};

}  // namespace

bool hasFiniteFrequency(const FilterBank& bank, int64_t column) {
    return std::isfinite(static_cast<float>(bank.centerFreqs[column % bank.channels]));
}

int getEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, int selection,
                 EnvelopeSink& sink, int64_t* count) {
    *count = 0;
    if (CheckAbort(0)) return 2;
    if (!hasFiniteFrequency(bank, column)) return 1;
    bool overflow = false;
    *count = searchExtrema(bank.samples + column * bank.rows, bank, absolute, budget, selection, sink, overflow);
    return overflow ? 1 : 0;
}

void writeEnvelopeColumn(float* to, const float* stage, const StagedRun* runs, int64_t runCount, int64_t rows,
                         bool stream) {
    int64_t r = 0;
#if defined(__x86_64__)
    if (stream) {
        // Each run and the NaN after them: single stores up to a 16-byte
        // boundary, then four values a store.
        auto put = [&](const float* from, int64_t n) {
            int64_t i = 0;
            for (; i < n && (reinterpret_cast<uintptr_t>(to + r) & 15) != 0; ++i) to[r++] = from[i];
            for (; i + 4 <= n; i += 4, r += 4) _mm_stream_ps(to + r, _mm_loadu_ps(from + i));
            for (; i < n; ++i) to[r++] = from[i];
        };
        for (int64_t q = 0; q < runCount; ++q) put(stage + runs[q].at, runs[q].n);
        for (; r < rows && (reinterpret_cast<uintptr_t>(to + r) & 15) != 0; ++r) to[r] = kNaN;
        const __m128 nan = _mm_set1_ps(kNaN);
        for (; r + 4 <= rows; r += 4) _mm_stream_ps(to + r, nan);
        for (; r < rows; ++r) to[r] = kNaN;
        _mm_sfence();
        return;
    }
#else
    (void)stream;
#endif
    for (int64_t q = 0; q < runCount; ++q) {
        std::copy(stage + runs[q].at, stage + runs[q].at + runs[q].n, to + r);
        r += runs[q].n;
    }
    std::fill(to + r, to + rows, kNaN);
}

int getCrossingPaEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, float* times,
                           float* pa, float* counts) {
    if (CheckAbort(0)) return 2;
    if (!hasFiniteFrequency(bank, column)) return 1;
    const size_t at = static_cast<size_t>(column * budget);
    EnvelopeRows o;
    o.times = times + at;
    o.pa = pa + at;
    ColumnSink sink(o);
    bool overflow = false;
    const int64_t k = searchExtrema(bank.samples + column * bank.rows, bank, absolute, budget,
                                    kEnvelopeTimes | kEnvelopePa, sink, overflow);
    counts[column] = static_cast<float>(k);
    std::fill(o.times + k, o.times + budget, kNaN);
    std::fill(o.pa + k, o.pa + budget, kNaN);
    return overflow ? 1 : 0;
}

}  // namespace orvo
