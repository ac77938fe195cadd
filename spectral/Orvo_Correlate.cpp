// Orvo_Correlate: cross-correlation of signals.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CorrelateParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /E
    int EFlagEncountered;
    DataFolderAndName peaksSpec;
    double EminX;
    double EmaxX;
    int EFlagParamsSet[3];
    // /A
    int AFlagEncountered;
    DataFolderAndName avgSpec;
    int AFlagParamsSet[1];
    // /AE
    int AEFlagEncountered;
    DataFolderAndName avgPeaksSpec;
    double AEminX;
    double AEmaxX;
    int AEFlagParamsSet[3];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    // /ENV
    int ENVFlagEncountered;
    double getEnvelopes;
    int ENVFlagParamsSet[1];
    // /LIM
    int LIMFlagEncountered;
    double minX;
    double maxX;
    int LIMFlagParamsSet[2];
    // /NODC
    int NODCFlagEncountered;
    double NODC;
    int NODCFlagParamsSet[1];
    // /NORM
    int NORMFlagEncountered;
    double NORM;
    int NORMFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    waveHndl Delays;
    int DFlagParamsSet[1];
    int InputEncountered;
    WaveRange Input;
    int InputParamsSet[1];
    int Input2Encountered;
    WaveRange Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Correlate(Orvo_CorrelateParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Correlate");
}

int RegisterOrvo_Correlate() {
    static const char kTemplate[] =
        "Orvo_Correlate "
        "/DF=dataFolderRef "
        "/E={DataFolderAndName:{peaksSpec,real} [, number:EminX, number:EmaxX]} "
        "/A[=DataFolderAndName:{avgSpec,real}] "
        "/AE={DataFolderAndName:{avgPeaksSpec,real} [, number:AEminX, number:AEmaxX]} "
        "/DEST[=DataFolderAndName:{destSpec,real}] "
        "/ENV[=number:getEnvelopes] "
        "/LIM={number:minX [, number:maxX]} "
        "/NODC[=number:NODC] "
        "/NORM[=number:NORM] "
        "/D=wave:Delays waveRange:Input [, waveRange:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_Correlate.numVars, kOperationVars_Correlate.strVars,
                             static_cast<int>(sizeof(Orvo_CorrelateParams)),
                             orvo::executeEntry<Orvo_CorrelateParams, ExecuteOrvo_Correlate>(), 0);
}
