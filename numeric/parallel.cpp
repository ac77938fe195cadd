#include "numeric/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVO_PAUSE() _mm_pause()
#else
#define ORVO_PAUSE() ((void)0)
#endif

namespace orvo {

namespace {

std::atomic<int> gThreadLimit{0};

int positiveNumber(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end != text && v > 0 && v < 1 << 16 ? int(v) : 0;
}

// cgroup v2 "quota period" (or "max"), else v1's two files.
int cgroupCpus() {
    long long quota = -1, period = 0;
    if (FILE* f = std::fopen("/sys/fs/cgroup/cpu.max", "r")) {
        char q[32] = {};
        if (std::fscanf(f, "%31s %lld", q, &period) == 2 && q[0] != 'm') quota = std::atoll(q);
        std::fclose(f);
    } else if (FILE* fq = std::fopen("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "r")) {
        if (std::fscanf(fq, "%lld", &quota) != 1) quota = -1;
        std::fclose(fq);
        if (FILE* fp = std::fopen("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "r")) {
            if (std::fscanf(fp, "%lld", &period) != 1) period = 0;
            std::fclose(fp);
        }
    }
    if (quota <= 0 || period <= 0) return 0;
    return int(std::max<long long>(1, (quota + period - 1) / period));
}

int affinityCpus() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// True on the team's own threads (a loop inside an iteration runs alone).
thread_local bool tInTeam = false;

// The team: workers sleep on a condition variable between loops. A loop is a
// generation: the caller publishes it, wakes the workers it wants, takes part
// itself, and waits until every worker that joined has left.
class Team {
public:
    bool run(int64_t count, detail::LoopFn fn, void* context, int threads) {
        std::unique_lock<std::mutex> caller(callerMutex_, std::try_to_lock);
        if (!caller.owns_lock()) return false;
        const int helpers = std::min<int64_t>(threads, count) - 1;
        if (!grow(helpers)) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fn_ = fn;
            context_ = context;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            joined_ = 0;
            left_ = 0;
            wanted_ = std::min(helpers, started_);
            generation_.fetch_add(1);
        }
        wake_.notify_all();
        tInTeam = true;
        work();
        tInTeam = false;
        std::unique_lock<std::mutex> lock(mutex_);
        // Workers that have not joined yet will find no work left; the loop
        // ends when every one that joined has left.
        wanted_ = joined_;
        done_.wait(lock, [&] { return left_ == joined_; });
        fn_ = nullptr;
        return true;
    }

private:
    void work() {
        for (;;) {
            const int64_t i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= count_) return;
            fn_(context_, i);
        }
    }

    // Team threads are started as loops first ask for them and never end.
    bool grow(int helpers) {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            while (started_ < helpers) {
                std::thread([this] { worker(); }).detach();
                ++started_;
            }
        } catch (...) {
            // No more threads: the loop runs with those there are.
        }
        return started_ > 0;
    }

    void worker() {
        tInTeam = true;
        uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen = generation_.load();
        }
        for (;;) {
            // A short spin catches the next loop of an operation that runs
            // several in a row; then sleep.
            for (int k = 0; k < 4000 && generation_.load(std::memory_order_acquire) == seen; ++k) ORVO_PAUSE();
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return generation_.load() != seen; });
            seen = generation_.load();
            if (joined_ >= wanted_) continue;
            ++joined_;
            lock.unlock();
            work();
            lock.lock();
            if (++left_ == joined_) done_.notify_one();
        }
    }

    std::mutex callerMutex_;  // one loop on the team at a time
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    int started_ = 0;
    std::atomic<uint64_t> generation_{0};
    detail::LoopFn fn_ = nullptr;
    void* context_ = nullptr;
    int64_t count_ = 0;
    std::atomic<int64_t> next_{0};
    int wanted_ = 0, joined_ = 0, left_ = 0;
};

// Lives for the process (never destroyed: its threads may still be asleep in
// it when the process ends).
Team& team() {
    static Team* t = new Team;
    return *t;
}

}  // namespace

int defaultParallelThreads() {
    int cpus = affinityCpus();
    if (int q = cgroupCpus()) cpus = std::min(cpus, q);
    if (int e = positiveNumber(std::getenv("OMP_NUM_THREADS"))) cpus = std::min(cpus, e);
    return std::max(1, cpus);
}

int parallelThreads() {
    static const int byDefault = defaultParallelThreads();
    const int n = gThreadLimit.load(std::memory_order_relaxed);
    return n > 0 ? n : byDefault;
}

void setParallelThreads(int n) { gThreadLimit.store(n > 0 ? std::min(n, 1024) : 0, std::memory_order_relaxed); }

namespace detail {

bool runOnTeam(int64_t count, LoopFn fn, void* context, int threads) {
    if (tInTeam || threads < 2 || count < 2) return false;
    return team().run(count, fn, context, threads);
}

}  // namespace detail

}  // namespace orvo
