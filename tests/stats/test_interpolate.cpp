// Orvo_Interpolate through the command language: the output grid, linear,
// quadratic and spline resampling against numpy/scipy and closed forms,
// where the result goes, and the refusals.
#include <cmath>
#include <string>
#include <vector>

#include "numeric/splines.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// The helpers read results back through the command language, as a user's script would. ASSERT in
// a helper leaves only the helper, so the calling test goes on after a size mismatch and has to
// guard its own indexing.
class InterpolateTest : public HostTest {
protected:
    // Row count, x offset and x delta of a wave.
    void grid(const char* wave, double rows, double x0, double dx) {
        ok(std::string("Variable nrows = DimSize(") + wave + ", 0), x0 = DimOffset(" + wave + ", 0), dx = DimDelta(" +
           wave + ", 0)");
        EXPECT_EQ(var("nrows"), rows) << wave;
        EXPECT_DOUBLE_EQ(var("x0"), x0) << wave;
        // The step is compared relative to its size, loosely enough for a range held in single
        // precision. fabs keeps the tolerance positive for waves that run downwards.
        EXPECT_NEAR(var("dx"), dx, 1e-7 * std::fabs(dx)) << wave;
    }
    void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                    const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i]))) << what << " sample " << i;
    }
};

// With scaled input the x range is rows times delta, one step beyond the last sample: 8 * 0.5 = 4,
// not 3.5. Seventeen points then lie 4 / 16 = 0.25 apart, and /D=0.25 gives 4 / 0.25 + 1 = 17
// points, the same grid.
TEST_F(InterpolateTest, UniformGridFromNOrD) {
    ok("Make/O/N=8 y = {3, 1, 4, 1, 5, 9, 2, 6}; SetScale/P x 0, 0.5, y");
    // The copy is taken first because without /DEST the command overwrites y, and the /D run below
    // needs the original samples.
    ok("Duplicate/O y, y2; Orvo_Interpolate/N=17/T=1 y");
    grid("y", 17, 0, 0.25);
    std::vector<double> v = values("y");
    // Output k lies at input position k/2; 15 and 16 lie past the last sample.
    const std::vector<double> in = {3, 1, 4, 1, 5, 9, 2, 6};
    // Stopping at 14 keeps i + 1 inside the array: k = 13 averages samples 6 and 7, and k = 14 is
    // sample 7 itself.
    for (int k = 0; k < 15; ++k) {
        const int i = k / 2;
        const double want = k % 2 ? (in[size_t(i)] + in[size_t(i) + 1]) / 2 : in[size_t(i)];
        EXPECT_EQ(v[size_t(k)], want) << k;
    }
    EXPECT_EQ(v[15], 6);
    EXPECT_EQ(v[16], 6);
    ok("Orvo_Interpolate/D=0.25/T=1 y2");
    grid("y2", 17, 0, 0.25);
    EXPECT_EQ(values("y2"), v);
}

// On a wave whose x delta is negative the x range runs downwards: /D takes a
// negative spacing, and a positive one reaches no point and is refused.
TEST_F(InterpolateTest, DSpacingRunsWithTheXRange) {
    ok("Make/O/N=8 y = {3, 1, 4, 1, 5, 9, 2, 6}; SetScale/P x 4, -0.5, y; Duplicate/O y, y2");
    ok("Orvo_Interpolate/D=-0.25/T=1 y");
    grid("y", 17, 4, -0.25);   // N = (0 - 4)/(-0.25) + 1
    // numpy's interp holds the end value outside its range, so positions 7.5 and 8 give 6, just as
    // the command repeats the last sample.
    std::vector<double> ref = pythonValues(R"(
import numpy as np
print(*np.interp(np.arange(17) / 2, np.arange(8), [3, 1, 4, 1, 5, 9, 2, 6]))
)");
    EXPECT_EQ(values("y"), ref);
    // The search below should see only the output of the refused command.
    host->clearHistory();
    // The range runs from 4 down to 0, so a spacing of 0.25 would give (0 - 4) / 0.25 + 1 = -15
    // points.
    EXPECT_EQ(run("Orvo_Interpolate/D=0.25/T=1 y2"), 7);
    EXPECT_NE(history().find("Orvo_Interpolate: /D=0.25 gives no output point"), std::string::npos) << history();
    EXPECT_EQ(values("y2"), (std::vector<double>{3, 1, 4, 1, 5, 9, 2, 6}));
}

// With an x wave the grid ends at the last x value and has no extra step: 1 .. 8 in eight points
// is a step of 1. The output at x = 3 lies halfway between 20 at x = 2 and 40 at x = 4, hence 30.
TEST_F(InterpolateTest, XValuesGridSpansAllLanes) {
    ok("Make/O y = {10, 20, 40, 80}; Make/O xs = {1, 2, 4, 8}");
    ok("Orvo_Interpolate/N=8/T=1/DEST=o y, xs");
    grid("o", 8, 1, 1);
    EXPECT_EQ(values("o"), (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80}));
    ok("Make/O xn = {-4, -3, -2, -1}; Orvo_Interpolate/N=4/T=1/DEST=n y, xn");
    grid("n", 4, -4, 1);
    EXPECT_EQ(values("n"), (std::vector<double>{10, 20, 40, 80}));

    // Two lanes with their own x values: the grid runs over both (1..9), and
    // each lane's outputs start at its own first x.
    ok("Make/O/N=(4, 2) y2 = (q + 1) * p; Make/O/N=(4, 2) x2 = q ? 3 + 2 * p : 1 + p");
    ok("Orvo_Interpolate/N=9/T=1/DEST=o2 y2, x2");
    grid("o2", 9, 1, 1);
    // Output k of a lane is evaluated at that lane's first x plus k, not at the x of the shared
    // grid. The second lane is therefore sampled at 3 .. 11, and its values past 9 stay at 6.
    std::vector<double> ref = pythonValues(R"(
import numpy as np
y = np.array([[0, 1, 2, 3], [0, 2, 4, 6]], float); x = np.array([[1, 2, 3, 4], [3, 5, 7, 9]], float)
print(*[v for j in range(2) for v in np.interp(x[j][0] + np.arange(9), x[j], y[j])])
)");
    EXPECT_EQ(values("o2"), ref);
}

TEST_F(InterpolateTest, UniformLinearAndQuadraticAgreeWithReferences) {
    ok("Make/O/N=(50, 3) y = sin(p * 0.3 + q) + 0.01 * p * p; SetScale/P x -2, 0.1, \"s\", y");
    const std::vector<double> in = values("y");
    ok("Orvo_Interpolate/N=173/T=1/DEST=lin y");
    grid("lin", 173, -2, (5.0f) / 172);   // x range -2 .. -2 + 50*0.1, in single precision
    // The query positions are converted to sample numbers by dividing by the input step of 0.1.
    // The flat list holds one lane after another, so reshape(3, 50) gives one lane per row.
    std::vector<double> ref = pythonValues("import numpy as np\ny = np.array(" + pyList(in) + R"().reshape(3, 50)
lo, hi = np.float32(-2), np.float32(-2 + 50 * 0.1)
d = (float(hi) - float(lo)) / 172
p = np.arange(173) * d / 0.1
print(*[v for j in range(3) for v in np.interp(p, np.arange(50), y[j])])
)");
    expectNear(values("lin"), ref, 1e-6, "linear");

    // The quadratic blend reproduces a parabola exactly inside the data.
    ok("Make/O/N=40 par; SetScale/P x 1, 0.25, par; par = 3 + 2 * x - 0.5 * x * x");
    ok("Orvo_Interpolate/N=157/T=4/DEST=q par");
    std::vector<double> q = values("q");
    // The range is 40 samples of 0.25, so it ends at 11 while the last sample is at 10.75. Outputs
    // between the two cannot follow the parabola and are checked against the held value instead.
    const double dq = (1 + 40 * 0.25 - 1) / 156.0;
    for (int k = 0; k < 157; ++k) {
        const double x = 1 + k * dq;
        if (x > 1 + 39 * 0.25) {
            EXPECT_EQ(q[size_t(k)], q.back()) << k;   // past the last sample: the last sample
            continue;
        }
        EXPECT_NEAR(q[size_t(k)], 3 + 2 * x - 0.5 * x * x, 2e-5) << k;
    }
}

TEST_F(InterpolateTest, UniformTailsRepeatEachLanesLastSample) {
    // The two lanes end at -3 and 13. Values that far apart show at once if one lane's tail were
    // filled from the other lane.
    ok("Make/O/N=(4, 2) y = q ? 10 + p : -p; SetScale/P x 0, 1, y");
    ok("Orvo_Interpolate/N=9/T=4 y");   // 0 .. 4 in steps of 0.5: the last output lies at p = 4
    std::vector<double> v = values("y");
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[8], -3);
    EXPECT_EQ(v[17], 13);
    EXPECT_EQ(v[7], -3);   // p = 3.5
    EXPECT_EQ(v[16], 13);
}

// The reference spline is natural, with zero second derivative at both ends, and the knots are
// unevenly spaced. The queries are rounded to float32 before evaluation to match the
// single-precision x at which the command evaluates.
TEST_F(InterpolateTest, SplinesAgreeWithScipy) {
    ok("Make/O xs = {0.5, 1, 1.7, 3, 3.2, 5, 8, 8.5}; Make/O ys = {1, -1, 2, 0.5, 0.7, -2, 3, 2}");
    const std::vector<double> xs = values("xs"), ys = values("ys");
    ok("Orvo_Interpolate/N=60/T=2/DEST=s ys, xs");
    grid("s", 60, 0.5, 8.0 / 59);
    std::vector<double> ref = pythonValues("import numpy as np\nfrom scipy.interpolate import CubicSpline\n"
                                           "x = np.array(" + pyList(xs) + ")\ny = np.array(" + pyList(ys) + R"()
q = np.float32(x[0] + np.arange(60) * (8.0 / 59)).astype(float)
print(*CubicSpline(x, y, bc_type='natural')(q))
)");
    expectNear(values("s"), ref, 2e-5, "natural spline");

    // On a log10 axis: knots and queries are log10 of the x values.
    ok("Make/O fx = {20, 50, 100, 400, 1000, 5000, 20000}; Make/O fy = {3, 2, 2.5, 0, -1, 4, 1}");
    ok("Orvo_Interpolate/N=40/T=2/LOG/DEST=ls fy, fx");
    ok("Orvo_Interpolate/N=40/T=1/LOG=1/DEST=ll fy, fx");
    // One script prints both references, 40 spline values and then 40 linear ones. The queries are
    // equally spaced in x and the logarithm is taken afterwards, so they are not equally spaced on
    // the log axis.
    const char* pyLog = R"(
import numpy as np
from scipy.interpolate import CubicSpline
x = np.array([20, 50, 100, 400, 1000, 5000, 20000], float); y = np.array([3, 2, 2.5, 0, -1, 4, 1], float)
q = np.float32(20 + np.arange(40) * ((20000 - 20) / 39)).astype(float)
print(*CubicSpline(np.log10(x), y, bc_type='natural')(np.log10(q)), *np.interp(np.log10(q), np.log10(x), y))
)";
    ref = pythonValues(pyLog);
    ASSERT_EQ(ref.size(), 80u);
    expectNear(values("ls"), std::vector<double>(ref.begin(), ref.begin() + 40), 2e-5, "log spline");
    expectNear(values("ll"), std::vector<double>(ref.begin() + 40, ref.end()), 2e-6, "log linear");
    // /LOG=0.4 is off.
    ok("Orvo_Interpolate/N=40/T=1/LOG=0.4/DEST=lin fy, fx");
    EXPECT_NE(values("lin"), values("ll"));
}

// The operation's spline is the per-point natural spline of the kernel
// library, value for value, whether it is built once (linear axis, finite
// pairs) or per point (log axis, missing values).
TEST_F(InterpolateTest, SplinesAreThoseOfThePerPointKernel) {
    // The x values are positive and strictly ascending, so the same wave serves both the linear
    // and the logarithmic case.
    ok("Make/O/N=200 xs = 10 * 1.03^p; Make/O/N=200 ys = sin(p / 9) + 0.1 * p");
    // One missing value in the middle is enough to rule out building the spline once for the whole
    // lane.
    ok("Make/O/N=200 yn = ys; yn[50] = NaN");
    const std::vector<double> xd = values("xs"), yd = values("ys"), nd = values("yn");
    // The waves are single precision, so converting back from the doubles restores the exact
    // inputs that the command saw.
    const std::vector<float> X(xd.begin(), xd.end()), Y(yd.begin(), yd.end()), YN(nd.begin(), nd.end());
    struct Case {
        const char* command;
        const std::vector<float>* y;
        bool log;
    } cases[] = {
        {"Orvo_Interpolate/N=333/T=2/DEST=s ys, xs", &Y, false},
        {"Orvo_Interpolate/N=333/T=2/LOG/DEST=s ys, xs", &Y, true},
        {"Orvo_Interpolate/N=333/T=2/DEST=s yn, xs", &YN, false},
    };
    for (const Case& c : cases) {
        ok(c.command);
        const std::vector<double> got = values("s");
        ASSERT_EQ(got.size(), 333u);
        // The spacing is formed in double precision and each position is narrowed to float only at
        // the end. Rounding earlier could move a query by its last bit and break the exact
        // comparison below.
        const double delta = (double(X.back()) - double(X[0])) / 332;
        for (int k = 0; k < 333; ++k) {
            const float x = static_cast<float>(double(X[0]) + k * delta);
            const float want = cubic_spline_at_X_log(X.data(), c.y->data(), 200, x, c.log, false);
            // NaN never compares equal to itself, so a missing result has to be tested separately.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(got[size_t(k)])) << c.command << " " << k;
            else
                EXPECT_EQ(got[size_t(k)], want) << c.command << " " << k;
        }
    }
}

// The x values run from 1 to 15.5, so 117 outputs are 0.125 apart. The test skips only the first
// four, at 1 .. 1.375, and from x = 1.5 on the blend must give the parabola.
TEST_F(InterpolateTest, XValuesQuadraticFollowsAParabolaAfterTheFirstInterval) {
    ok("Make/O/N=30 xs = 1 + 0.5 * p; Make/O/N=30 ys = 3 + 2 * xs - 0.5 * xs * xs");
    ok("Orvo_Interpolate/N=117/T=4/DEST=q ys, xs");
    std::vector<double> q = values("q");
    const double d = 14.5 / 116;
    for (int k = 0; k < 117; ++k) {
        const double x = 1 + k * d;
        if (x < 1.5) continue;   // the first interval stands in y[0] for its missing left neighbour
        EXPECT_NEAR(q[size_t(k)], 3 + 2 * x - 0.5 * x * x, 2e-5) << k;
    }
}

TEST_F(InterpolateTest, DestinationCopiesUnitsAndInPlaceKeepsThem) {
    ok("Make/O/N=(10, 2) sig = p + q; SetScale/P x 0, 0.1, \"s\", sig; SetScale/P y 0, 1, \"ch\", sig");
    ok("SetScale d 0, 0, \"Pa\", sig");
    // /DEST without a name builds one from the input's name, here sig_interp, and sets no wave
    // reference. This run has to come before the in-place one, which replaces the samples of sig.
    ok("Orvo_Interpolate/N=21/T=1/DEST sig");
    EXPECT_TRUE(host->lastWaveRefs().empty());
    ASSERT_NE(host->wave("sig_interp"), nullptr);
    ok("String xu = WaveUnits(sig_interp, 0), cu = WaveUnits(sig_interp, 1), du = WaveUnits(sig_interp, -1)");
    EXPECT_EQ(str("xu"), "s");
    EXPECT_EQ(str("cu"), "ch");
    EXPECT_EQ(str("du"), "Pa");
    grid("sig_interp", 21, 0, 0.05);
    grid("sig", 10, 0, 0.1);   // the input is untouched
    // In place, the wave keeps its columns and units and only its rows and step change: the range
    // 10 * 0.1 = 1 over 20 intervals gives 0.05.
    ok("Orvo_Interpolate/N=21/T=1 sig");
    grid("sig", 21, 0, 0.05);
    ok("Variable nc = DimSize(sig, 1); String du2 = WaveUnits(sig, -1)");
    EXPECT_EQ(var("nc"), 2);
    EXPECT_EQ(str("du2"), "Pa");
    EXPECT_EQ(values("sig"), values("sig_interp"));
    // The destination may be the input itself.
    ok("Make/O y = {0, 2, 4}; SetScale/P x 0, 1, y; Orvo_Interpolate/N=7/T=1/DEST=y y");
    // The range is 3 rows of step 1, so seven points are 0.5 apart. The last sample lies at x = 2,
    // and the outputs at 2.5 and 3 repeat it.
    EXPECT_EQ(values("y"), (std::vector<double>{0, 1, 2, 3, 4, 4, 4}));
    // A destination that was named gives a wave reference even when it is the input.
    ASSERT_EQ(host->lastWaveRefs().size(), 1u);
}

// Without a grid flag the command succeeds and leaves the wave as it is, even when /T is missing
// too. Once /N is given, a missing /T is refused with 10007, as the table in the next test shows.
TEST_F(InterpolateTest, WithoutNOrDNothingHappens) {
    ok("Make/O y = {1, 2, 3}; Orvo_Interpolate/T=1 y");
    EXPECT_EQ(values("y"), (std::vector<double>{1, 2, 3}));
    ok("Orvo_Interpolate y");
    EXPECT_EQ(values("y"), (std::vector<double>{1, 2, 3}));
}

TEST_F(InterpolateTest, RefusalsLeaveTheInputAlone) {
    ok("Make/O y = {1, 2, 3}; Make/O/D yd = {1, 2, 3}; Make/O/D xd = {1, 2, 3}; Make/O x = {1, 2, 3}");
    ok("Make/O/N=(3, 2) y2; Make/O/N=0 empty; Make/O xneg = {-1, 2, 3}; Make/O/N=(3, 1) x1col = p");
    // Every command breaks one rule. An ascending wave refuses /D=-0.5 because that spacing leads
    // away from its range, the spline needs an x wave, and /LOG refuses x values that are not
    // positive. The last three rows ask for sizes that must fail with NOMEM without ending the
    // process.
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_Interpolate/N=5/T=1 nowave", 2},
        {"Orvo_Interpolate/N=5/T=1 yd", 10002},
        {"Orvo_Interpolate/N=5/T=1 y, nowave", 2},
        {"Orvo_Interpolate/N=5/T=1 y, xd", 10002},
        {"Orvo_Interpolate/N=5/T=1 y2, x", 10017},
        {"Orvo_Interpolate/N=5/T=1 y, y2", 10017},
        {"Orvo_Interpolate/N=5/T=1 y, x1col", 10017},   // 1 column against none: the sizes differ
        {"Orvo_Interpolate/N=5 y", 10007},
        {"Orvo_Interpolate/N=5/T=3 y", 7},
        {"Orvo_Interpolate/N=5/T=2 y", 10024},
        {"Orvo_Interpolate/N=1/T=1 y", 7},
        {"Orvo_Interpolate/N/T=1 y", 7},
        {"Orvo_Interpolate/D=0/T=1 y", 7},
        {"Orvo_Interpolate/D=-0.5/T=1 y", 7},
        {"Orvo_Interpolate/D=Inf/T=1 y", 7},
        {"Orvo_Interpolate/N=5/T=1 empty", 15},
        {"Orvo_Interpolate/N=5/T=1/LOG y, xneg", 7},
        // More points than the machine's memory holds.
        {"Orvo_Interpolate/N=1e14/T=1/DEST=out y", NOMEM},
        {"Orvo_Interpolate/N=1e12/T=1 y2", NOMEM},
        {"Orvo_Interpolate/D=1e-13/T=1 y", NOMEM},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        // Most of these commands would work in place, so y is checked after each one to catch a
        // refusal that comes after writing has begun.
        EXPECT_EQ(values("y"), (std::vector<double>{1, 2, 3})) << c.command;
    }
    // The same x wave is accepted once /LOG is off, which shows that its negative value was the
    // only reason for the refusal above.
    ok("Orvo_Interpolate/N=5/T=1/LOG=0 y, xneg");   // no logarithm, no refusal
}

}  // namespace
}  // namespace orvo::test
