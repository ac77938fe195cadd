// Orvo_SignalAM through command scripts: envelopes against their closed
// forms, stretches, ramps, the interaural delay, the envelope wave and codes.
#include "tests/signals/signals_fixture.h"

namespace orvo::test {
namespace {

// Every modulated wave starts as ones, so what the operation leaves in it is the envelope itself
// and can be held against a closed form. The operation works in place, so a test calls ones()
// again, then SetScale for the sample rate, before each check of samples that needs a fresh
// source; a second run on the same wave would multiply two envelopes.
class AM : public SignalTest {
protected:
    // A wave of ones, rows x cols (one-dimensional for one column).
    void ones(const std::string& name, int rows, int cols) {
        // The braces matter: {rows} is one dimension of that size, while parentheses would make a
        // list of `rows` zeros.
        makeWave(name, cols > 1 ? std::vector<int>{rows, cols} : std::vector<int>{rows},
                 std::vector<float>(size_t(rows * cols), 1.0f));
    }
};

TEST_F(AM, DefaultSineOnBothColumns) {
    ones("w", 4800, 2);
    ok("SetScale/P x 0, 1/48000, \"s\", w");
    ok("Orvo_SignalAM w");
    EXPECT_EQ(var("V_AMFreq"), 50);
    EXPECT_EQ(var("V_AMFreq2"), 50);
    const auto x = values("w");
    // Rows run fastest, so column c starts at c * 4800. With no /D the swing is 1/3 around 1, from
    // 2/3 to 4/3, which is a trough 50 % below the peak.
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < 4800; ++n)
            ASSERT_NEAR(x[c * 4800 + n], 1 + std::sin(2 * M_PI * 50 * double(n) / 48000) / 3, 1e-6) << c << " " << n;
}

TEST_F(AM, ShapesAndDepths) {
    struct Case {
        std::string flags;
        double lo, hi;
    };
    // Depths of 200 and -5 are clamped to 100 and 0, with an alert but no error. At 50 Hz a cycle
    // is 960 rows, so the peaks fall exactly on samples and the extremes can be compared closely.
    for (const Case& c : {Case{"/D=100", 0, 2}, Case{"/D=0", 1, 1}, Case{"/D=200", 0, 2}, Case{"/D=-5", 1, 1}}) {
        ones("w", 9600, 1);
        ok("SetScale/P x 0, 1/48000, \"s\", w");
        ok("Orvo_SignalAM" + c.flags + " w");
        const auto x = values("w");
        EXPECT_NEAR(*std::min_element(x.begin(), x.end()), c.lo, 1e-5) << c.flags;
        EXPECT_NEAR(*std::max_element(x.begin(), x.end()), c.hi, 1e-5) << c.flags;
    }
    EXPECT_TRUE(alerted("/D=depth, depth cannot exceed 100 %"));
    EXPECT_TRUE(alerted("/D=depth, depth cannot be less than 0 %"));
    // Cosine, and a rising sawtooth like scipy's.
    ones("w", 4800, 1);
    ok("SetScale/P x 0, 1/48000, \"s\", w");
    ok("Orvo_SignalAM/TYPE=\"Cosine\"/F=40/D=80 w");
    auto x = values("w");
    // With m = depth / 200, here 0.4, M = m / (1 - m) = 2/3 and base = 1. The envelope runs from
    // 1/3 to 5/3, so its trough is 80 % below its peak.
    const double M = 0.4 / (1 - 0.4), base = 1 / (1 - 0.4) - M;
    for (size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(x[n], M * std::cos(2 * M_PI * 40 * double(n) / 48000) + base, 1e-5);
    ones("w", 4800, 1);
    ok("SetScale/P x 0, 1/48000, \"s\", w");
    ok("Orvo_SignalAM/TYPE=\"SAW\"/F=40/D=80 w");
    x = values("w");
    const auto saw = pythonValues("import numpy as np\nfrom scipy.signal import sawtooth\n"
                                  "t = np.arange(4800) / 48000; print(' '.join(repr(v) for v in sawtooth(2 * np.pi * 40 * t)))\n");
    for (size_t n = 1; n < x.size(); ++n) {
        // A cycle is 48000 / 40 = 1200 rows, so rows 1200, 2400 and 3600 are skipped; there
        // rounding decides which side of the jump a sample takes. Row 0 is left out by the loop's
        // start.
        if (std::fmod(40.0 * double(n) / 48000, 1.0) < 1e-9) continue;   // the jump
        ASSERT_NEAR(x[n], base + M * saw[n], 1e-4) << n;
    }
    ok("Orvo_SignalAM/TYPE={\"saw\", 1}/F=40/D=80 w");   // falling
    // An unknown shape raises an alert, yet the command still returns 0.
    EXPECT_EQ(run("Orvo_SignalAM/TYPE=\"square\" w"), 0);
    EXPECT_TRUE(alerted("/Type=\"envelopeStr\", envelopeStr must be one of sine/sin, cosine/cos, or sawtooth/saw"));
}

TEST_F(AM, WholeCyclesAndFrequencyLimits) {
    ones("w", 1000, 1);
    ok("SetScale/P x 0, 0.001, \"s\", w");
    // The wave lasts 1 s, so 10.4 cycles become 10 whole ones, or 10 Hz.
    ok("Orvo_SignalAM/F=10.4/FWC w");
    EXPECT_FLOAT_EQ(float(var("V_AMFreq")), 10);
    ones("w", 400, 1);
    ok("SetScale/P x 0, 0.001, \"s\", w");
    // 0.4 s at 1 Hz is 0.4 of a cycle, which rounds to none: the frequency becomes 0 and the
    // envelope stays at its starting phase, about 1.28.
    ok("Orvo_SignalAM/F=1/FWC/P=1 w");
    EXPECT_EQ(var("V_AMFreq"), 0);
    const auto x = values("w");
    for (double v : x) ASSERT_NEAR(v, std::sin(1.0) / 3 + 1, 1e-6);   // M sin(phase) + base
    // The limits are fixed numbers: 20000 Hz is accepted although this wave is sampled at 1 kHz.
    ok("Orvo_SignalAM/F={30000, 0.5} w");
    EXPECT_EQ(var("V_AMFreq"), 20000);
    EXPECT_EQ(var("V_AMFreq2"), 1);
    EXPECT_TRUE(alerted("/F=freq, freq cannot exceed 20,000 Hz"));
    EXPECT_TRUE(alerted("/F={freq,freq2} freq2 cannot be less than 1 Hz"));
}

TEST_F(AM, BuffersAndRamps) {
    ones("w", 1000, 1);
    ok("SetScale/P x 0, 0.001, \"s\", w");
    // At 1 ms a row, 100 ms is 100 rows. They are held at the /BA value at both ends, even though
    // the second buffer is given as 0, and the sine's phase starts after the first buffer.
    ok("Orvo_SignalAM/BUFF={100, 0}/BA=0.5/F=10 w");
    auto x = values("w");
    for (size_t n = 0; n < 100; ++n) ASSERT_TRUE(x[n] == 0.5f && x[999 - n] == 0.5f) << n;
    for (size_t n = 100; n < 900; ++n) ASSERT_NEAR(x[n], 1 + std::sin(2 * M_PI * 10 * double(n - 100) / 1000) / 3, 1e-6);
    // /RAMP={10} with /BA=0: the envelope rises from 0 over 10 ms and falls to 0.
    ones("w", 1000, 1);
    ok("SetScale/P x 0, 0.001, \"s\", w");
    ok("Orvo_SignalAM/RAMP={10}/BA=0/D=0 w");
    x = values("w");
    for (size_t n = 0; n < 10; ++n) {
        // The raised cosine gives 0 at n = 0, 0.5 at n = 5 and about 0.976 at n = 9; full level
        // comes only at row 10. /D=0 keeps the envelope flat so that the ramp alone shows.
        const double h = 0.5 * (1 - std::cos(M_PI * double(n) / 10));
        ASSERT_NEAR(x[n], h, 1e-6);
        ASSERT_NEAR(x[999 - n], h, 1e-6);
    }
    EXPECT_EQ(x[500], 1);
    // A ramp of 0 at either end means none.
    ones("w", 1000, 1);
    ok("SetScale/P x 0, 0.001, \"s\", w");
    // The 0 also cancels the 10 ms ramp at the other end, so the whole wave stays at 1.
    ok("Orvo_SignalAM/RAMP={0, 10}/BA=0/D=0 w");
    EXPECT_EQ(values("w"), std::vector<double>(1000, 1));
}

TEST_F(AM, InterauralDelayOfTheEnvelope) {
    // Both modes delay the left (column 0) envelope for a positive ITD.
    for (const char* mode : {"", ", 1"}) {
        ones("w", 8000, 2);
        ok("SetScale/P x 0, 1/8000, \"s\", w");
        ok(std::string("Orvo_SignalAM/F=20/D=100/ITD={2") + mode + "}/Env=env w");
        // A positive k pairs later left samples with earlier right ones, so the peak's k is the
        // delay of the left. Index 0 stands for k = -40, hence the subtraction. The search spans
        // 40 rows each way, well inside the 400-row cycle of 20 Hz, so no neighbouring cycle can
        // win.
        const auto lag = pythonValues("import numpy as np\n"
                                      "e = np.fromfile('" + f32File(values("env")) + "', dtype=np.float32).reshape(2, 8000)\n"
                                      "l = e[0] - e[0].mean(); r = e[1] - e[1].mean()\n"
                                      "c = [np.dot(l[k:], r[:8000 - k]) if k >= 0 else np.dot(l[:k], r[-k:]) for k in range(-40, 41)]\n"
                                      "print(np.argmax(c) - 40)\n");
        EXPECT_EQ(lag[0], 16) << mode;   // 2 ms at 8 kHz
    }
    // Insertion mode without buffers: the left is modulated over its last
    // rows - 2s rows and holds B before them; the right over its first.
    ones("w", 8000, 2);
    ok("SetScale/P x 0, 1/8000, \"s\", w");
    ok("Orvo_SignalAM/F=20/ITD={2, 1}/BA=0.25 w");
    const auto l = column("w", 0), r = column("w", 1);
    for (size_t n = 0; n < 16; ++n) ASSERT_TRUE(l[n] == 0.25f && r[8000 - 1 - n] == 0.25f) << n;
    // Exact equality holds because both columns carry the same envelope, 16 rows apart.
    for (size_t n = 0; n + 16 < 8000; ++n) ASSERT_EQ(l[n + 16], r[n]) << n;
    // A monophonic wave, and channels at different rates.
    ones("m", 100, 1);
    ok("SetScale/P x 0, 0.001, \"s\", m");
    ok("Orvo_SignalAM/ITD={1} m");
    EXPECT_TRUE(historyHas("Orvo_SignalAM Warning,  Cannot impose an ITD on a monophonic signal)."));
    ones("w", 1000, 2);
    ok("SetScale/P x 0, 0.001, \"s\", w");
    // The second frequency gives way to the first, and V_AMFreq2 reports the one used.
    ok("Orvo_SignalAM/F={40, 50}/ITD={1} w");
    EXPECT_EQ(var("V_AMFreq2"), 40);
    EXPECT_TRUE(alerted("When using the /ITD flag, both channels must be modulated at the same frequency"));
    // 1200 ms is 1200 rows; half of that, 600, is compared with half the wave's 1000 rows.
    ok("Orvo_SignalAM/ITD={1200} w");
    EXPECT_TRUE(historyHas("Orvo_SignalAM Warning,  Ignoring the /ITD flag because the ITD passed is over half the "
                           "length of the source (600 > 500.0)."));
    // An ITD far beyond any integer count of samples is refused the same way.
    ok("Orvo_SignalAM/ITD={3.4e38} w");
    EXPECT_TRUE(historyHas("Ignoring the /ITD flag because the ITD passed is over half the length of the source"));
}

TEST_F(AM, EnvelopeWavePhasesAndCodes) {
    ones("w", 500, 2);
    ok("NewDataFolder/O sub; Duplicate/O w, :sub:w2; SetScale/P x 0.25, 0.001, \"s\", :sub:w2");
    // /Env without a name puts SignalEnvelope in the source's data folder, here sub, with the
    // source's x offset. The phase of 20 exceeds 4 pi and draws a warning, but is still applied.
    ok("Orvo_SignalAM/Env/P={20, 1} :sub:w2");
    EXPECT_TRUE(historyHas("Orvo_SignalAM Warning, /P={20.000000, } passed value should be in radians. Warning because "
                           "passed value > 12.566371"));
    ASSERT_TRUE(exists(":sub:SignalEnvelope"));
    EXPECT_EQ(values(":sub:SignalEnvelope"), values(":sub:w2"));   // ones times the envelope
    EXPECT_EQ(num("DimOffset(:sub:SignalEnvelope, 0)"), 0.25);
    EXPECT_EQ(text("WaveUnits(:sub:SignalEnvelope, -1)"), "Pa");
    const auto e = values(":sub:SignalEnvelope");
    EXPECT_NEAR(e[0], std::sin(20.0) / 3 + 1, 1e-6);
    // Element 500 is row 0 of the second column, which starts at the second phase, 1.
    EXPECT_NEAR(e[500], std::sin(1.0) / 3 + 1, 1e-6);
    // The envelope may not replace the waveform.
    ok("Duplicate/O w, keep");
    // The refusal must come before any sample is written, which the copy in keep verifies.
    EXPECT_EQ(run("Orvo_SignalAM/Env=w w"), 10008);
    EXPECT_EQ(values("w"), values("keep"));
    // Columns beyond two are left as they were.
    ones("three", 100, 3);
    ok("SetScale/P x 0, 0.001, \"s\", three");
    ok("Orvo_SignalAM three");
    EXPECT_TRUE(alerted("Ignoring waveform columns beyond source[][0] and source[][1]"));
    EXPECT_EQ(column("three", 2), std::vector<double>(100, 1));
    // dbl is 64-bit, and slow is 32-bit with a negative row step; each has its own error code.
    ok("Make/O/D/N=10 dbl; Make/O/N=10 slow; SetScale/P x 0, -1, \"s\", slow");
    EXPECT_EQ(run("Orvo_SignalAM dbl"), 10002);
    EXPECT_EQ(run("Orvo_SignalAM slow"), 10004);
    EXPECT_EQ(run("Orvo_SignalAM nothing"), 2);
    // The string is declared but never assigned, which gives a different result from the unknown
    // shape name above: an error code rather than an alert.
    EXPECT_EQ(run("String nothingStr\nOrvo_SignalAM/TYPE=nothingStr w"), 185);
}

}  // namespace
}  // namespace orvo::test
