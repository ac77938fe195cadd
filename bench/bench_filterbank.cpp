// The gammatone filter bank: 64 ERB-spaced channels from 100 to 8000 Hz,
// 10 s of two-ear noise at 48 kHz (61.4 M channel-samples a run).
//
//   BM_BankKernel/<path>/<threads>   the engine alone, output arrays reused
//   BM_BankKernelFresh/<threads>     the engine into a fresh zeroed block each
//                                    call (calloc, huge-page advice), as a new
//                                    output wave gets: the kernel's zeroing
//   BM_BankOperation/<threads>       Orvo_FilterBankBiquad through the host,
//                                    the output wave made anew each call
//   BM_MachineFmaLimit               one core's 256-bit double multiply-add
//                                    rate, measured in the same run
//
// Rates are channel-samples per second ("items_per_second"). The gammatone
// pair kernel spends 11 multiply-adds (4 double lanes wide) per step of 4
// channel-samples, so a core's limit in channel-samples per second is its
// lane-FMA rate * 4 / (11 * 4) ("channel_samples_limit" of BM_MachineFmaLimit);
// "textbook_limit" is the same for a direct-form cascade of 4 biquads with
// b2 = 0 (16 multiply-adds per channel-sample).
//
// bench/filterbank_vs_scipy.py runs this next to scipy's sosfilt on the same
// coefficients (`bench_filterbank --write-coefs=PATH` writes them) and
// prints the table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filterbank/gammatone_design.h"
#include "frame/plugin.h"
#include "host/host_api.h"
#include "numeric/biquad_bank.h"
#include "numeric/parallel.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace orvo;

namespace {

constexpr double kFs = 48000.0;
constexpr int64_t kRows = 480000;   // 10 s
constexpr int kChannels = 64;

// ERB-rate spacing (Glasberg and Moore) from 100 to 8000 Hz.
std::vector<double> centreFrequencies() {
    const double w = kDefaultEarQ * kDefaultMinBW;
    std::vector<double> cf(kChannels);
    for (int j = 0; j < kChannels; ++j)
        cf[j] = -w + std::exp(std::log(100.0 + w) + j * (std::log(8000.0 + w) - std::log(100.0 + w)) / (kChannels - 1));
    return cf;
}

std::vector<double> bankCoefs() {
    auto cf = centreFrequencies();
    std::vector<double> c(20 * kChannels);
    for (int j = 0; j < kChannels; ++j) calculateFilterCoefs(c.data() + 20 * j, kFs, cf[j], kDefaultEarQ, kDefaultMinBW);
    return c;
}

std::vector<float> noise(int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> d;
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = d(gen);
    return v;
}

struct Workload {
    std::vector<double> coefs = bankCoefs();
    std::vector<float> left = noise(kRows, 1), right = noise(kRows, 2);
    std::vector<float> output = std::vector<float>(static_cast<size_t>(kRows) * kChannels * 2);
    std::vector<float> state = std::vector<float>(20 * kChannels);
    std::vector<BiquadChannel> channels;

    Workload() {
        for (int e = 0; e < 2; ++e)
            for (int j = 0; j < kChannels; ++j) {
                const int k = e * kChannels + j;
                channels.push_back({coefs.data() + 20 * j, e == 0 ? left.data() : right.data(),
                                    output.data() + static_cast<size_t>(k) * kRows, state.data() + 10 * k, 1.0f});
            }
        // Touch the output once so page faults stay out of the timing.
        filterBiquadChannels(channels.data(), 2 * kChannels, kRows);
    }
};

Workload& workload() {
    static Workload w;
    return w;
}

void threadArgs(benchmark::internal::Benchmark* b, bool allPaths) {
    const int all = parallelThreads();
    for (int path : {0, 1, 2}) {
        if (path > 0 && !allPaths) break;
        b->Args({path, 1});
        if (path != 0) continue;
        // The scaling over cores: powers of two below the machine's count, then all.
        for (int t = 2; t < all; t *= 2) b->Args({path, t});
        if (all > 1) b->Args({path, all});
    }
    b->ArgNames({"path", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_BankKernel(benchmark::State& state) {
    Workload& w = workload();
    const auto path = static_cast<BiquadPath>(state.range(0));
    setParallelThreads(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        filterBiquadChannels(w.channels.data(), 2 * kChannels, kRows, path);
        benchmark::ClobberMemory();
    }
    setParallelThreads(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kChannels * 2);
    state.SetLabel(path == BiquadPath::Automatic ? getBiquadLaneKernelName()
                   : path == BiquadPath::Portable ? "portable" : "scalar");
}
BENCHMARK(BM_BankKernel)->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, true); });

void BM_BankKernelFresh(benchmark::State& state) {
    Workload& w = workload();
    setParallelThreads(static_cast<int>(state.range(1)));
    const size_t bytes = sizeof(float) * static_cast<size_t>(kRows) * kChannels * 2;
    std::vector<BiquadChannel> channels = w.channels;
    for (auto _ : state) {
        auto* out = static_cast<float*>(std::calloc(1, bytes));
        if (!out) {
            state.SkipWithError("out of memory");
            break;
        }
#if defined(MADV_HUGEPAGE)
        // The same advice the command gives its output, on the whole huge pages inside.
        constexpr uintptr_t kHuge = 2 << 20;
        const uintptr_t b = (reinterpret_cast<uintptr_t>(out) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t e = (reinterpret_cast<uintptr_t>(out) + bytes) & ~(kHuge - 1);
        if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#endif
        for (size_t k = 0; k < channels.size(); ++k) channels[k].output = out + k * static_cast<size_t>(kRows);
        filterBiquadChannels(channels.data(), 2 * kChannels, kRows);
        benchmark::ClobberMemory();
        std::free(out);
    }
    setParallelThreads(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kChannels * 2);
}
BENCHMARK(BM_BankKernelFresh)->Apply([](benchmark::internal::Benchmark* b) {
    b->Args({0, 1});
    if (parallelThreads() > 1) b->Args({0, parallelThreads()});
    b->ArgNames({"path", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
});

void BM_BankOperation(benchmark::State& state) {
    setParallelThreads(static_cast<int>(state.range(1)));
    Host host;
    if (host.load(OrvoModule()) != 0) {
        state.SkipWithError("the plug-in does not load");
        return;
    }
    // A broadband deterministic two-ear signal (the command language has no
    // noise function; the filter's cost does not depend on the values).
    const std::string setup =
        "Make/O/N=(" + std::to_string(kRows) + ", 2) sig = sin(p * 0.7 + q) * cos(p * 0.0131 + 2 * q)\n"
        "SetScale/P x 0, 1/48000, \"s\", sig\n"
        "Orvo_FilterCenterFreqs 100, 8000, 64, cfs\n"
        "Orvo_FilterBankBiquadCoefs 48000, cfs, coefs\n";
    if (host.execute(setup) != 0) {
        state.SkipWithError(host.lastError().c_str());
        return;
    }
    const std::string run = "Orvo_FilterBankBiquad/C/DEST=out cfs, coefs, sig";
    if (host.execute(run) != 0) {
        state.SkipWithError(host.lastError().c_str());
        return;
    }
    for (auto _ : state) host.execute(run);
    setParallelThreads(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kChannels * 2);
}
BENCHMARK(BM_BankOperation)->Apply([](benchmark::internal::Benchmark* b) {
    b->Args({0, 1});
    if (parallelThreads() > 1) b->Args({0, parallelThreads()});
    b->ArgNames({"path", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
});

#if defined(__x86_64__)
// Twelve independent chains of 256-bit double FMAs: enough to cover the
// latency of both pipes.
__attribute__((target("avx2,fma"), noinline)) double fmaChains(int64_t iterations) {
    // Not a pure function, so every benchmark iteration runs it.
    asm volatile("" ::: "memory");
    // Distinct starting values keep the compiler from merging the chains.
    __m256d a0 = _mm256_set1_pd(1.000), a1 = _mm256_set1_pd(1.001), a2 = _mm256_set1_pd(1.002);
    __m256d a3 = _mm256_set1_pd(1.003), a4 = _mm256_set1_pd(1.004), a5 = _mm256_set1_pd(1.005);
    __m256d a6 = _mm256_set1_pd(1.006), a7 = _mm256_set1_pd(1.007), a8 = _mm256_set1_pd(1.008);
    __m256d a9 = _mm256_set1_pd(1.009), a10 = _mm256_set1_pd(1.010), a11 = _mm256_set1_pd(1.011);
    const __m256d m = _mm256_set1_pd(0.9999999), c = _mm256_set1_pd(1e-7);
    for (int64_t i = 0; i < iterations; ++i) {
        a0 = _mm256_fmadd_pd(a0, m, c); a1 = _mm256_fmadd_pd(a1, m, c); a2 = _mm256_fmadd_pd(a2, m, c);
        a3 = _mm256_fmadd_pd(a3, m, c); a4 = _mm256_fmadd_pd(a4, m, c); a5 = _mm256_fmadd_pd(a5, m, c);
        a6 = _mm256_fmadd_pd(a6, m, c); a7 = _mm256_fmadd_pd(a7, m, c); a8 = _mm256_fmadd_pd(a8, m, c);
        a9 = _mm256_fmadd_pd(a9, m, c); a10 = _mm256_fmadd_pd(a10, m, c); a11 = _mm256_fmadd_pd(a11, m, c);
    }
    __m256d s = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                              _mm256_add_pd(_mm256_add_pd(a4, a5), _mm256_add_pd(a6, a7)));
    s = _mm256_add_pd(s, _mm256_add_pd(_mm256_add_pd(a8, a9), _mm256_add_pd(a10, a11)));
    double o[4];
    _mm256_storeu_pd(o, s);
    return o[0];
}

void BM_MachineFmaLimit(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
        state.SkipWithError("no AVX2+FMA");
        return;
    }
    const int64_t iterations = 10000000;
    for (auto _ : state) benchmark::DoNotOptimize(fmaChains(iterations));
    const double laneFmas = 4.0 * 12.0 * static_cast<double>(iterations);
    state.counters["lane_fma_per_second"] =
        benchmark::Counter(laneFmas * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["channel_samples_limit"] =
        benchmark::Counter(laneFmas / 11.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["textbook_limit"] =
        benchmark::Counter(laneFmas / 16.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineFmaLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-coefs=", 14) == 0) {
            auto c = bankCoefs();
            FILE* f = std::fopen(argv[i] + 14, "wb");
            if (!f || std::fwrite(c.data(), sizeof(double), c.size(), f) != c.size()) return 1;
            std::fclose(f);
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
