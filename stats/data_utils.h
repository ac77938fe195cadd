// Steps the data-utility operations share (Orvo_WavePeaks, Orvo_Interpolate,
// Orvo_ImageEdges, Orvo_ColorTable, Orvo_Test): the non-zero switch, and the
// two places a row-resampled result can go (a destination wave, or the input
// itself cut or grown to the new row count) with the units that go with it.
#pragma once

#include <cmath>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"

namespace orvo {

// `/X[=number:n]` switches that are on for /X alone or when n, truncated to
// an integer, is non-zero (NaN has no integer value and is off).
inline bool switchNonZero(int encountered, int paramSet, double v) {
    if (!encountered) return false;
    if (!paramSet) return true;
    return !std::isnan(v) && std::trunc(v) != 0;
}

// The x (row), column and data units of a wave, read before a destination of
// the same name can replace it.
struct SavedUnits {
    char x[MAX_UNIT_CHARS + 1] = {};
    char columns[MAX_UNIT_CHARS + 1] = {};
    char data[MAX_UNIT_CHARS + 1] = {};
};

// UNITS_ERR when a unit cannot be read.
int saveUnits(waveHndl wave, SavedUnits& units);
// x and column units, and the data units with withData; UNITS_ERR when one
// cannot be set.
int applyUnits(waveHndl wave, const SavedUnits& units, bool withData);

// Puts K lanes of `rows` floats (values, lane j at j*rows; K = the input's
// columns x layers x chunks, computed before: the destination may replace
// the input) either into the destination of the plan (toDest: named by
// `flag`, by default "<input><suffix>", made with option 5 as rows x the
// input's columns, layers and chunks, 32-bit float; the caller finishes the
// plan) or into the input itself, redimensioned to `rows` rows with its
// columns, layers, chunks and type kept. The receiving wave gets row delta
// and offset; `written` is set to it.
int putResampledRows(DestinationPlan& plan, bool toDest, DestFlag flag, const char* suffix, const InputWave& in,
                     CountInt rows, const float* values, double delta, double offset, waveHndl* written);

}  // namespace orvo
