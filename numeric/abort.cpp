/*
 * Keeps the process-wide atomics behind abort polling; a live deferral makes abortRequested answer
 * false before the source is even called, and a missing source also means no abort.
 */
#include "numeric/abort.h"

#include <atomic>

namespace orvo {

namespace {
std::atomic<int (*)()> gAbortSource{nullptr};
// A count, not a flag, so that overlapping deferrals hold until the last one ends.
std::atomic<int> gDeferrals{0};
std::atomic<bool> gWorkStopped{false};
}  // namespace

void setAbortSource(int (*source)()) { gAbortSource.store(source, std::memory_order_relaxed); }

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

void noteWorkStopped() { gWorkStopped.store(true, std::memory_order_relaxed); }
bool workStopped() { return gWorkStopped.load(std::memory_order_relaxed); }
void clearWorkStopped() { gWorkStopped.store(false, std::memory_order_relaxed); }

}  // namespace orvo
