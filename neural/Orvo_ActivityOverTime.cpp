// Orvo_ActivityOverTime: population activity of the neuron model over time.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ActivityOverTimeParams {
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
    // /ITD
    int ITDFlagEncountered;
    double getITD;
    int ITDFlagParamsSet[1];
    // /M
    int MFlagEncountered;
    Handle MDataFolderStr;
    int MFlagParamsSet[1];
    // /MOP
    int MOPFlagEncountered;
    double forceHalfmaxLabels;
    int MOPFlagParamsSet[1];
    // /HM
    int HMFlagEncountered;
    Handle HMDataFolderStr;
    int HMFlagParamsSet[1];
    // /HMOP
    int HMOPFlagEncountered;
    double forceMaxLabels;
    double reflectAtHalfmax;
    int HMOPFlagParamsSet[2];
    // /X
    int XFlagEncountered;
    Handle XDataFolderStr;
    int XFlagParamsSet[1];
    // /Y
    int YFlagEncountered;
    Handle YDataFolderStr;
    int YFlagParamsSet[1];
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
    // CF=
    int CFKeyEncountered;
    double CF;
    int CFKeyParamsSet[1];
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

int ExecuteOrvo_ActivityOverTime(Orvo_ActivityOverTimeParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_ActivityOverTime");
}

int RegisterOrvo_ActivityOverTime() {
    static const char kTemplate[] =
        "Orvo_ActivityOverTime "
        "/DF=dataFolderRef "
        "/Q[=number:Quiet] "
        "/CPC=number:CPC "
        "/LIM={number:ActivityLimit [, DataFolderAndName:{LimitTimes,real}, DataFolderAndName:{ScaledLimits,real}]} "
        "/IHC={number:IHC_Index [,  number:IHC_HalvingIndex]} "
        "/T={number:StartTimeSec [, number:EndTimeSec]} "
        "/F={number:LowFreqHz [, number:HighFreqHz]} "
        "/ITD[=number:getITD] "
        "/M[={string:MDataFolderStr}] "
        "/MOP={number:forceHalfmaxLabels} "
        "/HM[={string:HMDataFolderStr}] "
        "/HMOP={number:forceMaxLabels [, number:reflectAtHalfmax]} "
        "/X[=string:XDataFolderStr] "
        "/Y[=string:YDataFolderStr] "
        "/P[={DataFolderAndName:{HalfmaximalActivityPoints,real}, DataFolderAndName:{MaximalActivityPoints,real}}] "
        "/POP={number:setPointsAtLimitsToNaN} "
        "/ACC[=DataFolderAndName:{ActivityAccrual,real}]  CFS=wave:CFs,  CF=number:CF,  XSNS={wave:Xs, wave:Ns},  IPD={wave:IPDs, wave:IPDneurons, wave:IPDneuronLabels},  ILD={wave:ILDs, wave:ILDneurons, wave:ILDneuronLabels [, number:ScaleILDtoITD]},  WTS={wave:Weights [, DataFolderAndName:{LastWeights,real}]},  ENV={wave:FilterImpEnvWidths [,number:NeuronWidth]}";
    return RegisterOperation(kTemplate, kOperationVars_ActivityOverTime.numVars, kOperationVars_ActivityOverTime.strVars,
                             static_cast<int>(sizeof(Orvo_ActivityOverTimeParams)),
                             orvo::executeEntry<Orvo_ActivityOverTimeParams, ExecuteOrvo_ActivityOverTime>(), 0);
}
