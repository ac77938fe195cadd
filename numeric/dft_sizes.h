// The compatible DFT sizes: N = f * 2^n with f in {1, 3, 5, 15} and n = 4..25,
// 88 distinct sizes from 16 to 15 * 2^25 = 503316480. Every DFT in the
// system has one of these lengths.
#pragma once

#include <cstdint>

namespace orvo {

inline constexpr int64_t kSmallestDFTsize = 16;
inline constexpr int64_t kLargestDFTsize = 503316480;
inline constexpr int kDFTsizeCount = 88;

// 0 when n is a compatible size, 1 when it is not (exact integer test).
int isCompatibleDFTsize(int64_t n);

// The two searches compare n, converted to single precision, against the
// sizes held as single-precision values. Above 2^24 n is rounded first, so
// an n just below a size can round onto it: nextLargerDFTsize then skips that
// size and nextSmallerDFTsize returns it.

// The smallest size strictly greater than n; 0 when n >= 503316480.
int64_t nextLargerDFTsize(int64_t n);
// The largest size <= n (n itself when compatible); 0 when n >= 503316480,
// and 0 for n below 16, where no size is at or below n.
int64_t nextSmallerDFTsize(int64_t n);

// The nearer of nextSmallerDFTsize(n) and nextLargerDFTsize(n), the larger
// on a tie (distances in whole points); where one of them is 0 (no size at
// that end) the other.
int64_t closestDFTsize(double n);

// The DFT size for n: n when compatible, else nextLargerDFTsize(n).
int64_t getDFTsizeFor(int64_t n);

// The 88 sizes ascending, as the searches hold them.
const float* getDFTsizeTable();

}  // namespace orvo
