// The one parallel loop of the system: body(i) for i in [0, count), the
// iterations independent of one another; returns when all have ended.
// Iterations must not call host routines other than the thread-safe lookups
// and CheckAbort, and must write only their own slice of the outputs.
//
// Nothing escapes a task: an exception thrown by an iteration (std::bad_alloc
// from a scratch vector, say) is caught on its thread, the iterations not yet
// started are skipped, and once every thread has left the loop the first
// exception is thrown again on the calling thread, where the execute routine
// turns it into a result code. Without this an exception leaving an OpenMP
// region ends the process.
// Once the user asks to abort (numeric/abort.h) no further iteration starts;
// those running end as their own polls allow.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

#include "numeric/abort.h"

namespace orvo {

// Largest number of threads a loop may use (OMP_NUM_THREADS or the cores).
int parallelThreads();
// Limits later loops to n threads (n <= 0: back to the default). Benchmarks use it.
void setParallelThreads(int n);

template <class Body>
void parallelFor(int64_t count, Body&& body) {
    if (count <= 0) return;
    if (count == 1 || parallelThreads() == 1) {
        for (int64_t i = 0; i < count; ++i) {
            if (abortRequested()) {
                noteWorkStopped();
                return;
            }
            body(i);
        }
        return;
    }
    std::atomic<bool> failed{false};
    std::exception_ptr failure;     // written once, by the thread that set `failed`
#pragma omp parallel for schedule(dynamic, 1) num_threads(parallelThreads())
    for (int64_t i = 0; i < count; ++i) {
        if (failed.load(std::memory_order_relaxed)) continue;
        if (abortRequested()) {
            noteWorkStopped();
            continue;
        }
        try {
            body(i);
        } catch (...) {
            if (!failed.exchange(true)) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace orvo
