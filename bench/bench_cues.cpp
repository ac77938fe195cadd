// Cue extraction against the filter bank that feeds it, in the same run:
// 64 ERB channels from 100 to 8000 Hz, 10 s of a two-ear maximum-length
// sequence at 48 kHz (61.4 M ear-channel samples a call).
//
//   BM_Bank/<threads>                 Orvo_FilterBankBiquad making the input
//   BM_CarrierCues/<config>/<threads> Orvo_CrossingCarrierCues; config 0: ITD,
//                                     IPD, ILD, cue times and counts at zero
//                                     crossings; 1: extrema with ABL and envelopes
//   BM_CrossingEnvelope/<config>/<threads>
//                                     Orvo_CrossingEnvelope; config 0: times, Pa
//                                     levels and counts; 1: every output (dB and
//                                     both slopes too). 5.8 M extrema; each output
//                                     is 160 K rows x 128 columns (82 MB), NaN
//                                     after each column's count
//   BM_HilbertEnvelope/<threads>/<rows>
//                                     Orvo_HilbertEnvelope/B=0/Pa of the bank's left
//                                     ear: 64 columns x 480000 samples (30.7 M), or
//                                     x 48000; bench/hilbert_vs_scipy.py sets
//                                     scipy's hilbert beside it
//   BM_HilbertCarrierCues/<threads>/<rows>
//                                     Orvo_HilbertCarrierCues/ITD/ILD of the bank:
//                                     two ears x 64 channels (61.4 M), or a tenth;
//                                     the peer is scipy's hilbert of both ears
//   BM_HilbertColumnTransform         one ear-column's two transforms
//   BM_HilbertColumnPhaseUnwrap       the phase and unwrap of that column
//
// Rates are ear-channel samples per second ("items_per_second"); the goal
// is carrier cues (config 0) faster than the bank, config 1 within 2x, and
// the crossing envelope (config 0) faster than the bank.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/plugin.h"
#include "host/host_api.h"
#include "numeric/hilbert.h"
#include "numeric/parallel.h"
#include "numeric/phase.h"

namespace {

using namespace orvo;

constexpr int64_t kRows = 480000;
constexpr int64_t kChannels = 64;

// One host holding the signal, the bank's coefficients and its output.
Host& sharedHost() {
    static Host* host = [] {
        auto* h = new Host();
        if (h->load(OrvoModule()) != 0) return h;
        const std::string setup =
            "Orvo_MLS 18, mls\n"
            "Make/O/N=(" + std::to_string(kRows) + ", 2) sig = 0.02 * mls[mod(p + 29 * q, 262143)]\n"
            "SetScale/P x 0, 1/48000, \"s\", sig\n"
            "Orvo_FilterCenterFreqs 100, 8000, 64, cfs\n"
            "Orvo_FilterBankBiquadCoefs 48000, cfs, coefs\n"
            "Orvo_FilterBankBiquad/C/DEST=bank cfs, coefs, sig\n"
            "Make/O/N=(" + std::to_string(kRows) + ", 64) leftEar = bank[p][q][0]\n"
            "SetScale/P x 0, 1/48000, \"s\", leftEar\n";
        h->execute(setup);
        return h;
    }();
    return *host;
}

void runCommand(benchmark::State& state, const std::string& command, int threads) {
    Host& host = sharedHost();
    setParallelThreads(threads);
    if (host.execute(command) != 0) {
        state.SkipWithError(host.lastError().c_str());
        setParallelThreads(0);
        return;
    }
    for (auto _ : state) host.execute(command);
    setParallelThreads(0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kChannels * 2);
}

void threadArgs(benchmark::internal::Benchmark* b, bool configs) {
    for (int config = 0; config < (configs ? 2 : 1); ++config) {
        if (configs) b->Args({config, 1});
        else b->Args({1});
        if (parallelThreads() > 1) {
            if (configs) b->Args({config, parallelThreads()});
            else b->Args({parallelThreads()});
        }
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_Bank(benchmark::State& state) {
    runCommand(state, "Orvo_FilterBankBiquad/C/DEST=bank2 cfs, coefs, sig", static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Bank)->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, false); });

void BM_CarrierCues(benchmark::State& state) {
    const char* command = state.range(0) == 0 ? "Orvo_CrossingCarrierCues/ITD/IPD/ILD/X/XN cfs, bank"
                                              : "Orvo_CrossingCarrierCues/TYPE=1/ITD/ABL/EN/X/XN cfs, bank";
    runCommand(state, command, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_CarrierCues)->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, true); });

void BM_CrossingEnvelope(benchmark::State& state) {
    const char* command = state.range(0) == 0 ? "Orvo_CrossingEnvelope/CFS=cfs/PA/X/XN bank"
                                              : "Orvo_CrossingEnvelope/CFS=cfs/DB/DTDB/PA/DTPA/X/XN bank";
    runCommand(state, command, static_cast<int>(state.range(1)));
}
BENCHMARK(BM_CrossingEnvelope)->Apply([](benchmark::internal::Benchmark* b) { threadArgs(b, true); });

// The Hilbert operations over all rows and over the first tenth of them
// (range [0, rows]), for the growth of their time with the samples.
void hilbertArgs(benchmark::internal::Benchmark* b) {
    for (int64_t rows : {kRows, kRows / 10}) {
        b->Args({1, rows});
        if (parallelThreads() > 1) b->Args({parallelThreads(), rows});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

std::string rowRange(int64_t rows) { return rows == kRows ? "" : "[0, " + std::to_string(rows) + "]"; }

void BM_HilbertEnvelope(benchmark::State& state) {
    const int64_t rows = state.range(1);
    runCommand(state, "Orvo_HilbertEnvelope/B=0/Pa leftEar" + rowRange(rows), static_cast<int>(state.range(0)));
    // One ear only.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows * kChannels);
}
BENCHMARK(BM_HilbertEnvelope)->Apply(hilbertArgs);

void BM_HilbertCarrierCues(benchmark::State& state) {
    const int64_t rows = state.range(1);
    runCommand(state, "Orvo_HilbertCarrierCues/ITD/ILD bank" + rowRange(rows), static_cast<int>(state.range(0)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows * kChannels * 2);
}
BENCHMARK(BM_HilbertCarrierCues)->Apply(hilbertArgs);

// One ear-column's work in the carrier cues, on one thread: its two
// transforms (getHilbertTransform, 491520 points), and the phase and unwrap
// of the same samples in the operation's blocks of 1024.
struct Column {
    HilbertSetup setup;
    HilbertScratch scratch;
    std::vector<float> phi = std::vector<float>(1025), u = std::vector<float>(1024);
    Column() {
        makeHilbertSetup(kRows + 1, setup);
        std::vector<float> x(kRows);
        for (int64_t i = 0; i < kRows; ++i) x[i] = float(std::sin(0.37 * double(i)) + 0.3 * std::sin(0.011 * double(i)));
        getHilbertTransform(setup, x.data(), kRows, scratch);
    }
};

Column& column() {
    static Column* c = new Column;
    return *c;
}

void BM_HilbertColumnTransform(benchmark::State& state) {
    Column& c = column();
    std::vector<float> x(c.scratch.x.data(), c.scratch.x.data() + kRows);
    HilbertScratch scratch;
    for (auto _ : state) getHilbertTransform(c.setup, x.data(), kRows, scratch);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * c.setup.size);
}
BENCHMARK(BM_HilbertColumnTransform)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HilbertColumnPhaseUnwrap(benchmark::State& state) {
    Column& c = column();
    const int64_t N = c.setup.size;
    const float* x = c.scratch.x.data();
    const float* h = c.scratch.h.data();
    for (auto _ : state) {
        UnwrapCarry carry;
        for (int64_t n0 = 0; n0 < N; n0 += 1024) {
            const int64_t count = std::min<int64_t>(1024, N - n0);
            analyticPhase(x + n0, h + n0, c.phi.data(), count, false);
            unwrapAnalyticPhase(x + n0, h + n0, c.phi.data(), c.u.data(), count, carry, false);
        }
        benchmark::DoNotOptimize(c.u.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * N);
}
BENCHMARK(BM_HilbertColumnPhaseUnwrap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
