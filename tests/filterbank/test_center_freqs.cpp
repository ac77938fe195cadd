// Orvo_FilterCenterFreqs through the command language, against the published
// values of the ERB-rate band and an independent re-computation in Python.
#include <cmath>
#include <string>
#include <vector>

#include "numeric/image_edges.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// The ERB-rate band as the search defines it, written afresh in Python.
std::vector<double> pythonErbRate(double low, double high, int n, double earQ = 9.26449,
                                  double minBW = 24.7) {
    // Seventeen significant digits are enough for a double to survive the trip through text, so
    // Python computes from the same limits. std::to_string stops at six decimals and would change
    // some of them.
    auto arg = [](double v) {
        char text[40];
        snprintf(text, sizeof text, "%.17g", v);
        return std::string(text);
    };
    return pythonScriptValues("tests/filterbank/erb_rate_reference.py",
                              {arg(low), arg(high), std::to_string(n), arg(earQ), arg(minBW)});
}

class CenterFreqsTest : public HostTest {};

TEST_F(CenterFreqsTest, ErbRateBandOf32FromPublishedValuesAndPython) {
    // The bottom band comes out of the formula and is checked to 0.01 Hz, while the top must be
    // the limit itself. Comparing with both listed numbers and the Python script keeps an error
    // shared by the two computations from passing unseen.
    ok("Orvo_FilterCenterFreqs 100, 8000, 32, cfs");
    std::vector<double> cf = values("cfs");
    ASSERT_EQ(cf.size(), 32u);
    EXPECT_NEAR(cf[0], 100, 0.01);
    EXPECT_DOUBLE_EQ(cf[1], 135.992);
    EXPECT_DOUBLE_EQ(cf[2], 175.922);
    EXPECT_DOUBLE_EQ(cf[30], 7188.192);
    EXPECT_EQ(cf[31], 8000);
    std::vector<double> ref = pythonErbRate(100, 8000, 32);
    ASSERT_EQ(ref.size(), cf.size());
    // A value such as 135.992 has no exact binary form, so its thousandfold is compared with the
    // nearest integer within 1e-6 and not for equality.
    for (size_t i = 0; i < cf.size(); ++i) {
        EXPECT_DOUBLE_EQ(cf[i], ref[i]) << "band " << i;
        // at most three decimals
        EXPECT_NEAR(cf[i] * 1000, std::round(cf[i] * 1000), 1e-6) << "band " << i;
    }
    EXPECT_EQ(WaveType(host->wave("cfs")), NT_FP64);
    // Dimension -1 asks for the units of the data, not of an axis.
    ok("String u = WaveUnits(cfs, -1)");
    EXPECT_EQ(str("u"), "Hz");
}

TEST_F(CenterFreqsTest, ErbRateParametersAndOtherLimitsFollowThePython) {
    // Where the flags leave Q and B out, the table repeats their default values for the Python
    // side. /TYPE=1.99 is truncated to 1, and a bare /TYPE selects the same ERB-rate spacing.
    struct Case {
        const char* flags;
        double low, high;
        int n;
        double earQ, minBW;
    } cases[] = {
        {"", 50, 16000, 64, 9.26449, 24.7},
        {"/Q=8 /B=30", 200, 5000, 17, 8, 30},
        {"/TYPE=1.99", 80, 12000, 2, 9.26449, 24.7},
        {"/TYPE", 300, 3000, 9, 9.26449, 24.7},
    };
    for (const Case& c : cases) {
        char cmd[200];
        // %g prints six significant digits, which holds all the limits in the table. A limit with
        // more digits would be rounded in the command but not in the Python call.
        snprintf(cmd, sizeof cmd, "Orvo_FilterCenterFreqs%s %g, %g, %d, cfs", c.flags, c.low, c.high, c.n);
        ok(cmd);
        std::vector<double> cf = values("cfs");
        std::vector<double> ref = pythonErbRate(c.low, c.high, c.n, c.earQ, c.minBW);
        ASSERT_EQ(cf.size(), ref.size()) << cmd;
        for (size_t i = 0; i < cf.size(); ++i) EXPECT_DOUBLE_EQ(cf[i], ref[i]) << cmd << " band " << i;
        EXPECT_EQ(cf.back(), c.high) << cmd;
    }
}

// (highFreq + w) - w rounds below highFreq for these limits; truncated to
// three decimals the top value would lose 0.001 Hz.
TEST_F(CenterFreqsTest, TopOfTheBankIsExactlyHighFreq) {
    // The limits are kept as text so that the command and std::stod read the same decimal digits.
    for (const char* high : {"16160", "1000.1", "4000.2"}) {
        ok(std::string("Orvo_FilterCenterFreqs 100, ") + high + ", 24, cfs");
        std::vector<double> cf = values("cfs");
        ASSERT_EQ(cf.size(), 24u);
        EXPECT_EQ(cf.back(), std::stod(high));
        std::vector<double> ref = pythonErbRate(100, std::stod(high), 24);
        // The last band has been checked against the limit itself, so the loop covers the 23 below
        // it.
        for (size_t i = 0; i + 1 < cf.size(); ++i) EXPECT_DOUBLE_EQ(cf[i], ref[i]) << high << " band " << i;
    }
}

TEST_F(CenterFreqsTest, TypeSelectsLogOrLinearSpacing) {
    // The type is truncated, so 2.5 still means logarithmic spacing, and 7 behaves as 3. With
    // these limits the logarithmic band doubles at each step (125, 250, 500 up to 8000), while the
    // linear one rises by 7875 / 6 = 1312.5 Hz.
    struct Case {
        const char* type;
        const char* numpy;
    } cases[] = {
        {"/TYPE=2", "np.geomspace(125, 8000, 7)"},
        {"/TYPE=2.5", "np.geomspace(125, 8000, 7)"},
        {"/TYPE=3", "np.linspace(125, 8000, 7)"},
        {"/TYPE=7", "np.linspace(125, 8000, 7)"},
    };
    for (const Case& c : cases) {
        ok(std::string("Orvo_FilterCenterFreqs") + c.type + " 125, 8000, 7, cfs");
        // The star unpacks the array so that print writes bare numbers without brackets.
        std::vector<double> ref = pythonValues(std::string("import numpy as np\nprint(*") + c.numpy + ")");
        std::vector<double> cf = values("cfs");
        ASSERT_EQ(cf.size(), 7u);
        for (size_t i = 0; i < cf.size(); ++i) EXPECT_NEAR(cf[i], ref[i], 1e-9 * ref[i]) << c.type;
    }
}

TEST_F(CenterFreqsTest, RoundingAndSingleBand) {
    // A single band is the mean of the limits, (100 + 200) / 2 = 150, whatever the type. The
    // linear band from 0 to 5 has its middle at 2.5, which shows whether rounding is on: halves go
    // away from zero and give 3, where rounding halves to even would give 2.
    struct Case {
        const char* command;
        std::vector<double> expected;
    } cases[] = {
        {"Orvo_FilterCenterFreqs 100, 200, 1, cfs", {150}},
        {"Orvo_FilterCenterFreqs/R 100.4, 100.4, 1, cfs", {100}},
        {"Orvo_FilterCenterFreqs/R 100.5, 100.5, 1, cfs", {101}},   // halves away from zero
        {"Orvo_FilterCenterFreqs/TYPE=3 100, 200, 1, cfs", {150}},  // one band ignores the spacing
        {"Orvo_FilterCenterFreqs/TYPE=3/R 0, 5, 3, cfs", {0, 3, 5}},
        {"Orvo_FilterCenterFreqs/TYPE=3/R=1 0, 5, 3, cfs", {0, 3, 5}},
        {"Orvo_FilterCenterFreqs/TYPE=3/R=0 0, 5, 3, cfs", {0, 2.5, 5}},
        {"Orvo_FilterCenterFreqs/TYPE=3/R=0.9 0, 5, 3, cfs", {0, 2.5, 5}},   // truncated to 0: off
        {"Orvo_FilterCenterFreqs/TYPE=3/R=-1 0, 5, 3, cfs", {0, 2.5, 5}},
    };
    for (const Case& c : cases) {
        ok(c.command);
        // Comparing whole vectors checks the number of bands along with exact values.
        EXPECT_EQ(values("cfs"), c.expected) << c.command;
    }
}

TEST_F(CenterFreqsTest, RoundingAppliesAfterTheErbRateTruncation) {
    ok("Orvo_FilterCenterFreqs 100, 8000, 32, plain");
    ok("Orvo_FilterCenterFreqs/R 100, 8000, 32, rounded");
    std::vector<double> plain = values("plain"), rounded = values("rounded");
    ASSERT_EQ(rounded.size(), 32u);
    // The plain command's result serves as the input of the rounding, so 135.992 must become 136
    // and 175.922 must become 176.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(rounded[i], std::round(plain[i]));
}

TEST_F(CenterFreqsTest, BandCountIsClampedAndTruncated) {
    // NaN and counts below 1 give one band, fractions are cut off, and large or infinite counts
    // stop at 2048.
    struct Case {
        const char* bands;
        size_t rows;
    } cases[] = {{"0", 1}, {"-5", 1}, {"NaN", 1}, {"2.9", 2}, {"5000", 2048}, {"Inf", 2048}};
    for (const Case& c : cases) {
        ok(std::string("Orvo_FilterCenterFreqs/TYPE=3 100, 8000, ") + c.bands + ", cfs");
        EXPECT_EQ(values("cfs").size(), c.rows) << c.bands;
    }
    // The wave still holds the last case, the infinite count. Its 2048 bands must span the given
    // limits exactly, so the clamp changes the spacing and not the range.
    std::vector<double> cf = values("cfs");
    EXPECT_EQ(cf.front(), 100);
    EXPECT_EQ(cf.back(), 8000);
}

TEST_F(CenterFreqsTest, EdgesWaveFromTheFinalValues) {
    ok("Orvo_FilterCenterFreqs/E 100, 8000, 32, cfs");
    std::vector<double> cf = values("cfs");
    std::vector<double> e = values("CFsImageEdges");
    // N centres need N + 1 edges. Inner edges are midpoints, and the two outer ones lie half the
    // neighbouring gap beyond the end centres. With centres near 100 and 135.992 the first two
    // edges fall near 82.004 and 117.996.
    ASSERT_EQ(e.size(), 33u);
    EXPECT_DOUBLE_EQ(e[0], cf[0] - (cf[1] - cf[0]) / 2);
    for (size_t i = 1; i < 32; ++i) EXPECT_DOUBLE_EQ(e[i], (cf[i - 1] + cf[i]) / 2) << i;
    EXPECT_DOUBLE_EQ(e[32], cf[31] + (cf[31] - cf[30]) / 2);
    EXPECT_EQ(WaveType(host->wave("CFsImageEdges")), NT_FP64);
    ok("String xu = WaveUnits(CFsImageEdges, 0), du = WaveUnits(CFsImageEdges, -1)");
    EXPECT_EQ(str("xu"), "Hz");
    EXPECT_EQ(str("du"), "Hz");

    ok("Orvo_FilterCenterFreqs/E=myEdges/R 100, 8000, 8, cfs");
    cf = values("cfs");
    e = values("myEdges");
    ASSERT_EQ(e.size(), 9u);
    EXPECT_DOUBLE_EQ(e[1], (cf[0] + cf[1]) / 2);   // from the rounded values
}

TEST_F(CenterFreqsTest, EdgesOnlyForMoreThanOneBand) {
    ok("Orvo_FilterCenterFreqs/E 100, 8000, 1, cfs");
    // The absence has to be checked before the next command, which makes a wave of this very name.
    EXPECT_EQ(host->wave("CFsImageEdges"), nullptr);
    ok("Orvo_FilterCenterFreqs/E 100, 8000, 2, cfs");
    EXPECT_EQ(values("CFsImageEdges").size(), 3u);
}

TEST_F(CenterFreqsTest, TickFlagIsAcceptedAndMakesNothing) {
    ok("Orvo_FilterCenterFreqs/T={ticks, tickText} 100, 8000, 4, cfs");
    EXPECT_EQ(host->wave("ticks"), nullptr);
    EXPECT_EQ(host->wave("tickText"), nullptr);
    EXPECT_EQ(values("cfs").size(), 4u);
}

TEST_F(CenterFreqsTest, ExistingDestinationIsReplaced) {
    // The old wave has two dimensions, six values and single precision. Four values and a double
    // type afterwards show that nothing of it was kept.
    ok("Make/O/N=(3, 2) cfs = 7");
    ok("Orvo_FilterCenterFreqs/TYPE=3 1, 4, 4, cfs");
    EXPECT_EQ(values("cfs"), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(WaveType(host->wave("cfs")), NT_FP64);
}

TEST_F(CenterFreqsTest, FallingLimitsGiveTheBandTurnedRound) {
    ok("Orvo_FilterCenterFreqs 8000, 100, 32, down");
    ok("Orvo_FilterCenterFreqs 100, 8000, 32, up");
    std::vector<double> down = values("down"), up = values("up");
    ASSERT_EQ(down.size(), 32u);
    EXPECT_EQ(down.front(), 8000);
    // Equality is exact, so the falling band must hold the same values as the rising one in
    // reverse order, not merely values close to them.
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(down[i], up[31 - i]);
}

TEST_F(CenterFreqsTest, DataFolderFlagPlacesBothDestinations) {
    ok("NewDataFolder/O root:bank; NewDataFolder/O root:elsewhere");
    // The folder flag overrides the path written with the destination: the wave keeps its name,
    // cfs, but lands in root:bank. The default-named edges go there as well.
    ok("Orvo_FilterCenterFreqs/DF=root:bank/E 100, 8000, 4, root:elsewhere:cfs");
    EXPECT_NE(host->wave("root:bank:cfs"), nullptr);
    EXPECT_NE(host->wave("root:bank:CFsImageEdges"), nullptr);
    EXPECT_EQ(host->wave("root:elsewhere:cfs"), nullptr);
    EXPECT_EQ(host->wave("root:cfs"), nullptr);
}

TEST_F(CenterFreqsTest, DefaultNamedEdgesFollowTheNamedDestination) {
    ok("NewDataFolder/O root:bank");
    ok("Orvo_FilterCenterFreqs/E 100, 8000, 4, root:bank:cfs");
    EXPECT_NE(host->wave("root:bank:cfs"), nullptr);
    EXPECT_NE(host->wave("root:bank:CFsImageEdges"), nullptr);
    EXPECT_EQ(host->wave("root:CFsImageEdges"), nullptr);
}

TEST_F(CenterFreqsTest, NamedEdgesKeepTheirOwnFolder) {
    ok("NewDataFolder/O root:bank; NewDataFolder/O root:img");
    // An edges name with its own path is used as given and does not follow the centre frequencies
    // into root:bank.
    ok("Orvo_FilterCenterFreqs/E=root:img:edges 100, 8000, 4, root:bank:cfs");
    EXPECT_NE(host->wave("root:img:edges"), nullptr);
    EXPECT_EQ(host->wave("root:bank:edges"), nullptr);
}

TEST_F(CenterFreqsTest, DataFolderFlagNamingNoFolderTouchesNothing) {
    // The folder is refused before any output is made, so neither the centres nor the edges may
    // exist afterwards.
    EXPECT_EQ(run("Orvo_FilterCenterFreqs/DF=root:missing/E 100, 8000, 4, cfs"), NULL_DATAFOLDER_REF);
    EXPECT_EQ(host->wave("cfs"), nullptr);
    EXPECT_EQ(host->wave("CFsImageEdges"), nullptr);
}

TEST(ImageEdges, CentresToEdges) {
    // An edge is its centre minus that centre's half-width, and the last edge is the last centre
    // plus the final half-width. For {0, 1, 3} the half-widths are 0.5, 0.5 and 1, giving -0.5,
    // 0.5, 2 and 4. A lone centre takes a half-width of 0.5.
    struct Case {
        std::vector<double> centres, edges;
    } cases[] = {
        {{0, 1, 3}, {-0.5, 0.5, 2, 4}},
        // falling centres: every half-width is negative and becomes 1e-9
        {{3, 1, 0}, {3 - 1e-9, 1 - 1e-9, -1e-9, 1e-9}},
        {{-1, -2, -3}, {-1 - 1e-9, -2 - 1e-9, -3 - 1e-9, -3 + 1e-9}},
        {{10, 10, 12}, {10, 10, 11, 13}},   // a zero half-width stays 0
        {{5}, {4.5, 5.5}},
    };
    for (const Case& c : cases) {
        const int64_t n = static_cast<int64_t>(c.centres.size());
        std::vector<double> d(c.centres.size() + 1), dd(d.size());
        getImageEdgesDouble(n, c.centres.data(), d.data());
        getImageEdgesD(n, c.centres.data(), dd.data());
        // The float version starts from rounded centres, and its results are held to the double
        // edges rounded to float. There 3 - 1e-9 is simply 3, while -1e-9 next to zero survives.
        std::vector<float> cf(c.centres.begin(), c.centres.end()), f(d.size());
        getImageEdges(n, cf.data(), f.data());
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_DOUBLE_EQ(d[i], c.edges[i]) << i;
            EXPECT_DOUBLE_EQ(dd[i], c.edges[i]) << i;
            EXPECT_FLOAT_EQ(f[i], static_cast<float>(c.edges[i])) << i;
        }
    }
}

}  // namespace
}  // namespace orvo::test
