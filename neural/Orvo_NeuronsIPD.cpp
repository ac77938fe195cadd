// Orvo_NeuronsIPD: tuning curves and labels of a population of IPD-tuned neurons.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_NeuronsIPDParams {
    // /F
    int FFlagEncountered;
    Handle functionTypeStr;
    int FFlagParamsSet[1];
    // /EC
    int ECFlagEncountered;
    double extraCycles;
    int ECFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double NumNeurons;
    double numIPDbins;
    int NFlagParamsSet[2];
    // /L
    int LFlagEncountered;
    double L_maxContraPhaseLabel;
    double L_minIpsiPhaseLabel;
    int LFlagParamsSet[2];
    // /ML
    int MLFlagEncountered;
    double ML_maxContraPhaseLabel;
    double ML_minIpsiPhaseLabel;
    int MLFlagParamsSet[2];
    // /HML
    int HMLFlagEncountered;
    double HML_maxContraPhaseLabel;
    double HML_minIpsiPhaseLabel;
    int HMLFlagParamsSet[2];
    // /SL
    int SLFlagEncountered;
    double shiftLabels;
    int SLFlagParamsSet[1];
    // /R
    int RFlagEncountered;
    double maximumPhase;
    int RFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double Quiet;
    int QFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int IPDHalfMaximaEncountered;
    DataFolderAndName IPDHalfMaxima;
    int IPDHalfMaximaParamsSet[1];
    int IPDMaximaEncountered;
    DataFolderAndName IPDMaxima;
    int IPDMaximaParamsSet[1];
    int IPDNeuronsEncountered;
    DataFolderAndName IPDNeurons;
    int IPDNeuronsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_NeuronsIPD(Orvo_NeuronsIPDParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_NeuronsIPD");
}

int RegisterOrvo_NeuronsIPD() {
    static const char kTemplate[] =
        "Orvo_NeuronsIPD "
        "/F=string:functionTypeStr "
        "/EC[=number:extraCycles] "
        "/N={number:NumNeurons[,number:numIPDbins]} "
        "/L={number:L_maxContraPhaseLabel[,number:L_minIpsiPhaseLabel]} "
        "/ML={number:ML_maxContraPhaseLabel[,number:ML_minIpsiPhaseLabel]} "
        "/HML={number:HML_maxContraPhaseLabel[,number:HML_minIpsiPhaseLabel]} "
        "/SL=number:shiftLabels "
        "/R=number:maximumPhase "
        "/Q[=number:Quiet] "
        "/DF=dataFolderRef DataFolderAndName:{IPDHalfMaxima,real} [,DataFolderAndName:{IPDMaxima,real} ,DataFolderAndName:{IPDNeurons,real}]";
    return RegisterOperation(kTemplate, kOperationVars_NeuronsIPD.numVars, kOperationVars_NeuronsIPD.strVars,
                             static_cast<int>(sizeof(Orvo_NeuronsIPDParams)),
                             orvo::executeEntry<Orvo_NeuronsIPDParams, ExecuteOrvo_NeuronsIPD>(), 0);
}
