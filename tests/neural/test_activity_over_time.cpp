// Orvo_ActivityOverTime through command scripts: per-cue images on a hand-made
// population of five neurons, time and label edges, folders and their names,
// the single-channel path, peak tables and the refusals.
#include <cmath>
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/neural/neural_fixture.h"

namespace orvo::test {
namespace {

const double kNaN = NAN;

class ActivityOverTimeOp : public NeuralOpTest {
protected:
    void SetUp() override {
        NeuralOpTest::SetUp();
        // Five neurons on five bins over +-1 (step 0.5): bin b drives neuron b
        // alone. Half-maximum labels -0.2 .. 0.2, maximum labels 0.1 above.
        ok("Make/O/N=(5, 5) nr\nnr = p == q ? 1 : 0\nSetScale/P x -1, 0.5, nr");
        ok("Make/O/N=(5, 2) hm\nhm = -0.2 + 0.1 * p + 0.1 * q");
    }
};

// Cues at IPD 0.5 with weight 10, limit 10 (P = 20): left neuron 3 and right
// neuron 1 grow 10, 20, 30 -> 20, 30 -> 20. The limit is first passed at cue 2.
TEST_F(ActivityOverTimeOp, ImagesRowByRow) {
    ok("Make/O xs = {0.1, 0.2, 0.3, 0.4}\nMake/O/N=4 ipds = 0.5\nMake/O/N=4 w = 10\nMake/O ns = {4}");
    ok("Orvo_ActivityOverTime/M/HM/P/ACC/LIM={10, lt}/POP={0} CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}, WTS={w}");
    const std::string left = ":ActivityMaxima:ActivityMaxima_500_Hz_Left";
    const std::string right = ":ActivityMaxima:ActivityMaxima_500_Hz_Right";
    // 4 rows (cues) x 5 columns (neurons): rows before the limit NaN.
    std::vector<double> l(20, kNaN), r(20, kNaN);
    for (int k = 2; k < 4; ++k) {
        for (int j = 0; j < 5; ++j) l[j * 4 + k] = r[j * 4 + k] = 0;
        l[3 * 4 + k] = 20;
        r[1 * 4 + k] = 20;
    }
    expectValues(left, l);
    expectValues(right, r);
    // Half-maximal rows from the folded copies: 20 about 20 gives 0.
    std::vector<double> h(20, kNaN);
    for (int k = 2; k < 4; ++k)
        for (int j = 0; j < 5; ++j) h[j * 4 + k] = 0;
    expectValues(":ActivityHalfMaxima:ActivityHalfMaxima_500_Hz_Left", h);
    EXPECT_FLOAT_EQ(values("lt")[0], 0.2f);
    // Rows: from the first cue time in steps of span/n; columns by the maximum labels.
    EXPECT_NEAR(num("DimOffset(" + left + ", 0)"), 0.1, 1e-7);
    EXPECT_NEAR(num("DimDelta(" + left + ", 0)"), 0.3 / 4, 1e-7);
    EXPECT_NEAR(num("DimOffset(" + left + ", 1)"), -0.1, 1e-7);
    EXPECT_NEAR(num("DimDelta(" + left + ", 1)"), 0.1, 1e-7);
    EXPECT_NEAR(num("DimOffset(" + right + ", 1)"), 0.1, 1e-7);
    EXPECT_NEAR(num("DimDelta(" + right + ", 1)"), -0.1, 1e-7);
    // Peak tables, 4 cues x 1 channel x 2 sides x 2 (location, activity), every used cue.
    expectValues("MaximalActivityPoints", {0.2, 0.2, 0.2, 0.2, -0.0, -0.0, -0.0, -0.0, 10, 20, 20, 20, 10, 20, 20, 20});
    // Accruals: cue 2 scaled by 2/3 at cue 3.
    expectValues("ActivityAccrual", {kNaN, kNaN, 20 * 2 / 3.0, 20, kNaN, kNaN, 20 * 2 / 3.0, 20});
    EXPECT_EQ(str("S_Mflag"), "ActivityMaxima");
    EXPECT_EQ(str("S_PflagM"), "MaximalActivityPoints");
    EXPECT_EQ(var("V_FreqAvgLimit"), 20);
}

TEST_F(ActivityOverTimeOp, PeaksOnTheOutermostNeuronsAreNotRecorded) {
    ok("Make/O xs = {0.1, 0.2}\nMake/O ipds = {1, 0}\nMake/O ns = {2}");
    ok("Orvo_ActivityOverTime/P CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    // Cue 0 drives left neuron 4 and right neuron 0: both outermost.
    // Cue 1 drives neuron 2 on both sides; ties keep the first largest: neuron 2
    // on the left, neuron 0 (outermost again) on the right.
    expectValues("MaximalActivityPoints", {kNaN, 0.1, kNaN, kNaN, kNaN, 1, kNaN, kNaN});
}

TEST_F(ActivityOverTimeOp, TimeEdges) {
    struct Case {
        std::vector<double> times, edges;
    } cases[] = {
        {{0.1, 0.2, 0.3}, {0.075, 0.15, 0.25, 0.3}},
        {{0.1, 0.2, 0.2, 0.4}, {0.075, 0.15, 0.2, 0.3, 0.4}},
        {{0.1, 0.2, 0.2, 0.2, 0.5}, {0.075, 0.15, 0.2 - 0.05 / 1.5, 0.2 - 0.05 / 3, 0.35, 0.5}},
        // A step back in time: midpoints 0.2, 0.25, 0.225 and the last 0.25; the
        // run from edge 2 on is spread over (0.2, 0.25]: 0.2125, 0.225, 0.2375.
        {{0.1, 0.3, 0.2, 0.25}, {0.05, 0.2, 0.2125, 0.225, 0.2375}},
    };
    for (auto& c : cases) {
        std::string list;
        for (double t : c.times) list += (list.empty() ? "" : ", ") + std::to_string(t);
        ok("Make/O xs = {" + list + "}\nMake/O/N=(" + std::to_string(c.times.size()) + ") ipds = 0\nMake/O ns = {" +
           std::to_string(c.times.size()) + "}");
        ok("Orvo_ActivityOverTime/X CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}");
        auto e = values(":XEdges:XEdges_500_Hz");
        ASSERT_EQ(e.size(), c.edges.size()) << list;
        for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], c.edges[i], 1e-6) << list << " edge " << i;
    }
}

TEST_F(ActivityOverTimeOp, LabelEdgesAndTheirUnits) {
    ok("Make/O xs = {0.1, 0.2}\nMake/O/N=2 ipds = 0\nMake/O ns = {2}");
    ok("Orvo_ActivityOverTime/Y CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    // Half-maximum labels -0.2 .. 0.2 in steps of 0.1.
    expectValues(":YEdges:HalfMaxLabels_500_Hz_Left", {-0.225, -0.15, -0.05, 0.05, 0.15, 0.2});
    expectValues(":YEdges:HalfMaxLabels_500_Hz_Right", {0.225, 0.15, 0.05, -0.05, -0.15, -0.2});
    expectValues(":YEdges:MaxLabels_500_Hz_Left", {-0.125, -0.05, 0.05, 0.15, 0.25, 0.3});
    EXPECT_EQ(str("S_YflagHM"), "HalfMaxLabels");
    EXPECT_EQ(str("S_YflagM"), "MaxLabels");
    ok("t_str = WaveUnits(:YEdges:MaxLabels_500_Hz_Left, 0)");
    EXPECT_EQ(str("t_str"), "cycles");
    // As ITDs: divided by the centre frequency, in seconds.
    ok("Orvo_ActivityOverTime/Y=\"itd\"/ITD CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    expectValues(":itd:HalfMaxLabels_500_Hz_Left", {-0.225 / 500, -0.15 / 500, -0.05 / 500, 0.05 / 500, 0.15 / 500,
                                                     0.2 / 500});
    ok("t_str = WaveUnits(:itd:HalfMaxLabels_500_Hz_Left, 0)");
    EXPECT_EQ(str("t_str"), "s");
}

TEST_F(ActivityOverTimeOp, FoldersNamesAndChannels) {
    ok("Make/O/D cfs = {500, 1000, 2000}\nMake/O/N=(4, 3) xs, ipds\nxs = 0.1 * (p + 1)\nipds = 0.5\n"
       "Make/O ns = {4, 1, 0}");
    // A wave already named like the folder: the alert, no maximal images.
    ok("Make/O ActivityMaxima");
    host->clearHistory();
    ok("Orvo_ActivityOverTime/M/HM=\"\"/X=\"times\" CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].message,
              "Datafolder ActivityMaxima passed using the /M flag (or default 'ActivityMaxima') is already the name of "
              "a Igor wave. ");
    EXPECT_EQ(str("S_Mflag"), "");
    // An empty name keeps the default; channels with fewer than two cues get nothing.
    EXPECT_NE(host->wave(":ActivityHalfMaxima:ActivityHalfMaxima_500_Hz_Left"), nullptr);
    EXPECT_EQ(host->wave(":ActivityHalfMaxima:ActivityHalfMaxima_1000_Hz_Left"), nullptr);
    EXPECT_EQ(host->wave(":ActivityHalfMaxima:ActivityHalfMaxima_2000_Hz_Left"), nullptr);
    EXPECT_NE(host->wave(":times:times_500_Hz"), nullptr);
    EXPECT_EQ(host->wave(":times:times_1000_Hz"), nullptr);
    // Two centre frequencies printed alike would share their waves: refused, nothing made.
    ok("Make/O/D cfs = {500.2, 500.4, 2000}\nns = 4");
    host->clearHistory();
    ok("Orvo_ActivityOverTime/M=\"alike\" CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->wave(":alike:alike_2000_Hz_Left"), nullptr);
    // With ENV= the default names gain "Envelope".
    ok("Make/O/D cfs = {500, 1000, 2000}\nMake/O wd = {1, 1, 1}");
    ok("Orvo_ActivityOverTime/M/P/Q CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}, ENV={wd}");
    EXPECT_NE(host->wave(":EnvelopeActivityMaxima:EnvelopeActivityMaxima_500_Hz_Left"), nullptr);
    EXPECT_NE(host->wave("EnvelopeMaximalActivityPoints"), nullptr);
    ok("t_str = WaveUnits(:EnvelopeActivityMaxima:EnvelopeActivityMaxima_500_Hz_Left, -1)");
    EXPECT_EQ(str("t_str"), "envelope activity");
}

TEST_F(ActivityOverTimeOp, AlertsAndCodes) {
    ok("Make/O xs = {0.1, 0.2}\nMake/O/N=2 ipds = 0\nMake/O ns = {2}\nMake/O/N=(2, 2) xs2\nMake/O ns2 = {2, 2}");
    ok("Make/O/N=(6, 5) even\nSetScale/P x -1.25, 0.5, even");
    const std::vector<CallCase> cases = {
        {"Orvo_ActivityOverTime CF=500, XSNS={xs, ns}", 0,
         "Operation must include the 'IPD=' and/or 'ILD=' keyword in addition to the 'XsNs=' keyword."},
        {"Orvo_ActivityOverTime CF=500, IPD={ipds, nr, hm}", 0,
         "Operation must include the 'XsNs=' keyword together with the 'IPD=' and/or 'ILD=' keywords."},
        {"Orvo_ActivityOverTime XSNS={xs, ns}, IPD={ipds, nr, hm}", 549,
         "Center frequencies must be passed to the Orvo_ActivityOverTime operation using the 'CFs=' or 'CF=' "
         "keywords."},
        {"Orvo_ActivityOverTime CF=NaN, XSNS={xs, ns}, IPD={ipds, nr, hm}", 7,
         "Center frequency passed to the Orvo_ActivityOverTime operation using the 'CF=' keyword is not a normal "
         "number."},
        {"Orvo_ActivityOverTime CF=0.5, XSNS={xs, ns}, IPD={ipds, nr, hm}", 7,
         "Center frequency passed to the Orvo_ActivityOverTime operation using the 'CF=' keyword must be greater "
         "than 1.0 Hz but less than 20,000 Hz."},
        {"Orvo_ActivityOverTime CF=500, XSNS={xs2, ns}, IPD={ipds, nr, hm}", 0,
         "Wave of IPD and/or ILD times passed using the first parameter of the 'XsNs=' keyword should have a number "
         "of columns equal to the number of center frequencies (see 'CFs=' keyword) or one column if the 'CF=' "
         "keyword is used."},
        {"Orvo_ActivityOverTime CF=500, XSNS={xs, ns2}, IPD={ipds, nr, hm}", 0,
         "Wave of cue counts passed using the second parameter of the 'XsNs=' keyword should have a number of ROWS "
         "equal to the number of center frequencies (see 'CFs=' keyword) or one ROW if the 'CF=' keyword is used."},
        {"Orvo_ActivityOverTime CF=500, XSNS={xs, ns}, IPD={xs2, nr, hm}", 0,
         "Wave of IPDs passed using the first parameter of the 'IPD=' keyword should have a number of columns equal "
         "to the number of center frequencies (see 'CFs=' keyword) or one column if the 'CF=' keyword is used"},
        // An even number of bins only warns.
        {"Orvo_ActivityOverTime CF=500, XSNS={xs, ns}, IPD={ipds, even, hm}", 0, nullptr},
        {"Orvo_ActivityOverTime/M={\"xs\"} CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}", 0,
         "Datafolder xs passed using the /M flag (or default 'ActivityMaxima') is already the name of a Igor wave. "},
        {"Orvo_ActivityOverTime/ACC=xs CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}", ORVO_EXCLUSIVE_FLAGS, nullptr},
        {"Orvo_ActivityOverTime/P={a, a} CF=500, XSNS={xs, ns}, IPD={ipds, nr, hm}", ORVO_EXCLUSIVE_FLAGS, nullptr},
    };
    expectCalls("Orvo_ActivityAtTime Warning! ", cases);
    host->clearHistory();
    ok("Orvo_ActivityOverTime CF=500, XSNS={xs, ns}, IPD={ipds, even, hm}");
    EXPECT_NE(history().find("Orvo_ActivityAtTime Warning!  Number of IPD neuron bins (number of rows) passed using "
                             "second parameter of 'IPD=' keyword should be odd.\n"),
              std::string::npos);
    EXPECT_EQ(values("xs"), (std::vector<double>{0.1f, 0.2f}));
}

}  // namespace
}  // namespace orvo::test
