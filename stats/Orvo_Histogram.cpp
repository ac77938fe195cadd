// Orvo_Histogram: one histogram column per source column (of every layer
// and chunk), optionally weighted, with each histogram's peak and trough and
// their bin positions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "records/Orvo_Histogram.h"   // Orvo_HistogramParams, written from kTemplate
#include "stats/data_utils.h"
#include "stats/stats_common.h"

namespace {

// Bin k is centred at first + k*width.
struct BinLayout {
    int64_t bins = 0;
    double first = 0;
    double width = 0;
    bool fromFlag = false;   // /SYM, /SPAN or /IQR (where /C applies)
};

// Every value of every set in rows p1..p2 that passes `keep`, set after set.
template <class Keep>
std::vector<float> rangeValues(const orvo::RangedSource& src, Keep keep) {
    std::vector<float> v;
    const int64_t R = src.wave.rows(), K = src.wave.columns() * src.wave.layers() * src.wave.chunks();
    for (int64_t s = 0; s < K; ++s)
        for (int64_t r = src.range.first; r <= src.range.last && r < R; ++r)
            if (keep(src.data[s * R + r])) v.push_back(src.data[s * R + r]);
    return v;
}

// A bin count as given, truncated; 0 (refused below) when it is not a count
// the layout can use.
constexpr int64_t kMaxBins = 100000000;

int64_t binCount(double n) {
    if (!(n >= 2 && n <= double(kMaxBins))) return 0;
    return int64_t(n);
}

int notEnoughValues() {
    orvo::notice("Orvo_Histogram, Not enough normal values in source wave\r");
    return 0;
}

// The layout the flags ask for, /IQR before /SPAN before /SYM. Returns 0 with
// layout.bins 0 when the operation ends quietly with result 0.
int getLayout(const Orvo_HistogramParams* p, const orvo::RangedSource& src, BinLayout& layout) {
    layout = BinLayout{};
    if (p->IQRFlagEncountered) {
        layout.fromFlag = true;
        std::vector<float> v = rangeValues(src, [](float x) { return !std::isnan(x); });
        orvo::QuartileStats q;
        if (orvo::Quartiles(v.data(), orvo::wholeSlice(int64_t(v.size())), &q, false, 0, false) != 0)
            return notEnoughValues();
        const double spread = orvo::isGiven(p->IQRFlagEncountered, p->IQRFlagParamsSet[1]) ? p->numQs : 0;
        double lo = q.q1, hi = q.q3;
        if (spread > 0) {
            lo = q.median - (q.median - double(q.q1)) * spread;
            hi = q.median + (double(q.q3) - q.median) * spread;
        }
        layout.bins = binCount(p->numIQRBins);
        layout.first = lo;
        layout.width = (hi - lo) / double(layout.bins - 1);
        if (hi == lo) layout.width = 1;   // no spread in the data: unit bins
    } else if (p->SPANFlagEncountered) {
        layout.fromFlag = true;
        layout.bins = binCount(p->numSpanBins);
        layout.first = std::fmin(p->firstBinVal, p->lastBinVal);
        layout.width = (std::fmax(p->firstBinVal, p->lastBinVal) - layout.first) / double(layout.bins - 1);
    } else if (p->SYMFlagEncountered) {
        layout.fromFlag = true;
        layout.bins = binCount(p->numSymBins);
        layout.first = p->NegX;
        layout.width = std::fabs(2 * p->NegX) / double(layout.bins - 1);
    } else {
        // The finite extremes: an infinity would leave no finite bin width.
        std::vector<float> v = rangeValues(src, [](float x) { return std::isfinite(x); });
        if (v.empty()) return notEnoughValues();
        const double lo = orvo::min_f(v.data(), int64_t(v.size()));
        const double hi = orvo::max_f(v.data(), int64_t(v.size()));
        orvo::notice(
            "Orvo_Histogram: Default 100 bin Histogram of values between the source wave's minimum and "
            "maximum\r");
        layout.bins = 100;
        layout.first = lo;
        layout.width = hi > lo ? (hi - lo) / 99 : 1;
    }
    // The flags' formulas divide by bins - 1; the binning needs a finite width.
    const float width = float(layout.width);
    if (layout.bins < 2 || !(width > 0) || !std::isfinite(width) || !std::isfinite(float(layout.first))) {
        orvo::notice("Orvo_Histogram: the bins need a count of at least 2 and a finite width above 0\r");
        return NUMBER_OUT_OF_RANGE;
    }
    return 0;
}

// One of the per-set outputs /PK, /PKX, /TR, /TRX.
struct SetOutput {
    bool wanted = false;
    const char* suffix;
    const char* variable;
    orvo::PlannedDest* dest;
    std::vector<float> values;   // one per set
};

}  // namespace

int ExecuteOrvo_Histogram(Orvo_HistogramParams* p) {
    // /NORM is on for the flag alone or any value above 0, fractions too.
    const bool normalise = orvo::switchOnUntruncated(p->NORMFlagEncountered, p->NORMFlagParamsSet[0], p->doNorm);
    // /C is on for /C alone or any value other than 0.
    const bool lowerEdges = p->CFlagEncountered && (!p->CFlagParamsSet[0] || p->centerBins != 0);
    orvo::DestinationPlan plan("Orvo_Histogram");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // Range, dimensions, weights.
    orvo::RangedSource src;
    if (int err = orvo::getRangedFloatSource(p->Source, src)) return err;
    orvo::SourceWeights weights;
    if (p->WTFlagEncountered) {
        int err = orvo::getSourceWeights(p->Weights, src.wave, false, weights);
        if (err == ORVO_WEIGHTS_DIMS_SOURCE)
            orvo::notice("Orvo_Histogram /Wt{wts, column}  Source and wts wave dimensions differ\r");
        if (err) return err;
    }
    if (!p->destSpecEncountered) return 0;

    // Bin layout.
    BinLayout layout;
    if (int err = getLayout(p, src, layout)) return err;
    if (layout.bins == 0) return 0;

    // Destinations: two may not name one wave, and a source or weights
    // wave one of them replaces is read from a copy, its units read first.
    // A single set reports through variables: its outputs make no wave.
    const orvo::InputWave& w = src.wave;
    const int64_t R = w.rows(), K = w.columns() * w.layers() * w.chunks(), B = layout.bins;
    char sourceName[MAX_OBJ_NAME + 1] = {};
    WaveName(w.wave, sourceName);
    orvo::PlannedDest& hist = plan.add(true, orvo::destFlag(p->destSpecEncountered, p->destSpec,
                                                            p->destSpecParamsSet[0]), sourceName, "_Hist");
    hist.sized(B, w.dims[1], w.dims[2], w.dims[3]).filled(orvo::DestFill::Zero);
    SetOutput outputs[4] = {
        {p->PKFlagEncountered != 0, "_Peaks", "V_Peak", nullptr, {}},
        {p->PKXFlagEncountered != 0, "_PeakLocs", "V_PeakLoc", nullptr, {}},
        {p->TRFlagEncountered != 0, "_Troughs", "V_Trough", nullptr, {}},
        {p->TRXFlagEncountered != 0, "_TroughLocs", "V_TroughLoc", nullptr, {}},
    };
    const DataFolderAndName* specs[4] = {&p->peaksDestSpec, &p->peakLocsDestSpec, &p->troughsDestSpec,
                                         &p->troughLocsDestSpec};
    const int paramSets[4] = {p->PKFlagParamsSet[0], p->PKXFlagParamsSet[0], p->TRFlagParamsSet[0],
                              p->TRXFlagParamsSet[0]};
    for (int i = 0; i < 4; ++i) {
        SetOutput& o = outputs[i];
        o.values.assign(size_t(K), std::numeric_limits<float>::quiet_NaN());
        o.dest = &plan.add(o.wanted && K > 1, orvo::destFlag(1, *specs[i], paramSets[i]), sourceName, o.suffix);
        o.dest->sized(w.columns(), w.dims[2], w.dims[3]).filled(orvo::DestFill::NaN);
    }
    if (int err = orvo::keepInputs(plan, src, weights)) return err;
    orvo::SavedUnits units;
    if (int err = orvo::saveUnits(w.wave, units)) return err;
    // Made and held until the call ends.
    plan.holdOutputs();
    if (int err = plan.make()) return err;
    float* bins = hist.data<float>();
    const double offset = layout.fromFlag && lowerEdges ? layout.first - layout.width / 2 : layout.first;
    if (int err = orvo::setDimScaling(hist.wave(), 0, layout.width, offset)) return err;
    if (orvo::setUnits(hist.wave(), 0, units.data)) return UNITS_ERR;
    if (w.dims[1] > 0)
        if (orvo::setUnits(hist.wave(), 1, units.columns)) return UNITS_ERR;
    if (orvo::setUnits(hist.wave(), -1, "N")) return UNITS_ERR;
    for (const SetOutput& o : outputs) {
        if (!o.dest->made) continue;
        if (orvo::setUnits(o.dest->wave(), -1, units.data)) return UNITS_ERR;
        if (orvo::setUnits(o.dest->wave(), 0, units.columns)) return UNITS_ERR;
    }

    // One histogram per set.
    const float* wts = weights.data;
    orvo::parallelFor(K, [&](int64_t s) {
        orvo::HistogramPeaks peaks;
        orvo::Histogram(src.data + s * R, wts ? wts + s * R : nullptr, src.range.first, src.range.last + 1,
                        float(layout.first), float(layout.width), B, bins + s * B, normalise, &peaks);
        outputs[0].values[size_t(s)] = peaks.maxCount;
        outputs[1].values[size_t(s)] = peaks.maxCentre;
        outputs[2].values[size_t(s)] = peaks.minCount;
        outputs[3].values[size_t(s)] = peaks.minCentre;
    });

    // Variables for a single set, else the made waves.
    for (SetOutput& o : outputs) {
        if (!o.wanted) continue;
        if (K == 1) {
            if (int err = SetOperationNumVar(o.variable, o.values[0])) return err;
            continue;
        }
        std::copy(o.values.begin(), o.values.end(), o.dest->data<float>());
    }
    return plan.finish();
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
