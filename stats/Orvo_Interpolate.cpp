// Orvo_Interpolate: resamples every lane (column of rows) of a 32-bit float
// wave to a new number of points or point spacing, from its x scaling or
// from a wave of x values of the same shape, by linear or quadratic
// interpolation or a natural cubic spline.
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/interpolation.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "records/Orvo_Interpolate.h"   // Orvo_InterpolateParams, written from kTemplate
#include "stats/data_utils.h"

using namespace orvo;

namespace {

constexpr int kLinear = 1, kSpline = 2, kQuadratic = 4;

// The output grid: `points` samples spaced `delta` x units apart from `lo`.
struct InterpGrid {
    int64_t points = 0;
    double delta = 0;
    float lo = 0;
};

// One lane's work. Y: the lane's R values; X: its R ascending x values (null
// in uniform mode, where the lane is sampled every dIn x units); out: the
// grid's points. In x-values mode output k lies at X[0] + k*delta, in uniform
// mode at input position k*delta/dIn. Returns 0, or 1 when the spline's
// scratch is missing.
struct InterpLane {
    int mode = kLinear;
    bool logX = false;
    int64_t rows = 0;
    double dIn = 1;
    InterpGrid grid;
};

int doInterpolateLane(const InterpLane& lane, const float* Y, const float* X, float* out) {
    const int64_t R = lane.rows, N = lane.grid.points;
    const double delta = lane.grid.delta;
    if (!X) {
        const float last = Y[R - 1];
        for (int64_t k = 0; k < N; ++k)
            out[k] = lane.mode == kLinear ? LinearInterpolation_XScaled(k, Y, R, last, lane.dIn, delta)
                                          : QuadraticInterpolation_XScaled(k, Y, R, last, lane.dIn, delta);
        return 0;
    }
    if (lane.mode != kSpline) {
        for (int64_t k = 0; k < N; ++k)
            out[k] = lane.mode == kLinear ? LinearInterpolation_MonotonicXVals(k, Y, X, R, delta, lane.logX)
                                          : QuadraticInterpolation_MonotonicXVals(k, Y, X, R, delta, lane.logX);
        return 0;
    }
    // The natural spline through the whole lane, at X[0] + k*delta formed in
    // single precision. On a linear axis with every pair finite, one build
    // serves all points and gives the same values as a build per point;
    // otherwise (log10 axis, missing values) the spline is built per point.
    bool oneBuild = !lane.logX;
    for (int64_t i = 0; oneBuild && i < R; ++i) oneBuild = std::isfinite(X[i]) && std::isfinite(Y[i]);
    for (int64_t k = 0; k < N; ++k) out[k] = static_cast<float>(double(X[0]) + double(k) * delta);
    if (oneBuild) return cubic_spline_aross_multipleXs(X, Y, R, out, out, N, false) < 0 ? 1 : 0;
    for (int64_t k = 0; k < N; ++k) out[k] = cubic_spline_at_X_log(X, Y, R, out[k], lane.logX, false);
    return 0;
}

// A number the operation cannot use: a notice with the reason, then code 7.
int refuse(const char* reason) {
    notice("Orvo_Interpolate: %s\r", reason);
    return NUMBER_OUT_OF_RANGE;
}

// The interpolation mode of /T; the mode must suit the input (the spline
// needs x values).
int getInterpMode(const Orvo_InterpolateParams* p, int* mode) {
    if (!isGiven(p->TFlagEncountered, p->TFlagParamsSet[0])) {
        notice("Orvo_Interpolate: give the interpolation mode with /T (1 linear, 2 cubic spline, 4 quadratic)\r");
        return ORVO_MISSING_FLAG;
    }
    const double t = std::trunc(p->interpType);
    if (t != kLinear && t != kSpline && t != kQuadratic)
        return refuse("/T takes 1 (linear), 2 (cubic spline) or 4 (quadratic)");
    *mode = static_cast<int>(t);
    return 0;
}

// The grid from /N (precedence) or /D over the x range lo..hi.
int getInterpGrid(const Orvo_InterpolateParams* p, float lo, float hi, InterpGrid* grid) {
    grid->lo = lo;
    const double span = double(hi) - double(lo);
    double points;
    if (isGiven(p->NFlagEncountered, p->NFlagParamsSet[0])) {
        points = std::trunc(p->NumPnts);
        if (!(points >= 2)) return refuse("/N needs at least 2 output points");
        grid->delta = span / (points - 1);
    } else if (isGiven(p->DFlagEncountered, p->DFlagParamsSet[0])) {
        grid->delta = p->DeltaX;
        if (grid->delta == 0 || !std::isfinite(grid->delta))
            return refuse("/D needs a finite, non-zero point spacing");
        points = std::trunc(span / grid->delta + 1);
        // A spacing against the direction of the x range (a positive /D on a
        // wave of negative x delta, or the reverse) reaches no point.
        if (std::isfinite(span) && !(points >= 1)) {
            notice("Orvo_Interpolate: /D=%g gives no output point over the x range %g to %g\r", grid->delta,
                   double(lo), double(hi));
            return NUMBER_OUT_OF_RANGE;
        }
    } else {
        return refuse("/N or /D needs a value");
    }
    if (!std::isfinite(span) || !std::isfinite(grid->delta))
        return refuse("the input's x range is not finite");
    // Beyond any wave the host can hold; the allocation would fail anyway.
    if (!(points >= 1) || points > 1e15) return NOMEM;
    grid->points = static_cast<int64_t>(points);
    return 0;
}

}  // namespace

int ExecuteOrvo_Interpolate(Orvo_InterpolateParams* p) {
    // Flags: without /N and /D there is nothing to do.
    if (!p->NFlagEncountered && !p->DFlagEncountered) return 0;
    int mode = 0;
    if (int err = getInterpMode(p, &mode)) return err;
    const bool logX = p->LOGFlagEncountered && (!p->LOGFlagParamsSet[0] || p->logInput > 0.5);

    // Input, and the x values of the same shape when given.
    InputWave in;
    if (int err = getInputWave(p->Input, NT_FP32, in)) return err;
    const int64_t R = in.rows();
    const int64_t K = in.columns() * in.layers() * in.chunks();
    InputWave xs;
    const bool xValues = p->InputXsEncountered != 0;
    if (xValues) {
        if (int err = getInputWave(p->InputXs, NT_FP32, xs)) return err;
        for (int d = 0; d < MAX_DIMENSIONS; ++d)
            if (xs.dims[d] != in.dims[d]) return ORVO_XVALUES_LENGTH;
    }
    if (R <= 0) {
        notice("Orvo_Interpolate: the input has no rows\r");
        return WAVE_HAS_NO_POINTS;
    }
    if (mode == kSpline && !xValues) {
        notice("Orvo_Interpolate: the cubic spline (/T=2) needs a wave of x values\r");
        return ORVO_FREQUENCY_RANGE;
    }
    const float* Y = nullptr;
    const float* X = nullptr;
    if (int err = getWaveData(in.wave, &Y)) return err;
    if (xValues) {
        if (int err = getWaveData(xs.wave, &X)) return err;
    }

    // The x range and the grid.
    float lo, hi;
    if (xValues) {
        lo = min_f(X, R * K);
        hi = max_f(X, R * K);
        if (std::isnan(lo)) return refuse("the x values wave holds no finite value");
        if (logX && !(lo > 0)) return refuse("/LOG needs x values above 0");
    } else {
        lo = static_cast<float>(in.offset);
        hi = static_cast<float>(in.offset + double(R) * in.delta);
    }
    InterpGrid grid;
    if (int err = getInterpGrid(p, lo, hi, &grid)) return err;
    const int64_t N = grid.points;
    // Every output point goes into one buffer first: one larger than the
    // machine's memory (an /N of 1e14) is refused before it is asked for.
    if (double(N) * double(K) * sizeof(float) > physicalMemoryBytes()) return NOMEM;
    SavedUnits units;
    if (int err = saveUnits(in.wave, units)) return err;

    // Every lane into a result buffer (the destination may be the input).
    std::unique_ptr<float[]> result(new (std::nothrow) float[size_t(N * K)]());
    if (!result) return NOMEM;
    InterpLane lane;
    lane.mode = mode;
    lane.logX = xValues && logX;
    lane.rows = R;
    lane.dIn = in.delta;
    lane.grid = grid;
    std::atomic<int> missing{0};
    parallelFor(K, [&](int64_t j) {
        if (doInterpolateLane(lane, Y + j * R, X ? X + j * R : nullptr, result.get() + j * N)) missing = 1;
    });
    if (missing) return NOMEM;

    // Into the input, redimensioned, or into the destination.
    DestinationPlan plan("Orvo_Interpolate");
    const bool toDest = p->DESTFlagEncountered != 0;
    waveHndl out = nullptr;
    if (int err = putResampledRows(plan, toDest, destFlag(p->DESTFlagEncountered, p->destSpec, p->DESTFlagParamsSet[0]),
                                   "_interp", in, N, result.get(), grid.delta, grid.lo, &out))
        return err;
    if (!toDest) {
        WaveHandleModified(out);
        return 0;
    }
    if (applyUnits(out, units, true)) return UNITS_ERR;
    return plan.finish();
}

int RegisterOrvo_Interpolate() {
    static const char kTemplate[] =
    "Orvo_Interpolate "
    "/N[=number:NumPnts] "
    "/D[=number:DeltaX] "
    "/LOG[=number:logInput] "
    "/T=number:interpType "
    "/DEST[=DataFolderAndName:{destSpec,real}] wave:Input [, wave:InputXs]";
    return RegisterOperation(kTemplate, kOperationVars_Interpolate.numVars, kOperationVars_Interpolate.strVars,
                             static_cast<int>(sizeof(Orvo_InterpolateParams)),
                             orvo::executeEntry<Orvo_InterpolateParams, ExecuteOrvo_Interpolate>(), 0);
}
