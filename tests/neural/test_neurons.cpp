// Orvo_NeuronsIPD and Orvo_NeuronsILD through command scripts: labels and
// their snapping, counts, label kinds and shifts, tuning curves against their
// closed forms (tests/neural/neuron_curves.py), outputs and variables.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// Each test runs a command line on the host, reads the resulting waves and variables back, and
// compares them with constants or with curves that reference() computes in numpy. For the IPD
// operation the label wave holds the half-maximum labels of all neurons first and their maximum
// labels after them, so with n neurons element n + i belongs to neuron i. The neuron wave holds
// one column of bins per neuron. Later commands reuse the same wave names, so values are copied
// out before the next command replaces them. Two tests swap in a new host, which needs the module
// loaded again before it can run anything.
class NeuronsOp : public HostTest {
protected:
    // The numpy helpers of neuron_curves.py, then `code`.
    std::vector<double> reference(const std::string& code) {
        return pythonValues("import sys\nsys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/neural')\n"
                            "import numpy as np\nfrom neuron_curves import *\n" +
                            code);
    }
    // Cuts one neuron's curve out of the flat data, where columns follow each other: with 9999
    // rows, column 2 starts at element 19998. The rows argument must equal the wave's real row
    // count, or the slice straddles two neurons.
    std::vector<double> column(const std::string& wave, int rows, int c) {
        auto v = values(wave);
        return std::vector<double>(v.begin() + c * rows, v.begin() + (c + 1) * rows);
    }
};

TEST_F(NeuronsOp, DefaultIPDPopulation) {
    ok("Orvo_NeuronsIPD hm, mx, nr");
    auto hm = values("hm");
    // 501 neurons with two labels each: elements 0 to 500 are half maxima, 501 to 1001 are maxima.
    ASSERT_EQ(hm.size(), 1002u);
    const float a = 0.17025132f;
    // Labels from -0.2 in steps of 0.4/500; the middle one snapped to 0, and
    // the one whose maximum lies within a quarter step of 0 to M = 0, H = -a.
    const float step = float(0.4 / 500);
    int snappedMax = -1;
    for (int i = 0; i < 501; ++i) {
        float h = -0.2f + float(i) * step;
        // The float sum need not land on 0 exactly, but the label has to be exactly 0 for neuron
        // 250.
        if (i == 250) h = 0;
        // Traced for i = 37: h = -0.2 + 37 * 0.0008 = -0.1704, so h + a is about -0.00015, inside
        // the quarter step of 0.0002. Its neighbours are a whole step of 0.0008 further on and
        // stay as they are, so one neuron at most can snap.
        if (std::fabs(h + a) < step / 4) {
            h = -a;
            snappedMax = i;
        }
        EXPECT_FLOAT_EQ(hm[i], h) << i;
        EXPECT_FLOAT_EQ(hm[501 + i], i == snappedMax ? 0.0f : h + a) << i;
    }
    EXPECT_EQ(snappedMax, 37);
    // The separate maxima wave must equal the second half of the label wave bit for bit, including
    // the snapped 0.
    EXPECT_EQ(values("mx"), std::vector<double>(hm.begin() + 501, hm.end()));
    auto widths = reference("show([lognormal_half_width(2.0), lognormal_full_width(2.0)])");
    EXPECT_NEAR(a, widths[0], 1e-7);
    EXPECT_NEAR(var("V_NeuronWidth"), widths[1], 1e-7);
    EXPECT_FLOAT_EQ(var("V_IPDdelta"), float(0.4 / 500));
    // The index of the neuron whose half-maximum label is 0. In this range it is the middle one of
    // 501; a range without such a label gives -1, as the cases in LabelRangesKindsAndShifts show.
    EXPECT_EQ(var("V_MaxHalfMaxOffset"), 250);
    EXPECT_EQ(var("V_IPDLabelShift"), 0);
    EXPECT_FLOAT_EQ(var("V_HalfMaxima_Min"), -0.2f);
    EXPECT_FLOAT_EQ(var("V_HalfMaxima_Max"), 0.2f);
    EXPECT_FLOAT_EQ(var("V_Maxima_Min"), -0.2f + a);
    EXPECT_FLOAT_EQ(var("V_Maxima_Max"), 0.2f + a);
    // Neuron wave: 501 bins over +-1.25 cycles, units as the activity operations read them.
    EXPECT_EQ(num("DimSize(nr, 0) * 10000 + DimSize(nr, 1)"), 501 * 10000 + 501);
    EXPECT_DOUBLE_EQ(num("DimOffset(nr, 0)"), -1.25);
    EXPECT_DOUBLE_EQ(num("DimDelta(nr, 0)"), 2.5 / 500);
    ok("String t_units = WaveUnits(nr, 0) + \",\" + WaveUnits(nr, 1) + \",\" + WaveUnits(nr, -1) + \",\" + "
       "WaveUnits(hm, -1)");
    EXPECT_EQ(str("t_units"), "cycles,N,activity,cycles");
}

// Each curve against its closed form on the neuron wave's own bins, for
// labels across the range, with and without extra cycles.
TEST_F(NeuronsOp, TuningCurvesMatchTheirClosedForms) {
    struct Case {
        const char* flags;
        const char* curve;   // Python call with x, L
    } cases[] = {
        {"/F=\"ln15\"", "lognormal(x, L, 15, False)"},
        {"", "lognormal(x, L, 20, False)"},
        {"/F=\"Log 2.5\"", "lognormal(x, L, 25, False)"},
        {"/F=\"RC3\"", "raised_cosine(x, L, 3, False)"},
        {"/F=\"cos^4\"", "raised_cosine(x, L, 4, False)"},
        {"/F=\"lognormal\"/EC", "lognormal(x, L, 20, True)"},
        {"/F=\"cos\"/EC=1", "raised_cosine(x, L, 4, True)"},
        {"/F=\"rc3\"/EC=7", "raised_cosine(x, L, 3, True)"},
    };
    // An empty flag gives the same curve as the value 20, and /EC turns on extra cycles with no
    // value, with 1 or with 7. In the Python calls the last argument is that switch.
    for (auto& c : cases) {
        ok(std::string("Orvo_NeuronsIPD/N={9, 301}/R=1.5/L={0.3} ") + c.flags + " hm, mx, nr");
        auto hm = values("hm");
        auto nr = values("nr");
        ASSERT_EQ(nr.size(), 301u * 9u);
        // Only the first nine elements of hm go to Python, because the closed forms take
        // half-maximum labels. The axis repeats the wave's own bins: 301 of them over +-1.5
        // cycles, a step of 3 / 300 = 1.5 / 150 = 0.01.
        auto ref = reference("x = axis(-1.5, 1.5 / 150, 301)\nlab = " + pyList({hm.begin(), hm.begin() + 9}) +
                             "\nshow(np.column_stack([" + std::string(c.curve) + " for L in lab]))");
        ASSERT_EQ(ref.size(), nr.size());
        // Both sides run through all bins of one neuron before the next, so k = 301 is the first
        // bin of neuron 1. The assertion stops at the first mismatch instead of reporting up to
        // 2709 of them.
        for (size_t k = 0; k < nr.size(); ++k) ASSERT_NEAR(nr[k], ref[k], 2e-5) << c.flags << " at " << k;
    }
}

// The labels say where the curves cross half maximum and peak: the
// raised cosine exactly, the log-normal fit exactly at label 0.
TEST_F(NeuronsOp, CurvesPeakAndHalveWhereTheirLabelsSay) {
    // 9999 bins (the most) over +-1: a step of 2e-4 cycles.
    const double step = 2.0 / 9998;
    // Turns a row into cycles: row 0 is -1, row 4999 is 0 and row 9998 is 1.
    auto x = [&](size_t k) { return -1 + double(k) * step; };
    for (const char* f : {"cos", "rc3"}) {
        ok(std::string("Orvo_NeuronsIPD/F=\"") + f + "\"/N={5, 9999}/R=1/HML={0.2} hm, mx, nr");
        auto hm = values("hm");
        for (int i = 0; i < 5; ++i) {
            auto col = column("nr", 9999, i);
            size_t peak = std::max_element(col.begin(), col.end()) - col.begin();
            // With five neurons, element 5 + i is the maximum label of neuron i. The true peak
            // usually falls between two bins, so the highest sample may sit a little beside the
            // label.
            EXPECT_NEAR(x(peak), hm[5 + i], 1.5 * step) << f << " neuron " << i;
            // The row nearest the half-maximum label. For a label of 0.1 this is 1.1 * 4999 =
            // 5498.9, hence row 5499, less than half a step away from the label.
            const long atLabel = std::lround((hm[i] + 1) / step);
            EXPECT_NEAR(col[atLabel], 0.5, 2e-3) << f << " neuron " << i;
        }
    }
    ok("Orvo_NeuronsIPD/N={5, 9999}/R=1 hm, mx, nr");
    auto hm = values("hm");
    auto mid = column("nr", 9999, 2);
    ASSERT_EQ(hm[2], 0);
    EXPECT_NEAR(mid[4999], 0.5, 1e-3);   // x = 0
    size_t peak = std::max_element(mid.begin(), mid.end()) - mid.begin();
    // Neuron 2 is the middle one, so its maximum label is element 5 + 2. The tolerance is twice
    // that of the raised cosine because this label comes from a fit.
    EXPECT_NEAR(x(peak), hm[7], 3 * step);
}

TEST_F(NeuronsOp, CountsAreOddAndLimited) {
    struct Case {
        const char* n;
        double neurons, bins;
    } cases[] = {
        {"6", 7, 501}, {"4", 5, 501}, {"-3", 5, 501}, {"20000", 9999, 501}, {"NaN", 501, 501},
        {"Inf", 9999, 501}, {"{101, 0.01}", 101, 41},   // a bin width over the label range
        {"{9, 10.7}", 9, 11}, {"{9, 0}", 9, 9999}, {"{9, -0.1}", 9, 5}, {"{9, NaN}", 9, 501},
        {"{9, Inf}", 9, 9999},
    };
    // Even counts go up to the next odd one, 6 to 7. In these rows too small or negative values
    // end at 5, too large ones at 9999, and NaN gives the default 501. A second value below 1 is a
    // bin width: 0.01 over the default label range of 0.4 makes 40 steps and so 41 bins.
    for (auto& c : cases) {
        ok(std::string("Orvo_NeuronsIPD/N=") + c.n + " hm, mx, nr");
        EXPECT_EQ(num("DimSize(hm, 0)"), c.neurons) << c.n;
        EXPECT_EQ(num("DimSize(nr, 0)"), c.bins) << c.n;
        EXPECT_EQ(num("DimSize(nr, 1)"), c.neurons) << c.n;
        // /L={0.2} gives the ILD labels the same range of 0.4 that the IPD operation has by
        // default, so one table of expected bin counts serves both.
        ok(std::string("Orvo_NeuronsILD/L={0.2}/N=") + c.n + " il, iln");
        EXPECT_EQ(num("DimSize(il, 0)"), c.neurons) << c.n;
        EXPECT_EQ(num("DimSize(iln, 0)"), c.bins) << c.n;
    }
}

TEST_F(NeuronsOp, FunctionTextSelectsTheCurve) {
    struct Case {
        const char* text;
        double width;
    } cases[] = {
        {"log-normal 2.0", 0.42840445041656494}, {"ln15", 0.5839765071868896}, {"Log 2.5", 0.3392116129398346},
        {"lognormal", 0.42840445041656494},      {"cos", 0.26120054721832275}, {"cos^4", 0.26120054721832275},
        {"RC3", 0.30015113949775696},            {"xyz", 0.42840445041656494}, {"c", 0.42840445041656494},
        {"COS3", 0.30015113949775696},           {"25", 0.3392116129398346},
    };
    // Case does not matter, as COS3 equals RC3, and the decimal point may be left out, as 25
    // equals Log 2.5. Text that names no curve, such as xyz or a lone c, falls back to the default
    // width instead of failing.
    for (auto& c : cases) {
        ok(std::string("Orvo_NeuronsIPD/F=\"") + c.text + "\" hm");
        EXPECT_EQ(var("V_NeuronWidth"), c.width) << c.text;
    }
    // A String that is declared but not assigned is null, and that is an error, unlike text that
    // is merely unknown.
    ok("String nullText");
    EXPECT_EQ(run("Orvo_NeuronsIPD/F=nullText hm"), 185);
}

TEST_F(NeuronsOp, LabelRangesKindsAndShifts) {
    // The distance from half maximum to maximum for the default curve, so each m in the table is
    // its h plus a. The reported shift equals (last + first) / (last - first) over the range that
    // was given: -0.3 to 0.2 yields -0.1 / 0.5 = -0.2.
    const double a = 0.17025132f;
    struct Case {
        const char* flags;
        double h0, hLast, m0, mLast, shift, zero;
    } cases[] = {
        // asymmetric /L: maximum labels
        {"/L={0.2, -0.3}", -0.3 - a, 0.2 - a, -0.3, 0.2, -0.2, -1},
        {"/L={0.3, -0.3}", -0.3, 0.3, -0.3 + a, 0.3 + a, 0, 4},
        {"/L={-0.3, 0.3}", -0.3, 0.3, -0.3 + a, 0.3 + a, 0, 4},
        {"/ML={0.2}", -0.2 - a, 0.2 - a, -0.2, 0.2, 0, -1},
        {"/ML={0.2}/HML={0.1, -0.3}", -0.3, 0.1, -0.3 + a, 0.1 + a, -0.5, 6},
        {"/SL=0.5", -0.1, 0.3, -0.1 + a, 0.3 + a, 0.5, 2},
        {"/SL=5", 0.2, 0.6, 0.2 + a, 0.6 + a, 2, -1},   // limited to 2: 0.2 (1 + 2) and -0.2 (1 - 2)
        {"/SL=-3", -0.6, -0.2, -0.6 + a, -0.2 + a, -2, -1},
        {"/SL=0", -0.2, 0.2, -0.2 + a, 0.2 + a, 0, 4},
    };
    // Limits may come in either order, and /HML wins where /ML is given too. /SL=0.5 moves the
    // ends to -0.2 * (1 - 0.5) = -0.1 and 0.2 * (1 + 0.5) = 0.3. With nine neurons the step is
    // then 0.05, which puts label 0 at neuron 2.
    for (auto& c : cases) {
        ok(std::string("Orvo_NeuronsIPD/N=9 ") + c.flags + " hm");
        auto hm = values("hm");
        EXPECT_NEAR(hm[0], c.h0, 1e-6) << c.flags;
        EXPECT_NEAR(hm[8], c.hLast, 1e-6) << c.flags;
        EXPECT_NEAR(hm[9], c.m0, 1e-6) << c.flags;
        EXPECT_NEAR(hm[17], c.mLast, 1e-6) << c.flags;
        EXPECT_NEAR(var("V_IPDLabelShift"), c.shift, 1e-12) << c.flags;
        EXPECT_EQ(var("V_MaxHalfMaxOffset"), c.zero) << c.flags;
    }
    // Raised-cosine default range 0..0.26: neuron 0 sits at 0.
    ok("Orvo_NeuronsIPD/F=\"cos\" hm");
    EXPECT_EQ(var("V_MaxHalfMaxOffset"), 0);
    EXPECT_EQ(var("V_IPDLabelShift"), 1);
    // Element 501 is the maximum label of neuron 0. Its half maximum is 0, so the maximum lies
    // half the curve's width of 0.2612 further on.
    EXPECT_FLOAT_EQ(values("hm")[501], 0.13060027f);
    // A maximum label within a quarter step of 0 snaps the neuron to M = 0, H = -a.
    ok("Orvo_NeuronsIPD/N=5/ML={0.2, -0.2} hm");
    EXPECT_FLOAT_EQ(values("hm")[2], -float(a));
    EXPECT_FLOAT_EQ(values("hm")[7], 0);
}

TEST_F(NeuronsOp, RaisedCosineIsZeroOutsideOneCycleUnlessRepeated) {
    // 401 bins over +-2: 100 bins per cycle.
    ok("Orvo_NeuronsIPD/F=\"cos\"/N={5, 401}/R=2/HML={0.1} hm, mx, nr");
    // The same labels are written again, so the hm read below is valid for both nr and ec.
    ok("Orvo_NeuronsIPD/F=\"cos\"/N={5, 401}/R=2/HML={0.1}/EC hm, mx, ec");
    auto hm = values("hm");
    auto nr = values("nr"), ec = values("ec");
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 401; ++k) {
            const double d = -2 + k * 0.01 - hm[i];
            // d is the distance from the half-maximum label in cycles. The margin of 1e-6 leaves
            // out bins at exactly half a cycle, where rounding of the float label could put d on
            // either side.
            if (d <= -0.5 - 1e-6 || d >= 0.5 + 1e-6) {
                EXPECT_EQ(nr[i * 401 + k], 0) << i << " " << k;
            }
            // Keeps the partner bin, one cycle later, inside the same column; without the test k =
            // 301 would read the next neuron's first bin.
            if (k + 100 < 401) {
                EXPECT_NEAR(ec[i * 401 + k], ec[i * 401 + k + 100], 1e-4) << i << " " << k;
            }
        }
    }
}

TEST_F(NeuronsOp, VariablesFollowQuietAndTheDataFolder) {
    // -1 is no possible width, so it shows whether a command wrote the variable: it survives /Q
    // and is gone after /Q=0.5.
    ok("Variable V_NeuronWidth = -1");
    ok("Orvo_NeuronsIPD/Q hm");
    EXPECT_EQ(var("V_NeuronWidth"), -1);
    ok("Orvo_NeuronsIPD/Q=0.5 hm");   // truncated to 0: not quiet
    EXPECT_NE(var("V_NeuronWidth"), -1);
    ok("NewDataFolder sub");
    ok("Orvo_NeuronsIPD/DF=sub hm, mx");
    EXPECT_NE(host->wave("root:sub:hm"), nullptr);
    EXPECT_NE(host->wave("root:sub:mx"), nullptr);
    // The variables are made in the /DF folder, not in the current one.
    EXPECT_EQ(var("root:sub:V_MaxHalfMaxOffset"), 250);
    ok("Orvo_NeuronsILD/DF=sub/N=7 il");
    EXPECT_EQ(var("root:sub:V_HalfMaxima_Min"), -24);
    // The current folder is back: a plain name lands at the root.
    ok("Make/O probe");
    EXPECT_NE(host->wave("root:probe"), nullptr);
    EXPECT_EQ(run("Orvo_NeuronsIPD/DF=nowhere hm"), 1423);
    HostOptions fromFunction;
    fromFunction.fromFunction = true;
    // The new host starts without the waves and variables made above, so the module is loaded
    // again and V_MaxHalfMaxOffset can only come from the next command.
    host = std::make_unique<Host>(fromFunction);
    ASSERT_EQ(host->load(OrvoModule()), 0);
    ok("Orvo_NeuronsIPD/Q hm");   // quiet only from the command line
    EXPECT_EQ(var("V_MaxHalfMaxOffset"), 250);
}

TEST_F(NeuronsOp, DestinationsOfOneWaveAreRefusedBeforeAnyIsMade) {
    // The third command differs from the second wave only in case, and wave names ignore case, so
    // it names one wave twice as well.
    for (const char* c : {"Orvo_NeuronsIPD hm, hm", "Orvo_NeuronsIPD hm, mx, hm", "Orvo_NeuronsIPD hm, mx, MX",
                          "Orvo_NeuronsILD il, il"}) {
        EXPECT_EQ(run(c), ORVO_EXCLUSIVE_FLAGS) << c;
        EXPECT_EQ(host->wave("hm"), nullptr) << c;
        EXPECT_EQ(host->wave("il"), nullptr) << c;
    }
    // A partial path to a different wave in the current folder is no clash, so the command runs
    // and makes it.
    ok("Orvo_NeuronsIPD hm, :mx");
    EXPECT_NE(host->wave("mx"), nullptr);
}

TEST_F(NeuronsOp, APopulationWithoutMemoryReplacesNoOtherOutput) {
    HostOptions options;
    options.waveBytesLimit = 8 << 20;   // a 2001 x 2001 population needs 16 MB
    host = std::make_unique<Host>(options);
    ASSERT_EQ(host->load(OrvoModule()), 0);
    // Both outputs exist beforehand with known contents, so a command that wrote labels before it
    // had memory for the population would be seen to have changed them.
    ok("Make/O hm = {1, 2, 3}; Make/O mx = {4, 5}");
    expectRefused("Orvo_NeuronsIPD/N={2001, 2001} hm, mx, pop", NOMEM, {"hm", "mx"}, {"pop"});
    expectRefused("Orvo_NeuronsILD/N={2001, 2001} hm, pop", NOMEM, {"hm"}, {"pop"});
    // 2001 * 101 floats take about 0.8 MB and fit under the limit, so the host still works after
    // the two refusals.
    ok("Orvo_NeuronsIPD/N={2001, 101} hm, mx, pop");
    EXPECT_EQ(values("pop").size(), 2001u * 101u);
}

TEST_F(NeuronsOp, DefaultILDPopulation) {
    ok("Orvo_NeuronsILD il, iln");
    auto il = values("il");
    // Unlike the IPD label wave, this one has a single value per neuron: there is no second half
    // with maxima.
    ASSERT_EQ(il.size(), 501u);
    for (int i = 0; i < 501; ++i) EXPECT_FLOAT_EQ(il[i], i == 250 ? 0.0f : -24.0f + float(i) * float(48.0 / 500));
    EXPECT_FLOAT_EQ(var("V_ILDdelta"), float(48.0 / 500));
    EXPECT_EQ(var("V_ILDLabelShift"), 0);
    EXPECT_DOUBLE_EQ(num("DimOffset(iln, 0)"), -48);
    EXPECT_DOUBLE_EQ(num("DimDelta(iln, 0)"), 96.0 / 500);
    ok("String t_units = WaveUnits(iln, 0) + \",\" + WaveUnits(iln, 1) + \",\" + WaveUnits(iln, -1) + \",\" + "
       "WaveUnits(il, -1)");
    EXPECT_EQ(str("t_units"), "dB,N,activity,dB");
    auto ref = reference("x = axis(-48, 96 / 500, 501)\nlab = " + pyList(il) +
                         "\nk = 1 / (1 + np.exp(-24 / 4))\nshow(np.column_stack([sigmoid(x, L, 4, 1, k) for L in lab]))");
    auto iln = values("iln");
    ASSERT_EQ(ref.size(), iln.size());
    for (size_t k = 0; k < iln.size(); ++k) ASSERT_NEAR(iln[k], ref[k], 2e-6) << k;
    // Checks the ceiling k used in the reference on its own: the highest label 24 over the width 4
    // gives the exponent 6.
    EXPECT_NEAR(1 / (1 + std::exp(-6.0)), 0.99752738, 1e-8);
}

TEST_F(NeuronsOp, ILDFlags) {
    struct Case {
        const char* flags;
        double lo, hi, R;
        const char* curve;   // Python, with x, L
        bool warned;
    } cases[] = {
        {"/S=0", -24, 24, 48, "sigmoid(x, L, 4, 1, 0)", false},
        {"/W=-2", -12, 12, 24, "sigmoid(x, L, 2, 1, 1 / (1 + np.exp(-6)))", false},
        {"/L={10}/R=5", -10, 10, 10, "sigmoid(x, L, 4, 1, 1 / (1 + np.exp(-2.5)))", false},
        {"/L={10}/R=-15", -10, 10, 15, "sigmoid(x, L, 4, 1, 1 / (1 + np.exp(-2.5)))", true},
        {"/L={10}/R=25", -10, 10, 25, "sigmoid(x, L, 4, 1, 1 / (1 + np.exp(-2.5)))", false},
        {"/Max=0.5", -24, 24, 48, "sigmoid(x, L, 4, 0.5, 1 / (1 + np.exp(-6)))", false},
        {"/Max=-1", -24, 24, 48, "sigmoid(x, L, 4, 1, 1 / (1 + np.exp(-6)))", false},
        {"/L={5, -15}/SL=0.5", -7.5, 7.5, 15, "sigmoid(x, L, 4, 1, 1 / (1 + np.exp(-7.5 / 4)))", false},
    };
    // Without /L the labels reach six widths, so /W=-2 is taken as 2 and gives +-12, and the bins
    // then reach twice as far, 24. /R=5 is below the largest label and becomes 10. For /L={5,
    // -15}/SL=0.5 the ends are -15 * 0.5 = -7.5 and 5 * 1.5 = 7.5.
    for (auto& c : cases) {
        // The history accumulates, so without this the warning from the /R=-15 case would also be
        // found in the cases after it.
        host->clearHistory();
        ok(std::string("Orvo_NeuronsILD/N={11, 101} ") + c.flags + " il, iln");
        auto il = values("il");
        EXPECT_NEAR(il[0], c.lo, 1e-5) << c.flags;
        EXPECT_NEAR(il[10], c.hi, 1e-5) << c.flags;
        EXPECT_NEAR(num("DimOffset(iln, 0)"), -c.R, 1e-9) << c.flags;
        EXPECT_EQ(history().find("is less than twice") != std::string::npos, c.warned) << c.flags;
        // std::to_string keeps six decimals. The axis starts and steps in this table, such as -7.5
        // * 2 and 0.3, fit in them; a case with a longer step would shift the reference axis.
        auto ref = reference("x = axis(" + std::to_string(-c.R) + ", " + std::to_string(2 * c.R / 100) +
                             ", 101)\nlab = " + pyList(il) + "\nshow(np.column_stack([" + c.curve +
                             " for L in lab]))");
        auto iln = values("iln");
        for (size_t k = 0; k < iln.size(); ++k) ASSERT_NEAR(iln[k], ref[k], 2e-6) << c.flags << " at " << k;
    }
    ok("Orvo_NeuronsILD/S=0/N={5, 11}/L={10} il, iln");
    EXPECT_NEAR(values("iln")[2 * 11 + 5], 0.5, 1e-7);   // the middle neuron at its label, x = 0
    // /W=0: steps from 0 to the ceiling, 0 on the label itself.
    ok("Orvo_NeuronsILD/W=0/N={5, 11}/L={10} il, iln");
    auto step = values("iln");
    // Row 5 is x = 0, the label of the middle neuron, and still counts as below the step; row 6 is
    // the first at the ceiling.
    for (int k = 0; k < 11; ++k) EXPECT_EQ(step[2 * 11 + k], k > 5 ? 1 : 0) << k;
}

TEST_F(NeuronsOp, ILDZeroLabelWarnings) {
    ok("Orvo_NeuronsILD/L={0} il");
    ok("Orvo_NeuronsILD/L={0, 0} il");
    ok("Orvo_NeuronsILD/L={0, 5} il");
    const std::string h = history();
    const std::string line = "Orvo_NeuronsILD Warning: ILD min/max 'label' cannot equal 0.\n";
    size_t count = 0;
    for (size_t at = h.find(line); at != std::string::npos; at = h.find(line, at + 1)) ++count;
    // Three commands give four warnings, so a command can warn more than once.
    EXPECT_EQ(count, 4u);
    auto il = values("il");
    // The warning does not change the labels: the last command still runs from 0 to 5.
    EXPECT_EQ(il.front(), 0);
    EXPECT_EQ(il.back(), 5);
}

}  // namespace
}  // namespace orvo::test
