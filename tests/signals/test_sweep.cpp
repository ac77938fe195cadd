// Orvo_SignalSweep through command scripts, against scipy's chirp and the
// closed forms of instantaneous frequency, level and inverse filter.
#include "tests/signals/signals_fixture.h"

namespace orvo::test {
namespace {

using Sweep = SignalTest;

// scipy.signal.chirp of the same sweep (sine phase), with the 1/f amplitude
// for the pink type; largest |difference| from x.
double chirpError(const std::vector<double>& x, double fs, double f1, double f2, double T, const std::string& method,
                  double peak, double ref = 0) {
    // A phase of -90 degrees turns scipy's cosine into a sine that starts at 0. With ref above 0
    // the method argument is ignored: the sweep is linear and its amplitude is A * ref / f, capped
    // at A. For A = 0.5 and ref = 400 it stays at 0.5 up to 400 Hz and is 0.25 at 800 Hz. The
    // numbers pass through std::to_string, which keeps six decimals.
    const auto r = pythonValues(
        "import numpy as np\nfrom scipy.signal import chirp\n"
        "x = np.fromfile('" + f32File(x) + "', dtype=np.float32).astype(np.float64)\n"
        "fs, f1, f2, T, A, ref = " + std::to_string(fs) + ", " + std::to_string(f1) + ", " + std::to_string(f2) + ", " +
        std::to_string(T) + ", " + std::to_string(peak) + ", " + std::to_string(ref) + "\n"
        "t = np.arange(len(x)) / fs\n"
        "y = A * chirp(t, f1, T, f2, method='" + method + "', phi=-90)\n"
        "if ref > 0: y = np.minimum(A, A * ref / (f1 + (f2 - f1) / T * t)) * chirp(t, f1, T, f2, method='linear', phi=-90)\n"
        "print(np.max(np.abs(x - y)))\n");
    return r.at(0);
}

TEST_F(Sweep, EachTypeFollowsItsPhaseLaw) {
    ok("Orvo_SignalSweep/SEC=1 48000, 20, 20000, sw");
    EXPECT_EQ(rows("sw"), 48000);
    EXPECT_LT(chirpError(values("sw"), 48000, 20, 20000, 1, "logarithmic", 1), 2e-6);
    EXPECT_EQ(values("sw")[0], 0);   // phase 0 at the start
    ok("Orvo_SignalSweep/TYPE=\"linear\"/MS=500 44100, 100, 5000, sw");
    EXPECT_EQ(rows("sw"), 22050);
    EXPECT_LT(chirpError(values("sw"), 44100, 100, 5000, 0.5, "linear", 1), 2e-6);
    // 24000 points at 48000 Hz last 0.5 s, the T handed to the reference; a wrong T would bend the
    // whole frequency course.
    ok("Orvo_SignalSweep/TYPE={\"LIN pink\", 400}/PNTS=24000/A=0.5 48000, 100, 8000, sw");
    EXPECT_LT(chirpError(values("sw"), 48000, 100, 8000, 0.5, "linear", 0.5, 400), 2e-6);
    // The reference is at least the lower frequency and at most half the upper.
    ok("Orvo_SignalSweep/TYPE={\"lin 1/f\"}/PNTS=24000 48000, 100, 8000, sw");
    EXPECT_LT(chirpError(values("sw"), 48000, 100, 8000, 0.5, "linear", 1, 100), 2e-6);
    ok("Orvo_SignalSweep/TYPE={\"linear 1f\", 5000}/PNTS=24000 48000, 100, 3000, sw");
    EXPECT_LT(chirpError(values("sw"), 48000, 100, 3000, 0.5, "linear", 1, 1500), 2e-6);
}

TEST_F(Sweep, TypeTexts) {
    struct Case {
        const char* text;
        const char* method;
    };
    // "lin log" must come out logarithmic although it begins with "lin", and so must "sine", which
    // names neither law. Each sweep has 4800 points, hence T = 0.1 s.
    for (const Case& c : {Case{"l", "logarithmic"}, Case{"lin log", "logarithmic"}, Case{"exp", "logarithmic"},
                          Case{"sine", "logarithmic"}, Case{"Linear", "linear"}, Case{"lin", "linear"}}) {
        ok(std::string("Orvo_SignalSweep/TYPE=\"") + c.text + "\"/PNTS=4800 48000, 50, 5000, sw");
        EXPECT_LT(chirpError(values("sw"), 48000, 50, 5000, 0.1, c.method, 1), 2e-6) << c.text;
    }
    // A String declared without a value is null in Igor, and a null type text is an error instead
    // of a fall back to the logarithmic sweep.
    EXPECT_EQ(run("String nothing\nOrvo_SignalSweep/TYPE=nothing/PNTS=4800 48000, 50, 5000, sw"), 185);
}

TEST_F(Sweep, InstantaneousFrequencyAtSomeTimes) {
    ok("Orvo_SignalSweep/SEC=1 48000, 20, 20000, sw");
    // Phase derivative of the analytic signal around t, against 20 * 1000^t.
    const auto f = pythonValues("import numpy as np\nfrom scipy.signal import hilbert\n"
                                "x = np.fromfile('" + f32File(values("sw")) + "', dtype=np.float32).astype(np.float64)\n"
                                "ph = np.unwrap(np.angle(hilbert(x)))\n"
                                "for t in (0.3, 0.5, 0.7, 0.9):\n"
                                "    n = int(t * 48000); print((ph[n + 1] - ph[n - 1]) / 2 * 48000 / (2 * np.pi))\n");
    const double times[] = {0.3, 0.5, 0.7, 0.9};
    // The ratio 20000 / 20 = 1000 is covered in 1 s, so the frequency at 0.5 s is 20 * 1000^0.5,
    // about 632 Hz. The measured value is a central phase difference in radians per sample, scaled
    // by the rate over 2 pi. The times keep clear of both ends, where the Hilbert transform of a
    // finite signal is distorted.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(f[i], 20 * std::pow(1000.0, times[i]), 0.01 * f[i]) << times[i];
}

TEST_F(Sweep, LevelsGiveTheirRMS) {
    ok("Orvo_SignalSweep/SEC=1/DB=94 48000, 100, 10000, sw");
    // Levels refer to 20 µPa, so 94 dB is 10^4.7 * 2e-5, about 1.002 Pa RMS.
    const double want = std::pow(10.0, 94.0 / 20) * 2e-5;
    EXPECT_NEAR(rmsOf(values("sw")), want, 0.005 * want);
    ok("Orvo_SignalSweep/SEC=1/DB=94/PA=0.5 48000, 100, 10000, sw");
    EXPECT_NEAR(rmsOf(values("sw")), 0.5, 0.0025);
    EXPECT_TRUE(historyHas("Orvo_SignalSweep: /Pa flag overriding /dB flag"));
    host->clearHistory();
    ok("Orvo_SignalSweep/SEC=1/DB=94/A=1 48000, 100, 10000, sw");
    EXPECT_TRUE(historyHas("Orvo_SignalSweep Warning /dB or /Pa flag overridden by /A flag"));
    // /A sets the peak, not the RMS: a sine of peak 1 has an RMS of sqrt(0.5), about 0.707, and
    // the level flag has no effect.
    EXPECT_NEAR(rmsOf(values("sw")), std::sqrt(0.5), 0.004);
}

TEST_F(Sweep, RampsBuffersAndUnits) {
    // At 1000 Hz a millisecond is one sample. The 600 ms offset exceeds half of the 1 s sweep and
    // is cut to 500 samples, while the 10 ms onset stays whole.
    ok("Orvo_SignalSweep/SEC=1/RAMP={10, 600}/BUFF={10.99, 5} 1000, 10, 400, sw");
    EXPECT_TRUE(historyHas("Orvo_SignalSweep Warning Onset and/or Offset ramp shortened because it is longer than "
                           "half the signal's duration (10.000000 or 600.000000 > 1.000000 /s)"))
        << history();
    // The same sweep without ramps or buffers, so the loop below can separate the window from the
    // waveform.
    ok("Orvo_SignalSweep/SEC=1 1000, 10, 400, plain");
    // Buffers and ramps truncate: 10 front, 5 back; onset 10, offset 500.
    ASSERT_EQ(rows("sw"), 10 + 1000 + 5);
    const auto x = values("sw"), y = values("plain");
    for (int n = 0; n < 10; ++n) EXPECT_EQ(x[size_t(n)], 0);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(x[size_t(1010 + n)], 0);
    for (int n = 0; n < 1000; ++n) {
        double w = 1;
        if (n < 10) w = 0.5 * (1 - std::cos(M_PI * n / 10));
        // Counted back from the last sweep row: n = 999 gives 0 and n = 500 gives 499 / 500 of the
        // ramp, almost 1. Sweep row n is stored at row 10 + n, behind the front buffer.
        if (n >= 500) w = 0.5 * (1 - std::cos(M_PI * (999 - n) / 500));
        ASSERT_NEAR(x[size_t(10 + n)], y[size_t(n)] * w, 1e-6) << n;
    }
    EXPECT_EQ(num("DimDelta(sw, 0)"), 1.0 / 1000);
    EXPECT_EQ(text("WaveUnits(sw, 0)"), "s");
    EXPECT_EQ(text("WaveUnits(sw, 1)"), "ch");
    EXPECT_EQ(text("WaveUnits(sw, -1)"), "Pa");
}

TEST_F(Sweep, InverseFilterOfAnExponentialSweep) {
    // /INV without a name writes to SignalInverseFilterImpulse.
    ok("Orvo_SignalSweep/SEC=0.5/RAMP={5}/INV 8000, 50, 3000, sw");
    const auto x = values("sw"), inv = values("SignalInverseFilterImpulse");
    ASSERT_EQ(inv.size(), x.size());
    // The sweep's growth rate, ln(60) / 0.5, about 8.19 per second: the frequency rises as
    // exp(rate * t).
    const double rate = std::log(3000.0 / 50) / 0.5;
    // The inverse is the sweep reversed in time and damped at the rate its frequency falls. An
    // exponential sweep dwells longer on low frequencies, so these need the most damping: the
    // factor starts at 1 for the 3000 Hz end and drops to about 1/60 at the 50 Hz end. It is built
    // from the ramped sweep, so x must come from the same command.
    for (size_t n = 0; n < inv.size(); ++n)
        ASSERT_NEAR(inv[n], x[x.size() - 1 - n] / std::exp(double(n) / 8000 * rate), 1e-6) << n;
    // Convolved with its inverse the sweep compresses to one peak, at the
    // sweep's length.
    const auto r = pythonValues("import numpy as np\nfrom scipy.signal import fftconvolve\n"
                                "x = np.fromfile('" + f32File(x) + "', dtype=np.float32)\n"
                                "v = np.fromfile('" + f32File(inv) + "', dtype=np.float32)\n"
                                "h = np.abs(fftconvolve(x, v)); print(np.argmax(h))\n");
    // A sequence of 4000 samples convolved with its time reverse lines up fully at index 3999. The
    // tolerance of 2 allows for a slight shift by the damping.
    EXPECT_NEAR(r[0], double(x.size() - 1), 2);
    // Only the inverse when no destination is named.
    ok("KillWaves sw, SignalInverseFilterImpulse");
    ok("Orvo_SignalSweep/SEC=0.5/INV=inv 8000, 50, 3000");
    EXPECT_TRUE(exists("inv"));
    EXPECT_FALSE(exists("SignalSweep"));
    host->clearHistory();
    // Only the logarithmic sweep has this inverse; for a linear one the command succeeds, prints a
    // warning and makes no inverse wave.
    ok("Orvo_SignalSweep/TYPE=\"linear\"/SEC=0.5/INV=inv2 8000, 50, 3000, sw");
    EXPECT_TRUE(historyHas("Orvo_SignalSweep Warning Ignoring /Inv flag because sweep type is not Log."));
    EXPECT_FALSE(exists("inv2"));
    // The sweep and its inverse cannot share a wave, so equal names are an error.
    EXPECT_EQ(run("Orvo_SignalSweep/SEC=0.5/INV=sw 8000, 50, 3000, sw"), 10008);
}

TEST_F(Sweep, SummingIntoAnExistingSignal) {
    ok("Make/O/N=300 base = 1");
    ok("Orvo_SignalSweep/PNTS=200 8000, 50, 3000, alone");
    // The 2 ms front buffer is 16 samples at 8000 Hz, which puts the 200 sweep points on rows 16
    // to 215.
    ok("Orvo_SignalSweep/SUM/PNTS=200/BUFF={2} 8000, 50, 3000, base");
    const auto b = values("base"), a = values("alone");
    ASSERT_EQ(b.size(), 300u);   // the longer existing wave keeps its length
    for (size_t n = 0; n < 300; ++n) {
        // Rows outside the sweep add nothing and must keep their original 1, those in the buffer
        // as well as those past row 215.
        const double s = n >= 16 && n < 216 ? a[n - 16] : 0;
        ASSERT_FLOAT_EQ(float(b[n]), float(1 + s)) << n;
    }
    ok("Make/O/N=(10, 2) two");
    // Two columns stop the sum with an alert yet return 0, so a caller cannot tell from the code;
    // the unchanged row count shows that the wave was left alone. Double precision, below, does
    // return an error.
    EXPECT_EQ(run("Orvo_SignalSweep/SUM/PNTS=200 8000, 50, 3000, two"), 0);
    EXPECT_TRUE(alerted("Existing wave has > 1 columns."));
    EXPECT_EQ(rows("two"), 10);
    ok("Make/O/D/N=10 dbl");
    EXPECT_EQ(run("Orvo_SignalSweep/SUM/PNTS=200 8000, 50, 3000, dbl"), 10002);
}

TEST_F(Sweep, CodesAndAlerts) {
    struct Case {
        std::string command;
        int code;
        const char* alert;
    };
    // Bad arguments return a code and raise no alert: a missing length flag 10035, a rate of 999,
    // NaN or Inf 10037, equal, zero or NaN frequencies 10024. Bad sizes do the reverse, alerting
    // while returning 0. A length of 1e5 s at 48000 Hz would be 4.8e9 points, over the limit, and
    // a NaN length is treated as too short.
    const Case cases[] = {
        {"Orvo_SignalSweep 48000, 20, 2000, sw", 10035, nullptr},
        {"Orvo_SignalSweep/SEC=1 999, 20, 200, sw", 10037, nullptr},
        {"Orvo_SignalSweep/SEC=1 NaN, 20, 200, sw", 10037, nullptr},
        {"Orvo_SignalSweep/SEC=1 Inf, 20, 200, sw", 10037, nullptr},
        {"Orvo_SignalSweep/SEC=1 48000, 200, 200, sw", 10024, nullptr},
        {"Orvo_SignalSweep/SEC=1 48000, 0, 200, sw", 10024, nullptr},
        {"Orvo_SignalSweep/SEC=1 48000, NaN, 200, sw", 10024, nullptr},
        {"Orvo_SignalSweep/PNTS=2 48000, 20, 200, sw", 0, "Attemping to generate a wave with <= 2 points."},
        {"Orvo_SignalSweep/SEC=NaN 48000, 20, 200, sw", 0, "Attemping to generate a wave with <= 2 points."},
        {"Orvo_SignalSweep/SEC=1e5 48000, 20, 200, sw", 0, "Attemping to generate wave with > 500,000,000 points."},
    };
    for (const Case& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run(c.command), c.code) << c.command;
        // Even the cases that return 0 must leave no destination, so existence of the wave is what
        // tells success from refusal.
        EXPECT_FALSE(exists("sw")) << c.command;
        if (c.alert) EXPECT_TRUE(alerted(c.alert)) << c.command;
        else EXPECT_TRUE(host->alerts().empty()) << c.command;
    }
    // A linear sweep may start or end at the same frequency; the last length flag wins.
    ok("Orvo_SignalSweep/TYPE=\"linear\"/PNTS=100/ROWS=50 48000, 200, 200, sw");
    EXPECT_TRUE(alerted("Using more than one of the following flags: /ms, /Sec, /Pnts and /Rows (listed by priority)."));
    // The 100 rows come from /PNTS although /ROWS=50 stands after it, in line with the priority
    // list in the alert.
    EXPECT_EQ(rows("sw"), 100);
}

}  // namespace
}  // namespace orvo::test
