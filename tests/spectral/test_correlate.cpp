// Orvo_Correlate through command scripts, against numpy's direct
// correlation and scipy's natural spline and Hilbert transform.
#include "tests/spectral/spectral_fixture.h"

namespace orvo::test {
namespace {

using Correlate = SpectralTest;

// Builds a two-channel wave whose second column is the first one moved by 5 samples and looks for
// the peak's row, then correlates a wave with its own duplicate to test normalisation and the
// refined extrema. The sign convention is fixed here: a late second channel gives a negative lag.
TEST_F(Correlate, ADelayedCopyPeaksAtMinusTheDelayAndIdenticalSignalsAtOne) {
    auto x = normalValues(200, 1, 0, 1);
    std::vector<float> two(400);
    // Columns lie one after the other, so the left channel fills elements 0 to 199 and the right
    // channel 200 to 399. The first 5 samples of the right channel have no source and stay zero.
    for (size_t i = 0; i < 200; ++i) {
        two[i] = x[i];
        two[200 + i] = i >= 5 ? x[i - 5] : 0.0f;   // right = left delayed by 5 samples
    }
    makeWave("lr", {200, 2}, two);
    makeWave("a", x);
    // b is duplicated after the scaling, so it inherits a's 1e-4 s step. Two inputs with different
    // sampling steps are refused, as the table of refused configurations further down shows.
    ok("SetScale/P x 0, 1e-4, \"s\", lr, a; Duplicate/O a, b");
    ok("Orvo_Correlate/DEST=c lr");
    // Two channels of 200 points overlap at 2 * 200 - 1 = 399 lags. Row 0 is lag -199, which at
    // 1e-4 s per row gives the offset of -0.0199 s checked next.
    EXPECT_EQ(dims("c"), (std::vector<double>{399, 0, 0, 0}));
    EXPECT_NEAR(num("DimOffset(c, 0)"), -199e-4, 1e-12);
    EXPECT_EQ(num("DimDelta(c, 0)"), 1e-4);
    EXPECT_EQ(text("WaveUnits(c, 0)"), "s");
    auto c = values("c");
    size_t peak = size_t(std::max_element(c.begin(), c.end()) - c.begin());
    // Row 199 holds lag 0, so a delay of 5 samples must put the maximum in row 194, which is -0.5
    // ms.
    EXPECT_EQ(int(peak) - 199, -5);
    ok("Orvo_Correlate/E=ex/DEST=cc a, b");
    auto cc = values("cc");
    EXPECT_NEAR(cc[199], 1, 1e-6);
    // The wave holds the lag and value of the maximum, then the lag and value of the minimum. With
    // rows 1e-4 s apart, a step of 4/99 rows is 4.04e-6 s. Lag 0 falls midway between two samples,
    // so the reported lag can miss it by 2.02e-6 s, which the tolerance of 2.1e-6 just admits.
    auto ex = values("ex");
    ASSERT_EQ(ex.size(), 4u);
    // The refinement samples the spline every 4/99 rows around the peak.
    EXPECT_NEAR(ex[0], 0, 2.1e-6);
    EXPECT_NEAR(ex[1], 1, 1e-2);
    // The reference starts from the operation's own correlation, so only the refinement is
    // compared here. Its window of -1 to 1 s is far wider than the 0.0199 s of lags and therefore
    // excludes nothing.
    auto ref = reference("show(refined_extremum(" + pyList(cc) + ", -199e-4, 1e-4, -1, 1))");
    EXPECT_NEAR(ex[0], ref[0], 1e-8);
    EXPECT_NEAR(ex[1], ref[1], 1e-5);
    EXPECT_EQ(label("ex", 1, 0), "maximum lag");
    EXPECT_EQ(label("ex", 1, 3), "minimum");
    EXPECT_EQ(text("WaveUnits(ex, 0)"), "Hz");
}

// Column j of layer 0 is correlated with column j of layer 1, under the four combinations of mean
// removal and normalisation, over a subrange of rows. The last part checks the side effect on the
// input, which explains why the loop rebuilds its wave.
TEST_F(Correlate, FilterBankLayersMatchTheDirectCorrelationInEveryOption) {
    auto v = normalValues(120 * 3 * 2, 2, 0.5, 1);
    makeWave("fb", {120, 3, 2}, v);
    ok("SetScale/P x 0, 5e-5, \"s\", fb");
    // The args become the last two parameters of the Python correlation: the first stands for mean
    // removal, the second for normalisation. Without flags both are on, and a flag set to 0 turns
    // its own one off.
    struct Case {
        const char* flags;
        const char* args;
    } cases[] = {
        {"", "True, True"},
        {"/NODC=0", "False, True"},
        {"/NORM=0", "True, False"},
        {"/NODC=0/NORM=0", "False, False"},
    };
    for (auto& c : cases) {
        // The operation subtracts the mean from the input wave itself. Without a fresh wave, the
        // /NODC=0 cases would get data whose mean an earlier case had already taken out, and could
        // not show that the flag works.
        makeWave("fb", {120, 3, 2}, v);
        ok("SetScale/P x 0, 5e-5, \"s\", fb");
        // The range includes both of its ends, so rows 10 to 109 are 100 points and give 199 lags.
        // The reference takes the same rows with the half-open slice 10:110.
        ok(std::string("Orvo_Correlate/DEST=c") + c.flags + " fb[10, 109]");
        EXPECT_EQ(dims("c"), (std::vector<double>{199, 3, 0, 0})) << c.flags;
        EXPECT_EQ(text("WaveUnits(c, 1)"), "Hz");
        // Rows vary fastest in the wave, while numpy's last index varies fastest. The shape {120,
        // 3, 2} is therefore written in reverse as (2, 3, 120), which makes x[layer, column, row].
        auto ref = reference("import numpy as np\n"
                             "x = np.array(" + pyList(asDoubles(v)) + ").reshape(2, 3, 120)[:, :, 10:110]\n"
                             "for j in range(3): show(correlation(x[0, j], x[1, j], " + c.args + "))\n");
        // If either option is off, the tolerance grows from 2e-5 to 6e-4. Raw sums over 100 points
        // are much larger than normalised values, so their single-precision rounding is larger
        // too. The rule looks for the word False, so it also loosens the case that keeps the mean
        // but still normalises.
        expectNear(values("c"), ref, 2e-5 * (std::string(c.args).find("False") != std::string::npos ? 30 : 1), c.flags);
    }
    // Mean removal works on the ranges of the input itself.
    auto after = values("fb");
    makeWave("fb", {120, 3, 2}, v);
    ok("Orvo_Correlate/DEST=c fb[10, 109]");
    after = values("fb");
    // Three columns in two layers make six runs of 120 rows. In each of them the mean over rows 10
    // to 109 must have become zero, while row 3, which lies outside the range, must keep its exact
    // value.
    for (size_t col = 0; col < 6; ++col) {
        double sum = 0;
        for (size_t i = 10; i < 110; ++i) sum += after[col * 120 + i];
        EXPECT_NEAR(sum / 100, 0, 1e-6) << col;
        EXPECT_EQ(after[col * 120 + 3], v[col * 120 + 3]);   // outside the range
    }
}

// Covers the form with two input waves: first plain waves of different lengths, then waves with
// columns and layers, where column and layer k of one is paired with the same column and layer of
// the other.
TEST_F(Correlate, TwoInputsOfUnequalRangesAndLayeredPairs) {
    auto a = normalValues(80, 3, 0, 1), b = normalValues(50, 4, 0, 1);
    makeWave("a", a);
    makeWave("b", b);
    ok("SetScale/P x 0, 1e-3, \"s\", a, b");
    ok("Orvo_Correlate/DEST=c/NODC=0 a, b");
    // The longer input sets the lag axis: 2 * 80 - 1 = 159 rows, not the 80 + 50 - 1 = 129 lags at
    // which the two can overlap.
    EXPECT_EQ(dims("c")[0], 159);
    expectNear(values("c"), reference("show(correlation(" + pyList(asDoubles(a)) + ", " + pyList(asDoubles(b)) +
                                      ", False))"), 2e-5, "unequal ranges");
    // Columns of two waves with 2 layers: one average per layer, extrema rows
    // in column-then-layer order.
    auto p = normalValues(64 * 2 * 2, 5, 0, 1), q = normalValues(64 * 2 * 2, 6, 0, 1);
    makeWave("p", {64, 2, 2}, p);
    makeWave("q", {64, 2, 2}, q);
    ok("SetScale/P x 0, 1e-3, \"s\", p, q");
    ok("Orvo_Correlate/DEST=pc/E=pe/A=pa/AE=pae p, q");
    // 64 rows give 127 lags for each of the 2 x 2 pairs. Averaging runs over the columns and
    // leaves one curve per layer. The extrema waves have one row per curve, so 4 for the pairs and
    // 2 for the averages, with four columns for the lags and values of maximum and minimum.
    EXPECT_EQ(dims("pc"), (std::vector<double>{127, 2, 2, 0}));
    EXPECT_EQ(dims("pa"), (std::vector<double>{127, 2, 0, 0}));
    EXPECT_EQ(dims("pe"), (std::vector<double>{4, 4, 0, 0}));
    EXPECT_EQ(dims("pae"), (std::vector<double>{2, 4, 0, 0}));
    // The reference prints one flat list: four correlations of 127 values, two averages of 127,
    // then a lag and a value for each of the four pairs. Pairs 0 and 1 are the columns of layer 0,
    // so their mean is the first average.
    auto ref = reference("import numpy as np\n"
                         "p = np.array(" + pyList(asDoubles(p)) + ").reshape(4, 64)\n"
                         "q = np.array(" + pyList(asDoubles(q)) + ").reshape(4, 64)\n"
                         "c = [correlation(p[k], q[k]) for k in range(4)]\n"
                         "show(c); show((c[0] + c[1]) / 2); show((c[2] + c[3]) / 2)\n"
                         "for k in range(4): show(refined_extremum(c[k], -63e-3, 1e-3, -1, 1))\n");
    expectNear(values("pc"), std::vector<double>(ref.begin(), ref.begin() + 4 * 127), 2e-5, "pairs");
    expectNear(values("pa"), std::vector<double>(ref.begin() + 4 * 127, ref.begin() + 6 * 127), 2e-5, "averages");
    auto pe = values("pe");
    for (size_t k = 0; k < 4; ++k) {
        // pe is stored by column, with four lags followed by four values, whereas the reference
        // alternates lag and value from index 6 * 127 = 762. For k = 2 that compares pe[2] with
        // ref[766] and pe[6] with ref[767].
        EXPECT_NEAR(pe[k], ref[6 * 127 + 2 * k], 1e-6) << k;
        EXPECT_NEAR(pe[4 + k], ref[6 * 127 + 2 * k + 1], 1e-5) << k;
    }
}

// Feeds the operation's own correlations to the Python refinement, so that window handling and
// spline are tested apart from the correlation itself. Maxima and minima are checked for the
// columns and for their average.
TEST_F(Correlate, ExtremaAreRefinedBySplinesInsideTheirWindows) {
    auto v = normalValues(300 * 2 * 2, 7, 0, 1);
    makeWave("fb", {300, 2, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", fb");
    // The /AE window is given with its larger limit first, and the reference searches from -0.001
    // to 0.001. The order of the two limits must not matter.
    ok("Orvo_Correlate/DEST=c/E={ex, -0.004, 0.002}/A=av/AE={aex, 0.001, -0.001} fb");
    auto c = values("c");
    // The list holds four numbers for each of the two columns (maximum lag and value, minimum lag
    // and value), then the 599 values of the average, then four numbers for the average. The 200
    // is passed for the average only; the column calls keep that argument's default.
    auto ref = reference("import numpy as np\n"
                         "c = np.array(" + pyList(c) + ").reshape(2, 599)\n"
                         "for k in range(2):\n"
                         "    show(refined_extremum(c[k], -299e-4, 1e-4, -0.004, 0.002))\n"
                         "    show(refined_extremum(c[k], -299e-4, 1e-4, -0.004, 0.002, maximum=False))\n"
                         "av = (c[0] + c[1]) / 2\n"
                         "show(av)\n"
                         "show(refined_extremum(av, -299e-4, 1e-4, -0.001, 0.001, 200))\n"
                         "show(refined_extremum(av, -299e-4, 1e-4, -0.001, 0.001, 200, False))\n");
    auto ex = values("ex");   // 2 rows x 4 columns
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(ex[k], ref[4 * k], 1e-7) << k;
        EXPECT_NEAR(ex[2 + k], ref[4 * k + 1], 1e-5) << k;
        EXPECT_NEAR(ex[4 + k], ref[4 * k + 2], 1e-7) << k;
        EXPECT_NEAR(ex[6 + k], ref[4 * k + 3], 1e-5) << k;
        // The window limits the row that is picked, but the spline is then sampled on both sides
        // of that row. The refined lag may therefore lie up to two rows, or 2e-4 s, beyond a
        // limit.
        EXPECT_GE(ex[k], -0.004 - 2e-4);
        EXPECT_LE(ex[k], 0.002 + 2e-4);
    }
    expectNear(values("av"), std::vector<double>(ref.begin() + 8, ref.begin() + 8 + 599), 1e-6, "average");
    auto aex = values("aex");
    // Skips the 8 numbers of the two columns and the 599 averaged values, so r[0] to r[3] are the
    // maximum and minimum of the average.
    const double* r = ref.data() + 8 + 599;
    EXPECT_NEAR(aex[0], r[0], 1e-7);
    EXPECT_NEAR(aex[1], r[1], 1e-5);
    EXPECT_NEAR(aex[2], r[2], 1e-7);
    EXPECT_NEAR(aex[3], r[3], 1e-5);
    // The variables repeat the average's extrema in single precision, hence the cast and the exact
    // comparison. The lags come from the even elements of aex and the values from the odd ones.
    EXPECT_EQ(var("V_AvgMax"), float(aex[1]));
    EXPECT_EQ(var("V_AvgMaxLag"), float(aex[0]));
    EXPECT_EQ(var("V_AvgMin"), float(aex[3]));
    EXPECT_EQ(var("V_AvgMinLag"), float(aex[2]));
    EXPECT_NEAR(num("DimOffset(aex, 0)"), -299e-4, 1e-12);
    EXPECT_EQ(label("aex", 1, 1), "maximum");
}

// Compares limited runs with one unlimited run. Valid limits must cut rows out of the result,
// unusable ones must leave its full length and print a notice.
TEST_F(Correlate, LimitsTrimTheWavesAndBoundTheSearch) {
    auto v = normalValues(100 * 2 * 2, 8, 0, 1);
    makeWave("fb", {100, 2, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", fb; Duplicate/O fb, orig");
    ok("Orvo_Correlate/DEST=full/A=fullAv fb");
    auto full = values("full");
    // With 1e-4 s per row, a single limit of 0.001 keeps lags -10 to 10, or 21 rows. The reversed
    // pair is swapped to -0.001 and 0.002 and keeps lags -10 to 20, or 31 rows. Equal limits, or a
    // limit beyond the 0.0099 s that 100 points can reach, leave all 199 rows.
    struct Case {
        const char* lim;
        const char* notice;
        int rows;
    } cases[] = {
        {"/LIM={0.001}", "", 21},
        {"/LIM={0.002, -0.001}", "Orvo_Correlate Warning. /Lim={min,max} flag: min swapped with max because min > max.\n", 31},
        {"/LIM={0.001, 0.001}", "Orvo_Correlate Warning. /Lim={min,max} flag ignored because min equals max.\n", 199},
        {"/LIM={-0.02, 0.001}",
         "Orvo_Correlate Warning. /Lim={min,max} flag ignored because min < x-offset (-0.009900) or max > x-offset (0.009900)\n", 199},
    };
    for (auto& c : cases) {
        makeWave("fb", {100, 2, 2}, v);
        ok("SetScale/P x 0, 1e-4, \"s\", fb");
        host->clearHistory();
        ok(std::string("Orvo_Correlate/DEST=t/A=ta/E=te") + c.lim + " fb");
        EXPECT_EQ(history(), c.notice) << c.lim;
        EXPECT_EQ(dims("t")[0], c.rows) << c.lim;
        EXPECT_EQ(dims("ta")[0], c.rows) << c.lim;
        // Finds the row of the full correlation at which the limited one starts. For an offset of
        // -0.001 this is (-0.001 + 0.0099) / 1e-4 = 89. Rounding is needed because the quotient
        // need not be an exact integer.
        const double first = std::round((num("DimOffset(t, 0)") + 99e-4) / 1e-4);
        auto t = values("t");
        // Columns are 199 rows apart in the full result but only c.rows apart in the limited one.
        // The comparison is exact, so limiting may not change a single value, normalisation
        // included.
        for (size_t j = 0; j < 2; ++j)
            for (int i = 0; i < c.rows; ++i) EXPECT_EQ(t[j * c.rows + i], full[j * 199 + size_t(first) + i]) << c.lim;
    }
    // t still comes from the last case, whose limits were ignored, so its axis must start at the
    // full offset. Reordering the table would break this check.
    EXPECT_NEAR(num("DimOffset(t, 0)"), -99e-4, 1e-12);
    makeWave("fb", {100, 2, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", fb");
    ok("Orvo_Correlate/DEST=t/E=te/LIM={0.001} fb");
    EXPECT_NEAR(num("DimOffset(t, 0)"), -0.001, 1e-12);
    auto te = values("te");
    // The reference searches the untrimmed correlation inside the limits, so trimming the output
    // must not alter the extremum. Each call prints a lag and a value, which is why the second
    // column's lag is ref[2].
    auto ref = reference("import numpy as np\n"
                         "c = np.array(" + pyList(full) + ").reshape(2, 199)\n"
                         "for k in range(2): show(refined_extremum(c[k], -99e-4, 1e-4, -0.001, 0.001))\n");
    EXPECT_NEAR(te[0], ref[0], 1e-7);
    EXPECT_NEAR(te[1], ref[2], 1e-7);
}

// Delays are counted in rows, one per column. They are checked by comparing shifted columns with
// an undelayed run, element by element.
TEST_F(Correlate, DelaysShiftEachColumnAndFillWithZeros) {
    auto v = normalValues(40 * 3 * 2, 9, 0, 1);
    makeWave("fb", {40, 3, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", fb");
    // /NODC=0 leaves the input's mean alone, so the same fb can serve the later calls in this test
    // without being rebuilt.
    ok("Orvo_Correlate/DEST=c0/NODC=0 fb");
    auto plain = values("c0");
    ok("Make/O/N=3 d = {3, -2, NaN}; Orvo_Correlate/DEST=c/NODC=0/D=d fb");
    auto c = values("c");
    for (size_t i = 0; i < 79; ++i) {
        // A delay of 3 moves the column towards lower rows: row 0 takes row 3, and rows 76 to 78
        // have no source and become 0. A delay of -2 moves it the other way and clears rows 0 and
        // 1. NaN means no shift.
        EXPECT_EQ(c[i], i + 3 < 79 ? plain[i + 3] : 0) << i;
        EXPECT_EQ(c[79 + i], i >= 2 ? plain[79 + i - 2] : 0) << i;
        EXPECT_EQ(c[158 + i], plain[158 + i]) << i;
    }
    // Extreme delays: 79 equals the number of rows and -500 goes far beyond it, so both columns
    // become entirely zero without reading outside the column. The fraction 0.9 is cut to 0 rather
    // than rounded to 1, so the third column stays put.
    ok("Make/O/D/N=3 d2 = {79, -500, 0.9}; Orvo_Correlate/DEST=c2/NODC=0/D=d2 fb");
    auto c2 = values("c2");
    for (size_t i = 0; i < 79; ++i) {
        EXPECT_EQ(c2[i], 0);
        EXPECT_EQ(c2[79 + i], 0);
        EXPECT_EQ(c2[158 + i], plain[158 + i]);
    }
    host->clearHistory();
    // Two delays cannot be matched to three columns. The whole wave is then ignored with a notice,
    // instead of shifting the first two columns.
    ok("Make/O/N=2 short; Orvo_Correlate/DEST=c3/NODC=0/D=short fb");
    EXPECT_EQ(history(), "Orvo_Correlate Warning. /D flag ignored because the number of delays passed (2) alone rows "
                         "is not same as the number of input source columns (3).\n");
    EXPECT_EQ(values("c3"), plain);
    ok("Make/O/N=(3, 2) wide; Orvo_Correlate/DEST=c4/NODC=0/D=wide fb");
    EXPECT_EQ(values("c4"), plain);
}

// Correlates two 700 Hz tones that differ by 0.4 rad in phase and compares the envelope with the
// magnitude of scipy's analytic signal of the plain correlation.
TEST_F(Correlate, EnvelopesFollowTheHilbertTransform) {
    std::vector<float> tones(512);
    for (size_t i = 0; i < 256; ++i)
        for (size_t q = 0; q < 2; ++q) tones[q * 256 + i] = float(std::sin(2 * M_PI * 700 * double(i) / 16000 + 0.4 * double(q)));
    makeWave("fb", {256, 1, 2}, tones);
    ok("SetScale/P x 0, 1/16000, \"s\", fb");
    // The plain run removes the mean of its input in place, so it works on a copy and leaves fb
    // untouched for the envelope run.
    ok("Duplicate/O fb, fb0");
    ok("Orvo_Correlate/DEST=plain fb0");
    ok("Orvo_Correlate/DEST=e/ENV/E=ee/AE=eae fb");
    auto e = values("e");
    // 256 points give 511 lags. The transform pads them with one zero to 512, and the slice drops
    // that extra element again. The envelope depends on this length, so another padding would give
    // other values.
    expectNear(e, reference("show(np.abs(__import__('scipy.signal').signal.hilbert(" + pyList(values("plain")) +
                            ", 512))[:511])\nimport numpy as np"),
               2e-3, "envelope");
    for (double x : e) EXPECT_GE(x, 0);
    auto ee = values("ee");
    EXPECT_NEAR(ee[0], 0, 2.5 / 16000);   // a 16 ms correlation of equal tones peaks near lag 0
    // With /ENV only the maximum is searched. The minimum's lag and value are NaN in the wave as
    // well as in the variables, while the maximum's variable is still set.
    EXPECT_TRUE(std::isnan(ee[2]));
    EXPECT_TRUE(std::isnan(ee[3]));
    EXPECT_TRUE(std::isnan(var("V_AvgMin")));
    EXPECT_TRUE(std::isnan(var("V_AvgMinLag")));
    EXPECT_FALSE(std::isnan(var("V_AvgMax")));
}

// Covers inputs too small for the normal refinement: two points, a window between or beyond the
// rows, and a single point. Results must come from rows that exist, or be NaN.
TEST_F(Correlate, ShortRangesAndEmptyWindowsStayInsideTheColumn) {
    auto v = normalValues(10 * 2 * 2, 10, 0, 1);
    makeWave("fb", {10, 2, 2}, v);
    ok("SetScale/P x 0, 1, \"s\", fb");
    // Ranges of 2 points: 3 lags, no room for a seven-row spline.
    ok("Orvo_Correlate/DEST=c/E=ex/NODC=0/NORM=0 fb[3, 4]");
    auto c = values("c"), ex = values("ex");
    ASSERT_EQ(c.size(), 6u);
    for (size_t k = 0; k < 2; ++k) {
        // Subtracting 3 * k turns the position in the whole wave into a row of column k. Of the
        // three rows, row 1 is lag 0 and rows are 1 s apart, so a maximum in row 2 must be
        // reported as lag 1. The exact comparison shows that the raw row is used.
        size_t top = size_t(std::max_element(c.begin() + long(3 * k), c.begin() + long(3 * k + 3)) - c.begin()) - 3 * k;
        EXPECT_EQ(ex[k], double(top) - 1);
        EXPECT_EQ(ex[2 + k], c[3 * k + top]);
    }
    // A window that holds no row.
    ok("Orvo_Correlate/DEST=c/E={ex2, 100, 200}/A/AE={aex, 0.2, 0.4} fb");
    // The lags run from -9 to 9 s in whole seconds. The window from 100 to 200 lies beyond them,
    // and the one from 0.2 to 0.4 falls between two rows, so neither holds a row to search.
    for (double x : values("ex2")) EXPECT_TRUE(std::isnan(x));
    for (double x : values("aex")) EXPECT_TRUE(std::isnan(x));
    EXPECT_TRUE(std::isnan(var("V_AvgMax")));
    // A single point: one lag.
    ok("Orvo_Correlate/DEST=one/E=ex3/NORM=0/NODC=0 fb[5, 5]");
    // One point has lag 0 only, so the two columns give two values in all.
    EXPECT_EQ(values("one").size(), 2u);
    EXPECT_EQ(values("ex3")[0], 0);
}

// Runs a table of commands that must produce no output wave, then two that succeed but drop flags.
// The order matters: the table checks that out does not exist, and the first command after it
// creates that wave.
TEST_F(Correlate, ConfigurationsAndFlagsThatCannotWorkAreRefusedOrReported) {
    makeWave("lr", {32, 2}, normalValues(64, 1, 0, 1));
    makeWave("one", normalValues(32, 2, 0, 1));
    makeWave("three", {32, 3}, normalValues(96, 3, 0, 1));
    makeWave("lay3", {32, 1, 3}, normalValues(96, 4, 0, 1));
    makeWave("chunky", {32, 1, 2, 2}, normalValues(128, 5, 0, 1));
    makeWave("lr2", {32, 3}, normalValues(96, 6, 0, 1));
    makeWave("lay2", {32, 1, 2}, normalValues(64, 7, 0, 1));
    ok("Make/O/N=0 empty");
    ok("Make/O/D/N=(32, 2) dbl; Duplicate/O one, other; SetScale/P x 0, 2e-4, \"s\", other");
    // Refusals come in two kinds. Some return code 0 and raise an alert, the others return an
    // error code, with or without history text. The two 10008/10009 cases near the end fix the
    // order of checks: /E={OUT} clashes with /DEST=out, yet the bad layer count is reported first.
    // With a valid source the clash itself is reported, and names match regardless of case.
    struct Case {
        const char* command;
        int code;
        const char* history;
        const char* alert;   // message of an alert titled "Orvo_Correlate Warning"
    } cases[] = {
        {"Orvo_Correlate lr", 0, "", ". Must use the /Dest, /E, /A or /AP flag to return anything useful."},
        {"Orvo_Correlate/DEST=out chunky", 0, "", ". Can't process chucks."},
        {"Orvo_Correlate/DEST=out one, other", 0, "",
         ". Second input parameter (optional) has a sampling rate that differs from the first parameter."},
        {"Orvo_Correlate/DEST=out lr, lr2", 0, "",
         ". Optional second input parameter must have the same number of columns and layers as the first input parameter."},
        {"Orvo_Correlate/DEST=out one", 10009,
         "CorrelateDFT Error. First input parameter must have either 2 columns and no layers (2 input channels) or 2 "
         "layers and any number of columns (e.g., a filter bank).\n", ""},
        {"Orvo_Correlate/DEST=out three", 10009,
         "CorrelateDFT Error. First input parameter must have either 2 columns and no layers (2 input channels) or 2 "
         "layers and any number of columns (e.g., a filter bank).\n", ""},
        {"Orvo_Correlate/DEST=out lay3", 10009,
         "Orvo_Correlate Warning. Input source must have no more than 2 layers.\n"
         "CorrelateDFT Error. First input parameter must have either 2 columns and no layers (2 input channels) or 2 "
         "layers and any number of columns (e.g., a filter bank).\n", ""},
        {"Orvo_Correlate/DEST=out lay3, lay3", 10009,
         "Orvo_Correlate Warning. Input source must have no more than 2 layers.\n"
         "CorrelateDFT Error. The first and second (optional) input parameters must both either have: (1) no columns "
         "or (2) an equal number of columns and layers (the latter is not well tested however).\n", ""},
        {"Orvo_Correlate/DEST=out dbl", 10002, "", ""},
        {"Orvo_Correlate/DEST=out empty, empty", 15, "", ""},
        {"Orvo_Correlate/DEST=out missing", 2, "", ""},
        {"Orvo_Correlate/DF=nowhere/DEST=out lr", 1423, "", ""},
        {"Orvo_Correlate/DEST=out/E={OUT} lay3", 10009,
         "Orvo_Correlate Warning. Input source must have no more than 2 layers.\n"
         "CorrelateDFT Error. First input parameter must have either 2 columns and no layers (2 input channels) or 2 "
         "layers and any number of columns (e.g., a filter bank).\n", ""},
        {"Orvo_Correlate/DEST=out/A=Out lay2", 10008, "Orvo_Correlate: two destinations name one wave, Out\n", ""},
    };
    for (auto& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run(c.command), c.code) << c.command;
        EXPECT_EQ(history(), c.history) << c.command;
        if (*c.alert) {
            // A fatal assertion, because the next two lines index the first alert and must not run
            // on an empty list.
            ASSERT_EQ(host->alerts().size(), 1u) << c.command;
            EXPECT_EQ(host->alerts()[0].title, "Orvo_Correlate Warning");
            EXPECT_EQ(host->alerts()[0].message, c.alert);
        } else {
            EXPECT_TRUE(host->alerts().empty()) << c.command;
        }
        EXPECT_FALSE(exists("out")) << c.command;
    }
    // Flags a configuration has no use for are dropped with a notice.
    host->clearHistory();
    // A single two-column wave gives one correlation, written to /DEST only. Extrema are refused
    // for this form, although two separate plain waves do accept /E, as the first test shows.
    ok("Orvo_Correlate/DEST=out/E=ex/A=av lr");
    EXPECT_EQ(history(), "Orvo_Correlate Warning. /E flag was ignored because the source passed to the operation has "
                         "less than 2 layers.\n"
                         "Orvo_Correlate Warning. /A flag was ignored because the source wave has only 2 columns and "
                         "no layers.\n");
    EXPECT_FALSE(exists("ex"));
    EXPECT_FALSE(exists("av"));
    // Dropping /A still sets the variable to NaN, so a script cannot mistake an earlier result for
    // a new one.
    EXPECT_TRUE(std::isnan(var("V_AvgMax")));
    host->clearHistory();
    // /AE alone is reported under the name of /A, since there is no average to search when both
    // inputs are single columns.
    ok("Duplicate/O one, two; Orvo_Correlate/DEST=out2/AE=aex one, two");
    EXPECT_EQ(history(), "Orvo_Correlate Warning. /A flag was ignored because the source waves have no columns or layers.\n");
    EXPECT_FALSE(exists("aex"));
}

// Runs the command once with separate output names and once with the outputs replacing the source
// and the delay wave. The exact match requires that both inputs are fully read before either is
// overwritten.
TEST_F(Correlate, OutputsNamedLikeAnInputEqualTheCallWithDistinctNames) {
    auto v = normalValues(50 * 2 * 2, 12, 0, 1);
    makeWave("fb", {50, 2, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", fb; Make/O/N=2 d = {1, 2}");
    ok("Orvo_Correlate/DEST=c/E=ex/D=d fb");
    auto c = values("c"), ex = values("ex");
    // The first run took the mean out of fb, so the wave is rebuilt to give the second run the
    // same starting data.
    makeWave("fb", {50, 2, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", fb");
    ok("Orvo_Correlate/DEST=fb/E=d/D=d fb");
    EXPECT_EQ(values("fb"), c);
    EXPECT_EQ(values("d"), ex);
}

}  // namespace
}  // namespace orvo::test
