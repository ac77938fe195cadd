// Orvo_CrossingCarrierStats through the host: statistics of a filtered tone
// with a known ITD and ILD, the pairing rules, the pair budget, the carried
// filter state, the waves and the codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class CarrierStats : public HostTest {
protected:
    // 1 s of a 500 Hz tone, the right ear 250 us late and twice as strong,
    // and the same tone in both ears; one 500 Hz gammatone filter.
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable fs = 48000\n"
           "Make/O/N=(48000, 2) sig = 0.02 * (1 + q) * sin(2*pi*500*(p/fs - q*250e-6) + 0.3)\n"
           "SetScale/P x 0, 1/fs, \"s\", sig\n"
           "Make/O/N=(48000, 2) same = 0.02 * sin(2*pi*500*p/fs + 0.3)\n"
           "SetScale/P x 0, 1/fs, \"s\", same\n"
           "Make/O/D cf = {500}\nOrvo_FilterBankBiquadCoefs fs, cf, coefs\n");
    }
};

TEST_F(CarrierStats, ToneWithAnITDAndILDGivesThem) {
    ok("Orvo_CrossingCarrierStats/ITD/ILD/PS/NPS/MAD/W/ITDS/ILDS 500, coefs, sig\n"
       "String l0 = GetDimLabel(Cues_Stats, 0, 0), l1 = GetDimLabel(Cues_Stats, 1, 1), "
       "q4 = GetDimLabel(Cues_StatsQuartiles, 0, 4)");
    EXPECT_NEAR(var("V_ITD_Median"), -250e-6, 0.01 / 48000);
    EXPECT_NEAR(var("V_ILD_Median"), 20 * std::log10(2.0), 1e-3);
    EXPECT_NEAR(var("V_ITD_avg"), -250e-6, 0.05 / 48000);
    // One pair an extremum: two a cycle.
    EXPECT_NEAR(var("V_ITD_npnts"), 1000, 3);
    EXPECT_EQ(var("V_ITD_Qnpnts"), var("V_ITD_npnts"));
    EXPECT_EQ(values("Cues_Stats_ITDs").size(), static_cast<size_t>(var("V_ITD_npnts")));
    EXPECT_EQ(str("l0"), "Average");
    EXPECT_EQ(str("l1"), "ILD");
    EXPECT_EQ(str("q4"), "Normal Pnts");
    const auto ps = values("Cues_Stats"), nps = values("Cues_StatsQuartiles");
    EXPECT_FLOAT_EQ(ps[0], var("V_ITD_avg"));
    EXPECT_FLOAT_EQ(ps[7 + 1], var("V_ILD_sdev"));
    EXPECT_TRUE(std::isnan(ps[3]));   // rows 3 and 4 stay NaN
    EXPECT_FLOAT_EQ(nps[0], var("V_ITD_Median"));
    EXPECT_FLOAT_EQ(nps[6], var("V_ITD_MAD"));
    EXPECT_NE(history().find("V_ILD_Median=6.020600, V_ILD_Q25= 6.020600, V_ILD_Q75= 6, V_ILD_IQR="), std::string::npos);
}

TEST_F(CarrierStats, PairingRulesAndTheBudgetOfSecondPartners) {
    // Identical ears: with /P2X=0 one pair an extremum, ITD and ILD 0; with
    // /P2X=1 the pair with the latest extremum of the other ear as well (a
    // period away), so about twice as many, all kept, none with an infinite
    // ILD from an extremum that never was.
    ok("Orvo_CrossingCarrierStats/ITD/ILD/NPS/ITDS/ILDS 500, coefs, same");
    const double n0 = var("V_ITD_Qnpnts");
    EXPECT_NEAR(n0, 1000, 3);
    for (double v : values("Cues_Stats_ITDs")) ASSERT_EQ(v, 0.0);
    for (double v : values("Cues_Stats_ILDs")) ASSERT_EQ(v, 0.0);
    ok("Orvo_CrossingCarrierStats/P2X/ITD/ILD/NPS/ITDS/ILDS 500, coefs, same");
    EXPECT_NEAR(var("V_ITD_Qnpnts"), 2 * n0, 4);
    EXPECT_EQ(history().find("the list holds"), std::string::npos);
    int periods = 0;
    const auto itds = values("Cues_Stats_ITDs");
    for (size_t k = 0; k < itds.size(); ++k) {
        // Past the filter's onset, where it rings at its own frequency.
        if (k > 100) {
            ASSERT_TRUE(itds[k] == 0 || std::fabs(std::fabs(itds[k]) - 1 / 500.0) < 1e-6) << k;
        }
        periods += itds[k] != 0;
    }
    EXPECT_NEAR(periods, n0, 4);
    for (double v : values("Cues_Stats_ILDs")) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(CarrierStats, StateCarriedAcrossPiecesEqualsTheWhole) {
    ok("Make/O/N=(24000, 2) h1 = sig[p][q]\nMake/O/N=(24000, 2) h2 = sig[p + 24000][q]\n"
       "SetScale/P x 0, 1/48000, h1, h2\n"
       "Orvo_CrossingCarrierStats/ITD/PS/D=whole 500, coefs, sig\n"
       "Orvo_CrossingCarrierStats/ITD/PS/D=pieces/C 500, coefs, h1\n"
       "Orvo_CrossingCarrierStats/ITD/PS/D=pieces 500, coefs, h2\n");
    const auto a = values("whole"), b = values("pieces");
    ASSERT_EQ(a.size(), 20u);
    for (size_t i = 0; i < 20; ++i) EXPECT_NEAR(b[i], a[i], 1e-4 * std::fabs(a[i]) + 1e-9) << i;
    // /C starts from rest again: the first piece's result repeats.
    ok("Orvo_CrossingCarrierStats/ITD/PS/D=again/C 500, coefs, h1\nOrvo_CrossingCarrierStats/ITD/PS/D=again/C 500, coefs, h1");
    ok("Orvo_CrossingCarrierStats/ITD/PS/D=once/C 500, coefs, h1");
    EXPECT_EQ(values("again"), values("once"));
}

TEST_F(CarrierStats, ResultCodes) {
    ok("Make/O/N=48000 mono = sig[p][0]\nSetScale/P x 0, 1/48000, mono\n"
       "Make/O/N=(100, 3) three = 0\nSetScale/P x 0, 1/48000, three\n"
       "Duplicate/O sig, backwards\nSetScale/P x 0, -1/48000, backwards\n"
       "Make/O/D/N=(100, 2) dbl = 0\nSetScale/P x 0, 1/48000, dbl\n"
       "Make/O/N=20 coefsF = 0\nMake/O/D/N=19 coefs19 = 0\n"
       "Duplicate/O mono, shifted\nSetScale/P x 1, 1/48000, shifted\n");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_CrossingCarrierStats/PS 500, coefs, sig", 10029},
        {"Orvo_CrossingCarrierStats/ITD 500, coefs, sig", 10030},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefs, three", 10012},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefs, mono", 10009},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefs, backwards", 10004},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefs, dbl", 10002},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefsF, sig", 10003},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefs19, sig", 10025},
        {"Orvo_CrossingCarrierStats/ITD/PS 0.5, coefs, sig", 10024},
        {"Orvo_CrossingCarrierStats/ITD/PS 24001, coefs, sig", 10024},
        {"Orvo_CrossingCarrierStats/ITD/PS 500, coefs, mono, shifted", 10011},
        {"Orvo_CrossingCarrierStats/ITD/PS/D=sig 500, coefs, sig", 10008},
        {"Orvo_CrossingCarrierStats/ITD/PS/ITDS=x/ILDS=x 500, coefs, sig", 10008},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    // Two one-column inputs equal one two-column input.
    ok("Make/O/N=48000 right = sig[p][1]\nSetScale/P x 0, 1/48000, right\n"
       "Orvo_CrossingCarrierStats/ITD/NPS/Q 500, coefs, mono, right\nVariable m2 = V_ITD_Median\n"
       "Orvo_CrossingCarrierStats/ITD/NPS/Q 500, coefs, sig");
    EXPECT_EQ(var("m2"), var("V_ITD_Median"));
}

}  // namespace
}  // namespace orvo::test
