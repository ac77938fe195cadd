// Orvo_MLS: one or two periods of a maximum-length sequence (+-1) of an
// 8- to 18-stage shift register, for impulse-response measurements.
#include <algorithm>
#include <cmath>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "signals/sequences.h"
#include "signals/signal_steps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_MLSParams {
    // /C
    int CFlagEncountered;
    double Concatenate;
    int CFlagParamsSet[1];
    // /FS
    int FSFlagEncountered;
    double samplingFreq;
    int FSFlagParamsSet[1];
    int orderEncountered;
    double order;
    int orderParamsSet[1];
    int destSpecEncountered;
    DataFolderAndName destSpec;
    int destSpecParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_MLS(Orvo_MLSParams* p) {
    using namespace orvo;
    // The order is made one whole number first (NaN takes the default), so
    // the register length and the sequence length always agree; an order
    // such as 15.5 keeps the all-ones start of the other orders.
    const double order = std::isnan(p->order) ? 15.0 : p->order;
    bool fifteenStart = true;
    if (order >= 15.0 && order < 16.0 && order != 15.0) {
        notice("Long MLS method used, since Order is not exactly 15.\r");
        fifteenStart = false;
    }
    const double whole = std::trunc(order);
    int m = 0;
    if (whole > kMLSMaxOrder) {
        notice("Order limited to <= 18\r");
        m = kMLSMaxOrder;
    } else if (whole < kMLSMinOrder) {
        notice("Order must be >= 8\r");
        m = kMLSMinOrder;
    } else {
        m = static_cast<int>(whole);
    }
    const bool twice = !(isGiven(p->CFlagEncountered, p->CFlagParamsSet[0]) && p->Concatenate < 1.0);
    const double delta = sequenceDelta(p->FSFlagEncountered, p->FSFlagParamsSet[0], p->samplingFreq);

    const int64_t L = (int64_t(1) << m) - 1;
    DestinationPlan plan("Orvo_MLS");
    PlannedDest& out = plan.add(true, destFlag(p->destSpecEncountered, p->destSpec, p->destSpecParamsSet[0]), "MLS");
    out.sized(twice ? 2 * L : L);
    if (int err = plan.make()) return err;
    float* x = out.data<float>();
    getMLS(m, fifteenStart, x);
    if (twice) std::copy(x, x + L, x + L);
    if (int err = setRowScaling(out.wave(), delta, 0.0, "s")) return err;
    if (int err = setUnits(out.wave(), -1, "Pa")) return err;
    return plan.finish();
}

int RegisterOrvo_MLS() {
    static const char kTemplate[] =
        "Orvo_MLS "
        "/C[=number:Concatenate] "
        "/FS[=number:samplingFreq] number:order, DataFolderAndName:{destSpec,real}";
    return RegisterOperation(kTemplate, kOperationVars_MLS.numVars, kOperationVars_MLS.strVars,
                             static_cast<int>(sizeof(Orvo_MLSParams)),
                             orvo::executeEntry<Orvo_MLSParams, ExecuteOrvo_MLS>(), 0);
}
