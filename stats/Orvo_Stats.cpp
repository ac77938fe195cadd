// Orvo_Stats: descriptive statistics (mean, standard deviation, count,
// weight sum, RMS, skewness, kurtosis) per column, or per row across the
// columns with /COLS, optionally weighted and laid out for error bars.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "records/Orvo_Stats.h"   // Orvo_StatsParams, written from kTemplate
#include "stats/stats_common.h"

namespace {

// Record rows of one set.
enum { kMean, kSdev, kCount, kWeightSum, kRMS, kSkew, kKurt };

struct StatsChoices {
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    bool rms = false, skew = false, kurt = false, rowMode = false, quiet = false;
    int errorBars = 0;
};

StatsChoices readChoices(const Orvo_StatsParams* p) {
    using orvo::isGiven;
    // The switches are on for the flag alone or any value above 0, fractions too.
    auto switchOn = orvo::switchOnUntruncated;
    StatsChoices c;
    // The limits are compared as single-precision values.
    if (isGiven(p->MINFlagEncountered, p->MINFlagParamsSet[0])) c.lo = float(p->minVal);
    if (isGiven(p->MAXFlagEncountered, p->MAXFlagParamsSet[0])) c.hi = float(p->maxVal);
    c.rms = switchOn(p->RMSFlagEncountered, p->RMSFlagParamsSet[0], p->getRMS);
    c.skew = switchOn(p->SKEWFlagEncountered, p->SKEWFlagParamsSet[0], p->getSkew);
    c.kurt = switchOn(p->KURTFlagEncountered, p->KURTFlagParamsSet[0], p->getKurt);
    c.rowMode = switchOn(p->COLSFlagEncountered, p->COLSFlagParamsSet[0], p->getCols);
    c.quiet = switchOn(p->QFlagEncountered, p->QFlagParamsSet[0], p->quiet);
    c.errorBars = orvo::errorBarLayout(p->EBFlagEncountered, p->EBFlagParamsSet[0], p->errorBars);
    if (c.errorBars >= 2) {
        c.rms = c.skew = c.kurt = false;
        c.quiet = true;
    }
    return c;
}

// One set's statistics into its record of J values.
orvo::DescriptiveStats computeSet(const orvo::StatsInput& in, const StatsChoices& c, int64_t s,
                                  int64_t J, float* record) {
    int64_t base = 0;
    const orvo::StatsSlice slice = in.sets.slice(s, &base);
    orvo::DescriptiveStats st;
    // A row outside the range leaves the weight sum as the NaN-filled record has it.
    st.weightSum = std::numeric_limits<double>::quiet_NaN();
    if (in.weighted)
        orvo::WaveStats_Weighted(in.source.data + base, in.weights.data + base, slice, c.lo, c.hi, c.rms,
                                 c.skew, c.kurt, &st);
    else
        orvo::WaveStats(in.source.data + base, slice, c.lo, c.hi, c.skew, c.kurt, &st);
    auto put = [&](int64_t k, float v) { record[in.sets.at(s, k, J)] = v; };
    put(kMean, st.mean);
    put(kSdev, st.sd);
    put(kCount, c.errorBars >= 1 ? st.sd : float(st.n));
    if (J == 7) {
        if (in.weighted) put(kWeightSum, float(st.weightSum));
        if (c.rms) put(kRMS, st.rms);
        if (c.skew) put(kSkew, st.skew);
        if (c.kurt) put(kKurt, st.kurt);
    }
    return st;
}

void printStats(const orvo::DescriptiveStats& st, bool weighted, const StatsChoices& c) {
    std::string text;
    auto add = [&](const char* format, double v) {
        char part[128];
        snprintf(part, sizeof part, format, v);
        text += part;
    };
    add("V_avg=%f", st.mean);
    add(", V_sdev= %f", st.sd);
    add(", V_npnts= %.0f", double(st.n));
    if (weighted) add(", V_wtsum= %.0f", st.weightSum);
    if (c.rms) add(", V_rms= %f", st.rms);
    if (c.skew) add(", V_skew= %f", st.skew);
    if (c.kurt) add(", V_kurt= %f", st.kurt);
    orvo::notice("%s\r", text.c_str());
}

int setStatsVars(const orvo::DescriptiveStats& st, bool weighted, const StatsChoices& c) {
    // V_npnts is always the count, also when the record's row 2 holds the
    // deviation for error bars.
    if (int err = orvo::setNumVars({{"V_avg", st.mean}, {"V_sdev", st.sd}, {"V_npnts", double(st.n)}}))
        return err;
    if (weighted)
        if (int err = SetOperationNumVar("V_wtsum", st.weightSum)) return err;
    if (c.rms)
        if (int err = SetOperationNumVar("V_rms", st.rms)) return err;
    if (c.skew)
        if (int err = SetOperationNumVar("V_skew", st.skew)) return err;
    if (c.kurt)
        if (int err = SetOperationNumVar("V_kurt", st.kurt)) return err;
    return 0;
}

}  // namespace

int ExecuteOrvo_Stats(Orvo_StatsParams* p) {
    // Flags.
    StatsChoices c = readChoices(p);

    // Range, dimensions, weights.
    orvo::StatsInput in;
    if (int err = orvo::getStatsInput(p->Source, c.rowMode, p->WTSFlagEncountered, p->Wts, in)) return err;

    // Several sets go to the output wave only.
    const int64_t sets = in.sets.count();
    const int64_t J = c.errorBars >= 2 ? 3 : 7;
    if (sets > 1) c.quiet = true;
    orvo::StatsRecord record;
    const bool makeWave = p->WFlagEncountered || sets > 1 || c.errorBars >= 2;
    if (int err = orvo::makeStatsRecord("Orvo_Stats", makeWave, p->WFlagEncountered, p->WdestSpec, p->WFlagParamsSet[0],
                                        "W_Stats", in, J, record))
        return err;

    // The sets, one task each.
    orvo::DescriptiveStats first;
    orvo::parallelFor(sets, [&](int64_t s) {
        orvo::DescriptiveStats st = computeSet(in, c, s, J, record.data);
        if (s == 0) first = st;
    });

    const bool full = J == 7;
    if (int err = orvo::finishStatsRecord(
            record, c.rowMode,
            {"Average", "Standard deviation", c.errorBars >= 1 ? "Standard deviation" : "Normal Pnts",
             full && in.weighted ? "Weight Sum" : nullptr, full && c.rms ? "RMS" : nullptr,
             full && c.skew ? "Skewness" : nullptr, full && c.kurt ? "Kurtosis" : nullptr}))
        return err;

    // Notice and variables, for a single set.
    if (!c.quiet) printStats(first, in.weighted, c);
    if (sets == 1 && c.errorBars < 2) return setStatsVars(first, in.weighted, c);
    return 0;
}

int RegisterOrvo_Stats() {
    static const char kTemplate[] =
    "Orvo_Stats "
    "/MIN=number:minVal "
    "/MAX=number:maxVal "
    "/RMS[=number:getRMS] "
    "/SKEW[=number:getSkew] "
    "/KURT[=number:getKurt] "
    "/WTS=wave:Wts "
    "/COLS[=number:getCols] "
    "/Q[=number:quiet] "
    "/EB[=number:errorBars] "
    "/W[=DataFolderAndName:{WdestSpec,real}] waveRange:Source";
    return RegisterOperation(kTemplate, kOperationVars_Stats.numVars, kOperationVars_Stats.strVars,
                             static_cast<int>(sizeof(Orvo_StatsParams)),
                             orvo::executeEntry<Orvo_StatsParams, ExecuteOrvo_Stats>(), 0);
}
