// Wave helpers every subsystem may use: copies of whole float or double
// waves, row (x) scaling with units, NaN fills, and the page advice for
// large outputs written front to back.
//
//     std::vector<double> cfs;
//     if (int err = copyWaveDoubles(p->CFs, cfs)) return err;       // NOWAV, ORVO_NEED_FP64
//     ...
//     if (int err = setRowScaling(out, in.delta, in.offset, "s")) return err;
#pragma once

#include <cstdint>
#include <vector>

#include "frame/operation_frame.h"

namespace orvo {

// All points of a float (double) wave as its own type: NOWAV for a null
// wave, ORVO_NEED_FP32 (ORVO_NEED_FP64) for another type.
int copyWaveFloats(waveHndl wave, std::vector<float>& out);
int copyWaveDoubles(waveHndl wave, std::vector<double>& out);

// Sets x scaling (delta, offset) and units of dimension 0.
int setRowScaling(waveHndl wave, double delta, double offset, const char* units);

// Every value NaN.
void fillNaN(float* values, int64_t n);
void fillNaN(double* values, int64_t n);

// A large output about to be written front to back: asks the system to
// back it with huge pages where it can (Linux), so that filling a fresh
// wave costs a few hundred page faults instead of one per 4 KB. Only a hint;
// nothing changes when the system declines.
void adviseSequentialFill(void* data, int64_t bytes);

// Bytes of memory the machine has: the most one call's outputs and scratch
// together may ask for.
double physicalMemoryBytes();

}  // namespace orvo
