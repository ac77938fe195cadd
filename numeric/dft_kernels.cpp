#include "numeric/dft_kernels.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "numeric/abort.h"
#include "numeric/dft_sizes.h"
#include "numeric/parallel.h"
#include "numeric/random.h"
#include "numeric/vdsp.h"

namespace orvo {

namespace {

// Scratch that reports failure instead of throwing; zeroed.
std::unique_ptr<float[]> scratch(int64_t n) {
    if (n <= 0) return nullptr;
    return std::unique_ptr<float[]>(new (std::nothrow) float[size_t(n)]());
}

// Packs n real samples into a split array of the real-DFT layout (even
// samples to realp, odd to imagp); the rest of the array is left as it is.
void packReal(const float* x, int64_t n, SplitComplex z) {
    for (int64_t i = 0; i + 1 < n; i += 2) {
        z.realp[i / 2] = x[i];
        z.imagp[i / 2] = x[i + 1];
    }
    if (n % 2) z.realp[n / 2] = x[n - 1];
}

// body(k) for k in [0, n), blocks of elements in parallel: for the per-bin
// polar conversions, whose elements are independent.
template <class Body>
void forBlocks(int64_t n, Body&& body) {
    constexpr int64_t kBlock = 16384;
    parallelFor((n + kBlock - 1) / kBlock, [&](int64_t b) {
        const int64_t end = std::min(n, (b + 1) * kBlock);
        for (int64_t k = b * kBlock; k < end; ++k) body(k);
    });
}

}  // namespace

int getDFTMagPhasePolar_gnoise(float* magnitude, float* phase, int64_t n, int64_t seed, float sd) {
    DFTSetupPtr forward(dftSetupCreateReal(n, kDFTForward));
    if (!forward) return 1;
    auto noise = scratch(n);
    if (!noise) return 1;
    getGaussianNoise(noise.get(), n, seed, sd);
    // Noise cut short by an abort is not worth its transform.
    if (workStopped()) return 1;
    const int64_t half = n / 2;
    ctoz(noise.get(), SplitComplex{magnitude, phase}, half);
    if (dftExecute(forward.get(), magnitude, phase, magnitude, phase) != 0) return 1;
    // Element 0 is converted as packed (DC real, Nyquist imaginary); the
    // factor 0.5 removes the forward transform's factor 2.
    forBlocks(half, [&](int64_t k) {
        const float re = magnitude[k], im = phase[k];
        magnitude[k] = std::sqrt(re * re + im * im) * 0.5f;
        phase[k] = std::atan2(im, re);
    });
    return 0;
}

int getInverseDFT(float* magnitude, float* phase, int64_t n, float* out) {
    DFTSetupPtr inverse(dftSetupCreateReal(n, kDFTInverse));
    if (!inverse) return 1;
    const int64_t half = n / 2;
    auto work = scratch(n);
    if (!work) return 1;
    forBlocks(half, [&](int64_t k) {
        const float m = magnitude[k], phi = phase[k];
        magnitude[k] = m * std::cos(phi);
        phase[k] = m * std::sin(phi);
    });
    SplitComplex time{work.get(), work.get() + half};
    if (dftExecute(inverse.get(), magnitude, phase, time.realp, time.imagp) != 0) return 1;
    // The inverse returns 2N x[n] for a packed forward output; the polar
    // half-spectrum carries X[k] (factor 2 already removed), so 1/N restores x.
    const float scale = float(1.0 / double(n));
    for (int64_t m = 0; m < half; ++m) {
        out[2 * m] = time.realp[m] * scale;
        out[2 * m + 1] = time.imagp[m] * scale;
    }
    return 0;
}

int ConvolveDFT(int64_t column, const float* a, int64_t rowsA, const float* b, int64_t rowsB, float* out,
                int64_t rowsOut) {
    const int64_t n = getDFTsizeFor(std::max({rowsA, rowsB, rowsOut, int64_t(1)}));
    DFTSetupPtr forward(dftSetupCreateReal(n, kDFTForward));
    DFTSetupPtr inverse(dftSetupCreateReal(n, kDFTInverse));
    return ConvolveDFT(forward.get(), inverse.get(), column, a, rowsA, b, rowsB, out, rowsOut);
}

int ConvolveDFT(const DFTSetup* forward, const DFTSetup* inverse, int64_t column, const float* a, int64_t rowsA,
                const float* b, int64_t rowsB, float* out, int64_t rowsOut) {
    constexpr int kSetupFailed = 10005;
    const int64_t n = getDFTsizeFor(std::max({rowsA, rowsB, rowsOut, int64_t(1)}));
    if (!forward || !inverse || dftSetupLength(forward) != n || dftSetupLength(inverse) != n) return kSetupFailed;
    const int64_t half = n / 2;
    auto work = scratch(2 * n);
    if (!work) return kSetupFailed;
    SplitComplex sa{work.get(), work.get() + half};
    SplitComplex sb{work.get() + n, work.get() + n + half};
    if (rowsA > 0) packReal(a + column * rowsA, rowsA, sa);
    if (rowsB > 0) packReal(b + column * rowsB, rowsB, sb);
    if (dftExecute(forward, sa.realp, sa.imagp, sa.realp, sa.imagp) != 0 ||
        dftExecute(forward, sb.realp, sb.imagp, sb.realp, sb.imagp) != 0)
        return kSetupFailed;
    // Element 0 holds two real terms (DC, Nyquist), which multiply separately.
    const float nyquist = sa.imagp[0] * sb.imagp[0];
    sa.imagp[0] = 0;
    sb.imagp[0] = 0;
    zvmul(sa, sb, sa, half, 1);
    sa.imagp[0] = nyquist;
    if (dftExecute(inverse, sa.realp, sa.imagp, sa.realp, sa.imagp) != 0) return kSetupFailed;
    // Two forward factors of 2 and the inverse's N.
    const float scale = float(1.0 / (4.0 * double(n)));
    float* o = out + column * rowsOut;
    for (int64_t i = 0; i < rowsOut; ++i) o[i] = (i % 2 ? sa.imagp[i / 2] : sa.realp[i / 2]) * scale;
    return 0;
}

}  // namespace orvo
