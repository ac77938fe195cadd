// Orvo_CrossingEnvelope: envelopes at the zero crossings of filter-bank outputs.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingEnvelopeParams {
    // /CF
    int CFFlagEncountered;
    double CF;
    int CFFlagParamsSet[1];
    // /CFS
    int CFSFlagEncountered;
    waveHndl CFs;
    int CFSFlagParamsSet[1];
    // /DB
    int DBFlagEncountered;
    DataFolderAndName dBEnv_dest;
    int DBFlagParamsSet[1];
    // /DTDB
    int DTDBFlagEncountered;
    DataFolderAndName dtdBEnv_dest;
    int DTDBFlagParamsSet[1];
    // /PA
    int PAFlagEncountered;
    DataFolderAndName PaEnv_dest;
    int PAFlagParamsSet[1];
    // /DTPA
    int DTPAFlagEncountered;
    DataFolderAndName dtPaEnv_dest;
    int DTPAFlagParamsSet[1];
    // /ABS
    int ABSFlagEncountered;
    double ABS;
    int ABSFlagParamsSet[1];
    // /X
    int XFlagEncountered;
    DataFolderAndName timeX_dest;
    int XFlagParamsSet[1];
    // /XN
    int XNFlagEncountered;
    DataFolderAndName Cnt_dest;
    int XNFlagParamsSet[1];
    // /TR
    int TRFlagEncountered;
    double TruncateRows;
    int TRFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    int InputWaveEncountered;
    WaveRange InputWave;
    int InputWaveParamsSet[1];
    int InputWave2Encountered;
    WaveRange InputWave2;
    int InputWave2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_CrossingEnvelope(Orvo_CrossingEnvelopeParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_CrossingEnvelope");
}

int RegisterOrvo_CrossingEnvelope() {
    static const char kTemplate[] =
        "Orvo_CrossingEnvelope "
        "/CF=number:CF "
        "/CFS=wave:CFs "
        "/DB[=DataFolderAndName:{dBEnv_dest,real}] "
        "/DTDB[=DataFolderAndName:{dtdBEnv_dest,real}] "
        "/PA[=DataFolderAndName:{PaEnv_dest,real}] "
        "/DTPA[=DataFolderAndName:{dtPaEnv_dest,real}] "
        "/ABS[=number:ABS] "
        "/X[=DataFolderAndName:{timeX_dest,real}] "
        "/XN[=DataFolderAndName:{Cnt_dest,real}] "
        "/TR[=number:TruncateRows] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] waveRange:InputWave [, waveRange:InputWave2]";
    return RegisterOperation(kTemplate, kOperationVars_CrossingEnvelope.numVars, kOperationVars_CrossingEnvelope.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingEnvelopeParams)),
                             orvo::executeEntry<Orvo_CrossingEnvelopeParams, ExecuteOrvo_CrossingEnvelope>(), 0);
}
