/*
 * Applies one elementary function to an array of doubles, through libmvec when ORVO_HAVE_LIBMVEC
 * is defined and through a scalar <cmath> loop otherwise. In the libmvec build the first non-empty
 * call tests the CPU, and the stored answer then selects the four-lane or the two-lane loop. The
 * function tables are indexed by the numeric value of VecFn, so their order must follow that enum.
 * Each step loads its inputs before it stores, which is why y may equal x; a partly overlapping y
 * would overwrite inputs not yet read.
 */
#include "host/vector_math.h"

#include <cmath>
#include <cstring>

#ifdef ORVO_HAVE_LIBMVEC
#include <immintrin.h>
#endif

namespace orvo::host {

#ifdef ORVO_HAVE_LIBMVEC

// The vector ABI names of libmvec: b = SSE2 (2 lanes), d = AVX2 (4 lanes).
extern "C" {
__m128d _ZGVbN2v_exp(__m128d);
__m128d _ZGVbN2v_log(__m128d);
__m128d _ZGVbN2v_log10(__m128d);
__m128d _ZGVbN2v_sin(__m128d);
__m128d _ZGVbN2v_cos(__m128d);
__m128d _ZGVbN2v_tan(__m128d);
__m128d _ZGVbN2v_asin(__m128d);
__m128d _ZGVbN2v_acos(__m128d);
__m128d _ZGVbN2v_atan(__m128d);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_log(__m256d);
__m256d _ZGVdN4v_log10(__m256d);
__m256d _ZGVdN4v_sin(__m256d);
__m256d _ZGVdN4v_cos(__m256d);
__m256d _ZGVdN4v_tan(__m256d);
__m256d _ZGVdN4v_asin(__m256d);
__m256d _ZGVdN4v_acos(__m256d);
__m256d _ZGVdN4v_atan(__m256d);
}

namespace {

using Sse = __m128d (*)(__m128d);
using Avx = __m256d (*)(__m256d);

const Sse kSse[] = {_ZGVbN2v_exp, _ZGVbN2v_log, _ZGVbN2v_log10, _ZGVbN2v_sin, _ZGVbN2v_cos,
                    _ZGVbN2v_tan, _ZGVbN2v_asin, _ZGVbN2v_acos, _ZGVbN2v_atan};

// Works in pairs and passes an odd last element through a two-lane buffer, so nothing beyond
// either array is touched. For n = 5 the pairs are 0-1 and 2-3, and element 4 shares its vector
// with a zero whose result is dropped.
void sseLoop(Sse f, const double* x, double* y, int n) {
    int i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(y + i, f(_mm_loadu_pd(x + i)));
    if (i < n) {
        double t[2] = {x[i], 0};
        _mm_storeu_pd(t, f(_mm_loadu_pd(t)));
        y[i] = t[0];
    }
}

// The AVX2 functions take and return ymm registers, so their callers must be
// compiled for AVX2 too; each is a separate function for the target attribute.
#define ORVO_AVX_LOOP(name)                                                   \
    __attribute__((target("avx2,fma"))) void avx_##name(const double* x, double* y, int n) { \
        int i = 0;                                                            \
        for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, _ZGVdN4v_##name(_mm256_loadu_pd(x + i))); \
        if (i < n) {                                                          \
            double t[4] = {0, 0, 0, 0};                                       \
            std::memcpy(t, x + i, sizeof(double) * unsigned(n - i));          \
            _mm256_storeu_pd(t, _ZGVdN4v_##name(_mm256_loadu_pd(t)));         \
            std::memcpy(y + i, t, sizeof(double) * unsigned(n - i));          \
        }                                                                     \
    }
// For n = 7 each of these loops handles one block of four, then copies the last three into a
// zero-filled buffer and copies just three results back.
ORVO_AVX_LOOP(exp)
ORVO_AVX_LOOP(log)
ORVO_AVX_LOOP(log10)
ORVO_AVX_LOOP(sin)
ORVO_AVX_LOOP(cos)
ORVO_AVX_LOOP(tan)
ORVO_AVX_LOOP(asin)
ORVO_AVX_LOOP(acos)
ORVO_AVX_LOOP(atan)
#undef ORVO_AVX_LOOP

using AvxLoop = void (*)(const double*, double*, int);
const AvxLoop kAvx[] = {avx_exp, avx_log, avx_log10, avx_sin, avx_cos, avx_tan, avx_asin, avx_acos, avx_atan};

bool haveAvx2() {
    // The static is initialised once, even with several threads calling. FMA is tested as well
    // because the loops are compiled for both features.
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}

}  // namespace

void applyVecFn(VecFn fn, const double* x, double* y, int n) {
    const int k = static_cast<int>(fn);
    if (n <= 0) return;
    if (haveAvx2()) kAvx[k](x, y, n);
    else sseLoop(kSse[k], x, y, n);
}

bool vecFnIsVectorised() { return true; }

#else

namespace {

using Scalar = double (*)(double);

// The <cmath> functions are overloaded, so these wrappers fix the double version for the table.
double sExp(double v) { return std::exp(v); }
double sLn(double v) { return std::log(v); }
double sLog10(double v) { return std::log10(v); }
double sSin(double v) { return std::sin(v); }
double sCos(double v) { return std::cos(v); }
double sTan(double v) { return std::tan(v); }
double sAsin(double v) { return std::asin(v); }
double sAcos(double v) { return std::acos(v); }
double sAtan(double v) { return std::atan(v); }

const Scalar kScalar[] = {sExp, sLn, sLog10, sSin, sCos, sTan, sAsin, sAcos, sAtan};

void scalarLoop(Scalar f, const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = f(x[i]);
}

}  // namespace

void applyVecFn(VecFn fn, const double* x, double* y, int n) {
    scalarLoop(kScalar[static_cast<int>(fn)], x, y, n);
}

bool vecFnIsVectorised() { return false; }

#endif

}  // namespace orvo::host
