// Orvo_Normalize: rescales a wave in place, per column, per row, or from a
// given data range.
#include <atomic>
#include <cmath>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "records/Orvo_Normalize.h"   // Orvo_NormalizeParams, written from kTemplate
#include "stats/weighted_sets.h"

namespace {

enum Scaling { kNone, kMax1, kZeroOne };

// /R[=n], /C[=n]: n absent or 1 divides by the maximum, any n above 1
// (1.5 too) maps to 0..1; other values, NaN among them, do nothing.
Scaling scalingFor(int paramSet, double n) {
    if (!paramSet || n == 1) return kMax1;
    return n > 1 ? kZeroOne : kNone;
}

// Divided by its maximum, a set whose largest value is 0 or less would
// turn every value into 1 (v/m clamped at 1 flips the signs of negative
// values) or into infinities: such a set is left as it is, and counted in
// `unchanged` for the notice.
void scale(float* values, int64_t n, int64_t stride, Scaling how, std::atomic<int64_t>& unchanged) {
    if (how == kMax1) {
        if (n > 0 && !(orvo::max_value_f(values, n, stride) > 0)) {
            unchanged.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        orvo::Normalize_max1_f(values, n, stride);
    }
    if (how == kZeroOne) orvo::Normalize_01_f(values, n, stride);
}

}  // namespace

int ExecuteOrvo_Normalize(Orvo_NormalizeParams* p) {
    const int flags = (p->RFlagEncountered != 0) + (p->CFlagEncountered != 0) + (p->DRFlagEncountered != 0);
    if (flags > 1) {
        orvo::alert("Orvo_Normalize Warning", "Use only one flag. /R, /C or /DR");
        return ORVO_EXCLUSIVE_FLAGS;
    }
    if (flags == 0) {
        orvo::alert("Orvo_Normalize Warning", "Must use at least one flag. /R, /C or /DR");
        return ORVO_MISSING_FLAG;
    }
    if (p->DRFlagEncountered)
        if (int err = orvo::checkDataRange(p->DataMin, p->DataMax)) return err;

    orvo::InputWave in;
    if (int err = orvo::getInputWave(p->Input, NT_FP32, in)) return err;
    float* values = nullptr;
    if (int err = orvo::getWaveData(in.wave, &values)) return err;
    const int64_t R = in.rows(), C = in.columns(), planes = in.layers() * in.chunks();
    std::atomic<int64_t> unchanged{0};
    const orvo::AbortDeferral inPlace;     // the input itself is written

    if (p->DRFlagEncountered) {
        orvo::Normalize_MinMax_f(values, in.points(), 1, float(p->DataMin), float(p->DataMax));
    } else if (p->RFlagEncountered) {
        // Every column of every layer and chunk over its rows.
        const Scaling how = scalingFor(p->RFlagParamsSet[0], p->normRows);
        orvo::parallelFor(C * planes, [&](int64_t col) { scale(values + col * R, R, 1, how, unchanged); });
    } else {
        // Every row across the columns, plane by plane.
        const Scaling how = scalingFor(p->CFlagParamsSet[0], p->normCols);
        orvo::parallelFor(R * planes, [&](int64_t t) {
            scale(values + (t / R) * R * C + t % R, C, R, how, unchanged);
        });
    }
    if (unchanged.load() > 0)
        orvo::notice("Orvo_Normalize: %lld %s whose largest value is 0 or less left unchanged\r",
                     static_cast<long long>(unchanged.load()), p->RFlagEncountered ? "columns" : "rows");
    WaveHandleModified(in.wave);
    return 0;
}

int RegisterOrvo_Normalize() {
    static const char kTemplate[] =
    "Orvo_Normalize "
    "/R[=number:normRows] "
    "/C[=number:normCols] "
    "/DR={number:DataMin, number:DataMax} wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_Normalize.numVars, kOperationVars_Normalize.strVars,
                             static_cast<int>(sizeof(Orvo_NormalizeParams)),
                             orvo::executeEntry<Orvo_NormalizeParams, ExecuteOrvo_Normalize>(), 0);
}
