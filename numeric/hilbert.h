// The Hilbert transform and envelope of a real signal, through one forward
// and one inverse real DFT of a compatible length. A setup is made once per
// call for the longest column and shared read-only by the iterations of a
// parallel loop; each iteration brings its own scratch (a HilbertScratchPool
// hands one to each worker).
//
//     HilbertSetup setup;
//     if (makeHilbertSetup(rows, setup) != 0) return ORVO_DFT_FAILED;
//     HilbertScratchPool pool;
//     parallelFor(columns, [&](int64_t c) {
//         HilbertScratchPool::Lease scratch(pool);
//         getHilbertEnvelope(setup, x + c * rows, rows, env + c * rows, *scratch);
//     });
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "numeric/vdsp.h"

namespace orvo {

// The DFT setups of one transform length: `size` is the DFT size for the
// length asked of makeHilbertSetup (that length itself when compatible).
struct HilbertSetup {
    int64_t size = 0;
    DFTSetupPtr forward;   // real, length size
    DFTSetupPtr inverse;   // real, length size
};

// Makes the setups for signals of up to n samples. Returns 0, or 1 when n
// has no DFT size or a setup cannot be made (setup.size is then 0).
int makeHilbertSetup(int64_t n, HilbertSetup& setup);

// Floats aligned for the transforms, grown on demand and never shrunk.
class DFTBuffer {
public:
    DFTBuffer() = default;
    DFTBuffer(const DFTBuffer&) = delete;
    DFTBuffer& operator=(const DFTBuffer&) = delete;
    ~DFTBuffer() { dftFree(data_); }
    // Room for n floats (contents unspecified after growing); false without memory.
    bool reserve(int64_t n);
    float* data() const { return data_; }

private:
    float* data_ = nullptr;
    int64_t size_ = 0;
};

// Working arrays of one transform, kept for the next: after
// getHilbertTransform, x holds the signal zero-padded to the transform
// length and h its Hilbert transform. work is the caller's, for what it
// derives from them.
struct HilbertScratch {
    DFTBuffer x, h, spectrum, work;
};

// Scratch for the iterations of one loop: a lease takes a free scratch (or
// a new one) and gives it back at its end, so each worker reuses its own
// arrays. The pool frees them all when it goes.
class HilbertScratchPool {
public:
    class Lease {
    public:
        explicit Lease(HilbertScratchPool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        HilbertScratch& operator*() const { return *scratch_; }
        HilbertScratch* operator->() const { return scratch_; }

    private:
        HilbertScratchPool& pool_;
        HilbertScratch* scratch_;
    };

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<HilbertScratch>> all_;
    std::vector<HilbertScratch*> free_;
};

// The Hilbert transform of x[0 .. n-1] (n <= setup.size) zero-padded to the
// transform length N: h[i] = Im(y[i]) * (-1/N), y the unscaled inverse of
// the packed positive half spectrum (bins 1 .. N/2-1 doubled, bin 0 holding
// 2 X[0] + 2i X[N/2] as the real DFT packs them, the others zero), which is
// the transform of x plus the constant 2 X[N/2] / N of the Nyquist bin.
// Writes scratch.x[0 .. N-1] (the padded signal) and scratch.h[0 .. N-1].
// Returns 0, or 1 for n outside 0 .. size, a failed transform or no memory.
int getHilbertTransform(const HilbertSetup& setup, const float* x, int64_t n, HilbertScratch& scratch);
// The same into padded and h, with the bins in spectrum (which a caller may
// share between transforms it runs one after the other).
int getHilbertTransform(const HilbertSetup& setup, const float* x, int64_t n, DFTBuffer& padded, DFTBuffer& h,
                        DFTBuffer& spectrum);

// Envelope of x[0 .. n-1] into env[0 .. n-1]: E[i] = sqrt(x[i]^2 + h[i]^2)
// with h as getHilbertTransform gives it. When hilbert is non-null,
// h[0 .. n-1] goes there as well. env (or hilbert) may be x. Returns 0, or 1
// as getHilbertTransform (env untouched).
int getHilbertEnvelope(const HilbertSetup& setup, const float* x, int64_t n, float* env,
                       HilbertScratch& scratch, float* hilbert = nullptr);

}  // namespace orvo
