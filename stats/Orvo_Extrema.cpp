// Orvo_Extrema: extrema of a wave range.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ExtremaParams {
    // /MIN
    int MINFlagEncountered;
    double getMin;
    int MINFlagParamsSet[1];
    // /MAX
    int MAXFlagEncountered;
    double getMax;
    int MAXFlagParamsSet[1];
    // /MINM
    int MINMFlagEncountered;
    double getMinMag;
    int MINMFlagParamsSet[1];
    // /MAXM
    int MAXMFlagEncountered;
    double getMaxMag;
    int MAXMFlagParamsSet[1];
    // /I
    int IFlagEncountered;
    double getIndicies;
    int IFlagParamsSet[1];
    // /PMAX
    int PMAXFlagEncountered;
    double priorMax;
    double priorMaxIndex;
    int PMAXFlagParamsSet[2];
    // /PMIN
    int PMINFlagEncountered;
    double priorMin;
    double priorMinIndex;
    int PMINFlagParamsSet[2];
    // /INAN
    int INANFlagEncountered;
    double ignoreNaNs;
    int INANFlagParamsSet[1];
    // /COL
    int COLFlagEncountered;
    double Column;
    int COLFlagParamsSet[1];
    // /LAYR
    int LAYRFlagEncountered;
    double Layer;
    int LAYRFlagParamsSet[1];
    // /CHNK
    int CHNKFlagEncountered;
    double Chunk;
    int CHNKFlagParamsSet[1];
    int SourceEncountered;
    WaveRange Source;
    int SourceParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Extrema(Orvo_ExtremaParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Extrema");
}

int RegisterOrvo_Extrema() {
    static const char kTemplate[] =
    "Orvo_Extrema "
    "/MIN[=number:getMin] "
    "/MAX[=number:getMax] "
    "/MINM[=number:getMinMag] "
    "/MAXM[=number:getMaxMag] "
    "/I[=number:getIndicies] "
    "/PMAX={number:priorMax [, number:priorMaxIndex ]} "
    "/PMIN={number:priorMin [, number:priorMinIndex ]} "
    "/INAN[=number:ignoreNaNs] "
    "/COL=number:Column "
    "/LAYR=number:Layer "
    "/CHNK=number:Chunk waveRange:Source";
    return RegisterOperation(kTemplate, kOperationVars_Extrema.numVars, kOperationVars_Extrema.strVars,
                             static_cast<int>(sizeof(Orvo_ExtremaParams)),
                             orvo::executeEntry<Orvo_ExtremaParams, ExecuteOrvo_Extrema>(), 0);
}
