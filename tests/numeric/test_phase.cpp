// The phase, unwrap and decibel kernels against numpy and against the exact
// scalar forms, over magnitudes, signs, zeros and steps of half a period.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numeric/phase.h"
#include "numeric/sample_utils.h"
#include "tests/support/reference.h"

namespace orvo {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Pairs of every sign and of magnitudes 1e-30 .. 1e30, near-equal pairs,
// and the axes with both zeros.
void pairs(std::vector<float>& a, std::vector<float>& b) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> exponent(-30, 30), unit(-1, 1);
    for (int i = 0; i < 6000; ++i) {
        a.push_back(unit(gen) * std::pow(10.0f, exponent(gen)));
        b.push_back(i % 3 == 0 ? a.back() * (1 + 1e-3f * unit(gen)) : unit(gen) * std::pow(10.0f, exponent(gen)));
    }
    for (float x : {0.0f, -0.0f, 1.0f, -1.0f, 1e-38f, -3e-45f})
        for (float y : {0.0f, -0.0f, 1.0f, -1.0f, 2e-38f, -1e-45f}) a.push_back(x), b.push_back(y);
}

std::vector<double> interleave(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<double> v;
    for (size_t i = 0; i < a.size(); ++i) v.push_back(a[i]), v.push_back(b[i]);
    return v;
}

TEST(Phase, VectorPhaseIsWithinItsBoundOfNumpysArctan2WithExactSignsAndRange) {
    std::vector<float> x, h;
    pairs(x, h);
    const auto ref = test::pythonScriptValues("tests/numeric/phase_reference.py",
                                              {test::valuesFile(interleave(x, h)), "atan2"});
    ASSERT_EQ(ref.size(), x.size());
    std::vector<float> phi(x.size()), exact(x.size());
    analyticPhase(x.data(), h.data(), phi.data(), int64_t(x.size()), false);
    analyticPhase(x.data(), h.data(), exact.data(), int64_t(x.size()), true);
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_NEAR(phi[i], ref[i], kPhaseMaxError) << x[i] << " " << h[i];
        ASSERT_EQ(std::signbit(phi[i]), std::signbit(exact[i])) << x[i] << " " << h[i];
        ASSERT_EQ(phi[i] == 0, exact[i] == 0) << x[i] << " " << h[i];
        ASSERT_LE(std::fabs(phi[i]), 3.14159274f);
    }
    // Non-finite parts take the exact form, wherever the sample lies.
    const float nx[] = {1, kInf, -kInf, NAN, 2, 3, 4, 5, 6}, nh[] = {kInf, kInf, 1, 0, 0, 0, 0, 0, NAN};
    float np[9];
    analyticPhase(nx, nh, np, 9, false);
    for (int i = 0; i < 9; ++i) {
        const float e = std::atan2(-nh[i], nx[i]);
        if (std::isnan(e)) EXPECT_TRUE(std::isnan(np[i])) << i;
        else EXPECT_NEAR(np[i], e, kPhaseMaxError) << i;
    }
}

// A phase that advances by about half a period every sample, the steps
// within a few rounding errors of pi: each unwrap decision then turns on the
// last bits of the phases.
void halfPeriodSteps(std::vector<float>& x, std::vector<float>& h, int64_t n) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> tiny(-4e-7, 4e-7);
    double theta = 0.3;
    for (int64_t i = 0; i < n; ++i) {
        x.push_back(float(std::cos(theta)));
        h.push_back(float(-std::sin(theta)));
        theta += M_PI * (i % 2 ? 1 : -1) + tiny(gen) + (i % 97 == 0 ? 0.5 : 0.0);
    }
}

TEST(Phase, VectorUnwrapDecidesEveryStepAsTheExactPhasesDoAcrossBlocks) {
    const int64_t n = 20000;
    std::vector<float> x, h;
    halfPeriodSteps(x, h, n);
    std::vector<float> exact(n), reference(n), phi(n), u(n), blocks(n);
    analyticPhase(x.data(), h.data(), exact.data(), n, true);
    unwrap(exact.data(), reference.data(), 3.14159274f, n);
    analyticPhase(x.data(), h.data(), phi.data(), n, false);
    UnwrapCarry carry;
    ASSERT_TRUE(unwrapAnalyticPhase(x.data(), h.data(), phi.data(), u.data(), n, carry, false));
    for (int64_t i = 0; i < n; ++i)
        ASSERT_NEAR(u[i], reference[i], 2 * kPhaseMaxError + 4e-7 * std::fabs(reference[i])) << i;
    // The same in blocks of uneven sizes.
    UnwrapCarry c;
    for (int64_t at = 0, size = 1; at < n; at += size, size = size * 3 % 1000 + 1) {
        const int64_t m = std::min(size, n - at);
        ASSERT_TRUE(
            unwrapAnalyticPhase(x.data() + at, h.data() + at, phi.data() + at, blocks.data() + at, m, c, false));
    }
    EXPECT_EQ(blocks, u);
    // The exact mode is unwrap itself, in blocks too.
    UnwrapCarry e;
    ASSERT_TRUE(unwrapAnalyticPhase(x.data(), h.data(), exact.data(), blocks.data(), 5, e, true));
    ASSERT_TRUE(unwrapAnalyticPhase(x.data() + 5, h.data() + 5, exact.data() + 5, blocks.data() + 5, n - 5, e, true));
    EXPECT_EQ(blocks, reference);
    // A non-finite sample ends the vector mode.
    x[100] = NAN;
    analyticPhase(x.data(), h.data(), phi.data(), n, false);
    UnwrapCarry f;
    EXPECT_FALSE(unwrapAnalyticPhase(x.data(), h.data(), phi.data(), u.data(), n, f, false));
}

TEST(Phase, DecibelsAreWithinTheirBoundOfNumpyWithTheSpecialValues) {
    std::vector<float> a, b;
    pairs(a, b);
    for (float& v : a) v = std::fabs(v);
    for (float& v : b) v = std::fabs(v) + 1e-30f;
    a.insert(a.end(), {0.0f, -1.0f, kInf, NAN, 1e-44f, 3e-39f, 1.0f});
    b.insert(b.end(), {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    const auto ref = test::pythonScriptValues("tests/numeric/phase_reference.py",
                                              {test::valuesFile(interleave(a, b)), "db"});
    ASSERT_EQ(ref.size(), a.size());
    std::vector<float> ratios(a.size()), scaled(a.size());
    decibelRatios20(a.data(), b.data(), ratios.data(), int64_t(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::isnan(ref[i])) {
            ASSERT_TRUE(std::isnan(ratios[i])) << a[i] << " " << b[i];
        } else if (std::isinf(ref[i])) {
            ASSERT_EQ(ratios[i], ref[i]) << a[i] << " " << b[i];
        } else {
            ASSERT_NEAR(ratios[i], ref[i], kDecibelMaxError * (1 + std::fabs(ref[i]))) << a[i] << " " << b[i];
        }
    }
    // Over a constant reference: the ratio to it, whatever the position.
    std::vector<float> ones(a.size(), 2e-5f);
    decibelRatios20(a.data(), ones.data(), ratios.data(), int64_t(a.size()));
    decibels20(a.data(), 2e-5f, scaled.data(), int64_t(a.size()));
    for (size_t i = 0; i < a.size(); ++i) {
        if (!std::isnan(ratios[i])) {
            ASSERT_EQ(scaled[i], ratios[i]) << i;
        }
    }
}

TEST(Phase, MagnitudesAreTheScalarOnes) {
    const float x[] = {3, -5, 0, 1e-30f, 1e20f, 7, 8, 9, 10, 2}, h[] = {4, 12, 0, 1e-30f, 1e20f, 0, 0, 0, 0, -2};
    float E[10];
    analyticMagnitude(x, h, E, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(E[i], std::sqrt(x[i] * x[i] + h[i] * h[i])) << i;
}

}  // namespace
}  // namespace orvo
