// Orvo_MLS and Orvo_GolayCodes through command scripts, against the closed
// forms of their correlations computed by numpy.
#include "tests/signals/signals_fixture.h"

namespace orvo::test {
namespace {

using Sequences = SignalTest;

// Periodic autocorrelation of one period: r[0] and the largest |r[k] + 1|
// over k >= 1, and the sum of the samples.
std::vector<double> periodicCorrelation(const std::vector<double>& x) {
    // The inverse transform of the power spectrum is the circular autocorrelation, so x must hold
    // exactly one period. A maximum length sequence has -1 at every nonzero lag, which makes r[1:]
    // + 1 vanish.
    return pythonValues("import numpy as np\nx = np.fromfile('" + f32File(x) +
                        "', dtype=np.float32).astype(np.float64)\n"
                        "X = np.fft.fft(x); r = np.real(np.fft.ifft(X * np.conj(X)))\n"
                        "print(r[0], np.max(np.abs(r[1:] + 1)), x.sum())\n");
}

TEST_F(Sequences, EveryOrderIsAMaximumLengthSequence) {
    for (int m = 8; m <= 18; ++m) {
        // /C=0 yields a single period; with the default two, the size check and the circular
        // correlation would both be off.
        ok("Orvo_MLS/C=0 " + std::to_string(m) + ", mls");
        const double L = std::pow(2.0, m) - 1;
        const auto x = values("mls");
        ASSERT_EQ(double(x.size()), L) << m;
        for (double v : x) ASSERT_TRUE(v == 1 || v == -1) << m;
        const auto r = periodicCorrelation(x);
        // Samples of ±1 make lag 0 equal to the length. The sum of 1 means one more +1 than -1:
        // for order 8, 128 against 127.
        EXPECT_NEAR(r[0], L, 1e-6 * L) << m;
        EXPECT_LT(r[1], 1e-6 * L) << m;
        EXPECT_EQ(r[2], 1) << m;
    }
}

TEST_F(Sequences, TwoPeriodsByDefaultAndScaling) {
    ok("Orvo_MLS/FS=48000 10, mls");
    const auto x = values("mls");
    ASSERT_EQ(x.size(), 2046u);
    for (size_t i = 0; i < 1023; ++i) ASSERT_EQ(x[i], x[i + 1023]);
    EXPECT_DOUBLE_EQ(num("DimDelta(mls, 0)"), 1.0 / 48000);
    EXPECT_EQ(text("WaveUnits(mls, 0)"), "s");
    EXPECT_EQ(text("WaveUnits(mls, -1)"), "Pa");
    // /C with a value of 1 or more (or NaN) keeps two periods.
    ok("Orvo_MLS/C=1 10, mls");
    EXPECT_EQ(rows("mls"), 2046);
    // /C below 1 gives one period of 1023 rows. The rate of 0.5 ends as a step of 1, not 1 / 0.5 =
    // 2.
    ok("Orvo_MLS/C=0.5/FS=0.5 10, mls");
    EXPECT_EQ(rows("mls"), 1023);
    EXPECT_EQ(num("DimDelta(mls, 0)"), 1);
}

TEST_F(Sequences, OrdersAreMadeWholeAndLimited) {
    struct Case {
        std::string order;
        double rows;
        const char* notice;
    };
    // Rows are two periods of 2^order - 1 after the order is cut to a whole number and held within
    // 8 to 18: 10.7 becomes 10, giving 2 * 1023. NaN becomes 15 without a notice, while 15.5 has
    // the same length but reports the method it used.
    const Case cases[] = {
        {"20", 2 * 262143, "Order limited to <= 18"},
        {"7", 2 * 255, "Order must be >= 8"},
        {"7.5", 2 * 255, "Order must be >= 8"},
        {"-3", 2 * 255, "Order must be >= 8"},
        {"10.7", 2 * 1023, nullptr},
        {"18.9", 2 * 262143, nullptr},
        {"NaN", 2 * 32767, nullptr},
        {"15.5", 2 * 32767, "Long MLS method used, since Order is not exactly 15."},
    };
    for (const Case& c : cases) {
        // Cases with a null notice demand an empty history, so text from the case before has to go
        // first.
        host->clearHistory();
        ok("Orvo_MLS " + c.order + ", mls");
        EXPECT_EQ(rows("mls"), c.rows) << c.order;
        if (c.notice) EXPECT_TRUE(historyHas(c.notice)) << c.order << ": " << history();
        else EXPECT_EQ(history(), "") << c.order;
    }
    // The general method at a non-whole 15 is still maximal.
    ok("Orvo_MLS/C=0 15.5, mls");
    const auto r = periodicCorrelation(values("mls"));
    EXPECT_LT(r[1], 1e-2);
}

// Aperiodic autocorrelations of a and b summed: the largest |value| off lag 0
// and the value at lag 0.
std::vector<double> golaySum(const std::vector<double>& a, const std::vector<double>& b) {
    // Convolving with the reversed sequence gives the aperiodic autocorrelation, whose lag 0 sits
    // at index len - 1. That entry is printed first and then deleted, leaving the side lobes for
    // the maximum.
    return pythonValues("import numpy as np\nfrom scipy.signal import fftconvolve\n"
                        "a = np.fromfile('" + f32File(a) + "', dtype=np.float32).astype(np.float64)\n"
                        "b = np.fromfile('" + f32File(b) + "', dtype=np.float32).astype(np.float64)\n"
                        "s = fftconvolve(a, a[::-1]) + fftconvolve(b, b[::-1]); c = len(a) - 1\n"
                        "print(s[c], np.max(np.abs(np.delete(s, c))) if len(s) > 1 else 0)\n");
}

TEST_F(Sequences, GolayPairsAreComplementary) {
    for (int order : {1, 2, 5, 10, 16}) {
        ok("Orvo_GolayCodes/FS=44100 " + std::to_string(order) + ", ga, gb");
        const auto a = values("ga"), b = values("gb");
        const double L = std::pow(2.0, order);
        ASSERT_EQ(double(a.size()), L);
        ASSERT_EQ(double(b.size()), L);
        for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(std::fabs(a[i]) == 1 && std::fabs(b[i]) == 1);
        const auto s = golaySum(a, b);
        // Each sequence adds its length at lag 0, so order 10 gives 2 * 1024. At other lags the
        // two autocorrelations are opposite and cancel, though neither has to vanish alone.
        EXPECT_NEAR(s[0], 2 * L, 1e-9 * L) << order;
        EXPECT_LT(s[1], 1e-6 * L) << order;
        EXPECT_DOUBLE_EQ(num("DimDelta(gb, 0)"), 1.0 / 44100);
        EXPECT_EQ(text("WaveUnits(ga, -1)"), "Pa");
    }
}

TEST_F(Sequences, GolayOrdersAreMadeWhole) {
    struct Case {
        std::string order;
        double rows;
    };
    // Rows are 2^order: 10.5 is cut to 10, NaN stands for 12, orders below 1 are raised to 1, and
    // 25 is held at 20.
    for (const Case& c : {Case{"10.5", 1024}, Case{"NaN", 4096}, Case{"0", 2}, Case{"-4", 2}, Case{"25", 1 << 20}}) {
        host->clearHistory();
        ok("Orvo_GolayCodes " + c.order + ", ga, gb");
        EXPECT_EQ(rows("ga"), c.rows) << c.order;
        EXPECT_EQ(rows("gb"), c.rows) << c.order;
        // The comparison works both ways: the notice must appear for 25 and must be absent for
        // every other order.
        EXPECT_EQ(historyHas("Order limited to 20"), c.order == "25") << c.order;
    }
    ok("Orvo_GolayCodes 10.5, ga, gb");
    const auto s = golaySum(values("ga"), values("gb"));
    EXPECT_LT(s[1], 1e-6);
}

TEST_F(Sequences, GolayDestinationsOfOneNameAreRefused) {
    // Wave names ignore case, so both destinations would be one wave. The command must fail
    // without leaving it behind.
    EXPECT_EQ(run("Orvo_GolayCodes 4, same, SAME"), 10008);
    EXPECT_FALSE(exists("same"));
}

}  // namespace
}  // namespace orvo::test
