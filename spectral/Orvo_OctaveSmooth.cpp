// Orvo_OctaveSmooth: fractional-octave smoothing of every column, layer and
// chunk of a spectrum-like wave, in place or into a new wave.
#include <atomic>
#include <cmath>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "spectral/octave_smooth.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_OctaveSmoothParams {
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int OctSmoothDenomEncountered;
    double OctSmoothDenom;
    int OctSmoothDenomParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_OctaveSmooth(Orvo_OctaveSmoothParams* p) {
    using namespace orvo;

    // 1. The input: 32-bit floats whose rows are spectrum points.
    InputWave in;
    if (int err = getInputWave(p->Input, NT_FP32, in)) return err;
    if (!(in.delta > 1e-4)) return ORVO_BAD_X_SCALING;

    // 2. A negative denominator asks for nothing; 0 (an infinite band) and
    // NaN have no bands either.
    const double b = p->OctSmoothDenom;
    if (b < 0) return 0;
    if (!(b > 0)) {
        notice("Orvo_OctaveSmooth: a band denominator of %g gives no bands; nothing smoothed\r", b);
        return 0;
    }

    // 3. The destination. One named like the input replaces it: its values,
    // x scaling and units are read first.
    const bool toDest = p->DESTFlagEncountered != 0;
    const float* src = nullptr;
    float* out = nullptr;
    DestinationPlan plan("Orvo_OctaveSmooth");
    char inName[MAX_OBJ_NAME + 1] = {};
    WaveName(in.wave, inName);
    PlannedDest& dest = plan.add(toDest, destFlag(1, p->destSpec, p->DESTFlagParamsSet[0]), inName, "_OctSmth");
    dest.sized(in.dims[0], in.dims[1], in.dims[2], in.dims[3]);
    if (int err = plan.input(in.wave, &src)) return err;
    char units[MAX_DIMENSIONS + 1][MAX_UNIT_CHARS + 1] = {};
    for (int d = -1; d < MAX_DIMENSIONS; ++d)
        if (int err = MDGetWaveUnits(in.wave, d, units[d + 1])) return err;
    if (int err = plan.make()) return err;
    if (toDest) {
        if (int err = setDimScaling(dest.wave(), 0, in.delta, in.offset)) return err;
        for (int d = -1; d < MAX_DIMENSIONS; ++d)
            if (int err = setUnits(dest.wave(), d, units[d + 1])) return err;
        out = dest.data<float>();
    } else if (int err = getWaveData(in.wave, &out)) {
        return err;
    }

    // 4. Every column, layer and chunk on its own.
    const int64_t rows = in.rows();
    const int64_t columns = in.columns() * in.layers() * in.chunks();
    const double factor = getOctaveBandFactor(b);
    std::atomic<bool> failed{false};
    const AbortDeferral inPlace(!toDest);     // without /DEST the input itself is smoothed
    parallelFor(columns, [&](int64_t c) {
        OctaveSmoothScratch scratch;
        if (doOctaveSmooth(src + c * rows, out + c * rows, rows, factor, in.offset, in.delta, scratch))
            failed = true;
    });
    if (failed) return NOMEM;
    if (!toDest) WaveHandleModified(in.wave);
    return plan.finish();
}

int RegisterOrvo_OctaveSmooth() {
    static const char kTemplate[] =
        "Orvo_OctaveSmooth "
        "/DEST[=DataFolderAndName:{destSpec,real}] number:OctSmoothDenom, wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_OctaveSmooth.numVars, kOperationVars_OctaveSmooth.strVars,
                             static_cast<int>(sizeof(Orvo_OctaveSmoothParams)),
                             orvo::executeEntry<Orvo_OctaveSmoothParams, ExecuteOrvo_OctaveSmooth>(), 0);
}
