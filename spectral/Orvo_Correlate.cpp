// Orvo_Correlate: DFT cross-correlation of channel pairs (the two columns
// of a signal, the two layers of a filter-bank output, or the columns of two
// waves), optionally mean-free, normalised, delay-compensated and turned into
// Hilbert envelopes, with spline-refined extremes per pair and the pair
// average with its extremes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/dft_sizes.h"
#include "numeric/parallel.h"
#include "numeric/vdsp.h"
#include "spectral/correlation.h"

namespace {

using namespace orvo;

constexpr char kWarning[] = "Orvo_Correlate Warning";
// Stands for "no value" throughout: a pair without a delay, the minimum when envelopes are taken,
// and the average variables when no average is formed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kPairPoints = 100;      // spline positions of a pair's extremes
constexpr int kAveragePoints = 200;   // of an average's extremes

// Settled once from the input dimensions. It fixes the number of pairs, the columns getPairPlace
// hands out and the shape of the output waves, so a new case has to be handled in each of those
// places.
enum class Pairing {
    TwoColumns,    // one input of 2 columns, no layers: (column 0, column 1)
    TwoLayers,     // one input of 2 layers: (layer 0 column j, layer 1 column j)
    TwoVectors,    // two one-dimensional inputs
    ColumnPairs,   // two inputs of equal columns and layers: (column j, column j)
};

// floor(v) for a row number formed from lags in seconds: a value that lands
// a rounding error below a whole row counts as that row.
double floorRow(double v) { return std::floor(v + 1e-9 * std::fmax(1.0, std::fabs(v))); }

// The pair's output position and its columns in the inputs.
struct PairPlace {
    // Counts columns straight through the layers, so column times rows gives the sample offset:
    // with 5 columns, layer 1 column 2 is index 7.
    int64_t x1Column;   // column index (over columns, layers) in Input
    int64_t x2Column;   // in Input2, or in Input for one input
    // Index into the delays, which hold one entry per column of Input. Pairs of the same column in
    // different layers therefore share a delay.
    int64_t delayIndex;
    // Which average the pair is summed into: its layer when each layer has its own average, else
    // 0.
    int64_t average;
};

// Maps a pair number to its columns. For ColumnPairs with 3 columns and 2 layers, pair 4 is layer
// 1 column 1: it reads column 4 of both inputs, uses delay 1 and adds to average 1. No two pairs
// share an input column, which the parallel loop relies on because the inputs may be changed in
// place.
PairPlace getPairPlace(Pairing pairing, int64_t pair, int64_t columns, bool layeredAverages) {
    switch (pairing) {
    case Pairing::TwoColumns: return {0, 1, 0, 0};
    case Pairing::TwoLayers: return {pair, columns + pair, pair, 0};
    case Pairing::TwoVectors: return {0, 0, 0, 0};
    case Pairing::ColumnPairs: break;
    }
    return {pair, pair, pair % columns, layeredAverages ? pair / columns : 0};
}

// Labels the four columns of an extrema wave. The order must stay that of putExtrema, which writes
// the values by position only.
int setExtremaLabels(waveHndl wave) {
    static const char* const labels[4] = {"maximum lag", "maximum", "minimum lag", "minimum"};
    for (int k = 0; k < 4; ++k)
        if (int err = MDSetDimensionLabel(wave, 1, k, labels[k])) return err;
    return 0;
}

// The four extremes of one column into row `row` of an extrema array of
// `rows` rows (column-major).
void putExtrema(float* wave, int64_t rows, int64_t row, const Extremum& mx, const Extremum& mn) {
    // With 3 rows, row 1 fills elements 1, 4, 7 and 10. Doubles are narrowed to float here, and
    // NaN passes through as NaN.
    wave[row] = float(mx.lag);
    wave[rows + row] = float(mx.value);
    wave[2 * rows + row] = float(mn.lag);
    wave[3 * rows + row] = float(mn.value);
}

}  // namespace

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CorrelateParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /E
    int EFlagEncountered;
    DataFolderAndName peaksSpec;
    double EminX;
    double EmaxX;
    // Entry 0 tells whether a destination was given, entries 1 and 2 whether EminX and EmaxX were.
    // A limit that was not given is replaced by the /LIM bound. AEFlagParamsSet works the same
    // way.
    int EFlagParamsSet[3];
    // /A
    int AFlagEncountered;
    DataFolderAndName avgSpec;
    int AFlagParamsSet[1];
    // /AE
    int AEFlagEncountered;
    DataFolderAndName avgPeaksSpec;
    double AEminX;
    double AEmaxX;
    int AEFlagParamsSet[3];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    // /ENV
    int ENVFlagEncountered;
    double getEnvelopes;
    int ENVFlagParamsSet[1];
    // /LIM
    int LIMFlagEncountered;
    // With one value given, the window is -minX to minX; with two, it is minX to maxX.
    double minX;
    double maxX;
    int LIMFlagParamsSet[2];
    // /NODC
    int NODCFlagEncountered;
    double NODC;
    int NODCFlagParamsSet[1];
    // /NORM
    int NORMFlagEncountered;
    double NORM;
    int NORMFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    // One value per column of Input, single or double precision, in a wave without columns of its
    // own.
    waveHndl Delays;
    int DFlagParamsSet[1];
    int InputEncountered;
    WaveRange Input;
    int InputParamsSet[1];
    int Input2Encountered;
    WaveRange Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// Checks flags and inputs first, names the destinations, correlates all pairs into scratch,
// averages them, and only then makes and fills the waves. Problems reported by an alert return 0
// and end the call with no result; the others return an error code to the host.
int ExecuteOrvo_Correlate(Orvo_CorrelateParams* p) {
    using namespace orvo;

    DestinationPlan plan("Orvo_Correlate");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    // These record what was asked for. The copies wantE, wantA and wantAE further down may be
    // cleared once the pairing is known, because some pairings have no use for the flag.
    const bool wantDest = p->DESTFlagEncountered != 0, wantE0 = p->EFlagEncountered != 0;
    const bool wantA0 = p->AFlagEncountered != 0, wantAE0 = p->AEFlagEncountered != 0;
    if (!wantDest && !wantE0 && !wantA0 && !wantAE0) {
        alert(kWarning, ". Must use the /Dest, /E, /A or /AP flag to return anything useful.");
        return 0;
    }

    // 1. Switches and lag limits.
    const bool envelope = switchOn(p->ENVFlagEncountered, p->ENVFlagParamsSet[0], p->getEnvelopes);
    // Mean removal and normalisation are on when their flag is absent, so /NODC and /NORM serve
    // mainly to turn them off. Envelopes are the opposite: off unless /ENV asks for them.
    const bool removeMean = !p->NODCFlagEncountered || switchOn(1, p->NODCFlagParamsSet[0], p->NODC);
    const bool normalise = !p->NORMFlagEncountered || switchOn(1, p->NORMFlagParamsSet[0], p->NORM);
    bool limits = false;
    // Infinite bounds mean no window. They also reach the extremum search as its default limits
    // when neither /LIM nor the flag's own limits are given.
    double limLo = -kInf, limHi = kInf;
    if (p->LIMFlagEncountered && p->LIMFlagParamsSet[0]) {
        double lo = p->minX, hi = p->LIMFlagParamsSet[1] ? p->maxX : p->minX;
        // A single value is mirrored: /LIM=0.001 gives -0.001 to 0.001. A negative single value
        // comes out reversed and is swapped below, and /LIM=0 ends up with equal bounds and is
        // ignored. A NaN bound drops the window without a notice.
        if (!p->LIMFlagParamsSet[1]) lo = -lo;
        if (!std::isnan(lo) && !std::isnan(hi)) {
            if (lo > hi) {
                notice("%s. /Lim={min,max} flag: min swapped with max because min > max.\r", kWarning);
                std::swap(lo, hi);
            }
            if (lo == hi) {
                notice("%s. /Lim={min,max} flag ignored because min equals max.\r", kWarning);
            } else {
                limits = true;
                limLo = lo;
                limHi = hi;
            }
        }
    }

    // 2. Inputs and their pairing.
    InputWave in, in2;
    RowRange r1, r2;
    if (int err = getInputWave(p->Input.waveH, NT_FP32, in)) return err;
    if (int err = getRowRange(p->Input, r1)) return err;
    if (in.dims[3] > 0) {
        alert(kWarning, ". Can't process chucks.");
        return 0;
    }
    const bool two = p->Input2Encountered != 0;
    if (two) {
        if (int err = getInputWave(p->Input2.waveH, NT_FP32, in2)) return err;
        if (int err = getRowRange(p->Input2, r2)) return err;
        // The comparison is exact because one lag axis, built from the first input's delta, serves
        // both waves.
        if (in2.delta != in.delta || in2.offset != in.offset) {
            alert(kWarning, ". Second input parameter (optional) has a sampling rate that differs from the first parameter.");
            return 0;
        }
        if (in2.columns() != in.columns() || in2.layers() != in.layers()) {
            alert(kWarning, ". Optional second input parameter must have the same number of columns and layers as the first input parameter.");
            return 0;
        }
    }
    // Only a notice; the call goes on to the pairing tests below, which turn such an input away
    // with an error code.
    if (in.layers() >= 3) notice("%s. Input source must have no more than 2 layers.\r", kWarning);
    Pairing pairing;
    if (!two) {
        // The layer test matters: a wave of 2 columns and 2 layers is not a column pair but goes
        // to TwoLayers, giving two pairs.
        if (in.dims[1] == 2 && in.dims[2] == 0) {
            pairing = Pairing::TwoColumns;
        } else if (in.dims[2] == 2) {
            pairing = Pairing::TwoLayers;
        } else {
            notice("CorrelateDFT Error. First input parameter must have either 2 columns and no layers (2 input "
                   "channels) or 2 layers and any number of columns (e.g., a filter bank).\r");
            return ORVO_DIMENSION_MISMATCH;
        }
    } else if (in.numDims == 1 && in2.numDims == 1) {
        pairing = Pairing::TwoVectors;
    } else if (in2.dims[3] == 0 && in.layers() <= 2) {
        pairing = Pairing::ColumnPairs;
    } else {
        notice("CorrelateDFT Error. The first and second (optional) input parameters must both either have: (1) no "
               "columns or (2) an equal number of columns and layers (the latter is not well tested however).\r");
        return ORVO_DIMENSION_MISMATCH;
    }

    // Both ends of a row range are inclusive, hence the + 1. With a single input both channels use
    // the same range, so l equals m.
    const int64_t m = r1.last - r1.first + 1;
    const int64_t l = two ? r2.last - r2.first + 1 : m;
    if (m < 1 || l < 1) return WAVE_HAS_NO_POINTS;
    // The lag axis is symmetric about 0 and sized by the longer range. For m = 4, l = 3 and dx =
    // 0.5 there are 7 lags from -1.5 to 1.5, with lag 0 in row 3. The last lag is therefore -x0,
    // which the /LIM test uses.
    const int64_t longest = std::max(m, l), lags = 2 * longest - 1;
    const double dx = in.delta, x0 = -double(longest - 1) * dx;
    const int64_t columns = in.columns();
    const int64_t pairs = pairing == Pairing::TwoLayers ? columns
                          : pairing == Pairing::ColumnPairs ? columns * in.layers()
                                                            : 1;
    const bool twoLayers = pairing == Pairing::TwoLayers || (pairing == Pairing::ColumnPairs && in.layers() == 2);
    const bool layeredAverages = pairing == Pairing::ColumnPairs && in.layers() >= 2;
    // ColumnPairs admits at most 2 layers, so there are one or two averages, one per layer.
    const int64_t averages = layeredAverages ? in.layers() : 1;

    bool wantE = wantE0, wantA = wantA0, wantAE = wantAE0;
    if (wantE && pairing == Pairing::TwoColumns) {
        notice("%s. /E flag was ignored because the source passed to the operation has less than 2 layers.\r", kWarning);
        wantE = false;
    }
    if ((wantA || wantAE) && pairing == Pairing::TwoColumns) {
        notice("%s. /A flag was ignored because the source wave has only 2 columns and no layers.\r", kWarning);
        wantA = wantAE = false;
    }
    if ((wantA || wantAE) && pairing == Pairing::TwoVectors) {
        notice("%s. /A flag was ignored because the source waves have no columns or layers.\r", kWarning);
        wantA = wantAE = false;
    }
    const bool haveAverages = wantA || wantAE;

    // /D: one delay per column of Input, in samples.
    std::vector<double> delays;
    if (p->DFlagEncountered) {
        InputWave dw;
        if (int err = getInputWave(p->Delays, kAnyWaveType, dw)) return err;
        if (dw.type != NT_FP32 && dw.type != NT_FP64) return ORVO_NEED_FP32;
        // A wrong shape is not an error: the vector stays empty, which later means that no pair is
        // delayed.
        if (dw.dims[1] > 0 || dw.rows() != columns) {
            notice("%s. /D flag ignored because the number of delays passed (%lld) alone rows is not same as the "
                   "number of input source columns (%lld).\r",
                   kWarning, static_cast<long long>(dw.rows()), static_cast<long long>(columns));
        } else {
            void* data = nullptr;
            if (int err = getWaveData(dw.wave, &data)) return err;
            delays.resize(size_t(columns));
            for (int64_t k = 0; k < columns; ++k)
                delays[size_t(k)] = dw.type == NT_FP32 ? double(static_cast<float*>(data)[k])
                                                       : static_cast<double*>(data)[k];
        }
    }

    // /LIM trimming needs the window inside the lag axis.
    bool trim = false;
    // A window reaching past either end of the axis is not cut to fit; the output keeps all its
    // lags. For an axis of -1.5 to 1.5, limits of -2 to 1 leave trim false.
    if (limits) {
        if (limHi > -x0 || limLo < x0)
            notice("%s. /Lim={min,max} flag ignored because min < x-offset (%f) or max > x-offset (%f)\r", kWarning,
                   x0, -x0);
        else
            trim = true;
    }
    // Each search limit falls back on its own, so /E may set one side and take the other from
    // /LIM. The /LIM bounds count here even when trimming was ignored above.
    const double eLo = p->EFlagParamsSet[1] ? p->EminX : limLo, eHi = p->EFlagParamsSet[2] ? p->EmaxX : limHi;
    const double aeLo = p->AEFlagParamsSet[1] ? p->AEminX : limLo, aeHi = p->AEFlagParamsSet[2] ? p->AEmaxX : limHi;

    // 3. Destinations, all named before any is made and made only after
    // every input is read, so one named like an input (or the delays) gives
    // the result of the call with a distinct name.
    const bool makeA = wantA && p->AFlagParamsSet[0] != 0;
    PlannedDest& eWave = plan.add(wantE, destFlag(1, p->peaksSpec, p->EFlagParamsSet[0]), "W_CorrelExtrema");
    PlannedDest& aWave = plan.add(makeA, destFlag(1, p->avgSpec, p->AFlagParamsSet[0]), "");
    PlannedDest& aeWave = plan.add(wantAE, destFlag(1, p->avgPeaksSpec, p->AEFlagParamsSet[0]), "W_CorrelAvgExtrema");
    PlannedDest& corrWave = plan.add(wantDest, destFlag(1, p->destSpec, p->DESTFlagParamsSet[0]), "W_Correlation");
    // An error here ends the call before any setup is created or any pair correlated.
    if (int err = plan.check()) return err;

    // 4. The setups every pair shares.
    DFTSetupPtr forward(dftSetupCreateReal(getDFTsizeFor(lags), kDFTForward));
    DFTSetupPtr inverse(dftSetupCreateReal(getDFTsizeFor(lags), kDFTInverse));
    DFTSetupPtr envForward, envInverse;
    // The envelope has a pair of setups of its own. Its inverse is complex because the analytic
    // signal behind a Hilbert envelope has a real and an imaginary part.
    if (envelope) {
        envForward.reset(dftSetupCreateReal(getDFTsizeFor(lags), kDFTForward));
        envInverse.reset(dftSetupCreateComplex(getDFTsizeFor(lags), kDFTInverse));
    }
    if (!forward || !inverse || (envelope && (!envForward || !envInverse))) return ORVO_DFT_FAILED;
    CorrelationSpec spec;
    spec.m = m;
    spec.l = l;
    spec.lags = lags;
    spec.removeMean = removeMean;
    spec.normalise = normalise;
    spec.envelope = envelope;
    // The spec only borrows these pointers. The owners above live to the end of the function and
    // so outlast the parallel loop that uses them.
    spec.forward = forward.get();
    spec.inverse = inverse.get();
    spec.envForward = envForward.get();
    spec.envInverse = envInverse.get();

    // 5. The pairs, each into its own column of scratch.
    float* data1 = nullptr;
    float* data2 = nullptr;
    if (int err = getWaveData(in.wave, &data1)) return err;
    if (two)
        if (int err = getWaveData(in2.wave, &data2)) return err;
    std::vector<float> corr, pairExtrema;
    try {
        // One column of all lags per pair, so the threads write to separate stretches. Trimming
        // comes later, which lets the extremes and averages work on the full axis.
        corr.assign(size_t(pairs * lags), NAN);
        if (wantE) pairExtrema.assign(size_t(pairs * 4), NAN);
    } catch (const std::bad_alloc&) {
        return NOMEM;
    }
    // Set by any thread and read after the loop. A failing pair returns from its own call only;
    // the error is reported once the loop is over, before a wave is made.
    std::atomic<bool> failed{false};
    // Mean removal and delays work on the inputs themselves.
    const AbortDeferral inPlace(removeMean || !delays.empty());
    parallelFor(pairs, [&](int64_t pair) {
        const PairPlace at = getPairPlace(pairing, pair, columns, layeredAverages);
        // Start of the column plus the first row of the range. The column stride is the whole
        // wave's row count, not the length of the range.
        float* x1 = data1 + at.x1Column * in.rows() + r1.first;
        float* x2 = two ? data2 + at.x2Column * in2.rows() + r2.first : data1 + at.x2Column * in.rows() + r1.first;
        const double delay = delays.empty() ? kNaN : delays[size_t(at.delayIndex)];
        float* out = corr.data() + pair * lags;
        if (CorrelateDFT(spec, x1, x2, delay, out)) {
            failed = true;
            return;
        }
        if (wantE) {
            const Extremum mx = getExtremum(out, lags, x0, dx, eLo, eHi, kPairPoints, true);
            // No minimum is searched for in an envelope; its lag and value columns hold NaN.
            const Extremum mn = envelope ? Extremum{kNaN, kNaN}
                                         : getExtremum(out, lags, x0, dx, eLo, eHi, kPairPoints, false);
            putExtrema(pairExtrema.data(), pairs, pair, mx, mn);
        }
    });
    if (failed) return ORVO_DFT_FAILED;

    // 6. Averages, summed in pair order after the loop, and their extremes.
    std::vector<float> avg, avgExtrema;
    // Filled from the first average only. They stay NaN when no average is formed, and the
    // variables are set from them either way.
    double vMax = kNaN, vMaxLag = kNaN, vMin = kNaN, vMinLag = kNaN;
    if (haveAverages) {
        avg.assign(size_t(averages * lags), 0.0f);
        avgExtrema.assign(size_t(averages * 4), 0.0f);
        // Summing in double and in a fixed order makes the average independent of how the threads
        // were scheduled.
        std::vector<double> sum(static_cast<size_t>(lags));
        for (int64_t a = 0; a < averages; ++a) {
            std::fill(sum.begin(), sum.end(), 0.0);
            for (int64_t pair = 0; pair < pairs; ++pair) {
                if (getPairPlace(pairing, pair, columns, layeredAverages).average != a) continue;
                const float* c = corr.data() + pair * lags;
                for (int64_t i = 0; i < lags; ++i) sum[size_t(i)] += c[i];
            }
            float* out = avg.data() + a * lags;
            // Each average gathers exactly one pair per column, so the divisor is columns and not
            // pairs: with 3 columns and 2 layers, pairs 0 to 2 and 3 to 5 are each divided by 3.
            for (int64_t i = 0; i < lags; ++i) out[i] = float(sum[size_t(i)] / double(columns));
            const Extremum mx = getExtremum(out, lags, x0, dx, aeLo, aeHi, kAveragePoints, true);
            const Extremum mn = envelope ? Extremum{kNaN, kNaN}
                                         : getExtremum(out, lags, x0, dx, aeLo, aeHi, kAveragePoints, false);
            putExtrema(avgExtrema.data(), averages, a, mx, mn);
            if (a == 0) {
                vMax = mx.value;
                vMaxLag = mx.lag;
                vMin = mn.value;
                vMinLag = mn.lag;
            }
        }
    }

    // 7. The waves, trimmed to the /LIM window.
    int64_t first = 0, rows = lags;
    if (trim) {
        // Both limits round down to a row. With x0 = -1.5 and dx = 0.5, limits of -0.5 and 1 give
        // rows 2 to 5, thus 4 rows starting at lag -0.5; a lower limit of -0.7 would start at row
        // 1, lag -1. Clamping the last row to at least the first keeps one row or more.
        first = int64_t(std::clamp(floorRow((limLo - x0) / dx), 0.0, double(lags - 1)));
        const int64_t last = int64_t(std::clamp(floorRow((limHi - x0) / dx), double(first), double(lags - 1)));
        rows = last - first + 1;
    }
    const double offset = x0 + double(first) * dx;
    // Cuts the same rows out of each full-length column. The source is stepped by lags and the
    // wave by rows, and c1 and c2 must describe as many columns as the source holds, 0 standing
    // for a missing dimension.
    auto writeColumns = [&](PlannedDest& d, const std::vector<float>& from, CountInt c1, CountInt c2) -> int {
        d.sized(rows, c1, c2);
        if (int err = plan.make(d)) return err;
        float* out = d.data<float>();
        const int64_t count = int64_t(from.size()) / lags;
        for (int64_t c = 0; c < count; ++c)
            std::copy(from.begin() + c * lags + first, from.begin() + c * lags + first + rows, out + c * rows);
        return setRowScaling(d.wave(), dx, offset, "s");
    };
    // The scratch already has the wave's column-major layout of count rows by 4, so it is copied
    // whole; /LIM trimming does not apply to it.
    auto writeExtrema = [&](PlannedDest& d, const std::vector<float>& from, CountInt count) -> int {
        d.sized(count, 4);
        if (int err = plan.make(d)) return err;
        std::copy(from.begin(), from.end(), d.data<float>());
        return setExtremaLabels(d.wave());
    };
    if (wantE) {
        if (int err = writeExtrema(eWave, pairExtrema, pairs)) return err;
        if (int err = setUnits(eWave.wave(), 0, "Hz")) return err;
    }
    if (makeA)
        if (int err = writeColumns(aWave, avg, averages > 1 ? averages : 0, 0)) return err;
    if (wantAE) {
        if (int err = writeExtrema(aeWave, avgExtrema, averages)) return err;
        if (int err = setDimScaling(aeWave.wave(), 0, dx, x0)) return err;
    }
    if (wantDest) {
        // Both stay 0 for a single pair from TwoColumns or TwoVectors, which gives a
        // one-dimensional wave. TwoLayers yields one column per input column, and ColumnPairs
        // repeats the shape of Input.
        CountInt c1 = 0, c2 = 0;
        if (pairing == Pairing::TwoLayers) c1 = columns;
        if (pairing == Pairing::ColumnPairs) {
            c1 = in.dims[1];
            c2 = in.dims[2];
            // Layers without columns would leave a gap in the dimensions, so the column count is
            // raised to 1.
            if (c1 == 0 && c2 > 0) c1 = 1;
        }
        if (int err = writeColumns(corrWave, corr, c1, c2)) return err;
        if (twoLayers)
            if (int err = setUnits(corrWave.wave(), 1, "Hz")) return err;
    }
    if (int err = setNumVars({{"V_AvgMax", vMax}, {"V_AvgMaxLag", vMaxLag}, {"V_AvgMin", vMin}, {"V_AvgMinLag", vMinLag}}))
        return err;
    // The inputs are marked as changed because mean removal and delays act on their own samples.
    WaveHandleModified(in.wave);
    if (two) WaveHandleModified(in2.wave);
    return plan.finish();
}

int RegisterOrvo_Correlate() {
    // The order of flags and parameters here determines the layout of Orvo_CorrelateParams.
    // Adding, moving or removing one means making the same change in the struct, or fields would
    // be read from the wrong place.
    static const char kTemplate[] =
        "Orvo_Correlate "
        "/DF=dataFolderRef "
        "/E={DataFolderAndName:{peaksSpec,real} [, number:EminX, number:EmaxX]} "
        "/A[=DataFolderAndName:{avgSpec,real}] "
        "/AE={DataFolderAndName:{avgPeaksSpec,real} [, number:AEminX, number:AEmaxX]} "
        "/DEST[=DataFolderAndName:{destSpec,real}] "
        "/ENV[=number:getEnvelopes] "
        "/LIM={number:minX [, number:maxX]} "
        "/NODC[=number:NODC] "
        "/NORM[=number:NORM] "
        "/D=wave:Delays waveRange:Input [, waveRange:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_Correlate.numVars, kOperationVars_Correlate.strVars,
                             static_cast<int>(sizeof(Orvo_CorrelateParams)),
                             orvo::executeEntry<Orvo_CorrelateParams, ExecuteOrvo_Correlate>(), 0);
}
