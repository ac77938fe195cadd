// Orvo_ColorTable: colour tables as waves.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ColorTableParams {
    // /LIST
    int LISTFlagEncountered;
    // /R
    int RFlagEncountered;
    double reverseCT;
    int RFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double numRows;
    int NFlagParamsSet[1];
    // /A
    int AFlagEncountered;
    double alpha;
    double alpha2;
    double alpha3;
    int AFlagParamsSet[3];
    // /M
    int MFlagEncountered;
    double modifier;
    double modifier2;
    double modifier3;
    double modifier4;
    int MFlagParamsSet[4];
    // /FREE
    int FREEFlagEncountered;
    double makeFREE;
    int FREEFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName CTdest;
    int DESTFlagParamsSet[1];
    // /RGB
    int RGBFlagEncountered;
    double RGBindex;
    double RGBminIndex;
    double RGBmaxIndex;
    int RGBFlagParamsSet[3];
    // /RGBI
    int RGBIFlagEncountered;
    double RGBrow;
    int RGBIFlagParamsSet[1];
    // /P
    int PFlagEncountered;
    double peakLocation;
    int PFlagParamsSet[1];
    int CTNameStrEncountered;
    Handle CTNameStr;
    int CTNameStrParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_ColorTable(Orvo_ColorTableParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_ColorTable");
}

int RegisterOrvo_ColorTable() {
    static const char kTemplate[] =
    "Orvo_ColorTable "
    "/LIST "
    "/R[=number:reverseCT] "
    "/N=number:numRows "
    "/A={number:alpha [, number:alpha2, number:alpha3 ] } "
    "/M={number:modifier [, number:modifier2, number:modifier3, number:modifier4 ] } "
    "/FREE [=number:makeFREE] "
    "/DEST[=DataFolderAndName:{ CTdest,real } ] "
    "/RGB={number:RGBindex [, number:RGBminIndex, number:RGBmaxIndex ] } "
    "/RGBI=number:RGBrow "
    "/P=number:peakLocation [string:CTNameStr]";
    return RegisterOperation(kTemplate, kOperationVars_ColorTable.numVars, kOperationVars_ColorTable.strVars,
                             static_cast<int>(sizeof(Orvo_ColorTableParams)),
                             orvo::executeEntry<Orvo_ColorTableParams, ExecuteOrvo_ColorTable>(), 0);
}
