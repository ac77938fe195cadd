// Orvo_OctaveSmooth: fractional-octave smoothing of a spectrum.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_OctaveSmoothParams {
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int OctSmoothDenomEncountered;
    double OctSmoothDenom;
    int OctSmoothDenomParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_OctaveSmooth(Orvo_OctaveSmoothParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_OctaveSmooth");
}

int RegisterOrvo_OctaveSmooth() {
    static const char kTemplate[] =
        "Orvo_OctaveSmooth "
        "/DEST[=DataFolderAndName:{destSpec,real}] number:OctSmoothDenom, wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_OctaveSmooth.numVars, kOperationVars_OctaveSmooth.strVars,
                             static_cast<int>(sizeof(Orvo_OctaveSmoothParams)),
                             orvo::executeEntry<Orvo_OctaveSmoothParams, ExecuteOrvo_OctaveSmooth>(), 0);
}
