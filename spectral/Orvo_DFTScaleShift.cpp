// Orvo_DFTScaleShift: spectral scaling and phase shifting of a signal.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_DFTScaleShiftParams {
    // /CH
    int CHFlagEncountered;
    double channel;
    int CHFlagParamsSet[1];
    // /MAG
    int MAGFlagEncountered;
    waveHndl MagScaleVals;
    double MagConversion;
    double MagScaleInterpOption;
    waveHndl MagScaleFreqs;
    int MAGFlagParamsSet[4];
    // /MAGS
    int MAGSFlagEncountered;
    DataFolderAndName MagOptionalOutput;
    int MAGSFlagParamsSet[1];
    // /PHI
    int PHIFlagEncountered;
    waveHndl PhiShiftVals;
    double PhiConversion;
    double PhiShiftInterpOption;
    waveHndl PhiShiftFreqs;
    int PHIFlagParamsSet[4];
    // /PHIS
    int PHISFlagEncountered;
    DataFolderAndName PhiOptionalOutput;
    int PHISFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_DFTScaleShift(Orvo_DFTScaleShiftParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_DFTScaleShift");
}

int RegisterOrvo_DFTScaleShift() {
    static const char kTemplate[] =
        "Orvo_DFTScaleShift "
        "/CH[=number:channel] "
        "/MAG={wave:MagScaleVals [, number:MagConversion, number:MagScaleInterpOption, wave:MagScaleFreqs]} "
        "/MAGS=DataFolderAndName:{MagOptionalOutput,real} "
        "/PHI={wave:PhiShiftVals [, number:PhiConversion, number:PhiShiftInterpOption, wave:PhiShiftFreqs]} "
        "/PHIS=DataFolderAndName:{PhiOptionalOutput,real} wave:Input";
    return RegisterOperation(kTemplate, kOperationVars_DFTScaleShift.numVars, kOperationVars_DFTScaleShift.strVars,
                             static_cast<int>(sizeof(Orvo_DFTScaleShiftParams)),
                             orvo::executeEntry<Orvo_DFTScaleShiftParams, ExecuteOrvo_DFTScaleShift>(), 0);
}
