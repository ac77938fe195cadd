// Orvo_CrossingEnvelopeWeights through the host: weights of extremum
// envelopes against the numpy recurrence, the ears shared and averaged, the
// internals, skipped columns, and the notices with their codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class EnvelopeWeightsOp : public HostTest {
protected:
    // Extremum envelopes of a two-ear, two-channel signal whose level steps
    // up at 0.05 s: values R x 2 channels x 2 ears, times shared.
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable fs = 48000\n"
           "Make/O/N=(4800, 2, 2) sig = (p < 2400 ? 0.01 : 0.05) * (1 + 0.2*r) * sin(2*pi*(400 + 300*q)*p/fs + 0.2 + r)\n"
           "SetScale/P x 0, 1/fs, \"s\", sig\n"
           "Make/O/D cf2 = {400, 700}\n"
           "Orvo_CrossingEnvelope/CFS=cf2/PA/X/XN/TR=0 sig\n");
    }
};

TEST_F(EnvelopeWeightsOp, WeightsMatchTheNumpyRecurrenceAndPeakAtTheStep) {
    ok("Orvo_CrossingEnvelopeWeights/WTS/SIG cf2, sig_EnvN, sig_EnvX, sig_EnvPa\n"
       "Variable r = DimSize(Envelope_Wts, 0)\nString u = WaveUnits(Envelope_Wts, -1), l = GetDimLabel(Envelope_FinalSigmaStats, 0, 2)");
    EXPECT_EQ(str("u"), "Wt");
    EXPECT_EQ(str("l"), "Wt");
    const size_t rows = static_cast<size_t>(var("r"));
    const auto w = values("Envelope_Wts"), pa = values("sig_EnvPa"), xs = values("sig_EnvX"), n = values("sig_EnvN");
    const double cf[2] = {400, 700};
    // Two counts columns: each ear's column uses its own times and count.
    for (size_t c = 0; c < 4; ++c) {
        const size_t count = static_cast<size_t>(n[c]);
        std::vector<double> v(pa.begin() + c * rows, pa.begin() + c * rows + count);
        std::vector<double> t(xs.begin() + c * rows, xs.begin() + c * rows + count);
        const auto ref = pythonValues("import sys; sys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/cues')\n"
                                      "from cue_reference import envelope_weights\n"
                                      "print(*envelope_weights(" + pyList(v) + ", " + pyList(t) + ", " +
                                      std::to_string(cf[c % 2]) + ", 5.0))\n");
        ASSERT_EQ(ref.size(), count);
        size_t peak = 1;
        for (size_t k = 1; k < count; ++k) {
            // Positions without a weight keep the cleared 0.
            ASSERT_NEAR(w[c * rows + k], std::isnan(ref[k]) ? 0.0 : ref[k], 1e-4) << c << " " << k;
            if (w[c * rows + k] > w[c * rows + peak]) peak = k;
        }
        EXPECT_NEAR(t[peak], 0.05, 0.003) << c;
        EXPECT_EQ(w[c * rows], 0.0) << c;   // the first value never gets a weight
        for (size_t k = count; k < rows; ++k) EXPECT_TRUE(std::isnan(w[c * rows + k]));
    }
}

TEST_F(EnvelopeWeightsOp, SharedTimesAverageTheEars) {
    // Both ears from one times layer and one counts column: make a one-layer
    // times wave and counts from the left ear.
    ok("Make/O/N=(DimSize(sig_EnvX, 0), 2) xs1 = sig_EnvX[p][q][0]\n"
       "Make/O/N=2 n1 = sig_EnvN[p][0]\n"
       "Orvo_CrossingEnvelopeWeights/WTS/AWTS/N=\"s\" cf2, n1, xs1, sig_EnvPa\n"
       "Variable r = DimSize(s_AvgWts, 0), l = DimSize(s_AvgWts, 2)");
    EXPECT_EQ(var("l"), 0);
    const size_t rows = static_cast<size_t>(var("r"));
    const auto w = values("s_Wts"), avg = values("s_AvgWts");
    for (size_t j = 0; j < 2 * rows; ++j) {
        const double a = w[j], b = w[j + 2 * rows];
        const double expect = std::isfinite(a) && std::isfinite(b) ? static_cast<float>(0.5f * (a + b)) : 0.0;
        ASSERT_EQ(avg[j], expect) << j;
    }
    // Two counts columns: no averaging, the two notices, the call goes on.
    ok("Orvo_CrossingEnvelopeWeights/WTS/AWTS/N=\"t\" cf2, sig_EnvN, sig_EnvX, sig_EnvPa");
    EXPECT_EQ(host->wave("t_AvgWts"), nullptr);
    EXPECT_NE(history().find("Orvo_CrossingEnvelopeWeights: To average weights there must be 2 layers of Y values "
                             "but only 1 column of N values, ..."),
              std::string::npos);
    EXPECT_NE(history().find("indicating that both layers use the same X values."), std::string::npos);
}

TEST_F(EnvelopeWeightsOp, InternalsRateAndSkippedColumns) {
    // A 0.5 Hz channel is skipped: all zeros, no rate. V_AvgLimit is then
    // the rate of the other columns: n / ((t_last - t_first) f) S.
    ok("Make/O/D cfLow = {0.5, 700}\n"
       "Orvo_CrossingEnvelopeWeights/WTS/AC/EAC/Avg/Dev/SIG/Lim=3 cfLow, sig_EnvN, sig_EnvX, sig_EnvPa\n"
       "Variable r = DimSize(Envelope_Wts, 0), t = WaveType(Envelope_ExpAccrual)");
    EXPECT_EQ(var("t"), 4);   // double precision
    const size_t rows = static_cast<size_t>(var("r"));
    const auto w = values("Envelope_Wts"), ac = values("Envelope_Accrual"), sig = values("Envelope_FinalSigmaStats");
    const auto xs = values("sig_EnvX"), n = values("sig_EnvN");
    for (size_t layer = 0; layer < 2; ++layer) {
        const size_t col = layer * 2;   // channel 0 of each ear
        for (size_t k = 0; k < rows; ++k) {
            ASSERT_EQ(w[col * rows + k], 0.0);
            ASSERT_EQ(ac[col * rows + k], 0.0);
        }
    }
    double rate = 0;
    for (size_t col : {1u, 3u}) {
        const size_t count = static_cast<size_t>(n[col]);
        const float span = static_cast<float>(xs[col * rows + count - 1]) - static_cast<float>(xs[col * rows]);
        rate += static_cast<float>(count) / (span * 700.0f) * 3.0f;
        // The final statistics: the last time in the X row.
        EXPECT_FLOAT_EQ(sig[4 * col + 3], xs[col * rows + count - 1]);
    }
    EXPECT_NEAR(var("V_AvgLimit"), rate / 2, 1e-4);
}

TEST_F(EnvelopeWeightsOp, CountsAreBoundedByTheRows) {
    // A count above the rows, or NaN, reads no more than the column holds.
    ok("Make/O/N=(40, 2) ys = 0.1 + 0.01*sin(p + q)\nMake/O/N=(40, 2) xs = p * 0.001\n"
       "Make/O/D cf = {500, 500}\nMake/O cnt = {1e6, NaN}\n"
       "Orvo_CrossingEnvelopeWeights/WTS/AC cf, cnt, xs, ys");
    const auto w = values("Envelope_Wts");
    for (size_t k = 1; k < 40; ++k) EXPECT_TRUE(std::isfinite(w[k])) << k;
    for (size_t k = 40; k < 80; ++k) EXPECT_TRUE(std::isnan(w[k])) << k;
}

TEST_F(EnvelopeWeightsOp, NoticesAndCodes) {
    ok("Make/O/N=(10, 3) x3 = p\nMake/O/N=(11, 2) xRows = p\nMake/O/N=(10, 2) x2 = p\nMake/O/N=(10, 2) y2 = p\n"
       "Make/O/N=(10, 3) y3 = p\nMake/O/N=2 n2 = 5\nMake/O/N=3 n3 = 5\nMake/O/N=4 n4 = 5\n"
       "Make/O/D cf3 = {100, 200, 300}\nMake/O/D cf2b = {100, 200}\nMake/O cfF = {100, 200}\n"
       "Make/O/D/N=(10, 2) yD = p\nMake/O/D/N=(10,2) xD = p\nMake/O/D/N=0 cf0\nMake/O/N=10 y1 = p\n"
       "Make/O/N=10 x1 = p\n");
    struct Case {
        const char* command;
        int code;
        const char* notice;
    } cases[] = {
        {"Orvo_CrossingEnvelopeWeights cf2b, n2, xRows, y2", 10006,
         "Orvo_CrossingEnvelopeWeights: Number of rows or columns in Xs wave (11 and 2) differ from those in Ys wave "
         "(10 and 2)."},
        {"Orvo_CrossingEnvelopeWeights cf3, n4, x3, y3", 10006,
         "Orvo_CrossingEnvelopeWeights: Number of rows in Ns wave (4) and columns in Ys wave (3) differ."},
        {"Orvo_CrossingEnvelopeWeights cf2b, n3, x3, y3", 10006,
         "Orvo_CrossingEnvelopeWeights: Number of CFs rows (2) differs from the number of Ys columns (3)."},
        {"Orvo_CrossingEnvelopeWeights cf0, n2, x1, y1", 10006, "Number of CFs rows (0)"},
        {"Orvo_CrossingEnvelopeWeights cf2b, n2, x2, yD", 10002, nullptr},
        {"Orvo_CrossingEnvelopeWeights cf2b, n2, xD, y2", 10002, nullptr},
        {"Orvo_CrossingEnvelopeWeights cfF, n2, x2, y2", 10003, nullptr},
        {"Orvo_CrossingEnvelopeWeights/WTS=w/AC=w cf2b, n2, x2, y2", 10008, nullptr},
    };
    for (const Case& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run(c.command), c.code) << c.command;
        if (c.notice) {
            EXPECT_NE(history().find(c.notice), std::string::npos) << c.command << "\n" << history();
        }
    }
    // A destination on an input is made from the input read before.
    ok("Duplicate/O y2, yy\nOrvo_CrossingEnvelopeWeights/WTS/N=\"ref\" cf2b, n2, x2, y2\n"
       "Orvo_CrossingEnvelopeWeights/WTS=yy cf2b, n2, x2, yy");
    EXPECT_EQ(values("yy").size(), values("ref_Wts").size());
    auto a = values("yy"), b = values("ref_Wts");
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))) << i;
}

}  // namespace
}  // namespace orvo::test
