// Orvo_RepOverTime: the older over-time representation, kept for old procedures.
// Kept for old procedures: it announces the operation that replaces it and does nothing else.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_RepOverTimeParams {
    // /IHC
    int IHCFlagEncountered;
    // Field order and types mirror the template string in RegisterOrvo_RepOverTime, and the two
    // must be edited together. This layout is not interchangeable with Orvo_RepAtTimeParams,
    // although many flags share a name.
    double IHC_Index;
    double IHC_HalvingIndex;
    int IHCFlagParamsSet[2];
    // /LIM
    int LIMFlagEncountered;
    double ActivityLimit;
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
    // Its template entry is a plain DataFolderAndName without the {name,real} pair that the other
    // destinations have; the field type is the same either way.
    DataFolderAndName AvgEnvWtsOut;
    int ENWTFlagParamsSet[2];
    // /M
    int MFlagEncountered;
    // A string parameter arrives as a Handle, not as a C string: its text has no terminating null,
    // so its length has to come from the size of the handle.
    Handle MDataFolderStr;
    double forceHalfmaxLabels;
    int MFlagParamsSet[2];
    // /HM
    int HMFlagEncountered;
    Handle HMDataFolderStr;
    double reflectAtHalfmax;
    double forceMaxLabels;
    // Three indicators for one string and two numbers: /HM={"a", 1} sets entries 0 and 1 and
    // leaves entry 2, for forceMaxLabels, clear.
    int HMFlagParamsSet[3];
    // /LS
    int LSFlagEncountered;
    double LateralSlopeLevel;
    double LateralSlopeType;
    Handle LateralSlopesDataFolderStr;
    int LSFlagParamsSet[3];
    // /DLR
    int DLRFlagEncountered;
    Handle DLRDataFolderStr;
    int DLRFlagParamsSet[1];
    // /LER
    int LERFlagEncountered;
    Handle LERDataFolderStr;
    double ABSofLminusR;
    int LERFlagParamsSet[2];
    // /X
    int XFlagEncountered;
    Handle XDataFolderStr;
    int XFlagParamsSet[1];
    // /Y
    int YFlagEncountered;
    Handle YDataFolderStr;
    int YFlagParamsSet[1];
    // /MP
    int MPFlagEncountered;
    // Unlike the string given to /M, this destination is parsed by the host into a folder and a
    // name.
    DataFolderAndName MaximalPoints;
    double forceHalfmaxPointsLabels;
    int MPFlagParamsSet[2];
    // /HMP
    int HMPFlagEncountered;
    DataFolderAndName HalfmaximalPoints;
    double forceMaxPointsLabels;
    int HMPFlagParamsSet[2];
    // /LERP
    int LERPFlagEncountered;
    DataFolderAndName LERPoints;
    double ABSofLminusRPoints;
    int LERPFlagParamsSet[2];
    // /KLLP
    int KLLPFlagEncountered;
    // The number may be left out, so a bare /KLLP sets KLLPFlagEncountered but not
    // KLLPFlagParamsSet[0]. Both are needed to tell a bare flag from a given zero.
    double KillLabelLimitPoints;
    int KLLPFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /REP
    int REPFlagEncountered;
    double RepUnits;
    int REPFlagParamsSet[1];
    // /AZ
    int AZFlagEncountered;
    double ScaleOrWaveKeyFlag;
    // Needs ScaleOrWaveKeyFlag before it, since the template nests this wave inside the optional
    // group: a bare /AZ and /AZ={1} both leave AZFlagParamsSet[1] clear.
    waveHndl ScaleWave;
    int AZFlagParamsSet[2];
    // /ITD
    int ITDFlagEncountered;
    double ITDunits;
    int ITDFlagParamsSet[1];
    // /IPD
    int IPDFlagEncountered;
    double IPDunits;
    int IPDFlagParamsSet[1];
    // ENWIDTHS=
    int ENWIDTHSKeyEncountered;
    waveHndl FilterImpEnvWidths;
    double NeuronWidth;
    int ENWIDTHSKeyParamsSet[2];
    // CFS=
    int CFSKeyEncountered;
    waveHndl CFs;
    int CFSKeyParamsSet[1];
    // CF=
    int CFKeyEncountered;
    // CF= takes a single number and CFS= a wave. They are separate keywords with their own
    // indicators, and the template lets a command contain both.
    double CF;
    int CFKeyParamsSet[1];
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
    // This field and the next come after the last keyword and have no entry in the template, so
    // new parameters belong above them.
    int calledFromFunction;
    int calledFromMacro;
};

// Takes the parsed block because the registered entry point requires that signature; nothing in it
// is read, and no output is made.
int ExecuteOrvo_RepOverTime(Orvo_RepOverTimeParams* p) {
    (void)p;
    orvo::notice("Orvo_RepOverTime is deprecated! Use Orvo_ActivityOverTime instead.\r");
    // A non-zero code here would stop the calling procedure with an error; zero lets it go on.
    return 0;
}

// Keeps the old flags and keywords known to the host, so an existing command reaches the notice
// and not a syntax error.
int RegisterOrvo_RepOverTime() {
    // One string built from adjacent literals. Flags are separated by spaces and keywords by
    // commas, so both separators inside the quotes matter when an entry is added.
    static const char kTemplate[] =
        "Orvo_RepOverTime "
        "/IHC={number:IHC_Index [, number:IHC_HalvingIndex]} "
        "/LIM={number:ActivityLimit [, DataFolderAndName:{LimitTimes,real}, DataFolderAndName:{ScaledLimits,real}]} "
        "/CPC=number:CPC "
        "/ENWT={wave:AvgEnvWts [, DataFolderAndName:AvgEnvWtsOut]} "
        "/M={string:MDataFolderStr [, number:forceHalfmaxLabels]} "
        "/HM={string:HMDataFolderStr [, number:reflectAtHalfmax, number:forceMaxLabels]} "
        "/LS={number:LateralSlopeLevel [, number:LateralSlopeType, string:LateralSlopesDataFolderStr]} "
        "/DLR=string:DLRDataFolderStr "
        "/LER={string:LERDataFolderStr [, number:ABSofLminusR]} "
        "/X=string:XDataFolderStr "
        "/Y=string:YDataFolderStr "
        "/MP={DataFolderAndName:{MaximalPoints,real} [, number:forceHalfmaxPointsLabels]} "
        "/HMP={DataFolderAndName:{HalfmaximalPoints,real} [, number:forceMaxPointsLabels]} "
        "/LERP={DataFolderAndName:{LERPoints,real} [, number:ABSofLminusRPoints]} "
        "/KLLP[=number:KillLabelLimitPoints] "
        "/DF=dataFolderRef "
        "/REP=number:RepUnits "
        "/AZ[={number:ScaleOrWaveKeyFlag [, wave:ScaleWave]}] "
        "/ITD[=number:ITDunits] "
        "/IPD[=number:IPDunits]  ENWIDTHS={wave:FilterImpEnvWidths [,number:NeuronWidth]},  CFS=wave:CFs,  CF=number:CF,  NEURONS={wave:IPDneurons [, wave:HalfmaximalLabels, wave:MaximalLabels]},  IPDS={wave:Ns, wave:Xs, wave:IPDs}";
    // The size, the struct and the execute function must belong to the same operation as
    // kTemplate, because the host lays out memory from the template and the function reads it
    // through the struct.
    return RegisterOperation(kTemplate, kOperationVars_RepOverTime.numVars, kOperationVars_RepOverTime.strVars,
                             static_cast<int>(sizeof(Orvo_RepOverTimeParams)),
                             orvo::executeEntry<Orvo_RepOverTimeParams, ExecuteOrvo_RepOverTime>(), 0);
}
