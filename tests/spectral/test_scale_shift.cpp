// Orvo_DFTScaleShift through command scripts, against numpy's FFT and
// scipy's natural spline.
#include "tests/spectral/spectral_fixture.h"

namespace orvo::test {
namespace {

using ScaleShift = SpectralTest;

// A scale of 1 and a shift of 0 must give the input back, whether the curve has one value per bin
// or is interpolated. sig has 1024 points, so a curve given per bin has 512.
TEST_F(ScaleShift, UnitCurvesReturnTheSignalUnchanged) {
    auto x = normalValues(1024, 1, 0.3f, 1);
    makeWave("sig", x);
    ok("SetScale/P x 0, 1/48000, \"s\", sig");
    ok("Make/O/N=512 ones = 1; Make/O/N=512 zeros = 0");
    ok("Orvo_DFTScaleShift/MAG={ones}/PHI={zeros} sig");
    expectNear(values("sig"), asDoubles(x), 5e-6, "unit curves");
    // Zero shifts interpolated by splines or as a polynomial add nothing.
    ok("Make/O/N=20 zspline = 0; SetScale/P x 0, 24000/19, \"Hz\", zspline");
    // The second element is the polynomial's upper frequency. At 30000 it lies above the 24000 Hz
    // limit of the signal, so the polynomial applies over the band instead of stopping inside it.
    ok("Make/O/N=12 zpoly = 0; zpoly[1] = 30000");
    ok("Orvo_DFTScaleShift/PHI={zspline, 0, 2} sig");
    ok("Orvo_DFTScaleShift/PHI={zpoly, 0, 3} sig");
    // sig is transformed in place and not rebuilt, so it has now been through three round trips.
    // The tolerance is twice that of the first comparison for this reason.
    expectNear(values("sig"), asDoubles(x), 1e-5, "zero shifts");
}

// The 1000 samples are padded to 1024 for the transform and cut back afterwards. A phase falling
// linearly with the bin is a circular delay over the padded length, not over the wave's own.
TEST_F(ScaleShift, ALinearPhaseCurveDelaysTheSignal) {
    auto x = normalValues(1000, 2, 0, 1);
    makeWave("sig", x);
    ok("SetScale/P x 0, 1e-4, \"s\", sig");
    // A delay of 7 samples over the padded length N = 1024.
    ok("Make/O/N=512 lin = -2 * pi * p * 7 / 1024");
    ok("Orvo_DFTScaleShift/PHI={lin} sig");
    EXPECT_EQ(dims("sig")[0], 1000);
    // Rolling by 7 brings zeros from the padding to the front, and the last 7 samples move into
    // rows 1000 to 1006, which the cut removes.
    auto ref = reference("import numpy as np\n"
                         "y = np.zeros(1024); y[:1000] = np.array(" + pyList(asDoubles(x)) + ", dtype=np.float32)\n"
                         "show(np.roll(y, 7)[:1000])\n");
    // The Nyquist bin of a delay of 7 samples changes sign, which the
    // shift (bins below N/2 only) does not do; its share is tiny.
    expectNear(values("sig"), ref, 0.15, "delayed");
    // The second reference shifts only bins 0 to 511, as the operation does, so the Nyquist
    // difference disappears and the tolerance can fall from 0.15 to 2e-5.
    auto full = reference("import numpy as np\n"
                          "k = np.arange(512)\n"
                          "show(scale_shift(" + pyList(asDoubles(x)) + ", 1024, None, -2 * np.pi * k * 7 / 1024))\n");
    expectNear(values("sig"), full, 2e-5, "delayed, exact");
}

// The second value in the braces selects the curve's unit. A magnitude curve is tested in
// decibels, phase curves in cycles and as delays in milliseconds.
TEST_F(ScaleShift, ConversionsOfDecibelsCyclesAndDelays) {
    auto x = normalValues(2048, 3, 0.2f, 1);
    makeWave("sig", x);
    ok("SetScale/P x 0, 1/32000, \"s\", sig; Duplicate/O sig, orig");
    // -6.0206 dB is 10^(-6.0206 / 20) = 0.5, so each sample must be halved.
    ok("Make/O/N=1024 half = -6.0206; Orvo_DFTScaleShift/MAG={half, 1} sig");
    std::vector<double> halved;
    for (float v : x) halved.push_back(0.5 * v);
    expectNear(values("sig"), halved, 2e-5, "-6 dB");
    // 0.125 cycles is 0.25 pi. A delay of 1 ms becomes 2 pi f / 1000, where f is k * 32000 / 2046:
    // this axis reaches 16000 Hz at the last bin, 1023, instead of stopping one bin short. Bin 0
    // is raised to 1 Hz, so its shift is 0.00628 rather than 0.
    struct Case {
        const char* make;
        const char* flag;
        const char* shift;   // numpy expression over k (bins), fs 32000, N 2048
    } cases[] = {
        {"Make/O/N=1024 c = 0.125", "/PHI={c, 1}", "np.full(1024, 0.25 * np.pi)"},
        {"Make/O/N=1024 c = 1", "/PHI={c, 2}", "2 * np.pi * np.maximum(k * 32000 / 2046, 1) / 1000"},
        {"Make/O/N=1024 c = 0.3", "/PHI={c, 7}", "2 * np.pi * 0.3 / 1000 * np.maximum(k * 32000 / 2046, 1)"},   // units above 2 are delays
    };
    for (auto& c : cases) {
        makeWave("sig", x);
        ok("SetScale/P x 0, 1/32000, \"s\", sig");
        ok(c.make);
        ok(std::string("Orvo_DFTScaleShift/PHIS=applied") + c.flag + " sig");
        // The list holds the 2048 shifted samples followed by the 1024 shifts. Checking both
        // separates an error in the unit conversion from one in applying the shift.
        auto ref = reference("import numpy as np\nk = np.arange(1024)\ns = " + std::string(c.shift) + "\n"
                             "show(scale_shift(" + pyList(asDoubles(x)) + ", 2048, None, s)); show(s)\n");
        expectNear(values("sig"), std::vector<double>(ref.begin(), ref.begin() + 2048), 5e-5, c.flag);
        expectNear(values("applied"), std::vector<double>(ref.begin() + 2048, ref.end()), 1e-5, c.flag);
    }
}

// The third value in the braces selects the interpolation, 1 for linear and 2 for spline. The
// curve written by /MAGS or /PHIS and the filtered signal are both compared.
TEST_F(ScaleShift, InterpolatedCurvesMatchTheirReferences) {
    auto x = normalValues(4096, 4, 0, 1);
    const std::string fs = "48000";
    // Knots from 500 Hz to 16 kHz: neutral ends at 0 and fs/2.
    makeWave("f", {500, 1000, 2000, 4000, 8000, 16000});
    makeWave("g", {0.5, 2, 1.5, 0.25, 3, 1});
    // A two-column wave carries the values in its first column and their frequencies in the
    // second. The table expects the same curve from it as from the separate waves g and f.
    makeWave("g2", {6, 2}, {0.5, 2, 1.5, 0.25, 3, 1, 500, 1000, 2000, 4000, 8000, 16000});
    // The last argument of the reference curves is the neutral value placed at 0 Hz and at fs/2,
    // outside the knots. It is 1 for a scale; the phase test below passes 0.
    struct Case {
        const char* flag;
        const char* curve;   // numpy: the scale over 2048 bins
    } cases[] = {
        {"/MAG={g, 0, 2, f}/MAGS=out", "spline_curve(f, g, 4096, 48000, 1.0)"},
        {"/MAG={g2, 0, 2}/MAGS=out", "spline_curve(f, g, 4096, 48000, 1.0)"},
        {"/MAG={g, 0, 1, f}/MAGS=out", "linear_curve(f, g, 4096, 48000, 1.0)"},
    };
    for (auto& c : cases) {
        makeWave("sig", x);
        ok("SetScale/P x 0, 1/" + fs + ", \"s\", sig");
        ok(std::string("Orvo_DFTScaleShift") + c.flag + " sig");
        auto ref = reference("import numpy as np\n"
                             "f = [500, 1000, 2000, 4000, 8000, 16000]; g = [0.5, 2, 1.5, 0.25, 3, 1]\n"
                             "c = " + std::string(c.curve) + "\n"
                             "show(c); show(scale_shift(" + pyList(asDoubles(x)) + ", 4096, c))\n");
        expectNear(values("out"), std::vector<double>(ref.begin(), ref.begin() + 2048), 1e-5, c.flag);
        expectNear(values("sig"), std::vector<double>(ref.begin() + 2048, ref.end()), 5e-5, c.flag);
        // The output curve has the bin spacing fs / N = 48000 / 4096 = 11.71875 Hz on its axis.
        EXPECT_NEAR(num("DimDelta(out, 0)"), 48000.0 / 4096, 1e-9);
    }
    // Phase shifts by spline, added to the phase, with neutral ends of 0.
    makeWave("sig", x);
    ok("SetScale/P x 0, 1/48000, \"s\", sig; Orvo_DFTScaleShift/PHI={g, 0, 2, f}/PHIS=ps sig");
    auto ref = reference("import numpy as np\n"
                         "c = spline_curve([500, 1000, 2000, 4000, 8000, 16000], [0.5, 2, 1.5, 0.25, 3, 1], 4096, 48000, 0.0)\n"
                         "show(c); show(scale_shift(" + pyList(asDoubles(x)) + ", 4096, None, c))\n");
    expectNear(values("ps"), std::vector<double>(ref.begin(), ref.begin() + 2048), 1e-5, "phase spline");
    expectNear(values("sig"), std::vector<double>(ref.begin() + 2048, ref.end()), 5e-5, "phase spline");
}

TEST_F(ScaleShift, QuadraticTablesAreEvaluatedAtEachBinsOwnFrequency) {
    // Samples of a parabola from 3 kHz: inside the table (past its first
    // interval) the quadratic blend is the parabola itself.
    ok("Make/O/N=10 f = 3000 + 1000 * p; Make/O/N=10 g = 1 + (f[p] / 10000)^2");
    // The table runs from 3000 to 12000 Hz in ten steps of 1000, with values from 1.09 to 2.44.
    // The signal's bins are 31.25 Hz apart, so most of them fall between table entries.
    makeWave("sig", normalValues(1024, 5, 0, 1));
    ok("SetScale/P x 0, 1/32000, \"s\", sig; Orvo_DFTScaleShift/MAG={g, 0, 4, f}/MAGS=q sig");
    EXPECT_EQ(num("DimDelta(q, 0)"), 32000.0 / 1024);
    auto q = values("q");
    ASSERT_EQ(q.size(), 512u);
    // Bin 160 is 5000 Hz and must read 1 + 0.25 = 1.25. Bins from 3000 up to 4000 Hz are left
    // unchecked on purpose, since in the first interval the blend need not equal the parabola.
    // Outside the table the curve holds its end values.
    for (size_t k = 0; k < 512; ++k) {
        const double fk = double(k) * 32000 / 1024;
        if (fk < 3000) {
            EXPECT_NEAR(q[k], 1.09, 1e-6) << k;   // the first value below the table
        } else if (fk >= 4000 && fk < 12000) {
            EXPECT_NEAR(q[k], 1 + fk * fk / 1e8, 1e-5) << k;
        } else if (fk >= 12000) {
            EXPECT_NEAR(q[k], 1 + 1.44, 1e-6) << k;   // the last value above it
        }
    }
}

TEST_F(ScaleShift, PolynomialsInDecibelsAreEvaluatedThenConverted) {
    // 0 dB plus 3 dB per kHz between 1 and 5 kHz.
    ok("Make/O/N=11 poly = 0; poly[0] = 1000; poly[1] = 5000; poly[6] = 0.003");
    auto x = normalValues(2048, 6, 0, 1);
    makeWave("sig", x);
    ok("SetScale/P x 0, 1/20000, \"s\", sig; Orvo_DFTScaleShift/MAG={poly, 1, 3}/MAGS=pc sig");
    // The gain is computed in decibels first and converted afterwards: 2000 Hz gives 6 dB, a
    // factor of about 1.995. Outside the limits the signal passes with factor 1, but the output
    // curve reads 0 there. Bin 512 lies exactly on 5000 Hz and counts as outside, because the
    // comparison is strict.
    auto ref = reference("import numpy as np\n"
                         "f = np.arange(1024) * 20000 / 2048\n"
                         "inside = (f > 1000) & (f < 5000)\n"
                         "g = np.where(inside, 10 ** (0.003 * f / 20), 1.0)\n"
                         "show(np.where(inside, g, 0)); show(scale_shift(" + pyList(asDoubles(x)) + ", 2048, g))\n");
    expectNear(values("pc"), std::vector<double>(ref.begin(), ref.begin() + 1024), 1e-4, "polynomial");
    expectNear(values("sig"), std::vector<double>(ref.begin() + 1024, ref.end()), 5e-5, "polynomial filter");
    EXPECT_EQ(num("DimDelta(pc, 0)"), 20000.0 / 2048);
}

// A channel number out of range is moved to the nearest column with a notice: 5 selects column 1
// and -3 selects column 0. The notice prints the column actually used, not the number that was
// given.
TEST_F(ScaleShift, ChannelsAndOutputsWithoutCurves) {
    auto x = normalValues(64 * 2, 7, 0, 1);
    const auto xd = asDoubles(x);
    makeWave("sig", {64, 2}, x);
    ok("SetScale/P x 0, 1e-3, \"s\", sig");
    ok("Make/O/N=32 g = 2");
    ok("Orvo_DFTScaleShift/CH=5/MAG={g}/PHIS=spec sig");
    EXPECT_EQ(history(), "Orvo_DFT_ScaleShift: Channel selection (1 points) exceeds the number of source columns (2 points).\n");
    auto out = values("sig");
    // Column 0 was not selected and must be identical to the input, while column 1 is doubled by
    // the flat scale of 2.
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(out[i], x[i]);
        EXPECT_NEAR(out[64 + i], 2 * x[64 + i], 1e-5);
    }
    // Without a phase curve the phase output is the phase spectrum.
    auto ref = reference("import numpy as np\n"
                         "X = np.fft.rfft(np.array(" + pyList(std::vector<double>(xd.begin() + 64, xd.end())) +
                         ", dtype=np.float32).astype(float))\n"
                         "p = np.angle(X[:32]); p[0] = np.arctan2(X[32].real, X[0].real); show(p)\n");
    expectNear(values("spec"), ref, 1e-5, "phase spectrum");
    host->clearHistory();
    makeWave("sig", {64, 2}, x);
    ok("SetScale/P x 0, 1e-3, \"s\", sig; Orvo_DFTScaleShift/CH=-3/MAGS=m sig");
    EXPECT_EQ(history(), "Orvo_DFT_ScaleShift: Channel selection (0 points) exceeds the number of source columns (2 points).\n");
    EXPECT_EQ(values("sig"), asDoubles(x));   // no curve: nothing changes
    // The magnitude output packs bin 0 the same way, as the length of the pair formed by the DC
    // and Nyquist terms.
    auto mref = reference("import numpy as np\n"
                          "X = np.fft.rfft(np.array(" + pyList(std::vector<double>(xd.begin(), xd.begin() + 64)) +
                          ", dtype=np.float32).astype(float))\n"
                          "m = np.abs(X[:32]); m[0] = np.hypot(X[0].real, X[32].real); show(m)\n");
    expectNear(values("m"), mref, 1e-4, "magnitude spectrum");
}

// Each refused command must return its code and notice and leave sig bit for bit as it was. The
// checks therefore have to finish before the signal is touched.
TEST_F(ScaleShift, ChecksReturnTheirCodesAndLeaveTheInputAsItWas) {
    auto x = normalValues(1000, 8, 0, 1);
    makeWave("sig", x);
    ok("SetScale/P x 0, 1e-4, \"s\", sig");
    ok("Make/O/N=31 short; SetScale/P x 0, 1e-4, \"s\", short; Make/O/D/N=512 dbl; Make/O/N=100 v, f99");
    ok("Make/O/N=99 f99b; Make/O/N=9 p9; Make/O/N=16 p16; Make/O/N=512 ok512; Make/O/N=100 xs");
    // sig is sampled at 10000 Hz, so 100 values spread from 0 to 5000 Hz need a step of 5000 / 99
    // = 50.505 Hz. v has that step and xs, at 100 Hz, does not.
    ok("SetScale/P x 0, 5000/99, \"Hz\", v; SetScale/P x 0, 100, \"Hz\", xs");
    ok("Duplicate/O sig, slow; SetScale/P x 0, 1, \"s\", slow; Make/O/N=0 empty");
    // The cases use one fault at a time. Length faults depend on the mode: without interpolation a
    // curve needs 512 values, half the padded length, with a frequency wave the two lengths must
    // agree, and a polynomial has its own range of lengths. The /MAGS=same/PHIS=SAME case shows
    // that output names are compared without regard to case.
    struct Case {
        const char* command;
        int code;
        const char* notice;
    } cases[] = {
        {"Orvo_DFTScaleShift short", 10005, "Orvo_DFT_ScaleShift: Source points (31 points) less than a minimum of 32.\n"},
        {"Orvo_DFTScaleShift slow", 10004, ""},
        {"Orvo_DFTScaleShift dbl", 10002, ""},
        {"Orvo_DFTScaleShift/MAG={dbl} sig", 10002, ""},
        {"Orvo_DFTScaleShift/MAG={v, 0, 1, dbl} sig", 10002, ""},
        {"Orvo_DFTScaleShift/MAG={v, 0, 1, f99b} sig", 10006,
         "Orvo_DFTScaleShift: Magnitude scaling wave length does not match corresponding frequencies wave (100 vs 99 points)\n"},
        {"Orvo_DFTScaleShift/PHI={v, 0, 1, f99b} sig", 10006,
         "Orvo_DFTScaleShift: Phase shifting wave length does not match corresponding frequencies wave (100 vs 99 points)\n"},
        {"Orvo_DFTScaleShift/MAG={xs, 0, 2} sig", 10004,
         "Orvo_DFTScaleShift: Magnitude x-scale not appropriate for scaling Source magnitude (100.000000 != 50.505051). "
         "X-scale delta should be fs/2/numpnts(MagScaleWave)\n"},
        {"Orvo_DFTScaleShift/PHI={xs, 0, 4} sig", 10004,
         "Orvo_DFTScaleShift: Phase x-scale not appropriate for shifting Source phase (100.000000 != 50.505051). "
         "X-scale delta should be fs/2/numpnts(MagScaleWave)\n"},
        {"Orvo_DFTScaleShift/MAG={v, 0, 0} sig", 10006,
         "Orvo_DFTScaleShift: Magnitude scaling wave length (100 points) does not match Input (1024 points / 2 = 512)\n"},
        {"Orvo_DFTScaleShift/PHI={v} sig", 10006,
         "Orvo_DFTScaleShift: Phase shift wave length (100 points) does not match Input (1024 points / 2 = 512)\n"},
        {"Orvo_DFTScaleShift/MAG={p9, 0, 3} sig", 10006,
         "Orvo_DFTScaleShift: Poly Magnitude coefs wave (9 points) must be > 10 and < 15 (5 to 10 coefs)\n"},
        {"Orvo_DFTScaleShift/PHI={p16, 0, 3} sig", 10006,
         "Orvo_DFT_ScaleShift: Poly phase coefs wave (16 points) must be > 10 and < 15 (5 to 10 coefs)\n"},
        {"Orvo_DFTScaleShift/MAG={ok512}/MAGS=same/PHIS=SAME sig", 10008,
         "Orvo_DFTScaleShift: two destinations name one wave, same\n"},
        {"Orvo_DFTScaleShift/MAG={ok512}/MAGS=sig sig", 10008,
         "Orvo_DFTScaleShift: a curve output may not replace the input, sig\n"},
        {"Orvo_DFTScaleShift/MAG={ok512} missing", 2, ""},
        {"Orvo_DFTScaleShift/MAG={empty, 0, 1, empty} sig", 10006, "Orvo_DFTScaleShift: Magnitude scaling wave has no values\n"},
        {"Orvo_DFTScaleShift/PHI={empty, 0, 4, empty} sig", 10006, "Orvo_DFTScaleShift: Phase shift wave has no values\n"},
    };
    for (auto& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run(c.command), c.code) << c.command;
        EXPECT_EQ(history(), c.notice) << c.command;
        // sig is never rebuilt between cases, so one command that altered it would make the
        // following ones fail as well.
        EXPECT_EQ(values("sig"), asDoubles(x)) << c.command;
        EXPECT_FALSE(exists("same")) << c.command;
    }
    // The x-scale test allows rounding in the delta; the mode-0 wave has none.
    ok("Make/O/N=100 near = 1; SetScale/P x 0, 5000/99 * (1 + 1e-8), \"Hz\", near");
    ok("Orvo_DFTScaleShift/MAG={near, 0, 1} sig");
    expectNear(values("sig"), asDoubles(x), 1e-5, "a flat curve");
    // The step of 123 Hz is far from 5000 / 511 = 9.785 Hz, yet the command must succeed. A curve
    // with one value per bin is accepted whatever its x-scale, even in spline mode.
    ok("SetScale/P x 0, 123, \"Hz\", ok512; ok512 = 1; Orvo_DFTScaleShift/MAG={ok512, 0, 2} sig");
}

// Both g and f feed the magnitude curve and the phase curve, and each is then replaced by an
// output. Writing one too early would corrupt the other curve, so the results must equal those of
// the run with separate names.
TEST_F(ScaleShift, AnOutputNamedLikeAValuesWaveEqualsADistinctOne) {
    auto x = normalValues(256, 9, 0, 1);
    makeWave("sig", x);
    ok("SetScale/P x 0, 1e-4, \"s\", sig; Make/O/N=5 f = {100, 500, 1000, 3000, 4000}; Make/O/N=5 g = {1, 2, 3, 2, 1}");
    ok("Duplicate/O f, f0; Duplicate/O g, g0; Duplicate/O sig, sig0");
    ok("Orvo_DFTScaleShift/MAG={g0, 0, 1, f0}/MAGS=out/PHI={g0, 1, 2, f0}/PHIS=pout sig0");
    ok("Orvo_DFTScaleShift/MAG={g, 0, 1, f}/MAGS=g/PHI={g, 1, 2, f}/PHIS=f sig");
    EXPECT_EQ(values("g"), values("out"));
    EXPECT_EQ(values("f"), values("pout"));
    EXPECT_EQ(values("sig"), values("sig0"));
    // 256 points give 128 bins. The length shows that g now holds the computed curve and no longer
    // its 5 knot values.
    EXPECT_EQ(dims("g")[0], 128);
}

}  // namespace
}  // namespace orvo::test
