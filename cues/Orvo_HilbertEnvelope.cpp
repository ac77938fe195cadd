// Orvo_HilbertEnvelope: Hilbert envelopes of signals.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_HilbertEnvelopeParams {
    // /O
    int OFlagEncountered;
    double OverwriteSource;
    int OFlagParamsSet[1];
    // /B
    int BFlagEncountered;
    double BBufferSec;
    int BFlagParamsSet[1];
    // /dB
    int dBFlagEncountered;
    DataFolderAndName dBEnv_dest;
    int dBFlagParamsSet[1];
    // /dtdB
    int dtdBFlagEncountered;
    DataFolderAndName dtdBEnv_dest;
    int dtdBFlagParamsSet[1];
    // /Pa
    int PaFlagEncountered;
    DataFolderAndName PaEnv_dest;
    int PaFlagParamsSet[1];
    // /dtPa
    int dtPaFlagEncountered;
    DataFolderAndName dtPaEnv_dest;
    int dtPaFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    int InputWaveEncountered;
    WaveRange InputWave;
    int InputWaveParamsSet[1];
    int InputWave2Encountered;
    WaveRange InputWave2;
    int InputWave2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_HilbertEnvelope(Orvo_HilbertEnvelopeParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_HilbertEnvelope");
}

int RegisterOrvo_HilbertEnvelope() {
    static const char kTemplate[] =
        "Orvo_HilbertEnvelope "
        "/O[=number:OverwriteSource] "
        "/B[=number:BBufferSec] "
        "/dB[=DataFolderAndName:{dBEnv_dest,real}] "
        "/dtdB[=DataFolderAndName:{dtdBEnv_dest,real}] "
        "/Pa[=DataFolderAndName:{PaEnv_dest,real}] "
        "/dtPa[=DataFolderAndName:{dtPaEnv_dest,real}] "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] waveRange:InputWave [, waveRange:InputWave2]";
    return RegisterOperation(kTemplate, kOperationVars_HilbertEnvelope.numVars, kOperationVars_HilbertEnvelope.strVars,
                             static_cast<int>(sizeof(Orvo_HilbertEnvelopeParams)),
                             orvo::executeEntry<Orvo_HilbertEnvelopeParams, ExecuteOrvo_HilbertEnvelope>(), 0);
}
