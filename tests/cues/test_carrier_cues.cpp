// Orvo_CrossingCarrierCues through the host: cues of tones with known
// interaural differences through the filter bank, the waves' layout, the
// flags, the weights, and one table of codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class CarrierCues : public HostTest {
protected:
    // A 500 Hz tone, 0.5 s at 48 kHz, the right ear 250 us late and twice as
    // strong, through 16 channels from 100 Hz to 8 kHz; and the same tone
    // in both ears.
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable fs = 48000, itd = 250e-6\n"
           "Make/O/N=(24000, 2) sig = 0.02 * (1 + q) * sin(2*pi*500*(p/fs - q*itd) + 0.3)\n"
           "SetScale/P x 0.25, 1/fs, \"s\", sig\n"
           "Make/O/N=(24000, 2) same = 0.02 * sin(2*pi*500*p/fs + 0.3)\n"
           "SetScale/P x 0.25, 1/fs, \"s\", same\n"
           "Orvo_FilterCenterFreqs 100, 8000, 16, cfs\n"
           "Orvo_FilterBankBiquadCoefs fs, cfs, coefs\n"
           "Orvo_FilterBankBiquad/DEST=bank cfs, coefs, sig\n"
           "Orvo_FilterBankBiquad/DEST=bankSame cfs, coefs, same\n");
    }

    // Column c (of `rows` rows) of a wave, its first n values.
    std::vector<double> column(const std::string& wave, size_t c, size_t n) {
        auto v = values(wave);
        ok("Variable rowsOf = DimSize(" + wave + ", 0)");
        const size_t rows = static_cast<size_t>(var("rowsOf"));
        return std::vector<double>(v.begin() + c * rows, v.begin() + c * rows + n);
    }

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    // The channels whose centre frequency is within 40% of 500 Hz.
    std::vector<size_t> nearTone() {
        std::vector<size_t> near;
        auto cf = values("cfs");
        for (size_t c = 0; c < cf.size(); ++c)
            if (std::fabs(cf[c] - 500) < 200) near.push_back(c);
        return near;
    }
};

TEST_F(CarrierCues, ToneWithAnITDAndILDGivesThemNearTheTone) {
    ok("Orvo_CrossingCarrierCues/ITD/IPD/ILD/X/XN cfs, bank");
    const auto counts = values("bankNs");
    const auto cf = values("cfs");
    const auto near = nearTone();
    ASSERT_GE(near.size(), 2u);
    for (size_t c : near) {
        const size_t n = static_cast<size_t>(counts[c]);
        // About one cue per crossing: two a cycle over 0.5 s.
        EXPECT_NEAR(n, 500, 12) << c;
        // Right ear late: ITD = t_left - t_right = -250 us, within a
        // hundredth of a sample, IPD = ITD f_c, ILD = 20 log10 2.
        EXPECT_NEAR(median(column("bankITDs", c, n)), -250e-6, 0.01 / 48000) << c;
        EXPECT_NEAR(median(column("bankIPDs", c, n)), -250e-6 * cf[c], 1e-3) << c;
        EXPECT_NEAR(median(column("bankILDs", c, n)), 20 * std::log10(2.0), 0.01) << c;
        const auto xs = column("bankXs", c, n);
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << c;
        EXPECT_GE(xs.front(), 0.25);
        EXPECT_LE(xs.back(), 0.75);
    }
    ok("Variable r = DimSize(bankITDs, 0), cc = DimSize(bankITDs, 1)\n"
       "String u = WaveUnits(bankITDs, -1), ui = WaveUnits(bankIPDs, -1), un = WaveUnits(bankNs, -1), "
       "u0 = WaveUnits(bankITDs, 0), u1 = WaveUnits(bankITDs, 1)");
    EXPECT_EQ(var("cc"), 16);
    EXPECT_EQ(var("r"), *std::max_element(counts.begin(), counts.end()));
    EXPECT_EQ(str("u"), "s");
    EXPECT_EQ(str("ui"), "cycles");
    EXPECT_EQ(str("un"), "N");
    EXPECT_EQ(str("u0"), "s");
    EXPECT_EQ(str("u1"), "Hz");
}

TEST_F(CarrierCues, IdenticalEarsGiveZeroCues) {
    ok("Orvo_CrossingCarrierCues/ITD/ILD/XN cfs, bankSame");
    const auto counts = values("bankSameNs");
    for (size_t c : nearTone()) {
        const size_t n = static_cast<size_t>(counts[c]);
        ASSERT_GT(n, 400u);
        for (double v : column("bankSameITDs", c, n)) ASSERT_EQ(v, 0.0);
        for (double v : column("bankSameILDs", c, n)) ASSERT_EQ(v, 0.0);
    }
}

TEST_F(CarrierCues, ExtremaGiveEnvelopesAndABLOfTheMeanLevel) {
    // At the extrema the envelope is the tone's amplitude in each ear after
    // the channel's gain; with /DB in dB re 20 uPa; ABL the level of the mean.
    ok("Orvo_CrossingCarrierCues/EN/ABL/ILD/XN cfs, bank\n"
       "Orvo_CrossingCarrierCues/EN={1, envDB}/XN/N=\"db\" cfs, bank\n"
       "Variable layers = DimSize(bankEnvs, 2)\nString u = WaveUnits(bankEnvs, -1), udb = WaveUnits(envDB, -1)");
    EXPECT_EQ(var("layers"), 2);
    EXPECT_EQ(str("u"), "Pa");
    EXPECT_EQ(str("udb"), "dB");
    const size_t c = nearTone()[0];
    const size_t n = static_cast<size_t>(values("bankNs")[c]);
    ok("Variable er = DimSize(bankEnvs, 0)");
    const size_t rows = static_cast<size_t>(var("er"));
    auto env = values("bankEnvs"), envDB = values("envDB");
    auto abl = column("bankABLs", c, n);
    // Past the filter's onset the ears stand 2:1.
    for (size_t k = n / 2; k < n; ++k) {
        const double l = env[c * rows + k], r = env[(c + 16) * rows + k];
        ASSERT_NEAR(r / l, 2.0, 0.01) << k;
        ASSERT_NEAR(abl[k], 20 * std::log10((l + r) / 2 / 2e-5), 0.01) << k;
    }
    ok("Variable dr = DimSize(envDB, 0)");
    const size_t drows = static_cast<size_t>(var("dr"));
    EXPECT_NEAR(envDB[c * drows + n - 1], 20 * std::log10(env[c * rows + n - 1] / 2e-5), 0.01);
}

TEST_F(CarrierCues, ILDAndABLAreTheDecibelsOfTheirCuesLevels) {
    // Every cue of every channel: ILD = 20 log10(aR / aL) and ABL the level
    // re 20 uPa of the mean (at the extrema, the default with envelopes) or
    // of the sum (at zero crossings) of the levels in the envelope rows,
    // within the logarithm's bound and the rounding of the float ratio and sum.
    for (const auto& [flags, divisor] : {std::pair<std::string, double>{"", 2.0}, {"/TYPE=0", 1.0}}) {
        ok("Orvo_CrossingCarrierCues/EN/ILD/ABL/XN" + flags + " cfs, bank\nVariable er = DimSize(bankEnvs, 0)");
        const size_t rows = static_cast<size_t>(var("er"));
        const auto env = values("bankEnvs"), ild = values("bankILDs"), abl = values("bankABLs"),
                   counts = values("bankNs");
        size_t checked = 0;
        for (size_t c = 0; c < 16; ++c)
            for (size_t k = 0; k < static_cast<size_t>(counts[c]); ++k) {
                const double l = env[c * rows + k], r = env[(c + 16) * rows + k];
                if (!(l > 0 && r > 0)) continue;
                const double wantILD = 20 * std::log10(r / l), wantABL = 20 * std::log10((l + r) / divisor / 2e-5);
                ASSERT_NEAR(ild[c * rows + k], wantILD, 2.5e-7 * (1 + std::fabs(wantILD)) + 2e-6)
                    << flags << " " << c << " " << k;
                ASSERT_NEAR(abl[c * rows + k], wantABL, 2.5e-7 * (1 + std::fabs(wantABL)) + 2e-6)
                    << flags << " " << c << " " << k;
                ++checked;
            }
        EXPECT_GT(checked, 1000u) << flags;
    }
}

TEST_F(CarrierCues, TwoAndThreeCuesPerCycleSortedWithWholeCycleIPDs) {
    for (int cpc : {2, 3}) {
        ok("Orvo_CrossingCarrierCues/CPC=" + std::to_string(cpc) + "/IPD/X/XN cfs, bankSame");
        const auto counts = values("bankSameNs");
        const size_t c = nearTone()[0];
        const size_t n = static_cast<size_t>(counts[c]);
        EXPECT_NEAR(n, cpc * 500, cpc * 12) << cpc;
        auto xs = column("bankSameXs", c, n);
        EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end())) << cpc;
        const auto ipd = column("bankSameIPDs", c, n);
        const double f = values("cfs")[c];
        // Past the filter's onset the carrier is the tone's.
        for (double v : std::vector<double>(ipd.begin() + n / 4, ipd.end())) {
            // The extra partners lie a cycle of the tone away: 500 Hz in
            // cycles of the channel's frequency.
            const double cycles = v / (f / 500);
            ASSERT_NEAR(cycles, std::round(cycles), 1e-3);
            ASSERT_LE(std::fabs(v), cpc == 2 ? 2.25 : 2.5);
        }
    }
}

TEST_F(CarrierCues, WeightsPeakAtTheOnsetOfABurst) {
    // A tone burst from 0.2 s: the level weights jump towards 1 at the
    // onset, then settle back to about 0.5 on the steady part.
    ok("Make/O/N=(24000, 2) burst = p >= 9600 ? 0.02 * sin(2*pi*500*p/48000 + 0.3) : 1e-4 * sin(2*pi*500*p/48000 + 0.3)\n"
       "SetScale/P x 0, 1/48000, \"s\", burst\n"
       "Orvo_FilterBankBiquad/DEST=bb cfs, coefs, burst\n"
       "Orvo_CrossingCarrierCues/AWTS={5, NaN}/X/XN cfs, bb\n"
       "String u = WaveUnits(bbAWts, -1)");
    EXPECT_EQ(str("u"), "AWts");
    const size_t c = nearTone()[0];
    const size_t n = static_cast<size_t>(values("bbNs")[c]);
    const auto w = column("bbAWts", c, n), xs = column("bbXs", c, n);
    size_t peak = 0;
    for (size_t k = 0; k < n; ++k)
        if (w[k] > w[peak]) peak = k;
    EXPECT_GT(w[peak], 0.8);
    EXPECT_NEAR(xs[peak], 0.2, 0.01);
    for (size_t k = 0; k < n; ++k) ASSERT_TRUE(w[k] >= 0 && w[k] <= 1) << k;
    EXPECT_NEAR(w[n - 1], 0.5, 0.1);
}

TEST_F(CarrierCues, CueBitsSingleChannelsTruncationAndRanges) {
    // /CUES=4 makes only the ITD wave with its default name.
    ok("Orvo_CrossingCarrierCues/CUES=4 cfs, bank\n"
       "Variable c = DimSize(bankITDs, 1)");
    EXPECT_EQ(host->wave("bankXs"), nullptr);
    EXPECT_EQ(host->wave("bankNs"), nullptr);
    EXPECT_EQ(var("c"), 16);
    // One channel: one-dimensional cue waves and one count.
    ok("Make/O/D one = {500}\nMake/O/N=(24000, 1, 2) single = bank[p][4][r]\n"
       "SetScale/P x 0.25, 1/48000, \"s\", single\n"
       "Orvo_CrossingCarrierCues/ITD/XN/TR=0 one, single\n"
       "Variable cols = DimSize(singleITDs, 1), r = DimSize(singleITDs, 0), nn = numpnts(singleNs)");
    EXPECT_EQ(var("cols"), 0);
    EXPECT_EQ(var("nn"), 1);
    // /TR=0 keeps N = 3 crossings a cycle of 500 Hz over the rows: 750.
    EXPECT_EQ(var("r"), 750);
    // Outside /F every count is 0 and the waves keep N - 1 rows of NaN.
    ok("Orvo_CrossingCarrierCues/F={9000, 10000}/ITD/XN cfs, bank\nVariable r2 = DimSize(bankITDs, 0)");
    EXPECT_EQ(var("r2"), 3 * std::trunc(values("cfs")[15] * 0.5f) - 1);
    for (double v : values("bankNs")) EXPECT_EQ(v, 0);
    for (double v : values("bankITDs")) ASSERT_TRUE(std::isnan(v));
    // A range restricts the search and the budget.
    ok("Orvo_CrossingCarrierCues/ITD/X/XN/N=\"part\" cfs, bank[4800, 9600]");
    const size_t c = nearTone()[0];
    const size_t n = static_cast<size_t>(values("partNs")[c]);
    EXPECT_NEAR(n, 100, 6);   // 500 Hz crosses zero 1000 times a second
    auto xs = column("partXs", c, n);
    EXPECT_GE(xs.front(), 0.25 + 0.1);
    EXPECT_LE(xs.back(), 0.25 + 0.2 + 1e-3);
}

TEST_F(CarrierCues, CrossingListsAndSlopes) {
    ok("Orvo_CrossingCarrierCues/SPks/DTEN/XN cfs, bank\n"
       "Variable r = DimSize(EnvSignedPeaks, 0), l = DimSize(EnvSignedPeakXs, 2)\n"
       "String u = WaveUnits(bankdtEnvs, -1)");
    EXPECT_EQ(var("l"), 2);
    EXPECT_EQ(str("u"), "Pa'");
    // The lists hold the crossings in time order, alternating in sign, NaN after.
    const size_t c = nearTone()[0];
    const size_t W = static_cast<size_t>(var("r"));
    const auto v = values("EnvSignedPeaks"), t = values("EnvSignedPeakXs");
    size_t n = 0;
    while (n < W && !std::isnan(t[c * W + n])) ++n;
    ASSERT_NEAR(n, 500, 6);
    for (size_t k = 1; k < n; ++k) {
        ASSERT_GT(t[c * W + k], t[c * W + k - 1]);
        ASSERT_NE(v[c * W + k] < 0, v[c * W + k - 1] < 0) << k;
    }
    // Slopes of a steady tone are near zero after the onset; interpolated
    // slopes of the same cues agree with direct ones there.
    ok("Orvo_CrossingCarrierCues/DTEN={0, 1, dtInterp}/XN/N=\"i\" cfs, bank");
    const size_t nc = static_cast<size_t>(values("bankNs")[c]);
    ok("Variable dr = DimSize(bankdtEnvs, 0), ir = DimSize(dtInterp, 0)");
    const auto direct = values("bankdtEnvs"), interp = values("dtInterp");
    const size_t dr = static_cast<size_t>(var("dr")), ir = static_cast<size_t>(var("ir"));
    for (size_t k = nc / 2; k < nc - 10; ++k) {
        ASSERT_LT(std::fabs(direct[c * dr + k]), 0.5) << k;
        ASSERT_LT(std::fabs(interp[c * ir + k]), 0.5) << k;
    }
}

TEST_F(CarrierCues, ResultCodesAndRefusedDestinations) {
    ok("Make/O/N=(100, 16, 3) three = 0\nSetScale/P x 0, 1/48000, three\n"
       "Make/O/N=(100, 16, 2, 2) chunked = 0\nSetScale/P x 0, 1/48000, chunked\n"
       "Duplicate/O bank, backwards\nSetScale/P x 0, -1/48000, backwards\n"
       "Make/O/D/N=(100, 16, 2) dbl = 0\nSetScale/P x 0, 1/48000, dbl\n"
       "Make/O/D/N=3 cfs3 = 500\nMake/O/N=16 cfsFloat = 500\nMake/O/D/N=0 cfs0\n");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_CrossingCarrierCues cfs, bank", 10022},
        {"Orvo_CrossingCarrierCues/CUES=0 cfs, bank", 10022},
        {"Orvo_CrossingCarrierCues/CUES=1e300 cfs, bank", 10022},   // beyond every bit: nothing asked
        {"Orvo_CrossingCarrierCues/ITD cfs, three", 10023},
        {"Orvo_CrossingCarrierCues/ITD cfs, chunked", 10019},
        {"Orvo_CrossingCarrierCues/ITD cfs, backwards", 10004},
        {"Orvo_CrossingCarrierCues/ITD cfs, dbl", 10002},
        {"Orvo_CrossingCarrierCues/ITD cfs3, bank", 10021},
        {"Orvo_CrossingCarrierCues/ITD cfsFloat, bank", 10003},
        {"Orvo_CrossingCarrierCues/ITD cfs0, bank", 15},
        {"Orvo_CrossingCarrierCues/ITD=bank cfs, bank", 10008},
        {"Orvo_CrossingCarrierCues/ITD=a/ILD=a cfs, bank", 10008},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    ok("Variable layers = DimSize(bank, 2)");
    EXPECT_EQ(var("layers"), 2);
    EXPECT_EQ(host->wave("a"), nullptr);
    // Centre frequencies below 1 Hz: the budget's floor, and no crash.
    ok("Make/O/D/N=16 low = 0.5\nOrvo_CrossingCarrierCues/ITD/XN/N=\"low\" low, bank\n"
       "Variable r = DimSize(lowITDs, 0)");
    EXPECT_EQ(var("r"), 1);
}

TEST_F(CarrierCues, OverrideNotices) {
    ok("Orvo_CrossingCarrierCues/DB/EN={0, e1}/DTDB/DTEN={0, 0, d1}/IDT/XN cfs, bank");
    const std::string h = history();
    EXPECT_NE(h.find("Orvo_CrossingCarrierCues: /dB flag overridden by first parameter of /En flag"),
              std::string::npos);
    EXPECT_NE(h.find("Orvo_CrossingCarrierCues: /dtdB flag overridden by first parameter of /dtEn flag"),
              std::string::npos);
    EXPECT_NE(h.find("Orvo_CrossingCarrierCues: /idt flag overridden by second parameter of /dtEn flag"),
              std::string::npos);
    ok("String u = WaveUnits(e1, -1)");
    EXPECT_EQ(str("u"), "Pa");
}

}  // namespace
}  // namespace orvo::test
