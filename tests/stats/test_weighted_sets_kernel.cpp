// The set kernel of Orvo_StatsRows and Orvo_StatsColumns run four sets to a
// vector against the same sets one at a time: bit for bit, for every group
// size, both layouts, with and without (averaged) weights, and values and
// weights that must not count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "stats/weighted_sets.h"

using namespace orvo;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(WeightedSetsKernel, VectorsOfSetsGiveTheScalarResultsBitForBit) {
    std::mt19937 gen(11);
    std::normal_distribution<float> normal(3.0f, 2.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int64_t rows = 203;
    for (int64_t sets : {1, 3, 4, 5, 16, 17, 37}) {
        for (bool perColumn : {true, false}) {
            for (int weighting = 0; weighting < 3; ++weighting) {
                SCOPED_TRACE(testing::Message() << sets << " sets, per column " << perColumn << ", weighting "
                                                << weighting);
                const int64_t R = perColumn ? rows : sets, C = perColumn ? sets : rows;
                std::vector<float> v(size_t(R * C)), w(size_t(2 * R * C));
                for (float& x : v) {
                    const float u = unit(gen);
                    x = u < 0.05f ? nan : (u < 0.07f ? inf : normal(gen));
                }
                for (float& x : w) {
                    const float u = unit(gen);
                    x = u < 0.03f ? nan : (u < 0.05f ? 0.0f : (u < 0.06f ? 1e-45f : (u < 0.08f ? -0.5f : unit(gen) * 4)));
                }
                const float* w1 = weighting > 0 ? w.data() : nullptr;
                const float* w2 = weighting > 1 ? w.data() + R * C : nullptr;
                const int64_t n = perColumn ? R : C, stride = perColumn ? 1 : R, setStride = perColumn ? R : 1;
                std::vector<float> a(size_t(3 * sets), -7.0f), b(size_t(3 * sets), -7.0f);
                doWeightedSetStatsGroup(v.data(), w1, w2, n, stride, sets, setStride, a.data(), sets, true);
                doWeightedSetStatsGroup(v.data(), w1, w2, n, stride, sets, setStride, b.data(), sets, false);
                for (size_t k = 0; k < a.size(); ++k) ASSERT_TRUE(sameBits(a[k], b[k])) << k << ": " << a[k] << " vs " << b[k];
            }
        }
    }
}

TEST(WeightedSetsKernel, ASetWithNothingCountedIsLeftAsItWas) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Three columns of four rows: the middle one all NaN.
    const std::vector<float> v = {1, 2, 3, 4, nan, nan, nan, nan, 2, 2, 2, 2};
    std::vector<float> out(9, -7.0f);
    doWeightedSetStatsGroup(v.data(), nullptr, nullptr, 4, 1, 3, 4, out.data(), 3, true);
    EXPECT_FLOAT_EQ(out[0], 2.5f);
    EXPECT_FLOAT_EQ(out[3], std::sqrt(5.0f / 3.0f));   // sample SD of 1..4
    EXPECT_EQ(out[6], 4.0f);
    EXPECT_EQ(out[1], -7.0f);
    EXPECT_EQ(out[4], -7.0f);
    EXPECT_EQ(out[7], -7.0f);
    EXPECT_EQ(out[2], 2.0f);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_EQ(out[8], 4.0f);
}
