// Orvo_DFTSizeList through command scripts.
#include "tests/spectral/spectral_fixture.h"

namespace orvo::test {
namespace {

using DFTSizeList = SpectralTest;

// Compares the printed list with the Python size generator, using the default bounds of 512 and
// 65536 and then explicit ones. Python's print ends with a newline, so the expected text includes
// the line end.
TEST_F(DFTSizeList, WithoutOutputFlagsTheSizesGoToOneHistoryLine) {
    auto expected = referenceText("print(''.join('%d;' % s for s in dft_sizes(512, 65536)))");
    ok("Orvo_DFTSizeList");
    EXPECT_EQ(history(), expected);
    // A literal start of the list, so that the test does not rest on the Python generator alone.
    EXPECT_EQ(history().substr(0, 20), "512;640;768;960;1024");
    host->clearHistory();
    ok("Orvo_DFTSizeList 1000, 1100");
    EXPECT_EQ(history(), "1024;\n");
}

TEST_F(DFTSizeList, EveryOutputHoldsTheSelectedSizes) {
    // Requests all output kinds in one call, each with its own sampling rate. A rate taken from
    // the wrong flag would therefore show up as wrong numbers.
    ok("Orvo_DFTSizeList/W=pn/WS={sec, 44100}/WMS={ms, 48000}/T=tp/TS={tsec, 44100}/TMS={tms, 8000}"
       "/S/SS={22050}/SMS={96000}/SMSP={48000} 100, 5000");
    auto sizes = reference("show(dft_sizes(100, 5000))");
    // Stops the test if the reference is nearly empty, since the loop below would then pass
    // without checking anything.
    ASSERT_GT(sizes.size(), 10u);
    auto pn = values("pn"), sec = values("sec"), ms = values("ms");
    ASSERT_EQ(pn.size(), sizes.size());
    ASSERT_EQ(sec.size(), sizes.size());
    ASSERT_EQ(ms.size(), sizes.size());
    for (size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(pn[k], sizes[k]);
        // Both sides are rounded to single precision, so the comparison can be exact whichever
        // precision the wave stores.
        EXPECT_EQ(float(sec[k]), float(sizes[k] / 44100)) << k;
        EXPECT_EQ(float(ms[k]), float(sizes[k] / 48000 * 1000)) << k;
    }
    EXPECT_EQ(WaveType(host->wave("tp")), TEXT_WAVE_TYPE);
    // Prints one formatted line per size in Python and splits the output at the newlines, which
    // gives one string per row of the text wave.
    auto lines = [&](const std::string& fmt) {
        std::string out = referenceText("for s in dft_sizes(100, 5000): print(" + fmt + ")");
        std::vector<std::string> v;
        size_t at = 0, nl;
        while ((nl = out.find('\n', at)) != std::string::npos) {
            v.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return v;
    };
    // The three text waves differ in significant digits: six for points and seconds, three for
    // milliseconds. Trailing zeros vanish, so 512 points at 44100 Hz read 0.01161.
    EXPECT_EQ(texts("tp"), lines("'%g' % s"));
    EXPECT_EQ(texts("tsec"), lines("'%.6g' % (s / 44100)"));
    EXPECT_EQ(texts("tms"), lines("'%.3g' % (s / 8000 * 1000)"));
    // end='' suppresses the final newline, because the string variables hold only the entries,
    // unlike the history line.
    auto joined = [&](const std::string& fmt) {
        return referenceText("print(''.join(" + fmt + " for s in dft_sizes(100, 5000)), end='')");
    };
    EXPECT_EQ(str("S_RateList"), joined("'%d;' % s"));
    EXPECT_EQ(str("S_RateList_sec"), joined("'%.5f;' % (s / 22050)"));
    EXPECT_EQ(str("S_RateList_ms"), joined("'%.2f;' % (s / 96000 * 1000)"));
    EXPECT_EQ(str("S_RateList_ms_pnts"), joined("'%.2f ms, %d pnts;' % (s / 48000 * 1000, s)"));
    EXPECT_EQ(history(), "");
}

TEST_F(DFTSizeList, MillisecondsAndPointsOfTwoSizes) {
    ok("Orvo_DFTSizeList/SMSP={48000} 480, 512");
    // Both bounds are included: 480 / 48000 is exactly 10 ms, and 512 / 48000 is 10.667 ms,
    // rounded to 10.67.
    EXPECT_EQ(str("S_RateList_ms_pnts"), "10.00 ms, 480 pnts;10.67 ms, 512 pnts;");
}

// A lower bound of 1 is raised to 16 and an upper bound of 1e12 is cut at 2^26. The largest size
// is 15 * 2^22 = 62914560, because 2^26 = 67108864 is left out.
TEST_F(DFTSizeList, BoundsAreClampedToTheFamilyBelowTwoToThe26) {
    ok("Orvo_DFTSizeList/W=all 1, 1e12");
    EXPECT_EQ(values("all"), reference("show(dft_sizes(16, 2**26))"));
    ok("Orvo_DFTSizeList/W=top 6e7, 1e12");   // 2^26 itself is not a size
    EXPECT_EQ(values("top"), (std::vector<double>{62914560}));
    ok("Orvo_DFTSizeList/W=nanLow NaN, 600");   // NaN takes the default bound
    EXPECT_EQ(values("nanLow"), (std::vector<double>{512}));
}

// No size lies between 1100 and 1200. The outputs must still be made, with zero rows, and the old
// string must be replaced by an empty one rather than keep its text.
TEST_F(DFTSizeList, AnEmptySelectionGivesEmptyOutputs) {
    ok("String S_RateList = \"old\"");
    ok("Orvo_DFTSizeList/W=none/T=noneTxt/S 1100, 1200");
    EXPECT_EQ(dims("none")[0], 0);
    EXPECT_EQ(dims("noneTxt")[0], 0);
    EXPECT_EQ(str("S_RateList"), "");
}

// A switch of 0 leaves an existing string alone. It still counts as an output flag, so the list is
// not printed to the history as it would be without flags.
TEST_F(DFTSizeList, StringSwitchesOfZeroSetNothingAndPrintNothing) {
    ok("String S_RateList = \"a\", S_RateList_sec = \"b\"");
    ok("Orvo_DFTSizeList/S=0/SS={48000, 0}");
    EXPECT_EQ(str("S_RateList"), "a");
    EXPECT_EQ(str("S_RateList_sec"), "b");
    EXPECT_EQ(history(), "");
    ok("Orvo_DFTSizeList/TS={onlyText, 1000} 16, 32");   // a text wave alone is an output
    EXPECT_EQ(texts("onlyText"), (std::vector<std::string>{"0.016", "0.032"}));
    EXPECT_EQ(history(), "");
}

// Names are compared without regard to case, and before anything is written: neither wave appears,
// and an existing wave of that name keeps its values.
TEST_F(DFTSizeList, TwoOutputsOfOneNameAreRefusedBeforeEitherIsMade) {
    EXPECT_EQ(run("Orvo_DFTSizeList/W=same/TMS={SAME, 48000}"), 10008);
    EXPECT_FALSE(exists("same"));
    makeWave("keep", {1, 2, 3});
    EXPECT_EQ(run("Orvo_DFTSizeList/WS={keep, 1000}/T=keep"), 10008);
    EXPECT_EQ(values("keep"), (std::vector<double>{1, 2, 3}));
}

}  // namespace
}  // namespace orvo::test
