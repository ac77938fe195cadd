// Sign-change scans that visit only the crossings: a vector pass flags, eight
// positions at a time, where consecutive values have strictly opposite signs,
// and lists those positions, so that the per-crossing work runs only where
// there is a crossing.
#pragma once

#include <cstdint>

namespace orvo {

// Entries a position list needs beyond the positions it can hold: the vector
// pass stores eight at a time.
constexpr int64_t kSignChangeSlack = 8;

// Lists, ascending, the offsets i - from of every i in from..to at which s[i]
// and s[i + 1] have strictly opposite signs (s[i] > 0 > s[i + 1] or
// s[i] < 0 < s[i + 1]; a zero or a NaN ends no run of one sign). Reads
// s[from..to + 1]; `at` holds to - from + 1 + kSignChangeSlack entries and
// to - from stays below 2^31. Returns the number listed.
int64_t findSignChanges(const float* s, int64_t from, int64_t to, int32_t* at);

// Element i (1 <= i <= rows - 1) of the first difference Differentiate
// (numeric/sample_utils.h) makes of x[0..rows-1]: the central difference
// inside, one-sided at the last sample, 0 where a neighbour is not finite.
float differenceAt(const float* x, int64_t rows, int64_t i);

// findSignChanges of that first difference of x, without forming it: the
// offsets i - from of every i in from..to (1 <= from, to <= rows - 2) at which
// d[i] and d[i + 1] have strictly opposite signs, the extrema of x. When
// finiteThrough is given it receives a position up to which x[i-1..i+2] are
// known to hold no NaN or infinity (from - 1 when the scan cannot tell).
int64_t findDifferenceSignChanges(const float* x, int64_t rows, int64_t from, int64_t to, int32_t* at,
                                  int64_t* finiteThrough = nullptr);

}  // namespace orvo
