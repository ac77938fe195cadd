// Quartiles of 10 million values (values per second), against the peer a
// reader would write first: copy, sort the whole array, read the order
// statistics.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "numeric/statistics.h"

namespace {

// Runs the sorting peer and the library's unweighted and weighted quartiles over one shared array,
// built on first use and kept until the process ends. Each benchmark fetches its input before its
// timing loop, so generating the numbers is not timed, and each reports throughput over the full
// array, NaNs included.
constexpr int64_t kValues = 10'000'000;

const std::vector<float>& values() {
    static const std::vector<float> v = [] {
        std::vector<float> x(kValues);
        std::mt19937 gen(7);
        std::normal_distribution<float> dist(0.0f, 1.0f);
        for (auto& e : x) e = dist(gen);
        // Puts a NaN at index 0 and at every 1000th after it, 10,000 in all, which leaves
        // 9,990,000 numbers to rank.
        for (int64_t i = 0; i < kValues; i += 1000) x[size_t(i)] = NAN;
        return x;
    }();
    return v;
}

const std::vector<float>& weights() {
    static const std::vector<float> w = [] {
        std::vector<float> x(kValues);
        std::mt19937 gen(8);
        std::uniform_real_distribution<float> dist(0.0f, 2.0f);
        for (auto& e : x) e = dist(gen);
        return x;
    }();
    return w;
}

void BM_SortPeer(benchmark::State& state) {
    const auto& v = values();
    for (auto _ : state) {
        std::vector<float> s;
        s.reserve(v.size());
        for (float x : v)
            if (!std::isnan(x)) s.push_back(x);
        // The NaNs must be gone by now: they break the strict weak ordering that std::sort
        // requires.
        std::sort(s.begin(), s.end());
        const size_t m = s.size();
        // With m = 9,990,000 the middle indices are 4,994,999 and 4,995,000, so the median
        // averages two values; for an odd m both indices coincide.
        float q[3] = {s[m / 4], 0.5f * (s[(m - 1) / 2] + s[m / 2]), s[3 * m / 4]};
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_Quartiles(benchmark::State& state) {
    const auto& v = values();
    const bool mode = state.range(0) != 0;
    for (auto _ : state) {
        orvo::QuartileStats q;
        orvo::Quartiles(v.data(), orvo::wholeSlice(kValues), &q, mode, 100, false);
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_QuartilesWeighted(benchmark::State& state) {
    const auto& v = values();
    const auto& w = weights();
    for (auto _ : state) {
        orvo::QuartileStats q;
        orvo::Quartiles_Weighted(v.data(), w.data(), orvo::wholeSlice(kValues), &q, false, 100, false);
        benchmark::DoNotOptimize(q);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

BENCHMARK(BM_SortPeer)->Unit(benchmark::kMillisecond);
// Two runs, mode:0 and mode:1, which reach Quartiles as false and true.
BENCHMARK(BM_Quartiles)->Arg(0)->Arg(1)->ArgName("mode")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuartilesWeighted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
