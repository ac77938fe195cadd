// Sign-change scans: the listed positions against the definition applied one
// position at a time, on data with zeros, NaN, infinities and values too
// small or too large for their differences, over windows that start and end
// anywhere in a vector of eight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "numeric/crossing_scan.h"
#include "numeric/sample_utils.h"

using namespace orvo;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

bool opposite(float a, float b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

// Noise with runs of zeros and of one value, denormals, huge values (whose
// differences overflow) and, unless finiteOnly, NaN and infinities scattered
// through it.
std::vector<float> awkwardSignal(size_t n, unsigned seed, bool finiteOnly = false) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        const int k = pick(gen);
        if (k == 0 && !finiteOnly) x[i] = kNaNf;
        else if (k == 1 && !finiteOnly) x[i] = (i % 2) ? kInf : -kInf;
        else if (k < 4) x[i] = 0.0f;
        else if (k < 6 && i > 0) x[i] = x[i - 1];
        else if (k == 6) x[i] = 1e-44f * dist(gen);
        else if (k == 7) x[i] = 3e38f * (dist(gen) > 0 ? 1.0f : -1.0f);
        else x[i] = dist(gen);
    }
    return x;
}

// A band-limited signal whose extrema come a few per 64 samples in its
// first half and at nearly every sample in its second.
std::vector<float> sparseThenDenseSignal(size_t n) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        const auto t = static_cast<float>(i);
        x[i] = i < n / 2 ? std::sin(0.07f * t) + 0.3f * std::sin(0.31f * t) : ((i % 2) ? 1.0f : -1.0f) + 0.01f * t;
    }
    return x;
}

std::vector<int64_t> listed(const std::vector<int32_t>& at, int64_t count, int64_t from) {
    std::vector<int64_t> out;
    for (int64_t j = 0; j < count; ++j) out.push_back(from + at[static_cast<size_t>(j)]);
    return out;
}

}  // namespace

TEST(DifferenceAt, IsDifferentiateElementByElement) {
    const auto x = awkwardSignal(500, 3);
    std::vector<float> d(x.size());
    Differentiate(x.data(), d.data(), static_cast<int64_t>(x.size()));
    for (size_t i = 1; i < x.size(); ++i) {
        const float e = differenceAt(x.data(), static_cast<int64_t>(x.size()), static_cast<int64_t>(i));
        EXPECT_TRUE(e == d[i] || (std::isnan(e) && std::isnan(d[i]))) << i;
    }
}

TEST(FindDifferenceSignChanges, ListsTheExtremaOfTheFirstDifference) {
    const int64_t n = 3000;
    for (int kind = 0; kind < 3; ++kind) {
        const bool finiteOnly = kind > 0;
        const auto x = kind < 2 ? awkwardSignal(static_cast<size_t>(n), 7, finiteOnly)
                                : sparseThenDenseSignal(static_cast<size_t>(n));
        std::vector<float> d(x.size());
        Differentiate(x.data(), d.data(), n);
        struct Window {
            int64_t from, to;
        };
        for (const Window w : {Window{1, n - 2}, Window{1, 8}, Window{5, 13}, Window{17, 2049}, Window{3, 40},
                               Window{n - 12, n - 2}, Window{n - 3, n - 2}, Window{40, 40}}) {
            std::vector<int64_t> expected;
            for (int64_t i = w.from; i <= w.to; ++i)
                if (opposite(d[i], d[i + 1])) expected.push_back(i);
            std::vector<int32_t> at(static_cast<size_t>(w.to - w.from + 1 + kSignChangeSlack));
            const int64_t count = findDifferenceSignChanges(x.data(), n, w.from, w.to, at.data());
            EXPECT_EQ(listed(at, count, w.from), expected) << w.from << ".." << w.to << " signal " << kind;
        }
    }
}

TEST(FindDifferenceSignChanges, ExtremaAtEveryPositionButAroundAFlatDifference) {
    // Even samples rise and odd ones fall: the central difference alternates
    // in sign at every sample, except d[10] = 0 where x[11] = x[9], and the
    // one-sided last difference, which keeps the sign of d[62].
    std::vector<float> x(64);
    for (size_t i = 0; i < x.size(); ++i) x[i] = (i % 2) ? -static_cast<float>(i / 2) : static_cast<float>(i / 2);
    x[11] = x[9];
    std::vector<int32_t> at(64 + kSignChangeSlack);
    const int64_t count = findDifferenceSignChanges(x.data(), 64, 1, 62, at.data());
    std::vector<int64_t> expected;
    for (int64_t i = 1; i <= 62; ++i)
        if (i != 9 && i != 10 && i != 62) expected.push_back(i);
    EXPECT_EQ(listed(at, count, 1), expected);
}

TEST(FindSignChanges, StrictChangesOnly) {
    // Zeros and NaN between opposite signs end no run; 0 and -0 are no sign.
    const std::vector<float> s = {1, -1, 0, -1, 2, kNaNf, -3, 4, -0.0f, 5, -5, 1e-45f, -1e-45f, kInf, -kInf,
                                  3, 3, -2, -2, 2, 1, -1, 1, 0};
    std::vector<int64_t> expected;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (opposite(s[i], s[i + 1])) expected.push_back(static_cast<int64_t>(i));
    EXPECT_EQ(expected, (std::vector<int64_t>{0, 3, 6, 9, 10, 11, 12, 13, 14, 16, 18, 20, 21}));
    for (int64_t from : {0, 1, 3, 9}) {
        const int64_t to = static_cast<int64_t>(s.size()) - 2;
        std::vector<int32_t> at(s.size() + kSignChangeSlack);
        const int64_t count = findSignChanges(s.data(), from, to, at.data());
        std::vector<int64_t> within;
        for (int64_t i : expected)
            if (i >= from) within.push_back(i);
        EXPECT_EQ(listed(at, count, from), within) << from;
    }
}

TEST(FindSignChanges, LongAwkwardSignal) {
    const auto s = awkwardSignal(5000, 11);
    const int64_t from = 3, to = 4990;
    std::vector<int64_t> expected;
    for (int64_t i = from; i <= to; ++i)
        if (opposite(s[i], s[i + 1])) expected.push_back(i);
    std::vector<int32_t> at(static_cast<size_t>(to - from + 1 + kSignChangeSlack));
    const int64_t count = findSignChanges(s.data(), from, to, at.data());
    EXPECT_EQ(listed(at, count, from), expected);
}
