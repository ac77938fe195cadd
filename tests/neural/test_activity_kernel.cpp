// The activity kernel on hand-made arrays of five neurons and a handful of
// cues, where every activity, limit, limit time and accrual can be worked
// out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "neural/activity_kernel.h"

namespace orvo::neural {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// EXPECT_FLOAT_EQ that also accepts NaN for NaN.
void expectValues(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
        else
            EXPECT_NEAR(got[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i]))) << what << " [" << i << "]";
    }
}

// Five neurons, five IPD bins from -1 to 1 (step 0.5), one channel.
struct Channel {
    static constexpr int64_t N = 5;
    std::vector<double> cfs{500};
    std::vector<float> xs, ns, ipds, weights, table;
    std::vector<float> halfMax{-0.2f, -0.1f, 0, 0.1f, 0.2f};
    std::vector<float> maxLabels{-0.03f, 0.07f, 0.17f, 0.27f, 0.37f};
    std::vector<float> limitTimes{0}, lastWeights{kNaN};
    std::vector<float> left, right, hmLeft, hmRight, points, hmPoints, acc;
    ActAT a;

    // Cue k at time 0.1 (k + 1) with the given IPD and weight; row b of the
    // table adds `rows[b]` to the neurons.
    Channel(std::vector<float> cueIPDs, std::vector<float> cueWeights, std::vector<std::vector<float>> rows) {
        const int64_t n = int64_t(cueIPDs.size());
        for (int64_t k = 0; k < n; ++k) xs.push_back(0.1f * float(k + 1));
        ns = {float(n)};
        ipds = cueIPDs;
        weights = cueWeights;
        for (auto& r : rows) table.insert(table.end(), r.begin(), r.end());
        a.cfs = cfs.data();
        a.numChannels = 1;
        a.activityLimit = 20;
        a.limitTimes = limitTimes.data();
        a.cueMode = kCuesIPD;
        a.xs = xs.data();
        a.ns = ns.data();
        a.ipds = ipds.data();
        a.numCueRows = n;
        a.numBins = 5;
        a.numNeurons = N;
        a.ipdNeurons = table.data();
        a.ipdOffset = -1, a.ipdDelta = 0.5f, a.ipdMaxX = 1;
        a.ipdHalfMaxLabels = halfMax.data();
        a.ipdMaxLabels = maxLabels.data();
        a.ipdHalfMaxMin = -0.2f, a.ipdHalfMaxMax = 0.2f;
        a.ipdMaximaMin = -0.03f, a.ipdMaximaMax = 0.37f;
        a.weights = weights.data();
        a.lastWeights = lastWeights.data();
        a.numImageRows = N;
        a.reflectAtHalfmax = 0;
    }
    void images(int layers = 1) {
        for (auto* v : {&left, &right, &hmLeft, &hmRight}) v->assign(a.numImageRows * layers, kNaN);
        a.maxActLeft = left.data(), a.maxActRight = right.data();
        a.halfmaxActLeft = hmLeft.data(), a.halfmaxActRight = hmRight.data();
    }
    void tables() {
        points.assign(4, kNaN), hmPoints.assign(4, kNaN);
        a.maxPoints = points.data(), a.halfmaxPoints = hmPoints.data();
    }
    void accruals() {
        acc.assign(2 * a.numCueRows, 0.0f);
        a.accruals = acc.data();
    }
    std::vector<float> leftAcc() const { return {acc.begin(), acc.begin() + a.numCueRows}; }
    std::vector<float> rightAcc() const { return {acc.begin() + a.numCueRows, acc.end()}; }
    void run() { ASSERT_EQ(doAtTimeActivities(0, a), 0); }
};

std::vector<float> unit(int j, float v = 1) {
    std::vector<float> r(5, 0.0f);
    r[j] = v;
    return r;
}
std::vector<std::vector<float>> identity() { return {unit(0), unit(1), unit(2), unit(3), unit(4)}; }

TEST(ActivityKernel, BinsRoundToTheNearestAndClampToTheAxis) {
    struct Case {
        float v;
        int64_t bin;
    } cases[] = {{-1, 0}, {-0.76f, 0}, {-0.74f, 1}, {0, 2}, {0.25f, 3}, {0.24f, 2}, {1, 4}, {7, 4}, {-7, 0},
                 {std::numeric_limits<float>::infinity(), 4}};
    for (auto& c : cases) EXPECT_EQ(neuronBin(c.v, -1, 0.5f, 5), c.bin) << c.v;
}

// Joint limit P = 20, a cue of weight 10 at IPD 0.5 each time: neuron 3 of
// the left and neuron 1 of the right population grow by 10 per cue.
TEST(ActivityKernel, JointLimitTimesAndAccruals) {
    Channel r({0.5f, 0.5f, 0.5f, 0.5f}, {10, 10, 10, 10}, identity());
    r.images();
    r.tables();
    r.accruals();
    r.run();
    // 10, 20 (not above the limit), 30 -> 20, 30 -> 20.
    expectValues(r.left, {0, 0, 0, 20, 0}, "left image");
    expectValues(r.right, {0, 0, 0, 20, 0}, "right image, reversed");   // neuron 1 at row 3
    // The limit was first passed at cue 2: the time is that of cue 1.
    EXPECT_FLOAT_EQ(r.limitTimes[0], 0.2f);
    // Cue 2 records the limit, scaled by the factor 2/3 of cue 3.
    expectValues(r.leftAcc(), {kNaN, kNaN, 20 * 2 / 3.0f, 20}, "left accruals");
    expectValues(r.rightAcc(), {kNaN, kNaN, 20 * 2 / 3.0f, 20}, "right accruals");
    // Peaks: left on neuron 3 (label 0.27), right on neuron 1 (label 0.07, mirrored).
    expectValues(r.points, {0.27f, -0.07f, 20, 20}, "maximal peaks");
    expectValues(r.hmPoints, {0.1f, -(-0.1f), 20, 20}, "half-maximal peaks (no fold)");
    EXPECT_EQ(r.lastWeights[0], 10);
}

TEST(ActivityKernel, JointLimitHalvesBothAtOnce) {
    std::vector<float> L{0, 40, 0, 0, 0}, R{10, 0, 0, 0, 0};
    std::vector<float> xs{-0.5f, -0.25f}, times{0}, accL{5, kNaN}, accR{5, kNaN}, fL{1, 1}, fR{1, 1};
    AccrualColumns acc{accL.data(), accR.data(), fL.data(), fR.data()};
    LimitFlags f;
    limitActivities_Accruals(0, 1, 20, 1, L.data(), R.data(), 5, &acc, xs.data(), times.data(), f);
    expectValues(L, {0, 20, 0, 0, 0}, "left");
    expectValues(R, {5, 0, 0, 0, 0}, "right");
    EXPECT_EQ(f.limited, 1);
    EXPECT_EQ(f.leftLimited, 1);
    EXPECT_EQ(f.rightLimited, 1);
    // Reached at once: the time is the cue's own (negative times are cue times like any other).
    EXPECT_FLOAT_EQ(times[0], -0.25f);
    finishAccruals(accL.data(), fL.data(), 2);
    expectValues(accL, {2.5f, 20}, "left accruals");
}

// Separate limits, P = 30: cue IPD 0.5 adds 20 to left neuron 4 (table row
// 3) and 10 to right neuron 0 (row 1).
TEST(ActivityKernel, SeparateLimitsFollowTimeUntilBothSidesAreLimited) {
    std::vector<std::vector<float>> rows{unit(0, 0), unit(0, 10), unit(0, 0), unit(4, 20), unit(0, 0)};
    Channel r({0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1, 1}, rows);
    r.a.activityLimit = 30;
    r.a.ihcIndex = 0;
    r.images();
    r.accruals();
    r.run();
    // Left: 20, 40 -> 30, 50 -> 30, 50 -> 30. Right: 10, 20, 30, 40 -> 30.
    expectValues(r.left, {0, 0, 0, 0, 30}, "left");
    expectValues(r.right, {0, 0, 0, 0, 30}, "right, reversed");
    // The left side was limited at cue 1, the right only at cue 3: the time
    // kept following until then, and is that of cue 2.
    EXPECT_FLOAT_EQ(r.limitTimes[0], 0.3f);
    expectValues(r.leftAcc(), {kNaN, 30 * 0.6f * 0.6f, 30 * 0.6f, 30}, "left accruals");
    expectValues(r.rightAcc(), {kNaN, kNaN, kNaN, 30}, "right accruals");

    std::vector<float> L{0, 0, 40, 0, 0}, R{1, 0, 0, 0, 0}, xs{0.5f}, times{0};
    LimitFlags f;
    limitActivities_Accruals(0, 0, 20, 0, L.data(), R.data(), 5, nullptr, xs.data(), times.data(), f);
    EXPECT_EQ(f.limited, 2);
    EXPECT_EQ(f.leftLimited, 1);
    EXPECT_EQ(f.rightLimited, 0);
    expectValues(R, {1, 0, 0, 0, 0}, "right untouched");
}

TEST(ActivityKernel, SkippedCuesAndChannelsOutsideTheWindow) {
    // Cue 1 has a NaN weight, cue 2 a NaN IPD, cue 3 lies after the time
    // window: only cues 0 and 4 count. Cue 4 lies beyond the axis: outermost bin.
    Channel r({0.5f, 0.5f, kNaN, 0.5f, 9}, {2, kNaN, 3, 4, 5}, identity());
    r.a.endTime = 0.35f;
    r.a.startTime = 0;
    r.xs[4] = 0.05f;
    r.images();
    r.run();
    expectValues(r.left, {0, 0, 0, 2, 5}, "left");
    expectValues(r.right, {0, 0, 0, 2, 5}, "right, reversed");   // right neurons 1 and 0
    EXPECT_EQ(r.lastWeights[0], 5);

    Channel out({0.5f, 0.5f}, {1, 1}, identity());
    out.a.lowFreq = 600;
    out.images();
    out.tables();
    out.run();
    for (float v : out.left) EXPECT_TRUE(std::isnan(v));
    for (float v : out.points) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(out.limitTimes[0], 0);
    EXPECT_TRUE(std::isnan(out.lastWeights[0]));
}

TEST(ActivityKernel, CountsAboveTheRowsAreLimitedToThem) {
    Channel r({0.5f, 0.5f}, {1, 1}, identity());
    r.ns[0] = 1e9f;
    r.images();
    r.run();
    expectValues(r.left, {0, 0, 0, 2, 0}, "left");
    r.ns[0] = kNaN;
    r.images();
    r.run();
    expectValues(r.left, {0, 0, 0, 0, 0}, "no cues");
}

// Statistics after the limit: weights 10, 10, 10, 20, 5 at IPD 0.5, P = 20.
TEST(ActivityKernel, MeansAndDeviationsAfterTheLimit) {
    Channel r({0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {10, 10, 10, 20, 5}, identity());
    r.a.statsMode = 2;
    r.images(2);
    r.run();
    // Neuron 3: 10, 20, 30 -> 20 (limited), 40 -> 20, 25 -> 20: the three
    // limited cues give 20 each: mean 20, deviation 0.
    expectValues({r.left.begin(), r.left.begin() + 5}, {0, 0, 0, 20, 0}, "mean");
    expectValues({r.left.begin() + 5, r.left.end()}, {0, 0, 0, 0, 0}, "deviation");

    // Two IPDs: cue 0 at bin 3 (w 30, limited: 20), cue 1 at bin 4 (w 10:
    // neuron 3 20, neuron 4 10), cue 2 at bin 4 (w 20: neuron 4 30 -> scale
    // 2/3: neuron 3 13.33, neuron 4 20).
    Channel v({0.5f, 1, 1}, {30, 10, 20}, identity());
    v.a.statsMode = 2;
    v.images(2);
    v.run();
    const float n3[3] = {20, 20, 40 / 3.0f}, n4[3] = {0, 10, 20};
    auto mean = [](const float* x) { return (x[0] + x[1] + x[2]) / 3.0f; };
    auto sdev = [&](const float* x) {
        const float m = mean(x);
        return std::sqrt(((x[0] - m) * (x[0] - m) + (x[1] - m) * (x[1] - m) + (x[2] - m) * (x[2] - m)) / 2);
    };
    expectValues({v.left.begin(), v.left.begin() + 5}, {0, 0, 0, mean(n3), mean(n4)}, "means");
    expectValues({v.left.begin() + 5, v.left.end()}, {0, 0, 0, sdev(n3), sdev(n4)}, "deviations");

    // Never limited: NaN means.
    Channel never({0.5f}, {1}, identity());
    never.a.statsMode = 1;
    never.images();
    never.run();
    for (float x : never.left) EXPECT_TRUE(std::isnan(x));
}

TEST(ActivityKernel, FoldAtHalfMaximum) {
    std::vector<float> L{0, 5, 10, 15, 20}, R{2, 4, 6, 8, kNaN};
    HalveMaxActivities(20, 1, L.data(), R.data(), 5);
    expectValues(L, {0, 5, 10, 5, 0}, "left about 20");
    expectValues(R, {2, 4, 6, 8, kNaN}, "right about 20");
    // No positive limit: each about its own largest magnitude ...
    L = {0, 5, 10, 15, 20}, R = {2, 4, 6, 8, -10};
    HalveMaxActivities(0, 1, L.data(), R.data(), 5);
    expectValues(L, {0, 5, 10, 5, 0}, "left about 20");
    expectValues(R, {2, 4, 4, 2, -10}, "right about 10");
    // ... or jointly about the larger one.
    L = {0, 5, 10, 15, 20}, R = {2, 4, 6, 8, 10};
    HalveMaxActivities(-1, 0, L.data(), R.data(), 5);
    expectValues(L, {0, 5, 10, 5, 0}, "left about 20");
    expectValues(R, {2, 4, 6, 8, 10}, "right about 20");

    // Through the kernel: the half-maximal image holds the folded activity.
    Channel r({0.5f, 0, -0.5f}, {16, 8, 4}, identity());
    r.a.reflectAtHalfmax = 1;
    r.images();
    r.tables();
    r.run();
    expectValues(r.left, {0, 4, 8, 16, 0}, "maximal");
    expectValues(r.hmLeft, {0, 4, 8, 4, 0}, "half-maximal: 16 folded to 4");
    // Folded peak: first largest is neuron 2 (8), labelled by half-maxima.
    EXPECT_FLOAT_EQ(r.hmPoints[0], 0);
    EXPECT_FLOAT_EQ(r.hmPoints[2], 8);
}

// Activities linear in the label, so the natural spline through label/cf
// reproduces the line inside the knots and is NaN outside.
TEST(ActivityKernel, ITDAxisImages) {
    std::vector<float> ramp{1, 2, 3, 4, 5};
    Channel r({0.5f}, {2}, {ramp, ramp, ramp, ramp, ramp});
    r.a.cueMode = kCuesITDAxis;
    r.a.forceMaxLabels = 0;
    r.a.minITD = -5e-4f, r.a.maxITD = 5e-4f, r.a.itdDelta = 2.5e-4f;
    r.a.numImageRows = 5;
    r.a.forceHalfmaxLabels = 1;   // knots at -0.2 .. 0.2 / 500 Hz
    r.images();
    r.tables();
    r.run();
    auto line = [](float itd) { return 2 * (1 + (itd * 500 + 0.2f) / 0.1f); };
    expectValues(r.left, {kNaN, line(-2.5e-4f), line(0), line(2.5e-4f), kNaN}, "left");
    // Row i of the right image: the right population at ITD -a_i.
    expectValues(r.right, {kNaN, line(2.5e-4f), line(0), line(-2.5e-4f), kNaN}, "right");
    // Peaks at neuron 4: 0.2/500 s, inside the axis.
    EXPECT_NEAR(r.points[0], 0.2 / 500, 1e-9);
    EXPECT_NEAR(r.points[1], -0.2 / 500, 1e-9);
    // The half-maximal peaks sit on the outermost half-maximum label: NaN.
    EXPECT_TRUE(std::isnan(r.hmPoints[0]));
    EXPECT_TRUE(std::isnan(r.hmPoints[1]));
    EXPECT_FLOAT_EQ(r.hmPoints[2], 10);
    r.a.pointsAtLimitsToNaN = 0;
    r.tables();
    r.run();
    EXPECT_NEAR(r.hmPoints[1], -0.2 / 500, 1e-9);
}

// The accruals in one backward pass equal the definition: at each limiting
// cue the entry becomes the limit and every earlier entry takes the factor.
TEST(ActivityKernel, AccrualsMatchTheCueByCueDefinition) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> w(0, 30);
    const int n = 400;
    std::vector<float> cues(n), weights(n);
    std::uniform_real_distribution<float> ipd(-1, 1);
    for (int k = 0; k < n; ++k) cues[k] = ipd(gen), weights[k] = w(gen);
    std::vector<std::vector<float>> rows;
    for (int b = 0; b < 5; ++b) rows.push_back({1.0f * b, 0.5f, 2.0f - b * 0.3f, 0.25f * b * b, 1});
    for (float ihc : {1.0f, 0.0f}) {
        Channel r(cues, weights, rows);
        r.a.ihcIndex = ihc;
        r.a.activityLimit = 50;
        r.accruals();
        r.run();
        // The definition, cue by cue.
        std::vector<float> L(5, 0), R(5, 0);
        std::vector<double> accL(n, NAN), accR(n, NAN);
        bool fL = false, fR = false;
        auto bin = [](float v) { return neuronBin(std::clamp(v, -1.0f, 1.0f), -1, 0.5f, 5); };
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j < 5; ++j) {
                L[j] += rows[bin(cues[k])][j] * weights[k];
                R[j] += rows[bin(-cues[k])][j] * weights[k];
            }
            float mL = *std::max_element(L.begin(), L.end()), mR = *std::max_element(R.begin(), R.end());
            float sL = 50 / mL, sR = 50 / mR;
            if (ihc > 0) sL = sR = 50 / std::max(mL, mR);
            auto side = [&](std::vector<float>& act, std::vector<double>& acc, float s, bool& f) {
                if (s < 1) {
                    for (auto& x : act) x *= s;
                    for (int j = 0; j < k; ++j) acc[j] *= s;
                    acc[k] = 50;
                    f = true;
                } else {
                    acc[k] = f ? 50 : NAN;
                }
            };
            side(L, accL, sL, fL);
            side(R, accR, sR, fR);
            if (ihc > 0) fL = fR = fL || fR;
        }
        auto gotL = r.leftAcc(), gotR = r.rightAcc();
        for (int k = 0; k < n; ++k) {
            if (std::isnan(accL[k])) EXPECT_TRUE(std::isnan(gotL[k])) << k;
            else EXPECT_NEAR(gotL[k], accL[k], 1e-4 * accL[k] + 1e-30) << ihc << " left " << k;
            if (std::isnan(accR[k])) EXPECT_TRUE(std::isnan(gotR[k])) << k;
            else EXPECT_NEAR(gotR[k], accR[k], 1e-4 * accR[k] + 1e-30) << ihc << " right " << k;
        }
    }
}

TEST(ActivityKernel, ILDCuesAndTheirRescaling) {
    // ILD axis of five bins over +-10 dB (step 5); ILD labels -10..10, IPD
    // half-maximum labels -0.2..0.2: r = 20/0.4 = 50 dB per cycle.
    Channel r({kNaN, kNaN}, {1, 1}, identity());
    std::vector<float> ilds{5, 4}, ildLabels{-10, -5, 0, 5, 10};
    r.a.ipds = nullptr;
    r.a.ipdNeurons = nullptr;
    r.a.ilds = ilds.data();
    r.a.ildNeurons = r.table.data();
    r.a.ildOffset = -10, r.a.ildDelta = 5, r.a.ildMaxX = 10;
    r.a.ildLabels = ildLabels.data();
    r.a.ildLabelMin = -10, r.a.ildLabelMax = 10;
    r.a.cueMode = kCuesILD;
    r.images();
    r.tables();
    r.run();
    // Both cues bin at 5 dB (neuron 3) on the left and -5 dB on the right.
    expectValues(r.left, {0, 0, 0, 2, 0}, "left");
    expectValues(r.right, {0, 0, 0, 2, 0}, "right, reversed");
    expectValues(r.points, {5, 5, 2, 2}, "peaks by ILD label");
    // Rescaled: v cf / r = 5 * 500 / 50 = 50 dB: the outermost bin; 4 dB gives 40.
    r.a.scaleILDtoITD = 1;
    r.cfs[0] = 0.5;   // 5 * 0.5 / 50 = 0.05: bin 2; 4 * 0.5 / 50 = 0.04: bin 2
    r.images();
    r.run();
    expectValues(r.left, {0, 0, 2, 0, 0}, "left rescaled");
}

}  // namespace
}  // namespace orvo::neural
