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
    setup.inverse.reset(dftSetupCreateComplex(M, kDFTInverse));
    if (!setup.forward || !setup.inverse) {
        setup = HilbertSetup{};
        return 1;
    }
    setup.size = M;
    return 0;
}

int getHilbertEnvelope(const HilbertSetup& setup, const float* x, int64_t n, float* env,
                       HilbertScratch& scratch, float* hilbert) {
    const int64_t M = setup.size;
    if (M <= 0 || n < 0 || n > M) return 1;
    const size_t size = static_cast<size_t>(M);
    const int64_t half = M / 2;
    scratch.padded.assign(size, 0.0f);
    std::copy_n(x, n, scratch.padded.begin());
    scratch.re.assign(size, 0.0f);
    scratch.im.assign(size, 0.0f);
    float* re = scratch.re.data();
    float* im = scratch.im.data();
    ctoz(scratch.padded.data(), SplitComplex{re, im}, half);
    // Bins 0 .. M/2-1 in the packed form (twice the spectrum; DC and Nyquist
    // share bin 0); bins M/2 .. M-1 stay zero.
    if (dftExecute(setup.forward.get(), re, im, re, im) != 0) return 1;
    std::fill(re + half, re + M, 0.0f);
    std::fill(im + half, im + M, 0.0f);
    if (dftExecute(setup.inverse.get(), re, im, re, im) != 0) return 1;
    const float scale = -1.0f / static_cast<float>(M);
    const float* signal = scratch.padded.data();
    for (int64_t i = 0; i < n; ++i) {
        const float h = im[i] * scale;
        env[i] = std::sqrt(signal[i] * signal[i] + h * h);
        if (hilbert) hilbert[i] = h;
    }
    return 0;
}

}  // namespace orvo
