// Destinations named like an input of the call, or like each other: the
// result is the one the same call gives with a distinct destination, or the
// call is refused with 10008 and every input stays as it was.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frame/result_codes.h"
#include "tests/stats/stats_fixture.h"

namespace orvo::test {
namespace {

// Inputs of every case: signals with row and column scalings and units,
// weights of one and two layers, and a namesake of sig in another folder.
const char* const kSetup = R"(
Make/O/N=(256,2) sig = sin(p/5+q)
SetScale/P x 0, 1/48000, "s", sig
SetScale/P y 1, 2, "ch", sig
SetScale d 0, 0, "Pa", sig
Make/O/N=(256,2) wts = 1 + mod(p*7+q*3, 5)
Make/O/N=(256,2,2) wts2 = 1 + mod(p+q+r, 4)
Make/O/N=(256,3) sig3 = cos(p/7+q)
SetScale/P x 0.5, 0.25, "ms", sig3
SetScale/P y 2, 3, "band", sig3
SetScale d 0, 0, "dB", sig3
Make/O/N=(256,3) wts3 = 1 + mod(p+q, 3)
Make/O/N=(10,10) big = p + 10*q
NewDataFolder/O root:f
Duplicate/O sig, root:f:sig
)";

class AliasingTest : public StatsOpTest {
protected:
    // The aliased call gives, in each named wave, what the reference call
    // (distinct destinations) gives in its partner.
    void expectSameAs(const std::string& reference, const std::string& aliased,
                      const std::vector<std::pair<std::string, std::string>>& waves) {
        HostTest::expectSameAs(kSetup, reference, aliased, waves);
    }

    // The call is refused with 10008 and leaves the inputs as they were.
    void expectRefused(const std::string& call, const std::vector<std::string>& inputs) {
        ok(kSetup);
        HostTest::expectRefused(call, ORVO_EXCLUSIVE_FLAGS, inputs);
    }
};

struct SameCase {
    const char* reference;
    const char* aliased;
    std::vector<std::pair<std::string, std::string>> waves;   // reference's wave, aliased call's wave
};

TEST_F(AliasingTest, StatisticsIntoTheirSourceOrWeights) {
    const SameCase cases[] = {
        // Column mode: the record replaces the source (or its weights)
        // before the sets are read.
        {"Orvo_Stats /W=out sig", "Orvo_Stats /W=sig sig", {{"out", "sig"}}},
        {"Orvo_Stats /WTS=wts /W=out sig[0,100]", "Orvo_Stats /WTS=wts /W=wts sig[0,100]", {{"out", "wts"}}},
        {"Orvo_StatsQuartiles /W=out sig[0,3]", "Orvo_StatsQuartiles /W=sig sig[0,3]", {{"out", "sig"}}},
        {"Orvo_StatsQuartiles /MAD /MODE /WT=wts /W=out sig", "Orvo_StatsQuartiles /MAD /MODE /WT=wts /W=wts sig",
         {{"out", "wts"}}},
        // Row mode also takes the source's row and column scalings.
        {"Orvo_Stats /COLS /WTS=wts3 /W=out sig3[3,200]", "Orvo_Stats /COLS /WTS=wts3 /W=sig3 sig3[3,200]",
         {{"out", "sig3"}}},
        {"Orvo_StatsQuartiles /COLS /MAD /WT=wts3 /W=out sig3", "Orvo_StatsQuartiles /COLS /MAD /WT=wts3 /W=wts3 sig3",
         {{"out", "wts3"}}},
        // Two-layer weights are averaged into scratch; the source is kept.
        {"Orvo_StatsQuartiles /EB=2 /WT=wts2 /W=out sig", "Orvo_StatsQuartiles /EB=2 /WT=wts2 /W=sig sig",
         {{"out", "sig"}}},
    };
    for (const SameCase& c : cases) expectSameAs(c.reference, c.aliased, c.waves);
}

TEST_F(AliasingTest, HistogramOutputsOverTheirSourceOrWeights) {
    const SameCase cases[] = {
        // The histogram replaces the source; its x and column units are the source's.
        {"Orvo_Histogram /NORM sig[0,3], out", "Orvo_Histogram /NORM sig[0,3], sig", {{"out", "sig"}}},
        {"Orvo_Histogram /SPAN={-1, 1, 11} /WT=wts sig, out", "Orvo_Histogram /SPAN={-1, 1, 11} /WT=wts sig, wts",
         {{"out", "wts"}}},
        // A per-set output replaces the source or the weights the histograms read.
        {"Orvo_Histogram /IQR={20, 2} /WT=wts /PK=pk /TRX=trx sig, h",
         "Orvo_Histogram /IQR={20, 2} /WT=wts /PK=sig /TRX=wts sig, h",
         {{"pk", "sig"}, {"trx", "wts"}, {"h", "h"}}},
    };
    for (const SameCase& c : cases) expectSameAs(c.reference, c.aliased, c.waves);
}

TEST_F(AliasingTest, HistogramOutputsNamingOneWaveAreRefused) {
    // Before: the second replaced the first under the histograms' pointers.
    expectRefused("Orvo_Histogram /NORM /PK=sig /TR=sig sig[0,3], h", {"sig"});
    expectRefused("Orvo_Histogram /PKX=h sig, h", {"sig"});
    expectRefused("Orvo_Histogram /WT=wts /TR=wts /TRX=wts sig, h", {"sig", "wts"});
    EXPECT_FALSE(exists("h"));
    EXPECT_NE(history().find("Orvo_Histogram: two destinations name one wave"), std::string::npos);
    // With a single set the outputs are variables, and one name for them is fine.
    ok(kSetup);
    ok("Make/O/N=256 mono = sin(p/3)");
    ok("Orvo_Histogram /PK=same /TR=same mono, h");
    EXPECT_FALSE(exists("same"));
}

TEST_F(AliasingTest, RowAndColumnStatisticsIntoTheirInputOrWeights) {
    const SameCase cases[] = {
        {"Orvo_StatsRows /N=0 sig, out", "Orvo_StatsRows /N=0 sig, sig", {{"out", "sig"}}},
        {"Orvo_StatsRows /WT=wts /R sig, out", "Orvo_StatsRows /WT=wts /R sig, wts", {{"out", "wts"}}},
        {"Orvo_StatsRows /WT=wts2 sig, out", "Orvo_StatsRows /WT=wts2 sig, wts2", {{"out", "wts2"}}},
        {"Orvo_StatsRows /WT=wts /DR={0, 10} sig, out", "Orvo_StatsRows /WT=wts /DR={0, 10} sig, sig",
         {{"out", "sig"}}},
        // One output row per input row: same size as the input, so the
        // replaced input used to be read as zeros without any fault.
        {"Orvo_StatsColumns sig3, out", "Orvo_StatsColumns sig3, sig3", {{"out", "sig3"}}},
        {"Orvo_StatsColumns /WT=wts3 /N sig3, out", "Orvo_StatsColumns /WT=wts3 /N sig3, wts3", {{"out", "wts3"}}},
        {"Orvo_StatsColumns /WT=wts sig, out", "Orvo_StatsColumns /WT=wts sig, sig", {{"out", "sig"}}},
    };
    for (const SameCase& c : cases) expectSameAs(c.reference, c.aliased, c.waves);
}

TEST_F(AliasingTest, TestOperationDestinationsNamingOneWaveAreRefused) {
    // DES2 would cut DES1 to its own size under the block copy.
    expectRefused("Orvo_Test /N1=10 /N2=10 /SRC=big /DES1={big, 10} /DES2={big, 10, 3}", {"big"});
    expectRefused("Orvo_Test /N1=3 /N2=4 /SRC=sig /DES1={one, 5} /DES2={ONE, 8, 2}", {"sig"});
    EXPECT_FALSE(exists("one"));
    // The source itself may still be DES1: the runs are read first.
    expectSameAs("Orvo_Test /N1=10 /N2=10 /SRC=big /DES1={out, 10}", "Orvo_Test /N1=10 /N2=10 /SRC=big /DES1={big, 10}",
                 {{"out", "big"}});
}

TEST_F(AliasingTest, OneNameInTwoFoldersIsTwoWaves) {
    ok(kSetup);
    ok("Orvo_Test /N1=3 /N2=4 /SRC=sig /DES1={root:f:sig, 5} /DES2={sig, 8, 2}");
    EXPECT_EQ(dims("root:f:sig"), (std::vector<double>{10, 10, 0, 0}));
    EXPECT_EQ(dims("sig"), (std::vector<double>{8, 2, 0, 0}));
    // A destination named like the source in another folder leaves the source alone.
    ok(kSetup);
    const std::string before = describeWave("sig");
    ok("Orvo_Stats /W=root:f:sig sig");
    EXPECT_EQ(describeWave("sig"), before);
    expectSameAs("Orvo_Stats /W=out root:f:sig", "Orvo_Stats /W=root:f:sig root:f:sig", {{"out", "root:f:sig"}});
}

}  // namespace
}  // namespace orvo::test
