// Steps the statistics operations share: the float32 source of a wave range,
// weights that must fit it, the statistics sets of Orvo_Stats and
// Orvo_StatsQuartiles with their output record, and NaN fills.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/wave_helpers.h"
#include "numeric/statistics.h"

namespace orvo {

// A float32 source given as a wave range, with the rows p1..p2 (inclusive)
// the range selects. data is the wave's own, or a plan's copy once an output
// replaces the wave (keepInputs).
struct RangedSource {
    InputWave wave;
    RowRange range;
    const float* data = nullptr;
};

// Checks in order: the wave exists (NOWAV), holds 32-bit floats
// (ORVO_NEED_FP32: the data are read as floats, so any other type would be
// misread), then resolves the range (the host's code on failure).
int getRangedFloatSource(WaveRange& source, RangedSource& src);

// Weights that belong element by element to a source: a float32 wave
// (ORVO_NEED_FP32) with the source's rows, columns, layers and chunks, or,
// when allowTwoLayerMean and the source has at most one layer and no chunks,
// its rows and columns and exactly 2 layers, which are averaged into
// `averaged`. Anything else is ORVO_WEIGHTS_DIMS_SOURCE. data then points to
// weights in the source's layout (the wave's own data, `averaged`, or a
// plan's copy once an output replaces the weights wave).
struct SourceWeights {
    waveHndl wave = nullptr;
    const float* data = nullptr;
    std::vector<float> averaged;
};
int getSourceWeights(waveHndl weights, const InputWave& source, bool allowTwoLayerMean,
                     SourceWeights& out);

// The source and weights as inputs of a plan: when an output of the plan
// replaces one, its data pointer moves to a copy as the outputs are made.
int keepInputs(DestinationPlan& plan, RangedSource& src, SourceWeights& weights);

// True when two waves' dimensions are equal, unused dimensions counting as 1.
bool sameDimensions(const InputWave& a, const InputWave& b);

// The statistics sets of Orvo_Stats and Orvo_StatsQuartiles and where each
// set's record of J values lives in the output.
//   column mode: one set per column of every layer and chunk (set s is the
//     s-th column of R rows in storage order), over rows [first, end); record
//     of set s at s*J + k (J rows x columns x layers x chunks);
//   row mode: one set per row of every layer-and-chunk plane (set s is row
//     s % R of plane s / R), across the C columns; rows outside [first, end)
//     get the kernels' guard; record at plane*R*J + k*R + row
//     (R rows x J columns x layers x chunks).
struct StatsSets {
    int64_t rows = 0;
    int64_t cols = 1;
    int64_t planes = 1;   // layers x chunks
    int64_t first = 0;    // p1
    int64_t end = 0;      // p2 + 1: excluded
    bool rowMode = false;

    int64_t count() const { return rowMode ? rows * planes : cols * planes; }
    // The kernels' slice of set s; *base receives the offset of the matrix it
    // addresses in the source's (and weights') data.
    StatsSlice slice(int64_t s, int64_t* base) const;
    // Offset of value k of set s's record in the output.
    int64_t at(int64_t s, int64_t k, int64_t J) const;
};

// The checked input of Orvo_Stats and Orvo_StatsQuartiles: source, sets and
// weights (data null when unweighted).
struct StatsInput {
    RangedSource source;
    StatsSets sets;
    SourceWeights weights;
    bool weighted = false;
};

// Source and range, then the dimensions (column mode with fewer than 3 rows:
// ORVO_TOO_FEW_ROWS; row mode with fewer than 3 columns: ORVO_TOO_FEW_COLUMNS;
// row mode over no rows: WAVE_HAS_NO_POINTS), then the weights when given
// (2-layer weights averaged).
int getStatsInput(WaveRange& source, bool rowMode, int weightsGiven, waveHndl weights,
                  StatsInput& in);

// Where the sets' records of J values live: the output wave when one is
// made (named by /W, else defaultName; NaN-filled; J rows x the source's
// columns, layers, chunks in column mode; in row mode the source's rows x J
// columns x its layers, chunks, with the source's row and column scalings),
// otherwise J NaN values in memory for the notice and output variables of
// the single set. data addresses the records as StatsSets::at lays them out.
struct StatsRecord {
    std::unique_ptr<DestinationPlan> plan;
    PlannedDest* out = nullptr;   // null when the record lives in memory
    std::vector<float> memory;
    float* data = nullptr;
};
// The output wave may be the source or the weights wave: what the sets read
// is then read from copies (keepInputs).
int makeStatsRecord(const char* operationName, bool makeWave, int wEncountered, const DataFolderAndName& wSpec,
                    int wParamSet, const char* defaultName, StatsInput& in, int64_t J, StatsRecord& rec);

// For a record in the output wave: the labels of the filled entries on the
// record's dimension (rows in column mode, columns in row mode; a null label
// is skipped), then the wave marked modified and bound to /W's reference.
// Nothing for a record in memory.
int finishStatsRecord(const StatsRecord& rec, bool rowMode, std::initializer_list<const char*> labels);

// /EB[=n]: the error-bar layout, 0 without the flag, 1 for /EB alone, else n
// truncated (NaN counts as 0).
int errorBarLayout(int encountered, int paramSet, double n);

}  // namespace orvo
