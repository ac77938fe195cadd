// Orvo_ActivityAtTime: population activity of the neuron model at one time.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ActivityAtTimeParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double Quiet;
    int QFlagParamsSet[1];
    // /CPC
    int CPCFlagEncountered;
    double CPC;
    int CPCFlagParamsSet[1];
    // /LIM
    int LIMFlagEncountered;
    double ActivityLimit;
    DataFolderAndName LimitTimes;
    DataFolderAndName ScaledLimits;
    int LIMFlagParamsSet[3];
    // /IHC
    int IHCFlagEncountered;
    double IHC_Index;
    double IHC_HalvingIndex;
    int IHCFlagParamsSet[2];
    // /T
    int TFlagEncountered;
    double StartTimeSec;
    double EndTimeSec;
    int TFlagParamsSet[2];
    // /F
    int FFlagEncountered;
    double LowFreqHz;
    double HighFreqHz;
    int FFlagParamsSet[2];
    // /STAT
    int STATFlagEncountered;
    double getAtTimeStats;
    int STATFlagParamsSet[1];
    // /AVG
    int AVGFlagEncountered;
    double getAtTimeAvg;
    int AVGFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    double numITDsorITDDelta;
    double maxITD;
    int ITDFlagParamsSet[2];
    // /M
    int MFlagEncountered;
    DataFolderAndName MaximalActivity_Left;
    DataFolderAndName MaximalActivity_Right;
    int MFlagParamsSet[2];
    // /MOP
    int MOPFlagEncountered;
    double forceHalfmaxLabels;
    int MOPFlagParamsSet[1];
    // /HM
    int HMFlagEncountered;
    DataFolderAndName HalfmaximalActivity_Left;
    DataFolderAndName HalfmaximalActivity_Right;
    int HMFlagParamsSet[2];
    // /HMOP
    int HMOPFlagEncountered;
    double forceMaxLabels;
    double reflectAtHalfmax;
    int HMOPFlagParamsSet[2];
    // /P
    int PFlagEncountered;
    DataFolderAndName HalfmaximalActivityPoints;
    DataFolderAndName MaximalActivityPoints;
    int PFlagParamsSet[2];
    // /POP
    int POPFlagEncountered;
    double setPointsAtLimitsToNaN;
    int POPFlagParamsSet[1];
    // /ACC
    int ACCFlagEncountered;
    DataFolderAndName ActivityAccrual;
    int ACCFlagParamsSet[1];
    // CFS=
    int CFSKeyEncountered;
    waveHndl CFs;
    int CFSKeyParamsSet[1];
    // XSNS=
    int XSNSKeyEncountered;
    waveHndl Xs;
    waveHndl Ns;
    int XSNSKeyParamsSet[2];
    // IPD=
    int IPDKeyEncountered;
    waveHndl IPDs;
    waveHndl IPDneurons;
    waveHndl IPDneuronLabels;
    int IPDKeyParamsSet[3];
    // IPDL=
    int IPDLKeyEncountered;
    waveHndl IPDneuronLabelsForILD;
    int IPDLKeyParamsSet[1];
    // ILD=
    int ILDKeyEncountered;
    waveHndl ILDs;
    waveHndl ILDneurons;
    waveHndl ILDneuronLabels;
    double ScaleILDtoITD;
    int ILDKeyParamsSet[4];
    // WTS=
    int WTSKeyEncountered;
    waveHndl Weights;
    DataFolderAndName LastWeights;
    int WTSKeyParamsSet[2];
    // ENV=
    int ENVKeyEncountered;
    waveHndl FilterImpEnvWidths;
    double NeuronWidth;
    int ENVKeyParamsSet[2];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_ActivityAtTime(Orvo_ActivityAtTimeParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_ActivityAtTime");
}

int RegisterOrvo_ActivityAtTime() {
    static const char kTemplate[] =
        "Orvo_ActivityAtTime "
        "/DF=dataFolderRef "
        "/Q[=number:Quiet] "
        "/CPC=number:CPC "
        "/LIM={number:ActivityLimit [, DataFolderAndName:{LimitTimes,real}, DataFolderAndName:{ScaledLimits,real}]} "
        "/IHC={number:IHC_Index [, number:IHC_HalvingIndex]} "
        "/T={number:StartTimeSec [, number:EndTimeSec]} "
        "/F={number:LowFreqHz [, number:HighFreqHz]} "
        "/STAT[=number:getAtTimeStats] "
        "/AVG[=number:getAtTimeAvg] "
        "/ITD[={number:numITDsorITDDelta, number:maxITD}] "
        "/M[={DataFolderAndName:{MaximalActivity_Left,real}, DataFolderAndName:{MaximalActivity_Right,real}}] "
        "/MOP={number:forceHalfmaxLabels} "
        "/HM[={DataFolderAndName:{HalfmaximalActivity_Left,real}, DataFolderAndName:{HalfmaximalActivity_Right,real}}] "
        "/HMOP={number:forceMaxLabels [, number:reflectAtHalfmax]} "
        "/P[={DataFolderAndName:{HalfmaximalActivityPoints,real}, DataFolderAndName:{MaximalActivityPoints,real}}] "
        "/POP={number:setPointsAtLimitsToNaN} "
        "/ACC[=DataFolderAndName:{ActivityAccrual,real}]  CFS=wave:CFs,  XSNS={wave:Xs, wave:Ns},  IPD[={wave:IPDs, wave:IPDneurons, wave:IPDneuronLabels}],  IPDL[={wave:IPDneuronLabelsForILD}],  ILD={wave:ILDs, wave:ILDneurons, wave:ILDneuronLabels [, number:ScaleILDtoITD]},  WTS={wave:Weights [, DataFolderAndName:{LastWeights,real}]},  ENV={wave:FilterImpEnvWidths [,number:NeuronWidth]}";
    return RegisterOperation(kTemplate, kOperationVars_ActivityAtTime.numVars, kOperationVars_ActivityAtTime.strVars,
                             static_cast<int>(sizeof(Orvo_ActivityAtTimeParams)),
                             orvo::executeEntry<Orvo_ActivityAtTimeParams, ExecuteOrvo_ActivityAtTime>(), 0);
}
