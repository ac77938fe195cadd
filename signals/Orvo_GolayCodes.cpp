// Orvo_GolayCodes: a complementary pair of Golay codes (+-1) of 2^order
// samples each, built by doubling with random time reversals.
#include <cmath>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/random.h"
#include "signals/sequences.h"
#include "signals/signal_steps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_GolayCodesParams {
    // /FS
    int FSFlagEncountered;
    double samplingFreq;
    int FSFlagParamsSet[1];
    int orderEncountered;
    double order;
    int orderParamsSet[1];
    int aEncountered;
    DataFolderAndName a;
    int aParamsSet[1];
    int bEncountered;
    DataFolderAndName b;
    int bParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_GolayCodes(Orvo_GolayCodesParams* p) {
    using namespace orvo;
    // The order is made one whole number first (NaN takes the default), so
    // both waves hold exactly the 2^order samples the doubling makes; orders
    // below 1 give the start pair.
    const double whole = std::trunc(std::isnan(p->order) ? 12.0 : p->order);
    int order = 0;
    if (whole > 20.0) {
        notice("Order limited to 20\r");
        order = 20;
    } else {
        order = whole < 1.0 ? 1 : static_cast<int>(whole);
    }
    const double delta = sequenceDelta(p->FSFlagEncountered, p->FSFlagParamsSet[0], p->samplingFreq);

    const int64_t L = int64_t(1) << order;
    DestinationPlan plan("Orvo_GolayCodes");
    PlannedDest& a = plan.add(true, destFlag(p->aEncountered, p->a, p->aParamsSet[0]), "a");
    PlannedDest& b = plan.add(true, destFlag(p->bEncountered, p->b, p->bParamsSet[0]), "b");
    a.sized(L);
    b.sized(L);
    if (int err = plan.make()) return err;
    getGolayPair(order, a.data<float>(), b.data<float>(), systemRandom);
    for (PlannedDest* d : {&a, &b}) {
        if (int err = setRowScaling(d->wave(), delta, 0.0, "s")) return err;
        if (int err = setUnits(d->wave(), -1, "Pa")) return err;
    }
    return plan.finish();
}

int RegisterOrvo_GolayCodes() {
    static const char kTemplate[] =
        "Orvo_GolayCodes "
        "/FS[=number:samplingFreq] number:order, DataFolderAndName:{a,real}, DataFolderAndName:{b,real}";
    return RegisterOperation(kTemplate, kOperationVars_GolayCodes.numVars, kOperationVars_GolayCodes.strVars,
                             static_cast<int>(sizeof(Orvo_GolayCodesParams)),
                             orvo::executeEntry<Orvo_GolayCodesParams, ExecuteOrvo_GolayCodes>(), 0);
}
