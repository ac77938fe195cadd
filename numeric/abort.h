// Stopping long work when the user asks (Ctrl-C).
//
// Any kernel loop that can run longer than about 10 ms polls the host's
// abort flag at a bounded interval of work, and stops when it is set:
//
//     AbortPoll abort;                          // one per loop, or per parallel iteration
//     for (int64_t n = 0; n < rows; n += block) {
//         if (abort.due(block)) return;         // polls once per kAbortWork units
//         ... block of work ...
//     }
//
// A unit of work is whatever the loop counts (samples, elements, rows times
// channels); kAbortWork of them should take well under 10 ms. What a stopped
// kernel leaves in its outputs does not matter: a poll that says stop, and
// parallelFor skipping iterations, mark the running operation's work as
// stopped, and the frame's execute wrapper (executeEntry in
// frame/operation_frame.h) then returns HOST_ABORTED whatever the operation
// returned; the host removes the destinations the call made or replaced.
// An operation with several stages may also stop between them:
//
//     if (int err = abortCode()) return err;    // HOST_ABORTED once the user asked
//
// parallelFor (numeric/parallel.h) starts no further iterations once an
// abort is asked, so a loop over many short channels needs no poll of its
// own. The flag is the host's (CheckAbort); the plug-in's entry point
// connects it with setAbortSource. Without a source (the numeric tests)
// nothing is ever aborted. Polling is safe from every thread.
//
// Inputs are never left changed by an abort. Work that writes into an
// input wave in place therefore runs to its end under an AbortDeferral:
//
//     const AbortDeferral inPlace(writesIntoInput);   // polls say "go on" meanwhile
//
// the call then succeeds, and the host stops the script before its next
// command (the user's request stays set).
#pragma once

#include <cstdint>

namespace orvo {

// Units of work between two polls of the host's flag.
inline constexpr int64_t kAbortWork = int64_t{1} << 13;

// The routine that reads the host's abort flag: non-zero once the user asked.
void setAbortSource(int (*source)());

// True once the user asked to abort the running operation.
bool abortRequested();

// The running operation's work was cut short by an abort (set by the polls
// and parallelFor; cleared by the frame before each operation).
void noteWorkStopped();
bool workStopped();
void clearWorkStopped();

// While one is alive (and constructed with true), abortRequested() is
// false: for work that writes into an input in place.
class AbortDeferral {
public:
    explicit AbortDeferral(bool on = true);
    ~AbortDeferral();
    AbortDeferral(const AbortDeferral&) = delete;
    AbortDeferral& operator=(const AbortDeferral&) = delete;

private:
    bool on_;
};

// Counts work and polls the flag every `interval` units.
class AbortPoll {
public:
    explicit AbortPoll(int64_t interval = kAbortWork) : interval_(interval) {}

    // Adds `work` units; true when the flag, read now or at an earlier poll
    // of this object, says stop.
    bool due(int64_t work = 1) {
        if (stopped_) return true;
        done_ += work;
        if (done_ < interval_) return false;
        done_ = 0;
        stopped_ = abortRequested();
        if (stopped_) noteWorkStopped();
        return stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    int64_t interval_;
    int64_t done_ = 0;
    bool stopped_ = false;
};

}  // namespace orvo
