// Orvo_SignalGaussian through command scripts: levels, seeds, both paths,
// spectrum shapes against numpy's DFT of the output, and the codes.
#include "tests/signals/signals_fixture.h"

namespace orvo::test {
namespace {

using Gaussian = SignalTest;

// numpy's real DFT magnitudes of `shaped` and of `white` (same seed, so the
// same underlying noise), bins 1 .. N/2 - 1, as pairs: their ratio is the
// shape each bin received.
struct BinPair {
    // Element i belongs to bin i + 1, as bin 0 is left out.
    std::vector<double> shaped, white;
};
// Both signals must have the same length, since the first one's length cuts both spectra. The
// slice leaves out bin 0 and the fs / 2 bin. The magnitudes return as one list, shaped first, and
// are split in the middle.
BinPair binGains(const std::vector<double>& shaped, const std::vector<double>& white) {
    const auto v = pythonValues("import numpy as np\n"
                                "a = np.fromfile('" + f32File(shaped) + "', dtype=np.float32).astype(np.float64)\n"
                                "b = np.fromfile('" + f32File(white) + "', dtype=np.float32).astype(np.float64)\n"
                                "A = np.abs(np.fft.rfft(a))[1:len(a) // 2]; B = np.abs(np.fft.rfft(b))[1:len(a) // 2]\n"
                                "print(' '.join(repr(v) for v in np.concatenate([A, B])))\n");
    BinPair p;
    p.shaped.assign(v.begin(), v.begin() + long(v.size() / 2));
    p.white.assign(v.begin() + long(v.size() / 2), v.end());
    return p;
}

// |shaped| = want |white| per bin, within tol of the white spectrum's mean
// magnitude (a float's rounding shows as an absolute error per bin).
void expectGains(const BinPair& got, const std::vector<double>& want, double tol) {
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its next
    // spectrum. The size check must come first, because the loop indexes all three vectors by
    // want's size.
    ASSERT_EQ(got.shaped.size(), want.size());
    double scale = 0;
    for (double w : got.white) scale += w / double(got.white.size());
    // The comparison is a product and not a quotient, so a white bin near zero does no harm. The
    // allowed error grows with gains above 1: at a gain of 250 and tol 1e-4 it is 0.025 of the
    // mean magnitude. For gains below 1 it stays at tol times the mean.
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(got.shaped[i], want[i] * got.white[i], tol * scale * std::max(1.0, std::fabs(want[i])))
            << "bin " << i + 1;
}

// The time path sets the level exactly, over the noise without its silent buffers. 10 ms at 44100
// Hz is 441 zeros on either side, and these come on top of the requested second.
TEST_F(Gaussian, TimePathLevelBuffersAndScaling) {
    ok("Orvo_SignalGaussian/SEC=1/DB=94/NS=3/BUFF={10} 44100, g");
    ASSERT_EQ(rows("g"), 441 + 44100 + 441);
    const auto x = values("g");
    for (size_t n = 0; n < 441; ++n) ASSERT_TRUE(x[n] == 0 && x[x.size() - 1 - n] == 0);
    // Counting the buffers would lower the RMS by sqrt(44100 / 44982) = 0.990, so they are cut off
    // before measuring.
    const std::vector<double> body(x.begin() + 441, x.end() - 441);
    double mean = 0;
    for (double v : body) mean += v / double(body.size());
    const double want = std::pow(10.0, 94.0 / 20) * 2e-5;   // 1.0024 Pa
    EXPECT_NEAR(mean, 0, 1e-6);
    EXPECT_NEAR(rmsOf(body), want, 1e-5);
    EXPECT_EQ(var("V_DFT"), 0);
    EXPECT_EQ(var("V_Seed"), 3);
    EXPECT_DOUBLE_EQ(num("DimDelta(g, 0)"), 1.0 / 44100);
    EXPECT_EQ(text("WaveUnits(g, 0)"), "s");
    EXPECT_EQ(text("WaveUnits(g, 1)"), "ch");
    EXPECT_EQ(text("WaveUnits(g, -1)"), "Pa");
    // With both level flags the pressure wins and a notice says so: the result is 0.5 Pa, not the
    // 1.0024 Pa of 94 dB.
    ok("Orvo_SignalGaussian/PNTS=1000/PA=0.5/DB=94 44100, g");
    EXPECT_TRUE(historyHas("Orvo_SignalGaussian: /Pa flag overriding /dB flag"));
    EXPECT_NEAR(rmsOf(values("g")), 0.5, 1e-6);
}

// The same seed rules are run for the plain time path, the forced DFT path, band-limited noise and
// sloped noise, so a path that drew its random numbers in another way would show up here.
TEST_F(Gaussian, SeedsReproduceOnEveryPath) {
    for (const char* path : {"", "/DFT={1}", "/HP=200/LP=5000", "/SP={1}"}) {
        const std::string make = std::string("Orvo_SignalGaussian/PNTS=3000/DB=70") + path;
        ok(make + "/NS=7 48000, a");
        EXPECT_EQ(var("V_Seed"), 7) << path;
        // Fractions are cut off, not rounded: 7.9 must repeat the noise of 7 and differ from that
        // of 8.
        ok(make + "/NS=7.9 48000, b");
        EXPECT_EQ(values("a"), values("b")) << path;
        ok(make + "/NS=8 48000, b");
        EXPECT_NE(values("a"), values("b")) << path;
        // A seed drawn afresh is reported, and passing it back gives the noise again.
        ok(make + " 48000, a");
        const double seed = var("V_Seed");
        EXPECT_GT(seed, 0) << path;
        // The seed is printed as a whole number. The noise can be repeated only if the reported
        // value is the one really used, not a copy made before some later change.
        ok(make + "/NS=" + std::to_string(int64_t(seed)) + " 48000, b");
        EXPECT_EQ(values("a"), values("b")) << path;
        // A negative seed is unseeded noise, reported as -1.
        ok(make + "/NS=-5 48000, a");
        EXPECT_EQ(var("V_Seed"), -1) << path;
        ok(make + "/NS=-5 48000, b");
        EXPECT_NE(values("a"), values("b")) << path;
    }
}

// The spectrum wave must describe the finished output, so it is compared with a transform of the
// samples and not with the requested level.
TEST_F(Gaussian, DFTPathSpectrumWaveHoldsTheOutputsSpectrum) {
    ok("Orvo_SignalGaussian/PNTS=4096/DB=80/NS=11/DFT={1, sp} 32000, g");
    EXPECT_EQ(var("V_DFT"), 1);
    ASSERT_EQ(rows("sp"), 2048);
    EXPECT_EQ(num("WaveType(sp)"), 3);
    // The 2048 rows span 0 to fs / 2 inclusive, which makes 2047 steps of about 7.816 Hz.
    EXPECT_DOUBLE_EQ(num("DimDelta(sp, 0)"), 16000.0 / 2047);
    EXPECT_EQ(text("WaveUnits(sp, 0)"), "Hz");
    // Pairs of magnitude and phase: 2048 bins give 4096 numbers.
    const auto z = complexValues("sp");
    ASSERT_EQ(z.size(), 4096u);
    EXPECT_EQ(z[0], 0);   // bin 0's magnitude
    // Magnitude and phase of bins 1 .. N/2 - 1 are those of numpy's DFT.
    const auto ref = pythonValues("import numpy as np\n"
                                  "x = np.fromfile('" + f32File(values("g")) + "', dtype=np.float32).astype(np.float64)\n"
                                  "X = np.fft.rfft(x)[1:2048]\n"
                                  "print(' '.join('%r %r' % (abs(v), np.angle(v)) for v in X))\n");
    ASSERT_EQ(ref.size(), 2 * 2047u);
    for (size_t i = 0; i < 2047; ++i) {
        // The reference starts at bin 1, so its pair i is compared with pair i + 1 of the wave.
        // The magnitudes are those of an unnormalised transform. The small absolute term keeps
        // very weak bins from failing on rounding.
        ASSERT_NEAR(z[2 * (i + 1)], ref[2 * i], 1e-4 * ref[2 * i] + 1e-6) << i;
        // Phases close to pi and -pi are neighbours, so the difference is taken modulo a full
        // turn.
        double dphi = std::remainder(z[2 * (i + 1) + 1] - ref[2 * i + 1], 2 * M_PI);
        ASSERT_LT(std::fabs(dphi), 1e-3) << i;
    }
    // The white noise's level is near the requested one (not set again).
    const double want = std::pow(10.0, 4.0) * 2e-5;
    EXPECT_NEAR(rmsOf(values("g")), want, 0.05 * want);
    // The time path makes no spectrum wave.
    ok("KillWaves sp; Orvo_SignalGaussian/PNTS=4096/DB=80/DFT={0, sp} 32000, g");
    EXPECT_FALSE(exists("sp"));
    EXPECT_EQ(var("V_DFT"), 0);
}

// White noise of the same seed on the same path is the reference, so the random part cancels and
// what remains per bin is the gain. The seed and the path in base must therefore stay common to
// both calls.
TEST_F(Gaussian, SlopeAndFiltersShapeTheBins) {
    // N = 8192 at 8192 Hz: bin i is i Hz.
    const std::string base = "Orvo_SignalGaussian/PNTS=8192/DB=60/NS=5/DFT={1}";
    ok(base + " 8192, white");
    ok(base + "/SP={1, 250} 8192, pink");
    std::vector<double> want;
    // A slope of 1 scales the magnitude by reference / f: bin 125 is doubled, bin 250 is unchanged
    // and bin 500 is halved.
    for (int i = 1; i < 4096; ++i) want.push_back(250.0 / i);
    expectGains(binGains(values("pink"), values("white")), want, 1e-4);
    // Reference outside 1 .. 20000 Hz: 1000.
    ok(base + "/SP={1, 30000} 8192, pink");
    want.clear();
    // The same slope with 1000 in place of the unusable 30000, so bin 500 is now doubled.
    for (int i = 1; i < 4096; ++i) want.push_back(1000.0 / i);
    expectGains(binGains(values("pink"), values("white")), want, 1e-4);
    ok(base + "/HP={500, 3}/LP={2000, 0} 8192, band");
    want.clear();
    // Below the high-pass corner the gain is (f / 500)^3, for example 0.125 at 250 Hz. An order of
    // 0 for the low-pass means a sharp edge: bin 2000 still passes and bin 2001 is zero.
    for (int i = 1; i < 4096; ++i) want.push_back(i < 500 ? std::pow(i / 500.0, 3) : i > 2000 ? 0 : 1);
    expectGains(binGains(values("band"), values("white")), want, 1e-4);
    ok(base + "/LP={1000} 8192, low");
    want.clear();
    // Without an order the low-pass falls with the second power: 0.25 at 2000 Hz, or 12 dB per
    // octave.
    for (int i = 1; i < 4096; ++i) want.push_back(i > 1000 ? std::pow(1000.0 / i, 2) : 1);
    expectGains(binGains(values("low"), values("white")), want, 1e-4);
}

// The shaped calls do not ask for the DFT path, yet are compared with white noise that does. The
// bins can agree only if a spectrum given by /SP takes that path by itself and draws the same
// noise.
TEST_F(Gaussian, SpectrumWavesPerBinAndInterpolated) {
    const std::string base = "Orvo_SignalGaussian/PNTS=8192/DB=60/NS=9";
    ok(base + "/DFT={1} 8192, white");
    // One value per bin in dB; an interpolating mode with N/2 rows is read so too.
    ok("Make/O/N=4096 perBin = -p / 400");
    std::vector<double> want;
    for (int i = 1; i < 4096; ++i) want.push_back(std::pow(10.0, -i / 400.0 / 20));
    // Modes 1 and 4 normally interpolate, but with exactly 8192 / 2 = 4096 rows and no frequency
    // wave the values must be taken bin for bin, as in mode 0.
    for (const char* mode : {"0", "1", "4"}) {
        ok(base + "/SP={" + mode + ", 0, perBin} 8192, shaped");
        expectGains(binGains(values("shaped"), values("white")), want, 2e-4);
    }
    // Linear over a frequency wave, linear ratios; outside the knots the end values.
    ok("Make/O/N=4 gainV = {1, 4, 2, 2}; Make/O/D/N=4 gainF = {100, 1100, 2100, 3100}");
    ok(base + "/SP={1, 1, gainV, gainF} 8192, shaped");
    // np.interp also holds the end values outside its knots. Between them the ratios themselves
    // are interpolated, giving 2.5 at 600 Hz, halfway from 1 to 4.
    const auto lin = pythonValues("import numpy as np\nf = np.arange(1, 4096)\n"
                                  "print(' '.join(repr(v) for v in np.interp(f, [100, 1100, 2100, 3100], [1, 4, 2, 2])))\n");
    expectGains(binGains(values("shaped"), values("white")), lin, 2e-4);
    // Quadratic on knots evenly spaced in frequency with values linear in
    // frequency is that line.
    ok("Make/O/N=5 lineV = 1 + p; Make/O/N=5 lineF = 1000 * p");
    ok(base + "/SP={4, 1, lineV, lineF} 8192, shaped");
    want.clear();
    // The line is 1 + f / 1000 up to the last knot at 4000 Hz. The bins above it keep the value 5
    // instead of following the curve further.
    for (int i = 1; i < 4096; ++i) want.push_back(std::min(5.0, 1 + i / 1000.0));
    expectGains(binGains(values("shaped"), values("white")), want, 2e-4);
    // The values' own x scaling: 0 .. 3000 Hz in 4 rows, linear in dB.
    ok("Make/O/N=4 xs = {0, -6, -12, -6}; SetScale/P x 0, 1000, \"Hz\", xs");
    ok(base + "/SP={1, 0, xs} 8192, shaped");
    // Interpolation is done in dB and the result converted afterwards. At 500 Hz that is -3 dB, a
    // ratio of 0.708, while interpolating the ratios would give 0.751.
    const auto xl = pythonValues("import numpy as np\nf = np.arange(1, 4096)\n"
                                 "print(' '.join(repr(v) for v in 10 ** (np.interp(f, [0, 1000, 2000, 3000], [0, -6, -12, -6]) / 20)))\n");
    expectGains(binGains(values("shaped"), values("white")), xl, 2e-4);
}

// Mode 2 is checked against scipy's natural cubic spline, which has zero curvature at its end
// knots, with log10 of the frequency as abscissa.
TEST_F(Gaussian, SplineOverLogFrequencyDropsAZeroHertzKnot) {
    const std::string base = "Orvo_SignalGaussian/PNTS=8192/DB=60/NS=4";
    ok(base + "/DFT={1} 8192, white");
    // A table from 0 Hz: the 0 Hz knot has no logarithm and is left out.
    ok("Make/O/N=6 sv = {3, 0, -3, -10, -4, -20}; Make/O/N=6 sf = {0, 100, 300, 1000, 2000, 3500}");
    ok(base + "/SP={2, 0, sv, sf} 8192, shaped");
    // The reference is built from the five knots above 0 Hz, so the 3 dB of the dropped knot must
    // have no influence. Clipping holds the ends: 0 dB below 100 Hz and -20 dB above 3500 Hz.
    const auto ref = pythonValues(
        "import numpy as np\nfrom scipy.interpolate import CubicSpline\n"
        "lf = np.log10([100, 300, 1000, 2000, 3500]); v = [0, -3, -10, -4, -20]\n"
        "s = CubicSpline(lf, v, bc_type='natural')\nf = np.arange(1, 4096)\n"
        "q = np.clip(np.log10(f), lf[0], lf[-1])\n"
        "print(' '.join(repr(x) for x in 10 ** (s(q) / 20)))\n");
    const auto got = binGains(values("shaped"), values("white"));
    // A logarithm of 0 would be -inf and could spread through the spline to every bin as NaN, so
    // finiteness is checked before the gains.
    for (double g : got.shaped) ASSERT_TRUE(std::isfinite(g));
    expectGains(got, ref, 1e-3);
}

TEST_F(Gaussian, UnitsNotices) {
    ok("Make/O/N=4096 u = 1");
    // Left open on purpose: the loop adds the units flag, the wave and the closing brace.
    const std::string base = "Orvo_SignalGaussian/PNTS=8192/DB=60/SP={0, ";
    struct Case {
        const char* units;
        int flag;
        const char* named;
    };
    // Here each pair of unit and flag disagrees: dB against 1 (ratios), Pa and V against 0 (dB).
    // The opposite flag, 1 - c.flag, is then the one that must stay silent.
    for (const Case& c : {Case{"dB", 1, "dB"}, Case{"Pa", 0, "Pa"}, Case{"V", 0, "V"}}) {
        // The history collects notices from all calls, so without clearing it a message from an
        // earlier round could satisfy the check, or spoil the silent one below.
        host->clearHistory();
        ok(std::string("SetScale d 0, 0, \"") + c.units + "\", u");
        ok(base + std::to_string(c.flag) + ", u} 8192, g");
        EXPECT_TRUE(historyHas(std::string("Orvo_SignalGaussian, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave "
                                           "SpectrumMags' units, set to '") + c.named +
                               "', overridden by SpectrumUnits flag set to " + std::to_string(c.flag)))
            << history();
        // Units that agree with the flag say nothing.
        host->clearHistory();
        ok(base + std::to_string(1 - c.flag) + ", u} 8192, g");
        EXPECT_FALSE(historyHas("overridden")) << c.units;
    }
}

TEST_F(Gaussian, TimePathBandLimitedNoise) {
    ok("Orvo_SignalGaussian/PNTS=20000/DB=60/NS=2/HP=1000/LP=3000 16000, band");
    // The first number is the share of the total power between the corners; white noise up to 8000
    // Hz would have about a quarter there. With a mean of zero the standard deviation equals the
    // RMS, which must be the 0.02 Pa of 60 dB after filtering.
    const auto r = pythonValues("import numpy as np\n"
                                "x = np.fromfile('" + f32File(values("band")) + "', dtype=np.float32).astype(np.float64)\n"
                                "P = np.abs(np.fft.rfft(x)) ** 2; f = np.fft.rfftfreq(len(x), 1 / 16000)\n"
                                "print(P[(f > 1000) & (f < 3000)].sum() / P.sum(), x.mean(), x.std())\n");
    EXPECT_GT(r[0], 0.98);
    EXPECT_NEAR(r[1], 0, 1e-6);
    EXPECT_NEAR(r[2], 0.02, 1e-6);
    // A high-pass corner alone leaves the time path's noise white.
    ok("Orvo_SignalGaussian/PNTS=20000/DB=60/NS=2/HP=1000 16000, hp");
    ok("Orvo_SignalGaussian/PNTS=20000/DB=60/NS=2 16000, white");
    // Exact equality shows that the high-pass corner neither filters the noise nor changes how the
    // random numbers are drawn.
    EXPECT_EQ(values("hp"), values("white"));
}

// 600 ms at each end does not fit into 1000 samples, so both ramps are cut to 500 and meet in the
// middle. The plain noise from the same seed shows the weights, and that the level is not set
// again after ramping.
TEST_F(Gaussian, RampsAreShortenedToHalfTheSignal) {
    ok("Orvo_SignalGaussian/SEC=1/DB=60/NS=1 1000, plain");
    ok("Orvo_SignalGaussian/SEC=1/DB=60/NS=1/RAMP={600} 1000, ramped");
    EXPECT_TRUE(historyHas("Orvo_SignalGaussian, Onset and/or Offset ramp shortened because it is longer than half "
                           "the signal's duration (600.000000 or 600.000000 > 1.000000 /s)"));
    const auto a = values("plain"), b = values("ramped");
    for (int n = 0; n < 500; ++n) {
        // A raised cosine: 0 at the first sample, 0.5 at sample 250. The offset is its mirror
        // image, so sample 999 is zero as well.
        const double w = 0.5 * (1 - std::cos(M_PI * n / 500));
        ASSERT_NEAR(b[size_t(n)], a[size_t(n)] * w, 1e-6);
        ASSERT_NEAR(b[size_t(999 - n)], a[size_t(999 - n)] * w, 1e-6);
    }
    // trunc(ms / 1000 * fs + 0.5): 2.5 ms at 1000 Hz is 3 samples.
    ok("Orvo_SignalGaussian/SEC=1/DB=60/NS=1/RAMP={2.5, 0} 1000, ramped");
    const auto c = values("ramped");
    EXPECT_EQ(c[0], 0);
    // With three ramp samples the weight at n = 2 is 0.5 * (1 - cos(2 pi / 3)) = 0.75, and sample
    // 3 is the first one untouched. The second value, 0, turns the offset ramp off, so the last
    // sample is unchanged too.
    EXPECT_NEAR(c[2], a[2] * 0.75, 1e-6);
    EXPECT_EQ(c[3], a[3]);
    EXPECT_EQ(c[999], a[999]);
}

// Summing gives the longer of the two lengths: beyond the end of either signal the other stands
// alone. alone, made with the same seed, supplies the noise that was added.
TEST_F(Gaussian, SummingAndAFailedCallLeavesTheSignal) {
    ok("Make/O/N=1200 base = sin(p / 10)");
    const auto before = values("base");
    ok("Orvo_SignalGaussian/PNTS=1000/DB=60/NS=6 8000, alone");
    ok("Orvo_SignalGaussian/SUM/PNTS=1000/DB=60/NS=6 8000, base");
    const auto after = values("base"), a = values("alone");
    ASSERT_EQ(after.size(), 1200u);
    // Waves are single precision, so both sides are narrowed to float before they are compared.
    for (size_t n = 0; n < 1200; ++n) ASSERT_FLOAT_EQ(float(after[n]), float(before[n] + (n < 1000 ? a[n] : 0)));
    // A shorter existing wave is added over its own rows.
    ok("Make/O/N=10 short = 1");
    ok("Orvo_SignalGaussian/SUM/PNTS=1000/DB=60/NS=6 8000, short");
    const auto s = values("short");
    ASSERT_EQ(s.size(), 1000u);
    for (size_t n = 0; n < 1000; ++n) ASSERT_FLOAT_EQ(float(s[n]), float(a[n] + (n < 10 ? 1 : 0)));
    // Checks that fail leave the wave as it was.
    ok("Make/O/N=100 wrongRows = 1");
    // Taken after the successful sum, so that the failing calls are measured against the current
    // content.
    const auto kept = values("base");
    EXPECT_EQ(run("Orvo_SignalGaussian/SUM/PNTS=1000/DB=60/SP={0, 0, wrongRows} 8000, base"), 10005);
    EXPECT_EQ(run("Orvo_SignalGaussian/SUM/PNTS=1000/DB=60/HP=3000/LP=2000 8000, base"), 10024);
    EXPECT_EQ(run("Orvo_SignalGaussian/SUM/PNTS=1000 8000, base"), 10036);
    EXPECT_EQ(values("base"), kept);
    ok("Make/O/N=(10, 2) two");
    // An existing wave with two columns brings an alert and code 0, and keeps its 10 rows instead
    // of growing to 100.
    EXPECT_EQ(run("Orvo_SignalGaussian/SUM/PNTS=100/DB=60 8000, two"), 0);
    EXPECT_TRUE(alerted("Existing wave has > 1 columns."));
    EXPECT_EQ(rows("two"), 10);
}

TEST_F(Gaussian, CodesNoticesAndAlerts) {
    // The waves differ in the property under test: rows (100 against 50), integer type and double
    // precision.
    ok("Make/O/N=100 v100; Make/O/N=50 f50; Make/O/N=100/I i100; Make/O/N=100/D d100; Make/O/N=4096 perBin");
    // The right x quoted in the notices is that of the last row: 4 * 2000 = 8000 for wide, beyond
    // fs / 2 = 4000, and 10 + 4 * 100 = 410 for late, which is refused for its left x of 10
    // instead.
    ok("Make/O/N=5 wide; SetScale/P x 0, 2000, \"Hz\", wide; Make/O/N=5 late; SetScale/P x 10, 100, \"Hz\", late");
    struct Case {
        std::string flags;
        int code;
        const char* notice;
    };
    const std::string sp = "Orvo_SignalGaussian, /SP=";
    // In the per-bin case 100 points are padded to 128, so 64 values are wanted. The integer
    // frequency wave is the odd one out: it returns 0 with a notice, yet still makes no output. A
    // null notice means that the code alone is checked.
    const Case cases[] = {
        {"/DB=60", 10035, nullptr},
        {"/PNTS=100", 10036, nullptr},
        {"/PNTS=100/DB=NaN", 10036, nullptr},
        {"/PNTS=100/DB=60/HP=3000/LP=2000", 10024,
         "Orvo_SignalGaussian: high-pass frequency (3000.000000 Hz) > low-pass frequency (2000.000000 Hz)"},
        {"/PNTS=100/DB=60/SP={0, 0, v100}", 10005,
         "Orvo_SignalGaussian, /SP={mode,spectrum} flag: spectrum (100 points) must have half as many points (64) as the "
         "generated noise or the next larger DFT-compatible size (128), if not DFT-compatible)"},
        {"/PNTS=100/DB=60/SP={1, 0, v100, f50}", 10017,
         "Orvo_SignalGaussian, /SP={mode,units,mags,freqs} mags and freqs waves do not have the same number of rows, "
         "100 vs 50"},
        {"/PNTS=100/DB=60/SP={1, 0, v100, i100}", 0,
         "Orvo_SignalGaussian, /SP={mode,units,mags,freqs}  freqs wave must be single or double precision"},
        {"/PNTS=100/DB=60/SP={1, 0, d100}", 10002, nullptr},
        {"/PNTS=100/DB=60/SP={1, 0, nowave}", 2, nullptr},
        {"/PNTS=100/DB=60/SP={2, 0, v100}", 10024,
         "Orvo_SignalGaussian, /SP={mode,units,mags} Need to add Cublic spline interpolation when x values are "
         "derived from a wave's x-scaling "},
        {"/PNTS=100/DB=60/SP={1, 0, wide}", 10024,
         "Orvo_SignalGaussian, /SP={mode,units,mags}  mags left x (0.000000) > 0 or mags right x (8000.000000) > fs/2."},
        {"/PNTS=100/DB=60/SP={1, 0, late}", 10024,
         "Orvo_SignalGaussian, /SP={mode,units,mags}  mags left x (10.000000) > 0 or mags right x (410.000000) > fs/2."},
    };
    for (const Case& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run("Orvo_SignalGaussian" + c.flags + " 8000, g"), c.code) << c.flags;
        // g must be missing after each case, including the one with code 0, so success of the
        // command does not mean that a wave was made.
        EXPECT_FALSE(exists("g")) << c.flags;
        if (c.notice) EXPECT_TRUE(historyHas(c.notice)) << c.flags << "\n" << history();
    }
    EXPECT_EQ(run("Orvo_SignalGaussian/PNTS=100/DB=60 999, g"), 10037);
    EXPECT_EQ(run("Orvo_SignalGaussian/PNTS=100/DB=60 NaN, g"), 10037);
    // The spectrum may not go into the output wave itself.
    EXPECT_EQ(run("Orvo_SignalGaussian/PNTS=100/DB=60/DFT={1, g} 8000, g"), 10008);
    EXPECT_FALSE(exists("g"));
    // Two points, a NaN duration and a negative one all count as too short: an alert with code 0,
    // and no wave.
    for (const char* len : {"/PNTS=2", "/MS=NaN", "/SEC=-1"}) {
        host->clearHistory();
        EXPECT_EQ(run(std::string("Orvo_SignalGaussian/DB=60") + len + " 8000, g"), 0);
        EXPECT_TRUE(alerted("Attemping to generate a wave with <= 2 points.")) << len;
        EXPECT_FALSE(exists("g"));
    }
    // Mode codes 3 and negative apply no shape; above 4 says so.
    ok("Orvo_SignalGaussian/PNTS=8192/DB=60/NS=1/DFT={1} 8192, white");
    for (const char* mode : {"3", "-1", "7"}) {
        host->clearHistory();
        ok(std::string("Orvo_SignalGaussian/PNTS=8192/DB=60/NS=1/SP={") + mode + ", 0, perBin} 8192, g");
        // The result must equal the white noise of the DFT path although /DFT is not given here,
        // so /SP selects that path even when its mode applies no shape.
        EXPECT_EQ(values("g"), values("white")) << mode;
        // Comparing the two truth values checks both directions: the notice must appear for 7 and
        // must be absent for 3 and -1.
        EXPECT_EQ(historyHas("InterpMode must be 0, 1, 2, or 4"), std::string(mode) == "7") << mode;
    }
}

}  // namespace
}  // namespace orvo::test
