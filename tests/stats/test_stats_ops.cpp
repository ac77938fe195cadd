// Orvo_Stats and Orvo_StatsQuartiles through command scripts.
#include "tests/stats/stats_fixture.h"

namespace orvo::test {
namespace {

using StatsOps = StatsOpTest;

// ---------------------------------------------------------------------------
// Orvo_Stats

TEST_F(StatsOps, SingleColumnSetsVariablesAndPrintsTheNotice) {
    // The sum is 110 and the squares sum to 10030, so the mean is 22, the variance 2006 - 484 =
    // 1522 and the deviation about 39.01. The lone 100 keeps skewness and kurtosis well away from
    // zero.
    makeWave("src", {1, 2, 3, 4, 100});
    ok("Orvo_Stats/RMS/SKEW/KURT src");
    // numpy's std divides by n, not n - 1, and scipy's kurtosis is by default the excess form,
    // which is 0 for a normal distribution. V_sdev and V_kurt have to follow the same conventions.
    auto ref = pythonValues(
        "import numpy as np, scipy.stats as st\n"
        "v = np.array([1, 2, 3, 4, 100.])\n"
        "print(v.std(), np.sqrt((v*v).mean()), st.skew(v), st.kurtosis(v))\n");
    EXPECT_FLOAT_EQ(var("V_avg"), 22);
    EXPECT_NEAR(var("V_sdev"), ref[0], 1e-4);
    EXPECT_EQ(var("V_npnts"), 5);
    EXPECT_NEAR(var("V_rms"), ref[1], 1e-4);
    EXPECT_NEAR(var("V_skew"), ref[2], 1e-5);
    EXPECT_NEAR(var("V_kurt"), ref[3], 1e-5);
    // Without weights no V_wtsum is created, and a single column without /W leaves its results in
    // variables instead of an output wave.
    EXPECT_FALSE(host->hasVariable("V_wtsum"));
    EXPECT_FALSE(exists("W_Stats"));
    // The expected line is built from the operation's own variables, so it checks wording, order
    // and number format; the accuracy of the values was settled above.
    char line[256];
    snprintf(line, sizeof line, "V_avg=22.000000, V_sdev= %f, V_npnts= 5, V_rms= %f, V_skew= %f, V_kurt= %f\n",
             float(var("V_sdev")), float(var("V_rms")), float(var("V_skew")), float(var("V_kurt")));
    EXPECT_EQ(history(), line);

    // The limit drops 100 and leaves (1 + 2 + 3 + 4) / 4 = 2.5.
    ok("Orvo_Stats/MAX=50/Q src");
    EXPECT_FLOAT_EQ(var("V_avg"), 2.5);
    EXPECT_EQ(var("V_npnts"), 4);
    // 2, 3 and 4 remain. Counting the limits would bring back all five values and a mean of 22.
    ok("Orvo_Stats/MIN=1/MAX=100 src");  // limits themselves are not counted
    EXPECT_FLOAT_EQ(var("V_avg"), 3);
    EXPECT_EQ(var("V_npnts"), 3);
}

TEST_F(StatsOps, SwitchFlagsAreOnForAnyValueAboveZero) {
    makeWave("src", {1, 2, 3, 4, 100});
    struct Case {
        const char* command;
        const char* variable;   // changed only when the switch is on
        bool on;
    } cases[] = {
        {"Orvo_Stats/RMS=0.5 src", "V_rms", true},
        {"Orvo_Stats/SKEW=0.5 src", "V_skew", true},
        {"Orvo_Stats/KURT=0.25 src", "V_kurt", true},
        {"Orvo_Stats/RMS=0 src", "V_rms", false},
        {"Orvo_Stats/SKEW=-0.5 src", "V_skew", false},
        {"Orvo_StatsQuartiles/MAD=0.5 src", "V_MAD", true},
        {"Orvo_StatsQuartiles/MAD=0 src", "V_MAD", false},
    };
    // The variables must exist before the first command, so that a switch that is off can be seen
    // to leave them alone.
    ok("Variable V_rms, V_skew, V_kurt, V_MAD");
    for (auto& c : cases) {
        // 1234 is a marker none of these statistics can reach with this data (the RMS is about
        // 44.8). It is set again for every case, since an earlier command may have overwritten it.
        ok("V_rms = 1234; V_skew = 1234; V_kurt = 1234; V_MAD = 1234");
        ok(c.command);
        EXPECT_EQ(var(c.variable) != 1234, c.on) << c.command;
    }
    // The last command had its switch off, yet it still ran and counted the five values.
    EXPECT_EQ(var("V_npnts"), 5);

    host->clearHistory();
    ok("Orvo_Stats/Q=0.5 src");
    ok("Orvo_StatsQuartiles/Q=0.5 src");
    EXPECT_EQ(history(), "");

    // /COLS=0.5 takes the rows across the 3 columns.
    makeWave("m", {2, 3}, {1, 2, 3, 4, 5, 9});
    // Samples are stored column by column, so the columns are (1, 2), (3, 4), (5, 9) and the rows
    // are 1, 3, 5 and 2, 4, 9. The output keeps one row per source row and puts the seven
    // statistics in its columns.
    ok("Orvo_Stats/COLS=0.5 m");
    EXPECT_EQ(dims("W_Stats"), (std::vector<double>{2, 7, 0, 0}));
    EXPECT_EQ(values("W_Stats")[0], 3);   // mean of 1, 3, 5
    ok("Orvo_StatsQuartiles/COLS=0.5 m");
    EXPECT_EQ(dims("W_StatsQuartiles"), (std::vector<double>{2, 7, 0, 0}));
    EXPECT_EQ(values("W_StatsQuartiles")[1], 4);   // median of 2, 4, 9
}

TEST_F(StatsOps, ColumnsOfEveryLayerGoToTheOutputWaveOnly) {
    // 60 rows x 2 columns x 2 layers, NaN sprinkled; rows 5..44 inclusive.
    auto v = normalValues(240, 3);
    // One value in nine becomes NaN; these must be left out of both the sums and the count.
    for (size_t i = 4; i < v.size(); i += 9) v[i] = kNaN;
    makeWave("src", {60, 2, 2}, v);
    // The range includes both ends, so rows 5 to 44 are the 40 rows that the Python slice 5:45
    // takes.
    ok("Orvo_Stats/RMS/SKEW/KURT src[5, 44]");
    EXPECT_EQ(history(), "");
    EXPECT_FALSE(host->hasVariable("V_avg"));
    EXPECT_EQ(dims("W_Stats"), (std::vector<double>{7, 2, 2, 0}));
    // Each run of 60 stored values is one column, layer 0 first, so reshaping to 4 x 60 gives the
    // columns in output order. Every printed line holds the seven statistics of one column in the
    // order of the output rows, which lets the two lists be compared index by index.
    auto ref = pythonValues(
        "import numpy as np, scipy.stats as st\n"
        "a = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(4, 60)[:, 5:45]\n"
        "for c in a:\n"
        "    c = c[~np.isnan(c)].astype(np.float64)\n"
        "    print(c.mean(), c.std(), len(c), 'nan', np.sqrt((c*c).mean()), st.skew(c), st.kurtosis(c))\n");
    auto out = values("W_Stats");
    ASSERT_EQ(out.size(), ref.size());
    // The tolerance is 2e-5 absolute for values up to 1 and relative above that, so the counts and
    // the small moments can share one check.
    for (size_t i = 0; i < out.size(); ++i) {
        if (std::isnan(ref[i])) EXPECT_TRUE(std::isnan(out[i])) << i;  // no weight sum unweighted
        else EXPECT_NEAR(out[i], ref[i], 2e-5 * std::max(1.0, std::fabs(ref[i]))) << i;
    }
    const char* labels[] = {"Average", "Standard deviation", "Normal Pnts", "", "RMS", "Skewness", "Kurtosis"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(label("W_Stats", 0, k), labels[k]) << k;
}

TEST_F(StatsOps, RowModeAcrossColumnsGuardsRowsOutsideTheRange) {
    auto v = normalValues(32, 4);
    makeWave("src", {8, 4}, v);
    // Both scalings have to reach the output: the row scaling still describes the rows, and the
    // column scaling is carried over although the output's columns now hold statistics.
    ok("SetScale/P x 0.5, 0.25, \"s\", src; SetScale/P y 10, 2, src");
    ok("Orvo_Stats/COLS/W=rowStats src[2, 5]");
    EXPECT_EQ(dims("rowStats"), (std::vector<double>{8, 7, 0, 0}));
    EXPECT_EQ(num("DimOffset(rowStats, 0)"), 0.5);
    EXPECT_EQ(num("DimDelta(rowStats, 0)"), 0.25);
    EXPECT_EQ(num("DimOffset(rowStats, 1)"), 10);
    EXPECT_EQ(num("DimDelta(rowStats, 1)"), 2);
    EXPECT_EQ(label("rowStats", 1, 0), "Average");
    EXPECT_EQ(label("rowStats", 1, 2), "Normal Pnts");
    // A row outside 2..5 is expected to hold NaN for mean and deviation and -1 for the count,
    // which cannot be mistaken for a real count.
    auto ref = pythonValues(
        "import numpy as np\n"
        "a = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float64).reshape(4, 8)\n"
        "for r in range(8):\n"
        "    c = a[:, r]\n"
        "    print(*( [c.mean(), c.std(), 4] if 2 <= r <= 5 else ['nan', 'nan', -1] ))\n");
    auto out = values("rowStats");
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 3; ++k) {
            // The output is stored column by column with 8 rows, so statistic k of row r is at k *
            // 8 + r, while the reference prints three numbers per row. For r = 2, k = 1 that is
            // out[10] against ref[7].
            const double got = out[size_t(k * 8 + r)], want = ref[size_t(r * 3 + k)];
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << r << "," << k;
            else EXPECT_NEAR(got, want, 1e-5) << r << "," << k;
        }
    }
    EXPECT_EQ(host->lastWaveRefs().size(), 1u);
}

TEST_F(StatsOps, ErrorBarLayouts) {
    makeWave("src", {1, 2, 3, 4, 100});
    // /EB=1: row 2 repeats the deviation; V_npnts stays the count.
    ok("Orvo_Stats/EB/W src");
    // /W without a name writes W_Stats even for a single column, which would otherwise get
    // variables only.
    auto out = values("W_Stats");
    ASSERT_EQ(out.size(), 7u);
    EXPECT_FLOAT_EQ(out[0], 22);
    EXPECT_EQ(out[2], out[1]);
    EXPECT_EQ(label("W_Stats", 0, 2), "Standard deviation");
    EXPECT_EQ(var("V_npnts"), 5);
    EXPECT_NE(history().find("V_npnts= 5"), std::string::npos);

    // /EB=2: mean, sd, sd; quiet, no variables, RMS turned off.
    ok("KillWaves W_Stats");
    host->clearHistory();
    // /EB=2 writes its three-row wave without /W. The old W_Stats and the history were cleared
    // first, so neither can come from the /EB run above.
    ok("Orvo_Stats/EB=2/RMS src");
    out = values("W_Stats");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FLOAT_EQ(out[0], 22);
    EXPECT_EQ(out[2], out[1]);
    EXPECT_EQ(label("W_Stats", 0, 1), "Standard deviation");
    EXPECT_EQ(history(), "");
    EXPECT_FALSE(host->hasVariable("V_rms"));
}

TEST_F(StatsOps, WeightsOfTheSameShapeAndTwoLayerWeightsAveraged) {
    auto v = normalValues(90, 5);
    // The range reaches below zero so that some averaged weights can be negative; the reference
    // drops such values together with their weights.
    auto w = uniformValues(180, 6, -0.2f, 2);
    makeWave("src", {30, 3}, v);
    makeWave("w2", {30, 3, 2}, w);
    std::vector<float> mean(90);
    // A layer holds 30 * 3 = 90 values, so w[i] and w[90 + i] weight the same sample. The average
    // is taken in single precision because the two runs are compared for identical floats below.
    for (size_t i = 0; i < 90; ++i) mean[i] = 0.5f * (w[i] + w[90 + i]);
    makeWave("wm", {30, 3}, mean);
    ok("Orvo_Stats/WTS=w2/RMS src");
    auto fromLayers = values("W_Stats");
    ok("Orvo_Stats/WTS=wm/RMS/W=direct src");
    auto direct = values("direct");
    ASSERT_EQ(fromLayers.size(), direct.size());
    // Skewness and kurtosis were not requested and are NaN in both waves. A plain equality check
    // would fail on them; sameFloat accepts a NaN pair.
    for (size_t i = 0; i < direct.size(); ++i) EXPECT_TRUE(sameFloat(fromLayers[i], direct[i])) << i;
    EXPECT_EQ(label("direct", 0, 3), "Weight Sum");
    // The weighted variance and mean square are divided by the weight sum W, not by the number of
    // values. The count is the number of positive weights, and the last two entries are NaN
    // because neither /SKEW nor /KURT is given.
    auto ref = pythonValues(
        "import numpy as np\n"
        "v = np.array(" + pyList(asDoubles(v)) + ").reshape(3, 30)\n"
        "w = np.array(" + pyList(asDoubles(mean)) + ", dtype=np.float32).astype(np.float64).reshape(3, 30)\n"
        "for c, cw in zip(v, w):\n"
        "    k = cw > 0; c, cw = c[k], cw[k]; W = cw.sum(); m = (c*cw).sum()/W\n"
        "    print(m, np.sqrt((cw*(c-m)**2).sum()/W), len(c), W, np.sqrt((cw*c*c).sum()/W), 'nan', 'nan')\n");
    ASSERT_EQ(fromLayers.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        if (std::isnan(ref[i])) EXPECT_TRUE(std::isnan(fromLayers[i])) << i;
        else EXPECT_NEAR(fromLayers[i], ref[i], 1e-5 * std::max(1.0, ref[i])) << i;
    }
}

TEST_F(StatsOps, WeightedSingleColumnReportsTheWeightSum) {
    makeWave("src", {1, 2, 3, 10});
    makeWave("w", {1, 1, 2, 0});  // the zero weight drops 10
    ok("Orvo_Stats/WTS=w src");
    EXPECT_FLOAT_EQ(var("V_avg"), 2.25f);   // (1 + 2 + 6) / 4
    EXPECT_EQ(var("V_npnts"), 3);
    EXPECT_EQ(var("V_wtsum"), 4);
    EXPECT_FLOAT_EQ(var("V_sdev"), std::sqrt(0.6875f));  // (1.5625 + 0.0625 + 2 * 0.5625) / 4
    // The weight sum follows the count directly, and the notice ends there when no further
    // statistic is requested.
    EXPECT_NE(history().find(", V_npnts= 3, V_wtsum= 4\n"), std::string::npos) << history();
}

TEST_F(StatsOps, WeightedRowsOutsideTheRangeKeepEveryStatisticNaN) {
    // 4 rows x 3 columns, rows 1..2: rows 0 and 3 are guarded, their weight
    // sum too stays as the output was filled.
    makeWave("src", {4, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    makeWave("w", {4, 3}, {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1});
    ok("Orvo_Stats/COLS/WTS=w/RMS src[1, 2]");
    // Four rows by seven statistics make 28 values, with statistic k of row r at k * 4 + r.
    auto out = values("W_Stats");
    ASSERT_EQ(out.size(), 28u);
    for (int r : {0, 3}) {
        // Indices 0, 1, 3 and 4 are mean, deviation, weight sum and RMS. The count at index 2 is
        // checked apart because it reads -1 instead of NaN.
        for (int k : {0, 1, 3, 4}) EXPECT_TRUE(std::isnan(out[size_t(k * 4 + r)])) << r << "," << k;
        EXPECT_EQ(out[size_t(2 * 4 + r)], -1) << r;
    }
    // Row 1: 2, 6, 10 with weights 1, 2, 1.
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2 * 4 + 1], 3);
    EXPECT_EQ(out[3 * 4 + 1], 4);
    EXPECT_EQ(label("W_Stats", 1, 3), "Weight Sum");
}

TEST_F(StatsOps, LimitsAreRoundedToSinglePrecision) {
    // As floats 0.1 lies above 0.1 and 0.7 below 0.7 as doubles: only the
    // rounded limits exclude them.
    makeWave("src", {0.1f, 0.2f, 0.7f});
    // Compared with the unrounded limit, 0.1f would pass and the count would be 3.
    ok("Orvo_Stats/Q/MIN=0.1 src");
    EXPECT_EQ(var("V_npnts"), 2);
    ok("Orvo_Stats/Q/MAX=0.7 src");
    EXPECT_EQ(var("V_npnts"), 2);
}

TEST_F(StatsOps, RowModeTakesEachLayerSeparately) {
    // 2 rows x 3 columns x 2 layers: row r of layer l holds l*100 + r*10 + column.
    std::vector<float> v;
    // Rows vary fastest, then columns, then layers, which is the storage order of a wave.
    for (int l = 0; l < 2; ++l)
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r) v.push_back(float(l * 100 + r * 10 + c));
    makeWave("src", {2, 3, 2}, v);
    ok("Orvo_Stats/COLS src");
    EXPECT_EQ(dims("W_Stats"), (std::vector<double>{2, 7, 2, 0}));
    // A layer of the output takes 2 * 7 = 14 values, so layer 1 starts at index 14 and the counts
    // of a layer at offset 2 * 2 = 4. Row 1 of layer 1 holds 110, 111, 112 and averages 111;
    // mixing the layers would give 61.
    auto out = values("W_Stats");
    // Means (column 0) of rows 0, 1 in layer 0, then in layer 1; counts in column 2.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[14], 101);
    EXPECT_EQ(out[15], 111);
    EXPECT_EQ(out[4], 3);
    EXPECT_EQ(out[14 + 4], 3);
}

TEST_F(StatsOps, RefusedInputs) {
    // Two values per set are too few: "two" has 2 rows for the column mode and "src" 2 columns for
    // /COLS. Sets of three are accepted elsewhere in these tests.
    makeWave("two", {2, 3}, std::vector<float>(6, 1));
    makeWave("src", {5, 2}, std::vector<float>(10, 1));
    // Each wave departs from a usable input in one respect: wd and dsrc hold doubles, wshape has a
    // column too many, w3 has three layers, and srcL has three layers against the two of w2.
    ok("Make/O/D/N=(5,2) wd; Make/O/N=(5,3) wshape; Make/O/N=(5,2,3) w3; Make/O/N=(5,2,3) srcL; "
       "Make/O/N=(5,2,2) w2; Make/O/D/N=5 dsrc");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_Stats two", 10027},
        {"Orvo_StatsQuartiles two", 10027},
        {"Orvo_Stats/COLS src", 10028},
        {"Orvo_StatsQuartiles/COLS src", 10028},
        {"Orvo_Stats/WTS=wd src", 10002},
        {"Orvo_StatsQuartiles/WT=wd src", 10002},
        {"Orvo_Stats/WTS=wshape src", 10026},
        {"Orvo_Stats/WTS=w3 src", 10026},               // 2-layer averaging needs exactly 2 layers
        {"Orvo_StatsQuartiles/WT=w2 srcL", 10026},      // ... and a source of at most one layer
        {"Orvo_Stats/WTS=nothing src", 2},
        {"Orvo_Stats nothing", 2},
        {"Orvo_Stats dsrc", 10002},                     // read as floats otherwise
        {"Orvo_StatsQuartiles dsrc", 10002},
    };
    for (auto& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    // A refusal has to come before any output wave is made, so none may exist after the whole
    // list.
    EXPECT_FALSE(exists("W_Stats"));
    EXPECT_FALSE(exists("W_StatsQuartiles"));
}

// ---------------------------------------------------------------------------
// Orvo_StatsQuartiles

TEST_F(StatsOps, QuartilesOfOneColumnWithEveryNoticeForm) {
    // Quartiles are picked from the sorted values without interpolation: 5 / 4 = 1 gives the value
    // 2 and 15 / 4 = 3 gives 4. The outlier 100 has no effect on them.
    makeWave("src", {1, 2, 3, 4, 100});
    struct Case {
        const char* flags;
        const char* notice;
    } cases[] = {
        {"", "V_Median=3.000000, V_Q25= 2.000000, V_Q75= 4.000000, V_IQR= 2.000000, V_npnts= 5\n"},
        {"/MAD", "V_Median=3.000000, V_Q25= 2.000000, V_Q75= 4.000000, V_IQR= 2.000000, V_npnts= 5, "
                 "V_MAD= 1.000000\n"},
        {"/MODE", "V_Median=3.000000, V_Q25= 2.000000, V_Q75= 4.000000, V_IQR= 2.000000, V_npnts= 5, "
                  "V_Mode= nan\n"},
        {"/MODE/MAD", "V_Median=3.000000, V_Q25= 2.000000, V_Q75= 4.000000, V_IQR= 2.000000, V_npnts= 5, "
                      "V_Mode= nan, V_MAD= 1.000000\n"},
    };
    for (auto& c : cases) {
        // Each notice is compared as the whole history, so the previous one must be gone.
        host->clearHistory();
        ok(std::string("Orvo_StatsQuartiles") + c.flags + " src");
        EXPECT_EQ(history(), c.notice) << c.flags;
        EXPECT_EQ(var("V_Median"), 3);
        EXPECT_EQ(var("V_Q25"), 2);
        EXPECT_EQ(var("V_Q75"), 4);
        EXPECT_EQ(var("V_IQR"), 2);
        EXPECT_EQ(var("V_npnts"), 5);
    }
    EXPECT_EQ(var("V_MAD"), 1);  // median of 2, 1, 0, 1, 97
    EXPECT_TRUE(std::isnan(var("V_Mode")));  // 5 values: no mode bins
    host->clearHistory();
    ok("Orvo_StatsQuartiles/Q src");
    EXPECT_EQ(history(), "");
}

TEST_F(StatsOps, QuartileColumnsAgainstNumpyWithRangeAndLabels) {
    auto v = normalValues(150, 8);
    for (size_t i = 3; i < v.size(); i += 11) v[i] = kNaN;
    makeWave("src", {50, 3}, v);
    ok("Orvo_StatsQuartiles/MAD/MODE src[4, 47]");
    EXPECT_EQ(dims("W_StatsQuartiles"), (std::vector<double>{7, 3, 0, 0}));
    // After the NaNs are removed each column has 40 values in the range. The median is then the
    // mean of sorted values 19 and 20, the quartiles are values 10 and 30, and the mode uses 40 /
    // 10 = 4 bins of width IQR / 4. Bin numbers round halves away from zero, and the first of
    // equally full bins wins. The float32 casts repeat the single-precision steps.
    auto ref = pythonValues(
        "import numpy as np\n"
        "a = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(3, 50)[:, 4:48]\n"
        "def q(c):\n"
        "    c = np.sort(c[~np.isnan(c)]); m = len(c)\n"
        "    med = c[(m-1)//2] if m % 2 else np.float32((c[m//2-1] + c[m//2]) * np.float32(0.5))\n"
        "    return c, m, med, c[m//4], c[(3*m)//4]\n"
        "for col in a:\n"
        "    c, m, med, q1, q3 = q(col)\n"
        "    B = min(m//10, 100); d = np.float32((q3 - q1) / np.float32(B))\n"
        "    x = ((c - q1) / d).astype(np.float64); k = np.sign(x) * np.floor(np.abs(x) + 0.5)\n"
        "    n = np.bincount(k[(k >= 0) & (k < B)].astype(int), minlength=B)\n"
        "    mode = np.float32(np.float32(np.argmax(n)) * d + q1)\n"
        "    mad = q(np.abs(col[~np.isnan(col)] - med))[2]\n"
        "    print(med, q1, q3, np.float32(q3 - q1), m, mode, mad)\n");
    auto out = values("W_StatsQuartiles");
    ASSERT_EQ(out.size(), ref.size());
    // The results must agree exactly, not within a tolerance, so a change in rounding or in the
    // order of the arithmetic shows up here.
    for (size_t i = 0; i < ref.size(); ++i) EXPECT_TRUE(sameFloat(out[i], ref[i])) << i << ": " << out[i] << " " << ref[i];
    const char* labels[] = {"Median", "1st Quartile", "3rd Quartile", "IQR", "Norm Pnts", "Mode", "MAD"};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(label("W_StatsQuartiles", 0, k), labels[k]) << k;
    EXPECT_FALSE(host->hasVariable("V_Median"));
}

TEST_F(StatsOps, ModeBinLimit) {
    // 12000 values: floor(m/10) = 1200 bins unless the flag's limit is lower.
    auto v = normalValues(12000, 9, 0, 1);
    makeWave("src", v);
    // The limit defaults to 100, loses its fraction and is held between 10 and 1000. So /MODE=0
    // gives 10 bins, and /MODE=5000 gives 1000 although 12000 values would allow 1200.
    struct Case {
        const char* flag;
        int bins;
    } cases[] = {{"/MODE", 100}, {"/MODE=5", 10}, {"/MODE=20.7", 20}, {"/MODE=5000", 1000}, {"/MODE=0", 10}};
    for (auto& c : cases) {
        ok(std::string("Orvo_StatsQuartiles/Q") + c.flag + " src");
        // Bin k is centred on Q1 + k * d, and values whose bin falls below 0 or reaches B are not
        // counted. The mode is therefore looked for from half a bin below Q1 to half a bin below
        // Q3, and the result is a bin centre, not a sample.
        auto ref = pythonValues(
            "import numpy as np\n"
            "c = np.sort(np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32)); m = len(c)\n"
            "q1 = c[m//4]; q3 = c[(3*m)//4]; B = " + std::to_string(c.bins) + "\n"
            "d = np.float32((q3 - q1) / np.float32(B))\n"
            "x = ((c - q1) / d).astype(np.float64); k = np.sign(x) * np.floor(np.abs(x) + 0.5)\n"
            "n = np.bincount(k[(k >= 0) & (k < B)].astype(int), minlength=B)\n"
            "print(np.float32(np.float32(np.argmax(n)) * d + q1))\n");
        EXPECT_TRUE(sameFloat(var("V_Mode"), ref[0])) << c.flag << ": " << var("V_Mode") << " " << ref[0];
    }
}

TEST_F(StatsOps, WeightedQuartilesAndErrorBars) {
    makeWave("src", {1, 2, 3, 4});
    makeWave("w", {1, 1, 1, 5});
    ok("Orvo_StatsQuartiles/WT=w src");
    EXPECT_EQ(var("V_Median"), 4);  // running weight 1, 2, 3, 8 first reaches 4 at the last value
    // A quarter of the total weight 8 is 2, which the running weight reaches at the value 2; three
    // quarters is 6, first reached at 4.
    EXPECT_EQ(var("V_Q25"), 2);
    EXPECT_EQ(var("V_Q75"), 4);

    makeWave("src", {1, 2, 3, 4, 100});
    ok("Orvo_StatsQuartiles/EB/W src");
    auto out = values("W_StatsQuartiles");
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 1);  // |median - Q1|
    EXPECT_EQ(out[2], 1);  // |Q3 - median|
    // Rows after the two error rows keep their usual content, here the IQR of 4 - 2.
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(label("W_StatsQuartiles", 0, 1), "Q1 Error");
    EXPECT_EQ(label("W_StatsQuartiles", 0, 2), "Q3 Error");
    EXPECT_EQ(var("V_Q25"), 2);  // the variables keep the quartiles

    ok("KillWaves W_StatsQuartiles");
    host->clearHistory();
    ok("Orvo_StatsQuartiles/EB=2/MAD/W src");
    out = values("W_StatsQuartiles");
    // The short layout holds median, Q1 error and Q3 error; /MAD adds no row to it.
    EXPECT_EQ(out, (std::vector<double>{3, 1, 1}));
    EXPECT_EQ(label("W_StatsQuartiles", 0, 2), "Q3 Error");
    EXPECT_EQ(history(), "");
}

TEST_F(StatsOps, QuartileSetsWithTooFewValuesReadZeroAndRowsOutsideTheRangeNaN) {
    // Column 0 has two usable values; column 1 is full.
    makeWave("src", {4, 2}, {1, kNaN, 5, kNaN, 1, 2, 3, 4});
    ok("Orvo_StatsQuartiles/MODE/MAD src");
    auto out = values("W_StatsQuartiles");
    ASSERT_EQ(out.size(), 14u);
    // A set with too few values reads 0 throughout. Its count is 0 too, not the 2 values that were
    // usable.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(out[size_t(k)], 0) << k;
    // Column 1 starts at index 7 and is unaffected by its neighbour: the median of 1, 2, 3, 4 is
    // 2.5.
    EXPECT_EQ(out[7], 2.5);

    makeWave("rows", {5, 3}, {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 7, 7, 7, 7, 7});
    ok("Orvo_StatsQuartiles/COLS rows[1, 3]");
    out = values("W_StatsQuartiles");
    ASSERT_EQ(out.size(), 35u);
    // Here the count of a row outside the range is NaN as well, unlike the -1 that Orvo_Stats
    // leaves. The loop ends at the count because mode and MAD were not requested.
    for (int r : {0, 4})
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isnan(out[size_t(k * 5 + r)])) << r << "," << k;
    EXPECT_EQ(out[1], 7);        // row 1: median of 2, 20, 7
    EXPECT_EQ(out[4 * 5 + 1], 3);  // its count
    EXPECT_EQ(label("W_StatsQuartiles", 1, 4), "Norm Pnts");
}

}  // namespace
}  // namespace orvo::test
