// Orvo_FilterBankBiquad: a binaural signal through a bank of biquad auditory filters.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterBankBiquadParams {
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
    // /C
    int CFlagEncountered;
    double clearDelays;
    int CFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    double useRMSscales;
    int RMSFlagParamsSet[1];
    // /RMSW
    int RMSWFlagEncountered;
    waveHndl RMSscales;
    int RMSWFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    DataFolderAndName Delays;
    int DFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName Filtered;
    int DESTFlagParamsSet[1];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int BiquadCoefsBankEncountered;
    waveHndl BiquadCoefsBank;
    int BiquadCoefsBankParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int Input2Encountered;
    waveHndl Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_FilterBankBiquad(Orvo_FilterBankBiquadParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_FilterBankBiquad");
}

int RegisterOrvo_FilterBankBiquad() {
    static const char kTemplate[] =
    "Orvo_FilterBankBiquad "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/C[=number:clearDelays] "
    "/RMS[=number:useRMSscales] "
    "/RMSW[=wave:RMSscales] "
    "/D[=DataFolderAndName:{Delays,real}] "
    "/DEST[=DataFolderAndName:{Filtered,real}] wave:CFs, wave:BiquadCoefsBank, wave:Input [, wave:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_FilterBankBiquad.numVars, kOperationVars_FilterBankBiquad.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBankBiquadParams)),
                             orvo::executeEntry<Orvo_FilterBankBiquadParams, ExecuteOrvo_FilterBankBiquad>(), 0);
}
