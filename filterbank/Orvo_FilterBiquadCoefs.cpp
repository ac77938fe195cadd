// Orvo_FilterBiquadCoefs: biquad coefficients of one gammatone auditory filter.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterBiquadCoefsParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double earQ;
    int QFlagParamsSet[1];
    // /B
    int BFlagEncountered;
    double minBW;
    int BFlagParamsSet[1];
    // /I
    int IFlagEncountered;
    DataFolderAndName Impulse;
    double XScale;
    double ImpulseMinCycles;
    int IFlagParamsSet[3];
    // /IE
    int IEFlagEncountered;
    DataFolderAndName ImpulseEnvelope;
    double EnvXScale;
    double ImpulseEnvelopeMinCycles;
    int IEFlagParamsSet[3];
    // /N
    int NFlagEncountered;
    double normalize;
    int NFlagParamsSet[1];
    // /FBC
    int FBCFlagEncountered;
    double FrontBufferCycles;
    int FBCFlagParamsSet[1];
    // /S
    int SFlagEncountered;
    DataFolderAndName ImpulseSpectrum;
    double ImpulseSpectrumMinPoints;
    int SFlagParamsSet[2];
    // /SE
    int SEFlagEncountered;
    DataFolderAndName EnvelopeSpectrum;
    double EnvelopeSpectrumMinPoints;
    int SEFlagParamsSet[2];
    // /W
    int WFlagEncountered;
    double refLevel;
    int WFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    double refHz;
    int RMSFlagParamsSet[1];
    int samplingFrequencyEncountered;
    double samplingFrequency;
    int samplingFrequencyParamsSet[1];
    int CFEncountered;
    double CF;
    int CFParamsSet[1];
    int BiquadCoefsEncountered;
    DataFolderAndName BiquadCoefs;
    int BiquadCoefsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_FilterBiquadCoefs(Orvo_FilterBiquadCoefsParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_FilterBiquadCoefs");
}

int RegisterOrvo_FilterBiquadCoefs() {
    static const char kTemplate[] =
    "Orvo_FilterBiquadCoefs "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/I={DataFolderAndName:{Impulse,real} [, number:XScale, number:ImpulseMinCycles]} "
    "/IE={DataFolderAndName:{ImpulseEnvelope,real} [, number:EnvXScale, number:ImpulseEnvelopeMinCycles]} "
    "/N[=number:normalize] "
    "/FBC=number:FrontBufferCycles "
    "/S={DataFolderAndName:{ImpulseSpectrum,real} [, number:ImpulseSpectrumMinPoints]} "
    "/SE={DataFolderAndName:{EnvelopeSpectrum,real} [, number:EnvelopeSpectrumMinPoints]} "
    "/W[=number:refLevel] "
    "/RMS[=number:refHz] number:samplingFrequency, number:CF [, DataFolderAndName:{BiquadCoefs,real}]";
    return RegisterOperation(kTemplate, kOperationVars_FilterBiquadCoefs.numVars, kOperationVars_FilterBiquadCoefs.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBiquadCoefsParams)),
                             orvo::executeEntry<Orvo_FilterBiquadCoefsParams, ExecuteOrvo_FilterBiquadCoefs>(), 0);
}
