// Statistics kernels against closed forms, hand computations and numpy/scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/statistics.h"
#include "tests/support/reference.h"

namespace orvo {
namespace {

using test::pyList;
using test::pythonValues;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

std::vector<double> toDouble(const std::vector<float>& v) { return {v.begin(), v.end()}; }

// Uniform random floats with a few NaN and infinities mixed in.
std::vector<float> randomValues(size_t n, unsigned seed, bool specials) {
    std::mt19937 gen(seed);
    // Normal with mean 3 and deviation 2, so about 7 values in 100 are negative.
    std::normal_distribution<float> dist(3.0f, 2.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    if (specials) {
        // NaN goes to indices 7, 20, 33 and so on; infinities go to 11, 40, 69, positive at odd
        // indices and negative at even ones. The two series meet at 98, where the infinity written
        // second replaces the NaN. Counts of the non-NaN values depend on this order.
        for (size_t i = 7; i < n; i += 13) v[i] = NaN;
        for (size_t i = 11; i < n; i += 29) v[i] = (i % 2) ? Inf : -Inf;
    }
    return v;
}

std::vector<float> randomWeights(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    // About one weight in eleven falls at or below zero, and the loop below adds NaN at 5, 22, 39
    // and so on. Tests that need positive weights have to repair them first.
    std::uniform_real_distribution<float> dist(-0.2f, 2.0f);  // some non-positive
    std::vector<float> w(n);
    for (auto& x : w) x = dist(gen);
    for (size_t i = 5; i < n; i += 17) w[i] = NaN;
    return w;
}

// ---------------------------------------------------------------------------
// WaveStats

TEST(WaveStats, OneTwoThreeHasClosedFormMomentsAndLimitsAreExclusive) {
    std::vector<float> v{1, 2, 3};
    DescriptiveStats s;
    WaveStats(v.data(), wholeSlice(3), -INFINITY, INFINITY, false, false, &s);
    EXPECT_EQ(s.n, 3);
    EXPECT_FLOAT_EQ(s.mean, 2);
    // The deviation divides by n, not n - 1: the squares about the mean 2 add up to 2, and 2 / 3
    // is the variance. The rms is taken about zero: (1 + 4 + 9) / 3.
    EXPECT_FLOAT_EQ(s.sd, std::sqrt(2.0f / 3));
    EXPECT_FLOAT_EQ(s.rms, std::sqrt(14.0f / 3));

    // With limits 1 and 3 the values equal to a limit are left out, so 2 alone remains.
    WaveStats(v.data(), wholeSlice(3), 1, 3, false, false, &s);
    EXPECT_EQ(s.n, 1);
    EXPECT_FLOAT_EQ(s.mean, 2);
}

TEST(WaveStats, MatchesNumpyAndScipyOverAColumnRangeWithNaNAndInfinities) {
    const int64_t rows = 400, cols = 3;
    auto v = randomValues(rows * cols, 1, true);
    // Column 1, rows 20 .. 349, limits -1 < v < 8.
    DescriptiveStats s;
    // The end row 350 is exclusive, so 330 rows are read before the limits and the finite test
    // remove some.
    WaveStats(v.data(), columnSlice(rows, 1, 20, 350), -1, 8, true, true, &s);
    // The data is column-major with 400 rows, so numpy's row-major reshape(3, 400) puts column 1
    // at index 1. std, skew and kurtosis keep scipy's and numpy's defaults: division by n, and
    // kurtosis less 3.
    auto ref = pythonValues(
        "import numpy as np, scipy.stats as st\n"
        "v = np.array(" + pyList(toDouble(v)) + ", dtype=np.float32).reshape(3, 400)[1, 20:350]\n"
        "v = v[np.isfinite(v) & (v > -1) & (v < 8)].astype(np.float64)\n"
        "print(len(v), v.mean(), v.std(), np.sqrt((v*v).mean()), st.skew(v), st.kurtosis(v))\n");
    ASSERT_EQ(ref.size(), 6u);
    EXPECT_EQ(s.n, int64_t(ref[0]));
    EXPECT_NEAR(s.mean, ref[1], 1e-5);
    EXPECT_NEAR(s.sd, ref[2], 1e-5);
    EXPECT_NEAR(s.rms, ref[3], 1e-5);
    // The third and fourth powers magnify rounding, hence the wider tolerance for skew and
    // kurtosis.
    EXPECT_NEAR(s.skew, ref[4], 1e-4);
    EXPECT_NEAR(s.kurt, ref[5], 1e-4);
}

TEST(WaveStats, RowModeReadsAcrossColumnsAndGuardsRowsOutsideTheInclusiveRange) {
    // 4 rows x 3 columns, column-major: row 2 is 3, 30, 300.
    std::vector<float> v{1, 2, 3, 4, 10, 20, 30, 40, 100, 200, 300, 400};
    DescriptiveStats s;
    // The arguments are 4 rows, 3 columns, row 2 and the permitted rows 1 to 2. The mean is (3 +
    // 30 + 300) / 3 = 111.
    WaveStats(v.data(), rowSlice(4, 3, 2, 1, 2), -INFINITY, INFINITY, true, false, &s);
    EXPECT_EQ(s.n, 3);
    EXPECT_FLOAT_EQ(s.mean, 111);

    // Rows 0 and 3 exist in the matrix but lie outside the permitted 1 to 2; -1 and 7 lie outside
    // the matrix as well.
    struct Case { int64_t row; } guarded[] = {{0}, {3}, {-1}, {7}};
    for (auto c : guarded) {
        DescriptiveStats g;
        WaveStats(v.data(), rowSlice(4, 3, c.row, 1, 2), -INFINITY, INFINITY, true, true, &g);
        // A count of -1 marks a refused row, which keeps it apart from a count of 0 for a
        // permitted slice without usable values.
        EXPECT_EQ(g.n, -1) << c.row;
        EXPECT_TRUE(std::isnan(g.mean) && std::isnan(g.sd) && std::isnan(g.rms));
        EXPECT_TRUE(std::isnan(g.skew) && std::isnan(g.kurt));
    }
}

TEST(WaveStats, EmptyAndConstantInput) {
    std::vector<float> none{NaN, Inf, -Inf};
    DescriptiveStats s;
    WaveStats(none.data(), wholeSlice(3), -INFINITY, INFINITY, true, true, &s);
    EXPECT_EQ(s.n, 0);
    EXPECT_TRUE(std::isnan(s.mean) && std::isnan(s.sd) && std::isnan(s.rms) && std::isnan(s.skew));

    // Rounding must not leave a constant's variance negative (a NaN deviation).
    for (float value : {0.1f, 0.3f, 1.0f / 3, 7.7f, -1e4f}) {
        std::vector<float> c(1000, value);
        WaveStats(c.data(), wholeSlice(1000), -INFINITY, INFINITY, false, false, &s);
        EXPECT_FALSE(std::isnan(s.sd)) << value;
        // Values such as 0.1 are not exact in binary, so the deviation may come out slightly above
        // zero. It is bounded relative to the value and not required to be 0.
        EXPECT_LE(s.sd, 1e-6f * std::fabs(value)) << value;
        EXPECT_FLOAT_EQ(s.mean, value);
    }

    // A column range past the matrix reads only the column.
    std::vector<float> v{1, 2, 3};
    // Rows -5 to 99 are clipped to 0 to 3. Without the clipping the slice would read memory before
    // and after the vector.
    WaveStats(v.data(), columnSlice(3, 0, -5, 99), -INFINITY, INFINITY, false, false, &s);
    EXPECT_EQ(s.n, 3);
}

// ---------------------------------------------------------------------------
// WaveStats_Weighted

// ---------------------------------------------------------------------------
// WeightedMoments

TEST(WeightedMoments, RunningUpdateMatchesTheTwoPassWeightedMomentsFromNumpy) {
    const int64_t n = 400;
    auto v = randomValues(n, 21, false);
    std::vector<float> w = randomWeights(n, 22);
    // NaN weights become 0.5 and the rest at least 0.01, so no pair is dropped and m.n can be
    // compared with the full length.
    for (auto& x : w) x = std::isnan(x) ? 0.5f : std::fabs(x) + 0.01f;   // positive, as frequencies
    WeightedMoments m;
    // One pair is added at a time and the mean moves along, while numpy first finds the mean and
    // then the squares about it. Agreement shows that the update does not drift over 400 steps.
    for (int64_t i = 0; i < n; ++i) m.add(v[i], w[i]);
    // The sample variance scales by n / (n - 1) with n the number of pairs, not the sum of
    // weights.
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(toDouble(v)) + ")\n"
        "w = np.array(" + pyList(toDouble(w)) + ")\n"
        "W = w.sum(); m = np.average(v, weights=w); var = np.average((v - m)**2, weights=w)\n"
        "print(W, m, var, var * len(v) / (len(v) - 1))\n");
    ASSERT_EQ(ref.size(), 4u);
    EXPECT_EQ(m.n, n);
    // The moments are kept in double, so the relative bounds can be far tighter than for the float
    // fields of DescriptiveStats.
    EXPECT_NEAR(m.W, ref[0], 1e-12 * ref[0]);
    EXPECT_NEAR(m.mean, ref[1], 1e-12 * std::fabs(ref[1]));
    EXPECT_NEAR(m.variance(), ref[2], 1e-11 * ref[2]);
    EXPECT_NEAR(m.sampleVariance(), ref[3], 1e-11 * ref[3]);
    EXPECT_NEAR(m.sampleSD(), std::sqrt(ref[3]), 1e-11 * std::sqrt(ref[3]));
}

TEST(WeightedMoments, TwoEqualPairsHaveTheirClosedForm) {
    // 1 and 3 of weight 2 each: mean 2, S = 2*1 + 2*1 = 4, W = 4.
    WeightedMoments m;
    m.add(1, 2);
    m.add(3, 2);
    EXPECT_EQ(m.W, 4);
    EXPECT_EQ(m.mean, 2);
    EXPECT_EQ(m.S, 4);
    EXPECT_EQ(m.variance(), 1);
    // The variance is S / W = 1, and the factor for two pairs is 2 / (2 - 1), which gives 2.
    EXPECT_EQ(m.sampleVariance(), 2);
    // Before the first add the mean is 0, but the variance is NaN because there is no weight to
    // divide by.
    WeightedMoments none;
    EXPECT_EQ(none.mean, 0);
    EXPECT_TRUE(std::isnan(none.variance()));
}

TEST(WaveStatsWeighted, MatchesWeightedMomentsFromNumpy) {
    const int64_t n = 500;
    auto v = randomValues(n, 2, true);
    auto w = randomWeights(n, 3);
    DescriptiveStats s;
    // The limits 0 and 7 are exclusive here too. Pairs with a weight that is zero, negative or NaN
    // do not count, which the reference gets from w > 0, a comparison that is false for NaN.
    WaveStats_Weighted(v.data(), w.data(), wholeSlice(n), 0, 7, true, true, true, &s);
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(toDouble(v)) + ", dtype=np.float64)\n"
        "w = np.array(" + pyList(toDouble(w)) + ", dtype=np.float64)\n"
        "k = np.isfinite(v) & (v > 0) & (v < 7) & (w > 0)\n"
        "v, w = v[k], w[k]; W = w.sum(); m = (w*v).sum()/W\n"
        "sd = np.sqrt((w*(v-m)**2).sum()/W); z = (v-m)/sd\n"
        "print(len(v), W, m, sd, np.sqrt((w*v*v).sum()/W), (w*z**3).sum()/W, (w*z**4).sum()/W - 3)\n");
    ASSERT_EQ(ref.size(), 7u);
    EXPECT_EQ(s.n, int64_t(ref[0]));
    // The weight sum is held to a relative 1e-9, tighter than float could store, so it has to be
    // accumulated and returned in double.
    EXPECT_NEAR(s.weightSum, ref[1], 1e-9 * ref[1]);
    EXPECT_NEAR(s.mean, ref[2], 1e-5);
    EXPECT_NEAR(s.sd, ref[3], 1e-5);
    EXPECT_NEAR(s.rms, ref[4], 1e-5);
    EXPECT_NEAR(s.skew, ref[5], 1e-4);
    EXPECT_NEAR(s.kurt, ref[6], 1e-4);
}

// A common factor in the weights cancels from the weighted moments, so 2.5 must leave the
// statistics alone and show up in the weight sum alone: 300 * 2.5 = 750.
TEST(WaveStatsWeighted, EqualWeightsGiveTheUnweightedStatistics) {
    auto v = randomValues(300, 4, false);
    std::vector<float> w(300, 2.5f);
    DescriptiveStats a, b;
    WaveStats(v.data(), wholeSlice(300), -INFINITY, INFINITY, true, true, &a);
    WaveStats_Weighted(v.data(), w.data(), wholeSlice(300), -INFINITY, INFINITY, true, true, true, &b);
    EXPECT_EQ(b.n, a.n);
    EXPECT_DOUBLE_EQ(b.weightSum, 750);
    EXPECT_NEAR(b.mean, a.mean, 1e-5);
    EXPECT_NEAR(b.sd, a.sd, 1e-5);
    EXPECT_NEAR(b.rms, a.rms, 1e-5);
    EXPECT_NEAR(b.skew, a.skew, 1e-4);
    EXPECT_NEAR(b.kurt, a.kurt, 1e-4);
}

TEST(WaveStatsWeighted, NothingCountedGivesMeanZeroAndTheGuardKeepsTheWeightSum) {
    // Each pair fails for its own reason: weight 0, weight -1, and a NaN value with a good weight.
    std::vector<float> v{1, 2, NaN}, w{0, -1, 1};
    DescriptiveStats s;
    s.weightSum = 99;
    WaveStats_Weighted(v.data(), w.data(), wholeSlice(3), -INFINITY, INFINITY, true, true, true, &s);
    EXPECT_EQ(s.n, 0);
    // With nothing counted the weighted mean is 0, whereas WaveStats gives NaN for the same
    // situation. Callers have to look at n to tell this 0 from a real mean.
    EXPECT_EQ(s.mean, 0.0f);
    EXPECT_EQ(s.weightSum, 0.0);
    EXPECT_TRUE(std::isnan(s.sd) && std::isnan(s.rms) && std::isnan(s.skew) && std::isnan(s.kurt));

    s.weightSum = 99;
    // Row 2 lies outside the permitted rows 0 to 1. The guard sets n and the statistics but leaves
    // weightSum, so the 99 stored just before is still there.
    WaveStats_Weighted(v.data(), w.data(), rowSlice(3, 1, 2, 0, 1), -INFINITY, INFINITY, true, false,
                       false, &s);
    EXPECT_EQ(s.n, -1);
    EXPECT_TRUE(std::isnan(s.mean) && std::isnan(s.sd) && std::isnan(s.rms));
    EXPECT_EQ(s.weightSum, 99.0);
}

TEST(WaveStatsPriorMeanStdev, SampleDeviationOfPairsWithWeightsOfAtLeastOneHundredth) {
    // Three pairs remain: 4, 1 and 2 with weights 1, 2 and 0.5. The others go for a NaN value, a
    // weight of 0.009 and an infinite weight. The mean is (4 + 2 + 1) / 3.5 = 2 and the deviation
    // sqrt(3/2 * 6 / 3.5), about 1.604.
    std::vector<float> v{4, 1, 2, NaN, 9, 7}, w{1, 2, 0.5f, 1, 0.009f, Inf};
    double mean = 0, sd = 0;
    WaveStats_prior_mean_stdev(v.data(), w.data(), 6, &mean, &sd);
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array([4, 1, 2.]); w = np.array([1, 2, 0.5]); W = w.sum(); m = (w*v).sum()/W\n"
        "print(m, np.sqrt(3/2*(w*(v-m)**2).sum()/W))\n");
    EXPECT_NEAR(mean, ref[0], 1e-12);
    EXPECT_NEAR(sd, ref[1], 1e-6);

    // One pair has a mean but no sample deviation, since n - 1 is 0. With no pair at all the mean
    // is 0 and the deviation NaN.
    WaveStats_prior_mean_stdev(v.data(), w.data(), 1, &mean, &sd);
    EXPECT_EQ(mean, 4.0);
    EXPECT_TRUE(std::isnan(sd));
    WaveStats_prior_mean_stdev(v.data(), w.data(), 0, &mean, &sd);
    EXPECT_EQ(mean, 0.0);
    EXPECT_TRUE(std::isnan(sd));
}

// ---------------------------------------------------------------------------
// Quartiles

TEST(Quartiles, OrderStatisticsWithoutInterpolation) {
    // The quartiles are the sorted elements m / 4 and 3m / 4 in integer division. For 1, 2, 3, 4
    // these are elements 1 and 3, so 2 and 4, while the median of an even count averages the
    // middle pair to 2.5. Five values give elements 1, 2 and 3.
    struct Case {
        std::vector<float> v;
        float q1, median, q3;
    } cases[] = {
        {{4, 1, 3, 2}, 2, 2.5f, 4},
        {{1, 2, 3, 4, 5}, 2, 3, 4},
        {{5, NaN, 1, 3}, 1, 3, 5},                 // NaN left out
        {{Inf, 1, -Inf, 2, Inf}, 1, 2, Inf},       // infinities take part
    };
    for (auto& c : cases) {
        QuartileStats q;
        EXPECT_EQ(Quartiles(c.v.data(), wholeSlice(int64_t(c.v.size())), &q, false, 100, false), 0);
        EXPECT_EQ(q.q1, c.q1);
        EXPECT_EQ(q.median, c.median);
        EXPECT_EQ(q.q3, c.q3);
        // Looking at element 1 alone suffices, because the one case with a NaN has it there. A new
        // case with a NaN elsewhere would need a different count.
        EXPECT_EQ(q.n, int64_t(c.v.size()) - (std::isnan(c.v[1]) ? 1 : 0));
    }
}

TEST(Quartiles, FewerThanThreeValuesLeaveEveryOutputAsItWas) {
    std::vector<float> v{1, NaN, 2};
    // The odd starting values make an untouched field recognisable. Leaving out the NaN leaves two
    // values, one short of the minimum, and not even n is written.
    QuartileStats q{7, 8, 9, 10, 11};
    EXPECT_EQ(Quartiles(v.data(), wholeSlice(3), &q, true, 100, false), kQuartilesTooFew);
    EXPECT_EQ(q.q1, 7);
    EXPECT_EQ(q.median, 8);
    EXPECT_EQ(q.q3, 9);
    EXPECT_EQ(q.mode, 10);
    EXPECT_EQ(q.n, 11);
    std::vector<float> w{1, 1, 1};
    EXPECT_EQ(Quartiles_Weighted(v.data(), w.data(), wholeSlice(3), &q, true, 100, false),
              kQuartilesTooFew);
    EXPECT_EQ(q.median, 8);
}

TEST(Quartiles, MatchesSortedIndicesFromNumpyForOddAndEvenCounts) {
    // After the NaN are dropped, 927, 926 and 34 values remain, so the single middle element and
    // the averaged pair are both exercised.
    for (int64_t n : {1001, 1000, 37}) {
        auto v = randomValues(size_t(n), unsigned(n), true);
        QuartileStats q;
        Quartiles(v.data(), wholeSlice(n), &q, false, 100, false);
        // The median is averaged in float32, as a double average could differ in the last bit and
        // the checks below are exact.
        auto ref = pythonValues(
            "import numpy as np\n"
            "v = np.sort(np.array(" + pyList(toDouble(v)) + ", dtype=np.float32))\n"
            "v = v[~np.isnan(v)]; m = len(v)\n"
            "med = v[(m-1)//2] if m % 2 else np.float32((v[m//2-1] + v[m//2]) * np.float32(0.5))\n"
            "print(m, v[m//4], med, v[(3*m)//4])\n");
        EXPECT_EQ(q.n, int64_t(ref[0])) << n;
        EXPECT_EQ(q.q1, float(ref[1])) << n;
        EXPECT_EQ(q.median, float(ref[2])) << n;
        EXPECT_EQ(q.q3, float(ref[3])) << n;
    }
}

TEST(Quartiles, AbsoluteDeviationsAboutTheMedianGiveTheMAD) {
    std::vector<float> v{1, 2, 3, 4, 100};
    QuartileStats q;
    Quartiles(v.data(), wholeSlice(5), &q, false, 100, false);
    EXPECT_EQ(q.median, 3);
    // The last argument asks for deviations about the median already stored in q, so the plain
    // call has to come first. The deviation's own median then overwrites that centre, and a second
    // such call would measure about 1 instead of 3.
    Quartiles(v.data(), wholeSlice(5), &q, false, 100, true);
    EXPECT_EQ(q.median, 1);  // median of 2, 1, 0, 1, 97
}

TEST(Quartiles, NaNDeviationsFromAnInfiniteCentreOrderLast) {
    // Deviations from +inf: |inf - inf| is NaN, |x - inf| is inf. Ordered with
    // NaN last they read inf, inf, NaN, NaN, NaN (and inf, inf, inf, NaN).
    struct Case {
        std::vector<float> v;
        float q1, median, q3;
    } cases[] = {
        {{Inf, Inf, Inf, 1, 2}, Inf, NaN, NaN},
        {{1, Inf, 2, 3}, Inf, Inf, NaN},
    };
    // NaN counts as equal to NaN here, which the plain comparison would deny.
    auto same = [](float a, float b) { return std::isnan(b) ? std::isnan(a) : a == b; };
    for (auto& c : cases) {
        const int64_t n = int64_t(c.v.size());
        QuartileStats q;
        // The centre is an input of the deviation mode, so it can be set by hand to a value the
        // data would not produce as its median.
        q.median = Inf;
        EXPECT_EQ(Quartiles(c.v.data(), wholeSlice(n), &q, true, 100, true), 0);
        EXPECT_TRUE(same(q.q1, c.q1)) << q.q1;
        EXPECT_TRUE(same(q.median, c.median)) << q.median;
        EXPECT_TRUE(same(q.q3, c.q3)) << q.q3;
        // A NaN that arises as a deviation still counts. This differs from a NaN in the data,
        // which is left out before the deviations are formed.
        EXPECT_EQ(q.n, n);
    }
    // Weighted, unit weights, W 5: thresholds 1.25, 2.5, 3.75 reached at the
    // sorted positions 1, 2, 3 of inf, inf, NaN, NaN, NaN.
    std::vector<float> w(5, 1.0f);
    QuartileStats q;
    q.median = Inf;
    EXPECT_EQ(Quartiles_Weighted(cases[0].v.data(), w.data(), wholeSlice(5), &q, false, 100, true), 0);
    EXPECT_EQ(q.q1, Inf);
    EXPECT_TRUE(std::isnan(q.median));
    EXPECT_TRUE(std::isnan(q.q3));
}

TEST(Quartiles, ModeIsTheLowestFullestBinCentredFromQ1) {
    auto v = randomValues(2000, 9, true);
    // The bin number is the smaller of m / 10 and the maximum. With 1852 values left, m / 10 is
    // 185, so both maxima take effect.
    for (int64_t maxBins : {100, 30}) {
        QuartileStats q;
        Quartiles(v.data(), wholeSlice(2000), &q, true, maxBins, false);
        // Bin k is centred at q1 + k * d, so bin 0 also takes values up to half a width below q1.
        // numpy's own rounding sends halves to even, so the reference spells out rounding away
        // from zero. argmax returns the first maximum, which settles ties for the lowest bin.
        auto ref = pythonValues(
            "import numpy as np\n"
            "v = np.sort(np.array(" + pyList(toDouble(v)) + ", dtype=np.float32)); v = v[~np.isnan(v)]\n"
            "m = len(v); q1 = v[m//4]; q3 = v[(3*m)//4]; B = min(m//10, " + std::to_string(maxBins) + ")\n"
            "d = np.float32((q3 - q1) / np.float32(B))\n"
            "q = ((v - q1) / d).astype(np.float64)\n"
            "k = np.sign(q) * np.floor(np.abs(q) + 0.5)\n"
            "k = k[(k >= 0) & (k < B)].astype(int)\n"
            "c = np.bincount(k, minlength=B)\n"
            "print(np.float32(np.float32(np.argmax(c)) * d + q1))\n");
        EXPECT_EQ(q.mode, float(ref[0])) << maxBins;
    }
}

TEST(Quartiles, ModeIsNaNWithoutBinsOrWithoutSpread) {
    std::vector<float> few{1, 2, 3, 4, 5, 6, 7, 8, 9};  // m < 10: no bin
    std::vector<float> flat(40, 2.0f);                   // q3 = q1
    QuartileStats q;
    Quartiles(few.data(), wholeSlice(9), &q, true, 100, false);
    EXPECT_TRUE(std::isnan(q.mode));
    // Reset to a number, so that the NaN checked next has to come from the following call and not
    // from the one before.
    q.mode = 0;
    Quartiles(flat.data(), wholeSlice(40), &q, true, 100, false);
    EXPECT_TRUE(std::isnan(q.mode));
    q.mode = 0;
    Quartiles(few.data(), wholeSlice(9), &q, true, 0, false);
    EXPECT_TRUE(std::isnan(q.mode));
}

TEST(Quartiles, RowModeGuardWritesNaNAndCountMinusOne) {
    std::vector<float> v{1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
    QuartileStats q;
    // Row 1 of the column-major matrix holds 2, 5 and 8. Below, row 2 lies outside the permitted 0
    // to 1 and is refused with a code of its own.
    EXPECT_EQ(Quartiles(v.data(), rowSlice(3, 3, 1, 1, 1), &q, false, 100, false), 0);
    EXPECT_EQ(q.median, 5);
    EXPECT_EQ(Quartiles(v.data(), rowSlice(3, 3, 2, 0, 1), &q, true, 100, false), kQuartilesGuard);
    EXPECT_EQ(q.n, -1);
    EXPECT_TRUE(std::isnan(q.median) && std::isnan(q.q1) && std::isnan(q.q3) && std::isnan(q.mode));
}

// ---------------------------------------------------------------------------
// Quartiles_Weighted

TEST(QuartilesWeighted, ValuesWhereTheRunningWeightFirstReachesEachQuarter) {
    // In the first case W is 3 and the thresholds 0.75, 1.5 and 2.25 are met by running weights 1,
    // 2 and 3. In the second W is 8: thresholds 2, 4 and 6 against 1, 2, 3 and 8 give 2, then 4
    // twice. In the last, three pairs remain, an odd count, so the median 1 is not averaged with
    // the next value.
    struct Case {
        std::vector<float> v, w;
        float q1, median, q3;
    } cases[] = {
        {{10, 30, 20}, {1, 1, 1}, 10, 20, 30},
        {{1, 2, 3, 4}, {1, 1, 1, 5}, 2, 4, 4},        // even count, median is the last: kept alone
        // W 6, thresholds 1.5, 3, 4.5 over running weights 1, 2, 5, 6; an even
        // count's median is the mean of the value reaching half and the next.
        {{4, 3, 2, 1}, {1, 3, 1, 1}, 2, 3.5f, 3},
        // NaN pairs out, zero weights in: running weights 1, 1, 2 of W 2.
        {{1, 2, 3, NaN, 5}, {1, 0, 1, 9, NaN}, 1, 1, 3},
    };
    for (auto& c : cases) {
        QuartileStats q;
        int64_t n = int64_t(c.v.size());
        EXPECT_EQ(Quartiles_Weighted(c.v.data(), c.w.data(), wholeSlice(n), &q, false, 100, false), 0);
        EXPECT_EQ(q.q1, c.q1);
        EXPECT_EQ(q.median, c.median);
        EXPECT_EQ(q.q3, c.q3);
    }
}

TEST(QuartilesWeighted, ThresholdsNeverReachedKeepTheirOutputs) {
    // W -3, thresholds -0.75, -1.5, -2.25: the running weight -4, -3, -3 stays below them.
    std::vector<float> v{1, 2, 3}, w{-4, 1, 0};
    QuartileStats q{7, 8, 9, 10, 0};
    EXPECT_EQ(Quartiles_Weighted(v.data(), w.data(), wholeSlice(3), &q, false, 100, false), 0);
    EXPECT_EQ(q.q1, 7);
    EXPECT_EQ(q.median, 8);
    EXPECT_EQ(q.q3, 9);
    // The count is written even though no threshold was met, so n alone does not show that the
    // three quartiles are fresh.
    EXPECT_EQ(q.n, 3);
}

TEST(QuartilesWeighted, MatchesCumulativeWeightsFromNumpy) {
    const int64_t n = 700;
    auto v = randomValues(size_t(n), 21, true);
    std::vector<float> w(static_cast<size_t>(n));
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(0, 3);
    for (auto& x : w) x = dist(gen);
    QuartileStats q;
    Quartiles_Weighted(v.data(), w.data(), wholeSlice(n), &q, false, 100, false);
    // The weights are summed in float32 in sorted order, since a threshold met in double may be
    // missed by a rounding step in float. argmax on a boolean array finds the first true entry.
    // 648 values remain, so the averaged median is the branch in use.
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(toDouble(v)) + ", dtype=np.float32)\n"
        "w = np.array(" + pyList(toDouble(w)) + ", dtype=np.float32)\n"
        "k = ~np.isnan(v); v, w = v[k], w[k]; o = np.argsort(v, kind='stable'); v, w = v[o], w[o]\n"
        "c = np.cumsum(w, dtype=np.float32); W = c[-1]\n"
        "i = [int(np.argmax(c >= np.float32(f) * W)) for f in (0.25, 0.5, 0.75)]\n"
        "med = v[i[1]] if len(v) % 2 else np.float32((v[i[1]] + v[i[1]+1]) * np.float32(0.5))\n"
        "print(len(v), v[i[0]], med, v[i[2]])\n");
    EXPECT_EQ(q.n, int64_t(ref[0]));
    EXPECT_EQ(q.q1, float(ref[1]));
    EXPECT_EQ(q.median, float(ref[2]));
    EXPECT_EQ(q.q3, float(ref[3]));
}

TEST(QuartilesWeighted, ModeFollowsTheWeights) {
    // 20 values 0..19 with one heavy weight: B = 2 bins of width (q3 - q1)/2
    // centred on the weighted q1; the heavy value's bin wins.
    std::vector<float> v(20), w(20, 1.0f);
    for (int i = 0; i < 20; ++i) v[size_t(i)] = float(i);
    // W becomes 48.001 and the upper threshold 36.00075, just above the running weight 36 at value
    // 6, so q3 moves on to 7. With q1 = 6 the bin width is 0.5, bin 0 holds the weight of 30, and
    // the mode is 6.
    w[15] = 0.001f;
    w[6] = 30;
    QuartileStats q;
    Quartiles_Weighted(v.data(), w.data(), wholeSlice(20), &q, true, 100, false);
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.arange(20, dtype=np.float32); w = np.ones(20, dtype=np.float32); w[15] = 0.001; w[6] = 30\n"
        "c = np.cumsum(w, dtype=np.float32); W = c[-1]\n"
        "q1 = v[np.argmax(c >= np.float32(.25)*W)]; q3 = v[np.argmax(c >= np.float32(.75)*W)]\n"
        "d = np.float32((q3 - q1) / np.float32(2)); q = ((v - q1) / d).astype(np.float64)\n"
        "k = np.sign(q) * np.floor(np.abs(q) + 0.5); s = [w[k == b].sum() for b in (0, 1)]\n"
        "print(q1, q3, np.float32(np.float32(np.argmax(s)) * d + q1))\n");
    EXPECT_EQ(q.q1, float(ref[0]));
    EXPECT_EQ(q.q3, float(ref[1]));
    EXPECT_EQ(q.mode, float(ref[2]));
}

// ---------------------------------------------------------------------------
// Histogram

TEST(Histogram, ModeIsTheBinThatFirstReachedTheFinalMaximum) {
    // In 5, 3, 3, 5 the bin of 3 is the first to hold two values; in 5, 3, 5, 3 it is the bin of
    // 5. The final counts are equal, so the mode depends on the order of the data.
    struct Case {
        std::vector<float> v;
        float mode;
    } cases[] = {{{5, 3, 3, 5}, 3}, {{5, 3, 5, 3}, 5}};
    for (auto& c : cases) {
        std::vector<float> bins(2, 0.0f);
        HistogramPeaks p;
        // A null weight pointer counts each value as one. The index range 0 to 4 excludes its end,
        // and the bins start at centre 3 with width 2.
        EXPECT_EQ(Histogram(c.v.data(), nullptr, 0, 4, 3, 2, 2, bins.data(), false, &p), 0);
        EXPECT_EQ(bins, (std::vector<float>{2, 2}));
        EXPECT_EQ(p.maxCount, 2);
        EXPECT_EQ(p.maxCentre, c.mode);
        EXPECT_EQ(p.minCount, 2);
        // Equal minima are settled by position instead: the first bin wins in both cases.
        EXPECT_EQ(p.minCentre, 3);
    }
}

// The bin index is (v - 3) / 2 rounded with halves away from zero: 4 gives 0.5 and goes to bin 1,
// while 2 gives -0.5 and goes to -1, outside the bins.
TEST(Histogram, HalfBinRules) {
    // Centres 3, 5, 7 (width 2): edges at 2, 4, 6, 8.
    struct Case {
        float v;
        int bin;  // -1: not counted
    } cases[] = {
        {4, 1},      // half a bin above centre 3: next bin up
        {2, -1},     // half a bin below the first centre: not counted
        {2.0001f, 0},
        {3.9999f, 0},
        {7.9999f, 2},
        {8, -1},     // would be bin 3
        {NaN, -1},
        {Inf, -1},
        {-Inf, -1},
    };
    for (auto c : cases) {
        std::vector<float> bins(3, 0.0f);
        HistogramPeaks p;
        Histogram(&c.v, nullptr, 0, 1, 3, 2, 3, bins.data(), false, &p);
        // The whole array is checked, so a value counted in a wrong bin or in two bins fails as
        // well.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bins[size_t(k)], k == c.bin ? 1.0f : 0.0f) << c.v << " bin " << k;
    }
}

TEST(Histogram, WeightsAddToCallerBinsAndNaNWeightsCountZero) {
    std::vector<float> v{0, 1, 1, 2, 9}, w{0.5f, 2, NaN, -1, 4};
    // The histogram adds to what the bins hold, so callers who want fresh counts must clear them
    // first.
    std::vector<float> bins{10, 0, 0};
    HistogramPeaks p;
    Histogram(v.data(), w.data(), 1, 5, 0, 1, 3, bins.data(), false, &p);  // index 0 outside the range
    // Index 1 adds 2 to bin 1, the NaN weight adds nothing, index 3 adds -1 to bin 2, and 9 falls
    // outside the bins.
    EXPECT_EQ(bins, (std::vector<float>{10, 2, -1}));
    EXPECT_EQ(p.maxCount, 2);  // bin 0 already held 10 but received nothing
    EXPECT_EQ(p.maxCentre, 1);
    EXPECT_EQ(p.minCount, -1);
    EXPECT_EQ(p.minCentre, 2);
}

TEST(Histogram, NormalisationDividesByThePeakAndEmptyCasesAreDefined) {
    std::vector<float> v{0, 1, 1, 1, 2, 2};
    std::vector<float> bins(4, 0.0f);
    HistogramPeaks p;
    Histogram(v.data(), nullptr, 0, 6, 0, 1, 4, bins.data(), true, &p);
    // The counts 1, 3, 2 and 0 are divided by the peak of 3, while the peaks reported in p stay
    // raw counts.
    EXPECT_EQ(bins, (std::vector<float>{1.0f / 3, 1, 2.0f / 3, 0}));
    EXPECT_EQ(p.maxCount, 3);
    EXPECT_EQ(p.minCount, 0);
    EXPECT_EQ(p.minCentre, 3);

    std::vector<float> nothing{NaN, 50};
    std::vector<float> empty(3, 0.0f);
    // NaN is skipped and 50 lies beyond the last bin, so no bin receives anything and the maximum
    // stays at its starting value of minus infinity.
    Histogram(nothing.data(), nullptr, 0, 2, 0, 1, 3, empty.data(), true, &p);
    EXPECT_EQ(p.maxCount, -Inf);
    EXPECT_TRUE(std::isnan(p.maxCentre));
    EXPECT_EQ(empty, (std::vector<float>{0, 0, 0}));  // not divided by -inf

    // With zero bins the null bin pointer must not be touched, and both peaks keep their infinite
    // starting values.
    Histogram(v.data(), nullptr, 0, 6, 0, 1, 0, nullptr, false, &p);
    EXPECT_EQ(p.minCount, Inf);
    EXPECT_TRUE(std::isnan(p.minCentre));
    EXPECT_EQ(p.maxCount, -Inf);
}

TEST(Histogram, CountsMatchNumpyOnRandomData) {
    auto v = randomValues(5000, 33, true);
    std::vector<float> bins(40, 0.0f);
    HistogramPeaks p;
    Histogram(v.data(), nullptr, 0, 5000, -2.0f, 0.25f, 40, bins.data(), false, &p);
    // The index is computed in float32 and rounded with halves away from zero, as a value near a
    // bin edge could otherwise move to its neighbour. Infinities are removed before the conversion
    // to int.
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(toDouble(v)) + ", dtype=np.float32); v = v[~np.isnan(v)]\n"
        "q = ((v - np.float32(-2)) / np.float32(0.25)).astype(np.float64)\n"
        "q = q[np.isfinite(q)]; k = np.sign(q) * np.floor(np.abs(q) + 0.5)\n"
        "print(*np.bincount(k[(k >= 0) & (k < 40)].astype(int), minlength=40))\n");
    // Unweighted counts are whole numbers far below 2^24, so float bins hold them exactly and
    // equality is fair.
    EXPECT_EQ(toDouble(bins), ref);
}

// ---------------------------------------------------------------------------
// Finite values, extremes, normalisations

TEST(CheckNumFiniteVals, ZeroWhenMoreThanKOfTheFirstNAreFinite) {
    std::vector<float> f{NaN, Inf, 1, 2, -Inf, 3};
    std::vector<double> d(f.begin(), f.end());
    // Three of the six values are finite. The comparison with k is strict: k = 2 gives 0 for
    // success, k = 3 gives 1. In the first two values nothing is finite, so even k = 0 fails
    // there.
    struct Case { int64_t k, n; int result; } cases[] = {
        {0, 6, 0}, {0, 2, 1}, {0, 3, 0}, {2, 6, 0}, {3, 6, 1}, {2, 5, 1}, {0, 0, 1},
        {-1, 2, 0}, {-1, 0, 0},  // zero finite values are more than -1
    };
    for (auto c : cases) {
        EXPECT_EQ(checkNumFiniteVals(f.data(), c.k, c.n), c.result) << c.k << " " << c.n;
        EXPECT_EQ(checkNumFiniteValsD(d.data(), c.k, c.n), c.result) << c.k << " " << c.n;
    }
}

TEST(Extremes, FiniteValuesOnlyAndTiesKeepTheFirstIndex) {
    std::vector<float> f{NaN, 3, -7, Inf, 5, 7, -Inf, 5, -3};
    std::vector<double> d(f.begin(), f.end());
    const int64_t n = int64_t(f.size());
    EXPECT_EQ(max_f(f.data(), n), 7);
    EXPECT_EQ(min_f(f.data(), n), -7);
    EXPECT_EQ(max_d(d.data(), n), 7);
    EXPECT_EQ(min_d(d.data(), n), -7);

    struct Case {
        // The float and double versions sit side by side in the table, so both must give the same
        // value and the same index.
        int (*fn)(const float*, int64_t, float*, int64_t*);
        int (*dn)(const double*, int64_t, double*, int64_t*);
        float value;
        int64_t index;
    } cases[] = {
        {maxInd_f, maxInd_d, 7, 5},
        {minInd_f, minInd_d, -7, 2},
        {maxMagInd_f, maxMagInd_d, 7, 2},  // |-7| ties |7|: the first
        {minMagInd_f, minMagInd_d, 3, 1},  // |3| ties |-3|
    };
    for (auto& c : cases) {
        float v = 0;
        double dv = 0;
        int64_t i = 0, di = 0;
        EXPECT_EQ(c.fn(f.data(), n, &v, &i), 0);
        EXPECT_EQ(c.dn(d.data(), n, &dv, &di), 0);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(dv, c.value);
        EXPECT_EQ(i, c.index);
        EXPECT_EQ(di, c.index);
    }
    float m = 0;
    double dm = 0;
    EXPECT_EQ(maxMag_f(f.data(), n, &m), 0);
    EXPECT_EQ(m, 7);
    EXPECT_EQ(minMag_d(d.data(), n, &dm), 0);
    EXPECT_EQ(dm, 3);
}

TEST(Extremes, NoFiniteValue) {
    std::vector<float> f{NaN, Inf, -Inf};
    std::vector<double> d(f.begin(), f.end());
    EXPECT_TRUE(std::isnan(max_f(f.data(), 3)));
    EXPECT_TRUE(std::isnan(min_d(d.data(), 3)));
    EXPECT_TRUE(std::isnan(max_f(f.data(), 0)));
    struct Case {
        int (*fn)(const float*, int64_t, float*, int64_t*);
        int64_t index;
    } cases[] = {{maxInd_f, 0}, {minInd_f, -1}, {maxMagInd_f, -1}, {minMagInd_f, -1}};
    // The four searches report a missing value alike, with code 1 and NaN, but not the index:
    // maxInd_f gives 0, a valid position, and the others -1. Callers should test the code, not the
    // index.
    for (auto& c : cases) {
        float v = 0;
        int64_t i = 5;
        EXPECT_EQ(c.fn(f.data(), 3, &v, &i), 1);
        EXPECT_TRUE(std::isnan(v));
        EXPECT_EQ(i, c.index);
        // Set back to 5, which no case expects, so that the index for an empty array has to be
        // written by this call too.
        i = 5;
        EXPECT_EQ(c.fn(f.data(), 0, &v, &i), 1);
        EXPECT_EQ(i, c.index);
    }
    double dv = 0;
    int64_t di = 5;
    EXPECT_EQ(maxInd_d(d.data(), 3, &dv, &di), 1);
    EXPECT_EQ(di, 0);
    float m = 0;
    EXPECT_EQ(minMag_f(f.data(), 3, &m), 1);
    EXPECT_TRUE(std::isnan(m));
}

TEST(StridedExtremes, EveryStrideThElementAndZeroWhenNone) {
    std::vector<float> v{1, 100, -4, -100, Inf, 50, 9, 0};  // stride 2: 1, -4, Inf, 9
    // The second argument counts the elements visited, not the array length: 4 at stride 2 covers
    // indices 0 to 6. The infinity at index 4 is passed over, leaving 9 as the maximum.
    EXPECT_EQ(max_value_f(v.data(), 4, 2), 9);
    EXPECT_EQ(min_value_f(v.data(), 4, 2), -4);
    EXPECT_EQ(max_value_f(v.data(), 8, 1), 100);
    std::vector<float> none{NaN, -Inf};
    // Without a finite value these return 0, where max_f gives NaN, so the result cannot be told
    // from a real 0. A count or stride of 0 ends the same way.
    EXPECT_EQ(max_value_f(none.data(), 2, 1), 0);
    EXPECT_EQ(min_value_f(v.data(), 0, 2), 0);
    EXPECT_EQ(min_value_f(v.data(), 4, 0), 0);
}

TEST(Normalize, MinMaxZeroOneAndMaxOne) {
    using V = std::vector<float>;
    {
        V v{2, 4, 8, NaN, Inf};
        // The range 4 to 8 is given by the caller, not searched for: 2 becomes (2 - 4) / 4 = -0.5.
        // NaN and infinity come through unchanged.
        Normalize_MinMax_f(v.data(), 5, 1, 4, 8);
        EXPECT_FLOAT_EQ(v[0], -0.5f);  // no clamping
        EXPECT_FLOAT_EQ(v[1], 0);
        EXPECT_FLOAT_EQ(v[2], 1);
        EXPECT_TRUE(std::isnan(v[3]));
        EXPECT_EQ(v[4], Inf);
        V same{2, 4};
        Normalize_MinMax_f(same.data(), 2, 1, 3, 3);  // no range: nothing changes
        EXPECT_EQ(same, (V{2, 4}));
    }
    {
        // Column 1 of a 3 x 2 matrix through stride 1 of n 3, and row 0 through stride 3.
        V v{2, 4, 8, -Inf, 1, 7};
        // The range is found from the finite values 1 and 7. The infinity neither widens it nor is
        // altered.
        Normalize_01_f(v.data() + 3, 3, 1);
        EXPECT_EQ(v[3], -Inf);
        EXPECT_FLOAT_EQ(v[4], 0);
        EXPECT_FLOAT_EQ(v[5], 1);
        V r{2, 5, 8, 4, 9, 9};
        Normalize_01_f(r.data(), 2, 3);  // elements 0 and 3: 2, 4
        // Elements 1, 2, 4 and 5 belong to the other columns and must be left alone.
        EXPECT_EQ(r, (V{0, 5, 8, 1, 9, 9}));
        V col{2, 4, 8};
        Normalize_01_f(col.data(), 3, 1);
        EXPECT_FLOAT_EQ(col[1], 1.0f / 3);
        V flat{5, 5, NaN};
        Normalize_01_f(flat.data(), 3, 1);
        // Values without spread become 0 here, while Normalize_MinMax_f leaves its data unchanged
        // when the range is empty.
        EXPECT_EQ(flat[0], 0);
        EXPECT_EQ(flat[1], 0);
        EXPECT_TRUE(std::isnan(flat[2]));
    }
    {
        V v{2, 4, 8, NaN, Inf, -Inf};
        // The divisor is the largest finite value, 8. Plus infinity is set to 1, whereas minus
        // infinity and NaN stay.
        Normalize_max1_f(v.data(), 6, 1);
        EXPECT_FLOAT_EQ(v[0], 0.25f);
        EXPECT_FLOAT_EQ(v[1], 0.5f);
        EXPECT_FLOAT_EQ(v[2], 1);
        EXPECT_TRUE(std::isnan(v[3]));
        EXPECT_EQ(v[4], 1);
        EXPECT_EQ(v[5], -Inf);
        V neg{-2, -4}, zero{0, NaN};
        Normalize_max1_f(neg.data(), 2, 1);
        Normalize_max1_f(zero.data(), 2, 1);
        // A largest value of -2 or 0 is not used as a divisor: dividing by -2 would turn -4 into 2
        // and reverse the order, and dividing by 0 would turn the 0 into NaN.
        EXPECT_EQ(neg, (V{-2, -4}));
        EXPECT_EQ(zero[0], 0);
    }
}

}  // namespace
}  // namespace orvo
