// The activity-at-time kernel (neuron updates per second: one neuron of one
// population receiving one cue) on 10 s of carrier cues from 64 ERB-spaced
// channels, 100 Hz to 8 kHz (two cues per carrier cycle), and 501 neurons,
// on one core and on all cores. Peers measured in the same run: the
// straightforward form (neuron tables read neuron-major at the bin stride,
// accruals rescaled cue by cue), and the machine's own rate for the inner
// loop's access pattern (act += row * w over 501 L1-resident floats). Over
// time: bytes of images written per second against the machine's own
// memory-write rate measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "neural/activity_kernel.h"
#include "neural/neuron_populations.h"
#include "numeric/parallel.h"

namespace {

using namespace orvo::neural;

constexpr int64_t kChannels = 64;
constexpr int64_t kNeurons = 501;
constexpr int64_t kBins = 501;
constexpr double kSeconds = 10;

struct Workload {
    std::vector<double> cfs;
    std::vector<float> ns, xs, ipds, curves, byBin, halfMax, maxLabels;
    int64_t rows = 0;
    double cues = 0;
};

// ERB-rate spacing between 100 Hz and 8 kHz.
double erbRate(double f) { return 21.4 * std::log10(1 + 0.00437 * f); }
double erbFreq(double e) { return (std::pow(10.0, e / 21.4) - 1) / 0.00437; }

const Workload& workload(double seconds) {
    static Workload w[2];
    Workload& d = w[seconds < kSeconds ? 1 : 0];
    if (!d.cfs.empty()) return d;
    for (int64_t c = 0; c < kChannels; ++c)
        d.cfs.push_back(erbFreq(erbRate(100) + (erbRate(8000) - erbRate(100)) * double(c) / double(kChannels - 1)));
    for (double cf : d.cfs) d.rows = std::max<int64_t>(d.rows, int64_t(2 * cf * seconds));
    d.xs.assign(size_t(d.rows * kChannels), NAN);
    d.ipds.assign(size_t(d.rows * kChannels), NAN);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> ipd(-0.5f, 0.5f);
    for (int64_t c = 0; c < kChannels; ++c) {
        const int64_t n = int64_t(2 * d.cfs[c] * seconds);
        d.ns.push_back(float(n));
        d.cues += double(n);
        for (int64_t k = 0; k < n; ++k) {
            d.xs[c * d.rows + k] = float(double(k) / (2 * d.cfs[c]));
            d.ipds[c * d.rows + k] = ipd(gen);
        }
    }
    d.halfMax.resize(kNeurons);
    d.maxLabels.resize(kNeurons);
    float step = 0;
    int64_t zero = 0;
    get_IPD_NeuronLabels(false, 0.17025132f, -0.2, 0.2, d.maxLabels.data(), d.halfMax.data(), kNeurons, &step, &zero);
    d.curves.assign(size_t(kBins * kNeurons), 0.0f);
    for (int64_t i = 0; i < kNeurons; ++i)
        IPDcurves_LogNormal(i, 1.25, d.halfMax.data(), d.curves.data(), kBins, false, 20);
    d.byBin.resize(d.curves.size());
    transposeNeurons(d.curves.data(), kBins, kNeurons, d.byBin.data());
    return d;
}

ActAT record(const Workload& d, std::vector<float>& times) {
    ActAT a;
    a.cfs = d.cfs.data();
    a.numChannels = kChannels;
    a.activityLimit = 40;
    a.limitTimes = times.data();
    a.xs = d.xs.data();
    a.ns = d.ns.data();
    a.ipds = d.ipds.data();
    a.numCueRows = d.rows;
    a.numBins = kBins;
    a.numNeurons = kNeurons;
    a.ipdNeurons = d.byBin.data();
    a.ipdOffset = -1.25f, a.ipdDelta = 2.5f / 500, a.ipdMaxX = 1.25f;
    a.ipdHalfMaxLabels = d.halfMax.data();
    a.ipdMaxLabels = d.maxLabels.data();
    a.ipdHalfMaxMin = -0.2f, a.ipdHalfMaxMax = 0.2f;
    return a;
}

// state.range(0): threads (0: all); range(1): with accruals.
void BM_ActivityAtTime(benchmark::State& state) {
    const Workload& d = workload(kSeconds);
    orvo::setParallelThreads(int(state.range(0)));
    std::vector<float> times(kChannels), accruals;
    ActAT a = record(d, times);
    if (state.range(1)) {
        accruals.assign(size_t(2 * d.rows * kChannels), 0.0f);
        a.accruals = accruals.data();
    }
    std::vector<int64_t> order(kChannels);
    for (int64_t c = 0; c < kChannels; ++c) order[c] = kChannels - 1 - c;   // highest centre frequency first
    for (auto _ : state) {
        orvo::parallelFor(kChannels, [&](int64_t i) { doAtTimeActivities(order[i], a); });
        benchmark::DoNotOptimize(times.data());
    }
    state.counters["threads"] = orvo::parallelThreads();
    orvo::setParallelThreads(0);
    state.counters["updates/s"] =
        benchmark::Counter(d.cues * kNeurons * 2 * double(state.iterations()), benchmark::Counter::kIsRate);
    // Seconds of computing per second of signal.
    state.counters["s/signal-s"] = benchmark::Counter(double(state.iterations()) * kSeconds,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ActivityAtTime)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The straightforward form on 0.5 s of cues: neuron-major table reads, the
// limit with every earlier accrual rescaled at each limiting cue.
void BM_StraightforwardPeer(benchmark::State& state) {
    const double seconds = 0.5;
    const Workload& d = workload(seconds);
    std::vector<float> L(kNeurons), R(kNeurons), accL(size_t(d.rows)), accR(size_t(d.rows));
    for (auto _ : state) {
        for (int64_t c = 0; c < kChannels; ++c) {
            std::fill(L.begin(), L.end(), 0.0f);
            std::fill(R.begin(), R.end(), 0.0f);
            const int64_t n = int64_t(d.ns[c]);
            for (int64_t k = 0; k < n; ++k) {
                const float v = d.ipds[c * d.rows + k];
                const int64_t bl = neuronBin(v, -1.25f, 0.005f, kBins), br = neuronBin(-v, -1.25f, 0.005f, kBins);
                for (int64_t j = 0; j < kNeurons; ++j) {
                    L[j] += d.curves[j * kBins + bl];
                    R[j] += d.curves[j * kBins + br];
                }
                const float m = std::max(*std::max_element(L.begin(), L.end()), *std::max_element(R.begin(), R.end()));
                const float s = 40 / m;
                if (s < 1) {
                    for (int64_t j = 0; j < kNeurons; ++j) L[j] *= s, R[j] *= s;
                    for (int64_t i = 0; i < k; ++i) accL[i] *= s, accR[i] *= s;
                }
                accL[k] = accR[k] = 40;
            }
        }
        benchmark::DoNotOptimize(accL.data());
    }
    state.counters["updates/s"] =
        benchmark::Counter(d.cues * kNeurons * 2 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StraightforwardPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine's rate for act += row * w over 501 floats from an L1-resident
// table, two populations per cue, with no binning, limit or bookkeeping.
__attribute__((target("avx2,fma"))) void axpyRows(float* L, float* R, const float* table, const int* bins,
                                                  int64_t cues) {
    for (int64_t k = 0; k < cues; ++k) {
        const float* a = table + bins[k] * kNeurons;
        const float* b = table + bins[(k + 1) % cues] * kNeurons;
        for (int64_t j = 0; j < kNeurons; ++j) {
            L[j] += a[j];
            R[j] += b[j];
        }
    }
}

void BM_MachineAxpyLimit(benchmark::State& state) {
    constexpr int64_t kRows = 8;   // 16 KB of table: stays in L1
    std::vector<float> table(size_t(kRows * kNeurons), 0.5f), L(kNeurons), R(kNeurons);
    std::vector<int> bins(100000);
    std::mt19937 gen(1);
    for (auto& b : bins) b = int(gen() % kRows);
    for (auto _ : state) {
        axpyRows(L.data(), R.data(), table.data(), bins.data(), int64_t(bins.size()));
        benchmark::DoNotOptimize(L.data());
    }
    state.counters["updates/s"] =
        benchmark::Counter(double(bins.size()) * kNeurons * 2 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineAxpyLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over time: every cue writes a row of N floats into each of four images per
// channel (maximal and half-maximal, left and right), so the run is bound by
// memory writes. 0.5 s of cues (1.2 GB of images); state.range(0): threads.
void BM_ActivityOverTime(benchmark::State& state) {
    const double seconds = 0.5;
    const Workload& d = workload(seconds);
    orvo::setParallelThreads(int(state.range(0)));
    std::vector<float> times(kChannels);
    ActOT o;
    o.in = record(d, times);
    std::vector<std::vector<float>> images[4];
    std::vector<float*> pointers[4];
    double bytes = 0;
    for (int i = 0; i < 4; ++i) {
        images[i].resize(kChannels);
        pointers[i].resize(kChannels);
        for (int64_t c = 0; c < kChannels; ++c) {
            images[i][c].assign(size_t(d.ns[c]) * kNeurons, 0.0f);
            pointers[i][c] = images[i][c].data();
            bytes += double(images[i][c].size()) * sizeof(float);
        }
    }
    o.maxLeft = pointers[0].data(), o.maxRight = pointers[1].data();
    o.halfmaxLeft = pointers[2].data(), o.halfmaxRight = pointers[3].data();
    std::vector<int64_t> order(kChannels);
    for (int64_t c = 0; c < kChannels; ++c) order[c] = kChannels - 1 - c;
    for (auto _ : state) {
        orvo::parallelFor(kChannels, [&](int64_t i) { doOverTimeActivities(order[i], o); });
        benchmark::DoNotOptimize(pointers[0][0]);
    }
    state.counters["threads"] = orvo::parallelThreads();
    orvo::setParallelThreads(0);
    state.counters["bytes/s"] = benchmark::Counter(bytes * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ActivityOverTime)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine's memory-write rate in the same run: filling 1.2 GB already
// touched, in blocks over the parallel loop; state.range(0): threads.
void BM_MachineWriteLimit(benchmark::State& state) {
    constexpr int64_t kFloats = 300'000'000, kBlocks = 256;
    static std::vector<float> buffer(kFloats, 1.0f);
    orvo::setParallelThreads(int(state.range(0)));
    float value = 0;
    for (auto _ : state) {
        value += 1;
        orvo::parallelFor(kBlocks, [&](int64_t b) {
            const int64_t first = b * (kFloats / kBlocks);
            std::fill(buffer.begin() + first, buffer.begin() + first + kFloats / kBlocks, value);
        });
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["threads"] = orvo::parallelThreads();
    orvo::setParallelThreads(0);
    state.counters["bytes/s"] =
        benchmark::Counter(double(kFloats) * sizeof(float) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MachineWriteLimit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
