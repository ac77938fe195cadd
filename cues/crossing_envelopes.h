// Envelopes sampled at the extrema of band-limited columns: the zero
// crossings of the first difference, each refined to a fraction of a sample,
// with the level there and the level's slope since the last extremum of the
// other kind.
#pragma once

#include <cstdint>

#include "cues/cue_frame.h"

namespace orvo {

// The outputs a search computes (a level only for a level or slope output,
// a logarithm only for a dB output).
enum : int {
    kEnvelopeTimes = 1 << 0,   // T (i + f) + startX, seconds
    kEnvelopeDB = 1 << 1,      // 20 log10(v / 2e-5)
    kEnvelopeDtDB = 1 << 2,    // dB per second since the last extremum of the other kind
    kEnvelopePa = 1 << 3,      // interpolated level v
    kEnvelopeDtPa = 1 << 4,    // Pa per second
};

// A run of consecutive rows of each output; null for an output not asked for.
struct EnvelopeRows {
    float* times = nullptr;
    float* dB = nullptr;
    float* dtdB = nullptr;
    float* pa = nullptr;
    float* dtPa = nullptr;
};

// Where a column search puts its rows: asked, in order, for the rows of each
// block of extrema it finds (rows first..first+n-1 of the column); gives
// room for the first *granted (1 to n) of them, a pointer for every output
// of the search's selection, and is asked again for the rest.
class EnvelopeSink {
public:
    virtual ~EnvelopeSink() = default;
    virtual EnvelopeRows take(int64_t first, int64_t n, int64_t* granted) = 0;
};

// False when the column's centre frequency, narrowed to single precision, is
// not finite: the kernels then skip the column.
bool hasFiniteFrequency(const FilterBank& bank, int64_t column);

// Column `column` of the bank: every extremum of firstRow <= i <= lastRow
// (1 <= i <= rows - 2) in time order, its time T (i + f) + startX with
// T = 1 / roundf(sampleRate), its level from the three-point parabola one
// sample before the refined position (|v| when absolute). The selected
// outputs (kEnvelope bits) of rows 0..count-1 go to `sink` (at most
// budget - 1 rows) and *count is set. Returns 0; 1 when the column's
// frequency is not finite (nothing written, *count 0) or when it had more
// than budget - 1 extrema (the first budget - 1 are kept); 2 when the user
// aborted (nothing written, *count 0).
int getEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, int selection,
                 EnvelopeSink& sink, int64_t* count);

// A run of staged values: n values from offset `at` of a stage.
struct StagedRun {
    int64_t at = 0;
    int64_t n = 0;
};

// One output column of `rows` rows: the values of the runs, in order, taken
// from `stage`, then NaN. With stream the stores bypass the caches (for
// outputs larger than them).
void writeEnvelopeColumn(float* to, const float* stage, const StagedRun* runs, int64_t runCount, int64_t rows,
                         bool stream);

// The same search reduced to times and Pa levels, into blocks of `budget`
// rows per column (column c at c * budget): rows from the count on are NaN,
// counts[column] is the count.
int getCrossingPaEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, float* times,
                           float* pa, float* counts);

}  // namespace orvo
