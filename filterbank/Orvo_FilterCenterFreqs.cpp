// Orvo_FilterCenterFreqs: centre frequencies of an auditory filter bank.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterCenterFreqsParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /T
    int TFlagEncountered;
    DataFolderAndName tickVals;
    DataFolderAndName tickTxt;
    int TFlagParamsSet[2];
    // /E
    int EFlagEncountered;
    DataFolderAndName CFimageEdges;
    int EFlagParamsSet[1];
    // /R
    int RFlagEncountered;
    double round;
    int RFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double earQ;
    int QFlagParamsSet[1];
    // /B
    int BFlagEncountered;
    double minBW;
    int BFlagParamsSet[1];
    // /TYPE
    int TYPEFlagEncountered;
    double growthType;
    int TYPEFlagParamsSet[1];
    int lowFreqEncountered;
    double lowFreq;
    int lowFreqParamsSet[1];
    int highFreqEncountered;
    double highFreq;
    int highFreqParamsSet[1];
    int numBandsEncountered;
    double numBands;
    int numBandsParamsSet[1];
    int CFsEncountered;
    DataFolderAndName CFs;
    int CFsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_FilterCenterFreqs(Orvo_FilterCenterFreqsParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_FilterCenterFreqs");
}

int RegisterOrvo_FilterCenterFreqs() {
    static const char kTemplate[] =
    "Orvo_FilterCenterFreqs "
    "/DF=dataFolderRef "
    "/T[={DataFolderAndName:{tickVals,real},DataFolderAndName:{tickTxt,text}}] "
    "/E[=DataFolderAndName:{CFimageEdges,real}] "
    "/R[=number:round] "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/TYPE[=number:growthType] number:lowFreq, number:highFreq, number:numBands, DataFolderAndName:{CFs,real}";
    return RegisterOperation(kTemplate, kOperationVars_FilterCenterFreqs.numVars, kOperationVars_FilterCenterFreqs.strVars,
                             static_cast<int>(sizeof(Orvo_FilterCenterFreqsParams)),
                             orvo::executeEntry<Orvo_FilterCenterFreqsParams, ExecuteOrvo_FilterCenterFreqs>(), 0);
}
