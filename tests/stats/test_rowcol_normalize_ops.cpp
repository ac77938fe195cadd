// Orvo_StatsRows, Orvo_StatsColumns and Orvo_Normalize through command scripts.
#include "tests/stats/stats_fixture.h"

namespace orvo::test {
namespace {

using RowColumnOps = StatsOpTest;

// Weighted mean, sample deviation and count per set, as numpy computes them;
// `sets` is a Python expression of (values, weights) pairs.
std::vector<double> weightedReference(const std::string& setup, const std::string& sets) {
    // Pairs with a NaN value or a weight that is not finite, zero or below the smallest normal
    // double are dropped; negative weights stay. The variance is n / (n - 1) times the weighted
    // mean square about the mean: 1, 2, 3 with equal weights gives 3/2 * 2/3 = 1. One pair leaves
    // no deviation, and none leaves all three figures NaN. The loop may reuse the names v and w
    // because its source is evaluated before they are rebound.
    return pythonValues(
        "import numpy as np\nnp.seterr(all='ignore')\n" + setup +
        "for v, w in " + sets + ":\n"
        "    v, w = np.asarray(v, dtype=np.float64), np.asarray(w, dtype=np.float64)\n"
        "    k = ~np.isnan(v) & np.isfinite(w) & (np.abs(w) >= 2.2250738585072014e-308)\n"
        "    v, w = v[k], w[k]; n = len(v)\n"
        "    if n == 0: print('nan nan nan'); continue\n"
        "    W = w.sum(); m = (w*v).sum()/W\n"
        "    print(m, np.sqrt(n/(n-1)*(w*(v-m)**2).sum()/W) if n > 1 else 'nan', n)\n");
}

// Output (sets x 3 [x layers]) against reference rows of (mean, sd, count).
void expectStats(const std::vector<double>& out, const std::vector<double>& ref, size_t sets) {
    // The size check comes first because the index arithmetic below relies on it; the number of
    // layers follows from the total size and the number of sets.
    ASSERT_EQ(out.size(), ref.size());
    const size_t layers = out.size() / (3 * sets);
    for (size_t l = 0; l < layers; ++l)
        for (size_t s = 0; s < sets; ++s)
            for (size_t k = 0; k < 3; ++k) {
                // The two sides are ordered differently: the output varies fastest by set, then by
                // statistic, while the reference has three figures per set. With 3 sets, the
                // deviation of set 0 is out[3] but ref[1].
                const double got = out[l * sets * 3 + k * sets + s], want = ref[(l * sets + s) * 3 + k];
                // A NaN must be matched by a NaN, which a tolerance comparison could never accept.
                if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << l << "," << s << "," << k;
                else EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))) << l << "," << s << "," << k;
            }
}

TEST_F(RowColumnOps, UnweightedColumnsAndRows) {
    // The data fill columns first, so the two columns are 1, 2, 3 and 4, 4, 4. Orvo_StatsRows
    // works down the rows of each column: means 2 and 4, deviations 1 and 0, counts 3 and 3.
    makeWave("in", {3, 2}, {1, 2, 3, 4, 4, 4});
    ok("SetScale/P y 100, 5, \"Hz\", in; SetScale/P x 0, 0.5, \"s\", in");
    ok("Orvo_StatsRows in, st");
    EXPECT_EQ(values("st"), (std::vector<double>{2, 4, 1, 0, 3, 3}));
    EXPECT_EQ(dims("st"), (std::vector<double>{2, 3, 0, 0}));
    // Each input column becomes a row of the result, so the column scaling of the input turns up
    // as the row scaling of st.
    EXPECT_EQ(num("DimOffset(st, 0)"), 100);
    EXPECT_EQ(num("DimDelta(st, 0)"), 5);
    EXPECT_EQ(text("WaveUnits(st, 1)"), "Hz");

    // The other direction takes one set per input row, here with two values each, and the rows of
    // ct keep the row scaling of the input.
    ok("Orvo_StatsColumns in, ct");
    // Rows across the columns: (1, 4), (2, 4), (3, 4).
    auto ref = pythonValues("import numpy as np\nfor r in ([1, 4], [2, 4], [3, 4]): print(np.std(r, ddof=1))\n");
    auto out = values("ct");
    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 3), (std::vector<double>{2.5, 3, 3.5}));
    // The deviation of 1 and 4 is irrational, so it is compared with a tolerance, while the means
    // and counts around it are exact.
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(out[size_t(3 + r)], ref[size_t(r)], 1e-6);
    EXPECT_EQ(std::vector<double>(out.begin() + 6, out.end()), (std::vector<double>{2, 2, 2}));
    EXPECT_EQ(num("DimDelta(ct, 0)"), 0.5);
    EXPECT_EQ(text("WaveUnits(ct, 0)"), "s");
}

TEST_F(RowColumnOps, WeightedSetsPerLayer) {
    // 40 rows x 3 columns x 2 layers; weights of the same shape, some zero,
    // negative or NaN; one all-NaN column.
    auto v = normalValues(240, 21);
    auto w = uniformValues(240, 22, -0.3f, 2);
    for (size_t i = 0; i < 240; i += 9) w[i] = 0;
    // The NaN weights are written after the zeros, so an element hit by both steps ends up NaN.
    // Either way it is left out of its set.
    for (size_t i = 4; i < 240; i += 31) w[i] = kNaN;
    // This set has no usable value, so its reference row is NaN throughout, including the count.
    // Across the columns, the rows of layer 0 still have up to two values each.
    for (size_t r = 0; r < 40; ++r) v[40 + r] = kNaN;   // column 1 of layer 0
    makeWave("in", {40, 3, 2}, v);
    makeWave("w", {40, 3, 2}, w);
    const std::string setup = "v = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(2, 3, 40)\n"
                              "w = np.array(" + pyList(asDoubles(w)) + ", dtype=np.float32).reshape(2, 3, 40)\n";
    ok("Orvo_StatsRows/WT=w in, st");
    EXPECT_EQ(dims("st"), (std::vector<double>{3, 3, 2, 0}));
    // The layer loop must be the outer one, since expectStats expects all sets of a layer before
    // those of the next. The same holds for the 40 rows below.
    expectStats(values("st"), weightedReference(setup, "[(v[l, c], w[l, c]) for l in range(2) for c in range(3)]"), 3);
    ok("Orvo_StatsColumns/WT=w in, ct");
    expectStats(values("ct"),
                weightedReference(setup, "[(v[l, :, r], w[l, :, r]) for l in range(2) for r in range(40)]"), 40);
}

// A weights wave with two layers is accepted for a one-layer input, and the mean of the layers is
// used as the weight. The reference averages in double precision before weighting anything.
TEST_F(RowColumnOps, TwoWeightLayersAreAveragedForASingleLayerInput) {
    auto v = normalValues(60, 23);
    auto w = uniformValues(120, 24, 0, 2);
    makeWave("in", {20, 3}, v);
    makeWave("w2", {20, 3, 2}, w);
    ok("Orvo_StatsRows/WT=w2 in, st");
    const std::string setup = "v = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(3, 20)\n"
                              "w = np.array(" + pyList(asDoubles(w)) + ").reshape(2, 3, 20).mean(axis=0)\n";
    expectStats(values("st"), weightedReference(setup, "zip(v, w)"), 3);
}

TEST_F(RowColumnOps, NormalisedWeightCopies) {
    auto v = normalValues(60, 25);
    auto w = uniformValues(60, 26, 1, 5);
    makeWave("in", {20, 3}, v);
    makeWave("w", {20, 3}, w);
    const std::string setup = "v = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(3, 20)\n"
                              "w = np.array(" + pyList(asDoubles(w)) + ", dtype=np.float32).reshape(3, 20)\n";
    // Each weights column to 0..1: its smallest weight becomes 0 and drops out.
    const std::string perColumn = "[(c, (cw - cw.min()) / (cw.max() - cw.min())) for c, cw in zip(v, w)]";
    // Any value above 0 switches the scaling on, and /R=0/N=1 shows that /N overrides an /R that
    // is off.
    for (const char* flags : {"/R", "/N", "/R=0/N=1", "/R=0.5", "/N=0.5"}) {
        ok(std::string("Orvo_StatsRows") + flags + "/WT=w in, st");
        expectStats(values("st"), weightedReference(setup, perColumn), 3);
    }
    for (const char* flags : {"/R/N=0", "/R=0", "/N=-0.5"}) {   // /N decides when both are given
        ok(std::string("Orvo_StatsRows") + flags + "/WT=w in, st");
        expectStats(values("st"), weightedReference(setup, "zip(v, w)"), 3);
    }
    ok("Orvo_StatsColumns/C=0.5/WT=w in, ct");   // each weights column, also when the sets are rows
    // In the Python array each row is one weights column, so axis=1 finds the limits per column,
    // and keepdims lets them broadcast over it. Slicing by r comes afterwards, because the sets
    // run across columns that were scaled separately.
    expectStats(values("ct"),
                weightedReference(setup, "[(v[:, r], ((w - w.min(axis=1, keepdims=True)) / np.ptp(w, axis=1, "
                                         "keepdims=True))[:, r]) for r in range(20)]"), 20);
    // The weights are mapped with fixed limits, (w - 0) / 10, so none becomes 0 and every value
    // stays in. The common factor 1/10 cancels in both the mean and the deviation.
    ok("Orvo_StatsRows/DR={0, 10}/WT=w in, st");
    expectStats(values("st"), weightedReference(setup, "[(c, (cw - 0) / 10) for c, cw in zip(v, w)]"), 3);
    // Scaling has to work on a copy: every command above reads w again and expects its original
    // values.
    EXPECT_EQ(values("w"), asDoubles(w));  // the weights wave itself is untouched
}

TEST_F(RowColumnOps, RefusedInputs) {
    makeWave("in", {4, 2}, std::vector<float>(8, 1));
    ok("Make/O/N=(4,2,1,2) chunky; Make/O/N=(4,3) wcols; Make/O/N=(5,2) wrows; Make/O/N=(4,2,3) w3; "
       "Make/O/N=(4,2,3) in3; Make/O/N=(4,2,2) in2; Make/O/N=(4,2) w1; Make/O/D/N=(4,2) wd; Make/O/D/N=(4,2) ind");
    // /DR cannot be combined with /R, /C or /N, and /C=0 still counts as given. A weights wave
    // needs the input's rows and columns, otherwise 379, and its layer count must match too,
    // except that two layers are allowed for a single-layer input.
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_StatsRows/DR={0, 1}/R in, st", 10008},
        {"Orvo_StatsColumns/DR={0, 1}/C=0 in, st", 10008},
        {"Orvo_StatsColumns/DR={0, 1}/N in, st", 10008},
        {"Orvo_StatsRows/DR={1, 1} in, st", 7},
        {"Orvo_StatsRows nothing, st", 2},
        {"Orvo_StatsRows ind, st", 10002},
        {"Orvo_StatsRows chunky, st", 10019},
        {"Orvo_StatsRows/WT=wd in, st", 10002},
        {"Orvo_StatsRows/WT=nothing in, st", 2},
        {"Orvo_StatsRows/WT=wcols in, st", 379},
        {"Orvo_StatsColumns/WT=wrows in, st", 379},
        {"Orvo_StatsRows/WT=w3 in, st", 10018},    // 3 weight layers for 1 input layer
        {"Orvo_StatsRows/WT=w1 in3, st", 10018},   // 1 weight layer for 3 input layers
        {"Orvo_StatsRows/WT=w3 in2, st", 10018},   // both above 1 and different
        {"Orvo_StatsRows/WT=w1 in2, st", 10018},   // 1 weight layer for 2 input layers
    };
    for (auto& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    // Every command has st as its destination, so one check covers all the refusals.
    EXPECT_FALSE(exists("st"));
}

// ---------------------------------------------------------------------------
// Orvo_Normalize

TEST_F(RowColumnOps, NormalizeColumnsRowsAndRanges) {
    // /R and /C divide by the largest finite value for n up to 1, and above 1 they map the set to
    // 0 .. 1: in 2, 4, 8 the middle value becomes (4 - 2) / (8 - 2) = 1/3. Values of 0.5 or less
    // switch them off. /DR={2, 10} applies (x - 2) / 8 without clamping, so 18 becomes 2 and -6
    // becomes -1.
    struct Case {
        const char* flags;
        std::vector<float> in;       // 3 rows x 2 columns
        std::vector<double> out;
    } cases[] = {
        {"/R", {2, 4, 8, -1, kNaN, kInf}, {0.25, 0.5, 1, -1, kNaN, kInf}},  // no positive maximum: untouched
        {"/R=1", {2, 4, 8, 1, 2, 4}, {0.25, 0.5, 1, 0.25, 0.5, 1}},
        {"/R=2", {2, 4, 8, 5, kNaN, 6}, {0, 1.0 / 3, 1, 0, kNaN, 1}},
        {"/R=1.5", {2, 4, 8, 5, kNaN, 6}, {0, 1.0 / 3, 1, 0, kNaN, 1}},   // any n above 1
        {"/R=0.5", {2, 4, 8, 1, 2, 4}, {2, 4, 8, 1, 2, 4}},
        {"/R=0", {2, 4, 8, 1, 2, 4}, {2, 4, 8, 1, 2, 4}},
        {"/C", {2, 1, 5, 4, 4, 10}, {0.5, 0.25, 0.5, 1, 1, 1}},
        {"/C=3", {2, 1, 5, 4, 4, 10}, {0, 0, 0, 1, 1, 1}},
        {"/DR={2, 10}", {2, 4, 10, 18, kNaN, -6}, {0, 0.25, 1, 2, kNaN, -1}},
    };
    for (auto& c : cases) {
        // The command works in place, so the input is made afresh for every case.
        makeWave("m", {3, 2}, c.in);
        ok(std::string("Orvo_Normalize") + c.flags + " m");
        auto out = values("m");
        // The expected lists contain NaN, which an ordinary equality check would reject even where
        // it is right.
        for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(sameFloat(out[i], c.out[i])) << c.flags << " " << i << ": " << out[i];
    }
}

TEST_F(RowColumnOps, NormalizeLayersAndChunksSeparately) {
    // 2 rows x 2 columns x 2 layers: /R per column of each layer, /C per row of each layer.
    makeWave("m", {2, 2, 2}, {1, 2, 4, 8, 10, 20, 40, 80});
    ok("Orvo_Normalize/R m");
    EXPECT_EQ(values("m"), (std::vector<double>{0.5, 1, 0.5, 1, 0.5, 1, 0.5, 1}));
    makeWave("m", {2, 2, 2}, {1, 2, 4, 8, 10, 20, 40, 80});
    ok("Orvo_Normalize/C m");
    // Row 0 of the first layer is 1, 4 and row 1 is 2, 8, so both become 0.25, 1. A maximum taken
    // over both layers would have given 1/40 for the first value.
    EXPECT_EQ(values("m"), (std::vector<double>{0.25, 0.25, 1, 1, 0.25, 0.25, 1, 1}));
}

TEST_F(RowColumnOps, NormalizeFlagRules) {
    makeWave("m", {1, 2, 3});
    ok("Make/O/D dm = {1, 2}");
    // A null alert means that the command returns its code without an alert; only the
    // flag-combination errors raise one.
    struct Case {
        const char* command;
        int code;
        const char* alert;
    } cases[] = {
        {"Orvo_Normalize/R/C m", 10008, "Use only one flag. /R, /C or /DR"},
        {"Orvo_Normalize/R/DR={0, 1} m", 10008, "Use only one flag. /R, /C or /DR"},
        {"Orvo_Normalize m", 10007, "Must use at least one flag. /R, /C or /DR"},
        {"Orvo_Normalize/DR={4, 4} m", 7, nullptr},
        {"Orvo_Normalize/R dm", 10002, nullptr},
        {"Orvo_Normalize/R nothing", 2, nullptr},
    };
    for (auto& c : cases) {
        // Each case expects exactly one alert or none, so nothing from the previous command may be
        // left over.
        host->clearHistory();
        EXPECT_EQ(run(c.command), c.code) << c.command;
        if (c.alert) {
            // Fatal, because the next two lines read the first alert and would index an empty list
            // if none had been raised.
            ASSERT_EQ(host->alerts().size(), 1u) << c.command;
            EXPECT_EQ(host->alerts()[0].title, "Orvo_Normalize Warning");
            EXPECT_EQ(host->alerts()[0].message, c.alert);
        } else {
            EXPECT_TRUE(host->alerts().empty()) << c.command;
        }
    }
    EXPECT_EQ(values("m"), (std::vector<double>{1, 2, 3}));
}

// Dividing by a largest value of 0 or less would make a column of
// negative values all 1 (or a column of zeros NaN): such sets keep their
// values, the others are normalised, and a notice counts the kept ones.
TEST_F(RowColumnOps, NormalizeKeepsSetsWhoseLargestValueIsNotPositive) {
    // Each inner list is a column. The first and third have largest values -2 and 0, so they are
    // kept and the notice counts 2; only the middle one is divided, by 8.
    ok("Make/O m = {{-2, -4, -8}, {2, 4, 8}, {0, 0, 0}}");
    ok("Orvo_Normalize /R m");
    EXPECT_EQ(values("m"), (std::vector<double>{-2, -4, -8, 0.25, 0.5, 1, 0, 0, 0}));
    EXPECT_NE(history().find("Orvo_Normalize: 2 columns whose largest value is 0 or less left unchanged"),
              std::string::npos)
        << history();
    // Without clearing, the search further down could find text from the /R run.
    host->clearHistory();
    // The rows are -1, -3, -2 and 1, 4, 2. The first has largest value -1 and stays, the second is
    // divided by 4, and the two appear interleaved because values are listed column by column.
    ok("Make/O r = {{-1, 1}, {-3, 4}, {-2, 2}}");
    ok("Orvo_Normalize /C r");
    EXPECT_EQ(values("r"), (std::vector<double>{-1, 0.25, -3, 1, -2, 0.5}));
    EXPECT_NE(history().find("1 rows whose largest value"), std::string::npos) << history();
}

}  // namespace
}  // namespace orvo::test
