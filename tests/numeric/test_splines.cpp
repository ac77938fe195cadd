// Natural and clamped cubic splines against scipy.interpolate.CubicSpline,
// closed forms (lines stay lines) and the windows of the segmented spline
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/splines.h"
#include "tests/support/reference.h"

using namespace orvo;
using orvo::test::pyList;
using orvo::test::pythonValues;

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

std::vector<double> toDoubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

// Ascending knots with uneven spacing and values of a wiggly function.
struct Knots {
    // Parallel arrays: y[i] belongs to x[i].
    std::vector<float> x, y;
};

Knots unevenKnots(int n, unsigned seed) {
    std::mt19937 gen(seed);
    // The gap is at least 0.2, which keeps the knots strictly ascending with no ties.
    std::uniform_real_distribution<float> gap(0.2f, 1.5f), value(-2.0f, 2.0f);
    Knots k;
    float x = -1.0f;
    for (int i = 0; i < n; ++i) {
        k.x.push_back(x);
        // The value is drawn before the gap in each round. Swapping the two draws would change the
        // knots that a seed produces.
        k.y.push_back(value(gen));
        x += gap(gen);
    }
    return k;
}

// scipy's natural (or clamped) cubic spline through the knots at the queries;
// CubicSpline extrapolates with the end pieces, as the kernels do without
// the limit flag.
std::vector<double> scipySpline(const std::vector<float>& x, const std::vector<float>& y,
                                const std::vector<float>& q, const std::string& bc = "'natural'") {
    // The reply holds one number per query, in query order. Callers check its size before they
    // index it.
    return pythonValues("import numpy as np\n"
                        "from scipy.interpolate import CubicSpline\n"
                        "s = CubicSpline(np.array(" + pyList(toDoubles(x)) + "), np.array(" +
                        pyList(toDoubles(y)) + "), bc_type=" + bc + ")\n"
                        "print(*s(np.array(" + pyList(toDoubles(q)) + ")))\n");
}

std::vector<float> grid(float from, float to, int count) {
    std::vector<float> q;
    // Both ends are included, up to float rounding at the last point. The count must be at least
    // 2, because count - 1 is the divisor.
    for (int i = 0; i < count; ++i) q.push_back(from + (to - from) * float(i) / float(count - 1));
    return q;
}

}  // namespace

// The same queries go through three routes: spline followed by splint, the one-call form that
// solves afresh for a single query, and the form that takes many queries at once.
TEST(NaturalSpline, MatchesScipyInsideAndBeyondTheKnots) {
    const Knots k = unevenKnots(11, 5);
    const int64_t n = 11;
    // The queries reach 0.7 past both end knots, so the extrapolation is covered as well.
    const auto q = grid(k.x.front() - 0.7f, k.x.back() + 0.7f, 57);
    const auto ref = scipySpline(k.x, k.y, q);
    ASSERT_EQ(ref.size(), q.size());

    std::vector<float> y2(11);
    ASSERT_EQ(spline(k.x.data(), k.y.data(), n, kNaturalSlope, kNaturalSlope, y2.data()), 0);
    // A natural spline has no curvature at its ends, so the second derivatives stored there are
    // exactly 0.
    EXPECT_EQ(y2.front(), 0.0f);
    EXPECT_EQ(y2.back(), 0.0f);
    std::vector<float> many(q.size());
    // The return value counts dropped pairs; it is 0 here because the knots are finite.
    ASSERT_EQ(cubic_spline_aross_multipleXs(k.x.data(), k.y.data(), n, q.data(), many.data(), int64_t(q.size()),
                                            false),
              0);
    for (size_t i = 0; i < q.size(); ++i) {
        float viaSplint;
        // A first argument of -1 passes no position hint. y2 must come from a spline call on the
        // same knots.
        splint(-1, k.x.data(), k.y.data(), y2.data(), n, &viaSplint, q[i], false);
        EXPECT_NEAR(viaSplint, ref[i], 2e-5) << q[i];
        EXPECT_NEAR(cubic_spline_at_X(k.x.data(), k.y.data(), n, q[i], false), ref[i], 2e-5) << q[i];
        EXPECT_NEAR(many[i], ref[i], 2e-5) << q[i];
    }
}

TEST(NaturalSpline, LongArraysUseHeapScratchAndStillMatchScipy) {
    const Knots k = unevenKnots(300, 6);
    // The grid runs from the first knot to the last, so the limit flag passed below should cut
    // nothing off; a NaN would fail the comparison.
    const auto q = grid(k.x.front(), k.x.back(), 41);
    const auto ref = scipySpline(k.x, k.y, q);
    ASSERT_EQ(ref.size(), q.size());
    for (size_t i = 0; i < q.size(); ++i)
        EXPECT_NEAR(cubic_spline_at_X(k.x.data(), k.y.data(), 300, q[i], true), ref[i], 2e-5) << q[i];
}

TEST(ClampedSpline, EndSlopesBelowTheThresholdAreHonoured) {
    const Knots k = unevenKnots(7, 7);
    const auto q = grid(k.x.front(), k.x.back(), 25);
    // In scipy's notation (1, 2.5) prescribes a first derivative of 2.5 at that end, matching the
    // two slopes passed to spline below.
    const auto ref = scipySpline(k.x, k.y, q, "((1, 2.5), (1, -1.0))");
    ASSERT_EQ(ref.size(), q.size());
    std::vector<float> y2(7);
    ASSERT_EQ(spline(k.x.data(), k.y.data(), 7, 2.5, -1.0, y2.data()), 0);
    for (size_t i = 0; i < q.size(); ++i) {
        float v;
        splint(-1, k.x.data(), k.y.data(), y2.data(), 7, &v, q[i], true);
        EXPECT_NEAR(v, ref[i], 2e-5) << q[i];
    }
    // A slope just above 9.9e29 is already the natural end.
    std::vector<float> natural(7), nearly(7);
    spline(k.x.data(), k.y.data(), 7, kNaturalSlope, kNaturalSlope, natural.data());
    spline(k.x.data(), k.y.data(), 7, 9.91e29, 9.91e29, nearly.data());
    // The vectors must agree exactly, which shows that the huge slope is not used as a number in
    // the solution.
    EXPECT_EQ(natural, nearly);
}

// Points on a line have zero second derivatives, so the cubic terms vanish and both interpolation
// and extrapolation can be checked by hand: 2 * 8 + 1 = 17.
TEST(NaturalSpline, CollinearPointsGiveTheLineAndTheLimitFlagCutsOutside) {
    const std::vector<float> x = {0, 1, 2.5f, 3, 5}, y = {1, 3, 6, 7, 11};  // y = 2x + 1
    struct Case {
        float at;
        bool limit;
        double expected;  // NaN: outside the knots with the limit flag
    };
    const double nan = std::nan("");
    // The limit test includes the end knots, so 0 and 5 are still answered with the flag set. A
    // NaN query gives NaN even without the flag.
    const Case cases[] = {
        {0.0f, false, 1.0}, {1.7f, false, 4.4}, {4.9f, false, 10.8}, {5.0f, true, 11.0}, {0.0f, true, 1.0},
        {-2.0f, false, -3.0}, {8.0f, false, 17.0},  // extrapolation stays on the line
        {-0.01f, true, nan}, {5.01f, true, nan}, {kNaNf, false, nan},
    };
    for (const Case& c : cases) {
        const float v = cubic_spline_at_X(x.data(), y.data(), 5, c.at, c.limit);
        // EXPECT_NEAR fails whenever NaN is involved, so the NaN cases need their own branch.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(v)) << c.at;
        else EXPECT_NEAR(v, c.expected, 1e-5) << c.at << " limit " << c.limit;
    }
    // Two points: the line through them.
    EXPECT_NEAR(cubic_spline_at_X(x.data(), y.data(), 2, 3.0f, false), 7.0, 1e-6);
}

TEST(NaturalSpline, DegenerateInputsGiveNaNOrACode) {
    const std::vector<float> x = {0, 1, 2, 2}, y = {0, 1, 2, 3};
    // At the doubled last knot the bracket is the zero-width interval 2..2.
    float v = 0;
    std::vector<float> y2(4);
    spline(x.data(), y.data(), 4, kNaturalSlope, kNaturalSlope, y2.data());
    // A zero-width interval would be a divisor of 0, so the result expected at the doubled knot is
    // NaN, not a choice between the two y values 2 and 3.
    splint(-1, x.data(), y.data(), y2.data(), 4, &v, 2.0f, false);
    EXPECT_TRUE(std::isnan(v));
    // Fewer than two points: no spline.
    y2[0] = 5.0f;
    EXPECT_EQ(spline(x.data(), y.data(), 1, kNaturalSlope, kNaturalSlope, y2.data()), -2);
    // The element held 5 before the call, so the 0 was written by the same call that returned -2.
    EXPECT_EQ(y2[0], 0.0f);
    EXPECT_EQ(spline(x.data(), y.data(), 0, kNaturalSlope, kNaturalSlope, y2.data()), -2);
    EXPECT_TRUE(std::isnan(cubic_spline_at_X(x.data(), y.data(), 1, 0.0f, false)));
    EXPECT_TRUE(std::isnan(cubic_spline_at_X(x.data(), y.data(), 0, 0.0f, false)));
    // Evaluation with a single knot refuses on its own account and does not rely on the caller
    // having looked at the code returned by spline.
    splint(-1, x.data(), y.data(), y2.data(), 1, &v, 0.0f, false);
    EXPECT_TRUE(std::isnan(v));
}

TEST(NaturalSpline, APositionHintNeverChangesTheValue) {
    const Knots k = unevenKnots(9, 8);
    std::vector<float> y2(9);
    spline(k.x.data(), k.y.data(), 9, kNaturalSlope, kNaturalSlope, y2.data());
    // The grid goes 1.0 past both ends, so the hints are also tried with queries that no interval
    // contains.
    const auto q = grid(k.x.front() - 1.0f, k.x.back() + 1.0f, 23);
    for (float at : q) {
        float plain;
        splint(-1, k.x.data(), k.y.data(), y2.data(), 9, &plain, at, false);
        // Each hint from 0 to 8 is tried, including those far from the query. Equality is exact
        // because a neighbouring interval would round differently.
        for (int64_t hint = 0; hint < 9; ++hint) {
            float hinted;
            splint(hint, k.x.data(), k.y.data(), y2.data(), 9, &hinted, at, false);
            EXPECT_EQ(hinted, plain) << "x " << at << " hint " << hint;
        }
    }
}

TEST(LogAxisSpline, IsTheNaturalSplineOverLog10OfTheKnots) {
    const std::vector<float> f = {20, 100, 250, 1000, 4000, 16000}, y = {-3, 0, 1.5f, 0, -6, -20};
    const std::vector<float> q = {30, 90, 500, 1200, 8000, 18000, 25000};
    // Knots and queries both go through log10 while y stays as it is. 18000 and 25000 lie beyond
    // the last knot and compare the extrapolation on the log axis.
    const auto ref = pythonValues("import numpy as np\n"
                                  "from scipy.interpolate import CubicSpline\n"
                                  "s = CubicSpline(np.log10(" + pyList(toDoubles(f)) + "), " +
                                  pyList(toDoubles(y)) + ", bc_type='natural')\n"
                                  "print(*s(np.log10(" + pyList(toDoubles(q)) + ")))\n");
    ASSERT_EQ(ref.size(), q.size());
    const auto before = f;
    for (size_t i = 0; i < q.size(); ++i)
        EXPECT_NEAR(cubic_spline_at_X_log(f.data(), y.data(), 6, q[i], true, false), ref[i], 5e-5) << q[i];
    EXPECT_EQ(f, before);  // the knots are taken to log10 in scratch only
    // Without the flag: the plain spline; with the limit flag 25000 is outside.
    EXPECT_EQ(cubic_spline_at_X_log(f.data(), y.data(), 6, 500.0f, false, false),
              cubic_spline_at_X(f.data(), y.data(), 6, 500.0f, false));
    EXPECT_TRUE(std::isnan(cubic_spline_at_X_log(f.data(), y.data(), 6, 25000.0f, true, true)));
}

TEST(MultipleQuerySpline, DropsNonFinitePairsAndFitsTheRest) {
    const std::vector<float> x = {0, 1, 2, 3, 4}, y = {1, -1, kNaNf, 2, 0};
    const std::vector<float> q = {-0.5f, 0.5f, 2.0f, 3.5f, 4.5f};
    // The reference is fitted to the four remaining knots. The query at 2.0 sits on the dropped
    // pair and must get an interpolated value, not NaN.
    const auto ref = scipySpline({0, 1, 3, 4}, {1, -1, 2, 0}, q);
    ASSERT_EQ(ref.size(), q.size());
    std::vector<float> out(q.size());
    EXPECT_EQ(cubic_spline_aross_multipleXs(x.data(), y.data(), 5, q.data(), out.data(), 5, false), 1);
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(out[i], ref[i], 2e-5) << q[i];

    // With the limit flag the queries outside 0..4 are NaN.
    EXPECT_EQ(cubic_spline_aross_multipleXs(x.data(), y.data(), 5, q.data(), out.data(), 5, true), 1);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[4]));
    // The end knots 0 and 4 survived the dropping, so the limits are unchanged and the middle
    // query is still answered.
    EXPECT_NEAR(out[2], ref[2], 2e-5);

    // Infinite abscissae are dropped too; in place over the queries.
    const std::vector<float> xi = {0, 1, 2, INFINITY, 4};
    std::vector<float> inPlace = q;
    // Two pairs go: x = 2 for its NaN y and the infinite x, which leaves 0, 1 and 4. Queries and
    // results share one array, so a query must be read before its result replaces it; q keeps the
    // originals for the reference.
    EXPECT_EQ(cubic_spline_aross_multipleXs(xi.data(), y.data(), 5, inPlace.data(), inPlace.data(), 5, false), 2);
    const auto ref2 = scipySpline({0, 1, 4}, {1, -1, 0}, q);
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(inPlace[i], ref2[i], 2e-5) << q[i];

    // Nothing finite: every output NaN, all pairs counted as dropped.
    const std::vector<float> allNaN(5, kNaNf);
    EXPECT_EQ(cubic_spline_aross_multipleXs(x.data(), allNaN.data(), 5, q.data(), out.data(), 5, false), 5);
    for (float v : out) EXPECT_TRUE(std::isnan(v));
}

TEST(SegmentedSpline, BreaksTiesInPlace) {
    std::vector<float> x = {1, 1, 2, 3, 4};
    const std::vector<float> y = {0, 1, 2, 3, 4}, q = {2.5f};
    std::vector<float> out(1);
    // x is passed as writable data because ties are resolved in the caller's own array. A window
    // of 8 exceeds the five knots, so the whole data is used.
    ASSERT_EQ(cubic_spline_Segmented(x.data(), y.data(), 5, q.data(), out.data(), 1, 8, false), 0);
    // The sum is formed in double and then rounded to float, giving 1.00000095. The expected value
    // has to be rounded the same way to compare equal.
    EXPECT_EQ(x[1], float(1.0 + 1e-6));
    EXPECT_EQ(x[0], 1.0f);
    EXPECT_TRUE(std::isfinite(out[0]));

    // Three equal knots: the second and third are raised by 1e-6 and 2e-6.
    std::vector<float> three = {0, 1, 1, 1, 2, 3};
    const std::vector<float> y6(6, 0.0f);
    ASSERT_EQ(cubic_spline_Segmented(three.data(), y6.data(), 6, q.data(), out.data(), 1, 8, false), 0);
    EXPECT_EQ(three[2], float(1.0 + 1e-6));
    EXPECT_EQ(three[3], float(1.0 + 2e-6));

    // Far from 0, where 1e-6 is below the float spacing, ties are still broken.
    std::vector<float> far = {5000, 5000, 5000, 5001, 5002};
    ASSERT_EQ(cubic_spline_Segmented(far.data(), y.data(), 5, q.data(), out.data(), 1, 8, false), 0);
    // Floats near 5000 are 4.9e-4 apart, so adding 1e-6 alone would change nothing. Just the
    // strict order is checked, not the size of the step.
    EXPECT_LT(far[0], far[1]);
    EXPECT_LT(far[1], far[2]);
}

TEST(SegmentedSpline, ChoosesTheWindowFromTheQueryOrder) {
    // Ten knots, window 4 (half 2). Queries and the windows they get:
    //   0.5   below x[2]            -> knots 0..3
    //   2.5   passes x[2] (centre)  -> centre 3, knots 1..4
    //   3.5   passes x[3]           -> centre 4, knots 2..5
    //   3.7   below x[4]            -> centre 4, knots 2..5
    //   8.5   above x[6] = x[n - 4] -> knots 6..9
    const Knots k = unevenKnots(10, 9);
    std::vector<float> x(10);
    // The random abscissae are replaced by 0 to 9, so that a query's position can be read off its
    // value; from k the y values alone are used.
    for (int i = 0; i < 10; ++i) x[size_t(i)] = float(i);
    const std::vector<float> q = {0.5f, 2.5f, 3.5f, 3.7f, 8.5f};
    // First knot of each query's window. A centre c starts its window at c - 2, so centres 3 and 4
    // give 1 and 2; the last window starts at n - 4 = 6.
    const int windows[] = {0, 1, 2, 2, 6};
    std::vector<float> out(q.size());
    ASSERT_EQ(cubic_spline_Segmented(x.data(), k.y.data(), 10, q.data(), out.data(), 5, 4, false), 0);
    for (size_t i = 0; i < q.size(); ++i) {
        const int s = windows[i];
        const std::vector<float> wx(x.begin() + s, x.begin() + s + 4), wy(k.y.begin() + s, k.y.begin() + s + 4);
        // The reference is a natural spline through those four knots alone. Neighbouring windows
        // generally give different values, so a window off by one knot shows up.
        const auto ref = scipySpline(wx, wy, {q[i]});
        ASSERT_EQ(ref.size(), 1u);
        EXPECT_NEAR(out[i], ref[0], 2e-5) << q[i];
    }
}

TEST(SegmentedSpline, AWindowAsLongAsTheDataIsTheWholeSpline) {
    const Knots k = unevenKnots(6, 10);
    // A copy, because the segmented spline may write to its knots while k.x is still needed for
    // the reference.
    auto x = k.x;
    const auto q = grid(k.x.front() - 0.3f, k.x.back() + 0.3f, 15);
    const auto ref = scipySpline(k.x, k.y, q);
    std::vector<float> out(q.size());
    ASSERT_EQ(cubic_spline_Segmented(x.data(), k.y.data(), 6, q.data(), out.data(), 15, 8, false), 0);
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(out[i], ref[i], 2e-5) << q[i];
    // The limit flag acts on the window's ends.
    ASSERT_EQ(cubic_spline_Segmented(x.data(), k.y.data(), 6, q.data(), out.data(), 15, 8, true), 0);
    // The first and last queries lie 0.3 outside the knots, so with the flag set they are cut off
    // instead of extrapolated.
    EXPECT_TRUE(std::isnan(out.front()));
    EXPECT_TRUE(std::isnan(out.back()));
}

TEST(SegmentedSpline, RefusesTooFewKnotsOrATooShortWindowWithoutTouchingAnything) {
    // The tie at x[1] is there on purpose: had ties been broken before the arguments were checked,
    // x[1] would no longer be 1.
    std::vector<float> x = {1, 1, 2}, y = {0, 1, 2}, out = {7.0f};
    const float q = 1.5f;
    EXPECT_EQ(cubic_spline_Segmented(x.data(), y.data(), 3, &q, out.data(), 1, 8, false), -2);
    EXPECT_EQ(x[1], 1.0f);
    EXPECT_EQ(out[0], 7.0f);
    std::vector<float> x5 = {1, 1, 2, 3, 4}, y5 = {0, 1, 2, 3, 4};
    // Five knots are enough here, so the refusal comes from the window length of 1 and has its own
    // code, -3.
    EXPECT_EQ(cubic_spline_Segmented(x5.data(), y5.data(), 5, &q, out.data(), 1, 1, false), -3);
    EXPECT_EQ(x5[1], 1.0f);
    EXPECT_EQ(out[0], 7.0f);
}
