// Orvo_RampOnOff: onset and offset ramps.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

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
    (void)p;
    return orvo::notBuilt("Orvo_RampOnOff");
}

int RegisterOrvo_RampOnOff() {
    static const char kTemplate[] =
        "Orvo_RampOnOff "
        "/DEST[=DataFolderAndName:{destSpec,real}] number:onRamp_ms, number:offRamp_ms, wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_RampOnOff.numVars, kOperationVars_RampOnOff.strVars,
                             static_cast<int>(sizeof(Orvo_RampOnOffParams)),
                             orvo::executeEntry<Orvo_RampOnOffParams, ExecuteOrvo_RampOnOff>(), 0);
}
