// What the cue operations share: the view of a filter-bank (or signal) wave
// the per-column kernels read, the time-domain check, the row budgets, and
// the checks of destinations against the inputs they would replace.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frame/operation_frame.h"

namespace orvo {

// One filter-bank or signal wave as the cue kernels read it (by value, read
// only). Column c (counting over all columns, layers and chunks) starts at
// samples + c * rows; a two-ear bank has the left ear of channel c in column
// c and the right ear in column c + channels.
struct FilterBank {
    const float* samples = nullptr;
    const double* centerFreqs = nullptr;   // Hz; entry c serves column c modulo channels
    float sampleRate = 0;                  // 1 / row delta, formed in double and narrowed
    float startX = 0;                      // x of row 0, seconds
    int64_t rows = 0;
    int64_t channels = 1;                  // channel columns per ear layer, at least 1
    int64_t firstRow = 0;                  // rows firstRow..lastRow are searched
    int64_t lastRow = 0;
};

// A cue input's row delta must be a finite time step of more than 0 and less
// than 1 s: else ORVO_BAD_X_SCALING. (A negative or zero delta would give
// negative row budgets and buffers.)
int requireCueTimeDomain(const InputWave& info);

// The largest finite entry of cfs (0 when none is finite or above 0).
double getHighestFiniteFrequency(const double* cfs, int64_t n);

// The order in which a parallel loop takes the columns 0..columns-1 of a
// filter bank with `channels` centre frequencies (column c has cfs[c %
// channels]): highest frequency first, those that are not finite last, ties
// in column order. A column's work grows with its frequency, so no thread is
// left with a long one at the end.
std::vector<int64_t> highestFrequencyFirst(const double* cfs, int64_t channels, int64_t columns);

// Cycles of frequency F over `rows` samples at sampleRate, as the budgets
// form it: trunc(F) / (sampleRate / rows) in single precision, widened.
double getCyclesInRows(double F, float sampleRate, int64_t rows);

// Row budget of the extremum envelopes: about 2.2 extrema per cycle of the
// highest frequency (3 for short waves, below 400 rows), never fewer than 2
// rows, so an overflow always has a last row to overwrite.
int64_t getEnvelopeRowBudget(double F, float sampleRate, int64_t rows);

// Capacity of a carrier-crossing list: three crossings per cycle of the
// highest frequency over the rows searched, never fewer than 2.
int64_t getCrossingCapacity(double F, float sampleRate, int64_t rows);

// An input wave with its data, and the one or two handles a destination of
// the call must not replace.
struct CueInput {
    InputWave info;
    RowRange range;
    const float* samples = nullptr;   // all columns, rows fastest
    std::vector<float> joined;        // two one-column inputs joined as columns 0 and 1
    waveHndl first = nullptr;
    waveHndl second = nullptr;
};

// A single-precision time signal with an optional row range, and an optional
// second one-column signal joined to it as column 1 (it must match the first
// in rows (10010), dimensions (10009), row delta (10004) and offset (10011);
// a range on either applies to both, two ranges must agree (10010)). The
// inputs themselves are never changed.
int getCueInput(WaveRange& input, bool haveSecond, WaveRange* input2, CueInput& in);

// ORVO_EXCLUSIVE_FLAGS, after a notice "<operation>: a destination may not
// replace an input, <name>", when a resolved destination (null entries are
// outputs not asked for) would replace one of the inputs; else 0.
int refuseDestinationsOnInputs(const char* operationName, std::initializer_list<const DestWave*> dests,
                               std::initializer_list<waveHndl> inputs);

// Cuts a float wave of `rows` rows per column to its first `kept` rows,
// every other dimension kept (the columns moved together first, since the
// host changes sizes without moving data).
int shortenRows(waveHndl wave, int64_t rows, int64_t kept);

// Copies the units of dimensions 0 and 1 of `from` onto `to`.
int copyRowAndColumnUnits(waveHndl from, waveHndl to);

}  // namespace orvo
