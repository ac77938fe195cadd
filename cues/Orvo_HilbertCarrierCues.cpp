// Orvo_HilbertCarrierCues: interaural cues sample by sample from Hilbert transforms.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_HilbertCarrierCuesParams {
    // /ILD
    int ILDFlagEncountered;
    DataFolderAndName ILD_dest;
    int ILDFlagParamsSet[1];
    // /IPD
    int IPDFlagEncountered;
    DataFolderAndName IPD_dest;
    int IPDFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    DataFolderAndName ITD_dest;
    int ITDFlagParamsSet[1];
    // /ABL
    int ABLFlagEncountered;
    DataFolderAndName ABL_dest;
    int ABLFlagParamsSet[1];
    // /FREQ
    int FREQFlagEncountered;
    DataFolderAndName Freq_dest;
    int FREQFlagParamsSet[1];
    // /PHI
    int PHIFlagEncountered;
    DataFolderAndName Phi_dest;
    int PHIFlagParamsSet[1];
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
    DataFolderAndName dtEnv_dest;
    int DTENFlagParamsSet[2];
    // /DTDB
    int DTDBFlagEncountered;
    double getdBdtEnv;
    int DTDBFlagParamsSet[1];
    // /CUES
    int CUESFlagEncountered;
    double CuesBitMask;
    int CUESFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /CFS
    int CFSFlagEncountered;
    waveHndl CFs;
    int CFSFlagParamsSet[1];
    // /HP
    int HPFlagEncountered;
    double ITD_highpass;
    int HPFlagParamsSet[1];
    int FilterBankEncountered;
    WaveRange FilterBank;
    int FilterBankParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_HilbertCarrierCues(Orvo_HilbertCarrierCuesParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_HilbertCarrierCues");
}

int RegisterOrvo_HilbertCarrierCues() {
    static const char kTemplate[] =
        "Orvo_HilbertCarrierCues "
        "/ILD[=DataFolderAndName:{ILD_dest,real}] "
        "/IPD[=DataFolderAndName:{IPD_dest,real}] "
        "/ITD[=DataFolderAndName:{ITD_dest,real}] "
        "/ABL[=DataFolderAndName:{ABL_dest,real}] "
        "/FREQ[=DataFolderAndName:{Freq_dest,real}] "
        "/PHI[=DataFolderAndName:{Phi_dest,real}] "
        "/EN[={number:getdBEnv1,DataFolderAndName:{Env_dest,real}}] "
        "/DB[=number:getdBEnv] "
        "/DTEN[={number:getdBdtEnv1,DataFolderAndName:{dtEnv_dest,real}}] "
        "/DTDB[=number:getdBdtEnv] "
        "/CUES=number:CuesBitMask "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] "
        "/CFS=wave:CFs "
        "/HP=number:ITD_highpass waveRange:FilterBank";
    return RegisterOperation(kTemplate, kOperationVars_HilbertCarrierCues.numVars, kOperationVars_HilbertCarrierCues.strVars,
                             static_cast<int>(sizeof(Orvo_HilbertCarrierCuesParams)),
                             orvo::executeEntry<Orvo_HilbertCarrierCuesParams, ExecuteOrvo_HilbertCarrierCues>(), 0);
}
