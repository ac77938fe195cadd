// Orvo_CrossingEnvelopeWeights: cue weights from crossing envelopes.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingEnvelopeWeightsParams {
    // /Lim
    int LimFlagEncountered;
    double Limit;
    int LimFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /WTS
    int WTSFlagEncountered;
    DataFolderAndName Wts;
    int WTSFlagParamsSet[1];
    // /AWTS
    int AWTSFlagEncountered;
    DataFolderAndName AvgWts;
    int AWTSFlagParamsSet[1];
    // /EAC
    int EACFlagEncountered;
    DataFolderAndName ExpAccruals;
    int EACFlagParamsSet[1];
    // /AC
    int ACFlagEncountered;
    DataFolderAndName Accruals;
    int ACFlagParamsSet[1];
    // /SIG
    int SIGFlagEncountered;
    DataFolderAndName SigStats;
    int SIGFlagParamsSet[1];
    // /Avg
    int AvgFlagEncountered;
    DataFolderAndName Averages;
    int AvgFlagParamsSet[1];
    // /Dev
    int DevFlagEncountered;
    DataFolderAndName Deviations;
    int DevFlagParamsSet[1];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int Crossings_XYCntsEncountered;
    waveHndl Crossings_XYCnts;
    int Crossings_XYCntsParamsSet[1];
    int Crossings_XsEncountered;
    waveHndl Crossings_Xs;
    int Crossings_XsParamsSet[1];
    int Crossings_YsEncountered;
    waveHndl Crossings_Ys;
    int Crossings_YsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_CrossingEnvelopeWeights(Orvo_CrossingEnvelopeWeightsParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_CrossingEnvelopeWeights");
}

int RegisterOrvo_CrossingEnvelopeWeights() {
    static const char kTemplate[] =
        "Orvo_CrossingEnvelopeWeights "
        "/Lim=number:Limit "
        "/DF=dataFolderRef "
        "/N=string:baseNameStr "
        "/WTS[=DataFolderAndName:{Wts,real}] "
        "/AWTS[=DataFolderAndName:{AvgWts,real}] "
        "/EAC[=DataFolderAndName:{ExpAccruals,real}] "
        "/AC[=DataFolderAndName:{Accruals,real}] "
        "/SIG[=DataFolderAndName:{SigStats,real}] "
        "/Avg[=DataFolderAndName:{Averages,real}] "
        "/Dev[=DataFolderAndName:{Deviations,real}] wave:CFs, wave:Crossings_XYCnts, wave:Crossings_Xs, wave:Crossings_Ys";
    return RegisterOperation(kTemplate, kOperationVars_CrossingEnvelopeWeights.numVars, kOperationVars_CrossingEnvelopeWeights.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingEnvelopeWeightsParams)),
                             orvo::executeEntry<Orvo_CrossingEnvelopeWeightsParams, ExecuteOrvo_CrossingEnvelopeWeights>(), 0);
}
