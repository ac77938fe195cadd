// Envelopes sampled at the extrema of band-limited columns: the zero
// crossings of the first difference, each refined to a fraction of a sample,
// with the level there and the level's slope since the last extremum of the
// other kind.
#pragma once

#include <cstdint>

#include "cues/cue_frame.h"

namespace orvo {

// Which envelope columns getEnvelopes fills besides times and counts.
enum : int {
    kEnvelopeDB = 1 << 1,      // 20 log10(v / 2e-5)
    kEnvelopeDtDB = 1 << 2,    // dB per second since the last extremum of the other kind
    kEnvelopePa = 1 << 3,      // interpolated level v
    kEnvelopeDtPa = 1 << 4,    // Pa per second
};

// Output columns: each a block of `budget` rows per column (column c at
// c * budget); a null pointer is an output not asked for. counts holds one
// float per column.
struct EnvelopeColumns {
    float* times = nullptr;
    float* dB = nullptr;
    float* dtdB = nullptr;
    float* pa = nullptr;
    float* dtPa = nullptr;
    float* counts = nullptr;
};

// Column `column` of the bank: every extremum of firstRow <= i <= lastRow
// (1 <= i <= rows - 2) in time order, its time T (i + f) + startX with
// T = 1 / roundf(sampleRate), its level from the three-point parabola one
// sample before the refined position (|v| when absolute). Rows at and after
// the count are NaN; the selected columns start from 0. `scratch` holds rows
// floats. Returns 0; 1 when the column's frequency is not finite (nothing
// written) or when it had more than budget - 1 extrema (the last row is then
// NaN and the count budget - 1); 2 when the user aborted.
int getEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, int selection,
                 const EnvelopeColumns& out, float* scratch);

// The same search reduced to times and Pa levels: both columns are cleared to
// 0 first and NaN after the count.
int getCrossingPaEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, float* times,
                           float* pa, float* counts, float* scratch);

}  // namespace orvo
