// The machine's limits and the whole-system figures of the speed table
// (bench/speed_table.py runs them in rounds beside their numpy/scipy peers):
//
//   BM_MemoryWriteLimit/<threads>  streaming (non-temporal) float stores into a
//                                  large mapped block: bytes and float samples
//                                  per second that memory takes at most
//   BM_StatsRows/<threads>         Orvo_StatsRows over 480000 x 128 floats
//                                  through the host: "ns_per_value"
//   BM_BankAndStats/<threads>      the bank-plus-statistics script: the 64-channel
//                                  bank over 10 s of two-ear signal, then
//                                  Orvo_StatsRows of its output
//   BM_BankShort/<threads>         the bank command on a 1 s signal
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/plugin.h"
#include "host/host_api.h"
#include "numeric/parallel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

using namespace orvo;

namespace {

void threadArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1);
    if (parallelThreads() > 1) b->Arg(parallelThreads());
    b->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void streamFill(float* p, int64_t n) {
    const __m256 v = _mm256_set1_ps(1.0f);
    const int64_t whole = n / 8 * 8;
    for (int64_t i = 0; i < whole; i += 8) _mm256_stream_ps(p + i, v);
    for (int64_t i = whole; i < n; ++i) p[i] = 1.0f;
    _mm_sfence();
}

void BM_MemoryWriteLimit(benchmark::State& state) {
    setParallelThreads(static_cast<int>(state.range(0)));
    const int64_t n = int64_t(1) << 28;  // 1 GiB of floats, far above every cache
    auto* block = static_cast<float*>(std::aligned_alloc(64, size_t(n) * sizeof(float)));
    if (!block) {
        state.SkipWithError("no memory");
        return;
    }
    std::memset(block, 0, size_t(n) * sizeof(float));  // mapped before timing
    const int64_t pieces = 256, per = n / pieces;
    for (auto _ : state) {
        parallelFor(pieces, [&](int64_t k) { streamFill(block + k * per, per); });
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n * int64_t(sizeof(float)));
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
    std::free(block);
    setParallelThreads(0);
}
BENCHMARK(BM_MemoryWriteLimit)->Apply(threadArgs);
#endif

bool loaded(benchmark::State& state, Host& host, const std::string& setup) {
    if (host.load(OrvoModule()) != 0 || host.execute(setup) != 0) {
        state.SkipWithError(("setup failed: " + host.lastError()).c_str());
        return false;
    }
    return true;
}

void BM_StatsRows(benchmark::State& state) {
    setParallelThreads(static_cast<int>(state.range(0)));
    Host host;
    const int64_t rows = 480000, cols = 128;
    if (!loaded(state, host,
                "Make/O/N=(480000, 128) m = sin(p * 0.001 + q)\n"
                "Orvo_StatsRows m, st\n"))
        return;
    for (auto _ : state) host.execute("Orvo_StatsRows m, st");
    state.SetItemsProcessed(int64_t(state.iterations()) * rows * cols);
    setParallelThreads(0);
}
BENCHMARK(BM_StatsRows)->Apply(threadArgs);

void BM_BankAndStats(benchmark::State& state) {
    setParallelThreads(static_cast<int>(state.range(0)));
    Host host;
    if (!loaded(state, host,
                "Make/O/N=(480000, 2) sig = sin(p * 0.7 + q) * cos(p * 0.0131 + 2 * q)\n"
                "SetScale/P x 0, 1/48000, \"s\", sig\n"
                "Orvo_FilterCenterFreqs 100, 8000, 64, cfs\n"
                "Orvo_FilterBankBiquadCoefs 48000, cfs, coefs\n"))
        return;
    const std::string run =
        "Orvo_FilterBankBiquad/C/DEST=out cfs, coefs, sig\n"
        "Orvo_StatsRows out, st\n";   // every channel of both ears (layers)
    for (auto _ : state) {
        if (host.execute(run) != 0) {
            state.SkipWithError(host.lastError().c_str());
            break;
        }
    }
    setParallelThreads(0);
}
BENCHMARK(BM_BankAndStats)->Apply(threadArgs);

// The bank command on a 1 s two-ear signal: small enough that waking threads
// and splitting the work could cost more than they save.
void BM_BankShort(benchmark::State& state) {
    setParallelThreads(static_cast<int>(state.range(0)));
    Host host;
    if (!loaded(state, host,
                "Make/O/N=(48000, 2) sig = sin(p * 0.7 + q) * cos(p * 0.0131 + 2 * q)\n"
                "SetScale/P x 0, 1/48000, \"s\", sig\n"
                "Orvo_FilterCenterFreqs 100, 8000, 64, cfs\n"
                "Orvo_FilterBankBiquadCoefs 48000, cfs, coefs\n"))
        return;
    for (auto _ : state) host.execute("Orvo_FilterBankBiquad/C/DEST=out cfs, coefs, sig");
    state.SetItemsProcessed(int64_t(state.iterations()) * 48000 * 128);
    setParallelThreads(0);
}
BENCHMARK(BM_BankShort)->Apply(threadArgs);

}  // namespace

BENCHMARK_MAIN();
