// Replacing a large wave by one of the same byte count: the new wave reads
// zeros with fresh properties, whether or not its block is the former one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/host/fixture.h"

namespace {

using orvo::test::DummyHostTest;

// 17 MB of floats: above the size where blocks come straight from the kernel.
constexpr CountInt kRows = 2'200'000;

class WaveReplace : public DummyHostTest {
protected:
    // A two-column float wave with every byte set, scaled, with units.
    waveHndl makeFilled(const char* name) {
        std::vector<CountInt> sizes{kRows, 2, 0};
        waveHndl w = nullptr;
        EXPECT_EQ(MDMakeWave(&w, name, nullptr, sizes.data(), NT_FP32, 1), 0);
        if (!w) return nullptr;
        std::memset(WaveData(w), 0x5a, static_cast<size_t>(4 * kRows * 2));
        ok(std::string("SetScale/P x 3, 0.5, \"s\", ") + name);
        return w;
    }
    static bool allZero(waveHndl w, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(WaveData(w));
        return std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; });
    }
    static void expectFreshScaling(waveHndl w) {
        double delta = 0, offset = 0;
        ASSERT_EQ(MDGetWaveScaling(w, 0, &delta, &offset), 0);
        EXPECT_EQ(delta, 1);
        EXPECT_EQ(offset, 0);
        char units[MAX_UNIT_CHARS + 1] = "x";
        ASSERT_EQ(MDGetWaveUnits(w, 0, units), 0);
        EXPECT_STREQ(units, "");
    }
};

TEST_F(WaveReplace, SameBytesReadZeroWithFreshProperties) {
    struct Case {
        const char* how;
        int type;
        std::vector<CountInt> sizes;
        bool throughMake;
    };
    // Same shape and type; the same bytes in another type and shape; both
    // through MDMakeWave's overwrite as well as a replacing destination.
    const Case cases[] = {
        {"same shape, destination", NT_FP32, {kRows, 2}, false},
        {"same bytes as I32 rows, destination", NT_I32, {2 * kRows}, false},
        {"same bytes as FP64 rows, make", NT_FP64, {kRows}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        waveHndl before = makeFilled("big");
        ASSERT_NE(before, nullptr);
        std::vector<CountInt> sizes = c.sizes;
        sizes.push_back(0);
        waveHndl w = nullptr;
        int rc = c.throughMake
                     ? MDMakeWave(&w, "big", nullptr, sizes.data(), c.type, 1)
                     : GetOperationDestWave(nullptr, "big", 0, kOpDestWaveOverwriteOK | kOpDestWaveOverwriteExistingWave,
                                            sizes.data(), c.type, &w, nullptr);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(w, before);
        EXPECT_EQ(WaveType(w), c.type);
        CountInt points = 1;
        for (CountInt s : c.sizes) points *= s;
        EXPECT_EQ(WavePoints(w), points);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(WaveData(w)) % 64, 0u);
        EXPECT_TRUE(allZero(w, static_cast<size_t>(4 * kRows * 2)));
        expectFreshScaling(w);
        ASSERT_EQ(KillWave(w), 0);
    }
}

TEST_F(WaveReplace, OtherSizesStillReadZero) {
    waveHndl before = makeFilled("big");
    ASSERT_NE(before, nullptr);
    // One row more: a block of another size.
    std::vector<CountInt> sizes{kRows + 1, 2, 0};
    waveHndl w = nullptr;
    ASSERT_EQ(GetOperationDestWave(nullptr, "big", 0, kOpDestWaveOverwriteOK | kOpDestWaveOverwriteExistingWave,
                                   sizes.data(), NT_FP32, &w, nullptr),
              0);
    EXPECT_EQ(w, before);
    EXPECT_EQ(WavePoints(w), 2 * (kRows + 1));
    EXPECT_TRUE(allZero(w, static_cast<size_t>(4 * (kRows + 1) * 2)));
    expectFreshScaling(w);
}

// A destination whose every value the operation writes is not cleared: a
// replaced wave keeps its block as it was, and a released block of the same
// size serves a new one, with its pages inaccessible while kept.
TEST_F(WaveReplace, AWrittenWholeDestinationIsNotClearedAndReusesReleasedBlocks) {
    const int undefinedReplace = kOpDestWaveOverwriteOK | kOpDestWaveOverwriteExistingWave | kOpDestWaveContentsUndefined;
    std::vector<CountInt> sizes{kRows, 2, 0};
    waveHndl big = makeFilled("big");
    ASSERT_NE(big, nullptr);
    void* data = WaveData(big);
    waveHndl w = nullptr;
    ASSERT_EQ(GetOperationDestWave(nullptr, "big", 0, undefinedReplace, sizes.data(), NT_FP32, &w, nullptr), 0);
    EXPECT_EQ(w, big);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(WaveData(w), data);   // the same mapped block, not cleared
    EXPECT_EQ(static_cast<const unsigned char*>(WaveData(w))[12345], 0x5a);
#endif
    expectFreshScaling(w);

    // Killed, its block is kept; a new written-whole wave of the same size takes it.
    ASSERT_EQ(KillWave(w), 0);
    waveHndl fresh = nullptr;
    ASSERT_EQ(GetOperationDestWave(nullptr, "other", 0, undefinedReplace, sizes.data(), NT_FP32, &fresh, nullptr), 0);
    EXPECT_EQ(WavePoints(fresh), 2 * kRows);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(WaveData(fresh), data);
#endif
    std::memset(WaveData(fresh), 0x11, static_cast<size_t>(4 * kRows * 2));   // writable whole

    // A cleared request never takes a kept block: it reads zeros.
    ASSERT_EQ(KillWave(fresh), 0);
    waveHndl cleared = nullptr;
    ASSERT_EQ(GetOperationDestWave(nullptr, "third", 0, kOpDestWaveOverwriteOK | kOpDestWaveOverwriteExistingWave,
                                   sizes.data(), NT_FP32, &cleared, nullptr),
              0);
    EXPECT_TRUE(allZero(cleared, static_cast<size_t>(4 * kRows * 2)));
}

#if !defined(__SANITIZE_ADDRESS__)
// A read through a pointer into a killed wave's kept block faults instead of
// seeing its former values.
class WaveReplaceDeathTest : public WaveReplace {};

// Makes a wave, keeps a pointer into its data, kills it, reads through it.
void readAfterKill() {
    std::vector<CountInt> sizes{kRows, 2, 0};
    waveHndl w = nullptr;
    if (MDMakeWave(&w, "gone", nullptr, sizes.data(), NT_FP32, 1) != 0) std::abort();
    const volatile float* stale = static_cast<const float*>(WaveData(w)) + kRows;
    KillWave(w);
    std::printf("%g\n", double(*stale));
    std::exit(0);
}

TEST_F(WaveReplaceDeathTest, AStaleReadOfAKeptBlockFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(readAfterKill(), "");
}
#endif

}  // namespace

