// The shared body of Orvo_StatsRows and Orvo_StatsColumns: weighted mean,
// sample standard deviation and count of every column (over its rows) or of
// every row (across the columns) of a float32 matrix, per layer.
#pragma once

#include <cstdint>

#include "frame/operation_frame.h"

namespace orvo {

// The host's code for two waves whose rows and columns differ.
constexpr int kWaveDimensionsDiffer = 379;

// Weighted statistics of one set of n values at the given stride, visited
// from the last to the first. weights: the same layout, or null for weights
// of 1; weights2: a second weight layer averaged with the first, or null. A
// value counts when it is not NaN and its weight is finite with a magnitude
// of at least the smallest normal double (negative weights count). When
// something counted, out[0], out[outStride], out[2*outStride] receive the
// mean, the sample standard deviation sqrt(n/(n-1) * S/W) and the count;
// otherwise out is untouched.
void doWeightedSetStats(const float* values, const float* weights, const float* weights2, int64_t n,
                        int64_t stride, float* out, int64_t outStride);

struct WeightedSetsCall {
    bool perColumn = true;       // Orvo_StatsRows: one set per column; else one per row
    bool normalise01 = false;    // /R, /C or /N: each weights column to 0..1
    bool normaliseRange = false; // /DR
    float dataMin = 0, dataMax = 1;
    int weightsGiven = 0;
    waveHndl weights = nullptr;
    waveHndl input = nullptr;
    int statsEncountered = 0;
    const DataFolderAndName* stats = nullptr;
    int statsParamSet = 0;
    const char* defaultName = "";
};

// Checks in order: Input (NOWAV, ORVO_NEED_FP32, chunks ORVO_UNSUPPORTED_DIMENSION),
// weights (NOWAV, ORVO_NEED_FP32, chunks ORVO_UNSUPPORTED_DIMENSION, rows or
// columns kWaveDimensionsDiffer, layers ORVO_WEIGHTS_DIMS_INPUT); without a
// Stats destination nothing more happens. Then makes the NaN-filled output
// (sets x 3 columns x layers), normalises a copy of the weights when asked,
// runs the sets in parallel and finishes the output.
int runWeightedSets(const WeightedSetsCall& call);

// The /DR range must leave a finite, non-zero span: else NUMBER_OUT_OF_RANGE.
int checkDataRange(double dataMin, double dataMax);

}  // namespace orvo
