// Orvo_RampOnOff: raised-cosine (Hann) onset and offset ramps on every
// column of a signal, in place or into a copy.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "signals/signal_steps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_RampOnOffParams {
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int onRamp_msEncountered;
    double onRamp_ms;
    int onRamp_msParamsSet[1];
    int offRamp_msEncountered;
    double offRamp_ms;
    int offRamp_msParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_RampOnOff(Orvo_RampOnOffParams* p) {
    using namespace orvo;
    InputWave in;
    if (int err = getInputWave(p->Input, NT_FP32, in)) return err;
    // A row delta that is not a positive finite time below 1 s cannot give
    // a sample rate for the ramps.
    if (!(in.delta > 0.0) || !std::isfinite(in.delta)) return ORVO_BAD_X_SCALING;
    if (int err = requireTimeDomain(in)) return err;

    // Negative, NaN and infinite times are 0 (an infinite ramp would shorten
    // both to nothing); finite ones are limited to what a float holds before
    // the cast. Counts are formed in double and bounded by the rows before
    // any becomes an integer.
    auto rampMs = [](double ms) {
        return ms > 0 && std::isfinite(ms) ? static_cast<double>(static_cast<float>(std::min(ms, 1e30))) : 0.0;
    };
    const double onMs = rampMs(p->onRamp_ms);
    const double offMs = rampMs(p->offRamp_ms);
    const float fs = static_cast<float>(1.0 / in.delta);
    double u = std::trunc(onMs / 1000.0 * fs + 0.5), w = std::trunc(offMs / 1000.0 * fs + 0.5);
    const int64_t rows = in.rows();
    if (static_cast<double>(rows) < u + w) {
        const double A = static_cast<double>(rows) / (u + w + 1.0);
        notice("Orvo_RampOnOff: onset (%.1f) or offset (%.1f) ramps shortened (%.1f %%) because they are "
               "longer than the source (%.1f).\r",
               onMs, offMs, A * 100.0, static_cast<double>(rows) * in.delta);
        u = std::trunc(u * A);
        w = std::trunc(w * A);
    }
    // A ramp that is no count of samples (NaN from an infinite sampling
    // interval, say) is none.
    if (!(u > 0)) u = 0;
    if (!(w > 0)) w = 0;
    const int64_t on = static_cast<int64_t>(u), off = static_cast<int64_t>(w);

    const int64_t columns = in.columns() * in.layers() * in.chunks();
    if (!p->DESTFlagEncountered) {
        float* x = nullptr;
        if (int err = getWaveData(in.wave, &x)) return err;
        const AbortDeferral inPlace;     // the input itself is written
        parallelFor(columns, [&](int64_t c) { applySignalRamps(x + c * rows, rows, on, off); });
        WaveHandleModified(in.wave);
        return 0;
    }
    char inName[MAX_OBJ_NAME + 1] = {};
    WaveName(in.wave, inName);
    DestinationPlan plan("Orvo_RampOnOff");
    PlannedDest& out = plan.add(true, destFlag(p->DESTFlagEncountered, p->destSpec, p->DESTFlagParamsSet[0]), inName,
                                "_ramped");
    out.sized(in.dims[0], in.dims[1], in.dims[2], in.dims[3]);
    // The units are read before the copy is made: a copy named like the
    // input replaces it (the plan then reads its samples aside).
    const float* from = nullptr;
    if (int err = plan.input(in.wave, &from)) return err;
    char units[3][MAX_UNIT_CHARS + 1] = {};
    for (int d = 0; d < 3; ++d)
        if (int err = MDGetWaveUnits(in.wave, d - 1, units[d])) return err;
    if (int err = plan.make()) return err;
    float* x = out.data<float>();
    std::memcpy(x, from, static_cast<size_t>(in.points()) * sizeof(float));
    if (int err = setDimScaling(out.wave(), 0, in.delta, in.offset)) return err;
    for (int d = 0; d < 3; ++d)
        if (int err = setUnits(out.wave(), d - 1, units[d])) return err;
    parallelFor(columns, [&](int64_t c) { applySignalRamps(x + c * rows, rows, on, off); });
    return plan.finish();
}

int RegisterOrvo_RampOnOff() {
    static const char kTemplate[] =
        "Orvo_RampOnOff "
        "/DEST[=DataFolderAndName:{destSpec,real}] number:onRamp_ms, number:offRamp_ms, wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_RampOnOff.numVars, kOperationVars_RampOnOff.strVars,
                             static_cast<int>(sizeof(Orvo_RampOnOffParams)),
                             orvo::executeEntry<Orvo_RampOnOffParams, ExecuteOrvo_RampOnOff>(), 0);
}
