// Orvo_Convolve: convolution of two waves.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ConvolveParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /CX
    int CXFlagEncountered;
    double centerRowScale;
    int CXFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int Input1Encountered;
    waveHndl Input1;
    int Input1ParamsSet[1];
    int Input2Encountered;
    waveHndl Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Convolve(Orvo_ConvolveParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Convolve");
}

int RegisterOrvo_Convolve() {
    static const char kTemplate[] =
        "Orvo_Convolve "
        "/DF=dataFolderRef "
        "/CX[=number:centerRowScale] "
        "/DEST[=DataFolderAndName:{destSpec,real}] wave:Input1,  wave:Input2";
    return RegisterOperation(kTemplate, kOperationVars_Convolve.numVars, kOperationVars_Convolve.strVars,
                             static_cast<int>(sizeof(Orvo_ConvolveParams)),
                             orvo::executeEntry<Orvo_ConvolveParams, ExecuteOrvo_Convolve>(), 0);
}
