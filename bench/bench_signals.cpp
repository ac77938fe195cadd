// The signal operations as whole commands through the host, on the
// workloads of bench/signals_vs_numpy.py, which times the numpy/scipy peers
// in the same run and prints the ratios. 10 s at 48 kHz unless the name
// says otherwise; all cores.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "frame/plugin.h"
#include "host/host_api.h"

namespace {

// Times `command` in a host with the plug-in, after `setup` ran once.
void timeSignalCommand(benchmark::State& state, const std::string& setup, const std::string& command) {
    auto host = std::make_unique<orvo::Host>();
    host->load(OrvoModule());
    if (!setup.empty() && host->execute(setup) != 0) {
        state.SkipWithError(("setup failed: " + host->lastError()).c_str());
        return;
    }
    for (auto _ : state) {
        if (host->execute(command) != 0) {
            state.SkipWithError(("command failed: " + host->lastError()).c_str());
            break;
        }
    }
}

void BM_GaussianTime(benchmark::State& s) { timeSignalCommand(s, "", "Orvo_SignalGaussian/SEC=10/DB=70/NS=1 48000, g"); }
void BM_GaussianDFT(benchmark::State& s) {
    timeSignalCommand(s, "", "Orvo_SignalGaussian/SEC=10/DB=70/NS=1/DFT={1} 48000, g");
}
void BM_Binaural(benchmark::State& s) {
    timeSignalCommand(s, "", "Orvo_SignalBinaural/SEC=10/DB=70/NS={1, 2, 3}/IND={0.5}/ITD={0.5, 1}/ILD={6} 48000, b");
}
// The same with the ILD read from a 1000-point table through the
// log-frequency spline.
void BM_BinauralSpline(benchmark::State& s) {
    timeSignalCommand(s,
                      "Make/N=1000 ildV = 6 + sin(p / 50); Make/N=1000 ildF = 10 + p * 24",
                      "Orvo_SignalBinaural/SEC=10/DB=70/NS={1, 2, 3}/IND={0.5}/ITD={0.5, 1}/ILD={2, 0, ildV, ildF} 48000, b");
}
void BM_Sweep(benchmark::State& s) { timeSignalCommand(s, "", "Orvo_SignalSweep/SEC=10 48000, 20, 20000, sw"); }
// Two columns of 480000 rows, modulated again each time.
void BM_AM(benchmark::State& s) {
    timeSignalCommand(s, "Make/N=(480000, 2) w = 1; SetScale/P x 0, 1/48000, \"s\", w", "Orvo_SignalAM/D=0.001 w");
}
void BM_MLS(benchmark::State& s) { timeSignalCommand(s, "", "Orvo_MLS/C=0 18, mls"); }
void BM_Golay(benchmark::State& s) { timeSignalCommand(s, "", "Orvo_GolayCodes 20, ga, gb"); }

BENCHMARK(BM_GaussianTime)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianDFT)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Binaural)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BinauralSpline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sweep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AM)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MLS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Golay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
