// WaveStatsGroup, which Orvo_Stats runs over sets side by side, against
// WaveStats and WaveStats_Weighted one set at a time: bit for bit, for every
// group size, both layouts (contiguous columns, rows across columns), with
// and without limits and weights, over values and weights that must not
// count.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "numeric/statistics.h"

using namespace orvo;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(WaveStatsGroup, SetsSideBySideGiveTheScalarResultsBitForBit) {
    std::mt19937 gen(3);
    std::normal_distribution<float> normal(-2.0f, 5.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const double noLimit = std::numeric_limits<double>::infinity();
    struct Case {
        int64_t n;
        int sets;
        bool columns, weighted;
        double lo, hi;
    };
    std::vector<Case> cases;
    for (int64_t n : {0, 1, 2, 7, 1037})
        for (int sets = 1; sets <= kWaveStatsGroup; ++sets)
            for (bool columns : {true, false})
                for (bool weighted : {false, true})
                    for (double limit : {noLimit, 4.5}) cases.push_back({n, sets, columns, weighted, -limit * 2 / 3, limit});
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.n << " values, " << t.sets << " sets, columns " << t.columns
                                        << ", weighted " << t.weighted << ", limits " << t.lo << " " << t.hi);
        // Set j: column j of an n-row matrix, or row j + 1 of a matrix of
        // sets + 3 rows.
        const int64_t n = t.n, R = t.columns ? n : t.sets + 3;
        std::vector<float> v(size_t(std::max<int64_t>(R * (t.columns ? t.sets : n), 1))), wt(v.size());
        for (float& x : v) {
            const float u = unit(gen);
            x = u < 0.04f ? nan : u < 0.06f ? inf : u < 0.07f ? -inf : u < 0.08f ? -0.0f : u < 0.1f ? 4.5f : normal(gen);
        }
        for (float& x : wt) {
            const float u = unit(gen);
            x = u < 0.03f ? nan : u < 0.05f ? 0.0f : u < 0.06f ? -1.0f : u < 0.07f ? 1e-45f : u < 0.075f ? inf : unit(gen) * 3;
        }
        // One set of equal values: a deviation of 0.
        if (n > 0 && t.sets > 2)
            for (int64_t i = 0; i < n; ++i) v[size_t(t.columns ? 2 * R + i : 3 + i * R)] = 1.25f;
        std::vector<const float*> first, weights;
        for (int j = 0; j < t.sets; ++j) {
            first.push_back(v.data() + (t.columns ? j * R : j + 1));
            weights.push_back(wt.data() + (t.columns ? j * R : j + 1));
        }
        std::vector<DescriptiveStats> got(first.size());
        WaveStatsGroup(first.data(), t.weighted ? weights.data() : nullptr, t.columns ? 1 : R, n, t.sets, t.lo, t.hi,
                       true, true, true, got.data());
        for (int j = 0; j < t.sets; ++j) {
            DescriptiveStats want;
            const StatsSlice slice = t.columns ? columnSlice(R, j, 0, n) : rowSlice(R, n, j + 1, 0, R - 1);
            if (t.weighted)
                WaveStats_Weighted(v.data(), wt.data(), slice, t.lo, t.hi, true, true, true, &want);
            else
                WaveStats(v.data(), slice, t.lo, t.hi, true, true, &want);
            const DescriptiveStats& g = got[size_t(j)];
            EXPECT_EQ(g.n, want.n) << "set " << j;
            if (t.weighted) {
                EXPECT_EQ(std::memcmp(&g.weightSum, &want.weightSum, sizeof(double)), 0) << "set " << j;
            }
            for (auto [a, b, what] : {std::tuple{g.mean, want.mean, "mean"}, {g.sd, want.sd, "sd"},
                                      {g.rms, want.rms, "rms"}, {g.skew, want.skew, "skew"}, {g.kurt, want.kurt, "kurt"}})
                EXPECT_TRUE(sameBits(a, b)) << "set " << j << " " << what << ": " << a << " vs " << b;
        }
    }
}
