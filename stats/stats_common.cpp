/*
 * Prepares what the statistics operations read and write. getStatsInput checks the source, range,
 * dimensions and weights and describes the data as sets; makeStatsRecord then provides storage for
 * the results, and finishStatsRecord labels and closes it. StatsSets translates a set number into
 * input and output offsets, so both sides depend on the same row or column mode. The inputs are
 * registered with the plan before its outputs are made, since an output may replace them.
 */
#include "stats/stats_common.h"

#include <algorithm>
#include <limits>

namespace orvo {

int getRangedFloatSource(WaveRange& source, RangedSource& src) {
    src = RangedSource{};
    if (int err = getInputWave(source.waveH, NT_FP32, src.wave)) return err;
    if (int err = getRowRange(source, src.range)) return err;
    return getWaveData(src.wave.wave, &src.data);
}

bool sameDimensions(const InputWave& a, const InputWave& b) {
    return a.rows() == b.rows() && a.columns() == b.columns() && a.layers() == b.layers() &&
           a.chunks() == b.chunks();
}

int getSourceWeights(waveHndl weights, const InputWave& source, bool allowTwoLayerMean,
                     SourceWeights& out) {
    out = SourceWeights{};
    InputWave w;
    if (int err = getInputWave(weights, NT_FP32, w)) return err;
    out.wave = w.wave;
    const float* data = nullptr;
    if (int err = getWaveData(w.wave, &data)) return err;
    if (sameDimensions(w, source)) {
        out.data = data;
        return 0;
    }
    const bool twoLayers = allowTwoLayerMean && source.layers() == 1 && source.chunks() == 1 &&
                           w.rows() == source.rows() && w.columns() == source.columns() &&
                           w.dims[2] == 2 && w.chunks() == 1;
    if (!twoLayers) return ORVO_WEIGHTS_DIMS_SOURCE;
    const int64_t plane = w.rows() * w.columns();
    out.averaged.resize(size_t(plane));
    // The second layer starts plane values after the first; weights 1 and 3 average to 2.
    for (int64_t i = 0; i < plane; ++i) out.averaged[size_t(i)] = 0.5f * (data[i] + data[plane + i]);
    // Points into out's own vector, so a copy of out would still refer to the original's buffer.
    out.data = out.averaged.data();
    return 0;
}

int keepInputs(DestinationPlan& plan, RangedSource& src, SourceWeights& weights) {
    if (int err = plan.input(src.wave.wave, &src.data)) return err;
    if (!weights.wave) return 0;
    // Averaged weights are scratch already.
    if (weights.data == weights.averaged.data()) return plan.input(weights.wave);
    // The plan is given the address of the pointer, so src and weights must stay in place until
    // the outputs are made.
    return plan.input(weights.wave, &weights.data);
}

StatsSlice StatsSets::slice(int64_t s, int64_t* base) const {
    if (!rowMode) {
        *base = 0;
        return columnSlice(rows, s, first, end);
    }
    *base = (s / rows) * rows * cols;
    return StatsSlice{rows, cols, s % rows, first, end, true};
}

int64_t StatsSets::at(int64_t s, int64_t k, int64_t J) const {
    if (!rowMode) return s * J + k;
    // For 3 rows and J = 5, set 4 is row 1 of plane 1, and its value k = 1 lands at 15 + 3 + 1 =
    // 19.
    return (s / rows) * rows * J + k * rows + s % rows;
}

int getStatsInput(WaveRange& source, bool rowMode, int weightsGiven, waveHndl weights,
                  StatsInput& in) {
    in = StatsInput{};
    if (int err = getRangedFloatSource(source, in.source)) return err;
    const InputWave& w = in.source.wave;
    if (!rowMode && w.rows() < 3) return ORVO_TOO_FEW_ROWS;
    if (rowMode && w.columns() < 3) return ORVO_TOO_FEW_COLUMNS;
    if (rowMode && w.rows() < 1) return WAVE_HAS_NO_POINTS;
    in.sets = StatsSets{w.rows(), w.columns(), w.layers() * w.chunks(),
                        in.source.range.first, in.source.range.last + 1, rowMode};
    if (!weightsGiven) return 0;
    in.weighted = true;
    return getSourceWeights(weights, w, true, in.weights);
}

int makeStatsRecord(const char* operationName, bool makeWave, int wEncountered, const DataFolderAndName& wSpec,
                    int wParamSet, const char* defaultName, StatsInput& in, int64_t J, StatsRecord& rec) {
    rec.plan = std::make_unique<DestinationPlan>(operationName);
    rec.memory.clear();
    rec.data = nullptr;
    if (!makeWave) {
        rec.out = nullptr;
        // Room for a single set: in row mode StatsSets::at steps by the row count, so these J
        // values suffice only for a source of one row.
        rec.memory.assign(size_t(J), std::numeric_limits<float>::quiet_NaN());
        rec.data = rec.memory.data();
        return 0;
    }
    const InputWave& w = in.source.wave;
    rec.out = &rec.plan->add(true, destFlag(wEncountered, wSpec, wParamSet), defaultName);
    if (in.sets.rowMode)
        rec.out->sized(w.rows(), J, w.dims[2], w.dims[3]);
    else
        rec.out->sized(J, w.dims[1], w.dims[2], w.dims[3]);
    rec.out->filled(DestFill::NaN);
    if (int err = keepInputs(*rec.plan, in.source, in.weights)) return err;
    // The row and column scalings of row mode, read before the record can
    // replace the source.
    double delta[2] = {1, 1}, offset[2] = {0, 0};
    if (in.sets.rowMode)
        for (int d = 0; d < 2; ++d)
            if (int err = MDGetWaveScaling(w.wave, d, &delta[d], &offset[d])) return err;
    if (int err = rec.plan->make()) return err;
    rec.data = rec.out->data<float>();
    if (!in.sets.rowMode) return 0;
    for (int d = 0; d < 2; ++d)
        if (int err = setDimScaling(rec.out->wave(), d, delta[d], offset[d])) return err;
    return 0;
}

int finishStatsRecord(const StatsRecord& rec, bool rowMode, std::initializer_list<const char*> labels) {
    if (!rec.out) return 0;
    IndexInt k = 0;
    for (const char* label : labels) {
        if (label)
            if (int err = MDSetDimensionLabel(rec.out->wave(), rowMode ? 1 : 0, k, label)) return err;
        // A null label still uses up its index, so later labels stay with their entries.
        ++k;
    }
    return rec.plan->finish();
}

int errorBarLayout(int encountered, int paramSet, double n) {
    if (!encountered) return 0;
    if (!paramSet) return 1;
    // The negated test catches NaN and infinities as well as values too large for an int: NaN and
    // large negatives give 0, large positives 1000000000, while 2.7 goes on to be truncated to 2.
    if (!(std::fabs(n) < 1e9)) return n > 0 ? 1000000000 : 0;
    return int(std::trunc(n));
}

}  // namespace orvo
