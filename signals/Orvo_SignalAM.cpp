// Orvo_SignalAM: amplitude modulation of a waveform.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalAMParams {
    // /TYPE
    int TYPEFlagEncountered;
    Handle AMTypeStr;
    double TypeMod;
    double TypeMod2;
    int TYPEFlagParamsSet[3];
    // /Env
    int EnvFlagEncountered;
    DataFolderAndName EnvDest;
    int EnvFlagParamsSet[1];
    // /F
    int FFlagEncountered;
    double AMFreq;
    double AMFreq2;
    int FFlagParamsSet[2];
    // /FWC
    int FWCFlagEncountered;
    double wholeCycles;
    int FWCFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    double AMDepth;
    double AMDepth2;
    int DFlagParamsSet[2];
    // /P
    int PFlagEncountered;
    double phase;
    double phase2;
    int PFlagParamsSet[2];
    // /A
    int AFlagEncountered;
    double AMamp;
    double AMamp2;
    int AFlagParamsSet[2];
    // /BA
    int BAFlagEncountered;
    double bufferAmp;
    double bufferAmp2;
    int BAFlagParamsSet[2];
    // /BUFF
    int BUFFFlagEncountered;
    double frontBuff_ms;
    double backBuff_ms;
    int BUFFFlagParamsSet[2];
    // /RAMP
    int RAMPFlagEncountered;
    double frontRamp_ms;
    double backRamp_ms;
    int RAMPFlagParamsSet[2];
    // /ITD
    int ITDFlagEncountered;
    double ITDms;
    double ITDinsertPoints;
    int ITDFlagParamsSet[2];
    int waveformEncountered;
    waveHndl waveform;
    int waveformParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_SignalAM(Orvo_SignalAMParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_SignalAM");
}

int RegisterOrvo_SignalAM() {
    static const char kTemplate[] =
        "Orvo_SignalAM "
        "/TYPE={string:AMTypeStr [, number:TypeMod, number:TypeMod2]} "
        "/Env[= DataFolderAndName:{EnvDest,real}] "
        "/F= {number:AMFreq [, number:AMFreq2]} "
        "/FWC[= number:wholeCycles] "
        "/D= {number:AMDepth [, number:AMDepth2]} "
        "/P= {number:phase [, number:phase2]} "
        "/A={number:AMamp [, number:AMamp2]} "
        "/BA={number:bufferAmp [, number:bufferAmp2]} "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:frontRamp_ms[,number:backRamp_ms]} "
        "/ITD={number:ITDms [, number:ITDinsertPoints]} wave:waveform";
    return RegisterOperation(kTemplate, kOperationVars_SignalAM.numVars, kOperationVars_SignalAM.strVars,
                             static_cast<int>(sizeof(Orvo_SignalAMParams)),
                             orvo::executeEntry<Orvo_SignalAMParams, ExecuteOrvo_SignalAM>(), 0);
}
