/*
 * Checks and gathers the input of the cue kernels and sizes their output lists. getCueInput
 * validates one time signal, or two one-column signals against each other, and leaves a CueInput
 * whose samples point at the wave's data or at a joined copy it owns. The budget functions turn
 * highest frequency, sample rate and rows into list lengths, all through getCyclesInRows. Further
 * helpers order columns for parallel work, keep outputs off inputs, and trim waves or copy their
 * units.
 */
#include "cues/cue_frame.h"

#include <algorithm>
#include <cmath>

namespace orvo {

int requireCueTimeDomain(const InputWave& info) {
    return std::isfinite(info.delta) && info.delta > 0.0 && info.delta < 1.0 ? 0 : ORVO_BAD_X_SCALING;
}

double getHighestFiniteFrequency(const double* cfs, int64_t n) {
    double F = 0.0;
    for (int64_t i = 0; i < n; ++i)
        if (std::isfinite(cfs[i]) && cfs[i] > F) F = cfs[i];
    return F;
}

std::vector<int64_t> highestFrequencyFirst(const double* cfs, int64_t channels, int64_t columns) {
    std::vector<int64_t> order(static_cast<size_t>(columns));
    for (int64_t c = 0; c < columns; ++c) order[static_cast<size_t>(c)] = c;
    auto frequency = [&](int64_t c) {
        const double f = cfs[c % channels];
        // One fixed low value for NaN keeps the comparison below a strict weak ordering, which the
        // sort requires.
        return std::isfinite(f) ? f : -INFINITY;
    };
    // With 2 channels of 100 and 200 Hz and 4 columns, the order is 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return frequency(a) > frequency(b); });
    return order;
}

double getCyclesInRows(double F, float sampleRate, int64_t rows) {
    // At 48000 Hz over 4800 rows the divisor is 10, so F = 1000.7 gives 1000 / 10 = 100 cycles; F
    // below 1 gives 0.
    const float m = std::trunc(static_cast<float>(F)) / (sampleRate / static_cast<float>(rows));
    return static_cast<double>(m);
}

namespace {

// trunc(v) as a count, limited to 0 .. cap before the conversion (NaN is 0):
// a centre frequency or row count far out of range gives no integer overflow.
int64_t truncatedCount(double v, int64_t cap) {
    const double t = std::trunc(v);
    if (!(t > 0)) return 0;
    return t < static_cast<double>(cap) ? static_cast<int64_t>(t) : cap;
}

// No list holds more entries than the signal has samples (and its two ends).
int64_t budgetCap(int64_t rows) { return std::max<int64_t>(rows, 0) + 2; }

}  // namespace

int64_t getEnvelopeRowBudget(double F, float sampleRate, int64_t rows) {
    const double m = getCyclesInRows(F, sampleRate, rows);
    const int64_t a = truncatedCount(2.2 * m, budgetCap(rows));
    // The 400 is compared with the 2.2 budget, not with the signal's rows: m = 100 gives 220, so
    // 300 is used instead, while m = 200 gives 440, which stands (the cap permitting).
    const int64_t n = a >= 400 ? a : truncatedCount(3.0 * m, budgetCap(rows));
    return std::max<int64_t>(n, 2);
}

int64_t getCrossingCapacity(double F, float sampleRate, int64_t rows) {
    const double m = getCyclesInRows(F, sampleRate, rows);
    return std::max<int64_t>(truncatedCount(3.0 * m, budgetCap(rows)), 2);
}

int getCueInput(WaveRange& input, bool haveSecond, WaveRange* input2, CueInput& in) {
    in.first = input.waveH;
    if (int err = getInputWave(input.waveH, NT_FP32, in.info)) return err;
    if (int err = requireCueTimeDomain(in.info)) return err;
    if (int err = getRowRange(input, in.range)) return err;
    float* data = nullptr;
    if (int err = getWaveData(input.waveH, &data)) return err;
    in.samples = data;
    if (!haveSecond) return 0;

    InputWave info2;
    in.second = input2->waveH;
    if (int err = getInputWave(input2->waveH, NT_FP32, info2)) return err;
    if (info2.rows() != in.info.rows()) return ORVO_ROWS_MISMATCH;
    // Both waves of a pair must be one-dimensional; a matrix is refused even when it has a single
    // column.
    if (info2.numDims != in.info.numDims || in.info.dims[1] > 0 || info2.dims[1] > 0)
        return ORVO_DIMENSION_MISMATCH;
    if (int err = requireCueTimeDomain(info2)) return err;
    if (info2.delta != in.info.delta || info2.offset != in.info.offset) return ORVO_ROW_SCALING_MISMATCH;
    RowRange range2;
    if (int err = getRowRange(*input2, range2)) return err;
    // A range given only on the second input takes effect for both; without one, the first input's
    // range stays as read.
    if (range2.specified) {
        if (in.range.specified && (range2.first != in.range.first || range2.last != in.range.last))
            return ORVO_ROWS_MISMATCH;
        in.range = range2;
    }
    float* data2 = nullptr;
    if (int err = getWaveData(input2->waveH, &data2)) return err;
    const CountInt rows = in.info.rows();
    in.joined.resize(static_cast<size_t>(2 * rows));
    std::copy(data, data + rows, in.joined.begin());
    std::copy(data2, data2 + rows, in.joined.begin() + rows);
    // samples now points into this object's own vector, so a copied CueInput would still refer to
    // the original's buffer.
    in.samples = in.joined.data();
    // The joined signal has two columns.
    in.info.numDims = 2;
    in.info.dims[1] = 2;
    return 0;
}

int refuseDestinationsOnInputs(const char* operationName, std::initializer_list<const DestWave*> dests,
                               std::initializer_list<waveHndl> inputs) {
    for (const DestWave* d : dests) {
        if (!d) continue;
        for (waveHndl w : inputs) {
            if (!destLandsOn(*d, w)) continue;
            notice("%s: a destination may not replace an input, %s\r", operationName, d->name);
            return ORVO_EXCLUSIVE_FLAGS;
        }
    }
    return 0;
}

int shortenRows(waveHndl wave, int64_t rows, int64_t kept) {
    if (kept >= rows || kept < 0) return 0;
    int numDims = 0;
    CountInt dims[MAX_DIMENSIONS + 1] = {};
    if (int err = MDGetWaveDimensions(wave, &numDims, dims)) return err;
    float* data = nullptr;
    if (int err = getWaveData(wave, &data)) return err;
    const CountInt columns = WavePoints(wave) / std::max<CountInt>(rows, 1);
    // Column 0 is already in place. The order must be ascending, as a column may land on its
    // predecessor's old rows: with rows 5 and kept 3, column 1 moves from 5..7 to 3..5, then
    // column 2 from 10..12 to 6..8.
    for (CountInt c = 1; c < columns; ++c) std::copy(data + c * rows, data + c * rows + kept, data + c * kept);
    // A size of -1 leaves that dimension alone; dimensions the wave does not have are passed as 0.
    CountInt sizes[MAX_DIMENSIONS + 1] = {kept, -1, -1, -1, 0};
    for (int d = numDims; d < MAX_DIMENSIONS; ++d) sizes[d] = 0;
    return MDChangeWave(wave, -1, sizes);
}

int copyRowAndColumnUnits(waveHndl from, waveHndl to) {
    for (int d = 0; d < 2; ++d) {
        char units[MAX_UNIT_CHARS + 1] = {};
        if (int err = MDGetWaveUnits(from, d, units)) return err;
        if (int err = setUnits(to, d, units)) return err;
    }
    return 0;
}

}  // namespace orvo
