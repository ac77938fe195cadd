// Differentiation, unwrapping, folding, dB conversion and mirror matching,
// against numpy.gradient, numpy.unwrap and hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/sample_utils.h"
#include "tests/support/reference.h"

using namespace orvo;
using orvo::test::pyList;
using orvo::test::pythonValues;

namespace {

// NaN compares unequal to itself, so expected NaN results in these tests are checked with
// std::isnan rather than by comparing vectors.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kPif = 3.14159265358979f;

// The seed fixes the sequence, so a failure repeats from run to run. The standard leaves the
// algorithm of normal_distribution to the library, so the numbers may differ between platforms;
// tests must derive their references from the returned values and not hard-code them.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 3.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

// Float to double is exact, so the reference is computed from the very values the kernel reads,
// and NaN stays NaN.
std::vector<double> widen(const std::vector<float>& v) { return {v.begin(), v.end()}; }

}  // namespace

// numpy.gradient takes (s[i+1] - s[i-1]) / 2 inside and the one-sided difference at both ends.
// Both the float and the double output variant are held to it.
TEST(Differentiate, IsNumpyGradientOnFiniteData) {
    const auto s = noise(40, 1);
    const auto ref = pythonValues("import numpy as np\n"
                                  "print(*np.gradient(np.array(" + pyList(widen(s)) + ")))\n");
    // The loop below indexes ref by i, so a short reply from Python has to stop the test here.
    ASSERT_EQ(ref.size(), s.size());
    std::vector<float> d(s.size());
    std::vector<double> dd(s.size());
    Differentiate(s.data(), d.data(), int64_t(s.size()));
    DifferentiateFD(s.data(), dd.data(), int64_t(s.size()));
    for (size_t i = 0; i < s.size(); ++i) {
        // Floats between 2 and 16 lie 2.4e-7 to 9.5e-7 apart, so 2e-6 leaves room for
        // single-precision rounding and little more.
        EXPECT_NEAR(d[i], ref[i], 2e-6) << i;
        EXPECT_NEAR(dd[i], ref[i], 2e-6) << i;
    }
}

TEST(Differentiate, ANonFiniteNeighbourGivesZero) {
    struct Case {
        std::vector<float> s, expected;
    };
    // First case: sample 0 is 1 - 0 = 1; samples 1 and 3 touch the NaN and give 0; sample 2 is
    // itself NaN and gives 0 although its neighbours 1 and 3 are finite; sample 4 is (6 - 3) / 2 =
    // 1.5 and the end is 6 - 4 = 2. A single sample has no difference and gives 0.
    const Case cases[] = {
        {{0, 1, kNaNf, 3, 4, 6}, {1, 0, 0, 0, 1.5f, 2}},
        {{kNaNf, 1, 3, 6}, {0, 0, 2.5f, 3}},
        {{0, 1, 3, INFINITY}, {1, 1.5f, 0, 0}},
        {{2, 5}, {3, 3}},
        {{7}, {0}},
    };
    for (const Case& c : cases) {
        // The fill of -99 is no expected result, so an element the kernel skips shows up as a
        // mismatch.
        std::vector<float> d(c.s.size(), -99.0f);
        Differentiate(c.s.data(), d.data(), int64_t(c.s.size()));
        EXPECT_EQ(d, c.expected) << pyList(widen(c.s));
    }
}

TEST(Differentiate, InPlaceAndIntoAnEarlierPartOfTheSameArray) {
    const auto s = noise(20, 2);
    std::vector<float> expected(s.size());
    Differentiate(s.data(), expected.data(), 20);

    auto inPlace = s;
    // Sample i needs the original s[i-1], which has already been overwritten with a derivative
    // when source and result are the same array. The kernel has to carry the old value along.
    Differentiate(inPlace.data(), inPlace.data(), 20);
    EXPECT_EQ(inPlace, expected);

    // Source from row 3 on, result from row 0 of the same array.
    std::vector<float> shifted(23, 0.0f);
    std::copy(s.begin(), s.end(), shifted.begin() + 3);
    // Source row r sits at index r + 3. Working upwards, result i lands on a row that is no longer
    // needed; working downwards, result 19 would destroy source row 16 before rows 15 to 17 had
    // used it.
    Differentiate(shifted.data() + 3, shifted.data(), 20);
    EXPECT_EQ(std::vector<float>(shifted.begin(), shifted.begin() + 20), expected);
}

TEST(DifferentiateFD, FormsDifferencesInSinglePrecisionAndPropagatesNaN) {
    // 1 - 1e8 rounds to -1e8 in single precision, so the central difference
    // at sample 1 is 0 (in double it would be 0.5).
    const std::vector<float> s = {0.0f, 1e8f, 1.0f};
    std::vector<double> d(3);
    DifferentiateFD(s.data(), d.data(), 3);
    EXPECT_EQ(d[0], 1e8);
    // The two one-sided differences are 1e8 and -1e8, and their mean is 0. Taking (s[2] - s[0]) /
    // 2 directly would give 0.5 even in single precision, so this line also pins the order of
    // operations.
    EXPECT_EQ(d[1], 0.0);
    EXPECT_EQ(d[2], -1e8);
    const std::vector<float> withNaN = {0, kNaNf, 2, 3};
    std::vector<double> e(4);
    DifferentiateFD(withNaN.data(), e.data(), 4);
    // Sample 2 is NaN through its left difference 2 - NaN, where Differentiate would give 0.
    // Sample 3 needs just 3 - 2 and stays finite.
    EXPECT_TRUE(std::isnan(e[0]) && std::isnan(e[1]) && std::isnan(e[2]));
    EXPECT_EQ(e[3], 1.0);
}

TEST(Unwrap, HandCases) {
    struct Case {
        std::vector<float> s;
        float L;
        std::vector<double> expected;
    };
    // Built from the rounded float pi that is passed as L, so that the expected period is the same
    // 2L the kernel works with.
    const double twoPi = 2.0 * double(kPif);
    // L is half a period. The result is a running sum of steps, so a dropped step shifts what
    // follows: in the NaN case the input 2 comes out as 1, and the next step of 0.5 continues from
    // there to 1.5.
    const Case cases[] = {
        {{3, -3}, kPif, {3, 3 + (-3 - 3) + twoPi}},      // 3, 3.283
        {{-3, 3}, kPif, {-3, -3 + 6 - twoPi}},           // rising wrap
        {{1, 5}, kPif, {1, 1}},                          // a jump without a sign change adds nothing
        {{0.4f, -0.4f, 0.3f}, 0.5f, {0.4, 0.6, 0.3}},    // cycles: -0.8 + 1, then 0.7 - 1
        {{1, kNaNf, 2, 2.5f}, kPif, {1, 1, 1, 1.5}},     // NaN steps add nothing
        {{0.5f}, kPif, {0.5}},
    };
    for (const Case& c : cases) {
        std::vector<float> d(c.s.size());
        unwrap(c.s.data(), d.data(), c.L, int64_t(c.s.size()));
        for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], c.expected[i], 1e-5) << pyList(widen(c.s)) << " " << i;
    }
}

// Two values within -pi..pi that differ by more than pi must have opposite signs, which is why a
// rule based on sign changes agrees with numpy on wrapped input.
TEST(Unwrap, MatchesNumpyUnwrapOnWrappedPhaseRamps) {
    // Wrapped linear phases, rising and falling, in radians (L = pi) and in
    // cycles (L = 0.5); every jump crosses zero, where the rules coincide.
    const std::vector<double> rates = {0.9, -2.2, 3.0};
    for (double rate : rates) {
        const auto ref = pythonValues("import numpy as np\n"
                                      "n = np.arange(200)\n"
                                      "w = np.angle(np.exp(1j * " + std::to_string(rate) + " * n)).astype(np.float32)\n"
                                      "print(*w)\n"
                                      "print(*np.unwrap(w.astype(float)))\n"
                                      "c = (w / np.float32(2 * np.pi)).astype(np.float32)\n"
                                      "print(*c)\n"
                                      "print(*np.unwrap(c.astype(float), period=1.0))\n");
        // Four printed lines of 200 values: wrapped radians at 0, their unwrapped form at 200,
        // wrapped cycles at 400 and their unwrapped form at 600.
        ASSERT_EQ(ref.size(), 800u);
        std::vector<float> rad(ref.begin(), ref.begin() + 200), cyc(ref.begin() + 400, ref.begin() + 600);
        std::vector<float> d(200);
        unwrap(rad.data(), d.data(), kPif, 200);
        // At rate 3.0 the phase climbs to 597 radians, where floats are 6.1e-5 apart, hence 1e-4.
        // In cycles the end is about 95, with a spacing of 7.6e-6, hence 1e-5 below.
        for (size_t i = 0; i < 200; ++i) ASSERT_NEAR(d[i], ref[200 + i], 1e-4) << rate << " " << i;
        unwrap(cyc.data(), cyc.data(), 0.5f, 200);  // in place
        for (size_t i = 0; i < 200; ++i) ASSERT_NEAR(cyc[i], ref[600 + i], 1e-5) << rate << " " << i;
    }
}

TEST(Fold, ReflectsOnceAtTheLimits) {
    std::vector<float> v = {1.5f, -1.25f, 0.3f, 1.0f, -1.0f, 3.5f, kNaNf};
    fold(v.data(), 1.0f, int64_t(v.size()));
    // A value above the limit becomes 2 - v and one below becomes -2 - v: 1.5 gives 0.5 and -1.25
    // gives -0.75. 3.5 gives -1.5, which is still outside because there is no second reflection.
    // The NaN at the end is left off this list and checked on its own.
    const std::vector<float> expected = {0.5f, -0.75f, 0.3f, 1.0f, -1.0f, -1.5f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
    EXPECT_TRUE(std::isnan(v.back()));
}

TEST(DBtoPa, RaisesTenToTheValueOverTheDivisor) {
    std::vector<float> amp = {0.0f, 20.0f, -6.0206f, -40.0f};
    // The array is converted in place. With divisor 20, -6.0206 gives 10^-0.30103 = 0.5; with
    // divisor 10 below, -3.0103 gives the same.
    dBtoPa(amp.data(), 20.0f, 4);
    const double expected[] = {1.0, 10.0, 0.5, 0.01};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(amp[size_t(i)], expected[i], 1e-5 * expected[i]) << i;
    std::vector<float> power = {10.0f, -3.0103f};
    dBtoPa(power.data(), 10.0f, 2);
    EXPECT_FLOAT_EQ(power[0], 10.0f);
    EXPECT_NEAR(power[1], 0.5, 1e-6);
}

TEST(MirrorMatching, FindsTheFirstNegatedValueWithinHalfTheFirstSpacing) {
    struct Case {
        std::vector<float> v;
        std::vector<int64_t> expected;
    };
    // In the second case the first spacing is 0.6, so the tolerance is 0.3: -1 looks for 1 and
    // accepts 1.1, while 0.45 is too far off. In the descending case the exact mirrors are still
    // refused, since no distance is below a tolerance of -0.5. A lone 0 matches itself.
    const Case cases[] = {
        {{-3, -2, -1, 0, 1, 2, 3}, {6, 5, 4, 3, 2, 1, 0}},
        {{-1, -0.4f, 0.45f, 1.1f}, {3, 2, 1, 0}},      // tolerance 0.3
        {{-1, 0, 1, 1}, {2, 1, 0, 0}},                 // equal mirrors: the first wins
        {{0, 1, 2, 5}, {0, -1, -1, -1}},               // no mirrors but 0 itself
        {{2, 1, -1, -2}, {-1, -1, -1, -1}},            // descending: negative tolerance
        {{0.0f}, {0}},
        {{0.5f}, {-1}},
    };
    for (const Case& c : cases) {
        // 99 is neither a valid index nor the -1 for no match, so an entry left unwritten is
        // noticed.
        std::vector<int64_t> index(c.v.size(), 99);
        findCorrespondingNegatedIndicies(c.v.data(), int64_t(c.v.size()), index.data());
        EXPECT_EQ(index, c.expected) << pyList(widen(c.v));
    }
}

TEST(MirrorMatching, SubtractsTheMatchedValueOrGivesNaN) {
    const std::vector<float> a = {5, 6, 7, 8}, b = {1, 2, 3, 4};
    // The index picks from b while a is read in order: 5 - b[3] = 1 and 7 - b[0] = 6.
    const std::vector<int64_t> index = {3, -1, 0, 4};
    std::vector<float> out(4);
    subtractCorrespondingValues(a.data(), b.data(), index.data(), out.data(), 4);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[2], 6.0f);
    EXPECT_TRUE(std::isnan(out[3]));  // an index past the end is no match either
}

TEST(IndexTwoArrays, BlendsAndLeavesTheWeightedPartsInScratch) {
    const std::vector<float> a = {4, 8, -2}, b = {0, 4, 2};
    std::vector<float> ta(3), tb(3), out(3);
    // The weight 0.25 goes to a and 0.75 to b: 8 * 0.25 + 4 * 0.75 = 5. These products are exact
    // in binary, so the vectors can be compared for equality.
    IndexTwoArrays(0.25f, a.data(), ta.data(), b.data(), tb.data(), out.data(), 3);
    EXPECT_EQ(ta, (std::vector<float>{1, 2, -0.5f}));
    EXPECT_EQ(tb, (std::vector<float>{0, 3, 1.5f}));
    EXPECT_EQ(out, (std::vector<float>{1, 5, 1}));
}

TEST(ApproxEqual, IncludesBothBounds) {
    struct Case {
        float a, b, tol;
        bool expected;
    };
    // 1.0, 1.5 and 0.5 are exact in float, so the first two cases sit precisely on the bounds. NaN
    // in a value or in the tolerance, or a negative tolerance, gives false.
    const Case cases[] = {
        {1.0f, 1.5f, 0.5f, true}, {2.0f, 1.5f, 0.5f, true}, {2.01f, 1.5f, 0.5f, false},
        {0.99f, 1.5f, 0.5f, false}, {1.0f, 1.0f, 0.0f, true}, {kNaNf, 1.0f, 1.0f, false},
        {1.0f, 1.0f, kNaNf, false}, {1.0f, 2.0f, -1.0f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(approx_equal_f(c.a, c.b, c.tol), c.expected) << c.a << " " << c.b << " " << c.tol;
}
