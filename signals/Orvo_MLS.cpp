// Orvo_MLS: maximum-length sequences.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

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
    (void)p;
    return orvo::notBuilt("Orvo_MLS");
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
