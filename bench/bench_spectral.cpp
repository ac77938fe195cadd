// The spectral operations as whole commands through the host, on the
// workloads of bench/spectral_vs_scipy.py, which times the numpy/scipy peers
// in the same run and prints the ratios. Each benchmark makes its input
// waves once (Gaussian noise) and times the command alone, all cores unless
// the name says otherwise.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frame/host_interface.h"
#include "frame/plugin.h"
#include "host/host_api.h"
#include "numeric/parallel.h"

namespace {

void fillNoise(orvo::Host& host, const std::string& name, unsigned seed) {
    waveHndl w = host.wave(name);
    const CountInt n = WavePoints(w);
    std::mt19937 gen(seed);
    std::normal_distribution<float> d;
    float* v = static_cast<float*>(WaveData(w));
    for (CountInt i = 0; i < n; ++i) v[i] = d(gen);
}

// A host with the plug-in and the given setup commands; the waves listed are
// filled with noise.
std::unique_ptr<orvo::Host> makeHost(const std::string& setup, std::initializer_list<const char*> noise) {
    auto host = std::make_unique<orvo::Host>();
    host->load(OrvoModule());
    host->execute(setup);
    unsigned seed = 1;
    for (const char* name : noise) fillNoise(*host, name, seed++);
    return host;
}

void timeCommand(benchmark::State& state, orvo::Host& host, const std::string& command, const std::string& reset = "") {
    for (auto _ : state) {
        if (!reset.empty()) {
            state.PauseTiming();
            host.execute(reset);
            state.ResumeTiming();
        }
        if (host.execute(command) != 0) {
            state.SkipWithError(("command failed: " + host.lastError()).c_str());
            break;
        }
    }
}

void BM_SpectrumColumns(benchmark::State& state) {
    orvo::setParallelThreads(int(state.range(0)));
    auto host = makeHost("Make/N=(480000, 64) sig; SetScale/P x 0, 1/48000, \"s\", sig", {"sig"});
    timeCommand(state, *host, "Orvo_DFTSpectrum/MAG=m sig");
    orvo::setParallelThreads(0);
}
BENCHMARK(BM_SpectrumColumns)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpectrumFrames(benchmark::State& state) {
    auto host = makeHost("Make/N=(480000, 2) sig; SetScale/P x 0, 1/48000, \"s\", sig", {"sig"});
    timeCommand(state, *host, "Orvo_DFTSpectrum/F={4096, 2048}/MAG=m/PHI=ph sig");
}
BENCHMARK(BM_SpectrumFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OctaveSmooth(benchmark::State& state) {
    auto host = makeHost("Make/N=(245760, 8) spec; SetScale/P x 0, 0.09765625, \"Hz\", spec", {"spec"});
    timeCommand(state, *host, "Orvo_OctaveSmooth/DEST=sm 3, spec");
}
BENCHMARK(BM_OctaveSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScaleShift(benchmark::State& state) {
    // A mode-1 magnitude curve of 200 points and a mode-0 phase curve.
    auto host = makeHost("Make/N=480000 sig; SetScale/P x 0, 1/48000, \"s\", sig;"
                         "Make/N=200 g = 1 + 0.5 * sin(p / 10); SetScale/P x 0, 24000/199, \"Hz\", g;"
                         "Make/N=245760 ph = 1e-4 * p",
                         {"sig"});
    timeCommand(state, *host, "Orvo_DFTScaleShift/MAG={g, 0, 1}/PHI={ph} sig");
}
BENCHMARK(BM_ScaleShift)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Correlate(benchmark::State& state) {
    auto host = makeHost("Make/N=(48000, 64, 2) fb; SetScale/P x 0, 1/48000, \"s\", fb", {"fb"});
    timeCommand(state, *host, std::string("Orvo_Correlate/DEST=c/E=ex") + (state.range(0) ? "/ENV" : "") + " fb");
}
BENCHMARK(BM_Correlate)->ArgName("env")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convolve(benchmark::State& state) {
    const std::string kernelRows = std::to_string(state.range(0));
    auto host = makeHost("Make/N=(480000, 2) sig; Make/N=(" + kernelRows + ", 2) ir", {"sig", "ir"});
    timeCommand(state, *host, "Orvo_Convolve/DEST=out sig, ir");
}
BENCHMARK(BM_Convolve)->ArgName("kernel")->Arg(4800)->Arg(480000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
