// Orvo_ActivityAlpha: masks derived from population activity.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ActivityAlphaParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /ACC
    int ACCFlagEncountered;
    // Weights for the values. Its rows and columns must equal those of each values wave given, and
    // each column is scaled by its own range before use.
    waveHndl ACC;
    int ACCFlagParamsSet[1];
    // /AT
    int ATFlagEncountered;
    waveHndl Image;
    // Optional destination of the /AT mask; entry 1 of the array below tells whether it was
    // passed.
    DataFolderAndName MaskSpec;
    int ATFlagParamsSet[2];
    // /OT
    int OTFlagEncountered;
    DataFolderHandle OTFolder;
    // Optional in the template, yet execution stops without it, since it is what ties a wave name
    // to a channel.
    waveHndl CFs;
    Handle MaskNameStr;
    int OTFlagParamsSet[3];
    // WTS=
    int WTSKeyEncountered;
    waveHndl Values;
    double minValue;
    double maxValue;
    // Entry 0 belongs to the wave, entries 1 and 2 to min and max; only those two are consulted,
    // to tell a limit that was passed from one left out.
    int WTSKeyParamsSet[3];
    // MOREWTS=
    int MOREWTSKeyEncountered;
    waveHndl MoreValues;
    double minMoreValue;
    double maxMoreValue;
    int MOREWTSKeyParamsSet[3];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;

const char kTitle[] = "Orvo_ActivityAlpha Warning! ";

// Shows the message and returns 0, so the host sees no error code and the alert is the only sign
// that nothing was done.
int stop(const char* message) {
    alert(kTitle, "%s", message);
    return 0;
}

// A values wave with its normalisation range: [lo, hi] when both are
// finite, else each set's own range mapped to 0..1.
struct ValueSet {
    bool given = false;
    InputWave info;
    const float* data = nullptr;
    // NaN marks a limit that was not given; normalize() then falls back to the set's own range.
    float lo = NAN, hi = NAN;

    // Works in place on n floats, so callers hand it means or a copied column, not the wave's own
    // data. The range belongs to whatever vector is passed: all channel means under /AT, one
    // channel's cues under /OT.
    void normalize(float* v, int64_t n) const {
        if (std::isfinite(lo) && std::isfinite(hi))
            Normalize_MinMax_f(v, n, 1, lo, hi);
        else
            Normalize_01_f(v, n, 1);
    }
};

// Fills v from one keyword and does not touch it when the keyword is absent, so callers test
// v.given before using the rest. The data pointer is left null here and is taken only after the
// type checks.
int readValues(int encountered, waveHndl wave, const int set[3], double minValue, double maxValue, ValueSet& v) {
    if (!encountered) return 0;
    v.given = true;
    if (int err = getInputWave(wave, kAnyWaveType, v.info)) return err;
    v.lo = set[1] ? static_cast<float>(minValue) : NAN;
    // A minimum without a maximum gives a range one unit wide: min 0.2 yields 0.2 to 1.2. Without
    // a minimum, lo is NaN, and so is hi unless a maximum was passed; either way normalize() uses
    // the set's own range.
    v.hi = set[2] ? static_cast<float>(maxValue) : v.lo + 1;
    return 0;
}

// Mean of the finite values of one column, weighted by the column of a
// normalised to 0..1 when a is given.
float channelMean(const float* v, const float* acc, int64_t rows) {
    double sum = 0, weights = 0;
    if (acc) {
        // Scaling is done on a copy because the wave's data is shared between worker threads and
        // must stay as the user left it.
        std::vector<float> a(acc, acc + rows);
        Normalize_01_f(a.data(), rows, 1);
        // The smallest weight of the column becomes 0 and the largest 1. For values 2 and 6 with
        // weights 10 and 20 the scaled weights are 0 and 1, and the mean is 6. A row counts only
        // when both its value and its weight are finite.
        for (int64_t r = 0; r < rows; ++r)
            if (std::isfinite(v[r]) && std::isfinite(a[r])) sum += double(v[r]) * a[r], weights += a[r];
    } else {
        for (int64_t r = 0; r < rows; ++r)
            if (std::isfinite(v[r])) sum += v[r], weights += 1;
    }
    // With no usable row this is 0/0, which gives NaN; the caller relies on that to leave the
    // channel's column of the mask at NaN.
    return static_cast<float>(sum / weights);
}

// The mean of two normalised values, or the finite one.
float combine(float a, float b) {
    // 0.2 and 0.6 give 0.4, while NaN and 0.6 give 0.6. The result is non-finite only when both
    // inputs are.
    if (std::isfinite(a) && std::isfinite(b)) return (a + b) / 2;
    return std::isfinite(a) ? a : b;
}

// Copies the scaling and units of every dimension, and the data units.
int copyScaling(waveHndl from, waveHndl to) {
    for (int d = 0; d < 4; ++d) {
        double delta = 1, offset = 0;
        // A dimension whose scaling cannot be read is skipped, whereas a failure to write it ends
        // the copy with that error. The units below are treated the same way.
        if (MDGetWaveScaling(from, d, &delta, &offset) == 0)
            if (int err = MDSetWaveScaling(to, d, &delta, &offset)) return err;
        char units[MAX_UNIT_CHARS + 1] = {};
        if (MDGetWaveUnits(from, d, units) == 0)
            if (int err = MDSetWaveUnits(to, d, units)) return err;
    }
    char units[MAX_UNIT_CHARS + 1] = {};
    // Dimension -1 addresses the units of the data itself rather than those of an axis.
    if (MDGetWaveUnits(from, -1, units) == 0) return MDSetWaveUnits(to, -1, units);
    return 0;
}

// The last integer written in a name: a run of digits, optionally signed.
bool lastInteger(const char* name, long long& value) {
    const char* end = nullptr;
    // Remembers the last digit seen anywhere, so text after the number does no harm: act3_150Hz
    // ends up at the 0 of 150.
    for (const char* c = name; *c; ++c)
        if (*c >= '0' && *c <= '9') end = c;
    if (!end) return false;
    const char* start = end;
    while (start > name && start[-1] >= '0' && start[-1] <= '9') --start;
    if (start > name && (start[-1] == '+' || start[-1] == '-')) --start;
    // strtoll stops at the first character that is not a digit and drops leading zeros, so
    // act_0150 gives 150.
    value = std::strtoll(start, nullptr, 10);
    return true;
}

}  // namespace

int ExecuteOrvo_ActivityAlpha(Orvo_ActivityAlphaParams* p) {
    // 1. What to mask.
    if (!p->WTSKeyEncountered && !p->MOREWTSKeyEncountered) return stop("Must pass 'Wts=' keyword (and/or 'MoreWts=' keyword)");
    if (p->ATFlagEncountered && p->OTFlagEncountered) return stop("Cannot use both the /AT and /OT flags.");
    // Together with the test above, exactly one of the two modes is active from here on, so the
    // code after the /AT block can assume /OT.
    if (!p->ATFlagEncountered && !p->OTFlagEncountered) return stop("Must use either the /AT or /OT flag.");
    DestinationPlan plan("Orvo_ActivityAlpha");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // 2. Values.
    ValueSet values, more;
    if (int err = readValues(p->WTSKeyEncountered, p->Values, p->WTSKeyParamsSet, p->minValue, p->maxValue, values))
        return err;
    if (values.given) {
        if (values.info.dims[2] > 0)
            return stop("First parameter passed using 'Wts=' keyword cannot have any Layers (need to add this "
                        "capability!).");
        // The data is later read through a float pointer, so any other number type must be refused
        // before that pointer is taken.
        if (values.info.type != NT_FP32) return ORVO_NEED_FP32;
        // False whenever either limit is NaN, so a set without explicit limits passes through
        // untouched. Limits of 5 and 1 become 1 and 5.
        if (values.lo > values.hi) {
            alert(kTitle, "%s", "Wts={ ,min,max}' keyword: min > max. Using swapped values.");
            notice("%s  Wts={ ,min,max}' keyword: min > max. Using swapped values.\r", kTitle);
            std::swap(values.lo, values.hi);
        }
    }
    // 3. More values.
    if (int err = readValues(p->MOREWTSKeyEncountered, p->MoreValues, p->MOREWTSKeyParamsSet, p->minMoreValue,
                             p->maxMoreValue, more))
        return err;
    if (more.given) {
        // The /OT branch indexes both sets with one row count and one column, so their shapes must
        // agree. Under /AT the row counts may differ, as each set is averaged over its own rows.
        if (p->OTFlagEncountered && values.given &&
            (more.info.rows() != values.info.rows() || more.info.columns() != values.info.columns() ||
             more.info.layers() != values.info.layers()))
            return stop("When using the /OT flag, the wave passed using the 'MoreWts=' keyword must have the same "
                        "dimensions as the wave passed using the 'Wts=' keyword.");
        if (more.info.dims[2] > 0)
            return stop("First parameter passed using 'MoreWts=' keyword cannot have any Layers (need to add this "
                        "capability!).");
        if (more.info.type != NT_FP32) return ORVO_NEED_FP32;
        if (more.lo > more.hi) {
            notice("%s  MoreWts={ ,min,max}' keyword: min > max. Using swapped values.\r", kTitle);
            std::swap(more.lo, more.hi);
        }
    }
    // 4. Weighting values.
    InputWave acc;
    // Stays null without /ACC, and later code tests this pointer, not the flag, to decide on
    // weighting.
    const float* accData = nullptr;
    if (p->ACCFlagEncountered) {
        if (int err = getInputWave(p->ACC, kAnyWaveType, acc)) return err;
        if (values.given && acc.rows() != values.info.rows())
            return stop("Wave passed using /ACC must have the same numbers of Rows as waves passed using 'Wts=' "
                        "keywords.");
        if (values.given && acc.columns() != values.info.columns())
            return stop("Wave passed using /ACC must have the same numbers of Columns as waves passed using 'Wts=' "
                        "keywords.");
        if (more.given && acc.rows() != more.info.rows())
            return stop("Wave passed using /ACC must have the same numbers of Rows as the wave passed using "
                        "'MoreWts=' keyword.");
        if (more.given && acc.columns() != more.info.columns())
            return stop("Wave passed using /ACC must have the same numbers of Columns as waves passed using the "
                        "'MoreWts=' keyword.");
        if (acc.type != NT_FP32) return ORVO_NEED_FP32;
        if (int err = getWaveData(p->ACC, &accData)) return err;
    }
    for (ValueSet* v : {&values, &more})
        if (v->given)
            if (int err = getWaveData(v->info.wave, &v->data)) return err;
    // At least one set is given, as checked at the top. The row count taken from it also fits the
    // other set wherever that matters: under /OT by the shape check, and with /ACC because both
    // sets were compared with that wave.
    const ValueSet& first = values.given ? values : more;
    const int64_t rows = first.info.rows();
    const int64_t channels = first.info.columns();

    if (p->ATFlagEncountered) {
        // 5. One alpha per channel of an at-time image.
        InputWave image;
        if (int err = getInputWave(p->Image, kAnyWaveType, image)) return err;
        // Each image column is one channel. The columns must match because the fill below writes
        // one mask column for each column of values.
        if (values.given && image.columns() != values.info.columns())
            return stop("Waves passed as first parameter of /AT={wave} flag must have the same numbers of Columns as "
                        "the wave passed using the 'Wts=' keyword.");
        if (more.given && image.columns() != more.info.columns())
            return stop("Waves passed as first parameter of /AT={wave} flag must have the same numbers of Columns as "
                        "the wave passed using the 'MoreWts=' keyword.");
        if (image.type != NT_FP32) return ORVO_NEED_FP32;
        // A keyword or flag that was not used leaves no wave to register, hence the null test.
        for (waveHndl w : {p->Image, p->Values, p->MoreValues, p->ACC})
            if (w)
                if (int err = plan.input(w)) return err;
        PlannedDest& mask = plan.add(true, destFlag(p->ATFlagEncountered, p->MaskSpec, p->ATFlagParamsSet[1]),
                                     "ImageMask");
        // Starting from NaN means a channel without a finite alpha needs no further handling; its
        // column is simply not written.
        mask.sized(image.rows(), image.dims[1]).filled(DestFill::NaN).keepingInputs("the mask may not replace an input");
        if (int err = plan.make()) return err;
        if (int err = copyScaling(p->Image, mask.wave())) return err;

        std::vector<float> meanValues(size_t(channels), NAN), meanMore(size_t(channels), NAN);
        // Each set over its own rows: 'Wts=' and 'MoreWts=' may differ in length
        // (a /ACC wave has the rows of both).
        parallelFor(channels, [&](int64_t c) {
            // Columns lie one after another in memory, so channel c starts c times the row count
            // into the data.
            const float* a = accData ? accData + c * rows : nullptr;
            const int64_t rv = values.info.rows(), rm = more.info.rows();
            if (values.given) meanValues[c] = channelMean(values.data + c * rv, a, rv);
            if (more.given) meanMore[c] = channelMean(more.data + c * rm, a, rm);
        });
        // Scaling spans the channels, so it has to wait until every mean is known. With no limits
        // given, means of 2, 4 and 6 become 0, 0.5 and 1.
        if (values.given) values.normalize(meanValues.data(), channels);
        if (more.given) more.normalize(meanMore.data(), channels);
        float* m = mask.data<float>();
        const int64_t maskRows = image.rows();
        for (int64_t c = 0; c < channels; ++c) {
            const float alpha = values.given && more.given ? combine(meanValues[c], meanMore[c])
                                : values.given            ? meanValues[c]
                                                          : meanMore[c];
            // The alpha is the same for all time points of a channel. With 100 mask rows, channel
            // 2 fills elements 200 to 299.
            if (std::isfinite(alpha)) std::fill(m + c * maskRows, m + (c + 1) * maskRows, alpha);
        }
        if (int err = setStrVars({{"S_ATflagName", mask.dest.name}})) return err;
        return plan.finish();
    }

    // 6. One alpha per cue for every activity wave of a folder.
    if (!p->OTFolder)
        return stop("The /OT flag should pass the reference to an Igor datafolder previously generated by the "
                    "Orvo_ActivityOverTime operation containing waves of activities generated by the same operation.");
    if (!p->OTFlagParamsSet[1] || !p->CFs) return stop("Wave of center frequencies must be passed as second parameter of /OT={,CFs} flag.");
    std::vector<double> cfs;
    if (int err = copyWaveDoubles(p->CFs, cfs)) return err;
    char prefix[MAX_OBJ_NAME + 1] = "ImageMask";
    if (p->OTFlagParamsSet[2]) {
        char given[MAX_OBJ_NAME + 1];
        if (int err = getStringParam(p->MaskNameStr, given)) return err;
        // An empty string keeps the default prefix.
        if (given[0]) copyName(prefix, given);
    }
    // Centre frequencies as the per-channel names print them.
    std::vector<std::string> printed;
    for (double cf : cfs) {
        char text[64];
        // Rounds to a whole number so that it can be compared with the integer in a wave name:
        // 149.6 is printed as 150. If two frequencies print alike, the search below settles on the
        // later one.
        snprintf(text, sizeof text, "%.0f", cf);
        printed.push_back(text);
    }
    // The folder's waves as they stand before any mask is made.
    int count = 0;
    // Masks are created in this same folder, so indexing it while they are being made would run
    // over a changing list. Names are gathered first and looked up again one by one.
    if (int err = GetNumDataFolderObjects(p->OTFolder, WAVE_OBJECT, &count)) return err;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[MAX_OBJ_NAME + 1] = {};
        DataObjectValue value{};
        if (GetIndexedDataFolderObject(p->OTFolder, WAVE_OBJECT, i, name, &value) == 0) names.push_back(name);
    }
    const waveHndl inputs[] = {p->Values, p->MoreValues, p->ACC, p->CFs};
    int64_t column = 0;
    // Scratch columns reused for every wave; normalisation happens in them, so the input waves
    // keep their values.
    std::vector<float> v(static_cast<size_t>(rows)), w(static_cast<size_t>(rows)), a(static_cast<size_t>(rows));
    for (const std::string& name : names) {
        // Skips waves whose name contains the prefix anywhere, in upper or lower case, so that
        // masks left by an earlier run do not get masks of their own.
        if (strcasestr(name.c_str(), prefix)) continue;
        waveHndl source = FetchWaveFromDataFolder(p->OTFolder, name.c_str());
        if (!source) continue;
        // The channel: the last centre frequency printed as the name's last integer.
        long long number = 0;
        if (lastInteger(name.c_str(), number)) {
            const std::string text = std::to_string(number);
            for (int64_t c = 0; c < int64_t(printed.size()); ++c)
                if (printed[c] == text) column = c;
        }
        // The frequency list may be longer than the values have columns; reading such a column
        // would run past the end of the data.
        if (column >= channels) continue;
        if (std::strlen(prefix) + name.size() > MAX_OBJ_NAME) {
            notice("Orvo_ActivityAlpha: the mask name for %s would be longer than %d characters; not made\r",
                   name.c_str(), MAX_OBJ_NAME);
            continue;
        }
        const std::string maskName = std::string(prefix) + name;
        // Making a wave with overwrite replaces one of the same name, so an input that happens to
        // bear the mask's name has to be caught before that call. Masks already made for earlier
        // names remain when this returns.
        waveHndl existing = FetchWaveFromDataFolder(p->OTFolder, maskName.c_str());
        for (waveHndl in : inputs)
            if (existing && existing == in) {
                notice("Orvo_ActivityAlpha: the mask may not replace an input, %s\r", maskName.c_str());
                return ORVO_EXCLUSIVE_FLAGS;
            }
        InputWave src;
        if (int err = getInputWave(source, kAnyWaveType, src)) return err;
        // The mask takes all dimensions of its source but is always single precision; the trailing
        // zero ends the size list.
        CountInt sizes[MAX_DIMENSIONS + 1] = {src.dims[0], src.dims[1], src.dims[2], src.dims[3], 0};
        waveHndl mask = nullptr;
        if (int err = MDMakeWave(&mask, maskName.c_str(), p->OTFolder, sizes, NT_FP32, 1)) return err;
        if (int err = copyScaling(source, mask)) return err;
        float* m = nullptr;
        if (int err = getWaveData(mask, &m)) return err;
        fillNaN(m, WavePoints(mask));
        if (values.given) {
            // Under /OT a row is a cue, and the channel's column is scaled over its cues, unlike
            // /AT, where the scaling runs over channel means.
            std::copy(values.data + column * rows, values.data + (column + 1) * rows, v.begin());
            values.normalize(v.data(), rows);
        }
        if (more.given) {
            std::copy(more.data + column * rows, more.data + (column + 1) * rows, w.begin());
            more.normalize(w.data(), rows);
        }
        if (accData) {
            std::copy(accData + column * rows, accData + (column + 1) * rows, a.begin());
            Normalize_01_f(a.data(), rows, 1);
        }
        // Rows past the values (an image of another run) stay NaN.
        const int64_t maskRows = src.rows(), others = WavePoints(mask) / std::max<int64_t>(maskRows, 1);
        // Stops at the shorter of the two row counts, which keeps both the mask and the scratch
        // columns within bounds.
        for (int64_t k = 0; k < std::min(maskRows, rows); ++k) {
            float alpha = values.given && more.given ? combine(v[k], w[k]) : values.given ? v[k] : w[k];
            // Here the weight scales the alpha directly instead of weighting a mean: an alpha of
            // 0.8 with a weight of 0.5 gives 0.4. A NaN on either side gives NaN.
            if (accData) alpha *= a[k];
            // Row k is repeated over all remaining dimensions. A source of 5 by 100 by 3 has 1500
            // points, so there are 300 repeats, each 5 elements apart.
            for (int64_t j = 0; j < others; ++j) m[j * maskRows + k] = alpha;
        }
        WaveHandleModified(mask);
    }
    return setStrVars({{"S_OTflagPrefix", prefix}});
}

int RegisterOrvo_ActivityAlpha() {
    // The order of flags, keywords and parameters here has to stay in step with the parameter
    // structure, whose size is passed along below. Adding a parameter means adding its field and
    // enlarging the matching indicator array.
    static const char kTemplate[] =
        "Orvo_ActivityAlpha "
        "/DF=dataFolderRef "
        "/ACC=wave:ACC "
        "/AT={wave:Image [, DataFolderAndName:{MaskSpec,real}]} "
        "/OT={dataFolderRef, wave:CFs [, string:MaskNameStr]}  WTS={wave:Values [, number:minValue, number:maxValue]},  MOREWTS={wave:MoreValues [, number:minMoreValue, number:maxMoreValue]}";
    return RegisterOperation(kTemplate, kOperationVars_ActivityAlpha.numVars, kOperationVars_ActivityAlpha.strVars,
                             static_cast<int>(sizeof(Orvo_ActivityAlphaParams)),
                             orvo::executeEntry<Orvo_ActivityAlphaParams, ExecuteOrvo_ActivityAlpha>(), 0);
}
