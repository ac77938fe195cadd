// Orvo_Interpolate: resampling by interpolation.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_InterpolateParams {
    // /N
    int NFlagEncountered;
    double NumPnts;
    int NFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    double DeltaX;
    int DFlagParamsSet[1];
    // /LOG
    int LOGFlagEncountered;
    double logInput;
    int LOGFlagParamsSet[1];
    // /T
    int TFlagEncountered;
    double interpType;
    int TFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int InputXsEncountered;
    waveHndl InputXs;
    int InputXsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Interpolate(Orvo_InterpolateParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Interpolate");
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
