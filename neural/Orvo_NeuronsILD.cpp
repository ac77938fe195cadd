// Orvo_NeuronsILD: tuning curves and labels of a population of ILD-tuned neurons.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_NeuronsILDParams {
    // /S
    int SFlagEncountered;
    double scaleMaxContraIpsi;
    int SFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    double sigmoidWidth;
    int WFlagParamsSet[1];
    // /L
    int LFlagEncountered;
    double L_maxContraILDLabel;
    double L_minIpsiILDLabel;
    int LFlagParamsSet[2];
    // /SL
    int SLFlagEncountered;
    double shiftLabels;
    int SLFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double NumNeurons;
    double numILDbins;
    int NFlagParamsSet[2];
    // /R
    int RFlagEncountered;
    double maximumLevelDifference;
    int RFlagParamsSet[1];
    // /Max
    int MaxFlagEncountered;
    double maximumSigmoidValue;
    int MaxFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double Quiet;
    int QFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int ILDHalfMaximaEncountered;
    DataFolderAndName ILDHalfMaxima;
    int ILDHalfMaximaParamsSet[1];
    int ILDNeuronsEncountered;
    DataFolderAndName ILDNeurons;
    int ILDNeuronsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_NeuronsILD(Orvo_NeuronsILDParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_NeuronsILD");
}

int RegisterOrvo_NeuronsILD() {
    static const char kTemplate[] =
        "Orvo_NeuronsILD "
        "/S[=number:scaleMaxContraIpsi] "
        "/W[=number:sigmoidWidth] "
        "/L={number:L_maxContraILDLabel[,number:L_minIpsiILDLabel]} "
        "/SL=number:shiftLabels "
        "/N={number:NumNeurons[,number:numILDbins]} "
        "/R=number:maximumLevelDifference "
        "/Max=number:maximumSigmoidValue "
        "/Q[=number:Quiet] "
        "/DF=dataFolderRef DataFolderAndName:{ILDHalfMaxima,real} [,DataFolderAndName:{ILDNeurons,real}]";
    return RegisterOperation(kTemplate, kOperationVars_NeuronsILD.numVars, kOperationVars_NeuronsILD.strVars,
                             static_cast<int>(sizeof(Orvo_NeuronsILDParams)),
                             orvo::executeEntry<Orvo_NeuronsILDParams, ExecuteOrvo_NeuronsILD>(), 0);
}
