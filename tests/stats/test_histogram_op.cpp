// Orvo_Histogram through command scripts.
#include "tests/stats/stats_fixture.h"

namespace orvo::test {
namespace {

using HistogramOp = StatsOpTest;

// Each row runs one command into h and compares h's row scaling with the layout the flags should
// give. SPAN={1, 10, 10} puts ten centres on 1 .. 10, so the step is (10 - 1) / 9 = 1. SPAN={10,
// 1, 10}/C gives the same ascending bins, and /C moves the offset down half a step to 0.5.
TEST_F(HistogramOp, BinLayoutsAndTheirScaling) {
    makeWave("ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    makeWave("four", {2, 4, 3, 1, 5, 3});  // sorted 1 2 3 3 4 5: Q1 2, median 3, Q3 4
    // offset and delta are the wave scaling of h, not bin edges: without /C the offset is the
    // first bin's centre. SYM={-1, 21} covers -1 .. 1 whichever sign is given, with step 2 / 20 =
    // 0.1. IQR={10, 2} runs from 3 - 2 * 1 to 3 + 2 * 1, so its step is 4 / 9.
    struct Case {
        const char* command;
        double rows, offset, delta;
    } cases[] = {
        {"Orvo_Histogram/SPAN={1, 10, 10} ten, h", 10, 1, 1},
        {"Orvo_Histogram/SPAN={10, 1, 10}/C ten, h", 10, 0.5, 1},   // x values mark lower edges
        {"Orvo_Histogram/SYM={-1, 21} ten, h", 21, -1, 0.1},
        {"Orvo_Histogram/C/SPAN={0, 9, 10} ten, h", 10, -0.5, 1},
        {"Orvo_Histogram/IQR={10, 2} four, h", 10, 1, 4.0 / 9},      // M -/+ 2 (M - Q1), 2 (Q3 - M)
        {"Orvo_Histogram/IQR=5 four, h", 5, 2, 0.5},                 // Q1 .. Q3
        {"Orvo_Histogram/SYM={-1, 21}/SPAN={0, 4, 5} ten, h", 5, 0, 1},   // /SPAN replaces /SYM
        {"Orvo_Histogram/SPAN={0, 4, 5}/IQR=5 four, h", 5, 2, 0.5},       // /IQR replaces both
        {"Orvo_Histogram/C ten, h", 100, 1, 9.0 / 99},               // /C needs a layout flag
    };
    for (auto& c : cases) {
        ok(c.command);
        EXPECT_EQ(num("DimSize(h, 0)"), c.rows) << c.command;
        // The tolerance requires scaling worked out in double precision: 0.1 rounded to single
        // precision is off by about 1.5e-9 and would fail here.
        EXPECT_NEAR(num("DimOffset(h, 0)"), c.offset, 1e-12) << c.command;
        EXPECT_NEAR(num("DimDelta(h, 0)"), c.delta, 1e-12) << c.command;
    }
}

// The ten values lie on the ten centres, so every bin ends at 1 and both extremes are tied across
// the whole histogram. A tie goes to the first bin to reach the peak and to the lowest-numbered
// trough bin, which is the bin centred on 1 in both cases.
TEST_F(HistogramOp, SpanOfTenValuesPeaksAtTheFirstBin) {
    makeWave("ten", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ok("Orvo_Histogram/SPAN={1, 10, 10}/PK/PKX/TR/TRX ten, h");
    EXPECT_EQ(values("h"), std::vector<double>(10, 1));
    EXPECT_EQ(var("V_Peak"), 1);
    EXPECT_EQ(var("V_PeakLoc"), 1);
    EXPECT_EQ(var("V_Trough"), 1);
    EXPECT_EQ(var("V_TroughLoc"), 1);
    EXPECT_FALSE(exists("ten_Peaks"));  // one set: variables only
}

// The counts are 1, 2 and 4, and /NORM divides them by the largest, giving 0.25, 0.5 and 1. These
// quotients are exact in binary, so the bins can be compared with == and need no tolerance. Zero
// and negative arguments leave the raw counts.
TEST_F(HistogramOp, NormFlagValues) {
    makeWave("src", {1, 2, 2, 3, 3, 3, 3});
    struct Case {
        const char* flag;
        std::vector<double> bins;
    } cases[] = {
        {"", {1, 2, 4}},
        {"/NORM", {0.25, 0.5, 1}},
        {"/NORM=0.5", {0.25, 0.5, 1}},   // any value above 0
        {"/NORM=0", {1, 2, 4}},
        {"/NORM=-1", {1, 2, 4}},
    };
    for (auto& c : cases) {
        ok(std::string("Orvo_Histogram/SPAN={1, 3, 3}") + c.flag + " src, h");
        EXPECT_EQ(values("h"), c.bins) << c.flag;
    }
}

TEST_F(HistogramOp, HalfBinRulesAndTheFirstReachedPeak) {
    // Centres 0 .. 4: 0.5 goes up to bin 1, -0.5 below the first centre is
    // dropped, 4.4999 is in the last bin and 4.5 beyond it.
    makeWave("edges", {0.5f, -0.5f, 4.4999f, 4.5f, -0.4999f, 2, kNaN});
    ok("Orvo_Histogram/SPAN={0, 4, 5} edges, h");
    // The vector is wrapped in parentheses because the preprocessor would take the commas inside
    // its braces as separators between macro arguments.
    EXPECT_EQ(values("h"), (std::vector<double>{1, 1, 1, 0, 1}));

    // Two bins centred on 3 and 5 both end with 2 values, so only the order of arrival separates
    // them. In 5, 3, 3, 5 the bin at 3 reaches 2 with the third value; in 5, 3, 5, 3 the bin at 5
    // does. A search of the finished bins would report 3 both times.
    struct Case {
        std::vector<float> v;
        double peakLoc;
    } cases[] = {{{5, 3, 3, 5}, 3}, {{5, 3, 5, 3}, 5}};
    for (auto& c : cases) {
        makeWave("order", c.v);
        ok("Orvo_Histogram/SPAN={3, 5, 2}/PK/PKX/TR/TRX order, h");
        EXPECT_EQ(var("V_Peak"), 2);
        EXPECT_EQ(var("V_PeakLoc"), c.peakLoc);
        EXPECT_EQ(var("V_Trough"), 2);
        // Unlike the peak, the trough does not depend on arrival order: among equal bins the
        // lowest one is reported.
        EXPECT_EQ(var("V_TroughLoc"), 3);
    }
}

TEST_F(HistogramOp, ColumnsOfEveryLayerWithWeightsPeaksAndTroughs) {
    // 200 rows x 2 columns x 2 layers; rows 10..189 inclusive.
    auto v = normalValues(800, 11, 0, 1);
    auto w = uniformValues(800, 12, 0, 2);
    // NaN weights are scattered through all four columns. The reference replaces them by 0, so
    // their values are still binned but add nothing.
    for (size_t i = 5; i < w.size(); i += 37) w[i] = kNaN;
    makeWave("src", {200, 2, 2}, v);
    makeWave("wts", {200, 2, 2}, w);
    ok("SetScale d 0, 1, \"Pa\", src; SetScale/P y 0, 1, \"ch\", src");
    // The row range applies to the weights as well as the source, so value and weight stay paired.
    // /PK, /TR and /TRX take default names built from the source's name, while /PKX=locs names its
    // own wave.
    ok("Orvo_Histogram/SYM={-3, 25}/WT=wts/NORM/PK/PKX=locs/TR/TRX src[10, 189], h");
    // Each source column gives one column of 25 bins, and the layers are kept. The extremes have
    // one row per source column and one column per layer.
    EXPECT_EQ(dims("h"), (std::vector<double>{25, 2, 2, 0}));
    EXPECT_EQ(dims("src_Peaks"), (std::vector<double>{2, 2, 0, 0}));
    EXPECT_TRUE(exists("locs"));
    EXPECT_TRUE(exists("src_Troughs"));
    EXPECT_TRUE(exists("src_TroughLocs"));
    EXPECT_EQ(text("WaveUnits(h, 0)"), "Pa");
    EXPECT_EQ(text("WaveUnits(h, 1)"), "ch");
    EXPECT_EQ(text("WaveUnits(h, -1)"), "N");
    EXPECT_EQ(text("WaveUnits(src_Peaks, -1)"), "Pa");
    EXPECT_EQ(text("WaveUnits(locs, 0)"), "ch");
    // With four sets there is no single peak to report, so the results go to waves and no variable
    // is made.
    EXPECT_FALSE(host->hasVariable("V_Peak"));

    // Waves store rows fastest, so reshape(4, 200) turns each wave column into one Python row, and
    // [:, 10:190] is the inclusive range 10..189. Rounding is spelled out with floor because
    // numpy's own rounding takes halves to even. The bins are float32 and filled in row order to
    // follow single-precision accumulation. Peaks and troughs are taken before the division by
    // best, so they are in unnormalised weight.
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(4, 200)[:, 10:190]\n"
        "w = np.array(" + pyList(asDoubles(w)) + ", dtype=np.float32).reshape(4, 200)[:, 10:190]\n"
        "d = np.float32(6 / 24); s = np.float32(-3)\n"
        "hist, peaks = [], []\n"
        "for c, cw in zip(v, w):\n"
        "    cw = np.where(np.isnan(cw), np.float32(0), cw)\n"
        "    x = ((c - s) / d).astype(np.float64); k = np.sign(x) * np.floor(np.abs(x) + 0.5)\n"
        "    b = np.zeros(25, dtype=np.float32); best = -np.inf; loc = np.nan\n"
        "    for kk, ww in zip(k, cw):\n"
        "        if 0 <= kk < 25:\n"
        "            b[int(kk)] += ww\n"
        "            if b[int(kk)] > best: best = b[int(kk)]; loc = np.float32(np.float32(kk) * d + s)\n"
        "    t = int(np.argmin(b))\n"
        "    peaks.append((best, loc, b[t], np.float32(np.float32(t) * d + s)))\n"
        "    hist += list(b / np.float32(best))\n"
        "print(*hist); print(*[p[0] for p in peaks], *[p[1] for p in peaks], *[p[2] for p in peaks], "
        "*[p[3] for p in peaks])\n");
    // There are 4 sets of 25 bins, then 4 sets times 4 extremes. The check is fatal because the
    // loops below index ref directly.
    ASSERT_EQ(ref.size(), 100u + 16u);
    auto h = values("h");
    for (size_t i = 0; i < 100; ++i) EXPECT_NEAR(h[i], ref[i], 1e-6) << i;
    std::vector<double> got;
    // This order must match the last print of the script, which writes all peaks, then peak
    // locations, troughs and trough locations, each in column-then-layer order.
    for (const char* name : {"src_Peaks", "locs", "src_Troughs", "src_TroughLocs"})
        for (double x : values(name)) got.push_back(x);
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(got[i], ref[100 + i], 1e-5) << i;
}

// Without a layout flag the command makes 100 bins whose first and last centres are the finite
// minimum and maximum, so the step is (max - min) / 99. It also says so in the history.
TEST_F(HistogramOp, DefaultLayoutSpansTheFiniteValues) {
    auto v = normalValues(500, 13, 0, 1);
    v[7] = kNaN;
    v[9] = kInf;  // would leave no finite width
    makeWave("src", v);
    ok("Orvo_Histogram src, h");
    EXPECT_NE(history().find("Orvo_Histogram: Default 100 bin Histogram of values between the source wave's "
                             "minimum and maximum\n"),
              std::string::npos);
    // The reference drops NaN and infinity before taking the limits and forms the bin positions
    // with float32 width and offset, since a value near a bin boundary could otherwise land one
    // bin away. minlength=100 keeps empty bins at the top in the output.
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32); v = v[np.isfinite(v)]\n"
        "lo = float(v.min()); hi = float(v.max()); d = np.float32((hi - lo) / 99); s = np.float32(lo)\n"
        "x = ((v - s) / d).astype(np.float64); k = np.sign(x) * np.floor(np.abs(x) + 0.5)\n"
        "print(lo, (hi - lo) / 99, *np.bincount(k[(k >= 0) & (k < 100)].astype(int), minlength=100))\n");
    EXPECT_NEAR(num("DimOffset(h, 0)"), ref[0], 1e-7);
    EXPECT_NEAR(num("DimDelta(h, 0)"), ref[1], 1e-7);
    // Counts are whole numbers and must agree exactly, while the two scaling figures before them
    // are given a small tolerance.
    EXPECT_EQ(values("h"), std::vector<double>(ref.begin() + 2, ref.end()));

    makeWave("flat", std::vector<float>(6, 4));
    ok("Orvo_Histogram flat, hf");  // no spread: unit bins from the value
    // Minimum and maximum are both 4, so the usual step would be 0. With unit bins starting at 4
    // all six values fall into bin 0.
    EXPECT_EQ(values("hf")[0], 6);
}

TEST_F(HistogramOp, NothingIsMadeWithTooFewValues) {
    makeWave("src", {1, kNaN, 2, kNaN});
    // Too few values is not an error: the command returns 0, writes a notice and makes no wave.
    // Two usable values are not enough for the quartile layout.
    EXPECT_EQ(run("Orvo_Histogram/IQR=10 src, h"), 0);
    EXPECT_EQ(history(), "Orvo_Histogram, Not enough normal values in source wave\n");
    EXPECT_FALSE(exists("h"));
    makeWave("none", {kNaN, kInf});
    EXPECT_EQ(run("Orvo_Histogram none, h"), 0);   // the default layout needs a finite value
    EXPECT_FALSE(exists("h"));
}

// /DF decides the folder and only the name is taken from the destination path, so :other:h ends up
// as root:out:h. A folder that does not exist is refused with 1423.
TEST_F(HistogramOp, DataFolderFlag) {
    makeWave("src", {1, 2, 3});
    ok("NewDataFolder out; NewDataFolder other");
    ok("Orvo_Histogram/DF=out/SPAN={1, 3, 3} src, :other:h");
    EXPECT_TRUE(exists("root:out:h"));
    EXPECT_FALSE(exists("root:other:h"));
    EXPECT_EQ(run("Orvo_Histogram/DF=nowhere/SPAN={1, 3, 3} src, h"), 1423);
}

TEST_F(HistogramOp, RefusedInputs) {
    makeWave("src", {4, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
    ok("Make/O/N=(4,3) wshape; Make/O/D/N=(4,2) wd; Make/O/N=(4,2,2) w2; Make/O/D/N=4 dsrc");
    // Each command breaks one rule and keeps the rest valid, so the code can be traced to that
    // rule. The weights must be single precision and have exactly the source's 4 x 2 shape. One
    // bin leaves (9 - 0) / 0 as the width, and SYM={0, 10} puts all the centres on 0.
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_Histogram/SPAN={0, 9, 10}/WT=wshape src, h", 10026},
        {"Orvo_Histogram/SPAN={0, 9, 10}/WT=w2 src, h", 10026},   // no layer averaging here
        {"Orvo_Histogram/SPAN={0, 9, 10}/WT=wd src, h", 10002},
        {"Orvo_Histogram/SPAN={0, 9, 10}/WT=nothing src, h", 2},
        {"Orvo_Histogram/SPAN={0, 9, 10} nothing, h", 2},
        {"Orvo_Histogram/SPAN={0, 9, 10} dsrc, h", 10002},
        {"Orvo_Histogram/SPAN={0, 9, 1} src, h", 7},                // one bin: no width
        {"Orvo_Histogram/SYM={0, 10} src, h", 7},                   // zero width
        {"Orvo_Histogram/SPAN={0, NaN, 10} src, h", 7},
    };
    for (auto& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    // All the commands name the same destination, so one check after the loop shows that none of
    // them created it.
    EXPECT_FALSE(exists("h"));
    // The history still holds output from the table above, and the next comparison is for equality
    // with one message.
    host->clearHistory();
    run("Orvo_Histogram/SPAN={0, 9, 10}/WT=wshape src, h");
    EXPECT_EQ(history(), "Orvo_Histogram /Wt{wts, column}  Source and wts wave dimensions differ\n");
}

}  // namespace
}  // namespace orvo::test
