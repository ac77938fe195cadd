/*
 * Computes Hilbert transforms and envelopes by editing a real signal's half spectrum between one
 * forward and one inverse DFT. A setup is made first and only read afterwards, while the buffers
 * that change come from a scratch that a pool can lease out. The envelope is built on the
 * transform, whose padded input and result stay in that scratch.
 */
#include "numeric/hilbert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "numeric/dft_sizes.h"
#include "numeric/phase.h"

namespace orvo {

int makeHilbertSetup(int64_t n, HilbertSetup& setup) {
    setup = HilbertSetup{};
    // Lengths of 0 or less are refused here, because the size lookup would turn 0 into 16.
    const int64_t M = n > 0 ? getDFTsizeFor(n) : 0;
    if (M <= 0) return 1;
    setup.forward.reset(dftSetupCreateReal(M, kDFTForward));
    setup.inverse.reset(dftSetupCreateReal(M, kDFTInverse));
    if (!setup.forward || !setup.inverse) {
        // Drops a half-made pair, leaving size 0, which getHilbertTransform rejects.
        setup = HilbertSetup{};
        return 1;
    }
    setup.size = M;
    return 0;
}

bool DFTBuffer::reserve(int64_t n) {
    if (n <= size_) return true;
    float* grown = dftAllocate(n);
    // The old block is freed only after the new one exists, so a failed call leaves the buffer
    // usable at its old size.
    if (!grown) return false;
    dftFree(data_);
    data_ = grown;
    size_ = n;
    return true;
}

HilbertScratchPool::Lease::Lease(HilbertScratchPool& pool) : pool_(pool) {
    std::lock_guard<std::mutex> lock(pool.mutex_);
    if (pool.free_.empty()) {
        // all_ owns each scratch through a unique_ptr, so the pointers held in free_ stay valid
        // when the vector grows.
        pool.all_.push_back(std::make_unique<HilbertScratch>());
        pool.free_.push_back(pool.all_.back().get());
    }
    scratch_ = pool.free_.back();
    pool.free_.pop_back();
}

HilbertScratchPool::Lease::~Lease() {
    std::lock_guard<std::mutex> lock(pool_.mutex_);
    pool_.free_.push_back(scratch_);
}

// With X the unscaled bins of the forward transform, the packed inverse's
// imaginary part gives h = -(2 X[M/2] + c2r(-i X)) / M over bins
// 1 .. M/2-1. So one real inverse of the Hermitian spectrum
//   Y[k] = i X[k] / M (0 < k < M/2), Y[0] = -2 X[M/2] / M, Y[M/2] = 0
// is h itself: the Nyquist term rides on bin 0 and the scale on every bin.
int getHilbertTransform(const HilbertSetup& setup, const float* x, int64_t n, HilbertScratch& scratch) {
    return getHilbertTransform(setup, x, n, scratch.x, scratch.h, scratch.spectrum);
}

int getHilbertTransform(const HilbertSetup& setup, const float* x, int64_t n, DFTBuffer& paddedBuffer,
                        DFTBuffer& hBuffer, DFTBuffer& spectrum) {
    const int64_t M = setup.size;
    if (M <= 0 || n < 0 || n > M) return 1;
    // A half spectrum has M/2 + 1 bins of two floats: for M = 16, 9 bins and 18 floats.
    if (!paddedBuffer.reserve(M + 2) || !hBuffer.reserve(M + 2) || !spectrum.reserve(M + 2)) return 1;
    float* padded = paddedBuffer.data();
    float* bins = spectrum.data();
    if (n > 0) std::memcpy(padded, x, sizeof(float) * size_t(n));
    std::fill(padded + n, padded + M + 2, 0.0f);
    if (dftExecuteRealInterleaved(setup.forward.get(), padded, bins) != 0) return 1;
    const int64_t half = M / 2;
    const float scale = 1.0f / static_cast<float>(M);
    // Read before the edits, because bin M/2 is zeroed below.
    const float nyquist = bins[2 * half];
    for (int64_t k = 1; k < half; ++k) {
        const float re = bins[2 * k], im = bins[2 * k + 1];
        bins[2 * k] = -im * scale;
        bins[2 * k + 1] = re * scale;
    }
    bins[0] = -2.0f * nyquist * scale;
    bins[1] = 0.0f;
    bins[2 * half] = 0.0f;
    bins[2 * half + 1] = 0.0f;
    return dftExecuteRealInterleaved(setup.inverse.get(), bins, hBuffer.data());
}

int getHilbertEnvelope(const HilbertSetup& setup, const float* x, int64_t n, float* env,
                       HilbertScratch& scratch, float* hilbert) {
    if (getHilbertTransform(setup, x, n, scratch) != 0) return 1;
    // The padded copy stands in for x, so env may overwrite x.
    const float* s = scratch.x.data();
    const float* h = scratch.h.data();
    analyticMagnitude(s, h, env, n);
    if (hilbert) std::copy(h, h + n, hilbert);
    return 0;
}

}  // namespace orvo
