// Orvo_CrossingEnvelopeCues: interaural cues at envelope crossings.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingEnvelopeCuesParams {
    // /IPD
    int IPDFlagEncountered;
    DataFolderAndName IPD_dest;
    int IPDFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    DataFolderAndName ITD_dest;
    int ITDFlagParamsSet[1];
    // /CPC
    int CPCFlagEncountered;
    double CuesPerCycle;
    int CPCFlagParamsSet[1];
    // /ILD
    int ILDFlagEncountered;
    DataFolderAndName ILD_dest;
    int ILDFlagParamsSet[1];
    // /ABL
    int ABLFlagEncountered;
    DataFolderAndName ABL_dest;
    int ABLFlagParamsSet[1];
    // /X
    int XFlagEncountered;
    DataFolderAndName cueTimes_dest;
    int XFlagParamsSet[1];
    // /XN
    int XNFlagEncountered;
    DataFolderAndName cueCnts_dest;
    int XNFlagParamsSet[1];
    // /CUES
    int CUESFlagEncountered;
    double cuesBitMask;
    int CUESFlagParamsSet[1];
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
    // /DB
    int DBFlagEncountered;
    double getdBEnv;
    int DBFlagParamsSet[1];
    // /DTDB
    int DTDBFlagEncountered;
    double getdBdtEnv;
    int DTDBFlagParamsSet[1];
    // /AWTS
    int AWTSFlagEncountered;
    double WtsAmpSat;
    double WtsdtAmpSat;
    DataFolderAndName AWts_dest;
    int AWTSFlagParamsSet[3];
    // /SPKS
    int SPKSFlagEncountered;
    DataFolderAndName Peaks_dest;
    DataFolderAndName PeaksXs_dest;
    int SPKSFlagParamsSet[2];
    // /PT
    int PTFlagEncountered;
    double PeakAndOrTroughs;
    int PTFlagParamsSet[1];
    // /TYPE
    int TYPEFlagEncountered;
    waveHndl CrossingLevels;
    int TYPEFlagParamsSet[1];
    // /F
    int FFlagEncountered;
    double Freq1;
    double Freq2;
    int FFlagParamsSet[2];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int FilterBank_orXsEncountered;
    WaveRange FilterBank_orXs;
    int FilterBank_orXsParamsSet[1];
    int YsEncountered;
    waveHndl Ys;
    int YsParamsSet[1];
    int XYNsEncountered;
    waveHndl XYNs;
    int XYNsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_CrossingEnvelopeCues(Orvo_CrossingEnvelopeCuesParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_CrossingEnvelopeCues");
}

int RegisterOrvo_CrossingEnvelopeCues() {
    static const char kTemplate[] =
        "Orvo_CrossingEnvelopeCues "
        "/IPD[=DataFolderAndName:{IPD_dest,real}] "
        "/ITD[=DataFolderAndName:{ITD_dest,real}] "
        "/CPC[=number:CuesPerCycle] "
        "/ILD[=DataFolderAndName:{ILD_dest,real}] "
        "/ABL[=DataFolderAndName:{ABL_dest,real}] "
        "/X[=DataFolderAndName:{cueTimes_dest,real}] "
        "/XN[=DataFolderAndName:{cueCnts_dest,real}] "
        "/CUES=number:cuesBitMask "
        "/TR[=number:TruncateRows] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] "
        "/DB[=number:getdBEnv] "
        "/DTDB[=number:getdBdtEnv] "
        "/AWTS={number:WtsAmpSat, number:WtsdtAmpSat [, DataFolderAndName:{AWts_dest,real}]} "
        "/SPKS[={DataFolderAndName:{Peaks_dest,real}, DataFolderAndName:{PeaksXs_dest,real}}] "
        "/PT[=number:PeakAndOrTroughs] "
        "/TYPE=wave:CrossingLevels "
        "/F={number:Freq1 [, number:Freq2]} wave:CFs, waveRange:FilterBank_orXs [, wave:Ys , wave:XYNs]";
    return RegisterOperation(kTemplate, kOperationVars_CrossingEnvelopeCues.numVars, kOperationVars_CrossingEnvelopeCues.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingEnvelopeCuesParams)),
                             orvo::executeEntry<Orvo_CrossingEnvelopeCuesParams, ExecuteOrvo_CrossingEnvelopeCues>(), 0);
}
