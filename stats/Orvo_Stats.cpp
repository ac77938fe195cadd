// Orvo_Stats: descriptive statistics (mean, standard deviation, count,
// weight sum, RMS, skewness, kurtosis) per column, or per row across the
// columns with /COLS, optionally weighted and laid out for error bars.
#include <cmath>
#include <cstdio>
#include <limits>
#include <algorithm>
#include <string>
#include <vector>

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
void putSet(const orvo::StatsInput& in, const StatsChoices& c, int64_t s, int64_t J, float* record,
            const orvo::DescriptiveStats& st) {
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
}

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
    putSet(in, c, s, J, record, st);
    return st;
}

// Sets first .. first + count - 1, side by side: consecutive columns, or
// consecutive rows of one plane inside the range.
orvo::DescriptiveStats computeGroup(const orvo::StatsInput& in, const StatsChoices& c, int64_t first, int count,
                                    int64_t J, float* record) {
    const orvo::StatsSets& sets = in.sets;
    // Offsets of the sets' first values in the source (and the weights).
    int64_t at[orvo::kWaveStatsGroup] = {};
    int64_t stride = 1, n = 0;
    if (sets.rowMode) {
        const int64_t base = (first / sets.rows) * sets.rows * sets.cols + first % sets.rows;
        for (int j = 0; j < count; ++j) at[j] = base + j;
        stride = sets.rows;
        n = sets.cols;
    } else {
        const int64_t from = std::max<int64_t>(sets.first, 0), to = std::min(sets.end, sets.rows);
        for (int j = 0; j < count; ++j) at[j] = (first + j) * sets.rows + from;
        n = to - from;
    }
    const float* starts[orvo::kWaveStatsGroup] = {};
    const float* weights[orvo::kWaveStatsGroup] = {};
    for (int j = 0; j < count; ++j) {
        starts[j] = in.source.data + at[j];
        if (in.weighted) weights[j] = in.weights.data + at[j];
    }
    orvo::DescriptiveStats st[orvo::kWaveStatsGroup];
    orvo::WaveStatsGroup(starts, in.weighted ? weights : nullptr, stride, n, count, c.lo, c.hi, c.rms, c.skew, c.kurt,
                         st);
    for (int j = 0; j < count; ++j) putSet(in, c, first + j, J, record, st[j]);
    return st[0];
}

// The work in tasks of sets: runs of sets computed side by side (16, or 4
// where 16 would leave threads idle); rows outside the range one by one.
struct SetTask {
    int64_t first;
    int count;
};
std::vector<SetTask> setTasks(const orvo::StatsInput& in) {
    const orvo::StatsSets& sets = in.sets;
    std::vector<SetTask> tasks;
    const int64_t total = sets.count();
    const int run = total >= orvo::kWaveStatsGroup * orvo::parallelThreads() ? orvo::kWaveStatsGroup : 4;
    auto runs = [&](int64_t from, int64_t to) {
        for (int64_t s = from; s < to;) {
            const int k = int(std::min<int64_t>(run, to - s));
            tasks.push_back({s, k});
            s += k;
        }
    };
    if (!sets.rowMode) {
        runs(0, total);
        return tasks;
    }
    // Row mode: the rows inside the range of each plane side by side; the
    // others one by one (they get the guard).
    const int64_t from = std::clamp<int64_t>(sets.first, 0, sets.rows), to = std::clamp<int64_t>(sets.end, from, sets.rows);
    for (int64_t plane = 0; plane < sets.planes; ++plane) {
        const int64_t base = plane * sets.rows;
        for (int64_t r = 0; r < from; ++r) tasks.push_back({base + r, 1});
        runs(base + from, base + to);
        for (int64_t r = to; r < sets.rows; ++r) tasks.push_back({base + r, 1});
    }
    return tasks;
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

    // The sets, in tasks.
    orvo::DescriptiveStats first;
    const std::vector<SetTask> tasks = setTasks(in);
    orvo::parallelFor(int64_t(tasks.size()), [&](int64_t t) {
        const SetTask& task = tasks[size_t(t)];
        const orvo::DescriptiveStats st = task.count == 1 ? computeSet(in, c, task.first, J, record.data)
                                                          : computeGroup(in, c, task.first, task.count, J, record.data);
        if (task.first == 0) first = st;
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
