// Interval search, linear and quadratic interpolation and the three-point
// parabola, against numpy.interp, numpy.polyfit, the Catmull-Rom formula
// evaluated by numpy, closed forms and hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/interpolation.h"
#include "tests/support/reference.h"

using namespace orvo;
using orvo::test::pyList;
using orvo::test::pythonValues;

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

std::vector<float> gaussianSamples(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

std::vector<double> asDouble(const std::vector<float>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(IntervalSearch, FindsTheFirstContainingIntervalWithEitherEndAsOrigin) {
    const std::vector<float> X = {1, 2, 4, 8};
    struct Case {
        float x;
        bool lower, log;
        int64_t index;
        double fraction;
    };
    const Case cases[] = {
        {3.0f, true, false, 1, 0.5},                   // between 2 and 4, from 2
        {3.0f, false, false, 2, -0.5},                 // the same, from 4
        {1.0f, true, false, 0, 0.0},                   // on the first knot
        {2.0f, true, false, 1, 0.0},                   // a knot starts its own interval
        {7.0f, false, false, 3, -0.25},                // (7 - 8) / (8 - 4)
        {2.0f * std::sqrt(2.0f), true, true, 1, 0.5},  // log-midpoint of 2..4
        {5.0f, false, true, 3, std::log10(5.0 / 8.0) / std::log10(2.0)},
        {8.0f, true, false, 0, 0.0},  // the last abscissa lies in no interval
        {0.5f, true, false, 0, 0.0},  // below the data
        {9.0f, false, false, 0, 0.0},  // above the data
        {kNaNf, true, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        const XSearch s = inputXsearch(X.data(), c.x, 4, c.lower, c.log);
        EXPECT_EQ(s.index, c.index) << "x = " << c.x << " lower " << c.lower << " log " << c.log;
        EXPECT_NEAR(s.fraction, c.fraction, 1e-6) << "x = " << c.x << " lower " << c.lower << " log " << c.log;
    }
    // Equal neighbours: the empty interval [2, 2) is skipped.
    const std::vector<float> tied = {1, 2, 2, 3};
    const XSearch s = inputXsearch(tied.data(), 2.5f, 4, true, false);
    EXPECT_EQ(s.index, 2);
    EXPECT_FLOAT_EQ(s.fraction, 0.5f);
}

TEST(LinearUniform, EqualSpacingReturnsTheInputSampleForSample) {
    const auto y = gaussianSamples(9, 1);
    for (int64_t k = 0; k < 9; ++k)
        EXPECT_EQ(LinearInterpolation_XScaled(k, y.data(), 9, 99.0f, 1.0, 1.0), y[size_t(k)]) << k;
    // One step past the end: the caller's end value.
    EXPECT_EQ(LinearInterpolation_XScaled(9, y.data(), 9, 99.0f, 1.0, 1.0), 99.0f);
}

TEST(LinearUniform, MatchesNumpyInterpAndTakesTheEndsFromTheCaller) {
    const auto y = gaussianSamples(12, 2);
    const double dIn = 0.5, dOut = 0.2;  // input positions p = 0.4 k
    const int64_t m = 31;               // p up to 12: past the last sample (11)
    auto ref = pythonValues("import numpy as np\n"
                            "y = np.array(" + pyList(asDouble(y)) + ")\n"
                            "p = np.arange(31) * 0.2 / 0.5\n"
                            "print(*np.interp(p, np.arange(12), y, right=-7.0))\n");
    ASSERT_EQ(ref.size(), size_t(m));
    for (int64_t k = 0; k < m; ++k)
        EXPECT_NEAR(LinearInterpolation_XScaled(k, y.data(), 12, -7.0f, dIn, dOut), ref[size_t(k)], 2e-6) << k;
    // A negative position (output grid running backwards) gives the first sample.
    EXPECT_EQ(LinearInterpolation_XScaled(3, y.data(), 12, -7.0f, 1.0, -1.0), y[0]);
}

TEST(LinearUniform, DegenerateInputs) {
    const float one = 4.0f;
    EXPECT_EQ(LinearInterpolation_XScaled(0, &one, 1, 9.0f, 1.0, 1.0), 4.0f);
    EXPECT_EQ(LinearInterpolation_XScaled(1, &one, 1, 9.0f, 1.0, 1.0), 9.0f);
    EXPECT_TRUE(std::isnan(LinearInterpolation_XScaled(0, &one, 0, 9.0f, 1.0, 1.0)));
    EXPECT_TRUE(std::isnan(LinearInterpolation_XScaled(0, &one, 1, 9.0f, 0.0, 0.0)));  // 0/0 position
    // A zero input spacing puts every later sample at +infinity: the end value.
    EXPECT_EQ(LinearInterpolation_XScaled(2, &one, 1, 9.0f, 0.0, 1.0), 9.0f);
}

TEST(LinearExplicitX, MatchesNumpyInterpOnLinearAndLogAxes) {
    const std::vector<float> X = {20, 50, 100, 400, 1000, 5000, 20000};
    const auto y = gaussianSamples(X.size(), 3);
    const int64_t n = int64_t(X.size()), m = 60;
    const double delta = 350.0;  // x = 20 .. 20670, beyond the last knot at the end
    auto ref = pythonValues("import numpy as np\n"
                            "X = np.array(" + pyList(asDouble(std::vector<float>(X))) + ")\n"
                            "y = np.array(" + pyList(asDouble(y)) + ")\n"
                            "x = (20 + np.arange(60) * 350.0).astype(np.float32).astype(float)\n"
                            "print(*np.interp(x, X, y))\n"
                            "print(*np.interp(np.log10(x), np.log10(X), y))\n");
    ASSERT_EQ(ref.size(), size_t(2 * m));
    for (int64_t k = 0; k < m; ++k) {
        EXPECT_NEAR(LinearInterpolation_MonotonicXVals(k, y.data(), X.data(), n, delta, false), ref[size_t(k)],
                    2e-6)
            << k;
        EXPECT_NEAR(LinearInterpolation_MonotonicXVals(k, y.data(), X.data(), n, delta, true),
                    ref[size_t(m + k)], 2e-6)
            << k;
    }
}

TEST(LinearExplicitX, ClampsToTheEndSamples) {
    const std::vector<float> X = {1, 2, 4, 8}, y = {10, 20, 40, 80};
    // Delta 1 from x = 1: outputs at 1..8 (the knots 1, 2, 4 and 8 included).
    const float expected[] = {10, 20, 30, 40, 50, 60, 70, 80, 80, 80};
    for (int64_t k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ(LinearInterpolation_MonotonicXVals(k, y.data(), X.data(), 4, 1.0, false), expected[k]) << k;
    EXPECT_EQ(LinearInterpolation_MonotonicXVals(2, y.data(), X.data(), 4, -1.0, false), 10.0f);  // below x[0]
    EXPECT_EQ(LinearInterpolation_MonotonicXVals(5, y.data(), X.data(), 1, 1.0, false), 10.0f);   // one knot
    EXPECT_TRUE(std::isnan(LinearInterpolation_MonotonicXVals(0, y.data(), X.data(), 0, 1.0, false)));
    EXPECT_TRUE(std::isnan(LinearInterpolation_MonotonicXVals(1, y.data(), X.data(), 4, std::nan(""), false)));
}

TEST(QuadraticUniform, ReproducesAParabolaEverywhereInRange) {
    // y = 0.5 p^2 - 3 p + 1 sampled at p = 0..9; outputs every 0.1 sample.
    std::vector<float> y(10);
    auto parabola = [](double p) { return 0.5 * p * p - 3.0 * p + 1.0; };
    for (int i = 0; i < 10; ++i) y[size_t(i)] = float(parabola(i));
    // Input spacing 10, output spacing 1: p = k / 10, whole samples exactly.
    for (int64_t k = 0; k <= 90; ++k) {
        const double p = double(k) / 10.0;
        EXPECT_NEAR(QuadraticInterpolation_XScaled(k, y.data(), 10, -1.0f, 10.0, 1.0), parabola(p), 1e-5) << k;
    }
    EXPECT_EQ(QuadraticInterpolation_XScaled(91, y.data(), 10, -1.0f, 10.0, 1.0), -1.0f);
    EXPECT_EQ(QuadraticInterpolation_XScaled(-1, y.data(), 10, -1.0f, 10.0, 1.0), y[0]);
}

TEST(QuadraticUniform, IsCatmullRomInsideAndTheEndParabolasAtTheEdges) {
    const auto y = gaussianSamples(8, 4);
    const int64_t m = 71;  // p = k / 10 = 0 .. 7
    auto ref = pythonValues(
        "import numpy as np\n"
        "y = np.array(" + pyList(asDouble(y)) + ")\n"
        "n = len(y)\n"
        "first = np.polyfit([0, 1, 2], y[0:3], 2)\n"
        "last = np.polyfit([n - 3, n - 2, n - 1], y[n - 3:], 2)\n"
        "out = []\n"
        "for k in range(71):\n"
        "    p = k / 10\n"
        "    i = int(np.floor(p))\n"
        "    if i <= 0:\n"
        "        out.append(np.polyval(first, p))\n"
        "    elif i >= n - 2:\n"
        "        # the parabola through the three samples ending at ceil(p)\n"
        "        c = int(np.ceil(p))\n"
        "        out.append(np.polyval(np.polyfit([c - 2, c - 1, c], y[c - 2:c + 1], 2), p))\n"
        "    else:\n"
        "        t = p - i\n"
        "        a, b, c, d = y[i - 1], y[i], y[i + 1], y[i + 2]\n"
        "        out.append(0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t\n"
        "                          + (-a + 3 * b - 3 * c + d) * t ** 3))\n"
        "print(*out)\n");
    ASSERT_EQ(ref.size(), size_t(m));
    for (int64_t k = 0; k < m; ++k)
        EXPECT_NEAR(QuadraticInterpolation_XScaled(k, y.data(), 8, 0.0f, 10.0, 1.0), ref[size_t(k)], 1e-5) << k;
}

TEST(QuadraticUniform, ShortInputsStayInsideTheirSamples) {
    // Three samples of p^2: every position reads only samples 0..2, the
    // whole-sample position 1 included.
    const std::vector<float> y3 = {0, 1, 4};
    for (int64_t k = 0; k <= 8; ++k)
        EXPECT_NEAR(QuadraticInterpolation_XScaled(k, y3.data(), 3, 0.0f, 1.0, 0.25), 0.0625 * k * k, 1e-6) << k;
    const std::vector<float> y2 = {2, 4};  // two samples: linear
    EXPECT_FLOAT_EQ(QuadraticInterpolation_XScaled(1, y2.data(), 2, 0.0f, 1.0, 0.25), 2.5f);
    EXPECT_FLOAT_EQ(QuadraticInterpolation_XScaled(4, y2.data(), 2, 0.0f, 1.0, 0.25), 4.0f);
    const float y1 = 6;
    EXPECT_EQ(QuadraticInterpolation_XScaled(0, &y1, 1, 0.0f, 1.0, 0.25), 6.0f);
    EXPECT_EQ(QuadraticInterpolation_XScaled(1, &y1, 1, 0.0f, 1.0, 0.25), 0.0f);
    EXPECT_TRUE(std::isnan(QuadraticInterpolation_XScaled(0, &y1, 0, 0.0f, 1.0, 0.25)));
}

TEST(QuadraticExplicitX, ReproducesAParabolaExceptInTheFirstInterval) {
    // Knots at 0..7 (index space), y = p^2; outputs every 0.25.
    std::vector<float> X(8), y(8);
    for (int i = 0; i < 8; ++i) {
        X[size_t(i)] = float(i);
        y[size_t(i)] = float(i * i);
    }
    for (int64_t k = 4; k <= 28; ++k) {
        const double x = 0.25 * double(k);
        EXPECT_NEAR(QuadraticInterpolation_MonotonicXVals(k, y.data(), X.data(), 8, 0.25, false), x * x, 1e-5) << k;
    }
    // In the first interval the left neighbour is y[0]: at t = 0.5 the value
    // is 0.5 * ((0.25 - 0.5) * 0 + 2 * 0.75 * 0 + 0.75 * 1) = 0.375, not 0.25.
    EXPECT_NEAR(QuadraticInterpolation_MonotonicXVals(2, y.data(), X.data(), 8, 0.25, false), 0.375, 1e-6);
    EXPECT_EQ(QuadraticInterpolation_MonotonicXVals(0, y.data(), X.data(), 8, 0.25, false), 0.0f);
    EXPECT_EQ(QuadraticInterpolation_MonotonicXVals(40, y.data(), X.data(), 8, 0.25, false), 49.0f);
    EXPECT_EQ(QuadraticInterpolation_MonotonicXVals(1, y.data(), X.data(), 8, -1.0, false), 0.0f);
    EXPECT_TRUE(std::isnan(QuadraticInterpolation_MonotonicXVals(0, y.data(), X.data(), 0, 0.25, false)));
}

TEST(QuadraticExplicitX, OnALogAxisFollowsTheParabolaInLog10) {
    // Knots at 10^(i/2), values a parabola in the log10 abscissa.
    std::vector<float> X(8), y(8);
    auto parabola = [](double u) { return 2.0 * u * u - u + 3.0; };
    for (int i = 0; i < 8; ++i) {
        X[size_t(i)] = float(std::pow(10.0, i / 2.0));
        y[size_t(i)] = float(parabola(std::log10(double(X[size_t(i)]))));
    }
    // From x = 1, delta 37: the first interval (x < 10^0.5) is skipped.
    for (int64_t k = 1; k < 86; ++k) {
        const double x = double(float(1.0 + 37.0 * double(k)));
        EXPECT_NEAR(QuadraticInterpolation_MonotonicXVals(k, y.data(), X.data(), 8, 37.0, true),
                    parabola(std::log10(x)), 2e-5)
            << k;
    }
}

TEST(ThreePointParabola, MatchesPolyfitThroughTheThreeSamples) {
    const float p0 = 1.5f, p1 = -0.25f, p2 = 2.0f;
    const std::vector<double> xs = {0.0, 0.125, 0.3, 0.5, 0.77, 0.999};
    auto ref = pythonValues("import numpy as np\n"
                            "c = np.polyfit([-1, 0, 1], [1.5, -0.25, 2.0], 2)\n"
                            "x = np.array(" + pyList(xs) + ", dtype=np.float32).astype(float)\n"
                            "print(*np.polyval(c, x))\n");
    ASSERT_EQ(ref.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(interpolatedY(float(xs[i]), p0, p1, p2), ref[i], 1e-6) << xs[i];
}

TEST(ThreePointParabola, PositionIsFormedAtXPlusOneInSinglePrecision) {
    // 1e-8 + 1 rounds to 1 in single precision: the centre sample exactly.
    EXPECT_EQ(interpolatedY(1e-8f, 0.0f, 5.0f, 100.0f), 5.0f);
    // 0.1 + 1 rounds to 1.10000002384; the offset keeps that error.
    const double a = double(1.1f) - 1.0;
    EXPECT_FLOAT_EQ(interpolatedY(0.1f, 0.0f, 0.0f, 2.0f), float(a * a + a));
}
