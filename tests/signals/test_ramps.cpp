// Orvo_RampOnOff through command scripts: Hann ramps against their closed form.
#include "tests/signals/signals_fixture.h"

namespace orvo::test {
namespace {

using Ramps = SignalTest;

// Zero at n = 0 and 1 only at n = u, one step past the ramp, so the last ramped row stays just
// below 1. For u = 20, row 10 gives 0.5 and row 19 about 0.994.
double hannRise(int n, int u) { return 0.5 * (1 - std::cos(M_PI * n / u)); }

// Every column of x (rows r) is ones ramped over u onset and w offset samples.
void expectRamped(const std::vector<double>& x, int r, int u, int w) {
    // Columns lie one after another in storage, so row n of column c is at c * r + n; further
    // dimensions simply count as more columns.
    for (size_t c = 0; c < x.size() / size_t(r); ++c)
        for (int n = 0; n < r; ++n) {
            double want = 1;
            if (n < u) want = hannRise(n, u);
            // Mirrored from the last row, which is therefore exactly 0. With u or w at 0 neither
            // condition holds, so hannRise never divides by zero.
            if (n >= r - w) want = hannRise(r - 1 - n, w);
            ASSERT_NEAR(x[c * size_t(r) + size_t(n)], want, 1e-6) << "column " << c << " row " << n;
        }
}

TEST_F(Ramps, HannRampsAtBothEndsOfEveryColumn) {
    makeWave("sig", {2000, 2, 2}, std::vector<float>(8000, 1.0f));
    ok("SetScale/P x 0, 1/44100, \"s\", sig");
    ok("Orvo_RampOnOff 10, 5, sig");
    const auto x = values("sig");
    EXPECT_EQ(x[0], 0);
    EXPECT_EQ(x[1999], 0);
    EXPECT_NEAR(x[220], hannRise(220, 441), 1e-7);   // the midpoint of the onset
    expectRamped(x, 2000, 441, 221);                 // trunc(5 / 1000 * 44100 + 0.5) = 221
}

TEST_F(Ramps, RampsLongerThanTheSignalAreShortenedInProportion) {
    makeWave("sig", {100}, std::vector<float>(100, 1.0f));
    // A step of 1 ms makes one sample per millisecond, so both ramps ask for 80 of the 100
    // samples.
    ok("SetScale/P x 0, 0.001, \"s\", sig");
    ok("Orvo_RampOnOff 80, 80, sig");
    // The percentage is 100 / (80 + 80 + 1) = 62.1. The ramps are printed in milliseconds, the
    // source length in seconds.
    EXPECT_TRUE(historyHas("Orvo_RampOnOff: onset (80.0) or offset (80.0) ramps shortened (62.1 %) because they "
                           "are longer than the source (0.1)."))
        << history();
    expectRamped(values("sig"), 100, 49, 49);   // trunc(80 * 100 / 161)
}

TEST_F(Ramps, ZeroNegativeAndNaNTimesLeaveTheSignal) {
    makeWave("sig", {50}, std::vector<float>(50, 1.0f));
    ok("SetScale/P x 0, 0.001, \"s\", sig");
    // All three pairs run on the same wave, so a change made by one would also show in the next.
    for (const char* times : {"0, 0", "-5, -1", "NaN, NaN"}) {
        ok(std::string("Orvo_RampOnOff ") + times + ", sig");
        expectRamped(values("sig"), 50, 0, 0);
    }
}

TEST_F(Ramps, IntoACopy) {
    makeWave("sig", {300, 2}, std::vector<float>(600, 1.0f));
    ok("SetScale/P x 0.5, 0.001, \"s\", sig; SetScale/P y 0, 1, \"ear\", sig; SetScale d 0, 0, \"Pa\", sig");
    ok("Orvo_RampOnOff/DEST 20, 10, sig");
    expectRamped(values("sig_ramped"), 300, 20, 10);
    // The input must still be all ones here: the /DEST=sig call below ramps this same wave, and an
    // earlier ramp would multiply into its result.
    expectRamped(values("sig"), 300, 0, 0);
    EXPECT_EQ(num("DimOffset(sig_ramped, 0)"), 0.5);
    EXPECT_EQ(num("DimDelta(sig_ramped, 0)"), 0.001);
    EXPECT_EQ(columns("sig_ramped"), 2);
    EXPECT_EQ(text("WaveUnits(sig_ramped, 0)"), "s");
    EXPECT_EQ(text("WaveUnits(sig_ramped, 1)"), "ear");
    EXPECT_EQ(text("WaveUnits(sig_ramped, -1)"), "Pa");
    ok("Orvo_RampOnOff/DEST=other 20, 10, sig");
    expectRamped(values("other"), 300, 20, 10);
    // A copy named like the input equals ramping in place.
    ok("Orvo_RampOnOff/DEST=sig 20, 10, sig");
    expectRamped(values("sig"), 300, 20, 10);
    EXPECT_EQ(num("DimOffset(sig, 0)"), 0.5);
    EXPECT_EQ(text("WaveUnits(sig, 1)"), "ear");
}

TEST_F(Ramps, RefusedInputs) {
    // Each wave breaks one rule: double precision gives 10002, a step of a whole second or a
    // negative step gives 10004, and a name with no wave gives 2.
    ok("Make/O/N=10/D dbl; Make/O/N=10 slow, back");
    ok("SetScale/P x 0, 1, \"s\", slow; SetScale/P x 0, -0.001, \"s\", back");
    EXPECT_EQ(run("Orvo_RampOnOff 1, 1, dbl"), 10002);
    EXPECT_EQ(run("Orvo_RampOnOff 1, 1, slow"), 10004);
    EXPECT_EQ(run("Orvo_RampOnOff 1, 1, back"), 10004);
    EXPECT_EQ(run("Orvo_RampOnOff 1, 1, nothing"), 2);
}

}  // namespace
}  // namespace orvo::test
