// Orvo_CrossingCarrierStats: statistics of the carrier cues of one filter channel.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingCarrierStatsParams {
    // /C
    int CFlagEncountered;
    double clearDelays;
    int CFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    DataFolderAndName Delays;
    int DFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    double getITD;
    int ITDFlagParamsSet[1];
    // /ILD
    int ILDFlagEncountered;
    double getILD;
    int ILDFlagParamsSet[1];
    // /P2X
    int P2XFlagEncountered;
    double oppSign2ndCrossProb;
    int P2XFlagParamsSet[1];
    // /ITDS
    int ITDSFlagEncountered;
    DataFolderAndName ITDs;
    int ITDSFlagParamsSet[1];
    // /ILDS
    int ILDSFlagEncountered;
    DataFolderAndName ILDs;
    int ILDSFlagParamsSet[1];
    // /PS
    int PSFlagEncountered;
    DataFolderAndName parametricStats;
    int PSFlagParamsSet[1];
    // /NPS
    int NPSFlagEncountered;
    DataFolderAndName nonparametricStats;
    int NPSFlagParamsSet[1];
    // /SKEW
    int SKEWFlagEncountered;
    double getSkew;
    int SKEWFlagParamsSet[1];
    // /KURT
    int KURTFlagEncountered;
    double getKurt;
    int KURTFlagParamsSet[1];
    // /MAD
    int MADFlagEncountered;
    double getMAD;
    int MADFlagParamsSet[1];
    // /MODE
    int MODEFlagEncountered;
    double mode_K;
    int MODEFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double quiet;
    int QFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    double makeStatsWaves;
    int WFlagParamsSet[1];
    int FreqEncountered;
    double Freq;
    int FreqParamsSet[1];
    int BiquadCoefsEncountered;
    waveHndl BiquadCoefs;
    int BiquadCoefsParamsSet[1];
    int InputEncountered;
    WaveRange Input;
    int InputParamsSet[1];
    int Input2Encountered;
    WaveRange Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_CrossingCarrierStats(Orvo_CrossingCarrierStatsParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_CrossingCarrierStats");
}

int RegisterOrvo_CrossingCarrierStats() {
    static const char kTemplate[] =
        "Orvo_CrossingCarrierStats "
        "/C[=number:clearDelays] "
        "/D[=DataFolderAndName:{Delays,real}] "
        "/DF=dataFolderRef "
        "/ITD[=number:getITD] "
        "/ILD[=number:getILD] "
        "/P2X[=number:oppSign2ndCrossProb] "
        "/ITDS[=DataFolderAndName:{ITDs,real}] "
        "/ILDS[=DataFolderAndName:{ILDs,real}] "
        "/PS[=DataFolderAndName:{parametricStats,real}] "
        "/NPS[=DataFolderAndName:{nonparametricStats,real}] "
        "/SKEW[=number:getSkew] "
        "/KURT[=number:getKurt] "
        "/MAD[=number:getMAD] "
        "/MODE[=number:mode_K] "
        "/Q[=number:quiet] "
        "/W[=number:makeStatsWaves] number:Freq, wave:BiquadCoefs, waveRange:Input [, waveRange:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_CrossingCarrierStats.numVars, kOperationVars_CrossingCarrierStats.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingCarrierStatsParams)),
                             orvo::executeEntry<Orvo_CrossingCarrierStatsParams, ExecuteOrvo_CrossingCarrierStats>(), 0);
}
