// Bin edges for drawing values at non-uniform centres as an image.
//
// For n centres c (n values) the n + 1 edges are
//   edges[0] = c[0] - h0,  edges[i] = c[i] - hi (0 < i < n),  edges[n] = c[n-1] + hn
// with h0 = (c[1] - c[0])/2, hi = (c[i] - c[i-1])/2, hn = (c[n-1] - c[n-2])/2,
// every negative half-width replaced by 1e-9. For ascending centres the inner
// edges are the midpoints. One centre has no spacing: its bin is 1 wide
// (c[0] - 0.5, c[0] + 0.5). n <= 0 writes nothing. edges must not overlap
// centres.
#pragma once

#include <cstdint>

namespace orvo {

inline constexpr double kMinImageHalfWidth = 1e-9;

// Float centres to float edges (32-bit sources).
void getImageEdges(int64_t n, const float* centres, float* edges);
// Double centres to double edges (64-bit sources).
void getImageEdgesD(int64_t n, const double* centres, double* edges);
// Double centres to double edges (the centre-frequency edges); the same rule
// as getImageEdgesD.
void getImageEdgesDouble(int64_t n, const double* centres, double* edges);

}  // namespace orvo
