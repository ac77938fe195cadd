// The real-DFT layer against raw FFTW on the same sizes, setup included in
// both (the kernels make their setups per call; the layer keeps plans between
// setups, so after the first call its setup is a registry lookup while raw
// FFTW plans every time), and the DFT kernels built on it. Compare each layer figure with its FFTW peer from the
// same run:
//   Setup+exec:  BM_LayerRealForward      vs BM_FFTWRealForward (out of place)
//                                            and BM_FFTWRealForwardInPlace
//   exec only:   BM_LayerRealForwardExec  vs BM_FFTWRealForwardExec
//   setup alone: BM_LayerSetupRepeated    vs BM_LayerSetupWhileAlive
//   kernels:     BM_ConvolveDFT           vs BM_FFTWConvolve (two r2c, one c2r)
//                BM_getInverseDFT         vs BM_FFTWRealInverse
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "numeric/dft_kernels.h"
#include "numeric/parallel.h"
#include "numeric/vdsp.h"

using namespace orvo;

namespace {

std::vector<float> noise(int64_t n) {
    std::mt19937 gen(1);
    std::normal_distribution<float> d;
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = d(gen);
    return v;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {int64_t(16384), int64_t(65536), int64_t(491520), int64_t(15) << 20}) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

void setBytes(benchmark::State& state, int64_t n) { state.SetItemsProcessed(int64_t(state.iterations()) * n); }

// ---------------------------------------------------------------------------
// Forward real DFT, setup made and destroyed every call.

void BM_LayerRealForward(benchmark::State& state) {
    const int64_t n = state.range(0), half = n / 2;
    const auto x = noise(n);
    std::vector<float> re(static_cast<size_t>(half)), im(static_cast<size_t>(half));
    for (auto _ : state) {
        ctoz(x.data(), SplitComplex{re.data(), im.data()}, half);
        DFTSetup* s = dftSetupCreateReal(n, kDFTForward);
        dftExecute(s, re.data(), im.data(), re.data(), im.data());
        dftSetupDestroy(s);
        benchmark::DoNotOptimize(re.data());
    }
    setBytes(state, n);
}

void BM_FFTWRealForward(benchmark::State& state) {
    const int64_t n = state.range(0);
    const auto x = noise(n);
    float* in = fftwf_alloc_real(size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(size_t(n / 2 + 1));
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), in);
        fftwf_plan p = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
        fftwf_execute(p);
        fftwf_destroy_plan(p);
        benchmark::DoNotOptimize(out);
    }
    fftwf_free(in);
    fftwf_free(out);
    setBytes(state, n);
}

// The same with FFTW's in-place layout, which its estimating planner serves
// with other algorithms (slower to plan, faster to run at the largest sizes).
void BM_FFTWRealForwardInPlace(benchmark::State& state) {
    const int64_t n = state.range(0);
    const auto x = noise(n);
    float* buf = fftwf_alloc_real(size_t(n + 2));
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), buf);
        fftwf_plan p = fftwf_plan_dft_r2c_1d(int(n), buf, reinterpret_cast<fftwf_complex*>(buf), FFTW_ESTIMATE);
        fftwf_execute(p);
        fftwf_destroy_plan(p);
        benchmark::DoNotOptimize(buf);
    }
    fftwf_free(buf);
    setBytes(state, n);
}

// ---------------------------------------------------------------------------
// Forward real DFT with the setup (plan) held: the layer's packing and
// scratch cost alone.

void BM_LayerRealForwardExec(benchmark::State& state) {
    const int64_t n = state.range(0), half = n / 2;
    const auto x = noise(n);
    std::vector<float> re(static_cast<size_t>(half)), im(static_cast<size_t>(half));
    DFTSetupPtr s(dftSetupCreateReal(n, kDFTForward));
    for (auto _ : state) {
        ctoz(x.data(), SplitComplex{re.data(), im.data()}, half);
        dftExecute(s.get(), re.data(), im.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
    setBytes(state, n);
}

void BM_FFTWRealForwardExec(benchmark::State& state) {
    const int64_t n = state.range(0);
    const auto x = noise(n);
    float* in = fftwf_alloc_real(size_t(n));
    fftwf_complex* out = fftwf_alloc_complex(size_t(n / 2 + 1));
    fftwf_plan p = fftwf_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), in);
        fftwf_execute(p);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
    setBytes(state, n);
}

// ---------------------------------------------------------------------------
// Setup cost alone: made and destroyed again and again (FFTW's wisdom makes
// the planner's search cheap, the twiddle factors are recomputed each time),
// and made while another setup of the same length is alive (shared plan).

void BM_LayerSetupRepeated(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        DFTSetup* s = dftSetupCreateReal(n, kDFTForward);
        benchmark::DoNotOptimize(s);
        dftSetupDestroy(s);
    }
}

void BM_LayerSetupWhileAlive(benchmark::State& state) {
    const int64_t n = state.range(0);
    DFTSetupPtr held(dftSetupCreateReal(n, kDFTForward));
    for (auto _ : state) {
        DFTSetup* s = dftSetupCreateReal(n, kDFTForward);
        benchmark::DoNotOptimize(s);
        dftSetupDestroy(s);
    }
}

// ---------------------------------------------------------------------------
// Inverse from a polar half-spectrum, and its raw peer (plan + c2r).

void BM_getInverseDFT(benchmark::State& state) {
    const int64_t n = state.range(0), half = n / 2;
    std::vector<float> mag0(static_cast<size_t>(half)), phase0(static_cast<size_t>(half));
    getDFTMagPhasePolar_gnoise(mag0.data(), phase0.data(), n, 3, 1.0f);
    std::vector<float> mag(mag0.size()), phase(phase0.size()), out(static_cast<size_t>(n));
    for (auto _ : state) {
        mag = mag0;
        phase = phase0;
        getInverseDFT(mag.data(), phase.data(), n, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, n);
}

void BM_FFTWRealInverse(benchmark::State& state) {
    const int64_t n = state.range(0);
    const auto x = noise(n + 2);
    fftwf_complex* in = fftwf_alloc_complex(size_t(n / 2 + 1));
    float* out = fftwf_alloc_real(size_t(n));
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), reinterpret_cast<float*>(in));
        fftwf_plan p = fftwf_plan_dft_c2r_1d(int(n), in, out, FFTW_ESTIMATE);
        fftwf_execute(p);
        fftwf_destroy_plan(p);
        benchmark::DoNotOptimize(out);
    }
    fftwf_free(in);
    fftwf_free(out);
    setBytes(state, n);
}

// ---------------------------------------------------------------------------
// Column convolution with DFT length n (two columns of n/2 rows into n rows),
// and the raw peer doing the same transforms.

void BM_ConvolveDFT(benchmark::State& state) {
    const int64_t n = state.range(0), rows = n / 2;
    const auto a = noise(rows), b = noise(rows);
    std::vector<float> out(static_cast<size_t>(n));
    for (auto _ : state) {
        ConvolveDFT(0, a.data(), rows, b.data(), rows, out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, n);
}

void BM_FFTWConvolve(benchmark::State& state) {
    const int64_t n = state.range(0), rows = n / 2, bins = n / 2 + 1;
    const auto a = noise(rows), b = noise(rows);
    float* xa = fftwf_alloc_real(size_t(n));
    float* xb = fftwf_alloc_real(size_t(n));
    fftwf_complex* sa = fftwf_alloc_complex(size_t(bins));
    fftwf_complex* sb = fftwf_alloc_complex(size_t(bins));
    for (auto _ : state) {
        std::fill(xa, xa + n, 0.0f);
        std::fill(xb, xb + n, 0.0f);
        std::copy(a.begin(), a.end(), xa);
        std::copy(b.begin(), b.end(), xb);
        fftwf_plan f = fftwf_plan_dft_r2c_1d(int(n), xa, sa, FFTW_ESTIMATE);
        fftwf_plan i = fftwf_plan_dft_c2r_1d(int(n), sa, xa, FFTW_ESTIMATE);
        fftwf_execute_dft_r2c(f, xa, sa);
        fftwf_execute_dft_r2c(f, xb, sb);
        const float scale = 1.0f / float(n);
        for (int64_t k = 0; k < bins; ++k) {
            const float re = sa[k][0] * sb[k][0] - sa[k][1] * sb[k][1];
            const float im = sa[k][0] * sb[k][1] + sa[k][1] * sb[k][0];
            sa[k][0] = re * scale;
            sa[k][1] = im * scale;
        }
        fftwf_execute_dft_c2r(i, sa, xa);
        fftwf_destroy_plan(f);
        fftwf_destroy_plan(i);
        benchmark::DoNotOptimize(xa);
    }
    fftwf_free(xa);
    fftwf_free(xb);
    fftwf_free(sa);
    fftwf_free(sb);
    setBytes(state, n);
}

// ---------------------------------------------------------------------------
// 15 columns convolved in a parallel loop, each call making its own setups
// (as the Convolve operation does), against the same columns one by one.

void BM_ConvolveDFTColumns(benchmark::State& state) {
    const int64_t n = state.range(0), rows = n / 2, cols = 15;
    const bool parallel = state.range(1) != 0;
    const auto a = noise(rows * cols), b = noise(rows * cols);
    std::vector<float> out(static_cast<size_t>(n * cols));
    for (auto _ : state) {
        if (parallel)
            parallelFor(cols, [&](int64_t j) { ConvolveDFT(j, a.data(), rows, b.data(), rows, out.data(), n); });
        else
            for (int64_t j = 0; j < cols; ++j) ConvolveDFT(j, a.data(), rows, b.data(), rows, out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, n * cols);
}

}  // namespace

BENCHMARK(BM_LayerRealForward)->Apply(sizes);
BENCHMARK(BM_FFTWRealForward)->Apply(sizes);
BENCHMARK(BM_FFTWRealForwardInPlace)->Apply(sizes);
BENCHMARK(BM_LayerRealForwardExec)->Apply(sizes);
BENCHMARK(BM_FFTWRealForwardExec)->Apply(sizes);
BENCHMARK(BM_LayerSetupRepeated)->Apply(sizes);
BENCHMARK(BM_LayerSetupWhileAlive)->Apply(sizes);
BENCHMARK(BM_getInverseDFT)->Apply(sizes);
BENCHMARK(BM_FFTWRealInverse)->Apply(sizes);
BENCHMARK(BM_ConvolveDFT)->Apply(sizes);
BENCHMARK(BM_FFTWConvolve)->Apply(sizes);
BENCHMARK(BM_ConvolveDFTColumns)
    ->Args({65536, 0})
    ->Args({65536, 1})
    ->Args({491520, 0})
    ->Args({491520, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
