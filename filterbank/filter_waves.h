// Wave helpers shared by the filter and coefficient operations: copies of
// inputs taken before any destination can replace them, the delays wave that
// keeps its state from call to call, and a size check on waves about to be
// written.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/operation_frame.h"
#include "frame/wave_helpers.h"

namespace orvo {

// The delays destination of a filter operation: 32-bit float of the given
// sizes (unused 0). An existing wave of that name, type and shape keeps its
// contents (the state carried from the last call); any other is replaced
// by a zeroed wave. clear zeroes it in every case.
int makeDelaysWave(DestWave& dest, CountInt rows, CountInt columns, CountInt layers, CountInt chunks,
                   bool clear);

// 0 when the wave still holds `points` values of `type`, else
// ORVO_EXCLUSIVE_FLAGS: one destination replaced another wave of the call
// (the same name given to two of them).
int checkStillSized(waveHndl wave, int type, CountInt points);

}  // namespace orvo
