// Orvo_WavePeaks through the command language: the block plan and the
// result's scaling, block levels and their dB summary against numpy, the
// destinations, and the refusals.
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// Each test starts with a host of its own, so waves and variables made in one test are not seen in
// the next.
class WavePeaksTest : public HostTest {
protected:
    // Leaves nrows, x0 and dx in the host, which is why a test reads var("x0") and var("dx")
    // straight after this call: they belong to the wave asked for last.
    double rows(const char* wave) {
        ok(std::string("Variable nrows = DimSize(") + wave + ", 0), x0 = DimOffset(" + wave + ", 0), dx = DimDelta(" +
           wave + ", 0)");
        return var("nrows");
    }
};

// The block length comes first, b = floor(R / N) and at least 1, and the row count follows as Q =
// floor(R / b), so Q may differ from the N asked for. With R = 1000 and /N=7, b = 142 and Q = 7,
// and the last 6 samples belong to no block. With R = 5 and /N=3, b = 1 and Q = 5. An N below 2
// acts as 2, and one above R gives one sample per block.
TEST_F(WavePeaksTest, BlocksAndTheirCentres) {
    struct Case {
        int R;
        const char* flags;
        int Q;
        int b;
    } cases[] = {
        {1000, "/N=100", 100, 10}, {1000, "/N=2", 2, 500}, {1000, "/N=7", 7, 142}, {1000, "", 1000, 1},
        {1000, "/N=5000", 1000, 1}, {1000, "/N=1", 2, 500}, {1000, "/N=-3", 2, 500}, {5, "/N=3", 5, 1},
        {1, "", 1, 1},           {1000, "/N=99.9", 100, 10},   // d = 99.9, b = 10
        {1000, "/N=100.5", 111, 9},   // d = 100.5 (not truncated), b = floor(9.95)
    };
    for (const Case& c : cases) {
        ok("Make/O/N=" + std::to_string(c.R) + " sig = 1; SetScale/P x 0.5, 0.001, sig");
        ok(std::string("Orvo_WavePeaks/DEST=out") + c.flags + " sig");
        EXPECT_EQ(rows("out"), c.Q) << c.R << c.flags;
        EXPECT_DOUBLE_EQ(var("dx"), c.b * 0.001) << c.R << c.flags;
        // The first point lies half a block length after the input's offset: for b = 10 that is
        // 0.5 + 0.010 / 2 = 0.505.
        EXPECT_DOUBLE_EQ(var("x0"), 0.5 + c.b * 0.001 / 2) << c.R << c.flags;
    }
}

TEST_F(WavePeaksTest, HandWorkedLevels) {
    // A unit sine over whole periods: RMS 1/sqrt(2) per block, -3.0103 dB re 1.
    ok("Make/O/N=1000 sine = sin(2 * pi * p / 100); SetScale/P x 0, 1e-4, sine");
    // 1000 samples in 10 blocks give 100 samples each, exactly one period of the sine, so the RMS
    // is the same in every block.
    ok("Orvo_WavePeaks/RMS/N=10/DEST=rms sine");
    for (double v : values("rms")) EXPECT_NEAR(v, std::sqrt(0.5), 1e-6);
    ok("Orvo_WavePeaks/RMS/DB=1/N=10/DEST=rmsdb sine");
    for (double v : values("rmsdb")) EXPECT_NEAR(v, 20 * std::log10(std::sqrt(0.5)), 1e-5);
    EXPECT_NEAR(var("V_AvgdB"), -3.0103, 1e-4);

    // Peak magnitude: a block holding -3 and 2 gives 3.
    ok("Make/O w = {1, -3, 2, 0.5, 0.25, -0.125}; SetScale/P x 0, 0.01, w");
    // Six samples in two blocks are {1, -3, 2} and {0.5, 0.25, -0.125}.
    ok("Orvo_WavePeaks/N=2/DEST=pk w");
    EXPECT_EQ(values("pk"), (std::vector<double>{3, 0.5}));

    // Without /DB a block level of 2e-5 Pa is 0 dB.
    ok("Make/O/N=8 quiet = (p < 4) ? 2e-5 : -4e-5; SetScale/P x 0, 0.01, quiet");
    // The blocks are four samples each, with peaks 2e-5 and 4e-5; the second is twice the
    // reference, about 6.02 dB.
    ok("Orvo_WavePeaks/N=2/DEST=q quiet");
    EXPECT_NEAR(var("V_MindB"), 0, 1e-6);
    EXPECT_NEAR(var("V_MaxdB"), 20 * std::log10(2.0), 1e-5);
}

// numpy's block levels and summary of the same samples.
std::vector<double> numpyLevels(const std::vector<double>& x, int R, int lanes, int b, bool rms, double ref) {
    char args[160];
    // The order must match the unpacking "R, K, b, rms, ref" in the script: lanes becomes K. The
    // 17 digits carry the reference over without loss.
    snprintf(args, sizeof args, "%d, %d, %d, %s, %.17g", R, lanes, b, rms ? "True" : "False", ref);
    // The samples go through float32 first, so numpy starts from the same single-precision values
    // as the wave, then computes in double. Rows run fastest in the list, so reshape(K, R) puts
    // one lane in each row, and the slice drops the samples after the last whole block. Quartiles
    // are elements of the sorted levels at int(fraction * m), without interpolation. For linear
    // levels the summary is taken first and then turned into dB re 2e-5, so the average is the dB
    // of the mean and not the mean of the dB.
    return pythonValues("import numpy as np\nx = np.array(" + pyList(x) + R"(, dtype=np.float32)
R, K, b, rms, ref = )" + args + R"(
Q = R // b
x = x.astype(np.float64).reshape(K, R)[:, :Q * b].reshape(K, Q, b)
lv = np.sqrt(np.mean(x * x, axis=2)) if rms else np.max(np.abs(x), axis=2)
if ref > 0: lv = 20 * np.log10(lv / ref)
m = lv.size
s = np.sort(lv.ravel())
st = np.array([lv.mean(), lv.min(), lv.max(), s[int(0.25 * m)], s[int(0.5 * m)], s[int(0.75 * m)]])
if ref <= 0: st = 20 * np.log10(st / 2e-5)
print(*lv.ravel(), *st)
)");
}

TEST_F(WavePeaksTest, LevelsAndSummaryOfEveryLaneAgreeWithNumpy) {
    // Amplitude differs by layer, and phase and decay by column, so a lane that is mixed up with
    // another shows in the levels.
    ok("Make/O/N=(997, 3, 2) sig = 0.01 * (1 + r) * sin(p * 0.37 + q) * exp(-p / (300 + 100 * q))");
    ok("SetScale/P x 0, 1 / 48000, \"s\", sig");
    const std::vector<double> x = values("sig");
    struct Case {
        const char* flags;
        int N;
        bool rms;
        double ref;
    } cases[] = {
        {"/RMS", 50, true, 0},
        {"", 50, false, 0},
        {"/RMS/DB", 13, true, 2e-5},
        {"/DB=0.01", 400, false, 0.01},
        {"/DB=-1", 50, false, 0},   // a non-positive reference means linear
    };
    for (const Case& c : cases) {
        ok("Orvo_WavePeaks/DEST=lv/N=" + std::to_string(c.N) + c.flags + " sig");
        // For N = 50 this is 19 samples, which makes 52 blocks a lane and 312 levels over the 3 *
        // 2 lanes.
        const int b = 997 / c.N;
        std::vector<double> ref = numpyLevels(x, 997, 6, b, c.rms, c.ref);
        std::vector<double> lv = values("lv");
        // The six extra values are the summary printed after the levels. The check is fatal
        // because the loops below index ref by the size of lv.
        ASSERT_EQ(lv.size() + 6, ref.size()) << c.flags;
        for (size_t i = 0; i < lv.size(); ++i)
            // Linear levels to float precision; dB to 1e-5 dB (the reference is
            // taken in single precision).
            EXPECT_NEAR(lv[i], ref[i], c.ref > 0 ? 1e-5 : 1e-6 * std::fabs(ref[i])) << c.flags << " level " << i;
        // The names stand in the order in which the script builds st; the loop pairs them by
        // position.
        const char* names[6] = {"V_AvgdB", "V_MindB", "V_MaxdB", "V_Q1dB", "V_MediandB", "V_Q3dB"};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(var(names[k]), ref[lv.size() + size_t(k)], 2e-4) << c.flags << " " << names[k];
        EXPECT_EQ(var("V_Q2dB"), var("V_MediandB"));
        ok("String u = WaveUnits(lv, -1)");
        EXPECT_EQ(str("u"), c.ref > 0 ? "dB" : "Pa") << c.flags;
    }
}

TEST_F(WavePeaksTest, QuietLeavesTheVariablesAlone) {
    ok("Make/O/N=100 sig = p; SetScale/P x 0, 0.001, sig");
    // The 7 is a marker that the data cannot produce, so finding it again means the operation
    // wrote nothing.
    ok("Variable V_AvgdB = 7, V_MaxdB = 7");
    ok("Orvo_WavePeaks/Q/N=10/DEST=o sig");
    EXPECT_EQ(var("V_AvgdB"), 7);
    // A fraction still counts as set; only the /Q=0 below brings the variables back, with the
    // largest sample, 99, as the maximum.
    ok("Orvo_WavePeaks/Q=0.5/N=10/DEST=o sig");
    EXPECT_EQ(var("V_AvgdB"), 7);
    ok("Orvo_WavePeaks/Q=0/N=10/DEST=o sig");
    EXPECT_NEAR(var("V_MaxdB"), 20 * std::log10(99 / 2e-5), 1e-4);
}

TEST_F(WavePeaksTest, DestinationsAndTheInPlaceResult) {
    ok("Make/O/N=(100, 2) sig = (q + 1) * p; SetScale/P x 1, 0.01, \"s\", sig; SetScale/P y 0, 1, \"ear\", sig");
    // With no name after /DEST the result is called after the input, with _peaks or, under /RMS,
    // _rms added, and no wave reference is reported.
    ok("Orvo_WavePeaks/N=10/DEST sig");
    ok("Orvo_WavePeaks/N=10/RMS/DEST sig");
    EXPECT_TRUE(host->lastWaveRefs().empty());
    ASSERT_NE(host->wave("sig_peaks"), nullptr);
    ASSERT_NE(host->wave("sig_rms"), nullptr);
    ok("String xu = WaveUnits(sig_peaks, 0), cu = WaveUnits(sig_peaks, 1), du = WaveUnits(sig_peaks, -1)");
    EXPECT_EQ(str("xu"), "s");
    EXPECT_EQ(str("cu"), "ear");
    EXPECT_EQ(str("du"), "Pa");
    // Kept before sig is overwritten further down, where these linear peaks are the reference for
    // the dB result.
    const std::vector<double> peaks = values("sig_peaks");
    ASSERT_EQ(peaks.size(), 20u);
    EXPECT_EQ(peaks[0], 9);
    // The last block of column 1 ends at p = 99, and (1 + 1) * 99 = 198.
    EXPECT_EQ(peaks[19], 198);

    // Without /DEST the input becomes the result.
    ok("Orvo_WavePeaks/N=10/DB sig");
    EXPECT_EQ(rows("sig"), 10);
    EXPECT_DOUBLE_EQ(var("dx"), 0.1);
    // The input starts at 1 with a step of 0.01, so blocks of 10 give a step of 0.1 and a first
    // centre at 1 + 0.1 / 2.
    EXPECT_DOUBLE_EQ(var("x0"), 1.05);
    ok("Variable nc = DimSize(sig, 1); String du2 = WaveUnits(sig, -1), xu2 = WaveUnits(sig, 0)");
    EXPECT_EQ(var("nc"), 2);
    EXPECT_EQ(str("du2"), "dB");
    EXPECT_EQ(str("xu2"), "s");
    const std::vector<double> db = values("sig");
    for (size_t i = 0; i < 20; ++i) EXPECT_NEAR(db[i], 20 * std::log10(peaks[i] / 2e-5), 1e-4) << i;

    // The destination may be the input itself.
    ok("Make/O/N=100 w = p; SetScale/P x 0, 0.01, w; Orvo_WavePeaks/N=4/DEST=w w");
    // Blocks of 25 on a ramp peak at their last sample. Writing over the input must not disturb
    // blocks not yet read.
    EXPECT_EQ(values("w"), (std::vector<double>{24, 49, 74, 99}));
    ASSERT_EQ(host->lastWaveRefs().size(), 1u);
    EXPECT_EQ(host->lastWaveRefs()[0].second, "w");
}

TEST_F(WavePeaksTest, MissingValuesGiveTheKernelsStatistics) {
    ok("Make/O w = {1, NaN, 2, -4, NaN, NaN}; SetScale/P x 0, 0.01, w");
    // The blocks hold two samples: {1, NaN}, {2, -4} and {NaN, NaN}. The peak of the third is left
    // unchecked.
    ok("Orvo_WavePeaks/N=3/DEST=pk w");
    std::vector<double> pk = values("pk");
    ASSERT_EQ(pk.size(), 3u);
    EXPECT_EQ(pk[0], 1);   // NaN is passed over by the peak
    EXPECT_EQ(pk[1], 4);
    ok("Orvo_WavePeaks/N=3/RMS/DEST=r w");
    std::vector<double> r = values("r");
    EXPECT_TRUE(std::isnan(r[0]));   // and carried by the RMS sum
    // A single NaN level is enough to make the average NaN.
    EXPECT_TRUE(std::isnan(var("V_AvgdB")));
}

TEST_F(WavePeaksTest, Refusals) {
    // Each wave has one property to be refused: dbl is double precision, slow has a step of 1 and
    // empty has no rows.
    ok("Make/O/D/N=10 dbl; Make/O/N=10 slow; SetScale/P x 0, 1, slow; Make/O/N=0 empty; SetScale/P x 0, 0.01, empty");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_WavePeaks/DEST=o nowave", 2},
        {"Orvo_WavePeaks/DEST=o dbl", 10002},
        {"Orvo_WavePeaks/DEST=o slow", 10004},
        {"Orvo_WavePeaks/DEST=o empty", 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        // No case may leave a result behind; o is not killed between cases, so one made by an
        // earlier command would fail the later ones too.
        EXPECT_EQ(host->wave("o"), nullptr) << c.command;
    }
}

}  // namespace
}  // namespace orvo::test
