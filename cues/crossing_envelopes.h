// Envelopes sampled at the extrema of band-limited columns: the zero
// crossings of the first difference, each refined to a fraction of a sample,
// with the level there and the level's slope since the last extremum of the
// other kind.
#pragma once

#include <cstdint>

#include "cues/cue_frame.h"

namespace orvo {

// One column's envelope rows, row k for the k-th extremum; a null pointer is
// an output not asked for (and not computed: no level without a level or
// slope output, no logarithm without a dB output).
struct EnvelopeRows {
    float* times = nullptr;   // T (i + f) + startX, seconds
    float* dB = nullptr;      // 20 log10(v / 2e-5)
    float* dtdB = nullptr;    // dB per second since the last extremum of the other kind
    float* pa = nullptr;      // interpolated level v
    float* dtPa = nullptr;    // Pa per second
};

// False when the column's centre frequency, narrowed to single precision, is
// not finite: the kernels then skip the column.
bool hasFiniteFrequency(const FilterBank& bank, int64_t column);

// Column `column` of the bank: every extremum of firstRow <= i <= lastRow
// (1 <= i <= rows - 2) in time order, its time T (i + f) + startX with
// T = 1 / roundf(sampleRate), its level from the three-point parabola one
// sample before the refined position (|v| when absolute). Writes rows
// 0..count-1 of `out` (at most budget - 1 rows, nothing after them) and sets
// *count. Returns 0; 1 when the column's frequency is not finite (nothing
// written, *count 0) or when it had more than budget - 1 extrema (the first
// budget - 1 are kept); 2 when the user aborted (nothing written, *count 0).
int getEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, const EnvelopeRows& out,
                 int64_t* count);

// One output column of `rows` rows: the `count` values of `from`, then NaN.
// With stream the stores bypass the caches (for outputs larger than them).
void writeEnvelopeColumn(float* to, const float* from, int64_t count, int64_t rows, bool stream);

// The same search reduced to times and Pa levels, into blocks of `budget`
// rows per column (column c at c * budget): rows from the count on are NaN,
// counts[column] is the count. `scratch` is not used (the search forms no
// difference column) and may be null.
int getCrossingPaEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, float* times,
                           float* pa, float* counts, float* scratch);

}  // namespace orvo
