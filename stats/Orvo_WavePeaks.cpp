// Orvo_WavePeaks: block peak and RMS levels.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_WavePeaksParams {
    // /Q
    int QFlagEncountered;
    double quiet;
    int QFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double desiredOutputPnts;
    int NFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    double RMSoutput;
    int RMSFlagParamsSet[1];
    // /DB
    int DBFlagEncountered;
    double dBref;
    int DBFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_WavePeaks(Orvo_WavePeaksParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_WavePeaks");
}

int RegisterOrvo_WavePeaks() {
    static const char kTemplate[] =
    "Orvo_WavePeaks "
    "/Q[=number:quiet] "
    "/N[=number:desiredOutputPnts] "
    "/RMS[=number:RMSoutput] "
    "/DB[=number:dBref] "
    "/DEST[=DataFolderAndName:{destSpec,real}] wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_WavePeaks.numVars, kOperationVars_WavePeaks.strVars,
                             static_cast<int>(sizeof(Orvo_WavePeaksParams)),
                             orvo::executeEntry<Orvo_WavePeaksParams, ExecuteOrvo_WavePeaks>(), 0);
}
