#include "numeric/biquad_bank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "numeric/cpu_features.h"
#include "numeric/parallel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ORVO_BIQUAD_AVX2 1
#endif

namespace orvo {
namespace {

constexpr int kSections = 4;
constexpr int kLanes = 4;      // channels per lane group: four doubles fill 256 bits
constexpr int kBlock = 512;    // input samples widened to double at a time

// Direct-form-I history of one cascade in double precision. In its float
// form (the delays layout) a section keeps y[n-1] and the step
// y[n-1] - y[n-2]: near a pole at z = 1 the two values are almost equal, and
// rounding them separately would disturb the resonance by about
// ulp(y) / theta, a thousand float steps at 50 Hz and 96 kHz. Rounding the
// step instead moves both values together, which the filter barely feels.
struct CascadeState {
    double x1 = 0, x2 = 0;                       // input at n-1, n-2
    double y1[kSections] = {}, y2[kSections] = {};   // section outputs at n-1, n-2
};

CascadeState loadState(const float* s) {
    CascadeState st;
    st.x1 = s[0];
    st.x2 = s[1];
    for (int k = 0; k < kSections; ++k) {
        st.y1[k] = s[2 + 2 * k];
        st.y2[k] = st.y1[k] - static_cast<double>(s[3 + 2 * k]);
    }
    return st;
}

void storeState(const CascadeState& st, float* s) {
    s[0] = static_cast<float>(st.x1);
    s[1] = static_cast<float>(st.x2);
    for (int k = 0; k < kSections; ++k) {
        s[2 + 2 * k] = static_cast<float>(st.y1[k]);
        s[3 + 2 * k] = static_cast<float>(st.y1[k] - st.y2[k]);
    }
}

// Lane groups run the cascade in a normalised form: section k's output is
// carried divided by P_k = b0_1 * ... * b0_k, so every section reads
//   w_k[n] = w_{k-1}[n] + beta_k * w_{k-1}[n-1] - a1_k * w_k[n-1] - a2_k * w_k[n-2]
// with beta_k = b1_k / b0_k (w_0 = x), and the output is P_4 * w_4. That is
// three multiply-adds a section instead of four, and only the last one lies
// on the sample-to-sample recurrence.
bool fitsLaneForm(const double* c) {
    double p = 1.0;
    for (int k = 0; k < kSections; ++k) {
        const double* s = c + 5 * k;
        for (int i = 0; i < 5; ++i)
            if (!std::isfinite(s[i])) return false;
        if (s[0] == 0.0 || s[2] != 0.0) return false;
        p *= s[0];
        if (!std::isnormal(p) || !std::isnormal(1.0 / p)) return false;
    }
    return true;
}

// Coefficients and history of up to four channels, lane l of every row
// belonging to channel l. Unused lanes hold zeros and produce zeros. Every
// row of four lanes starts on a 32-byte boundary (aligned vector loads).
struct alignas(32) LaneGroup {
    double beta[kSections][kLanes];
    double na1[kSections][kLanes];   // -a1
    double na2[kSections][kLanes];   // -a2
    double gain[kLanes];             // P_4 times the output scale
    double x1[kLanes];               // input at n-1 carried in
    double x1Start[kLanes], x2Start[kLanes];   // the input history carried in
    double w1[kSections][kLanes];    // normalised section outputs at n-1
    double w2[kSections][kLanes];    // and at n-2
    double x1End, x2End;             // the last two input samples (read before an in-place run)
};
static_assert(offsetof(LaneGroup, gain) % 32 == 0 && offsetof(LaneGroup, x1) % 32 == 0 &&
              offsetof(LaneGroup, w1) % 32 == 0 && offsetof(LaneGroup, w2) % 32 == 0);

void setupLaneGroup(LaneGroup& g, const BiquadChannel* ch, int nl) {
    std::fill_n(reinterpret_cast<double*>(&g), sizeof(LaneGroup) / sizeof(double), 0.0);
    for (int l = 0; l < nl; ++l) {
        const double* c = ch[l].coefs;
        const CascadeState st = loadState(ch[l].state);
        g.x1[l] = st.x1;
        g.x1Start[l] = st.x1;
        g.x2Start[l] = st.x2;
        double p = 1.0;
        for (int k = 0; k < kSections; ++k) {
            const double* s = c + 5 * k;
            p *= s[0];
            g.beta[k][l] = s[1] / s[0];
            g.na1[k][l] = -s[3];
            g.na2[k][l] = -s[4];
            g.w1[k][l] = st.y1[k] / p;
            g.w2[k][l] = st.y2[k] / p;
        }
        g.gain[l] = p * static_cast<double>(ch[l].scale);
    }
}

// The last two input samples, taken before a channel filtered in place
// overwrites them.
void noteInputEnd(LaneGroup& g, const float* in, int64_t rows) {
    g.x1End = rows >= 1 ? in[rows - 1] : 0.0;
    g.x2End = rows >= 2 ? in[rows - 2] : 0.0;
}

void finishLaneGroup(const LaneGroup& g, const BiquadChannel* ch, int nl, int64_t rows) {
    for (int l = 0; l < nl; ++l) {
        const double* c = ch[l].coefs;
        CascadeState st;
        // The input history is the input itself (exact in float) when the
        // call was long enough to see two samples.
        st.x1 = rows >= 1 ? g.x1End : g.x1Start[l];
        st.x2 = rows >= 2 ? g.x2End : (rows == 1 ? g.x1Start[l] : g.x2Start[l]);
        double p = 1.0;
        for (int k = 0; k < kSections; ++k) {
            p *= c[5 * k];
            st.y1[k] = g.w1[k][l] * p;
            st.y2[k] = g.w2[k][l] * p;
        }
        storeState(st, ch[l].state);
    }
}

// Portable lane group: the same skewed schedule as the AVX2 kernel below,
// written with the compiler's generic vectors, which become whatever the
// baseline instruction set offers (two SSE2 halves on plain x86-64).
typedef double Lanes __attribute__((vector_size(sizeof(double) * kLanes)));

// Vectors travel by reference: passing them by value would depend on the
// target's vector ABI.
inline void loadLanes(Lanes& v, const double* p) { __builtin_memcpy(&v, p, sizeof v); }
inline void broadcastLanes(Lanes& v, double x) { v = x - Lanes{}; }

void runLaneGroupPortable(LaneGroup& g, const float* in, int64_t rows, float* const* out, int nl) {
    Lanes beta[kSections], na1[kSections], na2[kSections], w1[kSections], w2[kSections];
    for (int k = 0; k < kSections; ++k) {
        loadLanes(beta[k], g.beta[k]);
        loadLanes(na1[k], g.na1[k]);
        loadLanes(na2[k], g.na2[k]);
        loadLanes(w1[k], g.w1[k]);
        loadLanes(w2[k], g.w2[k]);
    }
    Lanes gain, x, xPrev;
    loadLanes(gain, g.gain);
    auto section = [&](int k, const Lanes& in, const Lanes& inPrev) {
        const Lanes y = na1[k] * w1[k] + ((na2[k] * w2[k] + beta[k] * inPrev) + in);
        w2[k] = w1[k];
        w1[k] = y;
    };
    // Section k > 0 reads the previous section's outputs before they move on.
    auto fromPrevious = [&](int k) {
        const Lanes in = w1[k - 1], inPrev = w2[k - 1];
        section(k, in, inPrev);
    };
    auto put = [&](int64_t n) {
        const Lanes y = w1[kSections - 1] * gain;
        for (int l = 0; l < nl; ++l) out[l][n] = static_cast<float>(y[l]);
    };
    // The first sample meets each channel's own carried input history.
    broadcastLanes(x, in[0]);
    loadLanes(xPrev, g.x1);
    if (rows < 4) {
        for (int64_t n = 0; n < rows; ++n) {
            if (n > 0) {
                xPrev = x;
                broadcastLanes(x, in[n]);
            }
            section(0, x, xPrev);
            for (int k = 1; k < kSections; ++k) fromPrevious(k);
            put(n);
        }
    } else {
        // Fill the skew with samples 0..2, run it, then drain it.
        section(0, x, xPrev);
        AbortPoll abort;
        for (int64_t n = 1; n < rows; ++n) {
            if ((n & 4095) == 0 && abort.due(4096)) return;   // aborted: the call fails, nothing more is written
            xPrev = x;
            broadcastLanes(x, in[n]);
            for (int k = std::min<int64_t>(n, kSections - 1); k > 0; --k) fromPrevious(k);
            section(0, x, xPrev);
            if (n >= kSections - 1) put(n - (kSections - 1));
        }
        for (int first = 1; first < kSections; ++first) {
            for (int k = kSections - 1; k >= first; --k) fromPrevious(k);
            put(rows - kSections + first);
        }
    }
    for (int k = 0; k < kSections; ++k) {
        __builtin_memcpy(g.w1[k], &w1[k], sizeof(Lanes));
        __builtin_memcpy(g.w2[k], &w2[k], sizeof(Lanes));
    }
}

// Gammatone pairs. When a cascade's four sections share one pole pair
// A(z) = 1 + a1 z^-1 + a2 z^-2 and the zeros of sections 1+2 (and of 3+4)
// sum to a1, as Slaney's design has it, each pair of sections collapses:
//   (1 + b1 z^-1)(1 + b2 z^-1) / A^2 = (1/A) (1 + d z^-2 / A),  d = b1 b2 - a2
// (b the normalised zeros b1/b0). A pair then runs as u = x / A,
// s = u[n-2] / A, v = u + d s: five multiply-adds for two sections, with no
// separate additions. The sum of the zeros must meet a1 to within
// kPairTolerance (relative), below which the dropped z^-1 term is lost in
// double rounding.
constexpr double kPairTolerance = 1e-12;

bool fitsPairForm(const double* c) {
    if (!fitsLaneForm(c)) return false;
    const double a1 = c[3], a2 = c[4];
    for (int k = 1; k < kSections; ++k)
        if (c[5 * k + 3] != a1 || c[5 * k + 4] != a2) return false;
    if (a2 == 0.0) return false;
    for (int pair = 0; pair < 2; ++pair) {
        const double* s = c + 10 * pair;
        const double b1 = s[1] / s[0], b2 = s[6] / s[5];
        if (std::fabs(b1 + b2 - a1) > kPairTolerance * (1.0 + std::fabs(a1))) return false;
        if (b1 == 0.0 || b1 * b2 - a2 == 0.0) return false;
    }
    return true;
}

// Up to four channels in pair form, lane l of every row belonging to
// channel l. u1/u2, s1/s2: the first pair's u and s at n-1 and n-2; the
// second pair's are u1b/u2b, s1b/s2b. Signals are normalised as in the lane
// form (the first pair's input is x, its output v = y_2 / (b0_1 b0_2); the
// second pair's output v' = y_4 / P_4).
struct alignas(32) PairGroup {
    double na1[kLanes], na2[kLanes];   // -a1, -a2
    double d1[kLanes], d2[kLanes];
    double gain[kLanes];               // P_4 times the output scale
    double u1[kLanes], u2[kLanes], s1[kLanes], s2[kLanes];
    double u1b[kLanes], u2b[kLanes], s1b[kLanes], s2b[kLanes];
    double vLast[kLanes];              // the first pair's output at n-1
    double beta1[kLanes], beta3[kLanes];
    double p1[kLanes], p12[kLanes], p123[kLanes];
    double xLast;                      // the last input sample (read before an in-place run)
};
static_assert(offsetof(PairGroup, u1) % 32 == 0 && offsetof(PairGroup, vLast) % 32 == 0);

// The pair state (u at n-1, n-2 and s at n-1, n-2) behind a direct-form-I
// history: the pair's input at n-1 (x1), its first section's outputs
// (ya, yb at n-1, n-2) and its second section's (va, vb), all normalised.
// u follows from x1 = u1 + a1 u2 + a2 u3 and ya = u1 + b u2, yb = u2 + b u3.
void pairStateFromHistory(double x1, double ya, double yb, double va, double vb, double a1, double a2,
                          double b, double d, double& u1, double& u2, double& s1, double& s2) {
    (void)a1;
    u2 = (b * (x1 - ya) - a2 * yb) / d;
    u1 = ya - b * u2;
    s1 = (va - u1) / d;
    s2 = (vb - u2) / d;
}

// And back: the first section's outputs at n-1, n-2 from u (u3 from the
// input at n-1), the second's from v = u + d s.
void historyFromPairState(double x1, double u1, double u2, double s1, double s2, double a1, double a2, double b,
                          double d, double& ya, double& yb, double& va, double& vb) {
    const double u3 = (x1 - u1 - a1 * u2) / a2;
    ya = u1 + b * u2;
    yb = u2 + b * u3;
    va = u1 + d * s1;
    vb = u2 + d * s2;
}

void setupPairGroup(PairGroup& g, const BiquadChannel* ch, int nl) {
    std::fill_n(reinterpret_cast<double*>(&g), sizeof(PairGroup) / sizeof(double), 0.0);
    for (int l = 0; l < nl; ++l) {
        const double* c = ch[l].coefs;
        const CascadeState st = loadState(ch[l].state);
        const double a1 = c[3], a2 = c[4];
        const double b1 = c[1] / c[0], b2 = c[6] / c[5], b3 = c[11] / c[10], b4 = c[16] / c[15];
        const double p1 = c[0], p12 = p1 * c[5], p123 = p12 * c[10], p1234 = p123 * c[15];
        g.na1[l] = -a1;
        g.na2[l] = -a2;
        g.d1[l] = b1 * b2 - a2;
        g.d2[l] = b3 * b4 - a2;
        g.gain[l] = p1234 * static_cast<double>(ch[l].scale);
        g.beta1[l] = b1;
        g.beta3[l] = b3;
        g.p1[l] = p1;
        g.p12[l] = p12;
        g.p123[l] = p123;
        const double v1 = st.y1[1] / p12;
        pairStateFromHistory(st.x1, st.y1[0] / p1, st.y2[0] / p1, v1, st.y2[1] / p12, a1, a2, b1, g.d1[l],
                             g.u1[l], g.u2[l], g.s1[l], g.s2[l]);
        pairStateFromHistory(v1, st.y1[2] / p123, st.y2[2] / p123, st.y1[3] / p1234, st.y2[3] / p1234, a1, a2, b3,
                             g.d2[l], g.u1b[l], g.u2b[l], g.s1b[l], g.s2b[l]);
        g.vLast[l] = v1;
    }
}

void finishPairGroup(const PairGroup& g, const BiquadChannel* ch, int nl, int64_t rows, double x2End) {
    for (int l = 0; l < nl; ++l) {
        const double a1 = -g.na1[l], a2 = -g.na2[l];
        const CascadeState prior = loadState(ch[l].state);
        CascadeState st;
        st.x1 = rows >= 1 ? g.xLast : prior.x1;
        st.x2 = rows >= 2 ? x2End : (rows == 1 ? prior.x1 : prior.x2);
        double ya, yb, va, vb;
        historyFromPairState(st.x1, g.u1[l], g.u2[l], g.s1[l], g.s2[l], a1, a2, g.beta1[l], g.d1[l], ya, yb, va, vb);
        st.y1[0] = ya * g.p1[l];
        st.y2[0] = yb * g.p1[l];
        st.y1[1] = va * g.p12[l];
        st.y2[1] = vb * g.p12[l];
        const double p1234 = g.p123[l] * ch[l].coefs[15];
        historyFromPairState(va, g.u1b[l], g.u2b[l], g.s1b[l], g.s2b[l], a1, a2, g.beta3[l], g.d2[l], ya, yb, va, vb);
        st.y1[2] = ya * g.p123[l];
        st.y2[2] = yb * g.p123[l];
        st.y1[3] = va * p1234;
        st.y2[3] = vb * p1234;
        storeState(st, ch[l].state);
    }
}

// The pair form in generic vectors, the same schedule as the AVX2 kernel:
// the second pair one sample behind the first.
void runPairGroupPortable(PairGroup& g, const float* in, int64_t rows, float* const* out, int nl) {
    if (rows <= 0) return;
    Lanes na1, na2, d1, d2, gain, u1, u2, s1, s2, u1b, u2b, s1b, s2b, x, v;
    loadLanes(na1, g.na1);
    loadLanes(na2, g.na2);
    loadLanes(d1, g.d1);
    loadLanes(d2, g.d2);
    loadLanes(gain, g.gain);
    loadLanes(u1, g.u1);
    loadLanes(u2, g.u2);
    loadLanes(s1, g.s1);
    loadLanes(s2, g.s2);
    loadLanes(u1b, g.u1b);
    loadLanes(u2b, g.u2b);
    loadLanes(s1b, g.s1b);
    loadLanes(s2b, g.s2b);
    auto pair = [&](Lanes& U1, Lanes& U2, Lanes& S1, Lanes& S2, const Lanes& input) {
        const Lanes sNew = na1 * S1 + (na2 * S2 + U2);
        const Lanes uNew = na1 * U1 + (na2 * U2 + input);
        S2 = S1;
        S1 = sNew;
        U2 = U1;
        U1 = uNew;
    };
    auto put = [&](int64_t n) {
        const Lanes y = (u1b + d2 * s1b) * gain;
        for (int l = 0; l < nl; ++l) out[l][n] = static_cast<float>(y[l]);
    };
    broadcastLanes(x, in[0]);
    pair(u1, u2, s1, s2, x);
    v = u1 + d1 * s1;
    AbortPoll abort;
    for (int64_t n = 1; n < rows; ++n) {
        if ((n & 4095) == 0 && abort.due(4096)) return;   // aborted: the call fails, nothing more is written
        broadcastLanes(x, in[n]);
        pair(u1, u2, s1, s2, x);
        pair(u1b, u2b, s1b, s2b, v);
        v = u1 + d1 * s1;
        put(n - 1);
    }
    pair(u1b, u2b, s1b, s2b, v);
    put(rows - 1);
    for (auto [dst, src] : {std::pair{g.u1, &u1}, std::pair{g.u2, &u2}, std::pair{g.s1, &s1}, std::pair{g.s2, &s2},
                            std::pair{g.u1b, &u1b}, std::pair{g.u2b, &u2b}, std::pair{g.s1b, &s1b},
                            std::pair{g.s2b, &s2b}, std::pair{g.vLast, &v}})
        __builtin_memcpy(dst, src, sizeof(Lanes));
}

#if ORVO_BIQUAD_AVX2

#define ORVO_AVX2 __attribute__((target("avx2,fma")))

// Four samples of each of nl channels (r_l = channel l) to their columns at
// row n. With stream, and every column on a 16-byte boundary, the stores
// bypass the cache: when all cores fill a large output, writing without
// first reading each line roughly doubles the rate memory allows.
ORVO_AVX2 __attribute__((always_inline)) inline void storeColumns(float* const* out, int64_t n, int nl, bool stream,
                                                                  __m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    if (stream && nl == kLanes) {
        _mm_stream_ps(out[0] + n, r0);
        _mm_stream_ps(out[1] + n, r1);
        _mm_stream_ps(out[2] + n, r2);
        _mm_stream_ps(out[3] + n, r3);
        return;
    }
    switch (nl) {
        case 4: _mm_storeu_ps(out[3] + n, r3); [[fallthrough]];
        case 3: _mm_storeu_ps(out[2] + n, r2); [[fallthrough]];
        case 2: _mm_storeu_ps(out[1] + n, r1); [[fallthrough]];
        default: _mm_storeu_ps(out[0] + n, r0);
    }
}

bool columnsAligned(float* const* out, int nl) {
    for (int l = 0; l < nl; ++l)
        if ((reinterpret_cast<uintptr_t>(out[l]) & 15) != 0) return false;
    return true;
}

// The AVX2 lane group keeps its eight section values in named registers
// (w1_k = section k's output at n-1, w2_k at n-2, normalised); coefficients
// stay in the group record and are read as memory operands.
//
// One section advances one sample from its input `in` (at n) and `inPrev`
// (at n-1).
#define ORVO_SECTION(k, in, inPrev)                                                            \
    do {                                                                                       \
        const __m256d q_ = _mm256_fmadd_pd(_mm256_load_pd(g.na2[k]), w2_##k,                   \
                                           _mm256_mul_pd(_mm256_load_pd(g.beta[k]), (inPrev))); \
        const __m256d y_ = _mm256_fmadd_pd(_mm256_load_pd(g.na1[k]), w1_##k,                   \
                                           _mm256_add_pd(q_, (in)));                           \
        w2_##k = w1_##k;                                                                       \
        w1_##k = y_;                                                                           \
    } while (0)

// The skewed steady state: section 0 takes sample n while section 3 finishes
// n-3, each section reading the previous section's outputs of the step
// before (hence the reverse order), so the four recurrences of one step are
// independent of one another and overlap in the pipelines.
#define ORVO_SKEWED_STEP(x, xPrev)          \
    do {                                    \
        ORVO_SECTION(3, w1_2, w2_2);        \
        ORVO_SECTION(2, w1_1, w2_1);        \
        ORVO_SECTION(1, w1_0, w2_0);        \
        ORVO_SECTION(0, (x), (xPrev));      \
    } while (0)

// Section 3's newest output, scaled, as four floats (lane l = channel l).
#define ORVO_OUTPUT(dst) _mm_store_ps((dst), _mm256_cvtpd_ps(_mm256_mul_pd(w1_3, _mm256_load_pd(g.gain))))

ORVO_AVX2 void runLaneGroupAvx2(LaneGroup& g, const float* in, int64_t rows, float* const* out, int nl,
                                bool stream) {
    if (rows <= 0) return;
    // The stores below land on rows n0 + i - 3, a multiple of 4.
    stream = stream && columnsAligned(out, nl);
    __m256d w1_0 = _mm256_load_pd(g.w1[0]), w2_0 = _mm256_load_pd(g.w2[0]);
    __m256d w1_1 = _mm256_load_pd(g.w1[1]), w2_1 = _mm256_load_pd(g.w2[1]);
    __m256d w1_2 = _mm256_load_pd(g.w1[2]), w2_2 = _mm256_load_pd(g.w2[2]);
    __m256d w1_3 = _mm256_load_pd(g.w1[3]), w2_3 = _mm256_load_pd(g.w2[3]);
    alignas(16) float o[4][kLanes];
    // The first sample meets each channel's own carried input history.
    const __m256d x0 = _mm256_set1_pd(in[0]);
    const __m256d xm1 = _mm256_load_pd(g.x1);
    if (rows < 4) {
        // The previous sample is kept, not re-read: in place, in[n - 1]
        // already holds output.
        __m256d xp = xm1;
        for (int64_t n = 0; n < rows; ++n) {
            const __m256d x = _mm256_set1_pd(in[n]);
            ORVO_SECTION(0, x, xp);
            xp = x;
            ORVO_SECTION(1, w1_0, w2_0);
            ORVO_SECTION(2, w1_1, w2_1);
            ORVO_SECTION(3, w1_2, w2_2);
            ORVO_OUTPUT(o[0]);
            for (int l = 0; l < nl; ++l) out[l][n] = o[0][l];
        }
    } else {
        // Fill the skew with samples 0..2.
        ORVO_SECTION(0, x0, xm1);
        const __m256d x1 = _mm256_set1_pd(in[1]);
        ORVO_SECTION(1, w1_0, w2_0);
        ORVO_SECTION(0, x1, x0);
        const __m256d x2 = _mm256_set1_pd(in[2]);
        ORVO_SECTION(2, w1_1, w2_1);
        ORVO_SECTION(1, w1_0, w2_0);
        ORVO_SECTION(0, x2, x1);
        // Samples 3 .. rows-1 enter; outputs 0 .. rows-4 leave, three behind.
        // xd[0] is the sample before the block, xd[1 + i] sample n0 + i.
        alignas(32) double xd[kBlock + 1];
        xd[0] = in[2];
        AbortPoll abort;
        for (int64_t n0 = 3; n0 < rows; n0 += kBlock) {
            const int m = static_cast<int>(std::min<int64_t>(kBlock, rows - n0));
            if (abort.due(m)) return;   // aborted: the call fails, nothing more is written
            for (int i = 0; i < m; ++i) xd[1 + i] = in[n0 + i];
            int i = 0;
            // Four samples of four channels, transposed so that each
            // channel's four consecutive samples go to its column in one store.
            for (; i + 4 <= m; i += 4) {
                const double* x = xd + 1 + i;
                ORVO_SKEWED_STEP(_mm256_broadcast_sd(x), _mm256_broadcast_sd(x - 1));
                ORVO_OUTPUT(o[0]);
                ORVO_SKEWED_STEP(_mm256_broadcast_sd(x + 1), _mm256_broadcast_sd(x));
                ORVO_OUTPUT(o[1]);
                ORVO_SKEWED_STEP(_mm256_broadcast_sd(x + 2), _mm256_broadcast_sd(x + 1));
                ORVO_OUTPUT(o[2]);
                ORVO_SKEWED_STEP(_mm256_broadcast_sd(x + 3), _mm256_broadcast_sd(x + 2));
                ORVO_OUTPUT(o[3]);
                __m128 r0 = _mm_load_ps(o[0]), r1 = _mm_load_ps(o[1]);
                __m128 r2 = _mm_load_ps(o[2]), r3 = _mm_load_ps(o[3]);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                storeColumns(out, n0 + i - 3, nl, stream, r0, r1, r2, r3);
            }
            for (; i < m; ++i) {
                const double* x = xd + 1 + i;
                ORVO_SKEWED_STEP(_mm256_broadcast_sd(x), _mm256_broadcast_sd(x - 1));
                ORVO_OUTPUT(o[0]);
                for (int l = 0; l < nl; ++l) out[l][n0 + i - 3] = o[0][l];
            }
            xd[0] = xd[m];
        }
        // Drain the skew: the last three outputs.
        ORVO_SECTION(3, w1_2, w2_2);
        ORVO_SECTION(2, w1_1, w2_1);
        ORVO_SECTION(1, w1_0, w2_0);
        ORVO_OUTPUT(o[0]);
        ORVO_SECTION(3, w1_2, w2_2);
        ORVO_SECTION(2, w1_1, w2_1);
        ORVO_OUTPUT(o[1]);
        ORVO_SECTION(3, w1_2, w2_2);
        ORVO_OUTPUT(o[2]);
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < nl; ++l) out[l][rows - 3 + j] = o[j][l];
    }
    if (stream) _mm_sfence();
    _mm256_store_pd(g.w1[0], w1_0);
    _mm256_store_pd(g.w2[0], w2_0);
    _mm256_store_pd(g.w1[1], w1_1);
    _mm256_store_pd(g.w2[1], w2_1);
    _mm256_store_pd(g.w1[2], w1_2);
    _mm256_store_pd(g.w2[2], w2_2);
    _mm256_store_pd(g.w1[3], w1_3);
    _mm256_store_pd(g.w2[3], w2_3);
}

#undef ORVO_OUTPUT
#undef ORVO_SKEWED_STEP
#undef ORVO_SECTION

// The pair form on AVX2: the second pair runs one sample behind the first,
// so that within a step the two pairs do not wait for each other.
//
// One pair advances one sample from its input `in`.
#define ORVO_PAIR(U1, U2, S1, S2, in)                                                              \
    do {                                                                                           \
        const __m256d s_ = _mm256_fmadd_pd(na1, S1, _mm256_fmadd_pd(na2, S2, U2));                 \
        const __m256d u_ = _mm256_fmadd_pd(na1, U1, _mm256_fmadd_pd(na2, U2, (in)));               \
        S2 = S1;                                                                                   \
        S1 = s_;                                                                                   \
        U2 = U1;                                                                                   \
        U1 = u_;                                                                                   \
    } while (0)

ORVO_AVX2 void runPairGroupAvx2(PairGroup& g, const float* in, int64_t rows, float* const* out, int nl,
                                bool stream) {
    if (rows <= 0) return;
    // The transposed stores below land on rows n0 + i - 1, a multiple of 4.
    stream = stream && columnsAligned(out, nl);
    const bool direct = nl == kLanes && !stream;
    const __m256d na1 = _mm256_load_pd(g.na1), na2 = _mm256_load_pd(g.na2);
    __m256d u1 = _mm256_load_pd(g.u1), u2 = _mm256_load_pd(g.u2);
    __m256d s1 = _mm256_load_pd(g.s1), s2 = _mm256_load_pd(g.s2);
    __m256d u1b = _mm256_load_pd(g.u1b), u2b = _mm256_load_pd(g.u2b);
    __m256d s1b = _mm256_load_pd(g.s1b), s2b = _mm256_load_pd(g.s2b);
    // v: the first pair's newest output, which the second pair takes next.
    __m256d v;
    // Sample 0 enters the first pair only.
    ORVO_PAIR(u1, u2, s1, s2, _mm256_set1_pd(in[0]));
    v = _mm256_fmadd_pd(_mm256_load_pd(g.d1), s1, u1);
    // Samples 1 .. rows-1 enter; outputs 0 .. rows-2 leave, one behind.
    // The block's samples in double, two buffers: the direct turns below
    // widen the first samples of the next block while they run (the ahead
    // count), so that reading the input overlaps the arithmetic.
    // The second buffer starts 1 KB past a multiple of 4 KB from the first,
    // so that a store to one never shares its low address bits with the
    // loads from the other (which would hold the loads back).
    alignas(32) double xStore[2 * kBlock + 128];
    double* const xBuf[2] = {xStore, xStore + kBlock + 128};
    int ahead = 0;
    // What the assembly turns of a block read from memory: the four columns
    // at the block's first output row, and where the next block's first
    // samples come from and go (a scratch pair when the next block is too
    // short for all of them).
    struct TurnArgs {
        float* col[kLanes];
        const float* src;
        double* dst;
        int64_t turns;
    };
    static_assert(sizeof(TurnArgs) == 56);
    alignas(32) static thread_local float spareIn[kBlock];
    alignas(32) static thread_local double spareOut[kBlock];
    auto turnArgs = [&](int64_t row, int64_t n0, int m, int64_t block, int64_t turns) {
        const bool widen = std::min<int64_t>(kBlock, rows - n0 - m) >= 4 * turns;
        return TurnArgs{{out[0] + row, out[1] + row, out[2] + row, out[3] + row}, widen ? in + n0 + m : spareIn,
                        widen ? xBuf[(block + 1) & 1] : spareOut, turns};
    };
    alignas(16) float o[kLanes];
    auto put = [&](int64_t n) {
        for (int l = 0; l < nl; ++l) out[l][n] = o[l];
    };
    // The second pair alone, taking vIn and leaving output row n.
#define ORVO_SECOND_ONLY(vIn, n)                                                                     \
    do {                                                                                             \
        ORVO_PAIR(u1b, u2b, s1b, s2b, (vIn));                                                        \
        _mm_store_ps(o, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_fmadd_pd(_mm256_load_pd(g.d2), s1b, u1b), \
                                                      _mm256_load_pd(g.gain))));                     \
        put(n);                                                                                      \
    } while (0)
    // With four whole columns stored as they are made, the second pair runs
    // two samples behind the first from here to the end (va = v at n-2,
    // vb = v at n-1, n the first pair's next sample): the first pair takes
    // sample 1 alone to open the lag, and the blocks start at sample 2.
    const bool lagged = direct && rows >= 6;
    __m256d va = v, vb = v;
    if (lagged) {
        ORVO_PAIR(u1, u2, s1, s2, _mm256_set1_pd(in[1]));
        vb = _mm256_fmadd_pd(_mm256_load_pd(g.d1), s1, u1);
    }
    bool open = lagged;
    AbortPoll abort;
    for (int64_t n0 = lagged ? 2 : 1, block = 0; n0 < rows; n0 += kBlock, ++block) {
        const int m = static_cast<int>(std::min<int64_t>(kBlock, rows - n0));
        if (abort.due(m)) return;   // aborted: the call fails, nothing more is written
        double* const xd0 = xBuf[block & 1];
        for (int i = ahead; i < m; ++i) xd0[i] = in[n0 + i];
        ahead = 0;
        // Four samples a turn, written out instruction by instruction: the
        // newest values land where the oldest were and every multiply-add
        // accumulates into a value that dies there, so nothing is copied on
        // the recurrences (a register copy would add its latency to every
        // step). The same multiply-adds as ORVO_PAIR, operand for operand;
        // the step's second pair takes V, and its output row goes to R.
        // Coefficients d1, d2 and gain are read from the group (offsets
        // below).
#define ORVO_ASM_PAIR(U1, U2, S1, S2, IN)                       \
    "vfmadd213pd %[" U2 "], %[na2], %[" S2 "]\n\t"              \
    "vfmadd213pd " IN ", %[na2], %[" U2 "]\n\t"                 \
    "vfmadd231pd %[" S1 "], %[na1], %[" S2 "]\n\t"              \
    "vfmadd231pd %[" U1 "], %[na1], %[" U2 "]\n\t"
#define ORVO_ASM_STEP(U1, U2, S1, S2, UB1, UB2, SB1, SB2, X, R, V)  \
    "vbroadcastsd " X ", %[tx]\n\t"                                  \
    ORVO_ASM_PAIR(U1, U2, S1, S2, "%[tx]")                           \
    ORVO_ASM_PAIR(UB1, UB2, SB1, SB2, "%[" V "]")                    \
    "vmovapd 64(%[g]), %[" V "]\n\t"                                 \
    "vfmadd132pd %[" S2 "], %[" U2 "], %[" V "]\n\t"                 \
    "vmovapd 96(%[g]), %[" R "]\n\t"                                 \
    "vfmadd132pd %[" SB2 "], %[" UB2 "], %[" R "]\n\t"               \
    "vmulpd 128(%[g]), %[" R "], %[" R "]\n\t"                       \
    "vcvtpd2ps %[" R "], %x[" R "]\n\t"
// The loop of turns inside the assembly, its addresses from `args` (see
// TurnArgs; rax: the samples, r8..r11: the columns, rcx: the turns left,
// rsi/rdi: four input samples of the next block a turn, widened through W).
#define ORVO_ASM_TURNS_BEGIN(W)           \
    "mov (%[args]), %%r8\n\t"             \
    "mov 8(%[args]), %%r9\n\t"            \
    "mov 16(%[args]), %%r10\n\t"          \
    "mov 24(%[args]), %%r11\n\t"          \
    "mov 32(%[args]), %%rsi\n\t"          \
    "mov 40(%[args]), %%rdi\n\t"          \
    "mov 48(%[args]), %%rcx\n\t"          \
    "mov %[xp], %%rax\n"                  \
    "1:\n\t"                              \
    "vcvtps2pd (%%rsi), " W "\n\t"        \
    "vmovapd " W ", (%%rdi)\n\t"
#define ORVO_ASM_TURNS_END   \
    "add $32, %%rax\n\t"     \
    "add $16, %%r8\n\t"      \
    "add $16, %%r9\n\t"      \
    "add $16, %%r10\n\t"     \
    "add $16, %%r11\n\t"     \
    "add $16, %%rsi\n\t"     \
    "add $32, %%rdi\n\t"     \
    "dec %%rcx\n\t"          \
    "jnz 1b"
// Rows r0..r3 (four channels each) to columns 0..3 in r3, tx, r1, r2.
#define ORVO_ASM_TRANSPOSE4                      \
    "vunpcklps %x[r1], %x[r0], %x[tx]\n\t"       \
    "vunpckhps %x[r1], %x[r0], %x[r0]\n\t"       \
    "vunpcklps %x[r3], %x[r2], %x[r1]\n\t"       \
    "vunpckhps %x[r3], %x[r2], %x[r2]\n\t"       \
    "vmovlhps %x[r1], %x[tx], %x[r3]\n\t"        \
    "vmovhlps %x[tx], %x[r1], %x[tx]\n\t"        \
    "vmovlhps %x[r2], %x[r0], %x[r1]\n\t"        \
    "vmovhlps %x[r0], %x[r2], %x[r2]\n\t"
        static_assert(offsetof(PairGroup, d1) == 64 && offsetof(PairGroup, d2) == 96 &&
                      offsetof(PairGroup, gain) == 128);
        int i = 0;
        if (open && m >= 4) {
            // Four whole columns stored as they are made: the second pair
            // two samples behind the first, so that it never waits for a v
            // the first pair has only just made, and every two samples go
            // to their columns at once (two rows interleaved: each column's
            // pair of floats is one 8-byte store). Every value has a
            // register of its own, the same from turn to turn.
            register __m256d ru1 asm("ymm0") = u1, ru2 asm("ymm1") = u2, rs1 asm("ymm2") = s1, rs2 asm("ymm3") = s2;
            register __m256d rub1 asm("ymm4") = u1b, rub2 asm("ymm5") = u2b, rsb1 asm("ymm6") = s1b,
                rsb2 asm("ymm7") = s2b;
            register __m256d rva asm("ymm8") = va, rvb asm("ymm9") = vb;
            register const __m256d rna1 asm("ymm10") = na1, rna2 asm("ymm11") = na2;
#define ORVO_ASM_STORE2(OFF)                                  \
    "vunpcklps %x[r1], %x[r0], %x[tx]\n\t"                      \
    "vunpckhps %x[r1], %x[r0], %x[r1]\n\t"                      \
    "vmovlps %x[tx], " OFF "(%%r8)\n\t"                         \
    "vmovhps %x[tx], " OFF "(%%r9)\n\t"                         \
    "vmovlps %x[r1], " OFF "(%%r10)\n\t"                        \
    "vmovhps %x[r1], " OFF "(%%r11)\n\t"
            // The turns: output rows n0-2 .. n0+4*turns-3.
            const int64_t turns = m / 4;
            const TurnArgs args = turnArgs(n0 - 2, n0, m, block, turns);
            register __m256d tx asm("ymm12"), r0 asm("ymm13"), r1 asm("ymm14");
            asm(ORVO_ASM_TURNS_BEGIN("%%ymm15")
                ORVO_ASM_STEP("u1", "u2", "s1", "s2", "ub1", "ub2", "sb1", "sb2", "(%%rax)", "r0", "va")
                ORVO_ASM_STEP("u2", "u1", "s2", "s1", "ub2", "ub1", "sb2", "sb1", "8(%%rax)", "r1", "vb")
                ORVO_ASM_STORE2("0")
                ORVO_ASM_STEP("u1", "u2", "s1", "s2", "ub1", "ub2", "sb1", "sb2", "16(%%rax)", "r0", "va")
                ORVO_ASM_STEP("u2", "u1", "s2", "s1", "ub2", "ub1", "sb2", "sb1", "24(%%rax)", "r1", "vb")
                ORVO_ASM_STORE2("8")
                ORVO_ASM_TURNS_END
                : [u1] "+x"(ru1), [u2] "+x"(ru2), [s1] "+x"(rs1), [s2] "+x"(rs2), [ub1] "+x"(rub1),
                  [ub2] "+x"(rub2), [sb1] "+x"(rsb1), [sb2] "+x"(rsb2), [va] "+x"(rva), [vb] "+x"(rvb),
                  [tx] "=&x"(tx), [r0] "=&x"(r0), [r1] "=&x"(r1)
                : [na1] "x"(rna1), [na2] "x"(rna2), [g] "r"(&g), [xp] "r"(xd0), [args] "r"(&args)
                : "memory", "cc", "rax", "rcx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm15");
            i = 4 * static_cast<int>(turns);
            if (args.src != spareIn) ahead = 4 * static_cast<int>(turns);
#undef ORVO_ASM_STORE2
            u1 = ru1, u2 = ru2, s1 = rs1, s2 = rs2, u1b = rub1, u2b = rub2, s1b = rsb1, s2b = rsb2;
            va = rva, vb = rvb;
        }
        if (open && i < m) {
            // The end is near: close the lag (the second pair takes va, one
            // sample behind again) for the last samples.
            ORVO_SECOND_ONLY(va, n0 + i - 2);
            v = vb;
            open = false;
        }
        if (!direct && nl == kLanes && m >= 4) {
            // Four whole columns stored around the cache (all cores filling
            // a large output together): the second pair one sample behind
            // the first, each turn's four rows transposed into one 16-byte
            // piece per column (r3 widens the next block's samples before
            // it takes its row).
            const int64_t turns = m / 4;
            const TurnArgs args = turnArgs(n0 - 1, n0, m, block, turns);
            register __m256d ru1 asm("ymm0") = u1, ru2 asm("ymm1") = u2, rs1 asm("ymm2") = s1, rs2 asm("ymm3") = s2;
            register __m256d rub1 asm("ymm4") = u1b, rub2 asm("ymm5") = u2b, rsb1 asm("ymm6") = s1b,
                rsb2 asm("ymm7") = s2b;
            register __m256d rv asm("ymm8") = v;
            register const __m256d rna1 asm("ymm9") = na1, rna2 asm("ymm10") = na2;
            register __m256d tx asm("ymm11"), r0 asm("ymm12"), r1 asm("ymm13"), r2 asm("ymm14"), r3 asm("ymm15");
            asm(ORVO_ASM_TURNS_BEGIN("%[r3]")
                ORVO_ASM_STEP("u1", "u2", "s1", "s2", "ub1", "ub2", "sb1", "sb2", "(%%rax)", "r0", "v")
                ORVO_ASM_STEP("u2", "u1", "s2", "s1", "ub2", "ub1", "sb2", "sb1", "8(%%rax)", "r1", "v")
                ORVO_ASM_STEP("u1", "u2", "s1", "s2", "ub1", "ub2", "sb1", "sb2", "16(%%rax)", "r2", "v")
                ORVO_ASM_STEP("u2", "u1", "s2", "s1", "ub2", "ub1", "sb2", "sb1", "24(%%rax)", "r3", "v")
                ORVO_ASM_TRANSPOSE4
                "vmovntps %x[r3], (%%r8)\n\t"
                "vmovntps %x[tx], (%%r9)\n\t"
                "vmovntps %x[r1], (%%r10)\n\t"
                "vmovntps %x[r2], (%%r11)\n\t"
                ORVO_ASM_TURNS_END
                : [u1] "+x"(ru1), [u2] "+x"(ru2), [s1] "+x"(rs1), [s2] "+x"(rs2), [ub1] "+x"(rub1),
                  [ub2] "+x"(rub2), [sb1] "+x"(rsb1), [sb2] "+x"(rsb2), [v] "+x"(rv), [tx] "=&x"(tx),
                  [r0] "=&x"(r0), [r1] "=&x"(r1), [r2] "=&x"(r2), [r3] "=&x"(r3)
                : [na1] "x"(rna1), [na2] "x"(rna2), [g] "r"(&g), [xp] "r"(xd0), [args] "r"(&args)
                : "memory", "cc", "rax", "rcx", "rsi", "rdi", "r8", "r9", "r10", "r11");
            u1 = ru1, u2 = ru2, s1 = rs1, s2 = rs2, u1b = rub1, u2b = rub2, s1b = rsb1, s2b = rsb2, v = rv;
            i = 4 * static_cast<int>(turns);
            if (args.src != spareIn) ahead = 4 * static_cast<int>(turns);
        }
        // Otherwise (fewer than four columns) the second pair runs one
        // sample behind the first and the four rows of a turn are
        // transposed so that each channel's four consecutive samples go to
        // its column in one store.
        for (; i + 4 <= m; i += 4) {
            __m256d tx, r0, r1, r2, r3;
            asm(ORVO_ASM_STEP("u1", "u2", "s1", "s2", "ub1", "ub2", "sb1", "sb2", "(%[xp])", "r0", "v")
                ORVO_ASM_STEP("u2", "u1", "s2", "s1", "ub2", "ub1", "sb2", "sb1", "8(%[xp])", "r1", "v")
                ORVO_ASM_STEP("u1", "u2", "s1", "s2", "ub1", "ub2", "sb1", "sb2", "16(%[xp])", "r2", "v")
                ORVO_ASM_STEP("u2", "u1", "s2", "s1", "ub2", "ub1", "sb2", "sb1", "24(%[xp])", "r3", "v")
                ORVO_ASM_TRANSPOSE4
                : [u1] "+x"(u1), [u2] "+x"(u2), [s1] "+x"(s1), [s2] "+x"(s2), [ub1] "+x"(u1b), [ub2] "+x"(u2b),
                  [sb1] "+x"(s1b), [sb2] "+x"(s2b), [v] "+x"(v), [tx] "=&x"(tx), [r0] "=&x"(r0), [r1] "=&x"(r1),
                  [r2] "=&x"(r2), [r3] "=&x"(r3)
                : [na1] "x"(na1), [na2] "x"(na2), [g] "r"(&g), [xp] "r"(xd0 + i)
                : "memory");
            // Columns 0..3 are now in r3, tx, r1, r2.
            storeColumns(out, n0 + i - 1, nl, stream, _mm256_castps256_ps128(_mm256_castpd_ps(r3)),
                         _mm256_castps256_ps128(_mm256_castpd_ps(tx)), _mm256_castps256_ps128(_mm256_castpd_ps(r1)),
                         _mm256_castps256_ps128(_mm256_castpd_ps(r2)));
        }
#undef ORVO_ASM_TRANSPOSE4
#undef ORVO_ASM_TURNS_END
#undef ORVO_ASM_TURNS_BEGIN
#undef ORVO_ASM_STEP
#undef ORVO_ASM_PAIR
        for (; i < m; ++i) {
            ORVO_PAIR(u1, u2, s1, s2, _mm256_broadcast_sd(xd0 + i));
            ORVO_PAIR(u1b, u2b, s1b, s2b, v);
            v = _mm256_fmadd_pd(_mm256_load_pd(g.d1), s1, u1);
            _mm_store_ps(o, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_fmadd_pd(_mm256_load_pd(g.d2), s1b, u1b),
                                                          _mm256_load_pd(g.gain))));
            put(n0 + i - 1);
        }
    }
    if (open) {
        // The lag still open at the end: the second pair takes va.
        ORVO_SECOND_ONLY(va, rows - 2);
        v = vb;
    }
    // The last output: the second pair takes the first pair's last v.
    ORVO_SECOND_ONLY(v, rows - 1);
#undef ORVO_SECOND_ONLY
    if (stream) _mm_sfence();
    _mm256_store_pd(g.u1, u1);
    _mm256_store_pd(g.u2, u2);
    _mm256_store_pd(g.s1, s1);
    _mm256_store_pd(g.s2, s2);
    _mm256_store_pd(g.u1b, u1b);
    _mm256_store_pd(g.u2b, u2b);
    _mm256_store_pd(g.s1b, s1b);
    _mm256_store_pd(g.s2b, s2b);
    _mm256_store_pd(g.vLast, v);
}

#undef ORVO_PAIR

#endif

void doPairGroup(const BiquadChannel* ch, int nl, int64_t rows, bool avx2, bool stream) {
    PairGroup g;
    setupPairGroup(g, ch, nl);
    const float* in = ch[0].input;
    g.xLast = in[rows - 1];
    const double x2End = rows >= 2 ? in[rows - 2] : 0.0;
    float* out[kLanes];
    for (int l = 0; l < kLanes; ++l) out[l] = ch[std::min(l, nl - 1)].output;
#if ORVO_BIQUAD_AVX2
    if (avx2)
        runPairGroupAvx2(g, in, rows, out, nl, stream);
    else
#endif
        runPairGroupPortable(g, in, rows, out, nl);
    (void)avx2;
    (void)stream;
    finishPairGroup(g, ch, nl, rows, x2End);
}

void doLaneGroup(const BiquadChannel* ch, int nl, int64_t rows, bool avx2, bool stream) {
    bool pairs = true;
    for (int l = 0; l < nl && pairs; ++l) pairs = fitsPairForm(ch[l].coefs);
    if (pairs) {
        doPairGroup(ch, nl, rows, avx2, stream);
        return;
    }
    LaneGroup g;
    setupLaneGroup(g, ch, nl);
    noteInputEnd(g, ch[0].input, rows);
    float* out[kLanes];
    for (int l = 0; l < kLanes; ++l) out[l] = ch[std::min(l, nl - 1)].output;
#if ORVO_BIQUAD_AVX2
    if (avx2)
        runLaneGroupAvx2(g, ch[0].input, rows, out, nl, stream);
    else
#endif
        runLaneGroupPortable(g, ch[0].input, rows, out, nl);
    (void)avx2;
    (void)stream;
    finishLaneGroup(g, ch, nl, rows);
}

struct Job {
    int64_t first;   // index of the first channel
    int count;       // channels: a lane group when lanes is true, else one
    bool lanes;
};

}  // namespace

void doBiquadCascade(const BiquadChannel& channel, int64_t rows) {
    const double* c = channel.coefs;
    const double scale = channel.scale;
    CascadeState st = loadState(channel.state);
    const float* in = channel.input;
    float* out = channel.output;
    AbortPoll abort;
    constexpr int64_t kPollRows = 4096;
    for (int64_t n0 = 0; n0 < rows; n0 += kPollRows) {
        if (abort.due(kPollRows)) return;   // aborted: the call fails, nothing more is written
        const int64_t end = std::min(rows, n0 + kPollRows);
        for (int64_t n = n0; n < end; ++n) {
            double x = in[n];
            double xp1 = st.x1, xp2 = st.x2;
            st.x2 = st.x1;
            st.x1 = x;
            for (int k = 0; k < kSections; ++k) {
                const double* s = c + 5 * k;
                // The feed-forward part first, so the recurrence on y[n-1] is one step.
                const double y = (s[0] * x + s[1] * xp1 + s[2] * xp2 - s[4] * st.y2[k]) - s[3] * st.y1[k];
                xp1 = st.y1[k];
                xp2 = st.y2[k];
                st.y2[k] = st.y1[k];
                st.y1[k] = y;
                x = y;
            }
            out[n] = static_cast<float>(x * scale);
        }
    }
    storeState(st, channel.state);
}

const char* getBiquadLaneKernelName() {
#if ORVO_BIQUAD_AVX2
    if (cpuHasAvx2Fma()) return "avx2+fma";
#endif
    return "portable";
}

void filterBiquadChannels(const BiquadChannel* channels, int64_t count, int64_t rows, BiquadPath path) {
    if (count <= 0 || rows <= 0) return;
    bool avx2 = false;
#if ORVO_BIQUAD_AVX2
    avx2 = path == BiquadPath::Automatic && cpuHasAvx2Fma();
#endif
    std::vector<Job> jobs;
    jobs.reserve(static_cast<size_t>(count));
    int64_t i = 0;
    while (i < count) {
        const BiquadChannel& c = channels[i];
        const bool laneable = path != BiquadPath::Scalar && fitsLaneForm(c.coefs);
        // A channel filtered in place runs in a lane group of its own: the
        // lane kernels read each block of input before writing any output
        // that could overlap it, but another channel's input must stay intact.
        if (!laneable || c.output == c.input) {
            jobs.push_back({i, 1, laneable});
            ++i;
            continue;
        }
        int n = 1;
        while (n < kLanes && i + n < count) {
            const BiquadChannel& d = channels[i + n];
            if (d.input != c.input || d.output == d.input || !fitsLaneForm(d.coefs)) break;
            ++n;
        }
        jobs.push_back({i, n, true});
        i += n;
    }
    // Cores filling the output together are bound by memory, one alone is not.
    const bool stream = parallelThreads() > 1 && jobs.size() > 1;
    parallelFor(static_cast<int64_t>(jobs.size()), [&](int64_t j) {
        const Job& job = jobs[static_cast<size_t>(j)];
        if (job.lanes)
            doLaneGroup(channels + job.first, job.count, rows, avx2, stream);
        else
            doBiquadCascade(channels[job.first], rows);
    });
}

}  // namespace orvo
