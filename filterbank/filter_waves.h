// Wave helpers shared by the filter and coefficient operations: copies of
// inputs taken before any destination can replace them, the delays wave that
// keeps its state from call to call, and a size check on waves about to be
// written.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/operation_frame.h"

namespace orvo {

// All points of a float or double wave as its own type.
int copyWaveFloats(waveHndl wave, std::vector<float>& out);
int copyWaveDoubles(waveHndl wave, std::vector<double>& out);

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

// A large output about to be written front to back: asks the system to
// back it with huge pages where it can (Linux), so that filling a fresh
// wave costs a few hundred page faults instead of one per 4 KB. Only a hint;
// nothing changes when the system declines.
void adviseSequentialFill(void* data, int64_t bytes);

// Sets x scaling (delta, offset) and units of dimension 0.
int setRowScaling(waveHndl wave, double delta, double offset, const char* units);

}  // namespace orvo
