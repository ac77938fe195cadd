// Hilbert envelopes against numpy's FFT and a closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numeric/hilbert.h"
#include "numeric/parallel.h"
#include "tests/support/reference.h"

namespace orvo {
namespace {

// Each test builds a HilbertSetup for one length, requires status 0, then hands it with a
// HilbertScratch to getHilbertEnvelope, which writes the envelope and, given a last pointer, the
// transform too. One setup serves several calls, even from iterations of a parallel loop, but
// there each iteration brings its own scratch. Accuracy is checked on padded noise and unpadded
// tones, then in-place use and refused lengths.
TEST(HilbertEnvelope, MatchesNumpyOnAZeroPaddedNoiseBurst) {
    // 1000 samples: the setup pads to the next DFT size, 1024.
    const int64_t n = 1000;
    std::mt19937 gen(5);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) v = dist(gen);
    HilbertSetup setup;
    ASSERT_EQ(makeHilbertSetup(n, setup), 0);
    ASSERT_EQ(setup.size, 1024);
    std::vector<float> env(n), h(n);
    HilbertScratch scratch;
    ASSERT_EQ(getHilbertEnvelope(setup, x.data(), n, env.data(), scratch, h.data()), 0);
    auto ref = test::pythonScriptValues("tests/numeric/hilbert_reference.py",
                                        {test::valuesFile({x.begin(), x.end()}), "1024"});
    // The reference lists n envelope values first and n transform values after them, hence the
    // offset n + i below.
    ASSERT_EQ(ref.size(), size_t(2 * n));
    for (int64_t i = 0; i < n; ++i) {
        ASSERT_NEAR(env[i], ref[i], 2e-5 * (1 + std::fabs(ref[i]))) << i;
        ASSERT_NEAR(h[i], ref[n + i], 2e-5 * (1 + std::fabs(ref[n + i]))) << i;
    }
}

TEST(HilbertEnvelope, ToneOfWholeCyclesHasAFlatEnvelopeInEveryColumnOfAParallelLoop) {
    // A cos(2 pi k n / N) with k whole cycles in N: envelope A, transform A sin.
    const int64_t N = 960, columns = 8;
    HilbertSetup setup;
    ASSERT_EQ(makeHilbertSetup(N, setup), 0);
    // The tone must fill the DFT exactly: padding would cut it off with zeros and the envelope
    // would no longer be flat.
    ASSERT_EQ(setup.size, N);
    std::vector<float> x(N * columns), env(N * columns, -1.0f);
    // Column c has amplitude c + 1 and 7(c + 1) cycles, so c = 2 has amplitude 3 and 21 cycles; a
    // mixed-up column shows in its level.
    for (int64_t c = 0; c < columns; ++c)
        for (int64_t i = 0; i < N; ++i)
            x[c * N + i] = float((c + 1) * std::cos(2 * M_PI * double(7 * (c + 1)) * double(i) / double(N)));
    // Starting at 1 makes an iteration that never ran count as a failure.
    std::vector<int> failed(columns, 1);
    parallelFor(columns, [&](int64_t c) {
        HilbertScratch scratch;
        failed[c] = getHilbertEnvelope(setup, x.data() + c * N, N, env.data() + c * N, scratch);
    });
    for (int64_t c = 0; c < columns; ++c) {
        EXPECT_EQ(failed[c], 0);
        for (int64_t i = 0; i < N; ++i) ASSERT_NEAR(env[c * N + i], c + 1, 2e-4 * (c + 1)) << c << " " << i;
    }
}

TEST(HilbertEnvelope, InPlaceEqualsOutOfPlaceAndLengthsBeyondTheSetupFail) {
    const int64_t n = 100;
    std::vector<float> x(n);
    for (int64_t i = 0; i < n; ++i) x[i] = float(std::sin(0.3 * double(i)) * std::exp(-0.02 * double(i)));
    HilbertSetup setup;
    ASSERT_EQ(makeHilbertSetup(n, setup), 0);
    HilbertScratch scratch;
    std::vector<float> env(n), inPlace = x;
    ASSERT_EQ(getHilbertEnvelope(setup, x.data(), n, env.data(), scratch), 0);
    ASSERT_EQ(getHilbertEnvelope(setup, inPlace.data(), n, inPlace.data(), scratch), 0);
    EXPECT_EQ(inPlace, env);
    // One sample more than the setup's size is the shortest length that must be refused; the 7s
    // show that a refused call writes no output.
    std::vector<float> longer(setup.size + 1, 1.0f), untouched(setup.size + 1, 7.0f);
    EXPECT_NE(getHilbertEnvelope(setup, longer.data(), setup.size + 1, untouched.data(), scratch), 0);
    EXPECT_EQ(untouched, std::vector<float>(setup.size + 1, 7.0f));
    HilbertSetup none;
    EXPECT_NE(makeHilbertSetup(0, none), 0);
    EXPECT_EQ(none.size, 0);
    EXPECT_NE(getHilbertEnvelope(none, x.data(), 1, env.data(), scratch), 0);
}

}  // namespace
}  // namespace orvo
