// Orvo_Stats: weighted descriptive statistics.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_StatsParams {
    // /MIN
    int MINFlagEncountered;
    double minVal;
    int MINFlagParamsSet[1];
    // /MAX
    int MAXFlagEncountered;
    double maxVal;
    int MAXFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    double getRMS;
    int RMSFlagParamsSet[1];
    // /SKEW
    int SKEWFlagEncountered;
    double getSkew;
    int SKEWFlagParamsSet[1];
    // /KURT
    int KURTFlagEncountered;
    double getKurt;
    int KURTFlagParamsSet[1];
    // /WTS
    int WTSFlagEncountered;
    waveHndl Wts;
    int WTSFlagParamsSet[1];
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

int ExecuteOrvo_Stats(Orvo_StatsParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Stats");
}

int RegisterOrvo_Stats() {
    static const char kTemplate[] =
    "Orvo_Stats "
    "/MIN=number:minVal "
    "/MAX=number:maxVal "
    "/RMS[=number:getRMS] "
    "/SKEW[=number:getSkew] "
    "/KURT[=number:getKurt] "
    "/WTS=wave:Wts "
    "/COLS[=number:getCols] "
    "/Q[=number:quiet] "
    "/EB[=number:errorBars] "
    "/W[=DataFolderAndName:{WdestSpec,real}] waveRange:Source";
    return RegisterOperation(kTemplate, kOperationVars_Stats.numVars, kOperationVars_Stats.strVars,
                             static_cast<int>(sizeof(Orvo_StatsParams)),
                             orvo::executeEntry<Orvo_StatsParams, ExecuteOrvo_Stats>(), 0);
}
