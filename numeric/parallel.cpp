#include "numeric/parallel.h"

#include "numeric/abort.h"

#include <omp.h>

#include <atomic>

namespace orvo {

static std::atomic<int> gThreadLimit{0};
static std::atomic<int (*)()> gAbortSource{nullptr};

void setAbortSource(int (*source)()) { gAbortSource.store(source, std::memory_order_relaxed); }

static std::atomic<int> gDeferrals{0};

AbortDeferral::AbortDeferral(bool on) : on_(on) {
    if (on_) gDeferrals.fetch_add(1, std::memory_order_relaxed);
}

AbortDeferral::~AbortDeferral() {
    if (on_) gDeferrals.fetch_sub(1, std::memory_order_relaxed);
}

bool abortRequested() {
    if (gDeferrals.load(std::memory_order_relaxed) > 0) return false;
    int (*source)() = gAbortSource.load(std::memory_order_relaxed);
    return source && source() != 0;
}

static std::atomic<bool> gWorkStopped{false};

void noteWorkStopped() { gWorkStopped.store(true, std::memory_order_relaxed); }
bool workStopped() { return gWorkStopped.load(std::memory_order_relaxed); }
void clearWorkStopped() { gWorkStopped.store(false, std::memory_order_relaxed); }

int parallelThreads() {
    int n = gThreadLimit.load(std::memory_order_relaxed);
    return n > 0 ? n : omp_get_max_threads();
}

void setParallelThreads(int n) { gThreadLimit.store(n > 0 ? n : 0, std::memory_order_relaxed); }

}  // namespace orvo
