// Orvo_Convolve through command scripts, against numpy's direct convolution.
#include "tests/spectral/spectral_fixture.h"

namespace orvo::test {
namespace {

using Convolve = SpectralTest;

TEST_F(Convolve, EveryColumnOfEveryLayerIsTheFullLinearConvolution) {
    // Two columns by two layers make four independent series, stored one after another.
    auto a = normalValues(100 * 4, 1, 0, 1), b = normalValues(30 * 4, 2, 0, 1);
    makeWave("sig", {100, 2, 2}, a);
    makeWave("ir", {30, 2, 2}, b);
    // Both inputs get the same step, since differing steps would be refused with a notice.
    ok("SetScale/P x 0.25, 1e-3, \"s\", sig, ir");
    ok("Orvo_Convolve/DEST=out sig, ir");
    // The result has twice the rows of the longer input, 2 * 100, while columns and layers carry
    // over.
    EXPECT_EQ(dims("out"), (std::vector<double>{200, 2, 2, 0}));
    EXPECT_EQ(num("DimOffset(out, 0)"), 0.25);
    EXPECT_EQ(num("DimDelta(out, 0)"), 1e-3);
    EXPECT_EQ(text("WaveUnits(out, 0)"), "s");
    auto ref = reference("show(convolve_columns(" + pyList(asDoubles(a)) + ", 100, " + pyList(asDoubles(b)) +
                         ", 30, 4))");
    expectNear(values("out"), ref, 2e-5);
    auto out = values("out");
    // Full convolution of 100 and 30 rows fills 100 + 30 - 1 = 129 rows. The rest is padding, zero
    // only to within rounding, hence a tolerance.
    for (size_t j = 0; j < 4; ++j)
        for (size_t i = 129; i < 200; ++i) EXPECT_NEAR(out[j * 200 + i], 0, 1e-5) << j << " " << i;
    EXPECT_EQ(values("ir"), asDoubles(b));
    // The longer wave may be either one; a kernel longer than the signal.
    ok("Orvo_Convolve/DEST=rev ir, sig");
    auto rref = reference("show(convolve_columns(" + pyList(asDoubles(b)) + ", 30, " + pyList(asDoubles(a)) +
                          ", 100, 4))");
    expectNear(values("rev"), rref, 2e-5);
}

TEST_F(Convolve, AUnitImpulseReturnsTheSignalThenZeros) {
    auto a = normalValues(77, 3, 0, 1);
    makeWave("sig", a);
    // A kernel of one point gives 77 meaningful rows, and the doubled length of 154 leaves 77 rows
    // of padding.
    ok("Make/O/N=1 one = 1; Orvo_Convolve/DEST=out sig, one");
    auto out = values("out");
    ASSERT_EQ(out.size(), 154u);
    for (size_t i = 0; i < 77; ++i) EXPECT_NEAR(out[i], a[i], 1e-6) << i;
    for (size_t i = 77; i < 154; ++i) EXPECT_NEAR(out[i], 0, 1e-6) << i;
    // Empty inputs give an empty result.
    ok("Make/O/N=0 none; Orvo_Convolve/DEST=empty none, none");
    EXPECT_EQ(dims("empty")[0], 0);
}

TEST_F(Convolve, CentringPutsRowVMinusOneAtZero) {
    makeWave("a", normalValues(50, 4, 0, 1));
    makeWave("b", normalValues(50, 5, 0, 1));
    ok("SetScale/P x 3, 0.5, \"s\", a, b");
    ok("Orvo_Convolve/CX/DEST=c a, b");
    // The offset becomes -(50 - 1) * 0.5 = -24.5, replacing the inputs' 3, so that row 49 lies at
    // x = 0.
    EXPECT_EQ(num("DimOffset(c, 0)"), -49 * 0.5);
    ok("Orvo_Convolve/CX=0/DEST=c0 a, b");
    EXPECT_EQ(num("DimOffset(c0, 0)"), 3);
    // Centring moves only the x scale; the data must match to the last bit.
    EXPECT_EQ(values("c"), values("c0"));
}

TEST_F(Convolve, WithoutDestinationTheResultReplacesTheSecondInput) {
    auto a = normalValues(40, 6, 0, 1), b = normalValues(10, 7, 0, 1);
    makeWave("a", {20, 2}, a);
    makeWave("b", {5, 2}, b);
    // The offsets differ, 1 against 0, but the steps agree, and that is enough for the inputs to
    // be accepted.
    ok("SetScale/P x 1, 0.01, \"s\", a; SetScale/P x 0, 0.01, \"s\", b; SetScale d 0, 0, \"Pa\", b");
    ok("Orvo_Convolve/CX a, b");
    // The second input is overwritten and grows from 5 to 40 rows, twice the 20 of the first, but
    // keeps its own data units.
    EXPECT_EQ(dims("b"), (std::vector<double>{40, 2, 0, 0}));
    // V is 20 here, the rows of a and not the 5 of b: -(20 - 1) * 0.01 = -0.19.
    EXPECT_NEAR(num("DimOffset(b, 0)"), -19 * 0.01, 1e-12);
    EXPECT_EQ(text("WaveUnits(b, -1)"), "Pa");
    expectNear(values("b"), reference("show(convolve_columns(" + pyList(asDoubles(a)) + ", 20, " +
                                      pyList(asDoubles(b)) + ", 5, 2))"), 2e-5);
    EXPECT_EQ(values("a"), asDoubles(a));
    // One wave as both inputs: its own full autoconvolution.
    makeWave("s", a);
    // Source and destination are one wave, so the command must finish reading the 40 input points
    // before the result replaces them.
    ok("Orvo_Convolve s, s");
    expectNear(values("s"), reference("show(convolve_columns(" + pyList(asDoubles(a)) + ", 40, " +
                                      pyList(asDoubles(a)) + ", 40, 1))"), 5e-5);
}

TEST_F(Convolve, ADestinationNamedLikeAnInputEqualsADistinctOne) {
    auto a = normalValues(64, 8, 0, 1), b = normalValues(9, 9, 0, 1);
    makeWave("a", a);
    makeWave("b", b);
    ok("Orvo_Convolve/DEST=out a, b");
    auto expected = values("out");
    ok("Orvo_Convolve/DEST=a a, b");
    EXPECT_EQ(values("a"), expected);
    // The call above left its result in a, so the input has to be made again before the second
    // comparison.
    makeWave("a", a);
    ok("Orvo_Convolve/DEST=b a, b");
    EXPECT_EQ(values("b"), expected);
}

TEST_F(Convolve, MismatchesPrintANoticeAndMakeNothing) {
    makeWave("a", {8, 2}, normalValues(16, 1, 0, 1));
    ok("Duplicate/O a, slow; SetScale/P x 0, 2, \"s\", slow");
    ok("Make/O/N=(8, 3) cols; Make/O/N=(8, 2, 2) lays; Make/O/N=(8, 2, 1, 2) chunks; Make/O/D/N=(8, 2) dbl");
    ok("Make/O/N=(8, 2, 1, 2) chunks2; Make/O/N=(8, 2, 2) lays2");
    // The checks run in order, and the first mismatch gives the notice: lays2 and chunks differ in
    // layers and chunks, yet only layers are named. A wave without layers matches one with a
    // single layer, so a against chunks gets as far as the chunk check.
    struct Case {
        const char* command;
        const char* notice;
    } cases[] = {
        {"Orvo_Convolve/DEST=out a, slow", "Orvo_Convolve Warning. X-scales differ for input 1 and input 2.\n"},
        {"Orvo_Convolve/DEST=out a, cols", "Orvo_Convolve Warning. Inputs 1 and 2 must have the same number of columns.\n"},
        {"Orvo_Convolve/DEST=out a, lays", "Orvo_Convolve Warning. Inputs 1 and 2 must have the same number of layers.\n"},
        {"Orvo_Convolve/DEST=out lays2, chunks", "Orvo_Convolve Warning. Inputs 1 and 2 must have the same number of layers.\n"},
        {"Orvo_Convolve/DEST=out a, chunks", "Orvo_Convolve Warning. Inputs 1 and 2 must have the same number of chunks.\n"},
    };
    // A mismatch is no error: the command returns success, and the notice must be the whole
    // history. Callers have to look for the destination to learn that nothing was made.
    for (auto& c : cases) {
        host->clearHistory();
        ok(c.command);
        EXPECT_EQ(history(), c.notice) << c.command;
        EXPECT_FALSE(exists("out")) << c.command;
    }
    EXPECT_EQ(dims("slow"), (std::vector<double>{8, 2, 0, 0}));
    // These do return errors: double precision in either position, a wave that does not exist, and
    // a data folder that does not exist.
    EXPECT_EQ(run("Orvo_Convolve/DEST=out a, dbl"), 10002);
    EXPECT_EQ(run("Orvo_Convolve/DEST=out dbl, a"), 10002);
    EXPECT_EQ(run("Orvo_Convolve/DEST=out a, missing"), 2);
    EXPECT_EQ(run("Orvo_Convolve/DF=nowhere/DEST=out a, a"), 1423);
    EXPECT_FALSE(exists("out"));
    ok("Orvo_Convolve chunks, chunks2");   // equal shapes of four dimensions
    EXPECT_EQ(dims("chunks2"), (std::vector<double>{16, 2, 1, 2}));
}

}  // namespace
}  // namespace orvo::test
