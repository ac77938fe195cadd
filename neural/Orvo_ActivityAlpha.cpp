// Orvo_ActivityAlpha: masks derived from population activity.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ActivityAlphaParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /ACC
    int ACCFlagEncountered;
    waveHndl ACC;
    int ACCFlagParamsSet[1];
    // /AT
    int ATFlagEncountered;
    waveHndl Image;
    DataFolderAndName MaskSpec;
    int ATFlagParamsSet[2];
    // /OT
    int OTFlagEncountered;
    DataFolderHandle OTFolder;
    waveHndl CFs;
    Handle MaskNameStr;
    int OTFlagParamsSet[3];
    // WTS=
    int WTSKeyEncountered;
    waveHndl Values;
    double minValue;
    double maxValue;
    int WTSKeyParamsSet[3];
    // MOREWTS=
    int MOREWTSKeyEncountered;
    waveHndl MoreValues;
    double minMoreValue;
    double maxMoreValue;
    int MOREWTSKeyParamsSet[3];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_ActivityAlpha(Orvo_ActivityAlphaParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_ActivityAlpha");
}

int RegisterOrvo_ActivityAlpha() {
    static const char kTemplate[] =
        "Orvo_ActivityAlpha "
        "/DF=dataFolderRef "
        "/ACC=wave:ACC "
        "/AT={wave:Image [, DataFolderAndName:{MaskSpec,real}]} "
        "/OT={dataFolderRef, wave:CFs [, string:MaskNameStr]}  WTS={wave:Values [, number:minValue, number:maxValue]},  MOREWTS={wave:MoreValues [, number:minMoreValue, number:maxMoreValue]}";
    return RegisterOperation(kTemplate, kOperationVars_ActivityAlpha.numVars, kOperationVars_ActivityAlpha.strVars,
                             static_cast<int>(sizeof(Orvo_ActivityAlphaParams)),
                             orvo::executeEntry<Orvo_ActivityAlphaParams, ExecuteOrvo_ActivityAlpha>(), 0);
}
