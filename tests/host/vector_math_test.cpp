// The array forms of the elementary functions against <cmath>, value by
// value: within 4 ulp on ordinary arguments, the same result on special ones,
// every length (whole vectors and tails) and in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/vector_math.h"
#include "tests/host/fixture.h"

using orvo::host::VecFn;

namespace {

// Compares the array functions with their scalar counterparts by counting the representable
// doubles between two results. The table kFns supplies each function with its reference and range,
// which the first two tests run through applyVecFn directly, while the last reaches the functions
// through a wave assignment in a script. Equal values, including 0.0 and -0.0, are 0 apart, and so
// are two NaNs. A NaN against a number gives the largest distance, so no tolerance can accept it.
int64_t ulpsApart(double a, double b) {
    if (a == b) return 0;
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : INT64_MAX;
    int64_t ia, ib;
    std::memcpy(&ia, &a, 8);
    std::memcpy(&ib, &b, 8);
    // Bit patterns of negative doubles grow as the value falls. This turns them round so the
    // integers follow the order of the doubles: -0.0 becomes 0 and the negative number nearest
    // zero becomes -1.
    if (ia < 0) ia = INT64_MIN - ia;
    if (ib < 0) ib = INT64_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

struct Fn {
    VecFn fn;
    double (*ref)(double);
    double lo, hi;  // ordinary arguments
};

// The lambdas pick the double overload of each overloaded cmath function. The range for Exp stays
// below about 709.78, where the result overflows.
const Fn kFns[] = {
    {VecFn::Exp, [](double v) { return std::exp(v); }, -700, 700},
    {VecFn::Ln, [](double v) { return std::log(v); }, 1e-300, 1e300},
    {VecFn::Log10, [](double v) { return std::log10(v); }, 1e-300, 1e300},
    {VecFn::Sin, [](double v) { return std::sin(v); }, -1e6, 1e6},
    {VecFn::Cos, [](double v) { return std::cos(v); }, -1e6, 1e6},
    {VecFn::Tan, [](double v) { return std::tan(v); }, -1e4, 1e4},
    {VecFn::Asin, [](double v) { return std::asin(v); }, -1, 1},
    {VecFn::Acos, [](double v) { return std::acos(v); }, -1, 1},
    {VecFn::Atan, [](double v) { return std::atan(v); }, -1e10, 1e10},
};

}  // namespace

TEST(VectorMath, EachFunctionIsWithinFourUlpOfCmath) {
    std::mt19937_64 gen(3);
    for (const Fn& f : kFns) {
        SCOPED_TRACE(static_cast<int>(f.fn));
        // Drawn evenly between 1e-300 and 1e300, nine in ten arguments would exceed 1e299. Drawing
        // the logarithm instead spreads them over all magnitudes.
        const bool logScale = f.lo > 0;
        std::uniform_real_distribution<double> d(logScale ? std::log(f.lo) : f.lo, logScale ? std::log(f.hi) : f.hi);
        // 4099 is 4096 + 3, so vectors of 2, 4 or 8 values leave a tail.
        std::vector<double> x(4099), y(x.size());
        for (double& v : x) v = logScale ? std::exp(d(gen)) : d(gen);
        // Small arguments, where relative accuracy is hardest.
        for (int i = 0; i < 64; ++i) x[size_t(i)] = std::ldexp(logScale ? 1.0 : 1.0 - 2.0 * (i % 2), -i);
        orvo::host::applyVecFn(f.fn, x.data(), y.data(), int(x.size()));
        int64_t worst = 0;
        for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, ulpsApart(y[i], f.ref(x[i])));
        EXPECT_LE(worst, 4);
    }
}

TEST(VectorMath, SpecialValuesTailsAndInPlaceMatchTheScalarFunctions) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Each length takes the first n values, so the order decides which ones meet the short
    // lengths. 710 overflows Exp, -750 underflows it to zero, and 1e-320 is subnormal.
    const double special[] = {0.0, -0.0, inf, -inf, nan, 1.0, -1.0, 1e-320, 710.0, -750.0, 2.0};
    for (const Fn& f : kFns) {
        for (int n = 1; n <= 11; ++n) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(f.fn) << " n " << n);
            std::vector<double> v(special, special + n);
            orvo::host::applyVecFn(f.fn, v.data(), v.data(), n);
            for (int i = 0; i < n; ++i) {
                const double r = f.ref(special[i]);
                // Zeros and infinities must match exactly, since four steps from zero would still
                // let a tiny subnormal pass.
                if (std::isnan(r) || std::isinf(r) || r == 0) {
                    EXPECT_EQ(std::isnan(v[size_t(i)]), std::isnan(r)) << special[i];
                    if (!std::isnan(r)) {
                        EXPECT_EQ(v[size_t(i)], r) << special[i];
                    }
                    if (r == 0) {
                        // -0.0 == 0.0 is true, so the sign needs its own check.
                        EXPECT_EQ(std::signbit(v[size_t(i)]), std::signbit(r)) << special[i];
                    }
                } else {
                    EXPECT_LE(ulpsApart(v[size_t(i)], r), 4) << special[i];
                }
            }
        }
    }
}

class VectorMathAssignment : public orvo::test::DummyHostTest {};

TEST_F(VectorMathAssignment, AWaveAssignmentMatchesThePointwiseValues) {
    ok("Make/D/N=100003 w; SetScale/P x -3, 0.0007, \"s\", w; w = sin(2*pi*1000*x) + exp(x) + atan(x)");
    const auto w = values("w");
    ASSERT_EQ(w.size(), 100003u);
    const double eps = std::numeric_limits<double>::epsilon();
    for (int i = 0; i < 100003; ++i) {
        // x must round as it does in the host. The sine's argument reaches about 421000, where one
        // rounding step in x can move the sine further than the tolerance.
        const double x = -3 + 0.0007 * i;
        const double a = std::sin(2 * M_PI * 1000 * x), b = std::exp(x), c = std::atan(x);
        // Each function within 4 ulp of its own value, then two roundings.
        ASSERT_NEAR(w[size_t(i)], a + b + c, 8 * eps * (std::fabs(a) + std::fabs(b) + std::fabs(c))) << i;
    }
}
