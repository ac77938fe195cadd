// Orvo_StatsColumns: weighted mean, sample standard deviation and count of
// every row of a matrix across its columns (one output row per input row),
// per layer, with optionally normalised weights.
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "records/Orvo_StatsColumns.h"   // Orvo_StatsColumnsParams, written from kTemplate
#include "stats/weighted_sets.h"

int ExecuteOrvo_StatsColumns(Orvo_StatsColumnsParams* p) {
    return orvo::runWeightedSetsOperation(p, "Orvo_StatsColumns", false, p->CFlagEncountered, p->CFlagParamsSet[0], p->normCols,
                                          "ColumnStats");
}

int RegisterOrvo_StatsColumns() {
    static const char kTemplate[] =
    "Orvo_StatsColumns "
    "/C[=number:normCols] "
    "/N[=number:norm] "
    "/DR={number:dataMin, number:dataMax} "
    "/WT=wave:Weights wave:Input, DataFolderAndName:{Stats,real}";
    return RegisterOperation(kTemplate, kOperationVars_StatsColumns.numVars, kOperationVars_StatsColumns.strVars,
                             static_cast<int>(sizeof(Orvo_StatsColumnsParams)),
                             orvo::executeEntry<Orvo_StatsColumnsParams, ExecuteOrvo_StatsColumns>(), 0);
}
