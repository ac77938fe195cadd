// Error lines of failed input checks name the parameter, as the operation's
// template calls it, and the wave it was given.
#include <gtest/gtest.h>

#include <string>

#include "frame/result_codes.h"
#include "tests/support/orvo_test.h"

namespace {

class ErrorLines : public orvo::test::HostTest {};

TEST_F(ErrorLines, InputChecksNameTheParameterAndTheWave) {
    ok("Make/O/N=(4800, 2) sig; SetScale/P x 0, 1/48000, \"s\", sig\n"
       "Make/O/N=4 cfs2 = 100*(p+1); Make/O/D/N=4 cfs = 100*(p+1)\n"
       "Orvo_FilterBankBiquadCoefs 48000, cfs, coefs\n"
       "Make/O/D/N=10 d; SetScale/P x 0, 1/48000, \"s\", d; Make/O/N=10 w = p; Make/O/N=(10, 2) slow; SetScale/P x 0, 1, \"s\", slow");
    struct Case {
        const char* command;
        const char* line;
    } cases[] = {
        {"Orvo_FilterBankBiquad cfs2, coefs, sig",
         "error 10003 at <test>:1: Orvo_FilterBankBiquad: CFs (wave cfs2) must hold 64-bit floats"},
        {"Orvo_FilterBankBiquad cfs, coefs, d",
         "error 10002 at <test>:1: Orvo_FilterBankBiquad: Input (wave d) must hold 32-bit floats"},
        {"Orvo_FilterBankBiquad cfs, coefs, nosuch",
         "error 2 at <test>:1: Orvo_FilterBankBiquad: Input: no wave named 'nosuch'"},
        {"Orvo_FilterBankBiquad cfs, coefs, slow",
         "error 10004 at <test>:1: Orvo_FilterBankBiquad: Input (wave slow) has a row delta of 1; a time signal "
         "needs one below 1 s"},
        {"Orvo_Stats/WTS=d w", "error 10002 at <test>:1: Orvo_Stats: /WTS Wts (wave d) must hold 32-bit floats"},
        {"Orvo_Stats/WTS=gone w[2, 5]", "error 2 at <test>:1: Orvo_Stats: /WTS Wts: no wave named 'gone'"},
        {"Orvo_Stats root:nowhere", "error 2 at <test>:1: Orvo_Stats: Source: no wave named 'root:nowhere'"},
    };
    for (const Case& c : cases) {
        host->clearHistory();
        EXPECT_NE(run(c.command), 0) << c.command;
        EXPECT_EQ(host->lastError(), c.line) << c.command;
    }
    // The text belongs to the failed call only: a later failure of another
    // kind shows its own code's text.
    host->clearHistory();
    EXPECT_EQ(run("Orvo_Normalize/R/C w"), ORVO_EXCLUSIVE_FLAGS);
    EXPECT_EQ(host->lastError().find("(wave"), std::string::npos) << host->lastError();
}

}  // namespace
