// Orvo_StatsQuartiles: order statistics (median, quartiles, interquartile
// range, count, mode, median absolute deviation) per column, or per row
// across the columns with /COLS, optionally weighted and laid out for error
// bars.
#include <cmath>
#include <limits>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "records/Orvo_StatsQuartiles.h"   // Orvo_StatsQuartilesParams, written from kTemplate
#include "stats/stats_common.h"

namespace {

// Record rows of one set.
enum { kMedian, kQ1, kQ3, kIQR, kCount, kMode, kMAD };

struct QuartileChoices {
    bool mad = false, mode = false, rowMode = false, quiet = false;
    int64_t maxBins = 100;
    int errorBars = 0;
};

// /MODE[=numBins]: 100 bins at most for /MODE alone, otherwise numBins
// truncated and held in 10 .. 1000 (NaN keeps 100).
int64_t modeBins(int paramSet, double numBins) {
    if (!paramSet || std::isnan(numBins)) return 100;
    if (numBins < 11) return 10;
    if (numBins > 1000) return 1000;
    return int64_t(numBins);
}

QuartileChoices readChoices(const Orvo_StatsQuartilesParams* p) {
    // The switches are on for the flag alone or any value above 0, fractions too.
    auto switchOn = orvo::switchOnUntruncated;
    QuartileChoices c;
    c.mad = switchOn(p->MADFlagEncountered, p->MADFlagParamsSet[0], p->getMAD);
    c.mode = p->MODEFlagEncountered != 0;
    if (c.mode) c.maxBins = modeBins(p->MODEFlagParamsSet[0], p->numBins);
    c.rowMode = switchOn(p->COLSFlagEncountered, p->COLSFlagParamsSet[0], p->getCols);
    c.quiet = switchOn(p->QFlagEncountered, p->QFlagParamsSet[0], p->quiet);
    c.errorBars = orvo::errorBarLayout(p->EBFlagEncountered, p->EBFlagParamsSet[0], p->errorBars);
    return c;
}

struct SetResult {
    orvo::QuartileStats q;   // with fewer than 3 values everything reads 0
    float mad = 0;
};

SetResult computeSet(const orvo::StatsInput& in, const QuartileChoices& c, int64_t s, int64_t J,
                     float* record) {
    int64_t base = 0;
    const orvo::StatsSlice slice = in.sets.slice(s, &base);
    const float* values = in.source.data + base;
    const float* weights = in.weighted ? in.weights.data + base : nullptr;
    auto quartiles = [&](orvo::QuartileStats* io, bool mode, bool absDev) {
        if (weights) return orvo::Quartiles_Weighted(values, weights, slice, io, mode, c.maxBins, absDev);
        return orvo::Quartiles(values, slice, io, mode, c.maxBins, absDev);
    };
    SetResult r;
    quartiles(&r.q, c.mode, false);
    if (c.mad) {
        // The median of the absolute deviations from the median; its other
        // results are not used.
        orvo::QuartileStats dev;
        dev.median = r.q.median;
        quartiles(&dev, false, true);
        r.mad = dev.median;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto put = [&](int64_t k, float v) { record[in.sets.at(s, k, J)] = v; };
    put(kMedian, r.q.median);
    put(kQ1, c.errorBars >= 1 ? std::fabs(r.q.median - r.q.q1) : r.q.q1);
    put(kQ3, c.errorBars >= 1 ? std::fabs(r.q.q3 - r.q.median) : r.q.q3);
    if (J == 7 && c.errorBars <= 1) {
        put(kIQR, r.q.q3 - r.q.q1);
        put(kCount, r.q.n < 0 ? nan : float(r.q.n));
        if (c.mode) put(kMode, r.q.mode);
        if (c.mad) put(kMAD, r.mad);
    }
    return r;
}

void printQuartiles(const SetResult& r, const QuartileChoices& c) {
    const orvo::QuartileStats& q = r.q;
    const long long n = static_cast<long long>(q.n);
    const double median = q.median, q1 = q.q1, q3 = q.q3, iqr = q.q3 - q.q1;
    if (c.mode && c.mad)
        orvo::notice("V_Median=%f, V_Q25= %f, V_Q75= %f, V_IQR= %f, V_npnts= %lld, V_Mode= %f, V_MAD= %f\r",
                     median, q1, q3, iqr, n, double(q.mode), double(r.mad));
    else if (c.mode)
        orvo::notice("V_Median=%f, V_Q25= %f, V_Q75= %f, V_IQR= %f, V_npnts= %lld, V_Mode= %f\r", median, q1,
                     q3, iqr, n, double(q.mode));
    else if (c.mad)
        orvo::notice("V_Median=%f, V_Q25= %f, V_Q75= %f, V_IQR= %f, V_npnts= %lld, V_MAD= %f\r", median, q1,
                     q3, iqr, n, double(r.mad));
    else
        orvo::notice("V_Median=%f, V_Q25= %f, V_Q75= %f, V_IQR= %f, V_npnts= %lld\r", median, q1, q3, iqr, n);
}

int setQuartileVars(const SetResult& r, const QuartileChoices& c) {
    const orvo::QuartileStats& q = r.q;
    // The quartiles themselves, also when the record holds their error-bar
    // distances from the median.
    if (int err = orvo::setNumVars({{"V_Median", q.median}, {"V_Q25", q.q1}, {"V_Q75", q.q3}})) return err;
    if (c.errorBars > 1) return 0;
    const double n = q.n < 0 ? std::numeric_limits<double>::quiet_NaN() : double(q.n);
    if (int err = orvo::setNumVars({{"V_IQR", q.q3 - q.q1}, {"V_npnts", n}})) return err;
    if (c.mode)
        if (int err = SetOperationNumVar("V_Mode", q.mode)) return err;
    if (c.mad)
        if (int err = SetOperationNumVar("V_MAD", r.mad)) return err;
    return 0;
}

}  // namespace

int ExecuteOrvo_StatsQuartiles(Orvo_StatsQuartilesParams* p) {
    // Flags.
    QuartileChoices c = readChoices(p);

    // Range, dimensions, weights; several sets go to the output wave only.
    orvo::StatsInput in;
    if (int err = orvo::getStatsInput(p->Source, c.rowMode, p->WTFlagEncountered, p->Wts, in)) return err;
    const int64_t sets = in.sets.count();
    const int64_t J = c.errorBars >= 2 ? 3 : 7;
    if (sets > 1) c.quiet = true;
    orvo::StatsRecord record;
    const bool makeWave = p->WFlagEncountered || sets > 1;
    if (int err = orvo::makeStatsRecord("Orvo_StatsQuartiles", makeWave, p->WFlagEncountered, p->WdestSpec, p->WFlagParamsSet[0],
                                        "W_StatsQuartiles", in, J, record))
        return err;

    // The sets, one task each.
    SetResult first;
    orvo::parallelFor(sets, [&](int64_t s) {
        SetResult r = computeSet(in, c, s, J, record.data);
        if (s == 0) first = r;
    });

    const bool eb = c.errorBars >= 1, full = J == 7 && c.errorBars <= 1;
    if (int err = orvo::finishStatsRecord(
            record, c.rowMode,
            {"Median", eb ? "Q1 Error" : "1st Quartile", eb ? "Q3 Error" : "3rd Quartile", full ? "IQR" : nullptr,
             full ? "Norm Pnts" : nullptr, full && c.mode ? "Mode" : nullptr, full && c.mad ? "MAD" : nullptr}))
        return err;

    // Notice and variables, for a single set.
    if (!c.quiet && sets == 1 && c.errorBars <= 1) printQuartiles(first, c);
    if (sets == 1) return setQuartileVars(first, c);
    return 0;
}

int RegisterOrvo_StatsQuartiles() {
    static const char kTemplate[] =
    "Orvo_StatsQuartiles "
    "/MAD[=number:getMAD] "
    "/MODE[=number:numBins] "
    "/WT=wave:Wts "
    "/COLS[=number:getCols] "
    "/Q[=number:quiet] "
    "/EB[=number:errorBars] "
    "/W[=DataFolderAndName:{WdestSpec,real}] waveRange:Source";
    return RegisterOperation(kTemplate, kOperationVars_StatsQuartiles.numVars, kOperationVars_StatsQuartiles.strVars,
                             static_cast<int>(sizeof(Orvo_StatsQuartilesParams)),
                             orvo::executeEntry<Orvo_StatsQuartilesParams, ExecuteOrvo_StatsQuartiles>(), 0);
}
