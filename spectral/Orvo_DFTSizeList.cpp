// Orvo_DFTSizeList: lists of compatible DFT sizes.
// Not built yet: the record and registration are in place.
#include "frame/operation_frame.h"
#include "frame/operations.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_DFTSizeListParams {
    // /W
    int WFlagEncountered;
    DataFolderAndName pnt_destinationWave;
    int WFlagParamsSet[1];
    // /WS
    int WSFlagEncountered;
    DataFolderAndName s_destinationWave;
    double sec_fs;
    int WSFlagParamsSet[2];
    // /WMS
    int WMSFlagEncountered;
    DataFolderAndName ms_destinationWave;
    double ms_fs;
    int WMSFlagParamsSet[2];
    // /T
    int TFlagEncountered;
    DataFolderAndName pnt_txtDestinationWave;
    int TFlagParamsSet[1];
    // /TS
    int TSFlagEncountered;
    DataFolderAndName sec_txtDestinationSecWave;
    double sec_txt_fs;
    int TSFlagParamsSet[2];
    // /TMS
    int TMSFlagEncountered;
    DataFolderAndName ms_txtDestinationWave;
    double ms_txt_fs;
    int TMSFlagParamsSet[2];
    // /S
    int SFlagEncountered;
    double getString;
    int SFlagParamsSet[1];
    // /SS
    int SSFlagEncountered;
    double sec_str_fs;
    double getString_sec;
    int SSFlagParamsSet[2];
    // /SMS
    int SMSFlagEncountered;
    double ms_str_fs;
    double getString_ms;
    int SMSFlagParamsSet[2];
    // /SMSP
    int SMSPFlagEncountered;
    double mspnts_str_fs;
    double getString_mspnts;
    int SMSPFlagParamsSet[2];
    int minSizeEncountered;
    double minSize;
    int minSizeParamsSet[1];
    int maxSizeEncountered;
    double maxSize;
    int maxSizeParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_DFTSizeList(Orvo_DFTSizeListParams* p) {
    (void)p;
    return orvo::notBuilt("Orvo_DFTSizeList");
}

int RegisterOrvo_DFTSizeList() {
    static const char kTemplate[] =
        "Orvo_DFTSizeList "
        "/W=DataFolderAndName:{pnt_destinationWave,real} "
        "/WS={DataFolderAndName:{s_destinationWave,real}, number:sec_fs} "
        "/WMS={DataFolderAndName:{ms_destinationWave,real}, number:ms_fs} "
        "/T=DataFolderAndName:{pnt_txtDestinationWave,text} "
        "/TS={DataFolderAndName:{sec_txtDestinationSecWave,text}, number:sec_txt_fs} "
        "/TMS={DataFolderAndName:{ms_txtDestinationWave,text}, number:ms_txt_fs} "
        "/S[=number:getString] "
        "/SS={number:sec_str_fs [, number:getString_sec]} "
        "/SMS={number:ms_str_fs [, number:getString_ms]} "
        "/SMSP={number:mspnts_str_fs [, number:getString_mspnts]} [ number:minSize, number:maxSize ]";
    return RegisterOperation(kTemplate, kOperationVars_DFTSizeList.numVars, kOperationVars_DFTSizeList.strVars,
                             static_cast<int>(sizeof(Orvo_DFTSizeListParams)),
                             orvo::executeEntry<Orvo_DFTSizeListParams, ExecuteOrvo_DFTSizeList>(), 0);
}
