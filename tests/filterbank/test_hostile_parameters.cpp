// The coefficient operations on values no filter has: a NaN reference
// frequency, lengths no impulse can have, and checks that fail after the
// coefficient wave was named like an input. Each is refused or answered
// without touching a wave it does not make.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class HostileFilterParameters : public HostTest {};

TEST_F(HostileFilterParameters, ANaNReferenceFrequencyIsTheDefault) {
    // A 1000 Hz filter against the default 1000 Hz reference: the same
    // filter, so the ratio of their RMS is 1.
    ok("Orvo_FilterBiquadCoefs /RMS=NaN 48000, 1000");
    EXPECT_NEAR(var("V_FilterRMS"), 1.0, 1e-12);
    ok("Orvo_FilterBiquadCoefs /RMS=NaN 48000, 2000");
    const double nanRef = var("V_FilterRMS");
    ok("Orvo_FilterBiquadCoefs /RMS 48000, 2000");
    EXPECT_EQ(nanRef, var("V_FilterRMS"));
    EXPECT_TRUE(std::isfinite(nanRef) && nanRef > 0);
}

TEST_F(HostileFilterParameters, AFailedCheckLeavesTheCoefficientWaveAsItWas) {
    ok("Make/D c = {NaN, 500, Inf, 1000}; Make/O/N=7 keep = p + 1");
    const std::vector<double> cBefore = values("c"), keepBefore = values("keep");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        // The first centre frequency gives no impulse length: after the bank
        // named like its CFs wave had replaced it.
        {"Orvo_FilterBankBiquadCoefs /S=d1 48000, c, c", ORVO_FREQUENCY_RANGE},
        // An impulse of 13 samples holds no spectrum: after keep was replaced.
        {"Orvo_FilterBiquadCoefs /S=d2 22050, 23999, keep", ORVO_DFT_FAILED},
        {"Orvo_FilterBiquadCoefs /I=d3 48000, -5, keep", ORVO_FREQUENCY_RANGE},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(k.command), k.code) << k.command;
        for (const char* made : {"d1", "d2", "d3"}) EXPECT_EQ(host->wave(made), nullptr) << k.command;
        EXPECT_EQ(WaveType(host->wave("c")), NT_FP64);
        EXPECT_EQ(WaveType(host->wave("keep")), NT_FP32);
        const std::vector<double> c = values("c");
        ASSERT_EQ(c.size(), 4u);
        EXPECT_TRUE(std::isnan(c[0]) && c[1] == 500 && std::isinf(c[2]) && c[3] == 1000);
        EXPECT_EQ(values("keep"), keepBefore);
    }
}

TEST_F(HostileFilterParameters, ImpulsesLongerThanAnyFilterAreRefused) {
    // 15 cycles of 500 Hz at 4294967295 Hz are 128849018 samples, and 15
    // cycles of 0.01 Hz at 48 kHz 72 million: refused before anything is
    // allocated. Twenty channels of 7.2 million samples (0.1 Hz) are more
    // than the bank holds (2^26 samples).
    ok("Make/D lowest = {0.01, 100}; Make/D twenty = 0.1 + p");
    ok("Redimension/N=20 twenty");
    const char* refused[] = {
        "Orvo_FilterBiquadCoefs /Q=20 /RMS /B /W=2 4294967295, 500",
        "Orvo_FilterBiquadCoefs /I=imp 48000, 0.01, coefs1",
        "Orvo_FilterBankBiquadCoefs /I=imps 48000, lowest, bank1",
        "Orvo_FilterBankBiquadCoefs /D 48000, twenty, bank2",
    };
    for (const char* command : refused) {
        EXPECT_EQ(run(command), ORVO_FREQUENCY_RANGE) << command;
        for (const char* made : {"imp", "coefs1", "imps", "bank1", "bank2", "bank2_delays"})
            EXPECT_EQ(host->wave(made), nullptr) << command;
    }
    EXPECT_FALSE(host->hasVariable("V_FilterRMS"));
    EXPECT_FALSE(host->hasVariable("V_FilterWidth"));
    // The longest impulse allowed is still made: 8388608 samples of 15
    // cycles at 48 kHz is a centre frequency of 0.0858 Hz; 0.09 Hz fits.
    ok("Orvo_FilterBiquadCoefs /I=imp 48000, 0.09");
    ok("Variable n = numpnts(imp)");
    EXPECT_EQ(var("n"), std::trunc(15 / 0.09 * 48000));
}

}  // namespace
}  // namespace orvo::test
