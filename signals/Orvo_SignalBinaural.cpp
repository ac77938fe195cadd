// Orvo_SignalBinaural: binaural noise, tones and sweeps with interaural differences.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalBinauralParams {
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
    double noiseSeed2;
    double noiseSeed3;
    int NSFlagParamsSet[3];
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
    // /TONE
    int TONEFlagEncountered;
    double toneHz;
    waveHndl toneFreqs;
    waveHndl toneAmps;
    waveHndl tonePhis;
    int TONEFlagParamsSet[4];
    // /SWP
    int SWPFlagEncountered;
    double F1;
    double F2;
    Handle sweepType;
    double lowRefHz;
    int SWPFlagParamsSet[4];
    // /SP
    int SPFlagEncountered;
    double Spectrum;
    double Spectrum_units;
    waveHndl SpectrumVals;
    waveHndl SpectrumFreqs;
    int SPFlagParamsSet[4];
    // /SP2
    int SP2FlagEncountered;
    double Spectrum2;
    double Spectrum_units2;
    waveHndl SpectrumVals2;
    waveHndl SpectrumFreqs2;
    int SP2FlagParamsSet[4];
    // /IND
    int INDFlagEncountered;
    double Independence;
    double MagPhase;
    waveHndl IndependenceVals;
    waveHndl IndependenceFreqs;
    int INDFlagParamsSet[4];
    // /INVP
    int INVPFlagEncountered;
    double invertPhase;
    waveHndl invertPhaseVals;
    waveHndl invertPhaseFreqs;
    int INVPFlagParamsSet[3];
    // /ITD
    int ITDFlagEncountered;
    double ITD_interpMode;
    double ITD_mode_units;
    waveHndl ITDVals;
    waveHndl ITDFreqs;
    int ITDFlagParamsSet[4];
    // /IPD
    int IPDFlagEncountered;
    double IPD_interpMode;
    double IPD_units;
    waveHndl IPDVals;
    waveHndl IPDFreqs;
    int IPDFlagParamsSet[4];
    // /ILD
    int ILDFlagEncountered;
    double ILD_interpMode;
    double ILD_units;
    waveHndl ILDVals;
    waveHndl ILDFreqs;
    int ILDFlagParamsSet[4];
    // /CONV
    int CONVFlagEncountered;
    waveHndl ConvIRs;
    int CONVFlagParamsSet[1];
    int sampleRateEncountered;
    double sampleRate;
    int sampleRateParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_SignalBinaural(Orvo_SignalBinauralParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_SignalBinaural");
}

int RegisterOrvo_SignalBinaural() {
    static const char kTemplate[] =
        "Orvo_SignalBinaural "
        "/SUM[=number:SumSignals] "
        "/DFT={number:useDFT[,DataFolderAndName:{DFTs,complex}]} "
        "/ROWS=number:numRows "
        "/PNTS=number:numPnts "
        "/SEC=number:length_sec "
        "/MS=number:length_ms "
        "/NS={number:noiseSeed[,number:noiseSeed2,number:noiseSeed3]} "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:on_ms[,number:off_ms]} "
        "/DB=number:RMS_dB "
        "/PA=number:RMS_Pa "
        "/HP={number:highHz [,number:highOrder]} "
        "/LP={number:lowHz [,number:lowOrder]} "
        "/TONE={number:toneHz [,wave:toneFreqs, wave:toneAmps, wave:tonePhis]} "
        "/SWP[={number:F1, number:F2, string:sweepType, number:lowRefHz}] "
        "/SP={number:Spectrum [,number:Spectrum_units, wave:SpectrumVals, wave:SpectrumFreqs]} "
        "/SP2={number:Spectrum2 [,number:Spectrum_units2, wave:SpectrumVals2, wave:SpectrumFreqs2]} "
        "/IND={number:Independence [,number:MagPhase, wave:IndependenceVals, wave:IndependenceFreqs]} "
        "/INVP={number:invertPhase [,wave:invertPhaseVals, wave:invertPhaseFreqs]} "
        "/ITD={number:ITD_interpMode [,number:ITD_mode_units, wave:ITDVals, wave:ITDFreqs]} "
        "/IPD={number:IPD_interpMode [,number:IPD_units, wave:IPDVals, wave:IPDFreqs]} "
        "/ILD={number:ILD_interpMode [,number:ILD_units, wave:ILDVals, wave:ILDFreqs]} "
        "/CONV={wave:ConvIRs} number:sampleRate [, DataFolderAndName:{dest,real}]";
    return RegisterOperation(kTemplate, kOperationVars_SignalBinaural.numVars, kOperationVars_SignalBinaural.strVars,
                             static_cast<int>(sizeof(Orvo_SignalBinauralParams)),
                             orvo::executeEntry<Orvo_SignalBinauralParams, ExecuteOrvo_SignalBinaural>(), 0);
}
