// Gammatone biquad design: coefficients against closed forms and scipy's
// frequency response, impulse responses and envelopes against scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "filterbank/gammatone_design.h"
#include "numeric/dft_sizes.h"
#include "tests/filterbank/scipy_reference.h"
#include "tests/support/reference.h"

namespace orvo::test {
namespace {

// Checks the coefficient design through two kinds of reference: closed formulas evaluated here and
// numbers printed by scipy. Coefficients come from coefsFor, which fails the test if the design
// call returns an error, and are laid out as b0, b1, b2, a1, a2 for each of four sections. Scipy
// code is built as text, run through pythonValues and read back as a list of numbers. Output
// buffers start with marker values, so an element that should have been written, or left alone,
// can be told apart.
const double kPi = 3.14159265358979323846;

std::vector<double> coefsFor(double fs, double cf, double earQ = kDefaultEarQ, double minBW = kDefaultMinBW) {
    std::vector<double> c(kCoefsPerFilter, -99.0);
    // EXPECT_EQ is used because gtest's ASSERT macros only work in functions returning void. After
    // a failed call the -99 markers are still returned.
    EXPECT_EQ(calculateFilterCoefs(c.data(), fs, cf, earQ, minBW), 0);
    return c;
}

TEST(GammatoneDesign, GainAtTheCentreFrequencyIsOne) {
    struct Case { double fs, cf, tol; };
    const Case cases[] = {{44100, 1000, 1e-6}, {96000, 50, 1e-4}, {48000, 8000, 1e-6}, {44100, 16000, 1e-6}};
    // |H| of each cascade at its centre frequency, from scipy.
    std::string code = "import numpy as np\nfrom scipy.signal import sosfreqz\n";
    for (const Case& k : cases) {
        // Scipy wants six columns per section, so a column of ones for a0 goes between b2 and a1.
        // Each case prints one number, which keeps the gains in case order.
        code += "c = np.array(" + pyList(coefsFor(k.fs, k.cf)) + ").reshape(4, 5)\n"
                "sos = np.hstack([c[:, 0:3], np.ones((4, 1)), c[:, 3:5]])\n"
                "w, h = sosfreqz(sos, worN=[" + std::to_string(k.cf) + "], fs=" + std::to_string(k.fs) + ")\n"
                "print(repr(abs(h[0])))\n";
    }
    auto gains = pythonValues(code);
    ASSERT_EQ(gains.size(), std::size(cases));
    for (size_t i = 0; i < gains.size(); ++i)
        EXPECT_NEAR(gains[i], 1.0, cases[i].tol) << "cf " << cases[i].cf << " fs " << cases[i].fs;
}

TEST(GammatoneDesign, PolesFollowTheClosedFormAndEverySectionSharesThem) {
    struct Case { double fs, cf, earQ, minBW; };
    for (Case k : {Case{44100, 1000, kDefaultEarQ, kDefaultMinBW}, Case{96000, 50, kDefaultEarQ, kDefaultMinBW},
                   Case{48000, 3000, 4.0, 50.0}}) {
        auto c = coefsFor(k.fs, k.cf, k.earQ, k.minBW);
        // For the third case B is 6.4026 * (3000 / 4 + 50), about 5122. That gives a pole radius
        // exp(-B / fs) of 0.8988, a1 near -1.6607 and a2 near 0.8078.
        const double B = 6.402565828015998 * (k.cf / k.earQ + k.minBW);
        const double a1 = -2.0 * std::cos(2 * kPi * k.cf / k.fs) * std::exp(-B / k.fs);
        const double a2 = std::exp(-2.0 * B / k.fs);
        for (int s = 0; s < kBiquadSections; ++s) {
            EXPECT_NEAR(c[5 * s + 3], a1, 1e-14) << "section " << s;
            EXPECT_NEAR(c[5 * s + 4], a2, 1e-14) << "section " << s;
            EXPECT_EQ(c[5 * s + 2], 0.0) << "b2 of section " << s;
            // Section 0 is left out because its b0 also has to carry the factor that brings the
            // whole cascade to unit gain; the others hold the plain 1 / fs.
            if (s > 0) {
                EXPECT_DOUBLE_EQ(c[5 * s], 1.0 / k.fs) << "b0 of section " << s;
            }
        }
    }
}

TEST(GammatoneDesign, ZerosFollowSlaneysFormulas) {
    const double fs = 44100, cf = 1000, T = 1 / fs, th = 2 * kPi * cf * T;
    const double B = 6.402565828015998 * (cf / kDefaultEarQ + kDefaultMinBW), E = std::exp(B * T);
    // The roots are 1 + sqrt(2) = 2.4142 and sqrt(2) - 1 = 0.4142, each with both signs. Their
    // order here fixes which section holds which zero.
    const double r[4] = {std::sqrt(3 + 2 * std::sqrt(2.0)), -std::sqrt(3 + 2 * std::sqrt(2.0)),
                         std::sqrt(3 - 2 * std::sqrt(2.0)), -std::sqrt(3 - 2 * std::sqrt(2.0))};
    auto c = coefsFor(fs, cf);
    // Each section's zero b1 / b0 lies at -(cos + r sin) / E.
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(c[5 * s + 1] / c[5 * s], -(std::cos(th) + r[s] * std::sin(th)) / E, 1e-12) << s;
}

TEST(GammatoneDesign, BankFillsFiniteChannelsAndLeavesOthers) {
    std::vector<double> cfs = {500, NAN, 2000};
    std::vector<double> bank(3 * kCoefsPerFilter, 7.0);
    // Channel k owns the 20 values from 20 * k on, so the NaN channel must keep its 7.0 markers at
    // 20 to 39 without shifting channel 2.
    for (int64_t k = 0; k < 3; ++k) fillCoefsBank(k, cfs.data(), 48000, kDefaultEarQ, kDefaultMinBW, 20, bank.data());
    auto c0 = coefsFor(48000, 500), c2 = coefsFor(48000, 2000);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(bank[i], c0[i]);
        EXPECT_EQ(bank[20 + i], 7.0);
        EXPECT_EQ(bank[40 + i], c2[i]);
    }
}

TEST(GammatoneDesign, FormulaRMSScaleAtZeroIs2285) {
    // At 0 Hz both exponentials are 1, leaving 0.881 + 0.968 + 0.436 = 2.285.
    EXPECT_NEAR(getFormulaRMSScale(0), 2.285, 1e-12);
    EXPECT_NEAR(getFormulaRMSScale(1000),
                0.881 * std::exp(-3.95) + 0.968 * std::exp(-0.57) + 0.436, 1e-12);
}

// Impulse response and Hilbert envelope of one channel against scipy.
void checkImpulse(double fs, double cf, int fbc, int64_t length, int64_t expectedPosition) {
    std::vector<double> cfs = {cf};
    auto c = coefsFor(fs, cf);
    std::vector<float> h(length, -1.0f), env(length, -1.0f);
    ASSERT_EQ(getBiquadFilterImpulses(0, fs, cfs.data(), 20, c.data(), fbc, length, h.data(), env.data()), 0);
    for (int64_t i = 0; i < expectedPosition; ++i) ASSERT_EQ(h[i], 0.0f) << i;
    // The DFT behind the envelope pads to the DFT size for the length.
    const int64_t M = getDFTsizeFor(length);
    // The reference filters a unit impulse already moved to the expected position, so a delay
    // wrong by one sample fails the comparison.
    std::vector<float> delta(length, 0.0f);
    delta[expectedPosition] = 1.0f;
    std::vector<double> ref = scipySosfilt(c, delta, length);
    ASSERT_EQ(static_cast<int64_t>(ref.size()), length);
    double peak = 0;
    for (double v : ref) peak = std::max(peak, std::fabs(v));
    // The tolerance scales with the peak because the response is stored as 32-bit floats and its
    // absolute size depends on the filter.
    for (int64_t i = 0; i < length; ++i) ASSERT_NEAR(h[i], ref[i], 1e-6 * peak) << i;
    // The envelope reference starts from h, not ref, so only the Hilbert step is compared. The
    // transform treats its input as periodic, so the zero padding to M must match or the envelope
    // differs near the ends.
    auto refEnv = pythonValues("import numpy as np\nfrom scipy.signal import hilbert\n"
                               "h = np.array(" + pyList(std::vector<double>(h.begin(), h.end())) + ")\n"
                               "e = np.abs(hilbert(np.concatenate([h, np.zeros(" + std::to_string(M - length) +
                               ")])))[:" + std::to_string(length) + "]\n"
                               "print(' '.join(repr(float(v)) for v in e))\n");
    ASSERT_EQ(static_cast<int64_t>(refEnv.size()), length);
    for (int64_t i = 0; i < length; ++i) ASSERT_NEAR(env[i], refEnv[i], 2e-5 * peak) << i;
}

TEST(GammatoneDesign, ImpulseFrontBufferDelaysByWholeCycles) {
    // 2 cycles of 500 Hz at 48 kHz: sample 192.
    checkImpulse(48000, 500, 2, 1440, 192);
}

TEST(GammatoneDesign, EnvelopeOfAnOddLengthUsesTheNextDFTSize) {
    checkImpulse(44100, 1000, 0, 1000, 0);
}

TEST(GammatoneDesign, ImpulseBeyondItsLengthStaysSilent) {
    // 10 cycles of 50 Hz at 48 kHz lie at sample 9600, past the 1000 samples.
    std::vector<double> cfs = {50};
    auto c = coefsFor(48000, 50);
    std::vector<float> h(1000, -1.0f), env(1000, -1.0f);
    // An impulse past the end still returns 0, and both buffers are overwritten with zeros rather
    // than keeping their -1 markers.
    ASSERT_EQ(getBiquadFilterImpulses(0, 48000, cfs.data(), 20, c.data(), 10, 1000, h.data(), env.data()), 0);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(h[i], 0.0f);
        ASSERT_EQ(env[i], 0.0f);
    }
}

TEST(GammatoneDesign, NonFiniteCentreFrequencyWritesNothing) {
    std::vector<double> cfs = {NAN};
    std::vector<double> c(20, 0.0);
    std::vector<float> h(64, -1.0f);
    // A null envelope pointer is accepted here. Unlike an impulse that lies too late, a NaN centre
    // frequency leaves the output untouched, so callers must fill the buffer beforehand.
    ASSERT_EQ(getBiquadFilterImpulses(0, 48000, cfs.data(), 20, c.data(), 0, 64, h.data(), nullptr), 0);
    for (float v : h) ASSERT_EQ(v, -1.0f);
}

}  // namespace
}  // namespace orvo::test
