// Orvo_ImageEdges: bin edges for drawing a wave as an image.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ImageEdgesParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /X
    int XFlagEncountered;
    double useSourceXscale;
    int XFlagParamsSet[1];
    // /R
    int RFlagEncountered;
    double reverse;
    int RFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double negate;
    int NFlagParamsSet[1];
    // /COL
    int COLFlagEncountered;
    double column;
    int COLFlagParamsSet[1];
    // /S
    int SFlagEncountered;
    double scale;
    int SFlagParamsSet[1];
    int sourceWaveEncountered;
    waveHndl sourceWave;
    int sourceWaveParamsSet[1];
    int destinationSpecEncountered;
    DataFolderAndName destinationSpec;
    int destinationSpecParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_ImageEdges(Orvo_ImageEdgesParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_ImageEdges");
}

int RegisterOrvo_ImageEdges() {
    static const char kTemplate[] =
    "Orvo_ImageEdges "
    "/DF=dataFolderRef "
    "/X[=number:useSourceXscale] "
    "/R[=number:reverse] "
    "/N[=number:negate] "
    "/COL=number:column "
    "/S=number:scale wave:sourceWave [, DataFolderAndName:{destinationSpec,real}]";
    return RegisterOperation(kTemplate, kOperationVars_ImageEdges.numVars, kOperationVars_ImageEdges.strVars,
                             static_cast<int>(sizeof(Orvo_ImageEdgesParams)),
                             orvo::executeEntry<Orvo_ImageEdgesParams, ExecuteOrvo_ImageEdges>(), 0);
}
