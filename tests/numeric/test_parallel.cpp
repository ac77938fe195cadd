// The parallel loop's team: every iteration once, loops inside iterations and
// from several threads at once, exceptions, and the thread count the process
// is allowed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

#include "numeric/parallel.h"

using namespace orvo;

// Loops are run on a team whose size setParallelThreads sets for the whole process, and atomic
// counters record what the iterations did. Because that setting outlives a test, each test that
// changes it ends by passing 0, which gives the choice back to the default. The affinity test also
// changes the process environment and its own thread's CPU mask.
TEST(ParallelTeam, EveryIterationRunsOnceOverManyLoopsOfEverySize) {
    setParallelThreads(6);
    for (int64_t count : {2, 3, 7, 64, 1000}) {
        for (int round = 0; round < 50; ++round) {
            std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
            parallelFor(count, [&](int64_t i) { hits[size_t(i)].fetch_add(1); });
            for (int64_t i = 0; i < count; ++i) ASSERT_EQ(hits[size_t(i)].load(), 1) << count << " " << i;
        }
    }
    setParallelThreads(0);
}

TEST(ParallelTeam, LoopsInsideIterationsAndFromOtherThreadsComplete) {
    setParallelThreads(4);
    std::atomic<int64_t> sum{0};
    auto nested = [&] {
        // The index i * 8 + j takes each value 0 to 127 once per call, from i = 0, j = 0 to i =
        // 15, j = 7, so a lost or repeated inner iteration would normally shift the sum.
        parallelFor(16, [&](int64_t i) { parallelFor(8, [&](int64_t j) { sum.fetch_add(i * 8 + j); }); });
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) callers.emplace_back(nested);
    // The test's own thread is the fourth caller, competing with the three started above.
    nested();
    for (auto& t : callers) t.join();
    // 0 + 1 + ... + 127, four times.
    EXPECT_EQ(sum.load(), 4 * (127 * 128 / 2));
    setParallelThreads(0);
}

TEST(ParallelTeam, AnExceptionSkipsTheRestAndReachesTheCaller) {
    setParallelThreads(4);
    std::atomic<int> ran{0};
    EXPECT_THROW(parallelFor(100000,
                             [&](int64_t i) {
                                 ran.fetch_add(1);
                                 if (i == 3) throw std::runtime_error("task");
                             }),
                 std::runtime_error);
    // The count includes the throwing iteration and those already under way, so only an upper
    // limit can be checked.
    EXPECT_LT(ran.load(), 100000);
    // The team is whole afterwards.
    std::atomic<int> after{0};
    parallelFor(50, [&](int64_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 50);
    setParallelThreads(0);
}

TEST(ParallelTeam, TheDefaultFollowsTheAffinityMaskAndOmpNumThreads) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    // The skip comes before the mask is changed, so there is nothing to restore.
    if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "one CPU";
    cpu_set_t two;
    CPU_ZERO(&two);
    // The two CPUs are picked from the saved mask, since the process may not be allowed to use
    // CPUs 0 and 1.
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
        if (CPU_ISSET(c, &saved)) CPU_SET(c, &two), ++n;
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    ::unsetenv("OMP_NUM_THREADS");
    EXPECT_LE(defaultParallelThreads(), 2);
    ::setenv("OMP_NUM_THREADS", "1", 1);
    EXPECT_EQ(defaultParallelThreads(), 1);
    ::setenv("OMP_NUM_THREADS", "not a number", 1);
    // Text that is no number must leave the count between 1 and the two CPUs of the mask.
    EXPECT_LE(defaultParallelThreads(), 2);
    EXPECT_GE(defaultParallelThreads(), 1);
    ::unsetenv("OMP_NUM_THREADS");
    // The full mask is put back before later tests start threads, which would inherit the narrow
    // one.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    setParallelThreads(3);
    EXPECT_EQ(parallelThreads(), 3);
    setParallelThreads(0);
    EXPECT_GE(parallelThreads(), 1);
}

TEST(ParallelTeam, SmallWorkRunsOnTheCallingThread) {
    setParallelThreads(4);
    const auto self = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    // The work given is one below kParallelMinWork, the largest amount that must stay on the
    // caller despite a team of 4.
    parallelForWork(64, kParallelMinWork - 1, [&](int64_t) {
        if (std::this_thread::get_id() != self) elsewhere.fetch_add(1);
    });
    EXPECT_EQ(elsewhere.load(), 0);
    setParallelThreads(0);
}
