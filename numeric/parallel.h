// The one parallel loop of the system: body(i) for i in [0, count), the
// iterations independent of one another; returns when all have ended.
// Iterations must not call host routines other than the thread-safe lookups
// and CheckAbort, and must write only their own slice of the outputs.
//
// The loops run on one team of threads for the whole process, made at the
// first loop that needs them and sized from what the process may use: its CPU
// affinity (as taskset, a batch scheduler or a container set it), its cgroup
// CPU quota, and OMP_NUM_THREADS when set; setParallelThreads (orvo --threads)
// overrides them. The calling thread takes part. Idle team threads sleep, so
// a team costs nothing between operations and nothing to other processes of
// a loaded machine. Iterations are handed out one at a time, in order, to the
// first thread free. A loop started inside an iteration, or while another
// thread's loop holds the team, runs on its own thread.
//
// Nothing escapes a task: an exception thrown by an iteration (std::bad_alloc
// from a scratch vector, say) is caught on its thread, the iterations not yet
// started are skipped, and once every thread has left the loop the first
// exception is thrown again on the calling thread, where the execute routine
// turns it into a result code.
//
// Once the user asks to abort (numeric/abort.h) no further iteration starts;
// those running end as their own polls allow.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

#include "numeric/abort.h"

namespace orvo {

// Largest number of threads a loop may use.
int parallelThreads();
// Limits later loops to n threads (n <= 0: back to the default). orvo
// --threads and the benchmarks use it.
void setParallelThreads(int n);
// The default, from the affinity mask, the cgroup quota and OMP_NUM_THREADS
// as they are now (parallelThreads reads them once, at its first call).
int defaultParallelThreads();

// Loops whose whole work is below this many units (samples, channel-samples,
// values) run on the calling thread with parallelForWork: waking a team costs
// tens of microseconds, and splitting a small job costs more than it saves.
constexpr int64_t kParallelMinWork = int64_t(1) << 20;

namespace detail {
using LoopFn = void (*)(void* context, int64_t i);
// Runs fn(context, i) for every i on the team with up to `threads` threads;
// false when the team cannot take the loop (the caller then runs it alone).
bool runOnTeam(int64_t count, LoopFn fn, void* context, int threads);
}  // namespace detail

template <class Body>
void parallelFor(int64_t count, Body&& body) {
    if (count <= 0) return;
    const int threads = parallelThreads();
    if (count > 1 && threads > 1) {
        struct Context {
            Body* body;
            std::atomic<bool> failed{false};
            std::exception_ptr failure;  // written once, by the thread that set `failed`
        } context{&body, {false}, {}};
        auto run = [](void* c, int64_t i) {
            auto* ctx = static_cast<Context*>(c);
            if (ctx->failed.load(std::memory_order_relaxed)) return;
            if (abortRequested()) {
                noteWorkStopped();
                return;
            }
            try {
                (*ctx->body)(i);
            } catch (...) {
                if (!ctx->failed.exchange(true)) ctx->failure = std::current_exception();
            }
        };
        if (detail::runOnTeam(count, run, &context, threads)) {
            if (context.failure) std::rethrow_exception(context.failure);
            return;
        }
    }
    for (int64_t i = 0; i < count; ++i) {
        if (abortRequested()) {
            noteWorkStopped();
            return;
        }
        body(i);
    }
}

// parallelFor for a loop of about totalWork units in all: below
// kParallelMinWork it runs on the calling thread.
template <class Body>
void parallelForWork(int64_t count, int64_t totalWork, Body&& body) {
    if (totalWork < kParallelMinWork) {
        for (int64_t i = 0; i < count; ++i) {
            if (abortRequested()) {
                noteWorkStopped();
                return;
            }
            body(i);
        }
        return;
    }
    parallelFor(count, std::forward<Body>(body));
}

}  // namespace orvo
