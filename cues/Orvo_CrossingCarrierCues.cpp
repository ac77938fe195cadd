// Orvo_CrossingCarrierCues: interaural carrier cues at the crossings of a filter-bank output.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingCarrierCuesParams {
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
    // /EN
    int ENFlagEncountered;
    double getdBEnv1;
    DataFolderAndName Env_dest;
    int ENFlagParamsSet[2];
    // /DB
    int DBFlagEncountered;
    double getdBEnv;
    int DBFlagParamsSet[1];
    // /DTEN
    int DTENFlagEncountered;
    double getdBdtEnv1;
    double interp_dtEnv1;
    DataFolderAndName dtEnv_dest;
    int DTENFlagParamsSet[3];
    // /DTDB
    int DTDBFlagEncountered;
    double getdBdtEnv;
    int DTDBFlagParamsSet[1];
    // /IDT
    int IDTFlagEncountered;
    double interp_dtEnv;
    int IDTFlagParamsSet[1];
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
    // /SPks
    int SPksFlagEncountered;
    DataFolderAndName Peaks_dest;
    DataFolderAndName PeaksXs_dest;
    int SPksFlagParamsSet[2];
    // /TR
    int TRFlagEncountered;
    double TruncateRows;
    int TRFlagParamsSet[1];
    // /TYPE
    int TYPEFlagEncountered;
    double CrossAtExtrema;
    int TYPEFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /AWTS
    int AWTSFlagEncountered;
    double WtsAmpSat;
    double WtsdtAmpSat;
    DataFolderAndName AWts_dest;
    int AWTSFlagParamsSet[3];
    // /F
    int FFlagEncountered;
    double Freq1;
    double Freq2;
    int FFlagParamsSet[2];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int FilterBankEncountered;
    WaveRange FilterBank;
    int FilterBankParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_CrossingCarrierCues(Orvo_CrossingCarrierCuesParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_CrossingCarrierCues");
}

int RegisterOrvo_CrossingCarrierCues() {
    static const char kTemplate[] =
        "Orvo_CrossingCarrierCues "
        "/IPD[=DataFolderAndName:{IPD_dest,real}] "
        "/ITD[=DataFolderAndName:{ITD_dest,real}] "
        "/CPC[=number:CuesPerCycle] "
        "/ILD[=DataFolderAndName:{ILD_dest,real}] "
        "/ABL[=DataFolderAndName:{ABL_dest,real}] "
        "/EN[={number:getdBEnv1,DataFolderAndName:{Env_dest,real}}] "
        "/DB[=number:getdBEnv] "
        "/DTEN[={number:getdBdtEnv1,number:interp_dtEnv1,DataFolderAndName:{dtEnv_dest,real}}] "
        "/DTDB[=number:getdBdtEnv] "
        "/IDT[=number:interp_dtEnv] "
        "/X[=DataFolderAndName:{cueTimes_dest,real}] "
        "/XN[=DataFolderAndName:{cueCnts_dest,real}] "
        "/CUES=number:cuesBitMask "
        "/SPks[={DataFolderAndName:{Peaks_dest,real}, DataFolderAndName:{PeaksXs_dest,real}}] "
        "/TR[=number:TruncateRows] "
        "/TYPE[=number:CrossAtExtrema] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] "
        "/AWTS={number:WtsAmpSat, number:WtsdtAmpSat [, DataFolderAndName:{AWts_dest,real}]} "
        "/F={number:Freq1 [, number:Freq2]} wave:CFs, waveRange:FilterBank";
    return RegisterOperation(kTemplate, kOperationVars_CrossingCarrierCues.numVars, kOperationVars_CrossingCarrierCues.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingCarrierCuesParams)),
                             orvo::executeEntry<Orvo_CrossingCarrierCuesParams, ExecuteOrvo_CrossingCarrierCues>(), 0);
}
