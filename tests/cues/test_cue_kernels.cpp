// The cue kernels on hand-made inputs: crossing detection, the pairing
// rules on crossing lists, the sort, the cue weights against closed forms and
// a numpy recurrence, and the row budgets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cues/carrier_cues.h"
#include "cues/cue_frame.h"
#include "cues/envelope_crossings.h"
#include "cues/envelope_weights.h"
#include "numeric/interpolation.h"
#include "numeric/sample_utils.h"
#include "tests/support/reference.h"

namespace orvo::test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One ear's crossing list of a tone of frequency f: crossings every half
// period from t0, alternating in sign, level a; sized to the list contract
// (capacity W plus the NaN margin).
struct Lists {
    std::vector<float> times, values;
    int64_t count = 0;
};

Lists toneCrossings(int64_t n, int64_t W, double f, double t0, float a) {
    Lists l;
    l.times.assign(static_cast<size_t>(W + kCrossingListSpare), kNaN);
    l.values.assign(l.times.size(), kNaN);
    for (int64_t k = 0; k < n; ++k) {
        l.times[k] = static_cast<float>(t0 + 0.5 * k / f);
        const bool neg = k % 2 == 0;
        l.values[k] = neg ? -a : a;
    }
    l.count = n;
    return l;
}

struct Cues {
    std::vector<float> times, itd, ipd, ild, abl, envL, envR;
    CueColumns cols;
    explicit Cues(int64_t N)
        : times(N, kNaN), itd(N, kNaN), ipd(N, kNaN), ild(N, kNaN), abl(N, kNaN), envL(N, 0), envR(N, 0) {
        cols.times = times.data();
        cols.itd = itd.data();
        cols.ipd = ipd.data();
        cols.ild = ild.data();
        cols.abl = abl.data();
        cols.envLeft = envL.data();
        cols.envRight = envR.data();
    }
};

PairingRules carrierRules(int cpc, int64_t W) {
    PairingRules r;
    r.cuesPerCycle = cpc;
    r.pairLimit = cpc == 1 ? 1.25f : cpc == 2 ? 2.25f : 2.5f;
    r.capacity = W;
    r.cueRows = cpc * W;
    return r;
}

XYPair pairOf(const Lists& L, const Lists& R, int64_t W) {
    XYPair p;
    p.left = CrossingList{L.values.data(), L.times.data(), nullptr, L.count};
    p.right = CrossingList{R.values.data(), R.times.data(), nullptr, R.count};
    p.capacity = W;
    return p;
}

TEST(CuePairing, IdenticalEarsGiveKnownCountsAndZeroCues) {
    // n crossings in both ears: n - 3 cues with one partner per crossing,
    // 2 (n - 4) and 3 (n - 4) with two and three; ITD and ILD exactly 0 and
    // the IPD of the extra partners a whole cycle.
    const int64_t n = 40, W = 200;
    const double f = 500;
    const Lists ear = toneCrossings(n, W, f, 0.01, 0.3f);
    struct Case {
        int cpc;
        int64_t cues;
    } cases[] = {{1, n - 3}, {2, 2 * (n - 4)}, {3, 3 * (n - 4)}};
    for (const Case& c : cases) {
        Cues out(c.cpc * W);
        const int64_t got = getCrossingCues(static_cast<float>(f), pairOf(ear, ear, W), carrierRules(c.cpc, W),
                                            out.cols, nullptr);
        EXPECT_EQ(got, c.cues) << "cues per cycle " << c.cpc;
        int zeros = 0;
        for (int64_t j = 0; j < got; ++j) {
            const float ipd = out.ipd[j];
            EXPECT_NEAR(ipd, std::round(ipd), 1e-4) << j;
            EXPECT_LE(std::fabs(ipd), c.cpc - 1 + 1e-4) << j;
            EXPECT_EQ(out.ild[j], 0.0f) << j;
            zeros += ipd == 0;
        }
        // One partner of every left crossing is itself.
        EXPECT_EQ(zeros, n - (c.cpc == 1 ? 3 : 4)) << "cues per cycle " << c.cpc;
    }
}

TEST(CuePairing, DelayedLouderRightEarGivesItsITDIPDAndILD) {
    // Right ear 200 us late and twice as strong: ITD -200 us, IPD -0.1 cycle,
    // ILD +6.02 dB at every cue, the levels of both ears in the envelopes.
    const int64_t n = 60, W = 300;
    const double f = 500, d = 200e-6;
    const Lists L = toneCrossings(n, W, f, 0.01, 0.25f);
    const Lists R = toneCrossings(n, W, f, 0.01 + d, 0.5f);
    Cues out(W);
    const int64_t got = getCrossingCues(static_cast<float>(f), pairOf(L, R, W), carrierRules(1, W), out.cols, nullptr);
    ASSERT_GT(got, n - 8);
    for (int64_t j = 0; j < got; ++j) {
        EXPECT_NEAR(out.itd[j], -d, 1e-7) << j;
        EXPECT_NEAR(out.ipd[j], -d * f, 1e-4) << j;
        EXPECT_NEAR(out.ild[j], 20 * std::log10(2.0), 1e-4) << j;
        EXPECT_NEAR(out.envL[j], 0.25f, 1e-6) << j;
        EXPECT_NEAR(out.envR[j], 0.5f, 1e-6) << j;
    }
    // Without the extrema the ABL is of the summed levels, with them of the mean.
    EXPECT_NEAR(out.abl[0], 20 * std::log10(0.75 * 50000), 1e-3);
    PairingRules mean = carrierRules(1, W);
    mean.meanABL = true;
    Cues out2(W);
    getCrossingCues(static_cast<float>(f), pairOf(L, R, W), mean, out2.cols, nullptr);
    EXPECT_NEAR(out2.abl[0], 20 * std::log10(0.375 * 50000), 1e-3);
}

TEST(CuePairing, PrecomputedKnotTermsGiveTheLevelsOfTheWindowSpline) {
    // Levels that vary from crossing to crossing and a right ear 0.3 ms
    // late: the other ear's level at each cue from the list's knot terms
    // (deferred when only ILD and ABL are shown, at once with envelopes)
    // equals the natural spline through the window.
    const int64_t n = 80, W = 400;
    const double f = 300;
    Lists L = toneCrossings(n, W, f, 0.01, 0.2f), R = toneCrossings(n, W, f, 0.0103, 0.3f);
    for (int64_t k = 0; k < n; ++k) {
        L.values[k] *= static_cast<float>(1 + 0.5 * std::sin(0.9 * k));
        R.values[k] *= static_cast<float>(1 + 0.4 * std::cos(1.7 * k));
    }
    SplineKnotTerms tl, tr;
    getSplineKnotTerms(L.times.data(), L.values.data(), n + kCrossingListSpare, tl);
    getSplineKnotTerms(R.times.data(), R.values.data(), n + kCrossingListSpare, tr);
    for (bool envelopes : {false, true}) {
        PairingRules rules = carrierRules(1, W);
        rules.envelopeColumns = envelopes;
        Cues plain(W), fast(W);
        XYPair withTerms = pairOf(L, R, W);
        withTerms.left.terms = &tl;
        withTerms.right.terms = &tr;
        const int64_t a = getCrossingCues(static_cast<float>(f), pairOf(L, R, W), rules, plain.cols, nullptr);
        const int64_t b = getCrossingCues(static_cast<float>(f), withTerms, rules, fast.cols, nullptr);
        ASSERT_EQ(a, b);
        ASSERT_GT(a, n - 8);
        for (int64_t j = 0; j < a; ++j) {
            EXPECT_NEAR(fast.ild[j], plain.ild[j], 1e-4) << envelopes << " " << j;
            EXPECT_NEAR(fast.abl[j], plain.abl[j], 1e-4) << envelopes << " " << j;
            EXPECT_EQ(fast.itd[j], plain.itd[j]);
        }
    }
}

TEST(CuePairing, PairsBeyondTheLimitAreDropped) {
    // The right ear half a period late and inverted: the same-sign
    // partners lie half a period late or early (IPD +-0.5), inside the 1.25
    // cycles' limit and outside a limit of 0.4.
    const int64_t n = 40, W = 200;
    const double f = 500;
    const Lists L = toneCrossings(n, W, f, 0.01, 0.3f);
    const Lists R = toneCrossings(n, W, f, 0.01 + 0.5 / f, 0.3f);   // R[k] at L[k+1]'s time, L[k]'s sign
    Cues out(W);
    const int64_t got = getCrossingCues(static_cast<float>(f), pairOf(L, R, W), carrierRules(1, W), out.cols, nullptr);
    ASSERT_GT(got, 0);
    for (int64_t j = 0; j < got; ++j) EXPECT_NEAR(std::fabs(out.ipd[j]), 0.5f, 1e-4) << j;
    PairingRules tight = carrierRules(1, W);
    tight.pairLimit = 0.4f;
    Cues out2(W);
    EXPECT_EQ(getCrossingCues(static_cast<float>(f), pairOf(L, R, W), tight, out2.cols, nullptr), 0);
}

TEST(CuePairing, FullListsOfUnequalLengthAreReadOnlyInsideTheirMargin) {
    // One ear with twice the other's crossings and both lists full: the
    // right window keeps sliding towards the end of its list. The lists are
    // sized exactly to the contract, so a read past them shows under the
    // address sanitizer; every cue written must be finite.
    const int64_t W = 64;
    const Lists L = toneCrossings(W - 1, W, 500, 0.01, 0.3f);
    const Lists R = toneCrossings(W - 1, W, 1000, 0.01, 0.3f);
    for (int cpc : {1, 2, 3}) {
        Cues out(cpc * W);
        const int64_t got = getCrossingCues(500.0f, pairOf(L, R, W), carrierRules(cpc, W), out.cols, nullptr);
        EXPECT_GT(got, 0);
        EXPECT_LE(got, cpc * W);
        for (int64_t j = 0; j < got; ++j) EXPECT_TRUE(std::isfinite(out.itd[j])) << cpc << " " << j;
    }
}

TEST(CuePairing, EnvelopeRulesGateOnTheFirstCueAndLimitLevels) {
    const int64_t n = 30, W = 100;
    Lists L = toneCrossings(n, W, 20, 0.01, 0.3f);
    Lists R = toneCrossings(n, W, 20, 0.01, 150.0f);   // above 100 Pa
    PairingRules r = carrierRules(1, W);
    r.envelopeColumns = false;
    r.gateOnFirstCue = true;
    r.limitLevels = true;
    r.meanABL = true;
    Cues out(W);
    const int64_t got = getCrossingCues(20.0f, pairOf(L, R, W), r, out.cols, nullptr);
    ASSERT_GT(got, 2);
    for (int64_t j = 0; j < got; ++j) {
        EXPECT_EQ(out.itd[j], 0.0f);
        EXPECT_TRUE(std::isnan(out.ild[j]));
        EXPECT_TRUE(std::isnan(out.abl[j]));
        EXPECT_EQ(out.envL[j], 0.0f);   // no envelope columns written
        if (j >= 2) {
            EXPECT_GT(out.times[j], out.times[0]);
        }
    }
}

TEST(CueSort, BoundedPassesPutCuesInTimeOrderAndMoveRows) {
    std::vector<float> t = {3, 1, 2, 5, 4}, itd = {30, 10, 20, 50, 40};
    CueColumns c;
    c.times = t.data();
    c.itd = itd.data();
    swapSortCuesFreq(5, 1, c, false, false);
    EXPECT_EQ(t, (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(itd, (std::vector<float>{10, 20, 30, 40, 50}));
    // Reversed order of 12 needs 11 passes: with one cue per cycle (7
    // passes) it stays partly unsorted, with two it ends sorted.
    std::vector<float> r(12), r2;
    for (int i = 0; i < 12; ++i) r[i] = static_cast<float>(12 - i);
    r2 = r;
    c = CueColumns{};
    c.times = r.data();
    swapSortCuesFreq(12, 1, c, false, false);
    EXPECT_FALSE(std::is_sorted(r.begin(), r.end()));
    c.times = r2.data();
    swapSortCuesFreq(12, 2, c, false, false);
    EXPECT_TRUE(std::is_sorted(r2.begin(), r2.end()));
}

TEST(CarrierCrossings, ZeroCrossingsOfASampledToneAreAtItsZeros) {
    // sin(2 pi f t + phi): zeros at t = (k pi - phi) / (2 pi f); linear
    // refinement between samples is within 1e-3 samples at 24 samples a
    // half period. The values are the signal one sample before: negative
    // for a rising crossing.
    const double fs = 48000, f = 1000, phi = 0.4;
    const int64_t rows = 480, W = 200;
    std::vector<float> x(rows);
    for (int64_t i = 0; i < rows; ++i) x[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * f * i / fs + phi));
    std::vector<float> t(W + kCrossingListSpare, kNaN), y(t.size(), kNaN);
    const int64_t n = findCarrierCrossings(x.data(), x.data(), rows, 0, rows, 1 / fs, W, t.data(), y.data());
    ASSERT_EQ(n, 20);
    for (int64_t k = 0; k < n; ++k) {
        const double expect = ((k + 1) * M_PI - phi) / (2 * M_PI * f);
        EXPECT_NEAR(t[k], expect, 1e-3 / fs) << k;
        const bool rising = (k + 1) % 2 == 0;
        EXPECT_EQ(y[k] < 0, rising) << k;
    }
    // A list of capacity 5 keeps 4 entries; the last is the last crossing.
    std::vector<float> t5(5 + kCrossingListSpare, kNaN), y5(t5.size(), kNaN);
    EXPECT_EQ(findCarrierCrossings(x.data(), x.data(), rows, 0, rows, 1 / fs, 5, t5.data(), y5.data()), 4);
    EXPECT_EQ(t5[3], t[n - 1]);
    EXPECT_TRUE(std::isnan(t5[4]));
    // Samples within 2e-7 of zero start no crossing.
    std::vector<float> quiet(rows);
    for (int64_t i = 0; i < rows; ++i) quiet[i] = x[i] * 1e-6f;
    EXPECT_EQ(findCarrierCrossings(quiet.data(), quiet.data(), rows, 0, rows, 1 / fs, W, t.data(), y.data()), 0);
}

TEST(CarrierCrossings, EveryCrossingOfABusySignalAsTheDefinitionGivesIt) {
    // A signal with crossings at every spacing (a chirp with noise, quiet
    // and non-finite stretches): the lists equal, bit for bit, a plain walk
    // over the rows that applies the rules one row at a time, for the zero
    // crossings and for the extrema, with a list that has room and one that
    // fills up part way.
    const int64_t rows = 20000;
    const double fs = 48000;
    std::vector<float> x(rows);
    uint32_t seed = 12345;
    for (int64_t i = 0; i < rows; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (seed >> 8) / double(1 << 24) - 0.5;
        const double t = i / fs;
        x[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * (100 + 90000 * t) * t) + 0.01 * noise);
    }
    for (int64_t i = 3000; i < 3400; ++i) x[i] *= 1e-6f;
    x[5000] = kNaN;
    x[7001] = std::numeric_limits<float>::infinity();
    std::vector<float> d(rows);
    Differentiate(x.data(), d.data(), rows);
    for (bool extrema : {false, true}) {
        const float* s = extrema ? d.data() : x.data();
        std::vector<float> wantT, wantY;
        for (int64_t i = 1; i <= rows - 2; ++i) {
            const float a = s[i], b = s[i + 1];
            if (!((a > 0 && b < 0) || (a < 0 && b > 0))) continue;
            if (!(std::fabs(x[i - 1]) > 2e-7f && std::fabs(x[i]) > 2e-7f && std::fabs(x[i + 1]) > 2e-7f)) continue;
            const float f = -a / (b - a);
            wantT.push_back(static_cast<float>((i + static_cast<double>(f)) * (1 / fs)));
            wantY.push_back(static_cast<float>(getParabolaAt(x.data(), i, static_cast<double>(f) - 1.0)));
        }
        const int64_t found = static_cast<int64_t>(wantT.size());
        ASSERT_GT(found, 1000);
        auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        for (int64_t W : {found + 5, found / 2 + 3}) {
            std::vector<float> t(W + kCrossingListSpare, kNaN), y(t.size(), kNaN), scratch(rows);
            const int64_t n = extrema ? findCarrierExtrema(x.data(), scratch.data(), rows, 0, rows, 1 / fs, W, t.data(), y.data())
                                      : findCarrierCrossings(x.data(), x.data(), rows, 0, rows, 1 / fs, W, t.data(), y.data());
            ASSERT_EQ(n, std::min(found, W - 1)) << extrema;
            for (int64_t k = 0; k + 1 < n; ++k) {
                ASSERT_TRUE(same(t[k], wantT[k])) << extrema << " " << k;
                ASSERT_TRUE(same(y[k], wantY[k])) << extrema << " " << k;
            }
            // The last entry holds the last crossing; the rest is NaN.
            EXPECT_TRUE(same(t[n - 1], wantT.back())) << extrema;
            EXPECT_TRUE(same(y[n - 1], wantY.back())) << extrema;
            for (size_t k = n; k < t.size(); ++k) ASSERT_TRUE(std::isnan(t[k]) && std::isnan(y[k])) << k;
        }
    }
}

TEST(EnvelopeWeights, SecondValueHasTheClosedFormWeight) {
    // z = +-1 / sqrt(2 w1), w1 = e^(1 - alpha), alpha = rho / (rho + 0.5),
    // rho = n / ((t1 - t0) f) S; the first value never gets a weight.
    const float f = 250, S = 5;
    const std::vector<float> t = {0.01f, 0.013f};
    for (float sign : {1.0f, -1.0f}) {
        const std::vector<float> v = {1.0f, 1.0f + sign * 0.4f};
        std::vector<float> out = {-7, -7};
        getEnvelopeWeights(S, f, v.data(), t.data(), 2, out.data());
        const double rho = static_cast<float>(2.0f / ((t[1] - t[0]) * f) * S);
        const double alpha = rho / (rho + 0.5);
        const double z = sign / std::sqrt(2 * std::exp(1 - alpha));
        EXPECT_EQ(out[0], -7.0f);
        EXPECT_NEAR(out[1], 1 / (1 + std::exp(-z)), 1e-6);
    }
}

TEST(EnvelopeWeights, EmptyAndConstantSeriesWriteNothing) {
    std::vector<float> none;
    getEnvelopeWeights(5, 100, none.data(), none.data(), 0, none.data());   // reads no time at all
    const std::vector<float> v(50, 0.2f), t = [] {
        std::vector<float> t(50);
        for (int i = 0; i < 50; ++i) t[i] = i * 0.005f;
        return t;
    }();
    std::vector<float> out(50, -3.0f);
    getEnvelopeWeights(5, 100, v.data(), t.data(), 50, out.data());
    for (float w : out) EXPECT_EQ(w, -3.0f);
}

TEST(EnvelopeWeights, MatchNumpyRecurrence) {
    // A noisy level series with a gap (NaN) and a loud onset late in it.
    const int n = 300;
    std::vector<double> v(n), t(n);
    for (int i = 0; i < n; ++i) {
        t[i] = 0.002 * i + 0.1;
        v[i] = 0.05 + 0.01 * std::sin(0.37 * i) + 0.004 * std::cos(1.3 * i * i);
    }
    v[40] = NAN;
    v[250] = 0.5;
    const auto ref = pythonValues("import sys; sys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/cues')\n"
                                  "from cue_reference import envelope_weights\n"
                                  "print(*envelope_weights(" + pyList(v) + ", " + pyList(t) + ", 250.0, 5.0))\n");
    ASSERT_EQ(ref.size(), static_cast<size_t>(n));
    std::vector<float> vf(v.begin(), v.end()), tf(t.begin(), t.end()), out(n, kNaN);
    getEnvelopeWeights(5, 250, vf.data(), tf.data(), n, out.data());
    for (int i = 0; i < n; ++i) {
        if (std::isnan(ref[i])) EXPECT_TRUE(std::isnan(out[i])) << i;
        else EXPECT_NEAR(out[i], ref[i], 1e-5) << i;
    }
    EXPECT_GT(out[250], 0.95f);
}

TEST(EnvelopeWeights, LongSeriesRescaleWithoutOverflow) {
    // Two values per cycle at S = 5: the memory weight passes 1e300 near
    // 14000 values; the weights stay in 0..1 (the position of the restart
    // keeps the cleared 0) and a loud last value still stands out.
    const int64_t n = 40000;
    const float f = 500;
    std::vector<float> v(n), t(n), out(n, 0.0f);
    for (int64_t i = 0; i < n; ++i) {
        t[i] = static_cast<float>(i / (2.0 * f));
        v[i] = 0.1f + 0.01f * static_cast<float>(std::sin(0.7 * i));
    }
    v[n - 1] = 1.0f;
    EnvelopeWeightTrace trace;
    std::vector<double> mem(n);
    trace.memWeights = mem.data();
    getEnvelopeWeights(5, f, v.data(), t.data(), n, out.data(), &trace);
    for (int64_t i = 1; i < n; ++i) {
        ASSERT_TRUE(out[i] >= 0 && out[i] <= 1) << i;
        ASSERT_LE(mem[i], 1e300) << i;
    }
    EXPECT_GT(out[n - 1], 0.95f);
}

TEST(EnvelopeWeights, SecondPassNeedsAGrownMemory) {
    // No finite time: the rate is NaN, the log-weight never grows, and the
    // second pass (which rescales by the last log-weight) is not run: the
    // final statistics are those of the plain mean and deviation.
    const int n = 6;
    const std::vector<float> v = {1, 2, 4, 3, 5, 2}, t(n, kNaN);
    std::vector<float> out(n, kNaN), L(n);
    EnvelopeWeightTrace trace;
    trace.logWeights = L.data();
    trace.secondPass = true;
    getEnvelopeWeights(5, 100, v.data(), t.data(), n, out.data(), &trace);
    double mean = 0;
    for (float x : v) mean += x;
    mean /= n;
    double ss = 0;
    for (float x : v) ss += (x - mean) * (x - mean);
    EXPECT_NEAR(trace.finalMean, mean, 1e-12);
    EXPECT_NEAR(trace.finalDeviation, std::sqrt(ss / (n - 1)), 1e-12);
    for (float l : L) EXPECT_EQ(l, 0.0f);
}

TEST(EnvelopeCrossings, PeaksAndTroughsOfASmoothEnvelopeAtIrregularTimes) {
    // 1 + 0.5 cos(2 pi 5 t) sampled at jittered times about every 4 ms: its
    // peaks at k / 5 s and troughs half-way, found within a few grid steps
    // (a 21st of about two sample spacings).
    const int n = 250;
    std::vector<float> t(n), v(n), w(n, 0.7f);
    for (int i = 0; i < n; ++i) {
        t[i] = static_cast<float>(0.004 * i + 0.0013 * std::sin(1.7 * i));
        v[i] = static_cast<float>(1 + 0.5 * std::cos(2 * M_PI * 5 * t[i]));
    }
    std::vector<float> ct(n, kNaN), cv(n, kNaN), cw(n, kNaN);
    EnvelopeSamples in{t.data(), v.data(), w.data(), n};
    EnvelopeCrossingList out{ct.data(), cv.data(), cw.data(), n};
    const int64_t peaks = findEnvelopeSignedCrossings_Peaks(in, kEnvelopePeaks, out);
    ASSERT_EQ(peaks, 4);   // at 0.2, 0.4, 0.6, 0.8 s (0 and 1 s lie at the ends)
    for (int64_t k = 0; k < peaks; ++k) {
        EXPECT_NEAR(ct[k], 0.2 * (k + 1), 0.0015) << k;
        EXPECT_NEAR(cv[k], 1.5, 1e-3) << k;
        EXPECT_NEAR(cw[k], 0.7, 1e-6) << k;
    }
    const int64_t both = findEnvelopeSignedCrossings_Peaks(in, kEnvelopePeaksAndTroughs, out);
    ASSERT_EQ(both, 9);
    for (int64_t k = 0; k < both; ++k) {
        EXPECT_NEAR(ct[k], 0.1 * (k + 1), 0.0015) << k;
        EXPECT_NEAR(cv[k], k % 2 == 0 ? -0.5 : 1.5, 1e-3) << k;
    }
}

TEST(EnvelopeCrossings, LevelCrossingsAreWhereTheSegmentsMeet) {
    // A straight envelope rising through a flat level: the spline of either
    // is exact, and the crossing is at the level's time and value.
    const int n = 20;
    std::vector<float> t(n), v(n), level(n, 0.55f);
    for (int i = 0; i < n; ++i) t[i] = 0.01f * i, v[i] = 0.1f * i;
    std::vector<float> ct(n, kNaN), cv(n, kNaN);
    EnvelopeSamples in{t.data(), v.data(), nullptr, n};
    EnvelopeCrossingList out{ct.data(), cv.data(), nullptr, n};
    ASSERT_EQ(findEnvelopeSignedCrossings_CrossAtLevel(in, level.data(), out), 1);
    EXPECT_NEAR(ct[0], 0.055, 1e-6);
    EXPECT_NEAR(cv[0], 0.55, 1e-5);
    // An envelope that stays above its level never crosses it.
    std::vector<float> low(n, 0.05f);
    for (int i = 0; i < n; ++i) v[i] = 0.1f + 0.01f * i;
    EXPECT_EQ(findEnvelopeSignedCrossings_CrossAtLevel(in, low.data(), out), 0);
}

TEST(CueBudgets, NeverBelowTwoRows) {
    // Under 1 Hz (trunc(F) = 0), a short wave, or a few searched rows.
    EXPECT_EQ(getEnvelopeRowBudget(0.5, 48000, 4800), 2);
    EXPECT_EQ(getCrossingCapacity(0.5, 48000, 4800), 2);
    EXPECT_EQ(getCrossingCapacity(8000, 48000, 3), 2);
    // 1000 Hz over 4800 rows at 48 kHz: 100 cycles, 300 rows (220 is below 400).
    EXPECT_EQ(getEnvelopeRowBudget(1000, 48000, 4800), 300);
    // 100 000 rows: 2083.3 cycles, 4583 rows.
    EXPECT_EQ(getEnvelopeRowBudget(1000, 48000, 100000), static_cast<int64_t>(2.2 * (1000.0f / (48000.0f / 100000.0f))));
    EXPECT_EQ(getCrossingCapacity(1000, 48000, 4800), 300);
    EXPECT_EQ(getHighestFiniteFrequency(std::vector<double>{100, INFINITY, NAN, 900}.data(), 4), 900);
}

}  // namespace
}  // namespace orvo::test
