// Orvo_SignalSweep: sine sweeps and their inverse filters.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalSweepParams {
    // /TYPE
    int TYPEFlagEncountered;
    Handle sweepTypeStr;
    double lowHz;
    int TYPEFlagParamsSet[2];
    // /SUM
    int SUMFlagEncountered;
    double SumSignals;
    int SUMFlagParamsSet[1];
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
    // /A
    int AFlagEncountered;
    double peak2peakAmplitude;
    int AFlagParamsSet[1];
    // /INV
    int INVFlagEncountered;
    DataFolderAndName inverseDest;
    int INVFlagParamsSet[1];
    int sampleRateEncountered;
    double sampleRate;
    int sampleRateParamsSet[1];
    int f1Encountered;
    double f1;
    int f1ParamsSet[1];
    int f2Encountered;
    double f2;
    int f2ParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_SignalSweep(Orvo_SignalSweepParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_SignalSweep");
}

int RegisterOrvo_SignalSweep() {
    static const char kTemplate[] =
        "Orvo_SignalSweep "
        "/TYPE={string:sweepTypeStr [, number:lowHz]} "
        "/SUM[=number:SumSignals] "
        "/ROWS=number:numRows "
        "/PNTS=number:numPnts "
        "/SEC=number:length_sec "
        "/MS=number:length_ms "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:on_ms[,number:off_ms]} "
        "/DB=number:RMS_dB "
        "/PA=number:RMS_Pa "
        "/A=number:peak2peakAmplitude "
        "/INV[={DataFolderAndName:{inverseDest,real}}] number:sampleRate,  number:f1,  number:f2 [, DataFolderAndName:{dest,real}]";
    return RegisterOperation(kTemplate, kOperationVars_SignalSweep.numVars, kOperationVars_SignalSweep.strVars,
                             static_cast<int>(sizeof(Orvo_SignalSweepParams)),
                             orvo::executeEntry<Orvo_SignalSweepParams, ExecuteOrvo_SignalSweep>(), 0);
}
