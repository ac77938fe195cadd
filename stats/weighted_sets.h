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

// The same for `sets` sets at once, set j starting setStride values after
// set j - 1 (its weights likewise), its results at out + j: with AVX2 four
// sets share a vector and several vectors run side by side, each lane doing
// exactly the scalar arithmetic (no fused multiply-adds), so the results are
// bit for bit those of doWeightedSetStats; elsewhere it calls it per set.
void doWeightedSetStatsGroup(const float* values, const float* weights, const float* weights2, int64_t n,
                             int64_t stride, int64_t sets, int64_t setStride, float* out, int64_t outStride,
                             bool vectorised = true);
// Sets per group that doWeightedSetStatsGroup runs side by side.
constexpr int64_t kWeightedSetsGroup = 16;
// Groups of sets side by side (setStride 1) that it reads block by block in
// turn, so that the rows of the matrix are read whole.
constexpr int64_t kWeightedSetsWindow = 16;

struct WeightedSetsCall {
    const char* operationName = "";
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

// The execute routine of Orvo_StatsRows (perColumn, the direction flag /R)
// and Orvo_StatsColumns (one set per row, /C): their records differ only in
// the direction flag's name. /DR with the direction flag or /N is
// ORVO_EXCLUSIVE_FLAGS. The direction flag and /N are on alone or for any
// value above 0, fractions too; /N decides when both are given.
template <class Params>
int runWeightedSetsOperation(const Params* p, const char* operationName, bool perColumn, int dirEncountered,
                             int dirParamSet, double dirValue, const char* defaultName) {
    if (p->DRFlagEncountered && (dirEncountered || p->NFlagEncountered)) return ORVO_EXCLUSIVE_FLAGS;
    WeightedSetsCall call;
    call.operationName = operationName;
    call.perColumn = perColumn;
    call.normalise01 = p->NFlagEncountered ? switchOnUntruncated(1, p->NFlagParamsSet[0], p->norm)
                                           : switchOnUntruncated(dirEncountered, dirParamSet, dirValue);
    if (p->DRFlagEncountered) {
        if (int err = checkDataRange(p->dataMin, p->dataMax)) return err;
        call.normaliseRange = true;
        call.dataMin = float(p->dataMin);
        call.dataMax = float(p->dataMax);
    }
    call.weightsGiven = p->WTFlagEncountered;
    call.weights = p->Weights;
    call.input = p->Input;
    call.statsEncountered = p->StatsEncountered;
    call.stats = &p->Stats;
    call.statsParamSet = p->StatsParamsSet[0];
    call.defaultName = defaultName;
    return runWeightedSets(call);
}

}  // namespace orvo
