// Orvo_HilbertEnvelope through the host: envelopes against scipy's hilbert
// with the buffer and the transform length, an AM tone's modulator, the
// differences and dB, in place, two inputs, and the codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numeric/dft_sizes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class HilbertEnvelope : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Two columns of an amplitude-modulated 1 kHz tone (5 Hz modulator,
        // depth 0.5) and a two-tone mixture, 0.25 s at 48 kHz.
        ok("Variable fs = 48000\n"
           "Make/O/N=(12000, 2) sig = q == 0 ? 0.1 * (1 + 0.5*sin(2*pi*5*p/fs)) * sin(2*pi*1000*p/fs) : 0.05*sin(2*pi*700*p/fs + 1) + 0.03*cos(2*pi*1900*p/fs)\n"
           "SetScale/P x 0.5, 1/fs, \"s\", sig\n"
           "Make/O/N=12000 left = sig[p][0]\nMake/O/N=12000 right = sig[p][1]\n"
           "SetScale/P x 0.5, 1/fs, \"s\", left, right\n");
    }

    std::vector<double> scipyEnvelope(const std::vector<double>& x, int64_t N) {
        return pythonValues("import sys; sys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/cues')\n"
                            "from hilbert_reference import envelope\n"
                            "print(*envelope(" + pyList(x) + ", " + std::to_string(N) + "))\n");
    }
};

TEST_F(HilbertEnvelope, MatchesScipyWithBufferAndRange) {
    // Rows 3000 .. 8999 with a 20 ms buffer (960 samples) on each side: the
    // transform covers rows 2040 on, N = the DFT size for 6000 + 1920.
    ok("Orvo_HilbertEnvelope/B=0.02/Pa/dB/dtPa/dtdB sig[3000, 9000]\n"
       "Variable r = DimSize(sig_EnvPa, 0), c = DimSize(sig_EnvPa, 1), o = DimOffset(sig_EnvPa, 0)\n"
       "String u = WaveUnits(sig_EnvPa, -1), ud = WaveUnits(sig_EnvdtdB, -1), u0 = WaveUnits(sig_EnvPa, 0)");
    EXPECT_EQ(var("r"), 6000);
    EXPECT_EQ(var("c"), 2);
    EXPECT_DOUBLE_EQ(var("o"), 0.5 + 3000 / 48000.0);
    EXPECT_EQ(str("u"), "Pa");
    EXPECT_EQ(str("ud"), "dB'");
    EXPECT_EQ(str("u0"), "s");
    const int64_t N = getDFTsizeFor(6000 + 1920);
    const auto sig = values("sig"), pa = values("sig_EnvPa"), dB = values("sig_EnvdB"), dt = values("sig_EnvdtPa"),
               dtdB = values("sig_EnvdtdB");
    for (int c = 0; c < 2; ++c) {
        const size_t from = c * 12000 + 2040;
        const size_t n = std::min<size_t>(N, 12000 - 2040);
        const auto ref = scipyEnvelope(std::vector<double>(sig.begin() + from, sig.begin() + from + n), N);
        double scale = 0;
        for (double v : ref) scale = std::max(scale, v);
        for (size_t r = 0; r < 6000; ++r) {
            ASSERT_NEAR(pa[c * 6000 + r], ref[960 + r], 2e-6 * scale) << c << " " << r;
            ASSERT_NEAR(dB[c * 6000 + r], 20 * std::log10(ref[960 + r] / 2e-5), 1e-3) << c << " " << r;
        }
        // Per-sample differences, central inside.
        for (size_t r = 1; r < 5999; ++r) {
            ASSERT_NEAR(dt[c * 6000 + r], (ref[961 + r] - ref[959 + r]) / 2, 2e-6 * scale) << r;
            ASSERT_NEAR(dtdB[c * 6000 + r], (dB[c * 6000 + r + 1] - dB[c * 6000 + r - 1]) / 2, 1e-3) << r;
        }
    }
}

TEST_F(HilbertEnvelope, AnAMToneGivesItsModulator) {
    ok("Orvo_HilbertEnvelope/Pa left");
    const auto pa = values("left_EnvPa");
    ASSERT_EQ(pa.size(), 12000u);
    for (size_t i = 500; i < 11500; ++i)
        ASSERT_NEAR(pa[i], 0.1 * (1 + 0.5 * std::sin(2 * M_PI * 5 * i / 48000.0)), 2e-3) << i;
}

TEST_F(HilbertEnvelope, InPlaceAndTwoInputs) {
    ok("Orvo_HilbertEnvelope/B=0/Pa/N=\"ref\" sig\n"
       "Duplicate/O sig, s2\nOrvo_HilbertEnvelope/O/Pa s2\nString u = WaveUnits(s2, -1)\n"
       "Variable r = DimSize(s2, 0)");
    EXPECT_EQ(var("r"), 12000);
    EXPECT_EQ(str("u"), "Pa");
    EXPECT_EQ(values("s2"), values("ref_EnvPa"));
    // Two one-column inputs are the two columns and stay as they were.
    ok("Orvo_HilbertEnvelope/dB/N=\"two\" left, right\nOrvo_HilbertEnvelope/dB/N=\"one\" sig\n"
       "Variable lc = DimSize(left, 1), lr = DimSize(left, 0)");
    EXPECT_EQ(values("two_EnvdB"), values("one_EnvdB"));
    EXPECT_EQ(var("lc"), 0);
    EXPECT_EQ(var("lr"), 12000);
    // In place over both inputs.
    ok("Duplicate/O left, l2\nDuplicate/O right, r2\nOrvo_HilbertEnvelope/O/dtPa l2, r2\n"
       "Orvo_HilbertEnvelope/B=0/dtPa/N=\"d\" sig\nMake/O/N=12000 d0 = d_EnvdtPa[p][0]\nMake/O/N=12000 d1 = d_EnvdtPa[p][1]");
    EXPECT_EQ(values("l2"), values("d0"));
    EXPECT_EQ(values("r2"), values("d1"));
}

TEST_F(HilbertEnvelope, BufferRules) {
    // A buffer can reach no further back than row 0: a range from row 100
    // with /B=0.02 takes 100 samples before it; /B below 10 ms takes none.
    const auto sig = values("left");
    struct Case {
        const char* flags;
        int64_t b;
    } cases[] = {{"/B=0.02", 100}, {"/B=0.005", 0}, {"", 48}, {"/B=3e38", 100}, {"/B=Inf", 100}};
    for (const Case& c : cases) {
        ok(std::string("Orvo_HilbertEnvelope/Pa") + c.flags + " left[100, 2100]");
        const int64_t N = getDFTsizeFor(2000 + 2 * c.b);
        const auto ref = scipyEnvelope(std::vector<double>(sig.begin() + 100 - c.b, sig.begin() + 100 - c.b + N), N);
        const auto pa = values("left_EnvPa");
        ASSERT_EQ(pa.size(), 2000u) << c.flags;
        for (size_t r = 0; r < 2000; ++r) ASSERT_NEAR(pa[r], ref[c.b + r], 2e-7) << c.flags << " " << r;
    }
}

TEST_F(HilbertEnvelope, ResultCodes) {
    ok("Make/O/D/N=100 dbl = p\nSetScale/P x 0, 1/48000, dbl\n"
       "Duplicate/O left, backwards\nSetScale/P x 0, -1/48000, backwards\n"
       "Duplicate/O right, shifted\nSetScale/P x 0.6, 1/48000, shifted\n");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_HilbertEnvelope left", 10007},
        {"Orvo_HilbertEnvelope/O left", 10007},
        {"Orvo_HilbertEnvelope/O/Pa/dB left", 10008},
        {"Orvo_HilbertEnvelope/Pa dbl", 10002},
        {"Orvo_HilbertEnvelope/Pa backwards", 10004},
        {"Orvo_HilbertEnvelope/Pa left, shifted", 10011},
        {"Orvo_HilbertEnvelope/Pa=left left", 10008},
        {"Orvo_HilbertEnvelope/Pa=a/dB=a left", 10008},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    ok("Make/O/N=12000 l0 = sig[p][0]\nVariable r = DimSize(left, 0)");
    EXPECT_EQ(values("left"), values("l0"));
    EXPECT_EQ(var("r"), 12000);
}

}  // namespace
}  // namespace orvo::test
