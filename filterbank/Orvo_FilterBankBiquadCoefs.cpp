// Orvo_FilterBankBiquadCoefs: biquad coefficients of a bank of auditory filters.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_FilterBankBiquadCoefsParams {
    // /FREE
    int FREEFlagEncountered;
    double makeFREE;
    int FREEFlagParamsSet[1];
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
    DataFolderAndName Impulses;
    double ImpulseMinCycles;
    int IFlagParamsSet[2];
    // /IE
    int IEFlagEncountered;
    DataFolderAndName ImpulseEnvelopes;
    double ImpulseEnvelopeMinCycles;
    int IEFlagParamsSet[2];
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
    DataFolderAndName Spectrum;
    double SpectrumMinPoints;
    int SFlagParamsSet[2];
    // /SE
    int SEFlagEncountered;
    DataFolderAndName EnvelopeSpectrum;
    double EnvelopeSpectrumMinPoints;
    int SEFlagParamsSet[2];
    // /W
    int WFlagEncountered;
    DataFolderAndName FilterWidths;
    double refLevel;
    int WFlagParamsSet[2];
    // /D
    int DFlagEncountered;
    DataFolderAndName FilterDelays;
    int DFlagParamsSet[1];
    // /RMS
    int RMSFlagEncountered;
    DataFolderAndName RMSscales;
    double refHz;
    int RMSFlagParamsSet[2];
    int samplingFrequencyEncountered;
    double samplingFrequency;
    int samplingFrequencyParamsSet[1];
    int CFsEncountered;
    waveHndl CFs;
    int CFsParamsSet[1];
    int BiquadCoefsBankEncountered;
    DataFolderAndName BiquadCoefsBank;
    int BiquadCoefsBankParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_FilterBankBiquadCoefs(Orvo_FilterBankBiquadCoefsParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_FilterBankBiquadCoefs");
}

int RegisterOrvo_FilterBankBiquadCoefs() {
    static const char kTemplate[] =
    "Orvo_FilterBankBiquadCoefs "
    "/FREE[=number:makeFREE] "
    "/DF=dataFolderRef "
    "/Q[=number:earQ] "
    "/B[=number:minBW] "
    "/I={DataFolderAndName:{Impulses,real} [, number:ImpulseMinCycles]} "
    "/IE={DataFolderAndName:{ImpulseEnvelopes,real} [, number:ImpulseEnvelopeMinCycles]} "
    "/N[=number:normalize] "
    "/FBC=number:FrontBufferCycles "
    "/S={DataFolderAndName:{Spectrum,real} [, number:SpectrumMinPoints]} "
    "/SE={DataFolderAndName:{EnvelopeSpectrum,real} [, number:EnvelopeSpectrumMinPoints]} "
    "/W={DataFolderAndName:{FilterWidths,real} [, number:refLevel]} "
    "/D[=DataFolderAndName:{FilterDelays,real}] "
    "/RMS={DataFolderAndName:{RMSscales,real} [, number:refHz]} number:samplingFrequency, wave:CFs [, DataFolderAndName:{BiquadCoefsBank,real}]";
    return RegisterOperation(kTemplate, kOperationVars_FilterBankBiquadCoefs.numVars, kOperationVars_FilterBankBiquadCoefs.strVars,
                             static_cast<int>(sizeof(Orvo_FilterBankBiquadCoefsParams)),
                             orvo::executeEntry<Orvo_FilterBankBiquadCoefsParams, ExecuteOrvo_FilterBankBiquadCoefs>(), 0);
}
