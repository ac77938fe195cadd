// Orvo_DFTSpectrum and Orvo_OctaveSmooth through command scripts, against
// numpy's FFT and a literal band mean.
#include <algorithm>

#include "numeric/abort.h"
#include "numeric/vdsp.h"
#include "spectral/spectra.h"
#include "tests/spectral/spectral_fixture.h"

namespace orvo::test {
namespace {

using Spectrum = SpectralTest;
using OctaveSmooth = SpectralTest;

// Every value within tol (relative to max(1, |ref|)), NaN matching NaN.
void expectClose(const std::vector<double>& got, const std::vector<double>& ref, double tol,
                 const std::string& what) {
    // ASSERT_EQ returns from this helper alone, so after a size mismatch the calling test still
    // runs on; the check keeps the loop from indexing past the shorter vector.
    ASSERT_EQ(got.size(), ref.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        // A NaN in ref demands a NaN in got. The reverse case needs no branch: a NaN in got
        // against a number fails EXPECT_NEAR, since a comparison with NaN is false.
        if (std::isnan(ref[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
            continue;
        }
        // With tol = 1e-4, a reference of 200 allows 0.02, while a reference of 0.01 still allows
        // 1e-4, so values near zero are not held to a vanishing tolerance.
        EXPECT_NEAR(got[i], ref[i], tol * std::max(1.0, std::fabs(ref[i]))) << what << " at " << i;
    }
}

// Phases compared on the circle (a value near +pi may come out near -pi),
// only where the bin's magnitude makes the angle meaningful.
void expectPhases(const std::vector<double>& got, const std::vector<double>& ref,
                  const std::vector<double>& mag, double tol) {
    // mag is indexed with the same i but its size is not checked here, so the caller must pass at
    // least as many magnitudes as phases, and on a linear scale.
    ASSERT_EQ(got.size(), ref.size());
    double top = 0;
    for (double m : mag) top = std::max(top, m);
    for (size_t i = 0; i < got.size(); ++i) {
        // With a largest magnitude of 0.5, bins below 5e-5 are skipped: their real and imaginary
        // parts are mostly rounding error, and so is the angle formed from them.
        if (mag[i] < 1e-4 * top) continue;
        // remainder brings the difference into -pi to pi. For got = 3.14 and ref = -3.14 the raw
        // difference of 6.28 becomes about -0.003, which passes where a plain subtraction would
        // fail.
        double d = std::remainder(got[i] - ref[i], 2 * M_PI);
        EXPECT_NEAR(d, 0, tol) << "phase at " << i;
    }
}

// The first n values of v (a wave's column j of n rows: offset j*n).
std::vector<double> column(const std::vector<double>& v, size_t n, size_t j) {
    // Nothing is clamped, so v must hold at least (j + 1) * n values. The braces pick vector's
    // iterator-range constructor, as iterators do not convert to double.
    return {v.begin() + long(j * n), v.begin() + long((j + 1) * n)};
}

TEST_F(Spectrum, ASineOnAPointHasHalfItsAmplitudeThere) {
    // 1 kHz at 48 kHz over 480 points lies exactly on point 10.
    ok("Make/O/N=480 sig = 0.8 * sin(2 * pi * 1000 * p / 48000); SetScale/P x 0, 1/48000, \"s\", sig");
    // Flags without a name derive the output names from the input, here sig_mag and sig_phi.
    ok("Orvo_DFTSpectrum/MAG/PHI sig");
    auto m = values("sig_mag");
    ASSERT_EQ(m.size(), 240u);
    EXPECT_NEAR(m[10], 0.4, 1e-6);
    // The 240 rows are spread so that the last one lands on half the sample rate: 239 * 48000 /
    // 478 = 24000 Hz. The step is therefore about 100.42 Hz rather than the DFT's own 100 Hz.
    EXPECT_NEAR(num("DimDelta(sig_mag, 0)"), 48000.0 / 478, 1e-9);
    EXPECT_EQ(num("DimOffset(sig_mag, 0)"), 0);
    EXPECT_EQ(text("WaveUnits(sig_mag, 0)"), "Hz");
    EXPECT_EQ(text("WaveUnits(sig_mag, -1)"), "Pa");
    EXPECT_EQ(text("WaveUnits(sig_phi, -1)"), "radians");
    EXPECT_NEAR(values("sig_phi")[10], -M_PI / 2, 1e-4);   // a sine is a cosine delayed a quarter cycle
    ok("Orvo_DFTSpectrum/DB=1/MAG=lev sig");
    // The value given to /DB is the 0 dB reference, so with 1 the level is 20 * log10(0.4), about
    // -7.96 dB.
    EXPECT_NEAR(values("lev")[10], 20 * std::log10(0.4), 1e-4);
    EXPECT_EQ(text("WaveUnits(lev, -1)"), "dB");
    EXPECT_FALSE(exists("sig_phi_1"));
    EXPECT_EQ(history(), "");
}

TEST_F(Spectrum, EveryColumnLayerAndWindowMatchesNumpy) {
    auto v = normalValues(1000 * 4, 11, 0, 1);
    // The host stores rows fastest, so the 2 x 2 columns and layers are four consecutive runs of
    // 1000 values. That is why the script can reshape the same list to (4, 1000) and treat its
    // rows as columns.
    makeWave("sig", {1000, 2, 2}, v);
    ok("SetScale/P x 0, 1e-4, \"s\", sig");
    // window and db are pasted into the script as Python source, where a db of None means linear
    // magnitudes. The ramp length is in milliseconds: 10 at a step of 1e-4 s is 100 points, and 60
    // is 600 points, two of which exceed the 1000 available.
    struct Case {
        const char* flags;
        const char* window;   // spectrum_window(1000, ..., 1e-4)
        const char* db;
    } cases[] = {
        {"", "None", "None"},
        {"/W", "0", "None"},
        {"/W=0/DB", "0", "2e-5"},
        {"/W=10/DB=0.5", "10", "0.5"},       // 100-point ramps
        {"/W=-1/DB=-3", "None", "None"},     // no window, linear
        {"/W=60", "60", "None"},             // two 600-point ramps do not fit: full window
    };
    for (auto& c : cases) {
        ok(std::string("Orvo_DFTSpectrum/MAG=m/PHI=ph") + c.flags + " sig");
        // The 1000 samples go into a 1024-point DFT, whose half gives 512 rows; the column and
        // layer counts carry over from the input.
        EXPECT_EQ(dims("m"), (std::vector<double>{512, 2, 2, 0})) << c.flags;
        EXPECT_NEAR(num("DimDelta(m, 0)"), 1 / (1022 * 1e-4), 1e-6);
        // Per column: magnitudes, phases, and the linear magnitudes that
        // say where a phase is meaningful.
        auto ref = reference("import numpy as np\n"
                             "x = np.array(" + pyList(asDoubles(v)) + ").reshape(4, 1000)\n"
                             "w = spectrum_window(1000, " + c.window + ", 1e-4)\n"
                             "for col in x:\n"
                             "    m, p = dft_spectrum(col, 1024, 512, w, " + c.db + ")\n"
                             "    show(m); show(p); show(dft_spectrum(col, 1024, 512, w)[0])\n");
        auto m = values("m"), ph = values("ph");
        // The script shows three series of 512 values for a column, 1536 in total, and does so for
        // four columns. A wrong total must stop the test here, because column() does not check its
        // range.
        ASSERT_EQ(ref.size(), 4 * 1536u);
        for (size_t j = 0; j < 4; ++j) {
            // Blocks of 512 are numbered 3 * j + k, with k = 0 for magnitude, 1 for phase and 2
            // for linear magnitude. For j = 2 and k = 1 this is block 7, values 3584 to 4095.
            auto part = [&](size_t k) { return column(ref, 512, 3 * j + k); };
            expectClose(column(m, 512, j), part(0), 2e-5, std::string(c.flags) + " magnitude");
            // The weights come from part(2) because part(0) may be in dB, where values can be
            // negative and a cut at a fraction of the maximum says nothing about signal strength.
            expectPhases(column(ph, 512, j), part(1), part(2), 1e-3);
        }
    }
    EXPECT_EQ(values("sig"), asDoubles(v));   // without /WI the input stays
}

TEST_F(Spectrum, WindowInputWritesTheWindowedSignalBack) {
    auto v = normalValues(1000, 5, 0, 1);
    makeWave("sig", v);
    ok("SetScale/P x 0, 1e-4, \"s\", sig; Duplicate/O sig, other");
    // /WI asks for the windowed samples to be stored in the input itself. The identical copy
    // passed second shows that this applies to the first wave alone.
    ok("Orvo_DFTSpectrum/W=10/WI/MAG sig, other");
    // Samples and window are both rounded to float32 before the product, to follow a
    // single-precision multiplication closely enough for the 1e-6 tolerance.
    auto ref = reference("import numpy as np\n"
                         "x = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32)\n"
                         "show(x * spectrum_window(1000, 10, 1e-4).astype(np.float32))\n");
    expectClose(values("sig"), ref, 1e-6, "windowed input");
    EXPECT_EQ(values("other"), asDoubles(v));    // the second input never changes
    // Without a window /WI has nothing to write.
    makeWave("flat", v);
    ok("SetScale/P x 0, 1e-4, \"s\", flat; Orvo_DFTSpectrum/W=-1/WI/MAG flat");
    EXPECT_EQ(values("flat"), asDoubles(v));
}

TEST_F(Spectrum, ReductionAveragesBlocksAndLeavesPointsPastTheHalfNaN) {
    auto v = normalValues(1024, 8, 0, 1);
    v[7] = 0;   // a zero sample changes nothing; exact zeros in the spectrum are replaced
    makeWave("sig", v);
    ok("SetScale/P x 0, 1/48000, \"s\", sig");
    // The half length is 512. It divides evenly by 64, into blocks of 8, but not by 100 or 200
    // (5.12 and 2.56), and those two counts exercise the uneven case.
    for (int points : {100, 200, 64}) {
        ok("Orvo_DFTSpectrum/N=" + std::to_string(points) + "/DB/MAG=m/PHI=ph sig");
        EXPECT_EQ(dims("m")[0], points);
        // The step follows the reduced row count, again with the last row at half the sample rate:
        // 100 rows give 48000 / 198, about 242.4 Hz.
        EXPECT_NEAR(num("DimDelta(m, 0)"), 48000.0 / (2 * points - 2), 1e-6);
        auto ref = reference("import numpy as np\n"
                             "m, p = dft_spectrum(" + pyList(asDoubles(v)) + ", 1024, " +
                             std::to_string(points) + ", np.ones(1024), 2e-5)\n"
                             "show(m); show(p)\n");
        expectClose(values("m"), std::vector<double>(ref.begin(), ref.begin() + points), 1e-4, "reduced magnitude");
        // Phases go through expectClose here because rows may be NaN. expectPhases has no NaN
        // case: a NaN magnitude would not be skipped and the NaN difference would fail.
        expectClose(values("ph"), std::vector<double>(ref.begin() + points, ref.end()), 1e-4, "reduced phase");
    }
}

TEST_F(Spectrum, SpectrumPointsOutsideTheirRangeBecomeHalfTheLengthWithANotice) {
    makeWave("sig", normalValues(1024, 2, 0, 1));
    ok("SetScale/P x 0, 1e-4, \"s\", sig");
    // The value is cut to an integer before the range check, so 31.9 is reported as 31. A bare /N
    // and /N=5 also end at 512 rows but print nothing, which the empty notice checks.
    struct Case {
        const char* flag;
        const char* notice;
    } cases[] = {
        {"/N=5", ""},
        {"/N", ""},
        {"/N=20", "Orvo_DFTSpectrum: Spectrum points (0 < 20 < 32) increased to half the length of the input signal (512).\n"},
        {"/N=2000", "Orvo_DFTSpectrum: Spectrum points (2000) reduced to half the length of the input signal (512).\n"},
        {"/N=31.9", "Orvo_DFTSpectrum: Spectrum points (0 < 31 < 32) increased to half the length of the input signal (512).\n"},
    };
    for (auto& c : cases) {
        // The history is compared as a whole text, so notices of the previous case have to be
        // cleared first.
        host->clearHistory();
        ok(std::string("Orvo_DFTSpectrum/MAG=m") + c.flag + " sig");
        EXPECT_EQ(dims("m")[0], 512) << c.flag;
        EXPECT_EQ(history(), c.notice) << c.flag;
    }
    // The shortest DFT has 8 points, which is below 32.
    makeWave("tiny", {1, 2, 3});
    ok("SetScale/P x 0, 1e-4, \"s\", tiny");
    host->clearHistory();
    // No /N is given: the default row count of 8 itself falls under the lower limit of 32 and
    // brings up the notice.
    ok("Orvo_DFTSpectrum/MAG=m tiny");
    EXPECT_EQ(history(), "Orvo_DFTSpectrum: Spectrum points (0 < 8 < 32) increased to half the length of the input signal (8).\n");
    EXPECT_EQ(dims("m")[0], 8);
}

TEST_F(Spectrum, OctaveSmoothingOfTheSpectrumMatchesTheLiteralBandMeans) {
    auto v = normalValues(960, 21, 0, 1);
    makeWave("sig", v);
    ok("SetScale/P x 0, 1/44100, \"s\", sig");
    // args is unpacked in the script into points, dB reference and band denominator. points
    // repeats the first of these as a number because the C++ side needs it to split the output. A
    // bare /OCT corresponds to a denominator of 6.
    struct Case {
        const char* flags;
        const char* args;   // points, db, b
        int points;
    } cases[] = {
        {"/OCT", "480, None, 6", 480},
        {"/OCT=3/DB", "480, 2e-5, 3", 480},
        {"/OCT=1/N=100", "100, None, 1", 100},
        {"/OCT=0.05", "480, None, None", 480},   // below 0.1: no smoothing
    };
    for (auto& c : cases) {
        ok(std::string("Orvo_DFTSpectrum/MAG=m/PHI=ph") + c.flags + " sig");
        auto ref = reference("import numpy as np\n"
                              "pts, db, b = " + std::string(c.args) + "\n"
                              "m, p = dft_spectrum(" + pyList(asDoubles(v)) + ", 960, pts, np.ones(960), db, b, 1/44100)\n"
                              "show(m); show(p)\n");
        // The script prints all magnitudes and then all phases, so the list is cut at c.points. A
        // reference of the wrong length shows up as a size mismatch in expectClose.
        expectClose(values("m"), std::vector<double>(ref.begin(), ref.begin() + c.points), 1e-4, c.flags);
        expectClose(values("ph"), std::vector<double>(ref.begin() + c.points, ref.end()), 1e-4, c.flags);
    }
}

TEST_F(Spectrum, FrameModeAveragesHannFramesOfAStationaryTone) {
    // 2 kHz at 32 kHz over 4000 points: frames of 256 fall on point 16.
    ok("Make/O/N=4000 tone = 0.5 * cos(2 * pi * 2000 * p / 32000 + 0.3); SetScale/P x 0, 1/32000, \"s\", tone");
    // An overlap of 0.5 is a fraction of the frame, so successive frames start 128 points apart.
    // Frames of 256 points at 32 kHz are spaced 125 Hz in frequency, which puts 2000 Hz exactly on
    // point 16.
    ok("Orvo_DFTSpectrum/F={256, 0.5}/MAG=m/PHI=ph tone");
    EXPECT_EQ(dims("m")[0], 128);
    EXPECT_NEAR(num("DimDelta(m, 0)"), 32000.0 / 254, 1e-9);
    // A Hann frame keeps half of the amplitude at the tone's own point.
    EXPECT_NEAR(values("m")[16], 0.5 / 2 * 0.5, 1e-5);
    // The table compares in dB too, so every point needs energy above the
    // float noise floor: the tone in noise.
    auto noise = normalValues(4000, 6, 0, 0.1f);
    makeWave("noise", noise);
    ok("SetScale/P x 0, 1/32000, \"s\", noise; tone += noise");
    // The sum is read back from the host so that the reference works on the float32 samples the
    // operation sees, not on a sum formed separately in double precision.
    auto tone = values("tone");
    // args gives the hop, which is the frame length less the overlap: 0.5 is a fraction and leaves
    // 128, while 200 counts points and leaves 256 - 200 = 56. A negative overlap acts like a
    // missing one, with a hop of 255.
    struct Case {
        const char* flags;
        const char* args;   // hop, db, b
    } cases[] = {
        {"/F={256, 0.5}", "128, None, None"},
        {"/F={256, 200}/DB", "56, 2e-5, None"},
        {"/F={256}/OCT=3", "255, None, 3"},      // no overlap given: hop of pnts - 1
        {"/F={256, -4}/DB=0.1/OCT", "255, 0.1, 6"},
    };
    for (auto& c : cases) {
        ok(std::string("Orvo_DFTSpectrum/MAG=m/PHI=ph") + c.flags + " tone");
        // The third series is computed without dB or smoothing and serves purely as the weight for
        // the phase comparison.
        auto ref = reference("hop, db, b = " + std::string(c.args) + "\n"
                             "m, p = frame_spectrum(" + pyList(tone) + ", 256, hop, db, b, 1/32000)\n"
                             "show(m); show(p); show(frame_spectrum(" + pyList(tone) + ", 256, hop)[0])\n");
        expectClose(values("m"), column(ref, 128, 0), 1e-4, c.flags);
        expectPhases(values("ph"), column(ref, 128, 1), column(ref, 128, 2), 1e-3);
    }
}

TEST_F(Spectrum, FrameLengthsAreMadeCompatibleAndFitTheSignal) {
    makeWave("sig", normalValues(1000, 3, 0, 1));
    ok("SetScale/P x 0, 1e-4, \"s\", sig");
    // The row count is half the adjusted frame length: 100 becomes 96 and gives 48 rows. 88 lies 8
    // away from both 80 and 96 and goes up. 4096 is limited by the 1000 source points and ends at
    // 960, so 480 rows also show that /N=64 had no effect.
    struct Case {
        const char* flags;
        int rows;
        const char* notice;
    } cases[] = {
        {"/F={100}", 48, "Orvo_DFTSpectrum: /F=pnts, DFT-incompatible pnts (100) decreased to 96\n"},
        {"/F={10}", 8, "Orvo_DFTSpectrum: /F=pnts, value passed for pnts (10) increased to 16\n"},
        {"/F={88}", 48, "Orvo_DFTSpectrum: /F=pnts, DFT-incompatible pnts (88) increased to 96\n"},  // a tie
        {"/F={4096}/W/N=64", 480,
         "Orvo_DFTSpectrum: /W, /N or /WI flag overridden by /F flag\n"
         "Orvo_DFTSpectrum: /F=pnts, pnts greater than the number of source points. Decreased to 960\n"},
    };
    for (auto& c : cases) {
        host->clearHistory();
        ok(std::string("Orvo_DFTSpectrum/MAG=m") + c.flags + " sig");
        EXPECT_EQ(dims("m")[0], c.rows) << c.flags;
        EXPECT_EQ(history(), c.notice) << c.flags;
    }
    // Fewer than 16 rows leave no frame at all.
    makeWave("short", normalValues(15, 3, 0, 1));
    ok("SetScale/P x 0, 1e-4, \"s\", short");
    host->clearHistory();
    // m15 is a name no earlier call used, so its absence afterwards proves that this failing call
    // created nothing; m already exists from the loop.
    EXPECT_EQ(run("Orvo_DFTSpectrum/F={16}/MAG=m15 short"), 10005);
    EXPECT_EQ(history(), "Orvo_DFTSpectrum: /F needs at least 16 source points (the source has 15)\n");
    EXPECT_FALSE(exists("m15"));
}

TEST_F(Spectrum, TwoInputsBecomeTwoColumns) {
    auto a = normalValues(600, 1, 0, 1), b = normalValues(600, 2, 0, 1);
    makeWave("a", a);
    makeWave("b", b);
    ok("SetScale/P x 0, 1e-4, \"s\", a, b");
    ok("Orvo_DFTSpectrum/MAG/PHI a, b");
    // The output takes its name from the first input. 600 samples use a 640-point DFT, which gives
    // 320 rows, with one column for each input.
    EXPECT_EQ(dims("a_mag"), (std::vector<double>{320, 2, 0, 0}));
    auto ref = reference("import numpy as np\n"
                         "for x in (" + pyList(asDoubles(a)) + ", " + pyList(asDoubles(b)) + "):\n"
                         "    show(dft_spectrum(x, 640, 320, np.ones(600))[0])\n");
    expectClose(values("a_mag"), ref, 2e-5, "two inputs");
    // The 64 is an overlap in points. In a frame of 128 it also leaves a hop of 64, the last
    // argument in the reference call.
    ok("Orvo_DFTSpectrum/F={128, 64}/MAG=fm a, b");
    auto fref = reference("for x in (" + pyList(asDoubles(a)) + ", " + pyList(asDoubles(b)) + "):\n"
                          "    show(frame_spectrum(x, 128, 64)[0])\n");
    expectClose(values("fm"), fref, 2e-5, "two inputs in frames");
}

TEST_F(Spectrum, InputChecksReturnTheirCodesBeforeAnyOutput) {
    makeWave("a", normalValues(64, 1, 0, 1));
    makeWave("b", normalValues(64, 2, 0, 1));
    makeWave("short", normalValues(32, 2, 0, 1));
    makeWave("m2", {64, 2}, normalValues(128, 3, 0, 1));
    ok("SetScale/P x 0, 1e-4, \"s\", a, b, short, m2");
    // slow has a step of exactly 1 and is refused as a second input, although the same step is
    // accepted for a first input at the end of this test. slowA, with a step of 2, is refused as a
    // first input.
    ok("Make/O/D/N=64 dbl; Duplicate/O b, slow; SetScale/P x 0, 1, \"s\", slow");
    ok("Duplicate/O b, shifted; SetScale/P x 0.5, 1e-4, \"s\", shifted");
    ok("Duplicate/O b, coarse; SetScale/P x 0, 2e-4, \"s\", coarse");
    ok("Duplicate/O b, slowA; SetScale/P x 0, 2, \"s\", slowA");
    ok("Duplicate/O b, backwards; SetScale/P x 0, -1e-4, \"s\", backwards");
    // The codes separate the causes: 10002 for a double-precision wave, 10004 for an unsuitable
    // step, 10009 for a first input with several columns, 10010 for unequal lengths and 10011 for
    // a differing offset or step. The last case shows that output names are compared without
    // regard to case.
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_DFTSpectrum/MAG=out dbl", 10002},
        {"Orvo_DFTSpectrum/MAG=out slowA", 10004},
        {"Orvo_DFTSpectrum/MAG=out backwards", 10004},
        {"Orvo_DFTSpectrum/MAG=out a, dbl", 10002},
        {"Orvo_DFTSpectrum/MAG=out a, short", 10010},
        {"Orvo_DFTSpectrum/MAG=out m2, b", 10009},
        {"Orvo_DFTSpectrum/MAG=out a, slow", 10004},
        {"Orvo_DFTSpectrum/MAG=out a, shifted", 10011},
        {"Orvo_DFTSpectrum/MAG=out a, coarse", 10011},
        {"Orvo_DFTSpectrum/MAG=out nothing", 2},
        {"Orvo_DFTSpectrum/DF=nowhere/MAG=out a", 1423},
        {"Orvo_DFTSpectrum/MAG=out/PHI=OUT a", 10008},
    };
    for (auto& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        // This holds as a check because no call has succeeded yet. The one successful command,
        // which creates out, therefore has to stay after the loop.
        EXPECT_FALSE(exists("out")) << c.command;
    }
    // A delta of exactly 1 is still a time scale for the first input.
    ok("SetScale/P x 0, 1, \"s\", a; Orvo_DFTSpectrum/MAG=out a");
}

TEST_F(Spectrum, OutputsNamedLikeAnInputEqualTheCallWithDistinctNames) {
    auto a = normalValues(500, 4, 0, 1), b = normalValues(500, 5, 0, 1);
    makeWave("a", a);
    makeWave("b", b);
    ok("SetScale/P x 0, 1e-4, \"s\", a, b");
    // This run must come first and without /WI, since it needs the original inputs and has to
    // leave them unchanged for the next call.
    ok("Orvo_DFTSpectrum/MAG=m/PHI=ph/W a, b");
    auto m = values("m"), ph = values("ph");
    // Both inputs are overwritten here, and /WI also asks for the windowed signal to be written to
    // a. The spectrum has to win, and the inputs must be read before their storage is reused, or
    // the results would differ from m and ph.
    ok("Orvo_DFTSpectrum/MAG=a/PHI=b/W/WI a, b");
    EXPECT_EQ(values("a"), m);
    EXPECT_EQ(values("b"), ph);
    // The wave a changes shape from 500 points to 256 x 2, so its old size cannot be kept when it
    // becomes the output.
    EXPECT_EQ(dims("a"), (std::vector<double>{256, 2, 0, 0}));
}

// ---------------------------------------------------------------------------
// Orvo_OctaveSmooth

TEST_F(OctaveSmooth, MatchesTheLiteralBandMeansInPlaceAndIntoANewWave) {
    auto v = uniformValues(300, 7, 0, 10);
    makeWave("spec", {100, 3}, v);
    // orig keeps the unsmoothed data because spec is later smoothed in place. An offset of 20 Hz
    // makes the test notice band edges computed from row numbers instead of axis positions.
    ok("SetScale/P x 20, 12.5, \"Hz\", spec; SetScale d 0, 0, \"dB\", spec; Duplicate/O spec, orig");
    struct Case {
        const char* b;
    } cases[] = {{"3"}, {"1"}, {"0.3"}, {"24"}};
    for (auto& c : cases) {
        ok(std::string("Orvo_OctaveSmooth/DEST=sm ") + c.b + ", spec");
        auto ref = reference("import numpy as np\n"
                             "x = np.array(" + pyList(asDoubles(v)) + ", dtype=np.float32).reshape(3, 100)\n"
                             "for col in x: show(octave_smooth(col, " + c.b + ", 20, 12.5))\n");
        expectClose(values("sm"), ref, 1e-6, c.b);
        // With /DEST the source has to stay exact to the bit, and the next turn of the loop relies
        // on that.
        EXPECT_EQ(values("spec"), asDoubles(v));
    }
    EXPECT_EQ(num("DimOffset(sm, 0)"), 20);
    EXPECT_EQ(num("DimDelta(sm, 0)"), 12.5);
    EXPECT_EQ(text("WaveUnits(sm, 0)"), "Hz");
    EXPECT_EQ(text("WaveUnits(sm, -1)"), "dB");
    EXPECT_EQ(dims("sm"), (std::vector<double>{100, 3, 0, 0}));
    ok("Orvo_OctaveSmooth 3, spec");
    ok("Orvo_OctaveSmooth/DEST=again 3, orig");
    // The in-place result is compared exactly with the one written to a new wave, so both ways
    // must produce the same float values.
    EXPECT_EQ(values("spec"), values("again"));
    ok("Orvo_OctaveSmooth/DEST 3, orig");
    EXPECT_EQ(values("orig_OctSmth"), values("again"));
    // Named like its input, the new wave equals the one of another name.
    ok("Orvo_OctaveSmooth/DEST=orig 3, orig");
    EXPECT_EQ(values("orig"), values("again"));
    EXPECT_EQ(text("WaveUnits(orig, -1)"), "dB");
    EXPECT_EQ(num("DimOffset(orig, 0)"), 20);
}

TEST_F(OctaveSmooth, AConstantStaysAndPointZeroAveragesItselfAlone) {
    ok("Make/O/N=(64, 2, 2) c = 3.25; SetScale/P x 0, 10, \"Hz\", c");
    ok("Orvo_OctaveSmooth 3, c");
    // 3.25 and its small multiples are exact in binary, so the means can be required to equal it
    // without a tolerance.
    for (double x : values("c")) EXPECT_EQ(x, 3.25);
    makeWave("s", {5, 1, 2, 3, 4, 5, 6});
    ok("SetScale/P x 0, 1, \"Hz\", s; Orvo_OctaveSmooth 1, s");
    auto ref = reference("show(octave_smooth([5, 1, 2, 3, 4, 5, 6], 1, 0, 1))");
    // Band edges are ratios of the centre, so at 0 Hz the band has no width and holds the point
    // alone. The neighbours are far from 5, and including one would show.
    EXPECT_EQ(values("s")[0], 5);
    expectClose(values("s"), ref, 1e-6, "b = 1");
}

TEST_F(OctaveSmooth, BandsAreAccurateFarAboveMuchLargerValues) {
    std::vector<float> v(20000, 1e-6f);
    // The large values add up to 2e6, where neighbouring doubles are about 2.3e-10 apart.
    // Subtracting two plain running totals would leave errors of that size in a band sum, too
    // coarse for means of 1e-6 checked to 1e-12.
    for (int i = 0; i < 200; ++i) v[size_t(i)] = 1e4f;
    makeWave("s", v);
    ok("SetScale/P x 0, 1, \"Hz\", s; Orvo_OctaveSmooth 6, s");
    auto out = values("s");
    for (size_t i = 1000; i < out.size(); i += 997) EXPECT_NEAR(out[i], 1e-6, 1e-12) << i;
}

TEST_F(OctaveSmooth, AxesBelowZeroStayInsideTheColumn) {
    // A correlation-like wave: lags from -50 to +49.
    auto v = uniformValues(100, 9, -1, 1);
    makeWave("r", v);
    // r crosses zero and r2 runs from -5000 to -4901. Multiplying a negative position by a ratio
    // above 1 moves it down, so edges can change sides or land far outside the rows: -5000 * 1.12
    // is -5600, 600 rows before the first.
    ok("SetScale/P x -50, 1, \"s\", r; Duplicate/O r, r2; SetScale/P x -5000, 1, \"s\", r2");
    ok("Orvo_OctaveSmooth/DEST=sm 3, r");
    expectClose(values("sm"), reference("show(octave_smooth(" + pyList(asDoubles(v)) + ", 3, -50, 1))"), 1e-6,
                "lags");
    ok("Orvo_OctaveSmooth/DEST=sm2 3, r2");   // wholly below zero
    expectClose(values("sm2"), reference("show(octave_smooth(" + pyList(asDoubles(v)) + ", 3, -5000, 1))"), 1e-6,
                "below zero");
}

TEST_F(OctaveSmooth, NonFiniteValuesSpoilOnlyTheBandsThatHoldThem) {
    std::vector<float> v(64, 2.0f);
    v[40] = kNaN;
    v[10] = kInf;
    makeWave("s", v);
    // A total carried along the column would pass the NaN from row 40 to all later rows; the bands
    // have to be free of it again once they no longer reach that row.
    ok("SetScale/P x 0, 1, \"Hz\", s; Orvo_OctaveSmooth 12, s");
    auto ref = reference("show(octave_smooth(" + pyList(asDoubles(v)) + ", 12, 0, 1))");
    auto out = values("s");
    ASSERT_EQ(out.size(), ref.size());
    for (size_t i = 0; i < out.size(); ++i) {
        // NaN does not equal itself and needs its own branch. Infinities compare equal, and means
        // of 2.0 are exact, so the rest can use EXPECT_EQ.
        if (std::isnan(ref[i])) EXPECT_TRUE(std::isnan(out[i])) << i;
        else EXPECT_EQ(out[i], ref[i]) << i;
    }
    // A twelfth-octave band around 63 spans roughly 61 to 65, well clear of the NaN at row 40.
    EXPECT_EQ(out[63], 2);
}

TEST_F(OctaveSmooth, ChecksAndDenominatorsThatAskForNothing) {
    auto v = uniformValues(50, 1, 0, 1);
    makeWave("s", v);
    // fine has the step of a time signal, 1e-4, which this operation refuses with 10004, whereas
    // Orvo_DFTSpectrum accepts that step.
    ok("SetScale/P x 0, 2, \"Hz\", s; Make/O/D/N=50 d; Duplicate/O s, fine; SetScale/P x 0, 1e-4, \"Hz\", fine");
    EXPECT_EQ(run("Orvo_OctaveSmooth 3, d"), 10002);
    EXPECT_EQ(run("Orvo_OctaveSmooth/DEST=out 3, fine"), 10004);
    EXPECT_EQ(run("Orvo_OctaveSmooth 3, missing"), 2);
    EXPECT_FALSE(exists("out"));
    host->clearHistory();
    // A negative denominator succeeds silently without creating the destination, while 0 also
    // changes nothing but leaves a notice.
    ok("Orvo_OctaveSmooth/DEST=out -1, s");
    EXPECT_EQ(history(), "");
    EXPECT_FALSE(exists("out"));
    ok("Orvo_OctaveSmooth 0, s");
    EXPECT_EQ(history(), "Orvo_OctaveSmooth: a band denominator of 0 gives no bands; nothing smoothed\n");
    EXPECT_EQ(values("s"), asDoubles(v));
}

// A hop of one point over a long signal asks for a DFT per sample: the
// frames stop at their first poll once an abort is asked, and sum nothing.
TEST(FrameSpectra, StopBetweenFramesOnceAnAbortIsAsked) {
    // With a hop of 1, frames of 16384 points can start at positions 0 to 16384 of the 32768
    // samples, enough work for a missed abort to be noticeable.
    SpectrumSpec spec;
    spec.dftSize = 16384;
    spec.rows = 2 * spec.dftSize;
    spec.hop = 1;
    const std::vector<float> x(size_t(spec.rows), 1.0f);
    DFTSetupPtr setup(dftSetupCreateReal(spec.dftSize, kDFTForward));
    ASSERT_TRUE(setup);
    std::vector<double> sums(size_t(spec.dftSize), 0.0);
    // The stop flag outlives a call, so one left over from earlier work would make this test pass
    // without the abort source being polled.
    clearWorkStopped();
    // The plus sign turns the captureless lambda into a plain function pointer.
    setAbortSource(+[] { return 1; });
    const int rc = addFrameSpectra(setup.get(), spec, x.data(), nullptr, 0, getFrameCount(spec), true, true, sums.data());
    // The source is removed before the checks, so the second call below and later tests do not run
    // into the abort.
    setAbortSource(nullptr);
    // A stopped run also returns 0, so a caller has to ask workStopped() to learn whether the sums
    // are complete.
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(workStopped());
    clearWorkStopped();
    EXPECT_EQ(std::count(sums.begin(), sums.end(), 0.0), spec.dftSize);
    // Unasked, the same call sums every frame: the real DFT's packed DC of a
    // constant 1 is 2N.
    EXPECT_EQ(addFrameSpectra(setup.get(), spec, x.data(), nullptr, 0, 3, true, true, sums.data()), 0);
    EXPECT_FALSE(workStopped());
    EXPECT_NEAR(sums[0], 3.0 * 2.0 * double(spec.dftSize), 1e-3 * double(spec.dftSize));
}

}  // namespace
}  // namespace orvo::test
