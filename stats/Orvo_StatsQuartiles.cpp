// Orvo_StatsQuartiles: weighted quartiles, MAD and mode.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_StatsQuartilesParams {
    // /MAD
    int MADFlagEncountered;
    double getMAD;
    int MADFlagParamsSet[1];
    // /MODE
    int MODEFlagEncountered;
    double numBins;
    int MODEFlagParamsSet[1];
    // /WT
    int WTFlagEncountered;
    waveHndl Wts;
    int WTFlagParamsSet[1];
    // /COLS
    int COLSFlagEncountered;
    double getCols;
    int COLSFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double quiet;
    int QFlagParamsSet[1];
    // /EB
    int EBFlagEncountered;
    double errorBars;
    int EBFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    DataFolderAndName WdestSpec;
    int WFlagParamsSet[1];
    int SourceEncountered;
    WaveRange Source;
    int SourceParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_StatsQuartiles(Orvo_StatsQuartilesParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_StatsQuartiles");
}

int RegisterOrvo_StatsQuartiles() {
    static const char kTemplate[] =
    "Orvo_StatsQuartiles "
    "/MAD[=number:getMAD] "
    "/MODE[=number:numBins] "
    "/WT=wave:Wts "
    "/COLS[=number:getCols] "
    "/Q[=number:quiet] "
    "/EB[=number:errorBars] "
    "/W[=DataFolderAndName:{WdestSpec,real}] waveRange:Source";
    return RegisterOperation(kTemplate, kOperationVars_StatsQuartiles.numVars, kOperationVars_StatsQuartiles.strVars,
                             static_cast<int>(sizeof(Orvo_StatsQuartilesParams)),
                             orvo::executeEntry<Orvo_StatsQuartilesParams, ExecuteOrvo_StatsQuartiles>(), 0);
}
