// Orvo_GolayCodes: complementary Golay code pairs.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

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
    (void)p;
    return orvo::notBuilt("Orvo_GolayCodes");
}

int RegisterOrvo_GolayCodes() {
    static const char kTemplate[] =
        "Orvo_GolayCodes "
        "/FS[=number:samplingFreq] number:order, DataFolderAndName:{a,real}, DataFolderAndName:{b,real}";
    return RegisterOperation(kTemplate, kOperationVars_GolayCodes.numVars, kOperationVars_GolayCodes.strVars,
                             static_cast<int>(sizeof(Orvo_GolayCodesParams)),
                             orvo::executeEntry<Orvo_GolayCodesParams, ExecuteOrvo_GolayCodes>(), 0);
}
