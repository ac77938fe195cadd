#include "stats/weighted_sets.h"

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "frame/destination_plan.h"
#include "frame/wave_helpers.h"

namespace orvo {

void doWeightedSetStats(const float* values, const float* weights, const float* weights2, int64_t n,
                        int64_t stride, float* out, int64_t outStride) {
    WeightedMoments m;
    for (int64_t i = n - 1; i >= 0; --i) {
        const float v = values[i * stride];
        if (std::isnan(v)) continue;
        double w = 1;
        if (weights) w = weights2 ? 0.5 * (double(weights[i * stride]) + weights2[i * stride]) : weights[i * stride];
        if (!std::isfinite(w) || std::fabs(w) < std::numeric_limits<double>::min()) continue;
        m.add(v, w);
    }
    if (m.n == 0) return;
    out[0] = float(m.mean);
    out[outStride] = float(m.sampleSD());
    out[2 * outStride] = float(m.n);
}

int checkDataRange(double dataMin, double dataMax) {
    const float span = float(dataMax) - float(dataMin);
    return span != 0 && std::isfinite(span) ? 0 : NUMBER_OUT_OF_RANGE;
}

namespace {

int checkWeights(const InputWave& in, const InputWave& w) {
    if (w.chunks() > 1) return ORVO_UNSUPPORTED_DIMENSION;
    if (w.rows() != in.rows() || w.columns() != in.columns()) return kWaveDimensionsDiffer;
    if (w.layers() == in.layers() || (w.layers() == 2 && in.layers() < 2)) return 0;
    return ORVO_WEIGHTS_DIMS_INPUT;
}

}  // namespace

int runWeightedSets(const WeightedSetsCall& call) {
    // Input checks.
    InputWave in;
    if (int err = getInputWave(call.input, NT_FP32, in)) return err;
    if (in.chunks() > 1) return ORVO_UNSUPPORTED_DIMENSION;
    InputWave w;
    if (call.weightsGiven) {
        if (int err = getInputWave(call.weights, NT_FP32, w)) return err;
        if (int err = checkWeights(in, w)) return err;
    }
    if (!call.statsEncountered) return 0;

    // The output: sets x 3 columns x layers, NaN where a set counts nothing.
    // It may replace the input or the weights: they are read from copies
    // then, and the scaling and units it takes are read before it is made.
    const int64_t R = in.rows(), C = in.columns(), L = in.layers();
    const int64_t sets = call.perColumn ? C : R;
    DestinationPlan plan(call.operationName);
    PlannedDest& out = plan.add(true, destFlag(call.statsEncountered, *call.stats, call.statsParamSet),
                                call.defaultName);
    out.sized(sets, 3, L > 1 ? L : 0).filled(DestFill::NaN);
    // The output's rows follow the input dimension its sets run along.
    const int along = call.perColumn ? 1 : 0;
    double delta = 1, offset = 0;
    if (int err = MDGetWaveScaling(in.wave, along, &delta, &offset)) return err;
    char rowUnits[MAX_UNIT_CHARS + 1] = {}, columnUnits[MAX_UNIT_CHARS + 1] = {};
    if (MDGetWaveUnits(in.wave, along, rowUnits) || MDGetWaveUnits(in.wave, 1, columnUnits)) return UNITS_ERR;
    const float* values = nullptr;
    const float* weights = nullptr;
    if (int err = plan.input(in.wave, &values)) return err;
    if (call.weightsGiven)
        if (int err = plan.input(w.wave, &weights)) return err;
    if (int err = plan.make()) return err;
    if (int err = setDimScaling(out.wave(), 0, delta, offset)) return err;
    if (setUnits(out.wave(), 0, rowUnits) || setUnits(out.wave(), 1, columnUnits)) return UNITS_ERR;

    // Normalised weights are a copy.
    std::vector<float> normalised;
    if (call.weightsGiven && (call.normalise01 || call.normaliseRange)) {
        const int64_t points = R * C * w.layers();
        normalised.assign(weights, weights + points);
        if (call.normaliseRange) {
            Normalize_MinMax_f(normalised.data(), points, 1, call.dataMin, call.dataMax);
        } else {
            for (int64_t col = 0; col < C * w.layers(); ++col) Normalize_01_f(normalised.data() + col * R, R, 1);
        }
        weights = normalised.data();
    }

    // One task per set of every layer.
    const bool averaged = call.weightsGiven && w.layers() == 2 && L < 2;
    float* stats = out.data<float>();
    parallelFor(sets * L, [&](int64_t t) {
        const int64_t layer = t / sets, set = t % sets;
        const int64_t start = layer * R * C + (call.perColumn ? set * R : set);
        const int64_t n = call.perColumn ? R : C, stride = call.perColumn ? 1 : R;
        const float* w1 = weights ? weights + start : nullptr;
        const float* w2 = averaged ? weights + R * C + start : nullptr;
        doWeightedSetStats(values + start, w1, w2, n, stride, stats + layer * sets * 3 + set, sets);
    });
    return plan.finish();
}

}  // namespace orvo
