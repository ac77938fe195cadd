// The statistics of many sets side by side (values per second). The set
// kernel of Orvo_StatsRows and Orvo_StatsColumns alone: one group of sets of `rows` values each, with the sets one after another
// (StatsRows) or side by side (StatsColumns), unweighted or weighted, small
// enough to stay in cache (4096 rows) or streaming from memory (480000), and
// the same sets one at a time, the scalar update that the vectors must match.
// Then both operations, and Orvo_Stats per column and per row (/COLS),
// through the host over 480000 x 128 floats, one thread; and the machine's
// limit for the weighted update, its divisions.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "frame/plugin.h"
#include "host/host_api.h"
#include "numeric/parallel.h"
#include "stats/weighted_sets.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void BM_WeightedSets(benchmark::State& state) {
    const int64_t rows = state.range(0), sets = orvo::kWeightedSetsGroup;
    const bool perColumn = state.range(1) != 0, weighted = state.range(2) != 0, vectorised = state.range(3) != 0;
    std::vector<float> v(size_t(rows * sets)), w(size_t(rows * sets)), out(size_t(3 * sets));
    std::mt19937 gen(5);
    std::normal_distribution<float> dist(1.0f, 2.0f);
    std::uniform_real_distribution<float> unit(0.0f, 2.0f);
    for (auto& x : v) x = dist(gen);
    for (auto& x : w) x = unit(gen);
    const int64_t stride = perColumn ? 1 : sets, setStride = perColumn ? rows : 1;
    for (auto _ : state) {
        orvo::doWeightedSetStatsGroup(v.data(), weighted ? w.data() : nullptr, nullptr, rows, stride, sets, setStride,
                                      out.data(), sets, vectorised);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * rows * sets);
}
BENCHMARK(BM_WeightedSets)
    ->ArgNames({"rows", "perColumn", "weighted", "vectorised"})
    ->ArgsProduct({{4096, 480000}, {1, 0}, {0, 1}, {1}})
    ->Args({4096, 1, 0, 0});

// Runs `run` through the host on one thread, after `setup` and `run` once;
// `values` per run.
void runCommand(benchmark::State& state, const std::string& setup, const std::string& run,
                int64_t values = 480000 * 128) {
    orvo::setParallelThreads(1);
    orvo::Host host;
    if (host.load(OrvoModule()) != 0 || host.execute(setup + run) != 0) {
        state.SkipWithError(("setup failed: " + host.lastError()).c_str());
    } else {
        for (auto _ : state) host.execute(run);
        state.SetItemsProcessed(int64_t(state.iterations()) * values);
    }
    orvo::setParallelThreads(0);
}

// Orvo_StatsRows (one set per column: "statsRows" 1) or Orvo_StatsColumns of
// the transposed matrix (one set per row: 0), the same 61.4 M values either
// way; and (2) Orvo_StatsColumns across the 64 channels of 480000 samples,
// many short sets whose values lie far apart.
void BM_WeightedSetsOperation(benchmark::State& state) {
    switch (state.range(0)) {
    case 0:
        runCommand(state, "Make/O/N=(128, 480000) m = sin(q * 0.001 + p)\n", "Orvo_StatsColumns m, st");
        break;
    case 1:
        runCommand(state, "Make/O/N=(480000, 128) m = sin(p * 0.001 + q)\n", "Orvo_StatsRows m, st");
        break;
    default:
        runCommand(state, "Make/O/N=(480000, 64) m = sin(p * 0.001 + q)\n", "Orvo_StatsColumns m, st", 480000 * 64);
    }
}
BENCHMARK(BM_WeightedSetsOperation)->ArgName("statsRows")->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Orvo_Stats of every column of 480000 x 128 values, or of every row of the
// transposed matrix, with the skewness and kurtosis pass or without, with
// weights or without.
void BM_StatsOperation(benchmark::State& state) {
    const bool rowMode = state.range(0) != 0, moments = state.range(1) != 0, weighted = state.range(2) != 0;
    const std::string size = rowMode ? "Make/O/N=(128, 480000) " : "Make/O/N=(480000, 128) ";
    runCommand(state,
               size + (rowMode ? "m = sin(q * 0.001 + p)\n" : "m = sin(p * 0.001 + q)\n") + size + "w = 1 + cos(p + q)\n",
               std::string("Orvo_Stats/Q/W=st") + (rowMode ? "/COLS" : "") + (moments ? "/SKEW/KURT" : "") +
                   (weighted ? "/WTS=w" : "") + " m");
}
BENCHMARK(BM_StatsOperation)
    ->ArgNames({"rowMode", "moments", "weighted"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if defined(__x86_64__)
// The limit of the weighted update: one double division per value, four to
// an AVX2 division, as many in flight as the divider takes ("ns_per_value").
__attribute__((target("avx2"))) void BM_DivisionLimit(benchmark::State& state) {
    constexpr int kChains = 8;
    __m256d q[kChains];
    for (int k = 0; k < kChains; ++k) q[k] = _mm256_set1_pd(1.0 + k);
    const __m256d d = _mm256_set1_pd(1.0000001);
    constexpr int64_t kRounds = 1 << 16;
    for (auto _ : state) {
        for (int64_t i = 0; i < kRounds; ++i)
            for (int k = 0; k < kChains; ++k) {
                q[k] = _mm256_div_pd(q[k], d);
                __asm__ volatile("" : "+x"(q[k]));
            }
    }
    benchmark::DoNotOptimize(q);
    const double values = double(state.iterations()) * kRounds * kChains * 4;
    state.counters["ns_per_value"] = benchmark::Counter(values * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DivisionLimit);
#endif

}  // namespace

BENCHMARK_MAIN();
