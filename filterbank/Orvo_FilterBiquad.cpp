// Orvo_FilterBiquad: a signal through one four-section biquad auditory filter.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterBiquadParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double earQ;
    int QFlagParamsSet[1];
    // /B
    int BFlagEncountered;
    double minBW;
    int BFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    double useRMSscales;
    int RMSFlagParamsSet[1];
    // /C
    int CFlagEncountered;
    double clearDelays;
    int CFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    DataFolderAndName Delays;
    int DFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName Filtered;
    int DESTFlagParamsSet[1];
    // /CF
    int CFFlagEncountered;
    double CF;
    int CFFlagParamsSet[1];
    // /L
    int LFlagEncountered;
    DataFolderAndName CFs;
    int LFlagParamsSet[1];
    // /COEF
    int COEFFlagEncountered;
    waveHndl BiquadCoefs;
    int COEFFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_FilterBiquad(Orvo_FilterBiquadParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_FilterBiquad");
}

int RegisterOrvo_FilterBiquad() {
    static const char kTemplate[] =
    "Orvo_FilterBiquad "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/RMS[=number:useRMSscales] "
    "/C[=number:clearDelays] "
    "/D[=DataFolderAndName:{Delays,real}] "
    "/DEST[=DataFolderAndName:{Filtered,real}] "
    "/CF=number:CF "
    "/L[=DataFolderAndName:{CFs,real}] "
    "/COEF=wave:BiquadCoefs wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_FilterBiquad.numVars, kOperationVars_FilterBiquad.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBiquadParams)),
                             orvo::executeEntry<Orvo_FilterBiquadParams, ExecuteOrvo_FilterBiquad>(), 0);
}
