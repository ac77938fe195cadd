// Orvo_SignalGaussian: Gaussian noise signals.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalGaussianParams {
    // /SUM
    int SUMFlagEncountered;
    double SumSignals;
    int SUMFlagParamsSet[1];
    // /DFT
    int DFTFlagEncountered;
    double useDFT;
    DataFolderAndName DFTs;
    int DFTFlagParamsSet[2];
    // /ROWS
    int ROWSFlagEncountered;
    double numRows;
    int ROWSFlagParamsSet[1];
    // /PNTS
    int PNTSFlagEncountered;
    double numPnts;
    int PNTSFlagParamsSet[1];
    // /SEC
    int SECFlagEncountered;
    double length_sec;
    int SECFlagParamsSet[1];
    // /MS
    int MSFlagEncountered;
    double length_ms;
    int MSFlagParamsSet[1];
    // /NS
    int NSFlagEncountered;
    double noiseSeed;
    int NSFlagParamsSet[1];
    // /BUFF
    int BUFFFlagEncountered;
    double frontBuff_ms;
    double backBuff_ms;
    int BUFFFlagParamsSet[2];
    // /RAMP
    int RAMPFlagEncountered;
    double on_ms;
    double off_ms;
    int RAMPFlagParamsSet[2];
    // /DB
    int DBFlagEncountered;
    double RMS_dB;
    int DBFlagParamsSet[1];
    // /PA
    int PAFlagEncountered;
    double RMS_Pa;
    int PAFlagParamsSet[1];
    // /HP
    int HPFlagEncountered;
    double highHz;
    double highOrder;
    int HPFlagParamsSet[2];
    // /LP
    int LPFlagEncountered;
    double lowHz;
    double lowOrder;
    int LPFlagParamsSet[2];
    // /SP
    int SPFlagEncountered;
    double Spectrum;
    double Spectrum_units;
    waveHndl SpectrumVals;
    waveHndl SpectrumFreqs;
    int SPFlagParamsSet[4];
    int sampleRateEncountered;
    double sampleRate;
    int sampleRateParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_SignalGaussian(Orvo_SignalGaussianParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_SignalGaussian");
}

int RegisterOrvo_SignalGaussian() {
    static const char kTemplate[] =
        "Orvo_SignalGaussian "
        "/SUM[=number:SumSignals] "
        "/DFT={number:useDFT[,DataFolderAndName:{DFTs,complex}]} "
        "/ROWS=number:numRows "
        "/PNTS=number:numPnts "
        "/SEC=number:length_sec "
        "/MS=number:length_ms "
        "/NS=number:noiseSeed "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:on_ms[,number:off_ms]} "
        "/DB=number:RMS_dB "
        "/PA=number:RMS_Pa "
        "/HP={number:highHz[,number:highOrder]} "
        "/LP={number:lowHz[,number:lowOrder]} "
        "/SP={number:Spectrum[,number:Spectrum_units, wave:SpectrumVals, wave:SpectrumFreqs]} number:sampleRate [, DataFolderAndName:{dest,real}]";
    return RegisterOperation(kTemplate, kOperationVars_SignalGaussian.numVars, kOperationVars_SignalGaussian.strVars,
                             static_cast<int>(sizeof(Orvo_SignalGaussianParams)),
                             orvo::executeEntry<Orvo_SignalGaussianParams, ExecuteOrvo_SignalGaussian>(), 0);
}
