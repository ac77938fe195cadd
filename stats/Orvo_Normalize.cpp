// Orvo_Normalize: normalisation of rows, columns or a data range.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_NormalizeParams {
    // /R
    int RFlagEncountered;
    double normRows;
    int RFlagParamsSet[1];
    // /C
    int CFlagEncountered;
    double normCols;
    int CFlagParamsSet[1];
    // /DR
    int DRFlagEncountered;
    double DataMin;
    double DataMax;
    int DRFlagParamsSet[2];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Normalize(Orvo_NormalizeParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Normalize");
}

int RegisterOrvo_Normalize() {
    static const char kTemplate[] =
    "Orvo_Normalize "
    "/R[=number:normRows] "
    "/C[=number:normCols] "
    "/DR={number:DataMin, number:DataMax} wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_Normalize.numVars, kOperationVars_Normalize.strVars,
                             static_cast<int>(sizeof(Orvo_NormalizeParams)),
                             orvo::executeEntry<Orvo_NormalizeParams, ExecuteOrvo_Normalize>(), 0);
}
