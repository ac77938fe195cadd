// Two-valued measurement sequences: maximum-length sequences from a linear
// feedback shift register, and complementary Golay pairs by doubling.
#pragma once

#include <cstdint>

namespace orvo {

inline constexpr int kMLSMinOrder = 8;
inline constexpr int kMLSMaxOrder = 18;

// One period of the maximum-length sequence of an m-stage register (m = 8 ..
// 18), L = 2^m - 1 samples of +-1 into out. Stage numbers of the feedback taps
// count from 1; each step feeds the parity of the tapped stages into stage 1,
// shifting the others toward stage m, whose new bit is the output (b -> 2b - 1).
// The register starts with every stage 1; with fifteenStart (order exactly 15)
// it starts with stages 1, 3, 4, 8, 13 and 15 set. Returns L, or 0 for an order
// outside 8 .. 18.
int64_t getMLS(int m, bool fifteenStart, float* out);

// A complementary Golay pair of 2^order samples each (order 1 .. 20) into a
// and b, by doubling from a = [1, 1], b = [1, -1]: a' = a b, b' = a -b, each
// then reversed in time when its draw from reverse() is odd. Reversal keeps
// each sequence's aperiodic autocorrelation, so the pair stays complementary.
void getGolayPair(int order, float* a, float* b, uint32_t (*reverse)());

}  // namespace orvo
