// Orvo_StatsRows: weighted mean, sample standard deviation and count of
// every column of a matrix over its rows (one output row per input column),
// per layer, with optionally normalised weights.
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "records/Orvo_StatsRows.h"   // Orvo_StatsRowsParams, written from kTemplate
#include "stats/weighted_sets.h"

int ExecuteOrvo_StatsRows(Orvo_StatsRowsParams* p) {
    return orvo::runWeightedSetsOperation(p, "Orvo_StatsRows", true, p->RFlagEncountered, p->RFlagParamsSet[0], p->normRows,
                                          "RowStats");
}

int RegisterOrvo_StatsRows() {
    static const char kTemplate[] =
    "Orvo_StatsRows "
    "/R[=number:normRows] "
    "/N[=number:norm] "
    "/DR={number:dataMin, number:dataMax} "
    "/WT=wave:Weights wave:Input, DataFolderAndName:{Stats,real}";
    return RegisterOperation(kTemplate, kOperationVars_StatsRows.numVars, kOperationVars_StatsRows.strVars,
                             static_cast<int>(sizeof(Orvo_StatsRowsParams)),
                             orvo::executeEntry<Orvo_StatsRowsParams, ExecuteOrvo_StatsRows>(), 0);
}
