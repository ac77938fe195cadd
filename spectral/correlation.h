// Cross-correlation of two signal ranges by DFT, and the search for a
// correlation function's extremes refined by a local spline.
//
// A correlation column has E = 2M - 1 rows (M the longer range); row i holds
// lag tau = i - (M - 1) samples, c(tau) = sum_n x1[n + tau] x2[n] (positive
// lags: x1 runs behind x2).
#pragma once

#include <cstdint>

#include "numeric/vdsp.h"

namespace orvo {

// What every pair of one call shares: the ranges' lengths, the options, and
// the setups (forward and inverse real DFTs of the DFT size for 2M - 1; with
// envelopes a forward real and an inverse complex DFT of the DFT size for E).
struct CorrelationSpec {
    int64_t m = 0;             // samples of x1
    int64_t l = 0;             // samples of x2
    int64_t lags = 0;          // E = 2 max(m, l) - 1
    bool removeMean = false;   // /NODC: x1 and x2 made mean-free in place first
    bool normalise = false;    // /NORM: divided by sqrt(sum x1^2 sum x2^2)
    bool envelope = false;     // /ENV: the Hilbert envelope of the correlation
    const DFTSetup* forward = nullptr;
    const DFTSetup* inverse = nullptr;
    const DFTSetup* envForward = nullptr;
    const DFTSetup* envInverse = nullptr;
};

// The correlation of x1 with x2 into out (E values). x1 and x2 may be the
// same samples. delay (whole samples, truncated): the column moves towards
// row 0 by that many rows (row i takes row i + d), rows left behind become
// 0; a negative delay moves it the other way, NaN leaves it. Returns 0, or 1
// when a DFT or its scratch fails.
int CorrelateDFT(const CorrelationSpec& spec, float* x1, float* x2, double delay, float* out);

struct Extremum {
    double lag = 0;     // x units of the column
    double value = 0;
};

// The largest (or, with maximum false, the smallest) value of a column of
// n rows at x = x0 + row dx within the lag window lo..hi (either order),
// refined by a natural spline through the seven rows around it evaluated at
// `points` positions from the second to the sixth of them. A window that
// holds no row, or only NaN, gives NaN; a column of fewer than seven rows
// gives the extreme row itself.
Extremum getExtremum(const float* column, int64_t n, double x0, double dx, double lo, double hi, int points,
                     bool maximum);

}  // namespace orvo
