// The one parallel loop of the system: body(i) for i in [0, count), the
// iterations independent of one another; returns when all have ended.
// Iterations must not call host routines other than the thread-safe lookups
// and CheckAbort, and must write only their own slice of the outputs.
#pragma once

#include <cstdint>
#include <utility>

namespace orvo {

// Largest number of threads a loop may use (OMP_NUM_THREADS or the cores).
int parallelThreads();
// Limits later loops to n threads (n <= 0: back to the default). Benchmarks use it.
void setParallelThreads(int n);

template <class Body>
void parallelFor(int64_t count, Body&& body) {
    if (count <= 0) return;
    if (count == 1 || parallelThreads() == 1) {
        for (int64_t i = 0; i < count; ++i) body(i);
        return;
    }
#pragma omp parallel for schedule(dynamic, 1) num_threads(parallelThreads())
    for (int64_t i = 0; i < count; ++i) body(i);
}

}  // namespace orvo
