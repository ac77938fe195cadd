// Orvo_SignalBinaural through command scripts: interaural properties measured
// independently (correlations, spectra from numpy, closed forms), both paths,
// and the codes.
#include "tests/signals/signals_fixture.h"

namespace orvo::test {
namespace {

using Binaural = SignalTest;

// Lag (in samples) of the cross-correlation peak of left against right (a
// positive lag: the left ear later), and the correlation at lag 0, by numpy.
std::vector<double> earCorrelation(const std::vector<double>& l, const std::vector<double>& r) {
    // The full correlation has len(l) + len(r) - 1 entries with lag 0 at index len(r) - 1, so
    // subtracting that index turns the peak's position into a signed lag. A left ear delayed by 24
    // samples gives 24. corrcoef needs columns of equal length and removes each one's mean first.
    return pythonValues("import numpy as np\nfrom scipy.signal import correlate\n"
                        "l = np.fromfile('" + f32File(l) + "', dtype=np.float32).astype(np.float64)\n"
                        "r = np.fromfile('" + f32File(r) + "', dtype=np.float32).astype(np.float64)\n"
                        "c = correlate(l, r, method='fft'); lag = np.argmax(c) - (len(r) - 1)\n"
                        "print(lag, np.corrcoef(l, r)[0, 1])\n");
}

// Level of a over b for amplitudes, hence 20 and not 10: a ratio of 2 gives 6.02 dB. The first
// argument is the ear expected to be louder when the result is to be positive.
double dB(double a, double b) { return 20 * std::log10(a / b); }

// An ITD given as a single number delays one ear by whole samples and lengthens the signal instead
// of wrapping it: 0.5 ms at 48 kHz is 24 samples, so 48000 rows become 48024. The noise is the
// same in both ears, which is why the shifted comparison can be exact.
TEST_F(Binaural, WholeSampleITDOnTheTimePath) {
    ok("Orvo_SignalBinaural/SEC=1/DB=70/NS=4/ITD={0.5} 48000, sig");
    EXPECT_EQ(rows("sig"), 48024);
    EXPECT_EQ(columns("sig"), 2);
    EXPECT_EQ(var("V_DFT"), 0);
    EXPECT_EQ(var("V_Seed"), 4);
    const auto l = column("sig", 0), r = column("sig", 1);
    for (size_t n = 0; n < 48000; ++n) ASSERT_EQ(l[n + 24], r[n]) << n;
    // The delayed ear starts with the 24 zeros and the other ear ends with them, so neither column
    // carries samples from the opposite end.
    for (size_t n = 0; n < 24; ++n) ASSERT_TRUE(l[n] == 0 && r[48000 + n] == 0);
    // 70 dB re 20 uPa is 10^3.5 * 2e-5 = 0.0632 Pa.
    const double want = std::pow(10.0, 70.0 / 20) * 2e-5;
    // The level is taken over the leading ear's 48000 noise samples. Including the 24 padding
    // zeros would lower it by a factor sqrt(48000 / 48024), about 2.5e-4, which is more than the
    // tolerance allows.
    EXPECT_NEAR(rmsOf(r, 0, 48000), want, 1e-5 * want);
    // The sign picks the delayed ear: negative makes the right one later. No seed is given, so
    // this is fresh noise, and the ears may be compared with each other but not with the columns
    // above.
    ok("Orvo_SignalBinaural/SEC=1/DB=70/ITD={-0.5} 48000, sig");
    const auto l2 = column("sig", 0), r2 = column("sig", 1);
    for (size_t n = 0; n < 48000; ++n) ASSERT_EQ(r2[n + 24], l2[n]) << n;
    // Three answers are joined into one string: "s" for rows, "ch" for columns and "Pa" for the
    // data.
    EXPECT_EQ(text("WaveUnits(sig, 0)") + text("WaveUnits(sig, 1)") + text("WaveUnits(sig, -1)"), "schPa");
    EXPECT_DOUBLE_EQ(num("DimDelta(sig, 0)"), 1.0 / 48000);
}

// With a second ITD value of 1 the delay is applied as a phase per bin, so the signal keeps its
// length and the shift is circular. The test reads phases from the spectrum wave, then confirms
// the delay on the waveform itself.
TEST_F(Binaural, PhaseITDAndIPDOnTheDFTPath) {
    // N = 16384 at 16384 Hz: bin i is i Hz.
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=2/ITD={1, 1}/DFT={1, sp} 16384, sig");
    EXPECT_EQ(var("V_DFT"), 1);
    ASSERT_EQ(rows("sp"), 8192);
    ASSERT_EQ(columns("sp"), 2);
    // Values come as magnitude, phase pairs, column after column: bin i of the left ear is at 2 *
    // i and of the right ear at 2 * (8192 + i), with the phase one further on.
    auto z = complexValues("sp");
    // Right minus left phase: 2 pi f tau; at 250 Hz each ear moves by pi/4.
    for (size_t i = 1; i < 8192; i += 97) {
        // The expected difference passes 2 pi at 1000 Hz and reaches about eight cycles near the
        // top, while stored phases are wrapped. Taking the remainder of the whole error removes
        // full turns, so an error of 2 pi counts as zero.
        const double d = std::remainder(z[2 * (8192 + i) + 1] - z[2 * i + 1] - 2 * M_PI * double(i) * 0.001, 2 * M_PI);
        ASSERT_LT(std::fabs(d), 1e-3) << i;
    }
    // The same seed without an ITD gives the phases the noise had before the shift. z still holds
    // the delayed spectrum from the first call here.
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=2/DFT={1, white} 16384, plain");
    const auto w = complexValues("white");
    // The full shift at 250 Hz is 2 pi * 250 * 0.001 = pi / 2. The left ear lags by half of it,
    // hence -pi / 4 against the undelayed noise.
    EXPECT_NEAR(std::remainder(z[2 * 250 + 1] - w[2 * 250 + 1], 2 * M_PI), -M_PI / 4, 1e-4);
    // The ears' cross-correlation peaks at the ITD: 0.5 ms is 24 samples at 48 kHz.
    ok("Orvo_SignalBinaural/SEC=1/DB=70/ITD={0.5, 1} 48000, sig");
    // No rows are added, unlike the 48024 of the time path.
    EXPECT_EQ(rows("sig"), 48000);
    EXPECT_EQ(earCorrelation(column("sig", 0), column("sig", 1))[0], 24);
    // An IPD of pi puts the ears in antiphase at every bin.
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/IPD={3.14159265358979} 16384, sig");
    const auto l = column("sig", 0), r = column("sig", 1);
    // The tolerance is absolute: 2e-5 of the 0.063 Pa that 70 dB stands for, because samples near
    // zero would make a relative one meaningless.
    for (size_t n = 0; n < l.size(); ++n) ASSERT_NEAR(r[n], -l[n], 2e-5 * 0.063) << n;
    // 0.25 cycles with units 1.
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/IPD={0.25, 1}/DFT={1, sp} 16384, sig");
    z = complexValues("sp");
    // An IPD does not grow with frequency, so the same pi / 2 is expected at every bin tested,
    // where an ITD would need the factor i.
    for (size_t i = 1; i < 8192; i += 101)
        ASSERT_LT(std::fabs(std::remainder(z[2 * (8192 + i) + 1] - z[2 * i + 1] - M_PI / 2, 2 * M_PI)), 1e-4) << i;
}

// With 2 as the second ITD value the phase shift is still circular, but the stretch that wrapped
// round is set to zero in both ears. The cut is as long as the whole ITD, although each ear moves
// by half of it.
TEST_F(Binaural, ZeroedPhaseITDCutsTheWrappedEnds) {
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=2/ITD={1, 2}/RAMP={5} 16384, sig");
    const auto l = column("sig", 0), r = column("sig", 1);
    const size_t d = 16;   // trunc(16384 * 1 / 1000)
    for (size_t n = 0; n < d; ++n) {
        ASSERT_EQ(l[n], 0) << n;                 // the lagging ear's onset
        ASSERT_EQ(r[16384 - 1 - n], 0) << n;     // the leading ear's end
    }
    // The check looks one sample beyond the first kept one at either edge, since a ramp that
    // starts there with weight 0 would make that first sample zero too.
    EXPECT_NE(l[d + 1], 0);
    EXPECT_NE(r[16384 - d - 2], 0);
}

// The ILD is right over left, so positive values make the right ear louder. It is tested in dB and
// as a ratio, on noise through the DFT path and on a sweep through the time path.
TEST_F(Binaural, LevelDifferences) {
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/ILD={6} 16384, sig");
    EXPECT_EQ(var("V_DFT"), 1);
    EXPECT_NEAR(dB(rmsOf(column("sig", 1)), rmsOf(column("sig", 0))), 6, 1e-4);
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/ILD={-10} 16384, sig");
    const auto l = column("sig", 0), r = column("sig", 1);
    EXPECT_NEAR(dB(rmsOf(l), rmsOf(r)), 10, 1e-4);
    // RMS cannot see a sign change, so the correlation is needed to show that a negative ILD
    // lowers the right ear without inverting it.
    EXPECT_GT(earCorrelation(l, r)[1], 0.999);   // both keep their polarity
    // Ratio units give the stated ratio, on the DFT path and on a sweep's time path.
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/ILD={2, 1} 16384, sig");
    EXPECT_NEAR(rmsOf(column("sig", 1)) / rmsOf(column("sig", 0)), 2, 1e-4);
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/SWP={100, 4000, \"exp\", 0}/ILD={2, 1} 16384, sig");
    EXPECT_EQ(var("V_DFT"), 0);
    EXPECT_NEAR(rmsOf(column("sig", 1)) / rmsOf(column("sig", 0)), 2, 1e-4);
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/SWP={100, 4000, \"exp\", 0}/ILD={6} 16384, sig");
    EXPECT_NEAR(dB(rmsOf(column("sig", 1)), rmsOf(column("sig", 0))), 6, 1e-4);
    // Each ear moves by half: 3 dB from the nominal level.
    const double want = std::pow(10.0, 70.0 / 20) * 2e-5;
    // The checks above would also pass if one ear took the entire 6 dB. Measuring the right ear
    // against the nominal 0.0632 Pa tells the two apart: it has to be 3 dB up, not 6 or 0.
    EXPECT_NEAR(dB(rmsOf(column("sig", 1)), want), 3, 0.01);
}

// Each ear is a mix of a shared noise and one of its own, weighted 1 - u and u. The three seeds
// belong to the three noises, and reported seeds must match those given.
TEST_F(Binaural, IndependenceOnTheTimePath) {
    for (double u : {0.25, 0.5, 1.0}) {
        ok("Orvo_SignalBinaural/SEC=1/DB=70/NS={5, 6, 7}/IND={" + std::to_string(u) + "} 48000, sig");
        EXPECT_EQ(var("V_DFT"), 0);
        EXPECT_EQ(var("V_Seed2"), 6);
        EXPECT_EQ(var("V_Seed3"), 7);
        const auto l = column("sig", 0), r = column("sig", 1);
        // Shared power over total power of such a mix: u = 0.25 gives 0.5625 / 0.625 = 0.9, u =
        // 0.5 gives 0.5 and u = 1 gives 0. The tolerance of 0.02 leaves room for chance
        // correlation, around 1 / sqrt(48000) = 0.005.
        const double want = (1 - u) * (1 - u) / (u * u + (1 - u) * (1 - u));
        EXPECT_NEAR(earCorrelation(l, r)[1], want, 0.02) << u;
        const double level = std::pow(10.0, 70.0 / 20) * 2e-5;
        // The mix is brought back to the requested level in both ears. Left alone, u = 0.5 would
        // give sqrt(0.25 + 0.25) = 0.71 of it.
        EXPECT_NEAR(rmsOf(l), level, 1e-5 * level);
        EXPECT_NEAR(rmsOf(r), level, 1e-5 * level);
    }
    host->clearHistory();
    // An index out of range is reported in the history but is no error: the call still returns
    // success.
    ok("Orvo_SignalBinaural/SEC=1/DB=70/IND={3} 48000, sig");
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural, /Ind=index  index (3.000000) must be between 0 and 1 (or -1 for no "
                           "independence)"));
    // Independence on the DFT path mixes in the two sources (4 spectra).
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS={5, 6, 7}/IND={0.5}/DFT={1, sp} 16384, sig");
    EXPECT_EQ(columns("sp"), 4);
    // A loose bound: it shows that the ears have come apart, not that they reach the 0.5 expected
    // on the time path.
    EXPECT_LT(earCorrelation(column("sig", 0), column("sig", 1))[1], 0.9);
}

// A single value inverts the right ear on either path; a values wave decides bin by bin. In both
// cases the left ear is the reference.
TEST_F(Binaural, InversionFlipsTheRightEar) {
    for (const char* path : {"", "/DFT={1}"}) {
        ok(std::string("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=3/INVP={1}") + path + " 16384, sig");
        const auto l = column("sig", 0), r = column("sig", 1);
        for (size_t n = 0; n < l.size(); ++n) ASSERT_NEAR(r[n], -l[n], 1e-6) << path << n;
    }
    // A values wave: 0.5 does not invert, 0.51 does.
    ok("Make/O/N=8192 inv = p < 4096 ? 0.5 : 0.51");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=3/INVP={0, inv}/DFT={1, sp} 16384, sig");
    const auto z = complexValues("sp");
    for (size_t i = 1; i < 8192; i += 37) {
        const double d = std::remainder(z[2 * (8192 + i) + 1] - z[2 * i + 1], 2 * M_PI);
        // An inverted bin may come out as +pi or -pi after the remainder, so its absolute value is
        // compared.
        ASSERT_NEAR(std::fabs(d), i < 4096 ? 0 : M_PI, 1e-4) << i;
    }
}

// Tones alone need no random source, so no seed is reported. On the time path the requested
// frequency is synthesised directly; on the DFT path it is moved to a bin.
TEST_F(Binaural, TonesOnTheTimePathAndOnBins) {
    ok("Orvo_SignalBinaural/SEC=0.1/TONE={1000}/DB=60 48000, sig");
    EXPECT_EQ(str("S_ToneFreqs"), "1000.0;");
    EXPECT_FALSE(host->hasVariable("V_Seed"));
    const auto l = column("sig", 0), r = column("sig", 1);
    for (size_t n = 0; n < l.size(); ++n) {
        // 60 dB is 0.02 Pa RMS, so the peak is 0.02 * sqrt(2) = 0.0283. The default phase of pi /
        // 2 on a cosine makes the tone start at zero.
        const double want = 0.02 * std::sqrt(2.0) * std::cos(2 * M_PI * 1000 * double(n) / 48000 + M_PI / 2);
        ASSERT_NEAR(l[n], want, 1e-6) << n;
        ASSERT_EQ(l[n], r[n]);
    }
    // 0.1 s holds exactly 100 cycles of 1000 Hz, so the RMS over all samples is the nominal one
    // with no partial cycle to disturb it.
    EXPECT_NEAR(rmsOf(l), 0.02, 1e-5);
    // A tone table on the DFT path: each at its bin and nowhere else, the bin
    // frequency reported; a tone beyond fs/2 is skipped with a notice.
    ok("Make/O/N=(3, 3) tones = {{100.4, 9000, 2000}, {60, 60, 54}, {0, 0, 1}}");
    ok("Orvo_SignalBinaural/PNTS=16384/TONE={0, tones}/DFT={1} 16384, sig");
    EXPECT_EQ(str("S_ToneFreqs"), "100.0;2000.0;");
    EXPECT_TRUE(historyHas("tone 1 at 9000.000000 Hz skipped"));
    // Dividing by N / 2 turns a bin's magnitude into the tone's peak amplitude. With bins 1 Hz
    // wide and both tones on a bin nothing leaks, so the largest remaining bin should be rounding
    // noise.
    const auto spec = pythonValues("import numpy as np\n"
                                   "x = np.fromfile('" + f32File(column("sig", 0)) + "', dtype=np.float32).astype(np.float64)\n"
                                   "X = np.fft.rfft(x) / len(x) * 2; m = np.abs(X)\n"
                                   "print(m[100], np.angle(X[100]), m[2000], np.angle(X[2000]), np.delete(m, [100, 2000]).max())\n");
    EXPECT_NEAR(spec[0], 0.02 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(spec[1], 0, 1e-4);
    // 54 dB is 0.01002 Pa RMS, a peak of 0.01418.
    EXPECT_NEAR(spec[2], std::pow(10.0, 54.0 / 20) * 2e-5 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(spec[3], 1, 1e-4);
    EXPECT_LT(spec[4], 1e-7);
    EXPECT_EQ(run("Make/O/N=3 tf = 100; Make/O/N=2 amps = 60; Orvo_SignalBinaural/PNTS=100/TONE={0, tf, amps} 16384, sig"),
              10010);
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural, /Tone={Freqs,[Amps, Phis]} row number mismatch: Amps rows (2) != Freqs (3)"));
}

// The mono sweep operation serves as the reference: equal range, length, level and ramp must give
// the same samples in both ears.
TEST_F(Binaural, SweepsMatchTheSweepOperation) {
    ok("Orvo_SignalBinaural/PNTS=8000/DB=70/SWP={50, 3000, \"lin\", 0}/RAMP={10} 8000, sig");
    EXPECT_EQ(str("S_ToneFreqs"), "50.0 to 3000.0");
    ok("Orvo_SignalSweep/TYPE=\"lin\"/PNTS=8000/DB=70/RAMP={10} 8000, 50, 3000, mono");
    const auto l = column("sig", 0), r = column("sig", 1), m = values("mono");
    // The sweep operation truncates its ramp without +0.5; 10 ms is 80 samples either way.
    for (size_t n = 0; n < m.size(); ++n) {
        ASSERT_NEAR(l[n], m[n], 1e-6) << n;
        ASSERT_EQ(l[n], r[n]);
    }
    host->clearHistory();
    ok("Orvo_SignalBinaural/PNTS=8000/DB=70/SWP/NS=3 8000, sig");
    // Without arguments the sweep runs from 20 Hz to fs / 2, here 4000 Hz. A seed has no use for a
    // sweep, so it brings a warning and the call goes on.
    EXPECT_EQ(str("S_ToneFreqs"), "20.0 to 4000.0");
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural Warning, /SWP flag is incompaible with /NS flag"));
}

TEST_F(Binaural, CurvesPerBinAndInterpolated) {
    // ILD one value per bin, ITD over a frequency wave in microseconds.
    ok("Make/O/N=8192 ild = p / 1000");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/ILD={0, 0, ild}/DFT={1, sp} 16384, sig");
    auto z = complexValues("sp");
    // Magnitudes are the even entries. Row p of the wave belongs to bin p, so bin 5000 must show 5
    // dB.
    for (size_t i = 1; i < 8192; i += 53) ASSERT_NEAR(dB(z[2 * (8192 + i)], z[2 * i]), double(i) / 1000, 1e-3) << i;
    ok("Make/O/N=3 itd = {0, 500, 500}; SetScale d 0, 0, \"us\", itd; Make/O/D/N=3 itdF = {0, 1000, 8192}");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/ITD={1, 2, itd, itdF}/DFT={1, sp} 16384, sig");
    z = complexValues("sp");
    for (size_t i = 1; i < 8192; i += 61) {
        // Linear between the knots at 0 and 1000 Hz, then flat: 250 us at 500 Hz and 500 us from
        // 1000 Hz up.
        const double tau = 500e-6 * std::min(1.0, double(i) / 1000);
        ASSERT_LT(std::fabs(std::remainder(z[2 * (8192 + i) + 1] - z[2 * i + 1] - 2 * M_PI * double(i) * tau, 2 * M_PI)), 1e-3)
            << i;
    }
    // A values wave on its own x scaling must end at fs/2.
    ok("Make/O/N=4 ipd = 1; SetScale/P x 0, 2048, \"Hz\", ipd");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/IPD={1, 0, ipd} 16384, sig");
    ok("SetScale/P x 0, 1000, \"Hz\", ipd");
    // Refused calls write to sig2, which no call has made, so its absence at the end proves that
    // nothing was created.
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=16384/DB=70/IPD={1, 0, ipd} 16384, sig2"), 10024);
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural, /IPD={InterpMode,IPDUnits,IPDs[,Freqs]}  IPDs wave's left x "
                           "(0.000000) > 0 or indicies right x (4000.000000) != fs/2 (8192.000000)."));
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=16384/DB=70/IPD={2, 0, ipd} 16384, sig2"), 10024);
    EXPECT_FALSE(exists("sig2"));
    // Units notices: the flag wins.
    host->clearHistory();
    // The wave says 'us' but the flag says 1; the call succeeds and the conflict is left as a
    // notice.
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/ITD={1, 1, itd, itdF} 16384, sig");
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural, /ITD={InterpMode,ITDUnits,ITDs[,Freqs]} wave ITDs' units, set to "
                           "'us', overridden by ITDUnits flag set to 1"));
    // Short one-value-per-bin waves are refused.
    ok("Make/O/N=100 short = 0");
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=16384/DB=70/ILD={0, 0, short} 16384, sig2"), 10005);
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=16384/DB=70/IND={0, 0, short} 16384, sig2"), 10005);
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural, /Ind={mode,indicies} flag: indicies (100 points) must have half as "
                           "many points (8192)"));
    EXPECT_FALSE(exists("sig2"));
}

// Impulse responses that are single impulses make the result known exactly: a delayed, scaled copy
// of the dry noise from the same seed. The zeros before the delay show that the tail cut off at
// the end does not reappear at the start.
TEST_F(Binaural, ConvolutionKeepsTheLengthWithoutWrapping) {
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=8 16384, dry");
    ok("Make/O/N=(100, 2) ir = 0; ir[50][0] = 1; ir[10][1] = 0.5");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=8/CONV={ir} 16384, wet");
    const auto dl = column("dry", 0), wl = column("wet", 0), wr = column("wet", 1);
    ASSERT_EQ(wl.size(), 16384u);
    for (size_t n = 0; n < 16384; ++n) {
        ASSERT_NEAR(wl[n], n >= 50 ? dl[n - 50] : 0, 1e-6) << n;
        // The right ear is compared with the left dry column, which works because both ears carry
        // the same noise when no interaural flag is given.
        ASSERT_NEAR(wr[n], n >= 10 ? 0.5 * dl[n - 10] : 0, 1e-6) << n;
    }
    // p == 0 puts a 1 in row 0 of each column, so convolution changes nothing and the third column
    // can be seen to have no effect.
    ok("Make/O/N=(100, 3) ir3 = p == 0");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=8/CONV={ir3} 16384, wet");
    EXPECT_TRUE(historyHas("Orvo_SignalBinaural, /Conv=IRs wave IRs should have 2 columns. Ignoring data in extra columns."));
    const auto w3 = column("wet", 0);
    for (size_t n = 0; n < 16384; ++n) ASSERT_NEAR(w3[n], dl[n], 1e-6) << n;
    ok("Make/O/N=100 ir1 = p == 0");
    ok("Orvo_SignalBinaural/PNTS=16384/DB=70/NS=8/CONV={ir1} 16384, wet");
    // A response with one column serves both ears; the right ear is the one to check, as it has no
    // column of its own.
    const auto w1 = column("wet", 1), dr = column("dry", 1);
    for (size_t n = 0; n < 16384; ++n) ASSERT_NEAR(w1[n], dr[n], 1e-6) << n;
}

TEST_F(Binaural, SeedsSummingAndCodes) {
    ok("Orvo_SignalBinaural/PNTS=5000/DB=70/IND={0.5}/ILD={3} 16000, a");
    const double s1 = var("V_Seed"), s2 = var("V_Seed2"), s3 = var("V_Seed3");
    // The three fresh seeds reported by the first call, given back in the same order, must
    // reproduce both columns exactly.
    ok("Orvo_SignalBinaural/PNTS=5000/DB=70/IND={0.5}/ILD={3}/NS={" + std::to_string(int64_t(s1)) + ", " +
       std::to_string(int64_t(s2)) + ", " + std::to_string(int64_t(s3)) + "} 16000, b");
    EXPECT_EQ(values("a"), values("b"));
    // Summing into a two-column signal; a one-column one gives the alert.
    ok("Make/O/N=(6000, 2) base = 1");
    ok("Orvo_SignalBinaural/PNTS=5000/DB=70/NS=9 16000, alone");
    ok("Orvo_SignalBinaural/SUM/PNTS=5000/DB=70/NS=9 16000, base");
    const auto b = values("base"), a = values("alone");
    ASSERT_EQ(b.size(), 12000u);
    for (size_t c = 0; c < 2; ++c)
        for (size_t n = 0; n < 6000; ++n)
            ASSERT_FLOAT_EQ(float(b[c * 6000 + n]), float(1 + (n < 5000 ? a[c * 5000 + n] : 0)));
    ok("Make/O/N=10 one = 1");
    // This case is an alert, not an error code, and the existing wave stays as it was.
    EXPECT_EQ(run("Orvo_SignalBinaural/SUM/PNTS=5000/DB=70 16000, one"), 0);
    EXPECT_TRUE(alerted("Existing wave does not have 2 columns as required by the Orvo_SignalBinaural operation."));
    EXPECT_EQ(values("one"), std::vector<double>(10, 1));
    // Failing checks leave the summed wave as it was.
    const auto kept = values("base");
    ok("Make/O/N=10/D dbl; Make/O/N=3 bad = 0");
    struct Case {
        std::string flags;
        int code;
    };
    // dbl is double precision where single is wanted, bad has 3 rows against dbl's 10, the
    // spectrum wave named base is also the output, and nothing does not exist. All run with /SUM
    // on base, so a check made after writing had begun would show in the comparison below.
    const Case cases[] = {
        {"/DB=70", 10035}, {"/PNTS=100", 10036}, {"/PNTS=100/DB=70/HP=3000/LP=1000", 10024},
        {"/PNTS=100/DB=70/CONV={dbl}", 10002}, {"/PNTS=100/DB=70/ILD={1, 0, dbl}", 10002},
        {"/PNTS=100/DB=70/ILD={1, 0, bad, dbl}", 10017}, {"/PNTS=100/DB=70/TONE={0, dbl}", 10002},
        {"/PNTS=100/DB=70/SP={0, 0, bad}", 10005}, {"/PNTS=100/DB=70/DFT={1, base}", 10008},
        {"/PNTS=100/DB=70/ILD={1, 0, nothing}", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(run("Orvo_SignalBinaural/SUM" + c.flags + " 16000, base"), c.code) << c.flags;
    EXPECT_EQ(values("base"), kept);
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=100/DB=70 999, x"), 10037);
    // NaN is tested apart from 999 because a plain fs < limit comparison is false for it.
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=100/DB=70 NaN, x"), 10037);
    EXPECT_EQ(run("Orvo_SignalBinaural/PNTS=2/DB=70 16000, x"), 0);
    EXPECT_TRUE(alerted("Attemping to generate a wave with <= 2 points."));
    EXPECT_FALSE(exists("x"));
}

}  // namespace
}  // namespace orvo::test
