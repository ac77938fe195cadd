// The seeded Mersenne Twister against its published values and the standard
// library's independent implementation; Gaussian noise and its seed rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "numeric/abort.h"
#include "numeric/dft_kernels.h"
#include "numeric/random.h"
#include "tests/support/reference.h"

using namespace orvo;

namespace {

// Drawn before main(), so before anything in this program can seed the
// generator: the value of its unseeded first use.
const uint64_t kUnseededFirst = genrand64_int64();

double mean(const std::vector<float>& v) {
    double s = 0;
    for (float x : v) s += x;
    return s / double(v.size());
}

double sd(const std::vector<float>& v) {
    const double m = mean(v);
    double s = 0;
    for (float x : v) s += (x - m) * (x - m);
    return std::sqrt(s / double(v.size()));
}

std::vector<float> noise(int64_t count, int64_t seed, float scale = 1.0f, int64_t* used = nullptr) {
    std::vector<float> v(static_cast<size_t>(count));
    EXPECT_EQ(getGaussianNoise(v.data(), count, seed, scale, used), 0);
    return v;
}

}  // namespace

TEST(MersenneTwister64, TenThousandthOutputFromTheDefaultSeed) {
    init_genrand64(5489);
    uint64_t v = 0;
    for (int i = 0; i < 10000; ++i) v = genrand64_int64();
    EXPECT_EQ(v, 9981545732273789042ULL);
}

TEST(MersenneTwister64, AgreesWithTheStandardLibraryForSeveralSeeds) {
    for (uint64_t seed : {uint64_t(1), uint64_t(5489), uint64_t(0x7fffffff), uint64_t(0xFEDCBA9876543210ULL)}) {
        init_genrand64(seed);
        std::mt19937_64 ref(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(genrand64_int64(), ref()) << "seed " << seed << " draw " << i;
    }
}

TEST(MersenneTwister64, UnseededFirstUseEqualsSeed5489) {
    init_genrand64(5489);
    EXPECT_EQ(genrand64_int64(), kUnseededFirst);
}

TEST(MersenneTwister64, InitByArrayGivesThePublishedFirstOutput) {
    const uint64_t key[4] = {0x12345ULL, 0x23456ULL, 0x34567ULL, 0x45678ULL};
    init_by_array64(key, 4);
    EXPECT_EQ(genrand64_int64(), 7266447313870364031ULL);
}

TEST(MersenneTwister64, CompanionsDeriveFromTheSameDraws) {
    init_genrand64(77);
    std::vector<uint64_t> raw(5);
    for (auto& r : raw) r = genrand64_int64();
    init_genrand64(77);
    EXPECT_EQ(genrand64_int63(), int64_t(raw[0] >> 1));
    EXPECT_DOUBLE_EQ(genrand64_real1(), double(raw[1] >> 11) / 9007199254740991.0);
    EXPECT_DOUBLE_EQ(genrand64_real2(), double(raw[2] >> 11) / 9007199254740992.0);
    EXPECT_DOUBLE_EQ(genrand64_real3(), (double(raw[3] >> 12) + 0.5) / 4503599627370496.0);
    for (int i = 0; i < 1000; ++i) {
        const double r3 = genrand64_real3();
        ASSERT_GT(r3, 0.0);
        ASSERT_LT(r3, 1.0);
    }
}

TEST(GaussianNoise, SeededValuesAreBoxMullerCosinesOfTheTwister) {
    const auto v = noise(1000, 12345, 2.5f);
    std::mt19937_64 ref(12345);
    for (size_t i = 0; i < v.size(); ++i) {
        const double u1 = double(ref() >> 11) * 0x1p-53;
        const double u2 = double(ref() >> 11) * 0x1p-53;
        const float g = float(std::cos(2 * M_PI * u2) * std::sqrt(-2 * std::log(u1)));
        ASSERT_EQ(v[i], g * 2.5f) << i;
    }
}

TEST(GaussianNoise, LongRunsMatchTheSerialDrawAcrossBlocks) {
    // More values than one block of serial draws: the order of the words,
    // and the generator's state after the call, are those of one serial loop.
    const int64_t count = 3 * 65536 + 17;
    const auto v = noise(count, 777, 0.5f);
    std::mt19937_64 ref(777);
    for (size_t i = 0; i < v.size(); ++i) {
        const double u1 = double(ref() >> 11) * 0x1p-53;
        const double u2 = double(ref() >> 11) * 0x1p-53;
        ASSERT_EQ(v[i], float(std::cos(2 * M_PI * u2) * std::sqrt(-2 * std::log(u1))) * 0.5f) << i;
    }
    EXPECT_EQ(genrand64_int64(), ref());
}

TEST(GaussianNoise, SeedRules) {
    // Positive: reproducible, and another seed gives another sequence.
    const auto a = noise(4096, 7), b = noise(4096, 7), c = noise(4096, 8);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Zero: a fresh 31-bit seed, reported, which reproduces the values.
    std::set<int64_t> seeds;
    for (int i = 0; i < 4; ++i) {
        int64_t used = -1;
        const auto z = noise(512, 0, 1.0f, &used);
        EXPECT_GE(used, 0);
        EXPECT_LT(used, int64_t(1) << 31);
        EXPECT_EQ(noise(512, used), z);
        seeds.insert(used);
    }
    EXPECT_GT(seeds.size(), 1u);
    // Negative: unseeded, different every call, and the twister is untouched.
    init_genrand64(99);
    const uint64_t next = std::mt19937_64(99)();
    int64_t used = 0;
    const auto n1 = noise(4096, -1, 1.0f, &used), n2 = noise(4096, -3);
    EXPECT_EQ(used, -1);
    EXPECT_NE(n1, n2);
    EXPECT_EQ(genrand64_int64(), next);
}

TEST(GaussianNoise, BothSourcesAreStandardNormal) {
    // 200000 values: the standard error of the mean is 0.0022, of the sd 0.0016.
    for (int64_t seed : {int64_t(3), int64_t(-1)}) {
        SCOPED_TRACE(seed);
        const auto v = noise(200000, seed, 3.0f);
        EXPECT_NEAR(mean(v), 0.0, 3.0 * 0.012);
        EXPECT_NEAR(sd(v), 3.0, 3.0 * 0.01);
        int beyond = 0;  // P(|z| > 2) = 0.0455
        for (float x : v) {
            ASSERT_TRUE(std::isfinite(x));
            beyond += std::fabs(x) > 6.0f;
        }
        EXPECT_NEAR(beyond / 200000.0, 0.0455, 0.004);
    }
}

TEST(GaussianNoise, StopsOnceAnAbortIsAsked) {
    // Three blocks of noise from both sources, and the random spectrum made
    // from it: with an abort asked the noise stops at its first poll and the
    // spectrum is refused; unasked, every value is drawn.
    const float nan = std::nanf("");
    for (int64_t seed : {7, -1}) {
        std::vector<float> v(3 << 16, nan);
        clearWorkStopped();
        setAbortSource(+[] { return 1; });
        EXPECT_EQ(getGaussianNoise(v.data(), int64_t(v.size()), seed, 1.0f), 0);
        std::vector<float> mag(1 << 15, nan), phase(1 << 15, nan);
        EXPECT_EQ(getDFTMagPhasePolar_gnoise(mag.data(), phase.data(), 1 << 16, seed, 1.0f), 1);
        setAbortSource(nullptr);
        EXPECT_TRUE(workStopped()) << seed;
        clearWorkStopped();
        // At most one poll's worth of work before the first poll.
        EXPECT_GE(std::count_if(v.begin(), v.end(), [](float x) { return std::isnan(x); }),
                  int64_t(v.size()) - kAbortWork)
            << seed;
        EXPECT_EQ(getGaussianNoise(v.data(), int64_t(v.size()), seed, 1.0f), 0);
        EXPECT_FALSE(workStopped());
        EXPECT_EQ(std::count_if(v.begin(), v.end(), [](float x) { return std::isnan(x); }), 0) << seed;
    }
}

TEST(SystemRandom, UniformBoundsAndCoverage) {
    EXPECT_EQ(systemRandomUniform(0), 0u);
    EXPECT_EQ(systemRandomUniform(1), 0u);
    std::vector<int> hits(3, 0);
    for (int i = 0; i < 3000; ++i) {
        const uint32_t r = systemRandomUniform(3);
        ASSERT_LT(r, 3u);
        ++hits[r];
    }
    for (int h : hits) EXPECT_GT(h, 800);
    std::set<uint32_t> distinct;
    for (int i = 0; i < 200; ++i) distinct.insert(systemRandom());
    EXPECT_GT(distinct.size(), 195u);
}
