// Spline and interpolation costs. The figures that matter are ratios within
// one run: a short-window spline per cue (the carrier-cue kernels fit one of
// 7 or 9 knots per cue), and the three ways of evaluating many points over
// one long array (rebuild per point, one build, sliding window).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "numeric/interpolation.h"

namespace {

struct Data {
    std::vector<float> x, y, q;
};

// n ascending knots with jittered spacing, m ascending queries inside them.
Data makeData(int64_t n, int64_t m) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> gap(0.5f, 1.5f), value(-1.0f, 1.0f);
    Data d;
    float x = 0.0f;
    for (int64_t i = 0; i < n; ++i) {
        d.x.push_back(x);
        d.y.push_back(value(gen));
        x += gap(gen);
    }
    const float span = d.x.back() - d.x.front();
    for (int64_t k = 0; k < m; ++k) d.q.push_back(d.x.front() + span * float(k) / float(m));
    return d;
}

void BM_SplineAtX_ShortWindow(benchmark::State& state) {
    const Data d = makeData(state.range(0), 64);
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvo::cubic_spline_at_X(d.x.data(), d.y.data(), state.range(0), d.q[k], false));
        k = (k + 1) & 63;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplineAtX_ShortWindow)->Arg(7)->Arg(9);

constexpr int64_t kKnots = 2000, kQueries = 2000;

void BM_ManyPoints_RebuildPerPoint(benchmark::State& state) {
    const Data d = makeData(kKnots, kQueries);
    std::vector<float> out(kQueries);
    for (auto _ : state) {
        for (int64_t k = 0; k < kQueries; ++k)
            out[size_t(k)] = orvo::cubic_spline_at_X(d.x.data(), d.y.data(), kKnots, d.q[size_t(k)], false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ManyPoints_RebuildPerPoint);

void BM_ManyPoints_OneBuild(benchmark::State& state) {
    const Data d = makeData(kKnots, kQueries);
    std::vector<float> out(kQueries);
    for (auto _ : state) {
        orvo::cubic_spline_aross_multipleXs(d.x.data(), d.y.data(), kKnots, d.q.data(), out.data(), kQueries, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ManyPoints_OneBuild);

void BM_ManyPoints_SlidingWindow8(benchmark::State& state) {
    Data d = makeData(kKnots, kQueries);
    std::vector<float> out(kQueries);
    for (auto _ : state) {
        orvo::cubic_spline_Segmented(d.x.data(), d.y.data(), kKnots, d.q.data(), out.data(), kQueries, 8, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_ManyPoints_SlidingWindow8);

// Explicit-X linear and quadratic resampling: the interval search is a
// linear scan, so the cost per output grows with the knot count.
void BM_LinearExplicitX(benchmark::State& state) {
    const int64_t n = state.range(0);
    const Data d = makeData(n, 1);
    const int64_t m = 4096;
    const double delta = (d.x.back() - d.x.front()) / double(m);
    std::vector<float> out(m);
    for (auto _ : state) {
        for (int64_t k = 0; k < m; ++k)
            out[size_t(k)] = orvo::LinearInterpolation_MonotonicXVals(k, d.y.data(), d.x.data(), n, delta, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * m);
}
BENCHMARK(BM_LinearExplicitX)->Arg(32)->Arg(512);

void BM_QuadraticUniform(benchmark::State& state) {
    const Data d = makeData(4096, 1);
    const int64_t m = 8192;
    std::vector<float> out(m);
    for (auto _ : state) {
        for (int64_t k = 0; k < m; ++k)
            out[size_t(k)] = orvo::QuadraticInterpolation_XScaled(k, d.y.data(), 4096, 0.0f, 1.0, 0.5);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * m);
}
BENCHMARK(BM_QuadraticUniform);

}  // namespace

BENCHMARK_MAIN();
