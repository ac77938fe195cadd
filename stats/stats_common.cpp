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
    for (int64_t i = 0; i < plane; ++i) out.averaged[size_t(i)] = 0.5f * (data[i] + data[plane + i]);
    out.data = out.averaged.data();
    return 0;
}

int keepInputsFrom(const DestWave& dest, RangedSource& src, SourceWeights& weights) {
    if (destLandsOn(dest, src.wave.wave) && src.data != src.copy.data())
        if (int err = copyInputData(src.wave.wave, src.copy, &src.data)) return err;
    // Averaged weights are scratch already.
    if (destLandsOn(dest, weights.wave) && weights.data != weights.averaged.data())
        if (int err = copyInputData(weights.wave, weights.averaged, &weights.data)) return err;
    return 0;
}

StatsSlice StatsSets::slice(int64_t s, int64_t* base) const {
    if (!rowMode) {
        *base = 0;
        return columnSlice(rows, s, first, last + 1);
    }
    *base = (s / rows) * rows * cols;
    return rowSlice(rows, cols, s % rows, first, last);
}

int64_t StatsSets::at(int64_t s, int64_t k, int64_t J) const {
    if (!rowMode) return s * J + k;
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
                        in.source.range.first, in.source.range.last, rowMode};
    if (!weightsGiven) return 0;
    in.weighted = true;
    return getSourceWeights(weights, w, true, in.weights);
}

namespace {

int makeStatsRecordWave(DestWave& dest, const StatsInput& in, int64_t J, float** data) {
    const InputWave& w = in.source.wave;
    *data = nullptr;
    // The row and column scalings of row mode, read before the record can
    // replace the source.
    double delta[2] = {1, 1}, offset[2] = {0, 0};
    if (in.sets.rowMode)
        for (int d = 0; d < 2; ++d)
            if (int err = MDGetWaveScaling(w.wave, d, &delta[d], &offset[d])) return err;
    int err = in.sets.rowMode ? makeDestWave(dest, kDestReplace, w.rows(), J, w.dims[2], w.dims[3], NT_FP32)
                              : makeDestWave(dest, kDestReplace, J, w.dims[1], w.dims[2], w.dims[3], NT_FP32);
    if (err) return err;
    if ((err = getWaveData(dest.wave, data))) return err;
    fillNaN(*data, J * in.sets.count());
    if (!in.sets.rowMode) return 0;
    for (int d = 0; d < 2; ++d)
        if ((err = setDimScaling(dest.wave, d, delta[d], offset[d]))) return err;
    return 0;
}

}  // namespace

int makeStatsRecord(bool makeWave, int wEncountered, const DataFolderAndName& wSpec, int wParamSet,
                    const char* defaultName, StatsInput& in, int64_t J, StatsRecord& rec) {
    rec.out = DestWave{};
    rec.memory.clear();
    rec.data = nullptr;
    if (!makeWave) {
        rec.memory.assign(size_t(J), std::numeric_limits<float>::quiet_NaN());
        rec.data = rec.memory.data();
        return 0;
    }
    DestContext dests;
    beginDestinations(dests, 0, nullptr);
    resolveDest(dests, wEncountered, wSpec, wParamSet, defaultName, rec.out);
    if (int err = keepInputsFrom(rec.out, in.source, in.weights)) return err;
    return makeStatsRecordWave(rec.out, in, J, &rec.data);
}

int finishStatsRecord(const StatsRecord& rec, bool rowMode, std::initializer_list<const char*> labels) {
    if (!rec.out.wave) return 0;
    IndexInt k = 0;
    for (const char* label : labels) {
        if (label)
            if (int err = MDSetDimensionLabel(rec.out.wave, rowMode ? 1 : 0, k, label)) return err;
        ++k;
    }
    return finishDest(rec.out);
}

int errorBarLayout(int encountered, int paramSet, double n) {
    if (!encountered) return 0;
    if (!paramSet) return 1;
    if (!(std::fabs(n) < 1e9)) return n > 0 ? 1000000000 : 0;
    return int(std::trunc(n));
}

}  // namespace orvo
