// Orvo_CrossingEnvelope through the host: levels and times against a numpy
// re-computation, the outputs' layout, two inputs, truncation, skipped
// columns, and its codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cues/crossing_envelopes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// Equal element by element, NaN matching NaN.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing sizes first keeps the loop from indexing past the end of b, and makes a longer
    // wave unequal even when its extra rows are all NaN.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

// Fixture whose waves live in the host: sig holds both tones as columns, left and right hold the
// same columns as separate waves. Tests can therefore compare one-input and two-input calls on
// identical samples, and check either against the Python re-computation.
class CrossingEnvelope : public HostTest {
protected:
    // All the signal waves start at x = 0.5 s, so a result that ignored the wave's offset would be
    // half a second out. The cf waves hold one centre frequency per column; cfNaN and cfInf keep a
    // usable 1000 Hz first and an unusable second entry.
    void SetUp() override {
        HostTest::SetUp();
        // Two columns: a steady 1 kHz tone of 0.1 Pa, and a 300 Hz tone whose
        // level rises linearly; peaks off the samples (phases 0.1 and 0.7).
        ok("Variable fs = 48000\n"
           "Make/O/N=(4800, 2) sig = q == 0 ? 0.1*sin(2*pi*1000.3*p/fs + 0.1) : (0.01 + p/4800*0.05)*sin(2*pi*300*p/fs + 0.7)\n"
           "SetScale/P x 0.5, 1/fs, \"s\", sig\n"
           "Make/O/N=4800 left = sig[p][0]\nMake/O/N=4800 right = sig[p][1]\n"
           "SetScale/P x 0.5, 1/fs, \"s\", left, right\n"
           "Make/O/D cf2 = {1000.3, 300}\nMake/O/D cf1 = {1000.3}\nMake/O/D cfNaN = {1000, NaN}\n"
           "Make/O/D cfInf = {1000, Inf}\n");
    }

    // Reads the column back from the host, writes its samples into a Python script as a list and
    // parses what that prints. One call yields either times or levels, so a test needing both
    // calls twice. The literal 48000.0 and 0.5 must agree with the scaling set in SetUp, or the
    // times no longer match.
    std::vector<double> reference(const std::string& column, bool times, bool absolute = true) {
        auto x = values(column);
        return pythonValues("import sys; sys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/cues')\n"
                            "from cue_reference import extremum_envelope\n"
                            "t, v = extremum_envelope(" + pyList(x) + ", 48000.0, " + (absolute ? "True" : "False") +
                            ", 0.5)\n"
                            "print(*(" + (times ? "t" : "v") + "))\n");
    }
};

TEST_F(CrossingEnvelope, LevelsAndTimesMatchNumpyAndASteadyToneSitsAtItsAmplitude) {
    ok("Orvo_CrossingEnvelope/CFS=cf2/PA/DB/X/XN sig\n"
       "Make/O/N=4800 col1 = sig[p][1]");
    // The two counts say how many leading rows of each column are valid; every later check is
    // bounded by them.
    ok("Variable r = DimSize(sig_EnvPa, 0), c = DimSize(sig_EnvPa, 1), n0 = sig_EnvN[0], n1 = sig_EnvN[1]\n"
       "String u = WaveUnits(sig_EnvPa, -1), ud = WaveUnits(sig_EnvdB, -1), u0 = WaveUnits(sig_EnvX, 0)");
    EXPECT_EQ(str("u"), "Pa");
    EXPECT_EQ(str("ud"), "dB");
    EXPECT_EQ(str("u0"), "s");
    EXPECT_EQ(var("c"), 2);
    // Two-column waves come back as one flat vector, column after column, so row k of column c is
    // at c * rows + k.
    const auto pa = values("sig_EnvPa"), dB = values("sig_EnvdB"), xs = values("sig_EnvX");
    const size_t rows = static_cast<size_t>(var("r"));
    ASSERT_EQ(rows, static_cast<size_t>(std::max(var("n0"), var("n1"))));   // cut to the largest count
    ok("Make/O/N=4800 col0 = sig[p][0]");
    for (int c = 0; c < 2; ++c) {
        const std::string col = c == 0 ? "col0" : "col1";
        const auto refT = reference(col, true), refV = reference(col, false);
        const size_t n = static_cast<size_t>(var(c == 0 ? "n0" : "n1"));
        ASSERT_EQ(n, refV.size()) << c;
        for (size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(pa[c * rows + k], refV[k], 1e-6) << c << " " << k;
            EXPECT_NEAR(xs[c * rows + k], refT[k], 1e-6) << c << " " << k;
            // Levels are in dB re 2e-5 Pa: the steady tone's 0.0991 Pa gives about 73.9 dB.
            EXPECT_NEAR(dB[c * rows + k], 20 * std::log10(refV[k] / 2e-5), 1e-3) << c << " " << k;
        }
        // The rows are shared by both columns, so the column with fewer extrema has to end in NaN.
        for (size_t k = n; k < rows; ++k) EXPECT_TRUE(std::isnan(pa[c * rows + k]));
    }
    // The steady tone: two extrema a cycle, each at the amplitude seen one
    // sample before the peak, 0.1 cos(2 pi f / fs).
    EXPECT_NEAR(var("n0"), 2 * 1000.3 * 0.1, 2);
    for (size_t k = 0; k < static_cast<size_t>(var("n0")); ++k)
        ASSERT_NEAR(pa[k], 0.1 * std::cos(2 * M_PI * 1000.3 / 48000), 2e-4) << k;
}

TEST_F(CrossingEnvelope, SlopesAreLevelChangesPerSecondBetweenExtremaOfOtherKinds) {
    ok("Orvo_CrossingEnvelope/CF=300/PA/DTPA/X/XN right");
    const auto pa = values("right_EnvPa"), dt = values("right_EnvdtPa"), xs = values("right_EnvX");
    const size_t n = static_cast<size_t>(values("right_EnvN")[0]);
    // The tone has about 2 * 300 * 0.1 = 60 extrema. Without this guard a nearly empty result
    // would pass the loop below unchecked.
    ASSERT_GT(n, 20u);
    // Each slope belongs to the later extremum of its pair. The check starts at the third row and
    // makes no claim about the first two. The tolerance is relative plus a small absolute part,
    // for slopes near zero.
    for (size_t k = 2; k < n; ++k)
        EXPECT_NEAR(dt[k], (pa[k] - pa[k - 1]) / (xs[k] - xs[k - 1]), 1e-3 * std::fabs(dt[k]) + 1e-4) << k;
    // A level rising 0.05 Pa over 0.1 s.
    EXPECT_NEAR(dt[n / 2], 0.5 * std::cos(2 * M_PI * 300 / 48000), 0.05);
}

TEST_F(CrossingEnvelope, TwoInputsAreTheTwoColumnsAndStayAsTheyWere) {
    // /N sets the base name of the outputs, which keeps the results of the two calls apart.
    ok("Orvo_CrossingEnvelope/CFS=cf2/PA/X/XN/N=\"joined\" left, right\n"
       "Orvo_CrossingEnvelope/CFS=cf2/PA/X/XN/N=\"whole\" sig\n"
       "Variable lc = DimSize(left, 1), lr = DimSize(left, 0)");
    // The padding of the shorter column is NaN, which plain vector equality would report as a
    // difference; the counts below hold no NaN and can use it.
    EXPECT_TRUE(sameValues(values("joined_EnvPa"), values("whole_EnvPa")));
    EXPECT_TRUE(sameValues(values("joined_EnvX"), values("whole_EnvX")));
    EXPECT_EQ(values("joined_EnvN"), values("whole_EnvN"));
    // A column count of 0 means the wave is still one-dimensional: joining the inputs must not
    // reshape them.
    EXPECT_EQ(var("lc"), 0);
    EXPECT_EQ(var("lr"), 4800);
    ok("Make/O/N=4800 l0 = sig[p][0]\nMake/O/N=4800 r0 = sig[p][1]");
    EXPECT_EQ(values("left"), values("l0"));
    EXPECT_EQ(values("right"), values("r0"));
}

TEST_F(CrossingEnvelope, OneDimensionalSignalIsOneColumn) {
    ok("Orvo_CrossingEnvelope/CFS=cf1/PA/XN left\n"
       "Variable c = DimSize(left_EnvPa, 1), n = numpnts(left_EnvN)");
    // The output takes the shape of its input, so a one-dimensional signal gives no second
    // dimension rather than one of size 1.
    EXPECT_EQ(var("c"), 0);
    EXPECT_EQ(var("n"), 1);
    EXPECT_EQ(values("left_EnvN")[0], reference("left", false).size());
}

TEST_F(CrossingEnvelope, TruncationRangesAndSkippedColumns) {
    // /TR=0 keeps the budget (300 rows for 1000 Hz over 4800 rows), NaN
    // after each count; a NaN centre frequency leaves its column zeros.
    ok("Orvo_CrossingEnvelope/CFS=cfNaN/PA/XN/TR=0 sig\n"
       "Variable r = DimSize(sig_EnvPa, 0)");
    EXPECT_EQ(var("r"), 300);
    auto pa = values("sig_EnvPa");
    // Column 1 starts at flat index 300, right after the 300 rows of column 0.
    for (int k = 0; k < 300; ++k) EXPECT_EQ(pa[300 + k], 0.0) << k;
    EXPECT_EQ(values("sig_EnvN")[1], 0);
    // Rows 1000..2000 only: times stay on the wave's x axis.
    ok("Orvo_CrossingEnvelope/CF=1000/X/XN left[1000, 2000]");
    auto xs = values("left_EnvX");
    const double n = values("left_EnvN")[0];
    // The range spans 1000 sample intervals, about 20.8 ms, hence some 41.7 extrema; the slack
    // allows for those cut off at either end.
    EXPECT_NEAR(n, 2 * 1000.3 * 1000 / 48000, 1.5);
    EXPECT_GE(xs[0], 0.5 + 1000 / 48000.0);
    EXPECT_LE(xs[static_cast<size_t>(n) - 1], 0.5 + 2000 / 48000.0);
}

TEST_F(CrossingEnvelope, SignedLevelsWithAbsOff) {
    ok("Orvo_CrossingEnvelope/CF=1000/ABS=0/PA/DB/XN left");
    auto pa = values("left_EnvPa"), dB = values("left_EnvdB");
    int negative = 0;
    for (size_t k = 0; k < static_cast<size_t>(values("left_EnvN")[0]); ++k) {
        // With /ABS=0 troughs keep their negative sign, and a negative level has no logarithm, so
        // its dB value is NaN. Half of the roughly 200 extrema are troughs, which gives the 100
        // expected below.
        if (pa[k] < 0) {
            ++negative;
            EXPECT_TRUE(std::isnan(dB[k]));
        }
    }
    EXPECT_NEAR(negative, 100, 2);
}

TEST_F(CrossingEnvelope, BudgetBelowOneHertzKeepsTwoRows) {
    // /CF=0.5 gives no whole cycle: the budget is its floor of 2 rows, the
    // search overflows into the last row, which ends NaN.
    ok("Orvo_CrossingEnvelope/CF=0.5/PA/XN/TR=0 left\n"
       "Variable r = DimSize(left_EnvPa, 0)");
    EXPECT_EQ(var("r"), 2);
    auto pa = values("left_EnvPa");
    // Only one of the two rows counts as valid, so a budget of 2 yields a single level.
    EXPECT_EQ(values("left_EnvN")[0], 1);
    EXPECT_TRUE(std::isfinite(pa[0]));
    EXPECT_TRUE(std::isnan(pa[1]));
}

TEST_F(CrossingEnvelope, ResultCodes) {
    // Each wave breaks one condition: dbl and cfsFloat have the wrong precision, slow a 1 s sample
    // interval, backwards a negative one, shifted another start than left, short fewer rows, wide
    // a second column, and cfs3 three frequencies for a two-column signal.
    ok("Make/O/D/N=4800 dbl = left\nSetScale/P x 0, 1/48000, dbl\n"
       "Duplicate/O left, slow\nSetScale/P x 0, 1, slow\n"
       "Duplicate/O left, backwards\nSetScale/P x 0, -1/48000, backwards\n"
       "Duplicate/O right, shifted\nSetScale/P x 0.6, 1/48000, shifted\n"
       "Make/O/N=100 short = 0\nSetScale/P x 0.5, 1/48000, short\n"
       "Make/O/N=(4800, 2) wide = 0\nSetScale/P x 0.5, 1/48000, wide\n"
       "Make/O/N=2 cfsFloat = 100\nMake/O/D/N=3 cfs3 = 100\n");
    // Different causes can share a code: 10010 covers both waves of unequal length and ranges of
    // unequal length (101 against 201 rows), and 10008 covers an output named like an input as
    // well as two outputs with one name.
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_CrossingEnvelope/CF=1000 left", 10022},
        {"Orvo_CrossingEnvelope/CF=1000/PA dbl", 10002},
        {"Orvo_CrossingEnvelope/CF=1000/PA slow", 10004},
        {"Orvo_CrossingEnvelope/CF=1000/PA backwards", 10004},
        {"Orvo_CrossingEnvelope/CF=1000/PA left, shifted", 10011},
        {"Orvo_CrossingEnvelope/CF=1000/PA left, short", 10010},
        {"Orvo_CrossingEnvelope/CF=1000/PA wide, right", 10009},
        {"Orvo_CrossingEnvelope/CF=1000/PA left[0, 100], right[0, 200]", 10010},
        {"Orvo_CrossingEnvelope/CFS=cfs3/PA sig", 10021},
        {"Orvo_CrossingEnvelope/CFS=cfsFloat/PA sig", 10003},
        {"Orvo_CrossingEnvelope/CF=(Inf)/PA left", 10024},
        {"Orvo_CrossingEnvelope/CF=(NaN)/PA left", 10024},
        {"Orvo_CrossingEnvelope/CF=-5/PA left", 10024},
        {"Orvo_CrossingEnvelope/PA=left left", 10008},
        {"Orvo_CrossingEnvelope/PA=right left, right", 10008},
        {"Orvo_CrossingEnvelope/PA=a/DB=a left", 10008},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command), c.code) << c.command;
    // The refused calls left the inputs as they were.
    ok("Make/O/N=4800 l0 = sig[p][0]\nMake/O/N=4800 r0 = sig[p][1]");
    // This matters most for the commands that name left or right as their own output: they have to
    // be refused before anything is written.
    EXPECT_EQ(values("left"), values("l0"));
    EXPECT_EQ(values("right"), values("r0"));
    // An infinite entry of /CFS does not set the budget; both flags print the notice.
    ok("Orvo_CrossingEnvelope/CF=5/CFS=cfInf/PA/XN/TR=0 sig\nVariable r = DimSize(sig_EnvPa, 0)");
    // The 300 rows follow from the 1000 Hz entry of cfInf, which shows that neither the infinite
    // entry nor /CF=5 was used.
    EXPECT_EQ(var("r"), 300);
    EXPECT_NE(history().find("Orvo_CrossingEnvelope: /F flag overridden by /CFs flag."), std::string::npos);
}

// An output column is the values of its runs, then NaN to the last row,
// whether the stores go through the caches or past them, wherever the column
// and its runs start.
TEST(EnvelopeColumn, RunsThenNaNStreamedOrNot) {
    // Every staged value is distinct and positive, so a value copied from the wrong place shows,
    // and none can be mistaken for the -1 that marks untouched memory.
    std::vector<float> stage(40);
    for (size_t i = 0; i < stage.size(); ++i) stage[i] = static_cast<float>(i) + 0.5f;
    struct Case {
        // Elements by which the column is shifted into the buffer, to vary its alignment.
        int64_t start;
        // Each run is an offset into the stage and a length: {20, 9} copies elements 20 to 28.
        // Runs are joined in list order, which need not be the order of their offsets.
        std::vector<StagedRun> runs;
        // Never less than the summed run lengths. The case with four runs has 3 + 9 + 1 + 10 = 23
        // values in 39 rows, leaving 16 NaN.
        int64_t rows;
    } cases[] = {{0, {}, 1},
                 {0, {{0, 40}}, 40},
                 {1, {{0, 5}}, 8},
                 {3, {{2, 17}}, 33},
                 {2, {}, 21},
                 {0, {{7, 1}}, 2},
                 {1, {{0, 7}}, 7},
                 {5, {{1, 3}, {20, 9}, {4, 1}, {30, 10}}, 39},
                 {2, {{0, 4}, {8, 4}}, 8}};
    for (const Case& c : cases)
        for (bool stream : {false, true}) {
            std::vector<float> expected;
            // The length is added to the pointer, not to the index, because a run may end exactly
            // at the end of the stage, where element 40 does not exist.
            for (const StagedRun& r : c.runs) expected.insert(expected.end(), &stage[r.at], &stage[r.at] + r.n);
            // The furthest column ends at 5 + 39 = 44, so the element checked behind each column
            // still lies inside these 72.
            std::vector<float> out(64 + 8, -1.0f);
            float* to = out.data() + c.start;
            writeEnvelopeColumn(to, stage.data(), c.runs.data(), static_cast<int64_t>(c.runs.size()), c.rows, stream);
            for (int64_t r = 0; r < c.rows; ++r) {
                if (r < static_cast<int64_t>(expected.size())) {
                    EXPECT_EQ(to[r], expected[r]) << r;
                } else {
                    EXPECT_TRUE(std::isnan(to[r])) << r;
                }
            }
            EXPECT_EQ(to[c.rows], -1.0f) << "past the column";
            // With a start of 0 there is no element before the column to look at.
            if (c.start > 0) {
                EXPECT_EQ(to[-1], -1.0f) << "before the column";
            }
        }
}

}  // namespace
}  // namespace orvo::test
