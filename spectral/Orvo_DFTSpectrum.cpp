// Orvo_DFTSpectrum: level spectra with optional fractional-octave smoothing.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_DFTSpectrumParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double SpectrumPnts;
    int NFlagParamsSet[1];
    // /DB
    int DBFlagEncountered;
    double dBSpectrumRef;
    int DBFlagParamsSet[1];
    // /OCT
    int OCTFlagEncountered;
    double OctSmoothDenominator;
    int OCTFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    double onoffLength_ms;
    int WFlagParamsSet[1];
    // /WI
    int WIFlagEncountered;
    double windowInput;
    int WIFlagParamsSet[1];
    // /F
    int FFlagEncountered;
    double Frames_Points;
    double Frames_Overlap;
    int FFlagParamsSet[2];
    // /PHI
    int PHIFlagEncountered;
    DataFolderAndName Phase;
    int PHIFlagParamsSet[1];
    // /MAG
    int MAGFlagEncountered;
    DataFolderAndName Magnitude;
    int MAGFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int Input2Encountered;
    waveHndl Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_DFTSpectrum(Orvo_DFTSpectrumParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_DFTSpectrum");
}

int RegisterOrvo_DFTSpectrum() {
    static const char kTemplate[] =
        "Orvo_DFTSpectrum "
        "/DF=dataFolderRef "
        "/N[=number:SpectrumPnts] "
        "/DB[=number:dBSpectrumRef] "
        "/OCT[=number:OctSmoothDenominator] "
        "/W[=number:onoffLength_ms] "
        "/WI[=number:windowInput] "
        "/F={number:Frames_Points [, number:Frames_Overlap]} "
        "/PHI[=DataFolderAndName:{Phase,real}] "
        "/MAG[=DataFolderAndName:{Magnitude,real}] wave:Input [, wave:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_DFTSpectrum.numVars, kOperationVars_DFTSpectrum.strVars,
                             static_cast<int>(sizeof(Orvo_DFTSpectrumParams)),
                             orvo::executeEntry<Orvo_DFTSpectrumParams, ExecuteOrvo_DFTSpectrum>(), 0);
}
