// Orvo_ActivityAtTime through command scripts: a whole run from the neuron
// operations, row scaling and units per cue mode, the limit scaling, the
// windows, and every alert and code as one table of calls.
#include <cmath>
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/neural/neural_fixture.h"

namespace orvo::test {
namespace {

// Tests here make the neuron waves first, then call cues(), then run the operation on both by wave
// name. The neuron operations take the label wave first and the response wave last (hm, mx, nr),
// while IPD= takes the response wave before the labels, {ipds, nr, hm}. The ILD pair il, iln
// follows the same pattern.
class ActivityAtTimeOp : public NeuralOpTest {
protected:
    // Two channels (500 and 1000 Hz) of 60 cue rows, cues 1 ms apart, all
    // carrying one IPD; channel 1 has 30 cues.
    void cues(double ipd) {
        // Row p holds time p + 1 ms, so channel 0 ends at 60 ms and channel 1, counted to 30 by
        // ns, at 30 ms. Rows 30 to 59 of column 1 still hold values, and only the count in ns
        // keeps them out. /O replaces waves of these names, so a call also undoes earlier edits to
        // them.
        ok("Make/O/D cfs = {500, 1000}\nMake/O/N=(60, 2) xs, ipds, ilds\nxs = 0.001 * (p + 1)\nipds = " +
           std::to_string(ipd) + "\nilds = 2\nMake/O ns = {60, 30}");
    }
};

// Every cue at IPD 0.1: the half-maximal peaks lie on the neurons whose
// half-maximum label is 0.1 (left) and -0.1 (right, reported mirrored).
TEST_F(ActivityAtTimeOp, OneIPDEndToEnd) {
    // Without /N the operation makes 501 neurons, the count that the search for the peak and the
    // image size below rely on.
    ok("Orvo_NeuronsIPD hm, mx, nr");
    cues(0.1);
    ok("Orvo_ActivityAtTime/M/HM/P/ACC/LIM={20, lt} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    // The limit of 20 is doubled when CPC is left at its default: 2 * 20 = 40.
    EXPECT_EQ(var("V_FreqAvgLimit"), 40);
    auto hmPoints = values("HalfmaximalActivityPoints");
    // Eight values are 2 channels by 2 sides by 2 quantities, stored with the channel running
    // fastest: index = channel + 2 * side + 4 * quantity. Quantity 0 is the position and 1 the
    // activity, so index 2 is the right-hand position of channel 0 and index 4 its left-hand
    // activity.
    ASSERT_EQ(hmPoints.size(), 8u);
    EXPECT_NEAR(hmPoints[0], 0.1, 4e-4);   // channel 0, left
    EXPECT_NEAR(hmPoints[2], 0.1, 4e-4);   // channel 0, right
    // The left population's peak neuron answers 0.1 with the value v of its
    // curve at the cue's bin: the limit is first passed at cue k with
    // (k + 1) v > 40, and the limit time is that of cue k - 1.
    const double bin = std::floor((0.1 + 1.25) / 0.005 + 0.5);
    // The row nearest to IPD 0.1 is (0.1 + 1.25) / 0.005 = 270; adding 0.5 before floor keeps a
    // quotient just under 270 from dropping to row 269. The loop then takes the largest response
    // in that row over the 501 neurons.
    double v = 0;
    for (int j = 0; j < 501; ++j) v = std::max(v, num("nr[" + std::to_string(int(bin)) + "][" + std::to_string(j) + "]"));
    // Since the cues are identical, the sum after n of them is n * v. With v = 0.9, for example,
    // 44 cues give 39.6 and 45 give 40.5, so k stops at 44; cue k - 1 = 43 lies at 0.044 s, which
    // is 0.001 * k.
    int k = 0;
    while ((k + 1) * v <= 40) ++k;
    // The limit has to fall inside channel 0's 60 cues. With a larger k the accrual checks below
    // would index past column 0 into channel 1.
    ASSERT_LT(k, 60);
    EXPECT_FLOAT_EQ(values("lt")[0], 0.001f * float(k));
    EXPECT_FLOAT_EQ(var("V_FreqMaxLimitTime"), 0.001f * float(k));
    // Channel 1 never reached the limit: its time follows its last cue.
    EXPECT_FLOAT_EQ(values("lt")[1], 0.03f);
    // Index 4 is the left activity of channel 0. It is the limit itself, 40, and not the sum k * v
    // reached just before it.
    auto mPoints = values("MaximalActivityPoints");
    EXPECT_FLOAT_EQ(mPoints[4], 40);   // activity at the limit
    // Accruals: the last cue holds the limit, each earlier limited cue the
    // limit in the final scale, cues before the limit NaN.
    auto acc = values("Accruals");
    // Column 0 fills the first 60 values, so index 59 is channel 0's last cue. Cue k is the first
    // at which the limit applies, which makes k - 1 the last NaN row and k the first finite one.
    EXPECT_FLOAT_EQ(acc[59], 40);
    EXPECT_TRUE(std::isnan(acc[k - 1]));
    EXPECT_GT(acc[k], 0);
    EXPECT_LT(acc[k], acc[59]);
    // Flags given without wave names use default names, and these strings report them. Joining
    // four strings checks them in one evaluation by the host.
    EXPECT_EQ(text("S_MflagLeft + \",\" + S_HMflagRight + \",\" + S_PflagHM + \",\" + S_ACCflag"),
              "MaximalActivity_Left,HalfmaximalActivity_Right,HalfmaximalActivityPoints,Accruals");
    // Images: column 0 of the left image is the left population, the right
    // image the right population in reverse order.
    EXPECT_EQ(num("DimSize(MaximalActivity_Left, 0) * 100 + DimSize(MaximalActivity_Left, 1)"), 501 * 100 + 2);
    // Row 500 is the last of 501, which the reversal maps to neuron 0 of the right population.
    // Index 6 is channel 0 + 2 * 1 for the right side + 4 * 1 for activity.
    EXPECT_FLOAT_EQ(num("MaximalActivity_Right[500][0]"), mPoints[6]);   // right, channel 0
}

// Checks the row axis of the images for the cue combinations, then the forms of /ITD. /N={11, 21}
// gives 11 neurons and 21 bins, so a neuron axis has 10 steps: 0.4 / 10 = 0.04 cycles for IPD and
// 48 / 10 = 4.8 dB for ILD.
TEST_F(ActivityAtTimeOp, RowScalingAndUnitsPerCueMode) {
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr\nOrvo_NeuronsILD/N={11, 21} il, iln");
    cues(0.1);
    struct Case {
        const char* keywords;
        const char* flags;
        const char* units;
        // In the default IPD cases the two sides are shifted in opposite directions. The left axis
        // runs from -0.0297 to 0.3703 and the right from -0.3703 to 0.0297, mirror images about
        // zero. With /MOP={1}, ILD alone or /ITD, both sides start at the same offset.
        double delta, leftOffset, rightOffset;
    } cases[] = {
        {"IPD={ipds, nr, hm}", "", "cycles", 0.04, -0.2 + 0.17025132, -(0.2 + 0.17025132)},
        {"IPD={ipds, nr, hm}", "/MOP={1}", "cycles", 0.04, -0.2, -0.2},
        {"IPD={ipds, nr, hm}, ILD={ilds, iln, il}", "", "cycles_dB", 0.04, -0.2 + 0.17025132, -(0.2 + 0.17025132)},
        {"ILD={ilds, iln, il}", "", "dB", 4.8, -24, -24},
        {"IPD={ipds, nr, hm}", "/ITD={201, 0.001}", "s", 1e-5, -0.001, -0.001},
        {"IPD={ipds, nr, hm}, ILD={ilds, iln, il}", "/ITD", "s_dB", 3e-6, -0.0015, -0.0015},
    };
    for (auto& c : cases) {
        ok(std::string("Orvo_ActivityAtTime/M ") + c.flags + " CFS=cfs, XSNS={xs, ns}, " + c.keywords);
        EXPECT_EQ(text("WaveUnits(MaximalActivity_Left, 0)"), c.units) << c.keywords << c.flags;
        // The tolerance is relative because the steps range from 3e-6 to 4.8; an absolute 1e-6
        // would be a third of the smallest one.
        EXPECT_NEAR(num("DimDelta(MaximalActivity_Left, 0)"), c.delta, 1e-6 * std::fabs(c.delta)) << c.flags;
        EXPECT_NEAR(num("DimOffset(MaximalActivity_Left, 0)"), c.leftOffset, 1e-6) << c.keywords << c.flags;
        EXPECT_NEAR(num("DimOffset(MaximalActivity_Right, 0)"), c.rightOffset, 1e-6) << c.keywords << c.flags;
        // Dimension 1 holds the channels, in Hz, and -1 asks for the units of the data values; the
        // two strings are joined without a separator.
        EXPECT_EQ(text("WaveUnits(MaximalActivity_Left, 1) + WaveUnits(MaximalActivity_Left, -1)"),
                  "Hzcarrier activity");
    }
    // ITD axis: 201 rows with a step of 1e-5 s; 0.125 s steps over +-0.5 s give 8 rows.
    ok("Orvo_ActivityAtTime/M/ITD={201, 0.001} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_EQ(num("DimSize(MaximalActivity_Left, 0)"), 201);
    // The first value acts here as a step instead of a row count. The span of 1 s divided by 0.125
    // s gives 8 rows, with no extra row for the far end.
    ok("Orvo_ActivityAtTime/M/ITD={0.125, 0.5} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_EQ(num("DimSize(MaximalActivity_Left, 0)"), 8);
    // A first value of 0 turns the time axis off, so the rows go back to the neurons' own axis in
    // cycles.
    ok("Orvo_ActivityAtTime/M/ITD={0, 0.001} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_EQ(text("WaveUnits(MaximalActivity_Left, 0)"), "cycles");
    // A step as large as the axis gives two rows, not none.
    ok("Orvo_ActivityAtTime/M/ITD={0.001, 0.001} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_EQ(num("DimSize(MaximalActivity_Left, 0)"), 2);
    // Statistics mode 2: a second layer.
    ok("Orvo_ActivityAtTime/M/STAT=2 CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_EQ(num("DimSize(MaximalActivity_Left, 2)"), 2);
}

TEST_F(ActivityAtTimeOp, EnvelopeNamesAndUnits) {
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr");
    cues(0.1);
    ok("Make/O wd = {1, 1}");
    ok("Orvo_ActivityAtTime/M/HM/P/ACC CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}, ENV={wd}");
    // With ENV= the default names gain the prefix Envelope. /M, /HM and /P make two waves apiece
    // and /ACC one, hence seven names.
    for (const char* w : {"EnvelopeMaximalActivity_Left", "EnvelopeMaximalActivity_Right",
                          "EnvelopeHalfmaximalActivity_Left", "EnvelopeHalfmaximalActivity_Right",
                          "EnvelopeHalfmaximalActivityPoints", "EnvelopeMaximalActivityPoints", "EnvelopeAccruals"})
        EXPECT_NE(host->wave(w), nullptr) << w;
    EXPECT_EQ(text("WaveUnits(EnvelopeMaximalActivity_Left, -1)"), "envelope activity");
}

// CPC 2: P = A times the mean over channels of c/((t1 - t0) cf): 60 cues over
// 59 ms at 500 Hz, 30 over 29 ms at 1000 Hz.
TEST_F(ActivityAtTimeOp, LimitScaledByCuesPerCycle) {
    // Uses a different cue count and centre frequency per channel, so a limit that ignored either
    // one would not match.
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr");
    cues(0.1);
    ok("Orvo_ActivityAtTime/CPC=2/LIM={10, lt, sl} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    // Sixty cues 1 ms apart span 59 intervals, not 60. So w0 = 60 / 29.5 = 2.034 and w1 = 30 / 29
    // = 1.034, giving limits of 20.34 and 10.34 in sl and their mean, 15.34, in V_FreqAvgLimit.
    const double w0 = 60 / (0.059 * 500), w1 = 30 / (0.029 * 1000);
    EXPECT_NEAR(var("V_FreqAvgLimit"), 10 * (w0 + w1) / 2, 1e-4);
    auto sl = values("sl");
    EXPECT_NEAR(sl[0], 10 * w0, 1e-4);
    EXPECT_NEAR(sl[1], 10 * w1, 1e-4);
    // Limit values: 2A with CPC 1; negative or 0 give 0.1, above 1000 gives 1000, NaN the default.
    struct Case {
        const char* lim;
        // The expected limit after clamping and doubling: -3 becomes 0.1 and then 0.2, 5000
        // becomes 1000 and then 2000, and NaN falls back to 20 and then 40.
        double P;
    } cases[] = {{"5", 10}, {"-3", 0.2}, {"0", 0.2}, {"5000", 2000}, {"NaN", 40}};
    for (auto& c : cases) {
        ok(std::string("Orvo_ActivityAtTime/LIM=") + c.lim + " CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
        EXPECT_NEAR(var("V_FreqAvgLimit"), c.P, 1e-6) << c.lim;
    }
    // One cue per channel: no span, no limit to scale: stopped.
    ok("ns = 1");
    // Clearing first makes the alert count below belong to this call alone. With a single cue the
    // first and last times coincide, so the span in the divisor of the scaling is zero.
    host->clearHistory();
    ok("Orvo_ActivityAtTime/CPC=2/M CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_EQ(host->alerts().size(), 1u);
}

TEST_F(ActivityAtTimeOp, ChannelAndTimeWindows) {
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr");
    cues(0.1);
    ok("Make/O wd = {1, 1}");
    struct Case {
        const char* flags;
        // Whether the channel at 500 Hz (ch0) and the one at 1000 Hz (ch1) lie inside the window.
        // Reversed ends are put in order, so {2000, 700} means 700 to 2000 and keeps just channel
        // 1; a NaN end leaves that side open.
        bool ch0, ch1;
    } cases[] = {
        {"/F=600", true, false},                 // a single value is the high end
        {"/F={2000, 700}", false, true},
        {"/F={NaN, 700}", true, false},
        {"/F=600 ", true, false},
    };
    for (auto& c : cases) {
        ok(std::string("Orvo_ActivityAtTime/M") + c.flags + " CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
        // A channel outside the window is left as NaN in the image, so its first row is enough to
        // tell whether it was used.
        EXPECT_EQ(!std::isnan(num("MaximalActivity_Left[0][0]")), c.ch0) << c.flags;
        EXPECT_EQ(!std::isnan(num("MaximalActivity_Left[0][1]")), c.ch1) << c.flags;
    }
    // The default window holds the first and last centre frequencies however they round.
    ok("Make/O/D cfs = {500.2, 1000.7}");
    ok("Orvo_ActivityAtTime/M CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_FALSE(std::isnan(num("MaximalActivity_Left[0][0]")));
    EXPECT_FALSE(std::isnan(num("MaximalActivity_Left[0][1]")));
    // Puts the centre frequencies back to the values cues() gave them, because the runs that
    // follow share this wave.
    ok("Make/O/D cfs = {500, 1000}");
    // With ENV= a single value is the low end.
    ok("Orvo_ActivityAtTime/M/F=600/Q CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}, ENV={wd}");
    // The same /F=600 that kept the 500 Hz channel above now drops it and keeps 1000 Hz.
    EXPECT_TRUE(std::isnan(num("EnvelopeMaximalActivity_Left[0][0]")));
    EXPECT_FALSE(std::isnan(num("EnvelopeMaximalActivity_Left[0][1]")));
    // /T=0.005 keeps the cues at or before 5 ms: the limit time follows them.
    ok("Orvo_ActivityAtTime/T=0.005/LIM={20, lt} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    // Five cues do not reach the limit, so the time reported is that of the last cue in the
    // window.
    EXPECT_FLOAT_EQ(values("lt")[0], 0.005f);
    // Reversed ends again: the window is 2.5 to 10.5 ms, whose last cue is row 9 at 10 ms.
    ok("Orvo_ActivityAtTime/T={0.0105, 0.0025}/LIM={20, lt} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}");
    EXPECT_FLOAT_EQ(values("lt")[0], 0.01f);
}

// The neuron operations' own axes pass the symmetry test whatever their rounding.
TEST_F(ActivityAtTimeOp, AxesOfTheNeuronOperationsAreAccepted) {
    cues(0.1);
    // The bin counts 99, 999 and 101 give steps that need not be exact in floating point, so first
    // and last axis values may differ slightly in size. An exact comparison of the two ends could
    // then refuse the operations' own output.
    for (const char* flags : {"/R=1/N={501, 99}", "/R=0.5/N={11, 999}", "/N={11, 101}/SL=0.3"}) {
        ok(std::string("Orvo_NeuronsIPD") + flags + " hm, mx, nr");
        // Both neuron operations get the same flags, since the two response waves must agree in
        // rows and columns and their labels in shift.
        ok(std::string("Orvo_NeuronsILD") + flags + " il, iln");
        host->clearHistory();
        ok("Orvo_ActivityAtTime/M CFS=cfs, XSNS={xs, ns}, ILD={ilds, iln, il, 0}, IPD={ipds, nr, hm}");
        // The alert text in the message is evaluated only if the expectation fails, so the first
        // element is not read from an empty list.
        EXPECT_TRUE(host->alerts().empty()) << flags << ": " << host->alerts()[0].message;
        EXPECT_FALSE(std::isnan(num("MaximalActivity_Left[0][0]"))) << flags;
    }
}

TEST_F(ActivityAtTimeOp, DestinationsOnInputsOrOnEachOtherAreRefused) {
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr");
    cues(0.1);
    const auto before = values("xs");
    // The clashes, in order: an image on the cue times, two images on one name, accruals on the
    // default name of the left image, limit times on the label wave, and last weights on the
    // neuron wave.
    for (const char* c : {"Orvo_ActivityAtTime/M={xs, r} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}",
                          "Orvo_ActivityAtTime/M={a, a} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}",
                          "Orvo_ActivityAtTime/M/ACC=MaximalActivity_Left CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}",
                          "Orvo_ActivityAtTime/LIM={20, hm} CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}",
                          "Orvo_ActivityAtTime CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}, WTS={xs, nr}"}) {
        EXPECT_EQ(run(c), ORVO_EXCLUSIVE_FLAGS) << c;
        // The refusal has to come before any destination is made; a wave left behind by one call
        // would also fail this check for the next.
        EXPECT_EQ(host->wave("a"), nullptr) << c;
        EXPECT_EQ(host->wave("MaximalActivity_Left"), nullptr) << c;
    }
    // The first call names xs as an image destination and the last as its weights, so its contents
    // must survive the refusals.
    EXPECT_EQ(values("xs"), before);
}

TEST_F(ActivityAtTimeOp, AlertsAndCodes) {
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr\nOrvo_NeuronsILD/N={11, 21} il, iln");
    // /SL moves the ILD labels off zero while the IPD labels stay centred, the mismatch that stops
    // one of the calls below.
    ok("Orvo_NeuronsILD/N={11, 21}/SL=0.5 ils, ilns");
    cues(0.1);
    // Each of these waves is meant to break one rule against the 60 by 2 cues: xs3 and ns3 have
    // three channels, ipd1 has a single row, and ipd59 is one row short.
    ok("Make/O/N=(60, 3) xs3\nMake/O ns3 = {1, 2, 3}\nMake/O/N=(1, 2) ipd1\nMake/O/N=(59, 2) ipd59");
    // The 21 by 11 neuron wave is the valid shape. The skew axis runs from -1 to 0.8 and is not
    // symmetric; flat runs from 1 to -1, symmetric but with a negative step, and is refused too.
    // r23 is odd and symmetric, -1.1 to 1.1, so it passes those checks and fails only on its row
    // count against the IPD neurons.
    ok("Make/O/N=(21, 2) n2\nMake/O/N=(21, 4) n4\nMake/O/N=(2, 11) b2\nMake/O/N=(20, 11) b20\nMake/O/N=(21, 11) "
       "skew\nSetScale/P x -1, 0.09, skew\nMake/O/N=(21, 11) flat\nSetScale/P x 1, -0.1, flat\nMake/O/N=7 h7\nMake/O/N=(23, 11) r23\nSetScale/P x -1.1, 0.1, r23");
    ok("Make/O/N=(59, 2) w59\nMake/O/N=(60, 3) w3c\nMake/O/N=(60, 2, 3) w3l\nMake/O wd3 = {1, 1, 1}");
    // These two have the wrong precision but valid shapes: cue values must be single precision and
    // centre frequencies double.
    ok("Make/O/N=(60, 2) ipdd\nRedimension/D ipdd\nMake/O cff = {500, 1000}");
    const std::string cue = " CFS=cfs, XSNS={xs, ns}";
    // Code 0 with an alert covers calls that stop as well as calls that warn and go on, such as
    // /STAT with /AVG. A nonzero code mostly comes without an alert; the absent CFS= gives both.
    // Alert texts are compared whole, so their spelling must match the operation's exactly.
    const std::vector<CallCase> cases = {
        {"Orvo_ActivityAtTime CFS=cfs, XSNS={xs, ns}", 0,
         "Operation must include the 'IPD=' or 'ILD=' keyword, along with the 'XsNs=' keyword."},
        {"Orvo_ActivityAtTime CFS=cfs, IPD={ipds, nr, hm}", 0,
         "Operation must include the 'XsNs=' keyword together with the 'IPD=' or 'ILD=' keywords."},
        {"Orvo_ActivityAtTime XSNS={xs, ns}, IPD={ipds, nr, hm}", 549,
         "Center frequencies must be passed to the Orvo_ActivityAtTime operation using the 'CFs=' keyword."},
        {"Orvo_ActivityAtTime CFS=cff, XSNS={xs, ns}, IPD={ipds, nr, hm}", ORVO_NEED_FP64, nullptr},
        {"Orvo_ActivityAtTime CFS=nothing, XSNS={xs, ns}, IPD={ipds, nr, hm}", 2, nullptr},
        {"Orvo_ActivityAtTime CFS=cfs, XSNS={xs3, ns}, IPD={ipds, nr, hm}", 0,
         "Wave of IPD and/or ILD times passed using the first parameter of the 'XsNs=' keyword should have a number "
         "of columns equal to the number of center frequencies (see 'CFs=' keyword)"},
        {"Orvo_ActivityAtTime CFS=cfs, XSNS={xs, ns3}, IPD={ipds, nr, hm}", 0,
         "Number of carrier cues (number of rows) passed by the second parameter of the 'XsNs=' keyword should "
         "equal the number of center frequencies (see CFs= keyword)"},
        {"Orvo_ActivityAtTime" + cue + ", IPD", 0, "'IPD=' keyword used without passing IPD={IPDs,,,} wave."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipdd, nr, hm}", ORVO_NEED_FP32, nullptr},
        {"Orvo_ActivityAtTime" + cue + ", IPD={xs3, nr, hm}", 0,
         "Wave of IPDs passed by the first parameter of the 'IPD=' keyword should have a number of columns equal to "
         "the number of center frequencies (see 'CFs=' keyword)"},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipd1, nr, hm}", 0,
         "Wave of IPDs passed by the first parameter of the 'IPD=' keyword should have at least 2 values (rows)."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipd59, nr, hm}", 0,
         "Wave of IPDs passed by the first parameter of the 'IPD=' keyword should have the same number of rows as Xs "
         "passed using the 'XsNs=' keyword (and ILDs if passed using the 'ILD=' keyword)."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, n2, hm}", 0,
         "Number of IPD neurons (number of columns) passed using second parameter of 'IPD=' keyword should be at "
         "least 3 (closer to at least 501)."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, n4, hm}", 0,
         "Number of IPD neurons (number of columns) passed using second parameter of 'IPD=' keyword should be odd."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, b2, hm}", 0,
         "Number of IPD neuron bins (number of rows) passed using second parameter of 'IPD=' keyword should must be "
         "at least 3."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, b20, hm}", 0,
         "Number of IPD neuron bins (number of rows) passed using second parameter of 'IPD=' keyword should be odd."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, skew, hm}", 0,
         "IPD neuron rows ('IPD=' keyword) must be symmetrically scaled, so that the first and last x-scale values "
         "differ only in their signs. That is, so -DimOffset(IPDneurons,0) == "
         "DimSize(IPDneurons,0)*DimDelta(IPDneurons,0)+DimOffset(IPDneurons,0)"},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, flat, hm}", 0,
         "IPD neuron rows ('IPD=' keyword) must be symmetrically scaled, so that the first and last x-scale values "
         "differ only in their signs. That is, so -DimOffset(IPDneurons,0) == "
         "DimSize(IPDneurons,0)*DimDelta(IPDneurons,0)+DimOffset(IPDneurons,0)"},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, h7}", 0,
         "Number of IPD neuron 'labels' (rows) passed using third paramenter of the 'IPD=' keyword must equal the "
         "number of IPD neurons (columns) passed using first paramenter."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, hm}, ILD={ilds, n4, il}", 0,
         "Waves of IPD and ILD neurons passed using the 'IPD=' and 'ILD=' keywords must have the same number of "
         "columns."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, hm}, ILD={ilds, r23, il}", 0,
         "Waves of IPD and ILD neurons passed using the 'IPD=' and 'ILD=' keywords must have the same number of "
         "rows."},
        {"Orvo_ActivityAtTime" + cue + ", ILD={ilds, iln, h7}", 0,
         "Number of ILD neuron 'labels' (rows) passed using forth paramenter of the 'ILD=' keyword must equal the "
         "number of ILD neurons (columns) passed using first paramenter."},
        {"Orvo_ActivityAtTime" + cue + ", IPDL={h7}, ILD={ilds, iln, il}", 0,
         "Number of IPD neuron 'labels' (rows) passed using the 'IPDL=' keyword must equal the number of ILD "
         "neurons (columns) passed using the 'ILD=' keyword."},
        {"Orvo_ActivityAtTime" + cue + ", ILD={ilds, iln, il}, IPD={ipds, nr, hm}", 0, nullptr},
        {"Orvo_ActivityAtTime" + cue + ", ILD={ilds, ilns, ils}, IPD={ipds, nr, hm}", 0,
         "IPD and ILD 'labels' are not symmetric around zero. See noticies in the Command window for tips on how the "
         "fix this."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, hm}, ENV={wd3}", 0,
         "Auditory-filter impulse-envelope widths (in cycles) passed as the first parameter of the 'Env=' keyword "
         "should have the same number of rows as center frequencies passed using the 'CFs=' keyword."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, hm}, WTS={w59}", 0,
         "Wave passed by first parameter of the /Wts flag should have the same number of rows as IPDs and/or ILDs "
         "passed using 'IPD=' and/or 'ILD=' keywords."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, hm}, WTS={w3c}", 0,
         "Wave passed by first parameter of the /Wts flag should have the same number of columns as IPDs and/or ILDs "
         "passed using 'IPD=' and/or 'ILD=' keywords."},
        {"Orvo_ActivityAtTime" + cue + ", IPD={ipds, nr, hm}, WTS={w3l}", 0,
         "Wave passed by first parameter of the /Wts flag has more than 2 layers! Should have either: 1) one layer if "
         "weights reflecting the left and right channels have been pre-averaged or 2) two layers where weights for "
         "the left channel are in the first layer and those for the right channel are in the second layer."},
        {"Orvo_ActivityAtTime/P" + cue + ", IPD={ipds, nr, hm}", 0,
         "The /P flag used without wave specifications must be accompanied by the /HM and /M flags)."},
        {"Orvo_ActivityAtTime/P={hp, mp}/M" + cue + ", IPD={ipds, nr, hm}", 0,
         "The /P={HalfmaxDestSpec, MaximalDestSpec} flag must be accompanied by the /HM and /M flags)."},
        {"Orvo_ActivityAtTime/DF=nowhere/M" + cue + ", IPD={ipds, nr, hm}", 1423, nullptr},
        {"Orvo_ActivityAtTime/STAT/AVG=2/M" + cue + ", IPD={ipds, nr, hm}", 0,
         "/Stat flag overridden by /AVG flag. Use only one of the two redundant flags. Use the /Q flag to silence "
         "this warning!"},
        {"Orvo_ActivityAtTime/STAT/AVG=2/Q/M" + cue + ", IPD={ipds, nr, hm}", 0, nullptr},
        {"Orvo_ActivityAtTime/LIM={20, lt, sl}/M" + cue + ", IPD={ipds, nr, hm}", 0,
         "Scaled activity limits are generated only when CPC is >= 2. Note that CPC should normally be set to 1 "
         "(default), when 2 IPDs per carrier cycle are assumed, and the activity limit is therefore always scaled by "
         "a factor of 2.0"},
    };
    ok("KillWaves/Z MaximalActivity_Left");
    // Some of these calls go on and make the image, so the callback deletes it instead of checking
    // that it is absent. /Z lets the deletion pass when there is no such wave.
    expectCalls("Orvo_ActivityAtTime Warning! ", cases, [&](const CallCase&) { ok("KillWaves/Z MaximalActivity_Left"); });
    // The shift notices come before the stop.
    host->clearHistory();
    // Repeats the shifted-label call from the table, this time to look at the history text, which
    // expectCalls does not check.
    ok("Orvo_ActivityAtTime" + cue + ", ILD={ilds, ilns, ils}, IPD={ipds, nr, hm}");
    EXPECT_NE(history().find("When using operations Orvo_NeuronsIPD and Orvo_NeuronsILD"), std::string::npos);
    EXPECT_NE(history().find("Orvo_NeuronsIPD/HML={-0.18,0.22} and then Orvo_NeuronsILD/SL=(V_IPDLabelShift)."),
              std::string::npos);
    // A stopped call makes nothing; the calls that went on made their images.
    ok("KillWaves/Z MaximalActivity_Left");
    // /P needs both /HM and /M. With /HM missing the call stops before making either the image
    // that /M asked for or the points wave mp.
    ok("Orvo_ActivityAtTime/P={hp, mp}/M" + cue + ", IPD={ipds, nr, hm}");
    EXPECT_EQ(host->wave("MaximalActivity_Left"), nullptr);
    EXPECT_EQ(host->wave("mp"), nullptr);
}

// Shows that a two-layer weight wave acts as the mean of its layers, by running the same cues with
// the mean given directly in one layer.
TEST_F(ActivityAtTimeOp, WeightsAndLastWeights) {
    ok("Orvo_NeuronsIPD/N={11, 21} hm, mx, nr");
    cues(0.1);
    // Two layers are averaged: 1 and 3 act as 2.
    ok("Make/O/N=(60, 2, 2) w2\nw2 = r == 0 ? 1 : 3\nw2[59][0][0] = NaN\nw2[59][0][1] = NaN");
    ok("Make/O/N=(60, 2) w1 = 2");
    // The highest accepted limit, 1000, doubles to 2000, so the images compare weighted sums and
    // not values held at a low limit.
    ok("Orvo_ActivityAtTime/M/LIM=1000 CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}, WTS={w2, lw}");
    const auto two = values("MaximalActivity_Left");
    auto lw = values("lw");
    // Row 59 of channel 0 is NaN in both layers, so the value comes from row 58: (1 + 3) / 2 = 2.
    // Channel 1 ends at its 30th cue, row 29, where the mean is also 2.
    EXPECT_EQ(lw[0], 2);   // the last cue's weight was NaN: the one before
    EXPECT_EQ(lw[1], 2);
    // Gives the one-layer wave the same gap as w2, so that both runs weight the same cues.
    ok("w1[59][0] = NaN");
    ok("Orvo_ActivityAtTime/M/LIM=1000 CFS=cfs, XSNS={xs, ns}, IPD={ipds, nr, hm}, WTS={w1}");
    // The vectors are compared element by element for exact equality. As NaN never equals NaN,
    // this also requires that neither channel was left empty.
    EXPECT_EQ(values("MaximalActivity_Left"), two);
}

}  // namespace
}  // namespace orvo::test
