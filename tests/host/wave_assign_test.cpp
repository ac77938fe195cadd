// Large wave assignments evaluate into a second block and swap it in: the
// results, a failure part way, and the kept block passing between waves.
#include <gtest/gtest.h>

#include <vector>

#include "tests/host/fixture.h"

namespace {

class LargeAssignment : public orvo::test::DummyHostTest {};

constexpr int kN = 1 << 20;  // 4 MB of floats: above the size that swaps

TEST_F(LargeAssignment, ReadsTheOldValuesAndWritesEveryElement) {
    ok("Make/N=1048576 w = p; w = w * 2 + 1; w = w + 0.5");
    const auto w = values("w");
    ASSERT_EQ(w.size(), size_t(kN));
    for (int i = 0; i < kN; i += 997) ASSERT_EQ(w[size_t(i)], 2.0f * float(i) + 1.5f) << i;
    EXPECT_EQ(w[size_t(kN - 1)], 2.0f * float(kN - 1) + 1.5f);
}

TEST_F(LargeAssignment, AFailurePartWayLeavesTheWaveAsItWas) {
    ok("Make/N=1048576 w = p; Make/N=600000 v = 7");
    EXPECT_NE(run("w = v[p]"), 0);
    const auto w = values("w");
    ASSERT_EQ(w.size(), size_t(kN));
    for (int i = 0; i < kN; i += 991) ASSERT_EQ(w[size_t(i)], float(i)) << i;
    // The block the failed call wrote into is used again.
    ok("w = w + v[mod(p, 600000)]");
    const auto w2 = values("w");
    for (int i = 0; i < kN; i += 991) ASSERT_EQ(w2[size_t(i)], float(i) + 7) << i;
}

TEST_F(LargeAssignment, TheKeptBlockServesAnotherWaveWithoutTouchingTheFirst) {
    ok("Make/N=1048576 a = p; Make/N=1048576 b = -p; a = a + 1; b = b - 1; Make/D/N=524288 c = 3; c = c * p");
    const auto a = values("a"), b = values("b"), c = values("c");
    for (int i = 0; i < kN; i += 1009) {
        ASSERT_EQ(a[size_t(i)], float(i) + 1) << i;
        ASSERT_EQ(b[size_t(i)], -float(i) - 1) << i;
    }
    for (int i = 0; i < kN / 2; i += 1009) ASSERT_EQ(c[size_t(i)], 3.0 * i) << i;
}

}  // namespace
