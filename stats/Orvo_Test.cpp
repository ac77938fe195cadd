// Orvo_Test: block-copy test operation.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_TestParams {
    // /N1
    int N1FlagEncountered;
    double N1;
    int N1FlagParamsSet[1];
    // /N2
    int N2FlagEncountered;
    double N2;
    int N2FlagParamsSet[1];
    // /SRC
    int SRCFlagEncountered;
    waveHndl Source;
    int SRCFlagParamsSet[1];
    // /SRC2
    int SRC2FlagEncountered;
    waveHndl Source2;
    int SRC2FlagParamsSet[1];
    // /SRC3
    int SRC3FlagEncountered;
    waveHndl Source3;
    int SRC3FlagParamsSet[1];
    // /DES1
    int DES1FlagEncountered;
    DataFolderAndName destSpec1;
    double destSpec1_N;
    double destSpec1_N2;
    int DES1FlagParamsSet[3];
    // /DES2
    int DES2FlagEncountered;
    DataFolderAndName destSpec2;
    double destSpec2_N;
    double destSpec2_N2;
    int DES2FlagParamsSet[3];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Test(Orvo_TestParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Test");
}

int RegisterOrvo_Test() {
    static const char kTemplate[] =
    "Orvo_Test "
    "/N1[=number:N1] "
    "/N2[=number:N2] "
    "/SRC=wave:Source "
    "/SRC2=wave:Source2 "
    "/SRC3=wave:Source3 "
    "/DES1={DataFolderAndName:{destSpec1,real} [, number:destSpec1_N, number:destSpec1_N2]} "
    "/DES2={DataFolderAndName:{destSpec2,real} [, number:destSpec2_N, number:destSpec2_N2]}";
    return RegisterOperation(kTemplate, kOperationVars_Test.numVars, kOperationVars_Test.strVars,
                             static_cast<int>(sizeof(Orvo_TestParams)),
                             orvo::executeEntry<Orvo_TestParams, ExecuteOrvo_Test>(), 0);
}
