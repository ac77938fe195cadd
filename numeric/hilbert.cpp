#include "numeric/hilbert.h"

#include <algorithm>
#include <cmath>

#include "numeric/dft_sizes.h"

namespace orvo {

int makeHilbertSetup(int64_t n, HilbertSetup& setup) {
    setup = HilbertSetup{};
    const int64_t M = n > 0 ? getDFTsizeFor(n) : 0;
    if (M <= 0) return 1;
    setup.forward.reset(dftSetupCreateReal(M, kDFTForward));
    setup.inverse.reset(dftSetupCreateReal(M, kDFTInverse));
    if (!setup.forward || !setup.inverse) {
        setup = HilbertSetup{};
        return 1;
    }
    setup.size = M;
    return 0;
}

// The transform of the packed positive half spectrum P (P[k] = 2 X[k] for
// 1 <= k < M/2, P[0] = 2 X[0] + 2i X[M/2]) has the imaginary part
//   Im y[i] = Im P[0] + sum_k Re(-i P[k] e^(2 pi i k i / M)),
// which is Im P[0] plus half the real inverse of the Hermitian spectrum
// Y[k] = -i P[k] (Y[0] = Y[M/2] = 0). So a real inverse of M points replaces
// the complex one, and h[i] = -(Im P[0] + y_real[i] / 2) / M.
int getHilbertEnvelope(const HilbertSetup& setup, const float* x, int64_t n, float* env,
                       HilbertScratch& scratch, float* hilbert) {
    const int64_t M = setup.size;
    if (M <= 0 || n < 0 || n > M) return 1;
    const int64_t half = M / 2;
    scratch.re.resize(static_cast<size_t>(half));
    scratch.im.resize(static_cast<size_t>(half));
    float* re = scratch.re.data();
    float* im = scratch.im.data();
    // The signal zero-padded to M, packed as even and odd samples.
    const int64_t pairs = n / 2;
    for (int64_t m = 0; m < pairs; ++m) {
        re[m] = x[2 * m];
        im[m] = x[2 * m + 1];
    }
    for (int64_t m = pairs; m < half; ++m) {
        re[m] = 2 * m < n ? x[2 * m] : 0.0f;
        im[m] = 0.0f;
    }
    if (dftExecute(setup.forward.get(), re, im, re, im) != 0) return 1;
    const float nyquist = im[0];   // Im P[0] = 2 X[M/2]
    // Y = -i P: (a + ib) -> (b - ia); DC and Nyquist 0.
    re[0] = 0.0f;
    im[0] = 0.0f;
    for (int64_t k = 1; k < half; ++k) {
        const float a = re[k];
        re[k] = im[k];
        im[k] = -a;
    }
    if (dftExecute(setup.inverse.get(), re, im, re, im) != 0) return 1;
    // Output sample i is re[i/2] (even) or im[i/2] (odd).
    const float scale = -1.0f / static_cast<float>(M);
    for (int64_t i = 0; i < n; ++i) {
        const float y = (i & 1) ? im[i >> 1] : re[i >> 1];
        const float h = (nyquist + 0.5f * y) * scale;
        const float s = x[i];
        env[i] = std::sqrt(s * s + h * h);
        if (hilbert) hilbert[i] = h;
    }
    return 0;
}

}  // namespace orvo
