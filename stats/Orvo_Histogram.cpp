// Orvo_Histogram: histograms with peaks and troughs.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_HistogramParams {
    // /SYM
    int SYMFlagEncountered;
    double NegX;
    double numSymBins;
    int SYMFlagParamsSet[2];
    // /SPAN
    int SPANFlagEncountered;
    double firstBinVal;
    double lastBinVal;
    double numSpanBins;
    int SPANFlagParamsSet[3];
    // /C
    int CFlagEncountered;
    double centerBins;
    int CFlagParamsSet[1];
    // /IQR
    int IQRFlagEncountered;
    double numIQRBins;
    double numQs;
    int IQRFlagParamsSet[2];
    // /NORM
    int NORMFlagEncountered;
    double doNorm;
    int NORMFlagParamsSet[1];
    // /PK
    int PKFlagEncountered;
    DataFolderAndName peaksDestSpec;
    int PKFlagParamsSet[1];
    // /PKX
    int PKXFlagEncountered;
    DataFolderAndName peakLocsDestSpec;
    int PKXFlagParamsSet[1];
    // /TR
    int TRFlagEncountered;
    DataFolderAndName troughsDestSpec;
    int TRFlagParamsSet[1];
    // /TRX
    int TRXFlagEncountered;
    DataFolderAndName troughLocsDestSpec;
    int TRXFlagParamsSet[1];
    // /WT
    int WTFlagEncountered;
    waveHndl Weights;
    int WTFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int SourceEncountered;
    WaveRange Source;
    int SourceParamsSet[1];
    int destSpecEncountered;
    DataFolderAndName destSpec;
    int destSpecParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Histogram(Orvo_HistogramParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_Histogram");
}

int RegisterOrvo_Histogram() {
    static const char kTemplate[] =
    "Orvo_Histogram "
    "/SYM={number:NegX, number:numSymBins} "
    "/SPAN={number:firstBinVal, number:lastBinVal, number:numSpanBins} "
    "/C[=number:centerBins] "
    "/IQR={number:numIQRBins [, number:numQs]} "
    "/NORM[=number:doNorm] "
    "/PK[=DataFolderAndName:{peaksDestSpec,real}] "
    "/PKX[=DataFolderAndName:{peakLocsDestSpec,real}] "
    "/TR[=DataFolderAndName:{troughsDestSpec,real}] "
    "/TRX[=DataFolderAndName:{troughLocsDestSpec,real}] "
    "/WT=wave:Weights "
    "/DF=dataFolderRef waveRange:Source, DataFolderAndName:{destSpec,real}";
    return RegisterOperation(kTemplate, kOperationVars_Histogram.numVars, kOperationVars_Histogram.strVars,
                             static_cast<int>(sizeof(Orvo_HistogramParams)),
                             orvo::executeEntry<Orvo_HistogramParams, ExecuteOrvo_Histogram>(), 0);
}
