// WaveStatsGroup, which Orvo_Stats runs over sets side by side, against
// WaveStats one set at a time: bit for bit, for every group size, both
// layouts (contiguous columns, rows across columns), with and without
// limits, skewness and kurtosis, over values that must not count.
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
    struct Limits {
        double lo, hi;
    };
    for (int64_t n : {0, 1, 2, 7, 1037}) {
        for (int sets = 1; sets <= kWaveStatsGroup; ++sets) {
            for (bool columns : {true, false}) {
                for (Limits lim : {Limits{-noLimit, noLimit}, Limits{-3.0, 4.5}}) {
                    SCOPED_TRACE(testing::Message() << n << " values, " << sets << " sets, columns " << columns
                                                    << ", limits " << lim.lo << " " << lim.hi);
                    // Set j: column j of an n-row matrix, or row j of a
                    // matrix of sets + 3 rows (three more rows around).
                    const int64_t R = columns ? n : sets + 3;
                    std::vector<float> v(size_t(std::max<int64_t>(R * (columns ? sets : n), 1)));
                    for (float& x : v) {
                        const float u = unit(gen);
                        x = u < 0.04f ? nan : u < 0.06f ? inf : u < 0.07f ? -inf : u < 0.08f ? -0.0f
                            : u < 0.1f ? 4.5f : normal(gen);
                    }
                    // One set of equal values: a deviation of 0.
                    if (n > 0 && sets > 2)
                        for (int64_t i = 0; i < n; ++i) v[size_t(columns ? 2 * R + i : 2 + 1 + i * R)] = 1.25f;
                    std::vector<const float*> first(static_cast<size_t>(sets));
                    for (int j = 0; j < sets; ++j) first[size_t(j)] = v.data() + (columns ? j * R : j + 1);
                    const int64_t stride = columns ? 1 : R;
                    std::vector<DescriptiveStats> got(static_cast<size_t>(sets));
                    WaveStatsGroup(first.data(), stride, n, sets, lim.lo, lim.hi, true, true, got.data());
                    for (int j = 0; j < sets; ++j) {
                        DescriptiveStats want;
                        const StatsSlice slice = columns ? columnSlice(R, j, 0, n)
                                                         : rowSlice(R, n, j + 1, 0, R - 1);
                        WaveStats(v.data(), slice, lim.lo, lim.hi, true, true, &want);
                        const DescriptiveStats& g = got[size_t(j)];
                        EXPECT_EQ(g.n, want.n) << "set " << j;
                        for (auto [a, b, what] : {std::tuple{g.mean, want.mean, "mean"}, {g.sd, want.sd, "sd"},
                                                  {g.rms, want.rms, "rms"}, {g.skew, want.skew, "skew"},
                                                  {g.kurt, want.kurt, "kurt"}})
                            EXPECT_TRUE(sameBits(a, b)) << "set " << j << " " << what << ": " << a << " vs " << b;
                    }
                }
            }
        }
    }
}
