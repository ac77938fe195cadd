// The Hilbert envelope of a real signal: the magnitude of its analytic
// signal, through one forward and one inverse real DFT of a compatible
// length (half the work of an inverse complex DFT). A setup is made once per call for the longest column
// and shared read-only by the iterations of a parallel loop; each iteration
// brings its own scratch.
//
//     HilbertSetup setup;
//     if (makeHilbertSetup(rows, setup) != 0) return ORVO_DFT_FAILED;
//     parallelFor(columns, [&](int64_t c) {
//         HilbertScratch scratch;   // one per iteration (or per worker)
//         getHilbertEnvelope(setup, x + c * rows, rows, env + c * rows, scratch);
//     });
#pragma once

#include <cstdint>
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

// Working arrays of one execution, sized on first use and kept for the
// next: reusing one per worker spares the allocations.
struct HilbertScratch {
    std::vector<float> re, im;
};

// Envelope of x[0 .. n-1] (n <= setup.size; zero-padded to the transform
// length) into env[0 .. n-1]: E[i] = sqrt(x[i]^2 + h[i]^2) with h the Hilbert
// transform, h[i] = Im(y[i]) * (-1/N) of the unscaled inverse y of the packed
// positive half spectrum: bins 1 .. N/2-1 doubled, bin 0 holding 2 X[0] +
// 2i X[N/2] as the real DFT packs them, the others zero. When hilbert is non-null, h[0 .. n-1] goes there as
// well. env (or hilbert) may be x. Returns 0, or 1 for n outside 0 .. size or
// a failed transform (env untouched).
int getHilbertEnvelope(const HilbertSetup& setup, const float* x, int64_t n, float* env,
                       HilbertScratch& scratch, float* hilbert = nullptr);

}  // namespace orvo
