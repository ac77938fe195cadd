// Ctrl-C during long operations: the kernels stop within a bounded amount
// of work, the call fails with the abort code, its destinations are removed
// and its inputs are left as they were; work written into an input in place
// runs to its end instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "numeric/parallel.h"
#include "tests/support/orvo_test.h"

namespace {

using Clock = std::chrono::steady_clock;

class Abort : public orvo::test::HostTest {
protected:
    void TearDown() override {
        orvo::setParallelThreads(0);
        HostTest::TearDown();
    }
    // Runs `command`, asking to abort `afterMs` into it; returns its code and
    // the time from the request to the command's return.
    int runInterrupted(const std::string& command, int afterMs, double& latencyMs) {
        Clock::time_point asked;
        std::thread interrupter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
            asked = Clock::now();
            host->setAbort(true);
        });
        int rc = run(command);
        Clock::time_point done = Clock::now();
        interrupter.join();
        latencyMs = std::chrono::duration<double, std::milli>(done - asked).count();
        return rc;
    }
    void makeSignal(int seconds, int channels) {
        ok("Variable fs = 48000\n"
           "Make/O/N=(" + std::to_string(seconds) + "*fs, 2) sig\n"
           "SetScale/P x 0, 1/fs, \"s\", sig\n"
           "sig = 0.02 * sin(2*pi*500*x + q)\n"
           "Orvo_FilterCenterFreqs 100, 8000, " + std::to_string(channels) + ", cfs\n"
           "Orvo_FilterBankBiquadCoefs fs, cfs, coefs\n"
           "Variable before = sum(sig)\n"
           "Make/O/N=3 bank = 1");      // an older wave the call replaces
    }
};

TEST_F(Abort, AFilterBankCallStopsRemovesItsOutputAndKeepsItsInput) {
    makeSignal(30, 64);
    for (int threads : {1, 0}) {
        orvo::setParallelThreads(threads);
        ok("Make/O/N=3 bank = 1");
        double latency = 0;
        // The call takes well over a second on one thread, a few hundred ms on all.
        int rc = runInterrupted("Orvo_FilterBankBiquad/D=delays/DEST=bank cfs, coefs, sig", 30, latency);
        ASSERT_EQ(rc, HOST_ABORTED) << host->lastError();
        EXPECT_EQ(host->lastError(), "error 3003 at <test>:1: Orvo_FilterBankBiquad: aborted by the user; its "
                                     "destination waves were removed");
        EXPECT_EQ(host->wave("bank"), nullptr);
        EXPECT_EQ(host->wave("delays"), nullptr);
        ok("Variable after = sum(sig)");
        EXPECT_EQ(var("after"), var("before"));
        // Generous, for sanitizer builds on a loaded machine: the polls come
        // every 65536 samples of a lane group (a few ms); the figure is recorded.
        EXPECT_LT(latency, 5000.0) << "threads " << threads;
        std::printf("abort latency, filter bank of 64 channels x 2 ears on %s: %.1f ms\n",
                    threads == 1 ? "1 thread" : "all threads", latency);
        RecordProperty(threads == 1 ? "latency_ms_one_thread" : "latency_ms_all_threads", std::to_string(latency));
        // The session goes on: the same call without an abort completes.
    }
    orvo::setParallelThreads(0);
    ok("Orvo_FilterBankBiquad/DEST=bank cfs, coefs, sig");
    EXPECT_EQ(static_cast<double>(values("bank").size()), 30.0 * 48000 * 64 * 2);
}

TEST_F(Abort, QuartilesStopBeforeTheirSort) {
    ok("Make/O/N=(40000000) big = sin(p) + p*1e-9");
    double latency = 0;
    int rc = runInterrupted("Orvo_StatsQuartiles/W=quarts big", 20, latency);
    ASSERT_EQ(rc, HOST_ABORTED) << host->lastError();
    EXPECT_EQ(host->wave("quarts"), nullptr);
    EXPECT_FALSE(host->hasVariable("V_median"));
    EXPECT_LT(latency, 1000.0);
}

TEST_F(Abort, ASweepStoppedBeforeItsOutputsLeavesTheirWaves) {
    orvo::setParallelThreads(1);   // 10^8 samples then take well over a second
    ok("Make/O sweep = {1, 2, 3}; Make/O inverse = {4, 5}");
    const std::string sweepBefore = describeWave("sweep"), inverseBefore = describeWave("inverse");
    double latency = 0;
    int rc = runInterrupted("Orvo_SignalSweep/PNTS=1e8/RAMP={1e300}/INV=inverse 48000, 20, 20000, sweep", 20, latency);
    ASSERT_EQ(rc, HOST_ABORTED) << host->lastError();
    // Stopped with its samples: neither output replaced its wave.
    EXPECT_EQ(describeWave("sweep"), sweepBefore);
    EXPECT_EQ(describeWave("inverse"), inverseBefore);
}

TEST_F(Abort, WorkInPlaceRunsToItsEndAndTheNextCommandStops) {
    orvo::setParallelThreads(1);
    const int rows = 200, cols = 500000;
    ok("Make/O/N=(" + std::to_string(rows) + ", " + std::to_string(cols) + ") m = mod(p * 7 + q, 199) + 1");
    double latency = 0;
    int rc = runInterrupted("Orvo_Normalize/R m\nVariable next = 1", 20, latency);
    EXPECT_EQ(rc, HOST_ABORTED);
    EXPECT_EQ(host->lastError(), "error 3003 at <test>:2: aborted by the user");
    EXPECT_FALSE(host->hasVariable("next"));
    // Every column was normalised to a maximum of 1: none was skipped.
    BCInt offset = 0;
    waveHndl m = host->wave("m");
    ASSERT_EQ(MDAccessNumericWaveData(m, 0, &offset), 0);
    const float* v = reinterpret_cast<const float*>(reinterpret_cast<char*>(*m) + offset);
    int wrong = 0;
    for (int c = 0; c < cols; ++c) {
        float top = 0;
        for (int r = 0; r < rows; ++r) top = std::max(top, v[c * rows + r]);
        wrong += top != 1.0f;
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
