// Orvo_RepAtTime: the older at-time representation, kept for old procedures.
// Kept for old procedures: it announces the operation that replaces it and does nothing else.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_RepAtTimeParams {
    // /IHC
    int IHCFlagEncountered;
    // The value fields and their order must follow the template string in RegisterOrvo_RepAtTime.
    // A field moved, added or retyped here without the same change there would make the host write
    // later values to the wrong places.
    double IHC_Index;
    double IHC_HalvingIndex;
    // Index 0 goes with IHC_Index and index 1 with IHC_HalvingIndex, so /IHC={3} sets only the
    // first. The later ParamsSet arrays pair with their values in the same way.
    int IHCFlagParamsSet[2];
    // /LIM
    int LIMFlagEncountered;
    double ActivityLimit;
    // Holds a destination's folder and name rather than a wave, so the wave need not exist when
    // the command is parsed.
    DataFolderAndName LimitTimes;
    DataFolderAndName ScaledLimits;
    int LIMFlagParamsSet[3];
    // /CPC
    int CPCFlagEncountered;
    double CPC;
    int CPCFlagParamsSet[1];
    // /ENWT
    int ENWTFlagEncountered;
    waveHndl AvgEnvWts;
    DataFolderAndName LastAvgEnvWts;
    int ENWTFlagParamsSet[2];
    // /M
    int MFlagEncountered;
    DataFolderAndName MaximalRep;
    DataFolderAndName MaximalPoints;
    double forceHalfmaxLabels;
    int MFlagParamsSet[3];
    // /HM
    int HMFlagEncountered;
    DataFolderAndName HalfmaximalRep;
    DataFolderAndName HalfmaximalPoints;
    double reflectAtHalfmax;
    double forceMaxLabels;
    int HMFlagParamsSet[4];
    // /LS
    int LSFlagEncountered;
    double LateralSlopeLevel;
    double LateralSlopeType;
    DataFolderAndName LateralSlopeActivities;
    double SubtractFromMaxima;
    int LSFlagParamsSet[4];
    // /DLR
    int DLRFlagEncountered;
    DataFolderAndName dLRRep;
    int DLRFlagParamsSet[1];
    // /LER
    int LERFlagEncountered;
    DataFolderAndName LminusRRep;
    DataFolderAndName LminusRRepPoints;
    double ABSofLminusR;
    int LERFlagParamsSet[3];
    // /EAC
    int EACFlagEncountered;
    DataFolderAndName getActAccrual;
    int EACFlagParamsSet[1];
    // /STAT
    int STATFlagEncountered;
    // The template brackets this value, so a bare /STAT is accepted: STATFlagEncountered is then
    // set while STATFlagParamsSet[0] is not.
    double getAtTimeStats;
    int STATFlagParamsSet[1];
    // /FWT
    int FWTFlagEncountered;
    waveHndl CueWts;
    int FWTFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    // The template entry is a bare dataFolderRef without a name, so only position and type tie
    // this field to /DF.
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /AZ
    int AZFlagEncountered;
    double numAzimuths_orDelta;
    double maxAzimuth;
    double ScaleOrWaveKeyFlag;
    // Optional inside a group that is itself optional. The accepted forms are a bare /AZ, three
    // numbers, or three numbers and this wave; AZFlagParamsSet[0] and AZFlagParamsSet[3] tell them
    // apart.
    waveHndl ScaleWave;
    int AZFlagParamsSet[4];
    // /ITD
    int ITDFlagEncountered;
    double numITDs_orDelta;
    double maxITD;
    int ITDFlagParamsSet[2];
    // /IPD
    int IPDFlagEncountered;
    double numIPDs_orDelta;
    double maxIPD;
    double IPDunits;
    int IPDFlagParamsSet[3];
    // ENWIDTHS=
    int ENWIDTHSKeyEncountered;
    waveHndl FilterImpEnvWidths;
    double NeuronWidth;
    int ENWIDTHSKeyParamsSet[2];
    // CFS=
    int CFSKeyEncountered;
    waveHndl CFs;
    int CFSKeyParamsSet[1];
    // NEURONS=
    int NEURONSKeyEncountered;
    waveHndl IPDneurons;
    waveHndl HalfmaximalLabels;
    waveHndl MaximalLabels;
    int NEURONSKeyParamsSet[3];
    // IPDS=
    int IPDSKeyEncountered;
    waveHndl Ns;
    waveHndl Xs;
    waveHndl IPDs;
    int IPDSKeyParamsSet[3];
    // ILDS=
    int ILDSKeyEncountered;
    waveHndl ILDs;
    double ILDval1;
    double ILDval2;
    int ILDSKeyParamsSet[3];
    // No template entry stands for this field or the next. Both close the block, so a field for a
    // new parameter has to go above them.
    int calledFromFunction;
    int calledFromMacro;
};

// The host has already parsed the command into p by now, but no field of it is read, so the flags
// given make no difference to the result.
int ExecuteOrvo_RepAtTime(Orvo_RepAtTimeParams* p) {
    (void)p;
    orvo::notice("Orvo_RepAtTime is deprecated! Use Orvo_ActivityAtTime instead.\r");
    // Zero reports success, so a procedure that calls the operation carries on after the notice,
    // without the outputs it asked for.
    return 0;
}

// The full syntax is still registered, so old command lines parse and get as far as the notice. A
// flag removed from the template would be a syntax error instead.
int RegisterOrvo_RepAtTime() {
    // The adjacent literals join into one string, and the space ending a piece keeps its flag
    // apart from the next. Square brackets mark what the user may leave out.
    static const char kTemplate[] =
        "Orvo_RepAtTime "
        "/IHC={number:IHC_Index [, number:IHC_HalvingIndex]} "
        "/LIM={number:ActivityLimit [, DataFolderAndName:{LimitTimes,real}, DataFolderAndName:{ScaledLimits,real}]} "
        "/CPC=number:CPC "
        "/ENWT= {wave:AvgEnvWts [, DataFolderAndName:{LastAvgEnvWts,real}]} "
        "/M={DataFolderAndName:{MaximalRep,real} [, DataFolderAndName:{MaximalPoints,real}, number:forceHalfmaxLabels]} "
        "/HM={DataFolderAndName:{HalfmaximalRep,real} [, DataFolderAndName:{HalfmaximalPoints,real}, number:reflectAtHalfmax, number:forceMaxLabels]} "
        "/LS={number:LateralSlopeLevel [, number:LateralSlopeType, DataFolderAndName:{LateralSlopeActivities,real}, number:SubtractFromMaxima]} "
        "/DLR=DataFolderAndName:{dLRRep,real} "
        "/LER={DataFolderAndName:{LminusRRep,real} [, DataFolderAndName:{LminusRRepPoints,real}, number:ABSofLminusR]} "
        "/EAC=DataFolderAndName:{getActAccrual,real} "
        "/STAT[=number:getAtTimeStats] "
        "/FWT=wave:CueWts "
        "/DF=dataFolderRef "
        "/AZ[={number:numAzimuths_orDelta, number:maxAzimuth, number:ScaleOrWaveKeyFlag [, wave:ScaleWave]}] "
        "/ITD[={number:numITDs_orDelta, number:maxITD}] "
        "/IPD[={number:numIPDs_orDelta, number:maxIPD [, number:IPDunits]}]  ENWIDTHS={wave:FilterImpEnvWidths [,number:NeuronWidth]},  CFS=wave:CFs,  NEURONS={wave:IPDneurons [, wave:HalfmaximalLabels, wave:MaximalLabels]},  IPDS={wave:Ns, wave:Xs, wave:IPDs},  ILDS={wave:ILDs [, number:ILDval1, number:ILDval2]}";
    // The size and the entry function both name Orvo_RepAtTimeParams, so the host's block and the
    // function's view of it agree. The host's error code is passed back unchanged.
    return RegisterOperation(kTemplate, kOperationVars_RepAtTime.numVars, kOperationVars_RepAtTime.strVars,
                             static_cast<int>(sizeof(Orvo_RepAtTimeParams)),
                             orvo::executeEntry<Orvo_RepAtTimeParams, ExecuteOrvo_RepAtTime>(), 0);
}
