// Orvo_CrossingEnvelopeCues through the host: envelope ITDs of an AM tone,
// the two input modes alike (Pa and dB envelopes), troughs, the level limit,
// weights, bounded counts, and the codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

class EnvelopeCues : public HostTest {
protected:
    // 1 s of a 1 kHz carrier modulated at 20 Hz, the whole right ear 2 ms
    // late: one channel, two ears, as a filter bank.
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable fs = 48000\n"
           "Make/O/N=(48000, 1, 2) am = 0.02 * (1.2 + sin(2*pi*20*(p/fs - r*0.002))) * sin(2*pi*1000.7*(p/fs - r*0.002) + 0.3)\n"
           "SetScale/P x 0, 1/fs, \"s\", am\n"
           "Make/O/D cf = {1000}\n");
    }
};

TEST_F(EnvelopeCues, EnvelopePeaksOfADelayedAMToneGiveItsITD) {
    ok("Orvo_CrossingEnvelopeCues/ITD/IPD/ILD/ABL/X/XN/SPKS cf, am\n"
       "String u = WaveUnits(amEnvIPDs, -1), u1 = WaveUnits(amEnvITDs, 1)");
    EXPECT_EQ(str("u"), "Cycles");
    EXPECT_EQ(str("u1"), "Hz");
    const size_t n = static_cast<size_t>(values("amEnvNs")[0]);
    // 20 peaks a second; the first left peaks 1 and 3 start no cue.
    EXPECT_NEAR(n, 17, 1);
    const auto itd = values("amEnvITDs"), ipd = values("amEnvIPDs"), ild = values("amEnvILDs"),
               abl = values("amEnvABLs"), xs = values("amEnvXs");
    ASSERT_EQ(itd.size(), n);
    for (size_t k = 0; k < n; ++k) {
        EXPECT_NEAR(itd[k], -0.002, 2e-6) << k;
        EXPECT_NEAR(ipd[k], -0.002 * 1000, 2e-3) << k;
        EXPECT_NEAR(ild[k], 0, 0.05) << k;
        // The peak level 0.02 * 2.2 Pa, as the mean of the two ears.
        EXPECT_NEAR(abl[k], 20 * std::log10(0.044 / 2e-5), 0.1) << k;
        if (k > 0) {
            EXPECT_GT(xs[k], xs[k - 1]);
        }
    }
    // The crossing lists: the envelope peaks of each ear, positive.
    const auto peaks = values("amEnvSignedPeaks"), times = values("amEnvSignedPeakXs");
    EXPECT_NEAR(peaks[0], 0.044, 0.001);
    EXPECT_NEAR(times[0], 0.25 / 20, 0.002);
}

TEST_F(EnvelopeCues, EnvelopeWavesGiveTheCuesOfTheFilterBankInPaOrDB) {
    ok("Orvo_CrossingEnvelopeCues/ITD/ILD/X/XN/N=\"bank\" cf, am\n"
       "Make/O/N=3500 dummy\n"
       "Orvo_CrossingEnvelope/CFS=cf/PA/DB/X/XN/TR=0 am\n"
       "Orvo_CrossingEnvelopeCues/ITD/ILD/X/XN/N=\"pa\" cf, am_EnvX, am_EnvPa, am_EnvN\n"
       "Duplicate/O am_EnvdB, dBcopy\n"
       "Orvo_CrossingEnvelopeCues/ITD/ILD/X/XN/N=\"db\" cf, am_EnvX, am_EnvdB, am_EnvN");
    EXPECT_TRUE(sameValues(values("paITDs"), values("bankITDs")));
    EXPECT_TRUE(sameValues(values("paXs"), values("bankXs")));
    const auto a = values("dbITDs"), b = values("paITDs");
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-6) << k;
    EXPECT_NE(history().find("Orvo_CrossingEnvelopeCues: Converted dB envelope values to Pa (linear), assuming dB is "
                             "20*log10(Pa/0.00002"),
              std::string::npos);
    EXPECT_TRUE(sameValues(values("am_EnvdB"), values("dBcopy")));
}

TEST_F(EnvelopeCues, TroughsLoudLevelsWeightsAndBoundedCounts) {
    ok("Orvo_CrossingEnvelopeCues/PT=2/ITD/XN/SPKS/N=\"tr\" cf, am");
    const auto peaks = values("trSignedPeaks");
    int troughs = 0;
    for (double v : peaks)
        if (!std::isnan(v)) {
            EXPECT_LT(v, 0);
            ++troughs;
        }
    EXPECT_NEAR(troughs, 2 * 20, 2);
    // Levels above 100 Pa: no ILD or ABL, the ITD still.
    ok("Duplicate/O am, loud\nloud *= 10000\n"
       "Orvo_CrossingEnvelopeCues/ITD/ILD/ABL/XN cf, loud");
    const size_t n = static_cast<size_t>(values("loudEnvNs")[0]);
    ASSERT_GT(n, 10u);
    for (size_t k = 0; k < n; ++k) {
        EXPECT_NEAR(values("loudEnvITDs")[k], -0.002, 2e-6);
        EXPECT_TRUE(std::isnan(values("loudEnvILDs")[k]));
        EXPECT_TRUE(std::isnan(values("loudEnvABLs")[k]));
    }
    // Weights of identical ears: each cue's weight is that of its crossing.
    ok("Orvo_CrossingEnvelopeCues/AWTS={5, 0}/XN/N=\"w\" cf, am");
    const auto w = values("wAWts");
    ASSERT_FALSE(w.empty());
    for (double v : w) EXPECT_TRUE(v >= 0 && v <= 1) << v;
    // A count beyond the rows (and a NaN one) reads no further than the
    // envelopes hold: the rows after the true counts are NaN and add nothing.
    ok("Orvo_CrossingEnvelope/CFS=cf/PA/X/XN/TR=0 am\n"
       "Orvo_CrossingEnvelopeCues/ITD/XN/N=\"fit\" cf, am_EnvX, am_EnvPa, am_EnvN\n"
       "am_EnvN[0][0] = 1e9\nam_EnvN[0][1] = NaN\n"
       "Orvo_CrossingEnvelopeCues/ITD/XN/N=\"big\" cf, am_EnvX, am_EnvPa, am_EnvN");
    EXPECT_EQ(values("bigNs"), values("fitNs"));
    EXPECT_TRUE(sameValues(values("bigITDs"), values("fitITDs")));
}

TEST_F(EnvelopeCues, ResultCodes) {
    ok("Orvo_CrossingEnvelope/CFS=cf/PA/X/XN/TR=0 am\n"
       "Make/O/N=(100, 1, 3) three = 0\nSetScale/P x 0, 1/48000, three\n"
       "Make/O/N=(100, 1, 2, 2) chunked = 0\nSetScale/P x 0, 1/48000, chunked\n"
       "Duplicate/O am, backwards\nSetScale/P x 0, -1/48000, backwards\n"
       "Make/O/D/N=(100, 1, 2) dbl = 0\nSetScale/P x 0, 1/48000, dbl\n"
       "Make/O/D cf2 = {500, 1000}\nMake/O cfF = {1000}\nMake/O/D/N=0 cf0\nMake/O/N=1 n1 = 5\n");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_CrossingEnvelopeCues cf, am", 10022},
        {"Orvo_CrossingEnvelopeCues/CUES=1e300 cf, am", 10022},   // beyond every bit: nothing asked
        {"Orvo_CrossingEnvelopeCues/ITD cf0, am", 15},
        {"Orvo_CrossingEnvelopeCues/ITD cfF, am", 10003},
        {"Orvo_CrossingEnvelopeCues/ITD cf2, am", 10021},
        {"Orvo_CrossingEnvelopeCues/ITD cf, three", 10023},
        {"Orvo_CrossingEnvelopeCues/ITD cf, chunked", 10019},
        {"Orvo_CrossingEnvelopeCues/ITD cf, backwards", 10004},
        {"Orvo_CrossingEnvelopeCues/ITD cf, dbl", 10002},
        {"Orvo_CrossingEnvelopeCues/ITD cf, am_EnvX, am_EnvPa, n1", 10017},
        {"Orvo_CrossingEnvelopeCues/ITD=am cf, am", 10008},
        {"Orvo_CrossingEnvelopeCues/ITD=q/ILD=q cf, am", 10008},
        // A level wave of doubles is refused before the destination is made.
        {"Orvo_CrossingEnvelopeCues/ITD=typeITDs/TYPE=dbl cf, am", 10002},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    EXPECT_EQ(host->wave("typeITDs"), nullptr);
}

}  // namespace
}  // namespace orvo::test
