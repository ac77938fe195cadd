// Orvo_DFTSizeList: the compatible DFT sizes in a range, as point counts or
// as durations at given sampling rates, into numeric waves, text waves,
// output strings or one history line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/dft_sizes.h"

namespace {

using namespace orvo;

constexpr double kDefaultMinSize = 512;
constexpr double kDefaultMaxSize = 65536;
constexpr double kLowestSize = 16;
constexpr double kHighestSize = 67108864;   // 2^26

// The compatible sizes s with lo <= s <= hi, ascending, formed in double.
std::vector<double> getDFTSizeSelection(double lo, double hi) {
    std::vector<double> sizes;
    const float* table = getDFTsizeTable();
    for (int k = 0; k < kDFTsizeCount; ++k) {
        const double s = table[k];
        if (s >= lo && s <= hi) sizes.push_back(s);
    }
    return sizes;
}

// A bound as given, the default when absent or NaN, clamped to 16 .. 2^26.
double getSizeBound(int encountered, int paramSet, double value, double fallback) {
    double v = numberOr(encountered, paramSet, value, fallback);
    if (std::isnan(v)) v = fallback;
    return std::fmin(std::fmax(v, kLowestSize), kHighestSize);
}

// The string outputs are on when their flag is given and its optional
// switch is absent or nonzero.
bool stringWanted(int encountered, int switchSet, double v) {
    return encountered != 0 && (switchSet == 0 || v != 0);
}

template <class Format>
std::string joinEntries(const std::vector<double>& sizes, Format format) {
    std::string text;
    char entry[128];
    for (double s : sizes) {
        format(entry, sizeof entry, s);
        text += entry;
    }
    return text;
}

int setTextPoint(waveHndl wave, IndexInt row, const char* text) {
    const BCInt length = BCInt(strlen(text));
    Handle h = WMNewHandle(length);
    if (!h) return NOMEM;
    if (length > 0) memcpy(*h, text, size_t(length));
    IndexInt indices[MAX_DIMENSIONS] = {row, 0, 0, 0};
    const int err = MDSetTextWavePointValue(wave, indices, h);
    WMDisposeHandle(h);
    return err;
}

// A planned output made now and filled: sizes times scale, as numbers or,
// with a format, as text. The plan makes numeric waves only; a text wave is
// made by its resolved name here, after the plan's checks.
int fillOutput(DestinationPlan& plan, PlannedDest& dest, const std::vector<double>& sizes, double scale,
               const char* format) {
    if (!dest.wanted) return 0;
    const CountInt rows = CountInt(sizes.size());
    if (!format) {
        dest.sized(rows);
        if (int err = plan.make(dest)) return err;
        for (size_t k = 0; k < sizes.size(); ++k) dest.data<float>()[k] = float(sizes[k] * scale);
        return plan.finish(dest);
    }
    if (int err = makeDestWave(dest.dest, kDestReplace, rows, 0, 0, 0, TEXT_WAVE_TYPE)) return err;
    char text[128];
    for (size_t k = 0; k < sizes.size(); ++k) {
        snprintf(text, sizeof text, format, sizes[k] * scale);
        if (int err = setTextPoint(dest.dest.wave, IndexInt(k), text)) return err;
    }
    return finishDest(dest.dest);
}

}  // namespace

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
    using namespace orvo;

    // 1. The selection.
    const double lo = getSizeBound(p->minSizeEncountered, p->minSizeParamsSet[0], p->minSize, kDefaultMinSize);
    const double hi = getSizeBound(p->maxSizeEncountered, p->maxSizeParamsSet[0], p->maxSize, kDefaultMaxSize);
    const std::vector<double> sizes = getDFTSizeSelection(lo, hi);

    const bool anyOutput = p->WFlagEncountered || p->WSFlagEncountered || p->WMSFlagEncountered ||
                           p->TFlagEncountered || p->TSFlagEncountered || p->TMSFlagEncountered ||
                           p->SFlagEncountered || p->SSFlagEncountered || p->SMSFlagEncountered ||
                           p->SMSPFlagEncountered;

    // 2. No output asked for: one history line.
    if (!anyOutput) {
        std::string line = joinEntries(sizes, [](char* e, size_t n, double s) {
            snprintf(e, n, "%lld;", static_cast<long long>(s));
        });
        notice("%s\r", line.c_str());
        return 0;
    }

    // 3. Every wave is named before any is made, so that two of one name
    // are refused before either replaces the other; then the outputs, in
    // flag order.
    DestinationPlan plan("Orvo_DFTSizeList");
    PlannedDest& w = plan.add(p->WFlagEncountered, destFlag(1, p->pnt_destinationWave, p->WFlagParamsSet[0]),
                              "DFT_Sizes");
    PlannedDest& ws = plan.add(p->WSFlagEncountered, destFlag(1, p->s_destinationWave, p->WSFlagParamsSet[0]),
                               "DFT_Sizes_sec");
    PlannedDest& wms = plan.add(p->WMSFlagEncountered, destFlag(1, p->ms_destinationWave, p->WMSFlagParamsSet[0]),
                                "DFT_Sizes_ms");
    PlannedDest& t = plan.add(p->TFlagEncountered, destFlag(1, p->pnt_txtDestinationWave, p->TFlagParamsSet[0]),
                              "DFT_Sizes_Txt");
    PlannedDest& ts = plan.add(p->TSFlagEncountered, destFlag(1, p->sec_txtDestinationSecWave, p->TSFlagParamsSet[0]),
                               "DFT_Sizes_Txt_Sec");
    PlannedDest& tms = plan.add(p->TMSFlagEncountered, destFlag(1, p->ms_txtDestinationWave, p->TMSFlagParamsSet[0]),
                                "DFT_Sizes_Txt_ms");
    if (int err = plan.check()) return err;
    if (int err = fillOutput(plan, w, sizes, 1.0, nullptr)) return err;
    if (int err = fillOutput(plan, ws, sizes, 1.0 / p->sec_fs, nullptr)) return err;
    if (int err = fillOutput(plan, wms, sizes, 1000.0 / p->ms_fs, nullptr)) return err;
    if (int err = fillOutput(plan, t, sizes, 1.0, "%g")) return err;
    if (int err = fillOutput(plan, ts, sizes, 1.0 / p->sec_txt_fs, "%.6g")) return err;
    if (int err = fillOutput(plan, tms, sizes, 1000.0 / p->ms_txt_fs, "%.3g")) return err;

    if (stringWanted(p->SFlagEncountered, p->SFlagParamsSet[0], p->getString)) {
        std::string text = joinEntries(sizes, [](char* e, size_t n, double s) {
            snprintf(e, n, "%lld;", static_cast<long long>(s));
        });
        if (int err = setStrVars({{"S_RateList", text.c_str()}})) return err;
    }
    if (stringWanted(p->SSFlagEncountered, p->SSFlagParamsSet[1], p->getString_sec)) {
        const double fs = p->sec_str_fs;
        std::string text = joinEntries(sizes, [fs](char* e, size_t n, double s) {
            snprintf(e, n, "%.5f;", s / fs);
        });
        if (int err = setStrVars({{"S_RateList_sec", text.c_str()}})) return err;
    }
    if (stringWanted(p->SMSFlagEncountered, p->SMSFlagParamsSet[1], p->getString_ms)) {
        const double fs = p->ms_str_fs;
        std::string text = joinEntries(sizes, [fs](char* e, size_t n, double s) {
            snprintf(e, n, "%.2f;", s / fs * 1000.0);
        });
        if (int err = setStrVars({{"S_RateList_ms", text.c_str()}})) return err;
    }
    if (stringWanted(p->SMSPFlagEncountered, p->SMSPFlagParamsSet[1], p->getString_mspnts)) {
        const double fs = p->mspnts_str_fs;
        std::string text = joinEntries(sizes, [fs](char* e, size_t n, double s) {
            snprintf(e, n, "%.2f ms, %lld pnts;", s / fs * 1000.0, static_cast<long long>(s));
        });
        if (int err = setStrVars({{"S_RateList_ms_pnts", text.c_str()}})) return err;
    }
    return 0;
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
