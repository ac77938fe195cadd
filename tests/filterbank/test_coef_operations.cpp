// Orvo_FilterBiquadCoefs and Orvo_FilterBankBiquadCoefs through commands:
// the single filter against a one-channel bank, lengths and their clamps,
// the front buffer, spectra and their sizes against numpy, widths, delays,
// RMS scales, normalisation, x scaling, alerts and result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/filterbank/scipy_reference.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class CoefOps : public HostTest {
protected:
    // The size is stored in a host variable by a command and read back from there. DimSize gives 0
    // for a dimension the wave does not have, which is how a one-dimensional result is recognised.
    double dim(const std::string& w, int d) {
        ok("Variable dimResult = DimSize(" + w + ", " + std::to_string(d) + ")");
        return var("dimResult");
    }
    double delta(const std::string& w) {
        ok("Variable deltaResult = DimDelta(" + w + ", 0)");
        return var("deltaResult");
    }
    // Dimension 0 reads the units of the x axis, -1 those of the data.
    std::string units(const std::string& w, int d) {
        ok("String unitsResult = WaveUnits(" + w + ", " + std::to_string(d) + ")");
        return str("unitsResult");
    }
    static std::vector<double> column(const std::vector<double>& v, size_t rows, size_t k) {
        return std::vector<double>(v.begin() + k * rows, v.begin() + (k + 1) * rows);
    }
    // The comparison with zero is exact, so samples held back by a front buffer must be true
    // zeros. An all-zero vector returns its size. Values are read as one flat run, so the result
    // is a delay in samples just for a single column.
    static size_t firstNonZero(const std::vector<double>& v) {
        size_t i = 0;
        while (i < v.size() && v[i] == 0) ++i;
        return i;
    }
};

TEST_F(CoefOps, OneChannelBankEqualsTheSingleFilter) {
    // In the bank, /RMS rescales the impulses, so its scale is fetched by a command of its own and
    // the waves compared below stay unscaled.
    ok("Make/O/D/N=1 one = 700\n"
       "Orvo_FilterBankBiquadCoefs/I=bi/IE=be/S=bs/SE=bse/W=bw 44100, one, bc\n"
       "Orvo_FilterBankBiquadCoefs/RMS=br 44100, one\n"
       "Orvo_FilterBiquadCoefs/I=si/IE=se/S=ss/SE=sse/W/RMS 44100, 700, sc");
    for (auto [bank, single] : {std::pair{"bc", "sc"}, std::pair{"bi", "si"}, std::pair{"be", "se"},
                                std::pair{"bs", "ss"}, std::pair{"bse", "sse"}}) {
        // The waves must agree exactly, value for value. The width and the RMS scale further down
        // are compared to one part in a million.
        auto b = values(bank), s = values(single);
        ASSERT_EQ(b.size(), s.size()) << bank;
        for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], s[i]) << bank << " " << i;
    }
    EXPECT_NEAR(values("bw")[0], var("V_FilterWidth"), 1e-6 * var("V_FilterWidth"));
    EXPECT_NEAR(values("br")[0], var("V_FilterRMS"), 1e-6 * var("V_FilterRMS"));
}

TEST_F(CoefOps, CoefficientsOnlyMakeNothingElse) {
    // A bank has one row per coefficient and one column per centre frequency. The single filter's
    // wave has no second dimension, hence the 0. The two V_ variables must not appear unless their
    // flags are given.
    ok("Orvo_FilterCenterFreqs 100, 4000, 5, cfs\nOrvo_FilterBankBiquadCoefs 32000, cfs, bank\n"
       "Orvo_FilterBiquadCoefs 32000, 250, single");
    EXPECT_EQ(dim("bank", 0), 20);
    EXPECT_EQ(dim("bank", 1), 5);
    EXPECT_EQ(dim("single", 0), 20);
    EXPECT_EQ(dim("single", 1), 0);
    EXPECT_FALSE(host->hasVariable("V_FilterRMS"));
    EXPECT_FALSE(host->hasVariable("V_FilterWidth"));
}

TEST_F(CoefOps, ImpulseCyclesAreClampedTo3Through100) {
    // The 1000 Hz channel sets the length for both columns: one cycle is 48 samples at 48 kHz, so
    // 3, 15 and 100 cycles give 144, 720 and 4800 rows.
    ok("Make/O/D/N=2 cfs = {1000, 2000}\n"
       "Orvo_FilterBankBiquadCoefs/I={i2, 2} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/I={i500, 500} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/I={i15} 48000, cfs");
    EXPECT_EQ(dim("i2", 0), 144);      // 3 cycles of 1 kHz at 48 kHz
    EXPECT_EQ(dim("i500", 0), 4800);   // 100 cycles
    EXPECT_EQ(dim("i15", 0), 720);     // the default 15
    EXPECT_EQ(dim("i2", 1), 2);
    // The short impulse is the start of the long one.
    auto a = values("i2"), b = values("i500");
    // The flat index matches in both waves for the first column alone, since the second column
    // starts at 144 in one and at 4800 in the other.
    for (size_t i = 0; i < 144; ++i) ASSERT_EQ(a[i], b[i]) << i;
}

TEST_F(CoefOps, FrontBufferFallsBackWhenItDoesNotFit) {
    // The delay is kept when it leaves at least 3 cycles of the shortest length asked for. One
    // cycle of 500 Hz is 96 samples, so 5 cycles delay the start by 480. In the third command the
    // impulse of 30 cycles has room, but the 7-cycle envelope does not, and the impulse loses its
    // delay too.
    ok("Make/O/D/N=1 cfs = 500\n"
       "Orvo_FilterBankBiquadCoefs/FBC=20/I=a 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/FBC=5/I={b, 30} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/FBC=5/I={c, 30}/IE={ce, 7} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/FBC=2.9/I={d, 30} 48000, cfs");
    EXPECT_EQ(firstNonZero(values("a")), 0u);     // 20 > 15 - 3: no delay
    EXPECT_EQ(firstNonZero(values("b")), 480u);   // 5 cycles of 500 Hz
    EXPECT_EQ(firstNonZero(values("c")), 0u);     // 5 > 7 - 3
    EXPECT_EQ(firstNonZero(values("d")), 192u);   // truncated to 2
}

TEST_F(CoefOps, ImpulsesAndEnvelopesMatchScipy) {
    ok("Make/O/D/N=2 cfs = {300, 1200}\n"
       "Orvo_FilterBankBiquadCoefs/I={imp, 20}/IE=env 44100, cfs, co");
    const size_t rows = static_cast<size_t>(dim("imp", 0));
    const size_t envRows = static_cast<size_t>(dim("env", 0));
    EXPECT_EQ(rows, 2940u);      // 20 cycles of 300 Hz
    EXPECT_EQ(envRows, 2205u);   // the bank's envelope keeps 15 cycles
    EXPECT_DOUBLE_EQ(delta("imp"), 1.0 / 44100);
    EXPECT_EQ(units("imp", 0), "s");
    EXPECT_EQ(units("env", -1), "Pa");
    auto co = values("co"), imp = values("imp"), env = values("env");
    // One unit impulse opens each of the two columns. The local vector hides the fixture's delta()
    // from here on, so checks of the sampling step have to stand above this line.
    std::vector<float> delta(rows * 2, 0.0f);
    delta[0] = delta[rows] = 1.0f;
    // The reference filters with the coefficients the command itself returned, so this checks the
    // impulse computation and not the filter design.
    auto ref = scipySosfilt(co, delta, static_cast<int64_t>(rows));
    for (size_t i = 0; i < 2 * rows; ++i) ASSERT_NEAR(imp[i], ref[i], 1e-9) << i;
    // The envelope comes from the whole working length (2940 samples, a
    // DFT of 3072) and keeps its first 2205.
    auto refEnv = pythonValues("import numpy as np\nfrom scipy.signal import hilbert\n"
                               "h = np.array(" + pyList(ref) + ").reshape(2, -1)\n"
                               "for c in h:\n"
                               "    e = np.abs(hilbert(np.concatenate([c, np.zeros(3072 - len(c))])))[:2205]\n"
                               "    print(' '.join(repr(float(v)) for v in e))\n");
    ASSERT_EQ(refEnv.size(), 2 * envRows);
    // The bound is taken from the larger of the two columns' peaks, so both are held to the same
    // absolute error.
    double peak = *std::max_element(refEnv.begin(), refEnv.end());
    for (size_t i = 0; i < 2 * envRows; ++i) ASSERT_NEAR(env[i], refEnv[i], 2e-5 * peak) << i;
}

TEST_F(CoefOps, SpectrumSizeRules) {
    // The rows are half the DFT size. Centre frequency and rate set the working length: 15 cycles
    // of 300 Hz at 14 kHz are 700 samples, so a DFT of 640 fits and gives 320 rows.
    struct Case { const char* flags; double fs, cf; int rows; };
    const Case cases[] = {
        {"/S={s, 1000}", 14000, 300, 320},      // working length 700: the size below 700 is 640
        {"/S=s", 14000, 300, 320},              // default: the size at or below 700
        {"/S={s, 100}", 14000, 300, 64},        // 100 is no size: the next larger, 128
        {"/S={s, 256}", 14000, 300, 128},       // accepted and fits
        {"/S=s", 96000, 20, 32768},             // 72000 samples: capped at 65536
        {"/SE={s, 1000}", 14000, 300, 320},
    };
    for (const Case& c : cases) {
        ok("Make/O/D/N=1 cfs = " + std::to_string(c.cf) + "\nOrvo_FilterBankBiquadCoefs" + c.flags + " " +
           std::to_string(c.fs) + ", cfs");
        EXPECT_EQ(dim("s", 0), c.rows) << c.flags << " fs " << c.fs;
        // Bins lie one rate over DFT size apart. For 14000 Hz and 320 rows that is 14000 / 640 =
        // 21.875 Hz.
        EXPECT_DOUBLE_EQ(delta("s"), c.fs / (2 * c.rows)) << c.flags;
        EXPECT_EQ(units("s", 0), "Hz");
        EXPECT_EQ(units("s", -1), "dB");
    }
}

TEST_F(CoefOps, SpectraMatchNumpy) {
    ok("Make/O/D/N=2 cfs = {500, 2000}\n"
       "Orvo_FilterBankBiquadCoefs/I=imp/IE=env/S={sp, 256}/SE={esp, 256} 16000, cfs");
    // The Python side transforms the impulses and envelopes the command returned, cut to their
    // first 256 of 480 samples, so this tests the spectrum step by itself. Envelope spectra are
    // shifted to a maximum of 0 dB per column, impulse spectra are not.
    auto imp = values("imp"), env = values("env"), sp = values("sp"), esp = values("esp");
    const size_t rows = imp.size() / 2;
    // Bin 0 carries DC and Nyquist together: sqrt(X0^2 + X_{N/2}^2).
    auto ref = pythonValues("import numpy as np\n"
                            "def amplitudes(x):\n"
                            "    X = np.fft.rfft(np.array(x[:256]))\n"
                            "    m = np.abs(X[:128])\n"
                            "    m[0] = np.hypot(X[0].real, X[128].real)\n"
                            "    return 20 * np.log10(m)\n"
                            "imp = np.array(" + pyList(imp) + ").reshape(2, -1)\n"
                            "env = np.array(" + pyList(env) + ").reshape(2, -1)\n"
                            "for c in imp: print(' '.join(repr(float(v)) for v in amplitudes(c)))\n"
                            "for c in env:\n"
                            "    s = amplitudes(c)\n"
                            "    print(' '.join(repr(float(v)) for v in s - s.max()))\n");
    ASSERT_EQ(ref.size(), 4 * 128u);
    ASSERT_EQ(rows, 480u);
    ASSERT_EQ(sp.size(), 256u);
    // Within 60 dB of each column's peak to a thousandth of a dB; further
    // down the skirts the float DFT's rounding shows.
    for (size_t col = 0; col < 4; ++col) {
        const auto first = ref.begin() + col * 128;
        const double floor = *std::max_element(first, first + 128) - 60;
        const std::vector<double>& got = col < 2 ? sp : esp;
        for (size_t i = 0; i < 128; ++i) {
            const double want = ref[col * 128 + i], have = got[(col % 2) * 128 + i];
            EXPECT_NEAR(have, want, want > floor ? 1e-3 : 1.0) << "column " << col << " bin " << i;
        }
    }
    // The maximum minus itself is exactly zero, so no tolerance is needed. The two columns are
    // checked apart because each is shifted by its own maximum.
    EXPECT_EQ(*std::max_element(esp.begin(), esp.begin() + 128), 0.0);
    EXPECT_EQ(*std::max_element(esp.begin() + 128, esp.end()), 0.0);
}

TEST_F(CoefOps, WidthsAndDelaysFromTheEnvelope) {
    // The first command measures at 0.3 of the peak and also gives the envelopes the reference
    // needs. The second names no level and must come out as for 0.5, with its envelope left
    // unstored.
    ok("Make/O/D/N=3 cfs = {250, 1000, 4000}\n"
       "Orvo_FilterBankBiquadCoefs/IE={env, 15}/W={wid, 0.3}/D=del 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/W=w50 48000, cfs");
    auto env = values("env"), wid = values("wid"), del = values("del"), w50 = values("w50");
    const size_t rows = env.size() / 3;
    // The script finds where each envelope rises through and falls back through the level, and
    // turns the distance from samples into cycles by cf / 48000, so 48 samples at 1000 Hz are one
    // cycle. It prints three widths for 0.3, three for 0.5 and three peak positions, the order the
    // indices below rely on.
    auto ref = pythonValues("import numpy as np\n"
                            "env = np.array(" + pyList(env) + ").reshape(3, -1)\n"
                            "cfs = [250, 1000, 4000]\n"
                            "for lev in (0.3, 0.5):\n"
                            "  for k, e in enumerate(env):\n"
                            "    V = lev * e.max()\n"
                            "    above = np.nonzero(e > V)[0]\n"
                            "    j, last = above[0], above[-1]\n"
                            "    r = (V - e[j-1]) / (e[j] - e[j-1]) + (j - 1)\n"
                            "    f = (V - e[last-1]) / (e[last] - e[last-1]) + (last - 1)\n"
                            "    print(repr(float((f - r) * cfs[k] / 48000)))\n"
                            "for e in env: print(int(np.argmax(e)))\n");
    ASSERT_EQ(ref.size(), 9u);
    ASSERT_EQ(rows, 2880u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(wid[k], ref[k], 1e-4) << k;
        EXPECT_NEAR(w50[k], ref[3 + k], 1e-4) << k;
        // A delay is the index of the envelope's highest sample, a whole number, so it is compared
        // exactly.
        EXPECT_EQ(del[k], ref[6 + k]) << k;
    }
    EXPECT_EQ(units("wid", -1), "cycles");
    EXPECT_EQ(units("del", -1), "points");
}

TEST_F(CoefOps, DelaysAloneUseTemporaryArraysAndTheDefaultBase) {
    // Without a coefficient destination the outputs are named after Filterbank, and with one they
    // take its name. The impulses and envelopes needed to find the delays must not be left behind
    // as waves.
    ok("Make/O/D/N=2 cfs = {500, 1500}\nOrvo_FilterBankBiquadCoefs/D 48000, cfs");
    EXPECT_EQ(dim("Filterbank_delays", 0), 2);
    EXPECT_EQ(host->wave("Filterbank_impulses"), nullptr);
    EXPECT_EQ(host->wave("Filterbank_impulseEnvelopes"), nullptr);
    ok("Orvo_FilterBankBiquadCoefs/D 48000, cfs, named");
    EXPECT_EQ(values("named_delays"), values("Filterbank_delays"));
    auto d = values("named_delays");
    EXPECT_GT(d[0], d[1]);   // the lower filter peaks later
}

TEST_F(CoefOps, RmsScalesEqualiseImpulseRMSToTheReference) {
    ok("Make/O/D/N=3 cfs = {200, 1000, 5000}\n"
       "Orvo_FilterBankBiquadCoefs/I=raw 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/I=scaled/RMS={rms, 1000} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/RMS={rms0, 0} 48000, cfs, quiet");
    auto raw = values("raw"), scaled = values("scaled"), rms = values("rms");
    const size_t rows = raw.size() / 3;
    // Columns lie end to end in the flat vector, and all of them have the same number of rows, so
    // dividing by rows does not affect the ratios compared below.
    auto rmsOf = [&](const std::vector<double>& v, size_t k) {
        double s = 0;
        for (size_t i = 0; i < rows; ++i) s += v[k * rows + i] * v[k * rows + i];
        return std::sqrt(s / rows);
    };
    // The 1000 Hz channel is the reference (same length, no front buffer).
    EXPECT_NEAR(rms[1], 1.0, 1e-6);
    // A scale is the reference RMS over the channel's own, so a channel with twice the reference
    // RMS gets 0.5. The first check tests the reported number, the second that it was really
    // applied, as all scaled impulses must end at the reference level.
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(rms[k], rmsOf(raw, 1) / rmsOf(raw, k), 1e-5 * rms[k]) << k;
        EXPECT_NEAR(rmsOf(scaled, k), rmsOf(raw, 1), 1e-5 * rmsOf(raw, 1)) << k;
    }
    // refHz 0 turns the scales off silently.
    EXPECT_EQ(host->wave("rms0"), nullptr);
    EXPECT_EQ(host->wave("quiet_rms"), nullptr);
}

TEST_F(CoefOps, NaNCentreFrequencyLeavesItsColumnsZero) {
    // The bad frequency sits in the middle, so the channel after it shows whether the work goes
    // on. The first is valid because it helps to set the lengths.
    ok("Make/O/D/N=3 cfs = {400, NaN, 900}\n"
       "Orvo_FilterBankBiquadCoefs/I=imp/IE=env/S=sp/W=wid/D=del/RMS=rms 48000, cfs, co");
    for (const char* w : {"co", "imp", "env", "sp"}) {
        auto v = values(w);
        const size_t rows = v.size() / 3;
        // Index rows + i walks the second column. Its spectrum must be plain zeros too, not the
        // minus infinity that the logarithm of a zero amplitude would give.
        for (size_t i = 0; i < rows; ++i) ASSERT_EQ(v[rows + i], 0.0) << w << " " << i;
        // One sample halfway down the third column is enough to show that this channel was still
        // computed and landed in its own place.
        EXPECT_NE(v[2 * rows + rows / 2], 0.0) << w;
    }
    // Outputs with a single value per channel mark the missing filter with NaN, because a 0 could
    // be taken for a real width or delay.
    EXPECT_TRUE(std::isnan(values("rms")[1]));
    EXPECT_TRUE(std::isnan(values("wid")[1]));
    EXPECT_TRUE(std::isnan(values("del")[1]));
    EXPECT_TRUE(std::isfinite(values("rms")[2]));
}

TEST_F(CoefOps, NormalisationToAPeakOfOne) {
    // The impulse is asked for both with and without an envelope, since /N divides by a different
    // peak in the two cases. The single filter is checked with an envelope by itself.
    ok("Make/O/D/N=2 cfs = {600, 3000}\n"
       "Orvo_FilterBankBiquadCoefs/N/I=both/IE=bothEnv 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/N/I=alone 48000, cfs\n"
       "Orvo_FilterBiquadCoefs/N/IE=envAlone 48000, 600");
    auto both = values("both"), env = values("bothEnv"), alone = values("alone"), envAlone = values("envAlone");
    const size_t rows = both.size() / 2, envRows = env.size() / 2;
    for (size_t k = 0; k < 2; ++k) {
        double envPeak = 0, hPeak = 0, alonePeak = 0;
        // An envelope is a magnitude and cannot be negative, so its peak needs no absolute value.
        // The impulse swings both ways and does.
        for (size_t i = 0; i < envRows; ++i) envPeak = std::max(envPeak, env[k * envRows + i]);
        for (size_t i = 0; i < rows; ++i) {
            hPeak = std::max(hPeak, std::fabs(both[k * rows + i]));
            alonePeak = std::max(alonePeak, std::fabs(alone[k * rows + i]));
        }
        // With an envelope both are divided by the envelope's peak, which
        // lies a little above the impulse's.
        EXPECT_NEAR(envPeak, 1.0, 1e-6) << k;
        EXPECT_LT(hPeak, 1.0) << k;
        EXPECT_GT(hPeak, 0.9) << k;
        // With no envelope asked for, the impulse is divided by its own largest magnitude and
        // reaches 1.
        EXPECT_NEAR(alonePeak, 1.0, 1e-6) << k;
    }
    EXPECT_NEAR(*std::max_element(envAlone.begin(), envAlone.end()), 1.0, 1e-6);
}

TEST_F(CoefOps, NormalisedRmsScaledImpulsesDoNotDependOnOtherOutputs) {
    // /N after /RMS: the impulse is divided by the peak of its own (scaled)
    // envelope, whether that envelope is the /IE output or a temporary one
    // made for /W, so each column peaks just below 1 either way.
    ok("Make/O/D/N=2 cfs = {300, 3000}\n"
       "Orvo_FilterBankBiquadCoefs/N/I=withIE/IE=env/RMS={r1, 1000} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/N/I=withW/W=wid/RMS={r2, 1000} 48000, cfs");
    auto a = values("withIE"), b = values("withW"), r = values("r1");
    ASSERT_EQ(a.size(), b.size());
    // This guards the test itself: with a scale near 1, a normalisation that ignored the scaling
    // would pass the checks below unnoticed.
    EXPECT_LT(r[1], 0.9);   // the 3 kHz channel is scaled well below 1
    const size_t rows = a.size() / 2;
    for (size_t k = 0; k < 2; ++k) {
        double peak = 0;
        for (size_t i = 0; i < rows; ++i) {
            ASSERT_NEAR(b[k * rows + i], a[k * rows + i], 1e-6) << k << " " << i;
            peak = std::max(peak, std::fabs(b[k * rows + i]));
        }
        EXPECT_GT(peak, 0.9) << k;
        // The envelope bounds the impulse from above, so after the division no sample may exceed
        // 1.
        EXPECT_LE(peak, 1.0) << k;
    }
}

TEST_F(CoefOps, RmsScaledSpectraDoNotDependOnTheImpulseOutput) {
    // The spectra follow the RMS scaling: 20 log10(scale) above the unscaled
    // ones, with or without the /I output.
    ok("Make/O/D/N=2 cfs = {300, 3000}\n"
       "Orvo_FilterBankBiquadCoefs/S=raw 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/S=withI/I=imp/RMS={r1, 1000} 48000, cfs\n"
       "Orvo_FilterBankBiquadCoefs/S=alone/RMS={r2, 1000} 48000, cfs");
    auto raw = values("raw"), withI = values("withI"), alone = values("alone"), r = values("r1");
    ASSERT_EQ(alone.size(), raw.size());
    const size_t rows = raw.size() / 2;
    for (size_t k = 0; k < 2; ++k) {
        // Within 60 dB of the peak; further down the float DFT's rounding shows.
        const double floor = *std::max_element(raw.begin() + k * rows, raw.begin() + (k + 1) * rows) - 60;
        for (size_t i = 0; i < rows; ++i) {
            // The limit comes from the unscaled column. Scaling shifts all bins of a column by the
            // same number of decibels, so it picks out the same bins in the scaled ones.
            if (raw[k * rows + i] < floor) continue;
            EXPECT_NEAR(alone[k * rows + i], withI[k * rows + i], 1e-4) << k << " " << i;
            // A gain is a constant shift in decibels: a scale of 0.5 would lower the whole
            // spectrum by about 6.02 dB.
            EXPECT_NEAR(alone[k * rows + i], raw[k * rows + i] + 20 * std::log10(r[k]), 1e-3) << k << " " << i;
        }
    }
}

TEST_F(CoefOps, SingleFilterXScalingChoices) {
    // The second command's width is copied to w2 at once, because the third command writes
    // V_FilterWidth again.
    ok("Orvo_FilterBiquadCoefs/I={s0, 0}/IE={c1, 1} 48000, 1000\n"
       "Orvo_FilterBiquadCoefs/I={r2, 2}/IE={e2, 2}/W 48000, 1000\n"
       "Variable w2 = V_FilterWidth\n"
       "Orvo_FilterBiquadCoefs/IE={e1, 1}/W 48000, 1000");
    EXPECT_DOUBLE_EQ(delta("s0"), 1.0 / 48000);
    EXPECT_EQ(units("s0", 0), "s");
    // In cycles the step is the centre frequency over the rate, the part of a period that passes
    // in one sample.
    EXPECT_DOUBLE_EQ(delta("c1"), 1000.0 / 48000);
    EXPECT_EQ(units("c1", 0), "cycles");
    // The constant is pi rounded to float, and the axis step is built from it. The width check
    // below uses pi in double. The two differ by about 9e-8, more than either comparison allows,
    // so they cannot be exchanged.
    EXPECT_DOUBLE_EQ(delta("r2"), 2 * 3.1415927410125732 * 1000 / 48000);
    EXPECT_EQ(units("r2", 0), "radians");
    // The width follows the envelope's scaling: radians for 2, cycles otherwise.
    EXPECT_NEAR(var("w2"), 2 * M_PI * var("V_FilterWidth"), 1e-9);
    // The choices 0, 1 and 2 are all valid and must pass without an alert.
    EXPECT_TRUE(host->alerts().empty());
}

TEST_F(CoefOps, AnXScaleAbove2AlertsAndFallsBackToSeconds) {
    ok("Orvo_FilterBiquadCoefs/I={a, 3}/IE={b, 7.5} 48000, 1000");
    // The count is asserted first because the lines below index the list. Both flags are reported,
    // /I before /IE, and the command still succeeds.
    ASSERT_EQ(host->alerts().size(), 2u);
    EXPECT_EQ(host->alerts()[0].title, "Orvo_FilterBiquadCoefs Warning");
    EXPECT_EQ(host->alerts()[0].message,
              "Value passed by the 2nd parameter of /I={destWave, seconds_or_phase} flag should be 0 for seconds, "
              "1 for phase in cycles, 2 for phase in radians.");
    EXPECT_EQ(host->alerts()[1].message,
              "Value passed by the 2nd parameter of /IE={destWave, seconds_or_phase} flag should be 0 for seconds, "
              "1 for phase in cycles, 2 for phase in radians.");
    EXPECT_DOUBLE_EQ(delta("a"), 1.0 / 48000);
    EXPECT_EQ(units("b", 0), "s");
}

TEST_F(CoefOps, SingleRmsAgainstTheReferenceFilter) {
    // Each command with /RMS overwrites V_FilterRMS, so the first two results are saved under
    // other names. The last command has no /RMS flag and leaves the variable with the value for a
    // reference of 100 Hz, which is what the checks below read.
    ok("Orvo_FilterBiquadCoefs/RMS=1000 48000, 1000\nVariable same = V_FilterRMS\n"
       "Orvo_FilterBiquadCoefs/RMS=50 48000, 1000\nVariable clamped = V_FilterRMS\n"
       "Orvo_FilterBiquadCoefs/RMS=100 48000, 1000, c1000\n"
       "Orvo_FilterBiquadCoefs 48000, 100, c100");
    EXPECT_NEAR(var("same"), 1.0, 1e-12);
    EXPECT_EQ(var("clamped"), var("V_FilterRMS"));   // refHz 50 is raised to 100
    // Both impulse responses over the 1 kHz filter's 15 cycles (720 samples).
    auto c100 = values("c100"), c1000 = values("c1000");
    // The 100 Hz coefficients go first, so its response fills h[0] to h[719] and the 1000 Hz
    // response follows from h[720].
    std::vector<double> bank(c100);
    bank.insert(bank.end(), c1000.begin(), c1000.end());
    std::vector<float> delta(1440, 0.0f);
    delta[0] = delta[720] = 1.0f;
    auto h = scipySosfilt(bank, delta, 720);
    double s100 = 0, s1000 = 0;
    for (size_t i = 0; i < 720; ++i) {
        s100 += h[i] * h[i];
        s1000 += h[720 + i] * h[720 + i];
    }
    // The value is the reference's RMS over the filter's own. Both sums run over 720 samples, so
    // the division by the count cancels. That length belongs to the 1000 Hz filter under test: 15
    // cycles of the 100 Hz reference would be 7200 samples.
    EXPECT_NEAR(var("V_FilterRMS"), std::sqrt(s100 / s1000), 1e-5);
}

TEST_F(CoefOps, BankSamplingRateIsClampedWithANotice) {
    // A rate above 192 kHz is lowered and not refused. The coefficients must then equal those of a
    // filter designed at exactly 192 kHz, with a line in the history telling the user of the
    // change.
    ok("Make/O/D/N=1 cfs = 1000\n"
       "Orvo_FilterBankBiquadCoefs 250000, cfs, hi\n"
       "Orvo_FilterBiquadCoefs 192000, 1000, ref");
    EXPECT_EQ(values("hi"), values("ref"));
    EXPECT_NE(history().find("Orvo_FilterBankBiquadCoefs: sampling frequency 250000 Hz set to 192000 Hz"),
              std::string::npos)
        << history();
    // No rate at all: refused, with the reason.
    EXPECT_EQ(run("Orvo_FilterBankBiquadCoefs NaN, cfs, none"), 10024);
    // The refusal comes before the destination is made, so no empty wave is left.
    EXPECT_EQ(host->wave("none"), nullptr);
    EXPECT_NE(history().find("Orvo_FilterBankBiquadCoefs: the sampling frequency is not a number"), std::string::npos)
        << history();
}

TEST_F(CoefOps, FreeBankIsNotInAnyFolder) {
    // /FREE concerns the coefficient wave alone. The delays still take its name and are stored in
    // the folder as usual. /FREE=0 counts as not given.
    ok("Make/O/D/N=2 cfs = {500, 900}\nOrvo_FilterBankBiquadCoefs/FREE/D 48000, cfs, freeBank");
    EXPECT_EQ(host->wave("freeBank"), nullptr);
    EXPECT_NE(host->wave("freeBank_delays"), nullptr);
    ok("Orvo_FilterBankBiquadCoefs/FREE=0 48000, cfs, keptBank");
    EXPECT_NE(host->wave("keptBank"), nullptr);
}

TEST_F(CoefOps, ResultCodes) {
    // Make without /D gives single precision, which the bank refuses with 10003. In bad the first
    // frequency is 0, and a length counted in cycles of it cannot be found.
    ok("Make/O/N=2 fcfs = {500, 900}\nMake/O/D/N=2 cfs = {500, 900}\nMake/O/D/N=2 bad = {0, 900}");
    struct Case { const char* cmd; int code; };
    const Case cases[] = {
        {"Orvo_FilterBankBiquadCoefs/DF=root:nowhere 48000, cfs", 1423},
        {"Orvo_FilterBiquadCoefs/DF=root:nowhere 48000, 500", 1423},
        {"Orvo_FilterBankBiquadCoefs 48000, nocfs", 2},
        {"Orvo_FilterBankBiquadCoefs 48000, fcfs", 10003},
        {"Orvo_FilterBankBiquadCoefs/I=x 48000, bad", 10024},
        {"Orvo_FilterBiquadCoefs/I=x 48000, -5", 10024},
        {"Orvo_FilterBankBiquadCoefs/I=x/D=x 48000, cfs", 10008},
        {"Orvo_FilterBankBiquadCoefs/I=x 48000, cfs, x", 10008},
        {"Orvo_FilterBiquadCoefs/I=x 48000, 500, x", 10008},
    };
    // The commands go through run, which hands back the result code. The 10008 cases each name one
    // wave for two outputs, where the second would overwrite the first.
    for (const Case& c : cases) EXPECT_EQ(run(c.cmd), c.code) << c.cmd << "\n" << host->lastError();
    // A first centre frequency of 0 still makes its coefficients.
    EXPECT_EQ(run("Orvo_FilterBankBiquadCoefs 48000, bad, stillMade"), 0);
}

}  // namespace
}  // namespace orvo::test
