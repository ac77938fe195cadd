// Orvo_HilbertCarrierCues through the host: per-sample cues of tones with a
// known delay and level difference, instantaneous frequency, the outputs'
// layout, the short-input alert and the codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class HilbertCarrierCues : public HostTest {
protected:
    // Two channels: a 501.5625 Hz tone whose right ear is 200 us late and
    // twice as strong, and a 1200 Hz tone a quarter period late in the right
    // ear. Rows 2000 .. 10191 (8192) are transformed over 10240 rows from row
    // 976, in which both tones have whole cycles: their analytic signals are
    // exact there.
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable fs = 48000\n"
           "Make/O/N=(14000, 2, 2) fb = (1 + r) * 0.01 * sin(2*pi*(q == 0 ? 501.5625 : 1200)*(p/fs - r*(q == 0 ? 200e-6 : 0.25/1200)) + 0.4)\n"
           "SetScale/P x 2, 1/fs, \"s\", fb\n"
           "Make/O/D cf = {501.5625, 1200}\nMake/O/D cfNaN = {501.5625, NaN}\n");
    }
    static constexpr double kF = 501.5625;

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    // Both phases are wrapped and their difference is not: an IPD is the
    // expected one, or a cycle above it where the leading ear has wrapped.
    static double unwrapped(double ipd, double expect) { return ipd - std::round(ipd - expect); }
    std::vector<double> slice(const std::vector<double>& v, size_t from, size_t n) {
        return std::vector<double>(v.begin() + from, v.begin() + from + n);
    }
};

TEST_F(HilbertCarrierCues, DelayedLouderToneGivesItsITDIPDILDAndFrequency) {
    ok("Orvo_HilbertCarrierCues/ITD/IPD/ILD/ABL/FREQ/EN fb[2000, 10192]\n"
       "Variable r = DimSize(fb_ITDs, 0), c = DimSize(fb_ITDs, 1), l = DimSize(fb_Freqs, 2), o = DimOffset(fb_ITDs, 0)\n"
       "String u = WaveUnits(fb_ABLs, -1), uf = WaveUnits(fb_Freqs, -1), ui = WaveUnits(fb_IPDs, -1)");
    ASSERT_EQ(var("r"), 8192);
    EXPECT_EQ(var("c"), 2);
    EXPECT_EQ(var("l"), 2);
    EXPECT_DOUBLE_EQ(var("o"), 2 + 2000 / 48000.0);
    EXPECT_EQ(str("u"), "Pa");
    EXPECT_EQ(str("uf"), "Hz");
    EXPECT_EQ(str("ui"), "cycles");
    const auto itd = values("fb_ITDs"), ipd = values("fb_IPDs"), ild = values("fb_ILDs"), abl = values("fb_ABLs"),
               freq = values("fb_Freqs"), env = values("fb_Envs");
    const size_t L = 8192;
    for (size_t r = 1; r + 1 < L; ++r) {
        ASSERT_NEAR(unwrapped(ipd[r], -200e-6 * kF), -200e-6 * kF, 1e-4) << r;
        ASSERT_NEAR(ild[r], 20 * std::log10(2.0), 1e-3) << r;
        ASSERT_NEAR(abl[r], 0.015, 1e-5) << r;
        ASSERT_NEAR(env[r], 0.01, 1e-5) << r;
        // The unwrapped phase is held in single precision: near 700 rad its
        // steps are good to about 1e-5 of a cycle a sample.
        ASSERT_NEAR(freq[r], kF, 0.5) << r;
        ASSERT_NEAR(freq[2 * L + r], kF, 0.5) << r;   // the right ear
        ASSERT_NEAR(unwrapped(ipd[L + r], -0.25), -0.25, 1e-4) << r;
        ASSERT_GT(ipd[L + r], -1);
        ASSERT_LT(ipd[L + r], 1);
    }
    // The phase-delay ITD is the delay except where one ear's phase has
    // wrapped and the other's not yet.
    // Their mean is the phase's whole advance, exact.
    double mean = 0;
    for (size_t r = 1; r + 1 < L; ++r) mean += freq[r];
    EXPECT_NEAR(mean / (L - 2), kF, 0.01);
    EXPECT_NEAR(median(slice(itd, 0, L)), -200e-6, 1e-7);
    EXPECT_NEAR(median(slice(itd, L, L)), -0.25 / 1200, 1e-7);
}

TEST_F(HilbertCarrierCues, CentreFrequenciesGiveTheITDFromTheIPDAndSkipNaNChannels) {
    ok("Orvo_HilbertCarrierCues/CFS=cf/ITD/N=\"a\" fb[2000, 10192]\n"
       "Orvo_HilbertCarrierCues/CFS=cfNaN/ITD/PHI/N=\"b\" fb[2000, 10192]");
    const size_t L = 8192;
    const auto a = values("a_ITDs"), b = values("b_ITDs"), phase = values("b_Phase");
    for (size_t r = 0; r < L; ++r) {
        ASSERT_NEAR(unwrapped(a[L + r] * 1200, -0.25) / 1200, -0.25 / 1200, 1e-7) << r;
        ASSERT_NEAR(unwrapped(a[r] * kF, -200e-6 * kF) / kF, -200e-6, 1e-7) << r;
        ASSERT_TRUE(std::isnan(b[L + r])) << r;
        ASSERT_TRUE(std::isnan(phase[2 * L + L + r])) << r;   // channel 1 of the right ear
        ASSERT_EQ(b[r], a[r]) << r;
    }
}

TEST_F(HilbertCarrierCues, ReplacedOutputsAreWrittenWholeAndNonFiniteSamplesGiveTheExactForm) {
    // A wave replaced by a call that skips a channel holds NaN there, not
    // what the first call wrote.
    ok("Orvo_HilbertCarrierCues/CFS=cf/ITD/PHI/N=\"c\" fb[2000, 10192]\n"
       "Orvo_HilbertCarrierCues/CFS=cfNaN/ITD/PHI/N=\"c\" fb[2000, 10192]");
    const size_t L = 8192;
    const auto itd = values("c_ITDs"), phase = values("c_Phase");
    for (size_t r = 0; r < L; ++r) {
        ASSERT_TRUE(std::isnan(itd[L + r])) << r;
        ASSERT_TRUE(std::isnan(phase[L + r]) && std::isnan(phase[3 * L + r])) << r;
        ASSERT_FALSE(std::isnan(itd[r])) << r;
    }
    // One infinite sample in the left ear of channel 1: every transformed
    // value of that ear is NaN, and so are its phase and its rate.
    ok("Duplicate/O fb, fbInf\nfbInf[5000][1][0] = Inf\n"
       "Orvo_HilbertCarrierCues/PHI/FREQ/ITD fbInf[2000, 10192]\n"
       "Orvo_HilbertCarrierCues/PHI/FREQ/ITD fb[2000, 10192]");
    const auto inf = values("fbInf_Phase"), fin = values("fb_Phase"), f = values("fbInf_Freqs"),
               ff = values("fb_Freqs");
    for (size_t r = 0; r < L; ++r) {
        ASSERT_TRUE(std::isnan(inf[L + r])) << r;
        ASSERT_EQ(f[L + r], 0) << r;   // Differentiate of the frozen unwrap
        ASSERT_EQ(inf[r], fin[r]) << r;
        ASSERT_EQ(f[2 * L + L + r], ff[2 * L + L + r]) << r;
    }
}

TEST_F(HilbertCarrierCues, SlopesAndDecibelEnvelopes) {
    ok("Orvo_HilbertCarrierCues/EN={1, envDB}/DTEN={0, slope} fb[2000, 10192]\nString u = WaveUnits(envDB, -1), us = WaveUnits(slope, -1)");
    EXPECT_EQ(str("u"), "dB");
    EXPECT_EQ(str("us"), "Pa'");
    const auto e = values("envDB"), s = values("slope");
    for (size_t r = 0; r < 8192; ++r) {
        ASSERT_NEAR(e[r], 20 * std::log10(0.01 / 2e-5), 1e-3) << r;
        ASSERT_NEAR(s[r], 0, 1e-6) << r;
    }
}

TEST_F(HilbertCarrierCues, ShortInputsAlertAndCodes) {
    ok("Make/O/N=(15, 2, 2) short15 = sin(p + q + r)\nSetScale/P x 0, 1/48000, short15\n"
       "Make/O/N=(16, 2, 2) short16 = sin(p + q + r)\nSetScale/P x 0, 1/48000, short16\n");
    ok("Orvo_HilbertCarrierCues/ITD short15");
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].title, "Orvo_HilbertCarrierCues Warning");
    EXPECT_EQ(host->alerts()[0].message, "Wave has must have more than 16 points");
    EXPECT_EQ(host->wave("short15_ITDs"), nullptr);
    ok("Orvo_HilbertCarrierCues/ITD fb[0, 10]");
    EXPECT_EQ(host->alerts().back().message, "Wave selection must span more than 16 points");
    ok("Orvo_HilbertCarrierCues/ITD short16\nVariable r = DimSize(short16_ITDs, 0)");
    EXPECT_EQ(var("r"), 16);
    ok("Orvo_HilbertCarrierCues/CUES=3 fb");
    EXPECT_EQ(host->wave("fb_ITDs"), nullptr);

    ok("Make/O/N=(100, 2, 3) three = 0\nSetScale/P x 0, 1/48000, three\n"
       "Make/O/N=(100, 2, 2, 2) chunked = 0\nSetScale/P x 0, 1/48000, chunked\n"
       "Duplicate/O fb, backwards\nSetScale/P x 0, -1/48000, backwards\n"
       "Make/O/D/N=(100, 2, 2) dbl = 0\nSetScale/P x 0, 1/48000, dbl\n"
       "Make/O/D cf3 = {1, 2, 3}\nMake/O cfF = {1, 2}\nMake/O/D/N=0 cf0\n");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_HilbertCarrierCues fb", 10022},
        {"Orvo_HilbertCarrierCues/ITD three", 10023},
        {"Orvo_HilbertCarrierCues/ITD chunked", 10019},
        {"Orvo_HilbertCarrierCues/ITD backwards", 10004},
        {"Orvo_HilbertCarrierCues/ITD dbl", 10002},
        {"Orvo_HilbertCarrierCues/ITD/CFS=cf3 fb", 10021},
        {"Orvo_HilbertCarrierCues/ITD/CFS=cfF fb", 10003},
        {"Orvo_HilbertCarrierCues/ITD/CFS=cf0 fb", 15},
        {"Orvo_HilbertCarrierCues/ITD=fb fb", 10008},
        {"Orvo_HilbertCarrierCues/ITD=x/ILD=x fb", 10008},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    // The notices of the dB overrides.
    ok("Orvo_HilbertCarrierCues/DB/EN={0, e0}/DTDB/DTEN={0, d0} fb");
    EXPECT_NE(history().find("Orvo_HilbertCarrierCues: /dB flag overridden by first parameter of /En flag"),
              std::string::npos);
    EXPECT_NE(history().find("Orvo_HilbertCarrierCues: /dtdB flag overridden by first parameter of /dtEn flag"),
              std::string::npos);
}

}  // namespace
}  // namespace orvo::test
