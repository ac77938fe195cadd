// Orvo_FilterBankBiquad and Orvo_FilterBiquad through the host's command
// language: layouts, values against scipy, carried delays, skipped channels,
// RMS scaling, Input2, notices, alerts and result codes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/filterbank/scipy_reference.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// Runs the two filter operations as command text in a test host and compares the waves they leave
// behind with scipy, with each other or with expected result codes. SetUp builds the signals,
// centre frequencies and coefficients in the host before each test, and the commands refer to them
// by name. Results come back through values as flat lists, column after column and layer after
// layer, so sample i of channel k for ear e sits at (e * 8 + k) * rows + i. Commands without /DEST
// overwrite an input of the same name in the current folder, so tests that need the original again
// work on copies.
class FilterOps : public HostTest {
protected:
    // A 48 kHz two-ear signal (left a chirp-like mixture, right another) and
    // an 8-channel bank from 100 to 8000 Hz.
    void SetUp() override {
        // The base set-up has to run first, since the commands below already need the host. The x
        // offset of 0.25 is deliberately not zero, so that tests can see whether it is carried to
        // the output or checked between two inputs.
        HostTest::SetUp();
        ok("Variable fs = 48000\n"
           "Make/O/N=(4800, 2) sig = sin(2*pi*(300 + 2*p)*p/fs) * (q == 0 ? 1 : 0.5) + 0.3*cos(p*(0.37 + q))\n"
           "SetScale/P x 0.25, 1/fs, \"s\", sig\n"
           "Make/O/N=4800 left = sig[p][0]\nMake/O/N=4800 right = sig[p][1]\n"
           "SetScale/P x 0.25, 1/fs, \"s\", left, right\n"
           "Orvo_FilterCenterFreqs 100, 8000, 8, cfs\n"
           "Orvo_FilterBankBiquadCoefs 48000, cfs, coefs\n");
    }

    std::vector<float> floats(const std::string& path) {
        // The signals are made as 32-bit waves, so narrowing the doubles loses nothing and gives
        // scipy the very samples the operation saw.
        auto v = values(path);
        return std::vector<float>(v.begin(), v.end());
    }

    // Relative RMS difference of column `col` (rows values from offset) of two waves.
    static double relDiff(const std::vector<double>& a, const std::vector<double>& b, size_t from, size_t n) {
        // The error is summed over the whole range before dividing by the reference energy, so
        // samples near zero do not blow it up. A silent reference divides by zero, giving infinity
        // or NaN, and then EXPECT_LT fails.
        double e = 0, s = 0;
        for (size_t i = from; i < from + n; ++i) {
            e += (a[i] - b[i]) * (a[i] - b[i]);
            s += b[i] * b[i];
        }
        return std::sqrt(e / s);
    }
};

TEST_F(FilterOps, BankOutputIsRowsByChannelsByEarsAndMatchesScipy) {
    ok("Orvo_FilterBankBiquad/DEST=out cfs, coefs, sig");
    ok("Variable r = DimSize(out, 0), c = DimSize(out, 1), l = DimSize(out, 2)\n"
       "Variable d = DimDelta(out, 0), o = DimOffset(out, 0)\n"
       "String u0 = WaveUnits(out, 0), u1 = WaveUnits(out, 1), ud = WaveUnits(out, -1)");
    EXPECT_EQ(var("r"), 4800);
    EXPECT_EQ(var("c"), 8);
    EXPECT_EQ(var("l"), 2);
    EXPECT_DOUBLE_EQ(var("d"), 1.0 / 48000);
    EXPECT_DOUBLE_EQ(var("o"), 0.25);
    EXPECT_EQ(str("u0"), "s");
    EXPECT_EQ(str("u1"), "Hz");
    // SetUp gives sig only an x unit, so the data unit Pa is set by the operation.
    EXPECT_EQ(str("ud"), "Pa");

    auto sig = floats("sig");
    auto coefs = values("coefs");
    std::vector<float> inputs;
    std::vector<double> bank;
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 8; ++k) {
            // Scipy gets one signal and one set of 20 coefficients per output column, so each ear
            // is repeated for all 8 channels. Column 9, for example, is the right ear through
            // channel 1.
            inputs.insert(inputs.end(), sig.begin() + e * 4800, sig.begin() + (e + 1) * 4800);
            bank.insert(bank.end(), coefs.begin() + 20 * k, coefs.begin() + 20 * (k + 1));
        }
    auto ref = scipySosfilt(bank, inputs, 4800);
    auto out = values("out");
    // This must stop the test on a mismatch, because the comparison below indexes both lists up to
    // 16 * 4800.
    ASSERT_EQ(out.size(), ref.size());
    // Layer 0 (left) then layer 1 (right), each channel a column.
    for (size_t k = 0; k < 16; ++k) EXPECT_LT(relDiff(out, ref, k * 4800, 4800), 1e-5) << "column " << k;
}

TEST_F(FilterOps, MonoInputHasNoLayers) {
    ok("Orvo_FilterBankBiquad/DEST=out cfs, coefs, left\n"
       "Variable l = DimSize(out, 2), c = DimSize(out, 1)");
    // DimSize gives 0 for a dimension the wave does not have, so a mono result is a plain matrix
    // and not a cube with one layer.
    EXPECT_EQ(var("l"), 0);
    EXPECT_EQ(var("c"), 8);
    ok("Orvo_FilterBankBiquad/DEST=both cfs, coefs, sig");
    auto mono = values("out"), both = values("both");
    // Mono holds 8 * 4800 = 38400 samples, which is just the first layer of both. Exact equality
    // means adding a second ear must not change the first in any bit.
    for (size_t i = 0; i < mono.size(); ++i) ASSERT_EQ(mono[i], both[i]) << i;
}

TEST_F(FilterOps, TwoColumnsEqualAPairOfOneColumnInputs) {
    ok("Orvo_FilterBankBiquad/DEST=a cfs, coefs, sig\n"
       "Orvo_FilterBankBiquad/DEST=b cfs, coefs, left, right\n"
       "Variable l = DimSize(b, 2), lc = DimSize(left, 1), lr = DimSize(left, 0)");
    // The two input forms must agree bit for bit, so splitting the ears into separate waves may
    // not change the arithmetic.
    EXPECT_EQ(values("a"), values("b"));
    EXPECT_EQ(var("l"), 2);
    // The left input is as it was.
    EXPECT_EQ(var("lc"), 0);
    EXPECT_EQ(var("lr"), 4800);
}

TEST_F(FilterOps, WithoutDestTheOutputTakesTheInputsName) {
    // The copies are needed because the call without /DEST replaces l2 with the result. The
    // reference is then computed from left and right, which are still plain signals.
    ok("Duplicate/O left, l2\nDuplicate/O right, r2\n"
       "Orvo_FilterBankBiquad cfs, coefs, l2, r2\n"
       "Orvo_FilterBankBiquad/DEST=ref cfs, coefs, left, right\n"
       "Variable c = DimSize(l2, 1), l = DimSize(l2, 2)");
    EXPECT_EQ(var("c"), 8);
    EXPECT_EQ(var("l"), 2);
    EXPECT_EQ(values("l2"), values("ref"));
}

TEST_F(FilterOps, AnInputInAnotherFolderStaysAndTheOutputLandsHere) {
    ok("NewDataFolder/O root:src\nDuplicate/O left, root:src:l3\nDuplicate/O right, root:src:r3\n"
       "Orvo_FilterBankBiquad cfs, coefs, root:src:l3, root:src:r3\n"
       "Variable c3 = DimSize(root:src:l3, 1), n3 = numpnts(root:src:l3), c = DimSize(l3, 1)");
    // The name alone decides the output, not the folder: the source wave keeps its single column
    // and its samples, while a new l3 appears in the current folder.
    EXPECT_EQ(var("c3"), 0);
    EXPECT_EQ(var("n3"), 4800);
    EXPECT_EQ(values("root:src:l3"), values("left"));
    EXPECT_EQ(var("c"), 8);
}

TEST_F(FilterOps, PiecesWithOneDelaysWaveEqualTheWhole) {
    // The first half runs with /C and leaves its final filter state in dl; the second runs without
    // /C and continues from there. Swapping the two calls or adding /C to the second would put a
    // transient at the seam.
    ok("Make/O/N=(2400, 2) h1 = sig[p][q]\nMake/O/N=(2400, 2) h2 = sig[p + 2400][q]\n"
       "SetScale/P x 0, 1/fs, \"s\", h1, h2\n"
       "Orvo_FilterBankBiquad/DEST=whole cfs, coefs, sig\n"
       "Orvo_FilterBankBiquad/C/D=dl/DEST=p1 cfs, coefs, h1\n"
       "Orvo_FilterBankBiquad/D=dl/DEST=p2 cfs, coefs, h2\n"
       "Variable dr = DimSize(dl, 0), dc = DimSize(dl, 1), dk = DimSize(dl, 2)");
    // The delays wave holds 10 values for each channel and each ear, so it fits only a call with
    // the same bank and number of ears.
    EXPECT_EQ(var("dr"), 10);
    EXPECT_EQ(var("dc"), 8);
    EXPECT_EQ(var("dk"), 2);
    auto whole = values("whole"), p1 = values("p1"), p2 = values("p2");
    std::vector<double> joined;
    // The pieces must be joined column by column. Appending all of p2 after p1 would put the
    // second half of column 0 after 16 * 2400 samples instead of 2400.
    for (int col = 0; col < 16; ++col) {
        joined.insert(joined.end(), p1.begin() + col * 2400, p1.begin() + (col + 1) * 2400);
        joined.insert(joined.end(), p2.begin() + col * 2400, p2.begin() + (col + 1) * 2400);
    }
    for (size_t k = 0; k < 16; ++k) EXPECT_LT(relDiff(joined, whole, k * 4800, 4800), 1e-6) << "column " << k;
    // /C starts from rest again: the first piece once more.
    ok("Orvo_FilterBankBiquad/C/D=dl/DEST=again cfs, coefs, h1");
    // At this point dl holds the state left by the second half, so an exact match with p1 shows
    // that /C discards it.
    EXPECT_EQ(values("again"), p1);
}

TEST_F(FilterOps, SkippedChannelsStayZero) {
    // Channel 2: centre frequency NaN. Channel 5: all coefficients NaN.
    // Channel 6: exactly half (10 of 20) finite, still skipped. Channel 7:
    // 11 finite, filtered (its output is NaN from the NaN coefficients).
    ok("Duplicate/O cfs, cf2\nDuplicate/O coefs, co2\n"
       "cf2[2] = NaN\n"
       "co2 = (q == 5 || (q == 6 && p < 10) || (q == 7 && p < 9)) ? NaN : co2[p][q]\n"
       "Orvo_FilterBankBiquad/DEST=out cf2, co2, sig\n"
       "Orvo_FilterBankBiquad/DEST=ref cfs, coefs, sig");
    auto out = values("out"), ref = values("ref");
    for (int ear = 0; ear < 2; ++ear)
        for (int k = 0; k < 8; ++k) {
            // Both ears are checked because a channel is skipped in each layer. Ear 1, channel 2
            // starts at (8 + 2) * 4800 = 48000.
            const size_t base = static_cast<size_t>((ear * 8 + k) * 4800);
            if (k == 2 || k == 5 || k == 6) {
                for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(out[base + i], 0.0) << "channel " << k;
            } else if (k == 7) {
                // One sample well into the column is enough: zero would mean the channel was
                // skipped, NaN means the filter ran.
                EXPECT_TRUE(std::isnan(out[base + 100])) << "channel 7 is filtered";
            } else {
                // Exact equality guards against a skipped or NaN channel disturbing its
                // neighbours.
                for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(out[base + i], ref[base + i]) << "channel " << k;
            }
        }
}

TEST_F(FilterOps, RmsFormulaAndRmsWaveScaleEachChannel) {
    ok("Orvo_FilterBankBiquad/DEST=plain cfs, coefs, sig\n"
       "Orvo_FilterBankBiquad/RMS/DEST=formula cfs, coefs, sig\n"
       "Make/O/N=8 sc = 0.5 + p\n"
       "Orvo_FilterBankBiquad/RMS/RMSW=sc/DEST=scaled cfs, coefs, sig");
    auto plain = values("plain"), formula = values("formula"), scaled = values("scaled"), cfs = values("cfs");
    for (int ear = 0; ear < 2; ++ear)
        for (int k = 0; k < 8; ++k) {
            // The formula takes the channel's own centre frequency in Hz; with /RMSW the wave's
            // value for that channel replaces it, here 0.5 for channel 0 up to 7.5 for channel 7.
            const double s = 0.881 * std::exp(-0.00395 * cfs[k]) + 0.968 * std::exp(-0.00057 * cfs[k]) + 0.436;
            const size_t i = static_cast<size_t>((ear * 8 + k) * 4800 + 3000);
            // One sample per column suffices since the scale is constant along it. The small
            // absolute term keeps the bound above zero when the plain sample is close to zero.
            EXPECT_NEAR(formula[i], plain[i] * s, 1e-6 * std::fabs(plain[i]) + 1e-12) << k;
            EXPECT_NEAR(scaled[i], plain[i] * (0.5 + k), 1e-6 * std::fabs(plain[i]) + 1e-12) << k;
        }
}

TEST_F(FilterOps, NonDefaultQWithRmsPrintsThreeNotices) {
    ok("Orvo_FilterBankBiquad/RMS/Q=5/DEST=o cfs, coefs, sig");
    // The text is matched to the character, including the line breaks and both values at two
    // decimals. The bandwidth is printed even though only /Q was changed.
    EXPECT_NE(history().find("Orvo_FilterBiquad: Using the/RMS flag while also passing non-default Q or minBW "
                             "values (/Q= 5.00 or /B= 24.70) may introduce small errors.\n"
                             "Can alternatively call Orvo_FilterBankBiquadCoefs with the /RMS[=coefsRMSscale] flag\n"
                             "before calling Orvo_FilterBiquad with the same /RMS[=coefsRMSscale] flag.\n"),
              std::string::npos)
        << history();
    // Without clearing, the search below would find the notice from the first call. The second
    // call shows that a different Q alone prints nothing as long as /RMS is absent.
    host->clearHistory();
    ok("Orvo_FilterBankBiquad/Q=5/DEST=o cfs, coefs, sig");
    EXPECT_EQ(history().find("non-default"), std::string::npos);
}

TEST_F(FilterOps, BankResultCodes) {
    // Each wave breaks one rule. Make without /D gives 32-bit data, so fcfs and fco have the wrong
    // type for the bank, while dsig, dright and dsc are 64-bit where 32-bit is expected. The wave
    // slow is left out of SetScale and so keeps a step of 1, which makes its sample rate too low,
    // and late differs from left only in its start of 0.1 instead of 0.25.
    ok("Make/O/N=8 fcfs = cfs\nMake/O/N=(20, 8) fco = coefs\nMake/O/D/N=(20, 7) co7 = 0\n"
       "Make/O/D/N=(19, 8) co19 = 0\nMake/O/N=(4800, 3) three = 0\nMake/O/D/N=(4800, 2) dsig = 0\n"
       "Make/O/N=(4800, 2) slow = 0\nMake/O/N=4799 short = 0\n"
       "Make/O/N=(4800, 1) col = 0\nMake/O/N=4800 late = 0\nMake/O/D/N=4800 dright = 0\n"
       "Make/O/N=(4800, 1, 2) layered = 0\nMake/O/D/N=8 dsc = 1\nMake/O/N=7 sc7 = 1\n"
       "SetScale/P x 0.25, 1/fs, \"s\", three, dsig, short, col, dright, layered\n"
       "SetScale/P x 0.1, 1/fs, \"s\", late\n");
    struct Case { const char* cmd; int code; };
    const Case cases[] = {
        {"Orvo_FilterBankBiquad/DF=root:nowhere cfs, coefs, sig", 1423},
        {"Orvo_FilterBankBiquad nocfs, coefs, sig", 2},
        {"Orvo_FilterBankBiquad fcfs, coefs, sig", 10003},
        {"Orvo_FilterBankBiquad cfs, nocoefs, sig", 2},
        {"Orvo_FilterBankBiquad cfs, fco, sig", 10003},
        {"Orvo_FilterBankBiquad cfs, co7, sig", 10006},
        {"Orvo_FilterBankBiquad cfs, co19, sig", 10032},
        {"Orvo_FilterBankBiquad/RMSW=dsc cfs, coefs, sig", 10002},
        {"Orvo_FilterBankBiquad/RMSW=sc7 cfs, coefs, sig", 10013},
        {"Orvo_FilterBankBiquad/RMSW=nosc cfs, coefs, sig", 2},
        {"Orvo_FilterBankBiquad cfs, coefs, nosig", 2},
        {"Orvo_FilterBankBiquad cfs, coefs, three", 10012},
        {"Orvo_FilterBankBiquad cfs, coefs, slow", 10004},
        {"Orvo_FilterBankBiquad cfs, coefs, dsig", 10002},
        {"Orvo_FilterBankBiquad cfs, coefs, layered", 10009},
        {"Orvo_FilterBankBiquad cfs, coefs, left, nosig", 2},
        {"Orvo_FilterBankBiquad cfs, coefs, left, short", 10010},
        {"Orvo_FilterBankBiquad cfs, coefs, left, col", 10009},
        {"Orvo_FilterBankBiquad cfs, coefs, sig, right", 10009},
        {"Orvo_FilterBankBiquad cfs, coefs, left, late", 10011},
        {"Orvo_FilterBankBiquad cfs, coefs, left, dright", 10002},
        {"Orvo_FilterBankBiquad/D=same/DEST=same cfs, coefs, sig", 10008},
    };
    // The cases share their inputs and mostly have no /DEST, so a call that wrongly succeeded
    // could replace left or sig and upset the cases after it. The command text in the message
    // tells which one failed first.
    for (const Case& c : cases) EXPECT_EQ(run(c.cmd), c.code) << c.cmd << "\n" << host->lastError();
    // None of the failures touched the inputs.
    ok("Variable c = DimSize(left, 1), n = numpnts(left)");
    EXPECT_EQ(var("c"), 0);
    EXPECT_EQ(var("n"), 4800);
}

// ---- Orvo_FilterBiquad ---------------------------------------------------------

TEST_F(FilterOps, SingleFilterMatchesScipyInPlaceAndIntoADestination) {
    ok("Orvo_FilterBiquadCoefs 48000, 1000, c1\n"
       "Duplicate/O sig, inplace\n"
       "Orvo_FilterBiquad/CF=1000 inplace\n"
       "Orvo_FilterBiquad/CF=1000/DEST=dest sig\n"
       "Orvo_FilterBiquad/COEF=c1/DEST=viacoef sig");
    auto sig = floats("sig");
    auto c1 = values("c1");
    // The signal has two columns going through one filter, so the same 20 coefficients are given
    // to scipy twice, once per column.
    std::vector<double> bank(c1);
    bank.insert(bank.end(), c1.begin(), c1.end());
    auto ref = scipySosfilt(bank, sig, 4800);
    auto inplace = values("inplace"), dest = values("dest"), viacoef = values("viacoef");
    for (size_t col = 0; col < 2; ++col) {
        EXPECT_LT(relDiff(viacoef, ref, col * 4800, 4800), 1e-5) << col;
        // /CF designs for the rate of the 32-bit delta, a hair off 48 kHz.
        EXPECT_LT(relDiff(inplace, ref, col * 4800, 4800), 1e-5) << col;
    }
    // Writing over the input and writing to a new wave must give identical bits, since both calls
    // design the same filter from the same sample rate.
    EXPECT_EQ(inplace, dest);
}

// With five values per section, cc[6] is b1 of section 1, so only that section's zero moves. The
// input is the ramp 1, 2, 3, short enough that every sample belongs to the start of the filter.
TEST_F(FilterOps, ShortSignalsFilteredInPlaceEqualTheDestination) {
    // Custom coefficients (one zero moved off Slaney's pairs) and a signal of
    // three samples: the in-place result is the filtered input, not a filter
    // of its own first outputs.
    ok("Orvo_FilterBiquadCoefs 48000, 1000, cc\ncc[6] *= 1.5\n"
       "Make/O/N=3 s = p + 1\nSetScale/P x 0, 1/fs, \"s\", s\n"
       "Orvo_FilterBiquad/COEF=cc/DEST=sd s\nOrvo_FilterBiquad/COEF=cc s");
    auto ref = scipySosfilt(values("cc"), {1.0f, 2.0f, 3.0f}, 3);
    auto inPlace = values("s"), dest = values("sd");
    ASSERT_EQ(ref.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(inPlace[i], ref[i], 1e-6 * std::fabs(ref[i])) << i;
        EXPECT_EQ(inPlace[i], dest[i]) << i;
    }
}

TEST_F(FilterOps, SingleFilterTakesEveryColumnLayerAndChunk) {
    // Every column of the cube has its own frequency, set by q and r, so columns that were swapped
    // or shared a filter state would give different samples.
    ok("Make/O/N=(1000, 2, 3) cube = sin(p * (0.01 + 0.003 * q + 0.005 * r))\n"
       "SetScale/P x 0, 1/fs, \"s\", cube\n"
       "Orvo_FilterBiquad/CF=700/D=cd/DEST=cout cube\n"
       "Variable dr = DimSize(cd, 0), dc = DimSize(cd, 1), dl = DimSize(cd, 2), ol = DimSize(cout, 2)");
    // The delays follow the shape of the signal: 10 values for each of the 2 columns and 3 layers.
    EXPECT_EQ(var("dr"), 10);
    EXPECT_EQ(var("dc"), 2);
    EXPECT_EQ(var("dl"), 3);
    EXPECT_EQ(var("ol"), 3);
    // Each of the six columns alone gives the same samples.
    auto all = values("cout");
    // The flat index runs through columns first and then layers. For c = 3 that is column 1 of
    // layer 1, whose samples start at 3000.
    for (int c = 0; c < 6; ++c) {
        ok("Make/O/N=1000 one = cube[p][" + std::to_string(c % 2) + "][" + std::to_string(c / 2) + "]\n"
           "SetScale/P x 0, 1/fs, \"s\", one\nOrvo_FilterBiquad/CF=700 one");
        auto one = values("one");
        for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(all[c * 1000 + i], one[i]) << "column " << c;
    }
}

TEST_F(FilterOps, SingleFilterPiecesWithDelaysEqualTheWhole) {
    // The pieces have no /DEST, so h1 and h2 are themselves replaced by their filtered versions
    // and are read back as p1 and p2. The whole signal goes to a destination, which leaves sig
    // alone.
    ok("Make/O/N=(2400, 2) h1 = sig[p][q]\nMake/O/N=(2400, 2) h2 = sig[p + 2400][q]\n"
       "SetScale/P x 0, 1/fs, \"s\", h1, h2\n"
       "Orvo_FilterBiquad/CF=150/DEST=whole sig\n"
       "Orvo_FilterBiquad/CF=150/C/D=sd h1\n"
       "Orvo_FilterBiquad/CF=150/D=sd h2");
    auto whole = values("whole"), p1 = values("h1"), p2 = values("h2");
    std::vector<double> joined;
    for (int col = 0; col < 2; ++col) {
        joined.insert(joined.end(), p1.begin() + col * 2400, p1.begin() + (col + 1) * 2400);
        joined.insert(joined.end(), p2.begin() + col * 2400, p2.begin() + (col + 1) * 2400);
    }
    for (size_t k = 0; k < 2; ++k) EXPECT_LT(relDiff(joined, whole, k * 4800, 4800), 1e-6) << k;
}

TEST_F(FilterOps, CentreFrequencyRangeUsesTheFloatSampleRate) {
    // This call also creates the wave a that the following lines filter, so it has to come first.
    // It shows that 1 Hz, the low end, is itself allowed.
    EXPECT_EQ(run("Duplicate/O left, a\nOrvo_FilterBiquad/CF=1 a"), 0);
    EXPECT_EQ(run("Orvo_FilterBiquad/CF=0.5 a"), 10024);
    // As a 32-bit float the step 1/48000 rounds slightly down, so the rate is about 48000.0005 and
    // half of it about 24000.0003. That admits 24000 and refuses 24000.01.
    EXPECT_EQ(run("Orvo_FilterBiquad/CF=24000 a"), 0);
    EXPECT_EQ(run("Orvo_FilterBiquad/CF=24000.01 a"), 10024);
    // NaN is refused as out of range rather than taken to mean that no centre frequency was given.
    EXPECT_EQ(run("Orvo_FilterBiquad/CF=NaN a"), 10024);
}

TEST_F(FilterOps, RmsWithCoefficientsAndNoCentreFrequencyScalesBy2285) {
    ok("Orvo_FilterBiquadCoefs 48000, 1000, c1\n"
       "Orvo_FilterBiquad/COEF=c1/DEST=plain left\n"
       "Orvo_FilterBiquad/COEF=c1/RMS/DEST=scaled left\n"
       "Orvo_FilterBiquad/CF=1000/DEST=plain1000 left\n"
       "Orvo_FilterBiquad/CF=1000/RMS/DEST=at1000 left");
    auto plain = values("plain"), scaled = values("scaled"), plain1000 = values("plain1000"),
         at1000 = values("at1000");
    // This scale is about 1.0004, so the scaled and plain outputs at 1000 Hz nearly agree. The
    // relative tolerance of 1e-6 is still tight enough to notice if the scaling were left out.
    const double s1000 = 0.881 * std::exp(-3.95) + 0.968 * std::exp(-0.57) + 0.436;
    for (size_t i = 100; i < 4800; i += 97) {
        // With coefficients alone there is no centre frequency to put in the formula, so the scale
        // is its value at 0 Hz, even though c1 was designed for 1000 Hz.
        EXPECT_NEAR(scaled[i], plain[i] * 2.285, 1e-6 * std::fabs(plain[i]) + 1e-12) << i;
        EXPECT_NEAR(at1000[i], plain1000[i] * s1000, 1e-6 * std::fabs(plain1000[i]) + 1e-12) << i;
    }
}

TEST_F(FilterOps, SingleFilterNoticeForNonDefaultBandwidth) {
    ok("Duplicate/O left, a\nOrvo_FilterBiquad/CF=500/B=30 a");
    // The command has no /RMS, yet the notice is expected. This differs from the bank operation,
    // which stays quiet about a changed /Q unless /RMS is given.
    EXPECT_NE(history().find("Orvo_FilterBiquad: default RMS scaling may not be appropriate for non-default /Q or "
                             "/B values\n"),
              std::string::npos)
        << history();
}

TEST_F(FilterOps, SlashLMakesOneBankChannelOfTwoEars) {
    ok("Orvo_FilterBiquad/CF=500/L/DEST=chan sig\n"
       "Orvo_FilterBankBiquad/DEST=ref cfs, coefs, sig\n"
       "Variable r = DimSize(chan, 0), c = DimSize(chan, 1), l = DimSize(chan, 2)");
    // The two ears move from columns to layers, giving 4800 by 1 by 2, the shape of a bank output
    // with a single channel.
    EXPECT_EQ(var("r"), 4800);
    EXPECT_EQ(var("c"), 1);
    EXPECT_EQ(var("l"), 2);
    ok("Orvo_FilterBiquad/CF=500/DEST=flat sig");
    // Waves are stored column by column, so the 4800 by 2 and 4800 by 1 by 2 results list their
    // samples in the same order and can be compared directly.
    EXPECT_EQ(values("chan"), values("flat"));
}

TEST_F(FilterOps, SlashLAlertsAndFiltersNothing) {
    ok("Duplicate/O sig, a\nMake/O/N=(100, 3) three = 1\nSetScale/P x 0, 1/fs, \"s\", three\n"
       "Orvo_FilterBiquad/COEF=coefs/L a");
    // These refusals show up as alerts, not as result codes, so the alert list is what has to be
    // checked. The first call passes coefficients but no /CF.
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].title, "Orvo_FilterBiquad Warning");
    EXPECT_EQ(host->alerts()[0].message, "The /L flag requires a center frequency > 0 passed using the /CF flag.");
    // There is no /DEST, so filtering would have changed a itself; equality with sig shows the
    // operation stopped before writing.
    EXPECT_EQ(values("a"), values("sig"));
    ok("Orvo_FilterBiquad/CF=500/L three");
    // Alerts add up over the test, so the second one is at index 1 and the count must be 2.
    ASSERT_EQ(host->alerts().size(), 2u);
    EXPECT_EQ(host->alerts()[1].message,
              "The /L flag requires that srcWaveName have 2 columns and no higher dimensions.");
    for (double v : values("three")) ASSERT_EQ(v, 1.0);
}

TEST_F(FilterOps, SingleFilterResultCodes) {
    // The wave slow keeps the default step of 1 and fails the sample rate check, while dsig gets a
    // valid step so that only its 64-bit type is wrong.
    ok("Make/O/N=4800 c20 = 0\nMake/O/D/N=19 c19 = 0\nMake/O/D/N=4800 dsig = 0\nMake/O/N=100 slow = 0\n"
       "SetScale/P x 0, 1/fs, \"s\", dsig\nDuplicate/O left, a\nMake/O/N=0 d0");
    struct Case { const char* cmd; int code; };
    const Case cases[] = {
        {"Orvo_FilterBiquad/DF=root:nowhere/CF=500 a", 1423},
        {"Orvo_FilterBiquad/CF=500 nosig", 2},
        {"Orvo_FilterBiquad/CF=500 dsig", 10002},
        {"Orvo_FilterBiquad/CF=500 slow", 10004},
        {"Orvo_FilterBiquad a", 10031},
        {"Orvo_FilterBiquad/COEF=nocoefs a", 2},
        {"Orvo_FilterBiquad/COEF=c20 a", 10003},
        {"Orvo_FilterBiquad/COEF=c19 a", 10032},
        {"Orvo_FilterBiquad/CF=500/D=a a", 10008},
    };
    // Leaving out both /CF and /COEF gives 10031. In the last case the output is a itself, so
    // naming a as the delays wave as well would make one wave serve two purposes, which is refused
    // with 10008.
    for (const Case& c : cases) EXPECT_EQ(run(c.cmd), c.code) << c.cmd << "\n" << host->lastError();
}

TEST_F(FilterOps, FailedChecksLeaveTheDelaysAsTheyWere) {
    ok("Duplicate/O left, a\nOrvo_FilterBiquad/CF=500/D=keep a");
    // The first call leaves a real filter state in keep, so a reset to zeros would show up as a
    // difference.
    auto before = values("keep");
    // The command asks for a reset with /C but names coefficients that do not exist. The checks
    // must therefore come before the delays are cleared, or a failed call would lose the state
    // needed to continue a signal.
    EXPECT_EQ(run("Orvo_FilterBiquad/C/D=keep/COEF=nocoefs a"), 2);
    EXPECT_EQ(values("keep"), before);
}

}  // namespace
}  // namespace orvo::test
