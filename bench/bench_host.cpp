// Cost of the interpreter: parsing and dispatching one operation call, and a
// whole-wave assignment over 10 million points, each beside a peer measured
// in the same run (a host command of similar length; a plain C++ loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "frame/host_interface.h"
#include "host/host_api.h"

namespace {

// "Bench_Op /N=number:n /G={number:a [, number:b]} /Q wave:Input, DataFolderAndName:{dest,real}"
struct BenchParams {
    int nEncountered;
    double n;
    int nParamsSet[1];
    int gEncountered;
    double a;
    double b;
    int gParamsSet[2];
    int qEncountered;
    int inputEncountered;
    waveHndl input;
    int inputParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

double g_sink = 0;

int executeBench(BenchParams* p) {
    g_sink += p->n + p->a + (p->input ? 1 : 0);
    return 0;
}

int benchMain(IORecHandle io) {
    XOPInit(io);
    int rc = RegisterOperation(
        "Bench_Op /N=number:n /G={number:a [, number:b]} /Q wave:Input, DataFolderAndName:{dest,real}", "", "",
        sizeof(BenchParams), reinterpret_cast<const void*>(executeBench), 0);
    SetXOPResult(rc);
    return rc ? 1 : 0;
}

const XOPModule kBenchModule{benchMain, nullptr, 0, nullptr};

void BM_OperationCall(benchmark::State& state) {
    orvo::Host host;
    host.load(kBenchModule);
    host.execute("Make/N=8 sig");
    for (auto _ : state) {
        int rc = host.execute("Bench_Op /N=3 /G={1, 2} /Q sig, out");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OperationCall);

// Peer: a host command of about the same length and number of values.
void BM_VariableCommand(benchmark::State& state) {
    orvo::Host host;
    host.execute("Variable a, b, c");
    for (auto _ : state) {
        int rc = host.execute("Variable a = 3, b = 1 + 2, c = a");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VariableCommand);

constexpr int64_t kPoints = 10'000'000;

void BM_WaveAssignment(benchmark::State& state) {
    orvo::Host host;
    host.execute("Make/N=10000000 w; SetScale/P x 0, 1/48000, \"s\", w");
    for (auto _ : state) {
        int rc = host.execute("w = sin(2*pi*1000*x)");
        benchmark::DoNotOptimize(rc);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_WaveAssignment)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: the same values computed by a plain loop into a float array, on one
// thread (the assignment may use several for a wave this large).
void BM_PlainLoop(benchmark::State& state) {
    std::vector<float> w(kPoints);
    const double delta = 1.0 / 48000;
    for (auto _ : state) {
        for (int64_t i = 0; i < kPoints; ++i) w[i] = static_cast<float>(std::sin(2 * M_PI * 1000 * (delta * i)));
        benchmark::DoNotOptimize(w.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
