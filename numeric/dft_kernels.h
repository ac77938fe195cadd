// The shared spectral kernels: the polar half-spectrum of Gaussian noise, the
// inverse real DFT from a polar half-spectrum, and circular convolution of
// one column of two arrays. Each makes and releases its own DFT setups and
// scratch, so all are reentrant.
//
// Polar half-spectrum of a real signal of compatible length N: magnitude and
// phase arrays of N/2 floats. With X[k] = sum x[n] e^(-2 pi i k n / N)
// (unscaled), element k (1 <= k < N/2) holds |X[k]| and arg X[k] (radians,
// atan2); element 0 holds the DC and Nyquist terms together: magnitude
// sqrt(X[0]^2 + X[N/2]^2), phase atan2(X[N/2], X[0]).
#pragma once

#include <cstdint>

#include "numeric/vdsp.h"

namespace orvo {

// Fills magnitude and phase (N/2 floats each) with the polar half-spectrum of
// n fresh Gaussian samples, getGaussianNoise(seed, sd) with its seed rules.
// Returns 0, or 1 when no DFT setup can be made (n not compatible) or an
// abort stopped the noise.
int getDFTMagPhasePolar_gnoise(float* magnitude, float* phase, int64_t n, int64_t seed, float sd);

// Inverse of the polar half-spectrum (N/2 floats each; overwritten with the
// rectangular values) into n samples of out: x[n] = (1/N) sum_k X[k]
// e^(+2 pi i k n / N) over the Hermitian spectrum. Returns 0, or 1 when no
// DFT setup can be made.
int getInverseDFT(float* magnitude, float* phase, int64_t n, float* out);

// Circular convolution of column j of a (rowsA rows) and b (rowsB rows), both
// column-major, into column j of out (rowsOut rows, even): with N the DFT size
// for max(rowsA, rowsB, rowsOut), out[n] = sum_m a[m] b[(n - m) mod N] for
// n < rowsOut, the columns zero-padded to N. This is the linear convolution
// when N >= rowsA + rowsB - 1. out may be a (a is read completely before out
// is written). Returns 0, or 10005 when no DFT setup (or scratch) can be made.
int ConvolveDFT(int64_t column, const float* a, int64_t rowsA, const float* b, int64_t rowsB, float* out,
                int64_t rowsOut);

// The same through forward and inverse real setups of the DFT size for
// max(rowsA, rowsB, rowsOut), made once by the caller and shared by the
// columns of a parallel loop.
int ConvolveDFT(const DFTSetup* forward, const DFTSetup* inverse, int64_t column, const float* a, int64_t rowsA,
                const float* b, int64_t rowsB, float* out, int64_t rowsOut);

}  // namespace orvo
