// Orvo_ActivityOverTime: population activity of the neuron model over time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "neural/activity_inputs.h"
#include "neural/activity_kernel.h"
#include "neural/neuron_populations.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ActivityOverTimeParams {
    // /DF
    int DFFlagEncountered;
    // Doubles as the parent for the per-channel output folders. Without /DF the current data
    // folder takes that role.
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double Quiet;
    int QFlagParamsSet[1];
    // /CPC
    int CPCFlagEncountered;
    double CPC;
    int CPCFlagParamsSet[1];
    // /LIM
    int LIMFlagEncountered;
    double ActivityLimit;
    DataFolderAndName LimitTimes;
    DataFolderAndName ScaledLimits;
    int LIMFlagParamsSet[3];
    // /IHC
    int IHCFlagEncountered;
    double IHC_Index;
    double IHC_HalvingIndex;
    int IHCFlagParamsSet[2];
    // /T
    int TFlagEncountered;
    double StartTimeSec;
    double EndTimeSec;
    int TFlagParamsSet[2];
    // /F
    int FFlagEncountered;
    double LowFreqHz;
    double HighFreqHz;
    int FFlagParamsSet[2];
    // /ITD
    int ITDFlagEncountered;
    // Truncated to an int. A nonzero result turns the neuron axis from cycles into seconds; a bare
    // /ITD counts as 1 and NaN as 0.
    double getITD;
    int ITDFlagParamsSet[1];
    // /M
    int MFlagEncountered;
    // A string handle naming a data folder, not a wave: /M, /HM, /X and /Y each produce a set of
    // per-channel waves, which are collected in a folder. Read through nameFolder.
    Handle MDataFolderStr;
    int MFlagParamsSet[1];
    // /MOP
    int MOPFlagEncountered;
    double forceHalfmaxLabels;
    int MOPFlagParamsSet[1];
    // /HM
    int HMFlagEncountered;
    Handle HMDataFolderStr;
    int HMFlagParamsSet[1];
    // /HMOP
    int HMOPFlagEncountered;
    double forceMaxLabels;
    double reflectAtHalfmax;
    int HMOPFlagParamsSet[2];
    // /X
    int XFlagEncountered;
    Handle XDataFolderStr;
    int XFlagParamsSet[1];
    // /Y
    int YFlagEncountered;
    Handle YDataFolderStr;
    int YFlagParamsSet[1];
    // /P
    int PFlagEncountered;
    DataFolderAndName HalfmaximalActivityPoints;
    DataFolderAndName MaximalActivityPoints;
    int PFlagParamsSet[2];
    // /POP
    int POPFlagEncountered;
    double setPointsAtLimitsToNaN;
    int POPFlagParamsSet[1];
    // /ACC
    int ACCFlagEncountered;
    DataFolderAndName ActivityAccrual;
    int ACCFlagParamsSet[1];
    // CFS=
    int CFSKeyEncountered;
    waveHndl CFs;
    int CFSKeyParamsSet[1];
    // CF=
    int CFKeyEncountered;
    // Used when CFS= is absent; if both keywords are given, the CFS= wave is taken and this value
    // is not looked at.
    double CF;
    int CFKeyParamsSet[1];
    // XSNS=
    int XSNSKeyEncountered;
    waveHndl Xs;
    waveHndl Ns;
    int XSNSKeyParamsSet[2];
    // IPD=
    int IPDKeyEncountered;
    waveHndl IPDs;
    waveHndl IPDneurons;
    waveHndl IPDneuronLabels;
    int IPDKeyParamsSet[3];
    // ILD=
    int ILDKeyEncountered;
    waveHndl ILDs;
    waveHndl ILDneurons;
    waveHndl ILDneuronLabels;
    double ScaleILDtoITD;
    int ILDKeyParamsSet[4];
    // WTS=
    int WTSKeyEncountered;
    waveHndl Weights;
    DataFolderAndName LastWeights;
    int WTSKeyParamsSet[2];
    // ENV=
    int ENVKeyEncountered;
    waveHndl FilterImpEnvWidths;
    double NeuronWidth;
    int ENVKeyParamsSet[2];
    // As the struct size is passed at registration, these last two ints are part of the agreed
    // layout even though nothing here reads them.
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;
using namespace orvo::neural;

const char kTitle[] = "Orvo_ActivityAtTime Warning! ";

// Filled by position, so a new text must be inserted at the matching member of ActivityTexts. The
// noCFs member is also shown directly by the execute function.
const ActivityTexts kTexts{
    kTitle,
    "Operation must include the 'IPD=' and/or 'ILD=' keyword in addition to the 'XsNs=' keyword.",
    "Operation must include the 'XsNs=' keyword together with the 'IPD=' and/or 'ILD=' keywords.",
    "Center frequencies must be passed to the Orvo_ActivityOverTime operation using the 'CFs=' or 'CF=' keywords.",
    "Wave of IPD and/or ILD times passed using the first parameter of the 'XsNs=' keyword should have a number of "
    "columns equal to the number of center frequencies (see 'CFs=' keyword) or one column if the 'CF=' keyword is "
    "used.",
    "Wave of cue counts passed using the second parameter of the 'XsNs=' keyword should have a number of ROWS equal "
    "to the number of center frequencies (see 'CFs=' keyword) or one ROW if the 'CF=' keyword is used.",
    "Wave of IPDs passed using the first parameter of the 'IPD=' keyword should have a number of columns equal to "
    "the number of center frequencies (see 'CFs=' keyword) or one column if the 'CF=' keyword is used",
    "Wave of IPDs passed using the first parameter of the 'IPD=' keyword should have at least 2 values (rows).",
    "Wave of IPDs passed using the first parameter of the 'IPD=' keyword should have the same number of rows as Xs "
    "passed using the 'XsNs=' keyword (and ILDs if the 'ILD=' keyword is also used).",
    "Number of ILD neurons (number of columns) passed using the 'ILD=' keyword should be the same as the number of "
    "IPD neurons (number of columns) passed using 'IPD=' keyword.",
    "Number of ILD neuron bins (number of rows) passed using the 'ILD=' keyword should be the same as the number of "
    "IPD neuron bins (number of rows) passed using 'IPD=' keyword.",
    true,
};

// One output folder (/M, /HM, /X, /Y): made in the parent when no object has
// its name, used when a folder has it, refused with an alert (and none of its
// waves made) when a wave, variable or string has it.
struct OutputFolder {
    // Set by nameFolder and cleared again by openFolder when the name is taken by another kind of
    // object. Later steps test it before touching folder.
    bool wanted = false;
    char name[MAX_OBJ_NAME + 1] = {};
    // Meaningful only after openFolder returned 0 with wanted still set.
    DataFolderHandle folder = nullptr;
};

// Without the flag the entry stays unwanted. With it, the default name is stored first and
// replaced only by a non-empty string, so both a bare /M and /M={""} end up with the default.
int nameFolder(int encountered, int paramSet, Handle text, const char* defaultName, OutputFolder& f) {
    if (!encountered) return 0;
    f.wanted = true;
    copyName(f.name, defaultName);
    if (paramSet) {
        char given[MAX_OBJ_NAME + 1];
        if (int err = getStringParam(text, given)) return err;
        if (given[0]) copyName(f.name, given);
    }
    return 0;
}

// A name clash is not an error: the function alerts, clears wanted and returns 0, so the run goes
// on without that folder's waves. twoSpaces affects nothing but the spacing of the alert text.
int openFolder(DataFolderHandle parent, const char* flagText, bool twoSpaces, OutputFolder& f) {
    if (!f.wanted) return 0;
    int type = 0;
    DataObjectValue value{};
    // A nonzero result is taken to mean that nothing has this name, and NewDataFolder then either
    // creates the folder or supplies the error code.
    if (GetDataFolderObject(parent, f.name, &type, &value) == 0) {
        if (type == DATAFOLDER_OBJECT) {
            f.folder = value.dfH;
            return 0;
        }
        const char* what = type == WAVE_OBJECT ? "wave. " : type == VAR_OBJECT ? "variable." : "string.";
        alert(kTitle, "Datafolder %s%s passed using the %s is already the name of a Igor %s", f.name,
              twoSpaces && type == WAVE_OBJECT ? " " : "", flagText, what);
        f.wanted = false;
        return 0;
    }
    return NewDataFolder(parent, f.name, &f.folder);
}

// Time edges of one channel's n >= 2 cue times.
void timeEdges(const float* t, int64_t n, float* e) {
    // Writes n + 1 edges: the interior ones are midpoints, the first lies a quarter step before
    // the first cue and the last sits on the last cue. Times 0, 1, 2 give -0.25, 0.5, 1.5, 2.
    // Reading t[1] is why two cues are needed.
    e[0] = t[0] - std::fabs(t[1] - t[0]) / 4;
    for (int64_t j = 1; j < n; ++j) e[j] = (t[j - 1] + t[j]) / 2;
    e[n] = t[n - 1];
    // Runs of edges that do not rise are spread evenly, each rule on the values as they stand.
    auto spread = [&](int64_t j, int span) {
        // Divides the gap from the edge before the run to the run's last edge into span + 1 parts.
        // Edges 0.5, 1, 1 with j at the first 1 and span 2 give d = 0.5 / 3, so the two equal
        // edges become about 0.667 and 0.833.
        const float d = (e[j + span - 1] - e[j - 1]) / float(span + 1);
        for (int i = 0; i < span; ++i) e[j + i] = e[j - 1] + float(i + 1) * d;
    };
    // True when e[j] is at or above each of the next count edges. A NaN among them makes the
    // comparison fail, so it does not count as part of a run.
    auto notBelow = [&](int64_t j, int count) {
        for (int i = 1; i <= count; ++i)
            if (!(e[j] >= e[j + i])) return false;
        return true;
    };
    // Tries the longest run first, so that a long stretch of equal edges is spread in one go and
    // not pair by pair. The limits on j keep the furthest index read, j + 4 in the first rule, at
    // or below n.
    for (int64_t j = 1; j <= n - 1; ++j) {
        if (j < n - 3 && notBelow(j, 4)) spread(j, 5);
        if (j < n - 2 && notBelow(j, 3)) spread(j, 4);
        if (j < n - 1 && notBelow(j, 2)) spread(j, 3);
        if (e[j] >= e[j + 1]) spread(j, 2);
    }
    if (n >= 2 && e[n - 1] >= e[n]) e[n] += e[n - 1] - e[n - 2];
    // Handles equal first cues. Times 1, 1, 2 give edges 1, 1, 1.5, 2, and the first one moves
    // down by the width of the next interval, 0.5, to 0.5.
    if (e[0] >= e[1]) e[0] -= e[2] - e[1];
    // An interior edge that still falls below its predecessor is marked as missing. The edge after
    // it is then compared with NaN, which is false, so it keeps its value.
    for (int64_t j = 1; j <= n - 1; ++j)
        if (e[j] < e[j - 1]) e[j] = NAN;
}

// Label edges of N labels, times scale.
void labelEdges(const std::vector<float>& l, double scale, float* e) {
    // Writes one edge more than there are labels and reads l[1], so at least two labels are needed
    // and the target must hold N + 1 values. Labels 0, 0.1, 0.2 with scale -1 give 0.025, -0.05,
    // -0.15, -0.2: a negative scale mirrors the edges.
    const int64_t N = int64_t(l.size());
    e[0] = static_cast<float>((l[0] - std::fabs(l[1] - l[0]) / 4) * scale);
    for (int64_t j = 1; j < N; ++j) e[j] = static_cast<float>((double(l[j - 1]) + l[j]) / 2 * scale);
    e[N] = static_cast<float>(l[N - 1] * scale);
}

// Pairs a wave made in one of the output folders with its data pointer, so the caller can scale
// the wave and write into it without looking it up again.
struct ChannelWave {
    waveHndl wave = nullptr;
    float* data = nullptr;
};

int makeChannelWave(DataFolderHandle folder, const char* name, CountInt rows, CountInt columns,
                    const std::vector<waveHndl>& inputs, ChannelWave& out) {
    // MDMakeWave below is called with overwriting on, so a wave of this name that also serves as
    // an input would be replaced while its data is still needed.
    for (waveHndl in : inputs)
        if (FetchWaveFromDataFolder(folder, name) == in) {
            notice("Orvo_ActivityOverTime: an output may not replace an input, %s\r", name);
            return ORVO_EXCLUSIVE_FLAGS;
        }
    CountInt sizes[MAX_DIMENSIONS + 1] = {rows, columns, 0, 0, 0};
    if (int err = MDMakeWave(&out.wave, name, folder, sizes, NT_FP32, 1)) return err;
    if (int err = getWaveData(out.wave, &out.data)) return err;
    // With columns = 0 the wave is one-dimensional, so the element count must use 1 in its place
    // or nothing would be filled.
    fillNaN(out.data, rows * (columns > 0 ? columns : 1));
    return 0;
}

}  // namespace

// Checks come first, then planned outputs, then folders and per-channel waves, then the kernel,
// which writes through raw pointers gathered on the way. A return of 0 also covers stops that were
// explained by an alert.
int ExecuteOrvo_ActivityOverTime(Orvo_ActivityOverTimeParams* p) {
    ActivityInputs in;
    in.quiet = quietOn(p->QFlagEncountered, p->QFlagParamsSet[0], p->Quiet);
    const ActivityKeywords k = activityKeywords(p);

    // 1-2. Keywords first, then a single centre frequency when there is no CFS=.
    bool single = false;
    // Entered only when the cue keywords are present. If they are missing, the block is skipped
    // and checkCueInputs gets to judge the keywords.
    if ((p->IPDKeyEncountered || p->ILDKeyEncountered) && p->XSNSKeyEncountered && !p->CFSKeyEncountered) {
        if (!p->CFKeyEncountered) {
            alert(kTitle, "%s", kTexts.noCFs);
            return 549;
        }
        // Tested before the range, since NaN compares false with both limits and would slip
        // through the next check.
        if (!std::isfinite(p->CF)) {
            alert(kTitle, "%s",
                  "Center frequency passed to the Orvo_ActivityOverTime operation using the 'CF=' keyword is not a "
                  "normal number.");
            return 7;
        }
        if (p->CF < 1 || p->CF > 20000) {
            alert(kTitle, "%s",
                  "Center frequency passed to the Orvo_ActivityOverTime operation using the 'CF=' keyword must be "
                  "greater than 1.0 Hz but less than 20,000 Hz.");
            return 7;
        }
        // From here on the run is treated as having one channel, and single tells checkCueInputs
        // that the frequency did not come from a wave.
        in.cfs = {p->CF};
        single = true;
    }
    // 3-5. Cues, neurons, labels.
    if (int err = checkCueInputs(kTexts, k, single, in)) return err == kStopped ? 0 : err;

    // 6. As at one time: /DF, ENV=, limit, modes, windows, weights.
    DestinationPlan plan("Orvo_ActivityOverTime");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    if (int err = checkEnvelopeInputs(kTexts, k, in)) return err == kStopped ? 0 : err;
    const bool env = !in.envWidths.empty();
    ActivitySettings set;
    if (int err = readSettings(p, kTexts, in, set)) return err == kStopped ? 0 : err;
    if (int err = checkWeights(kTexts, k, in)) return err == kStopped ? 0 : err;
    // Clamping to +-1e9 keeps the cast to int in range. A value such as 0.5 truncates to 0 and so
    // leaves the ITD axis off.
    const int getITD = !p->ITDFlagEncountered ? 0 : !p->ITDFlagParamsSet[0] ? 1
                       : std::isnan(p->getITD)    ? 0
                                                  : int(std::clamp(std::trunc(p->getITD), -1e9, 1e9));
    // Only the pure IPD mode changes. With IPD and ILD together the mode stays, and getITD is
    // tested separately for units and label scale. The constant mode below must be copied after
    // this step.
    if (in.cueMode == kCuesIPD && getITD) in.cueMode = kCuesITDAxis;
    const int mode = in.cueMode;
    const int64_t C = in.numChannels, N = in.N, rows = in.numCueRows;

    // 7. Folders, in the /DF folder or the current one.
    const char* pre = env ? "Envelope" : "";
    // The index 0..3 for /M, /HM, /X and /Y is used for the folders array too, and the later loops
    // depend on that order.
    std::string base[4] = {std::string(pre) + "ActivityMaxima", std::string(pre) + "ActivityHalfMaxima",
                           std::string(pre) + "XEdges", std::string(pre) + "YEdges"};
    OutputFolder folders[4];
    if (int err = nameFolder(p->MFlagEncountered, p->MFlagParamsSet[0], p->MDataFolderStr, base[0].c_str(), folders[0]))
        return err;
    if (int err = nameFolder(p->HMFlagEncountered, p->HMFlagParamsSet[0], p->HMDataFolderStr, base[1].c_str(),
                             folders[1]))
        return err;
    if (int err = nameFolder(p->XFlagEncountered, p->XFlagParamsSet[0], p->XDataFolderStr, base[2].c_str(), folders[2]))
        return err;
    if (int err = nameFolder(p->YFlagEncountered, p->YFlagParamsSet[0], p->YDataFolderStr, base[3].c_str(), folders[3]))
        return err;

    // Channels that get images and edges: in the window, with 2 cues or more.
    // Two of them whose centre frequencies print alike would share waves.
    std::vector<char> imaged(size_t(C), 0);
    std::vector<std::string> hz(static_cast<size_t>(C));
    for (int64_t c = 0; c < C; ++c) {
        const double cf = in.cfs[c];
        // The window bounds are inclusive. The demand for two cues protects timeEdges, which reads
        // the second time unconditionally.
        imaged[c] = std::isfinite(cf) && cf >= set.lowFreq && cf <= set.highFreq && in.counts[c] >= 2;
        char text[64];
        // Must use the same "%.0f" format as the wave names built later, or the length and clash
        // checks would test names other than the real ones.
        snprintf(text, sizeof text, "%.0f", cf);
        hz[c] = text;
    }
    const bool anyFolder = folders[0].wanted || folders[1].wanted || folders[2].wanted || folders[3].wanted;
    // The longest name in a folder is its own name plus the frequency plus ten fixed characters:
    // "ActivityMaxima_500_Hz_Right" has 14 + 3 + 10 = 27. Folder 3 is left out because its waves
    // take fixed base names instead of the folder's name.
    for (int64_t c = 0; c < C; ++c)
        for (int f = 0; f < 3 && imaged[c]; ++f)
            if (folders[f].wanted && strlen(folders[f].name) + hz[c].size() + strlen("__Hz_Right") > MAX_OBJ_NAME) {
                alert(kTitle, "Per-channel wave names in folder %s would be longer than %d characters: no waves were made.",
                      folders[f].name, MAX_OBJ_NAME);
                return 0;
            }
    // 499.8 and 500.2 both print as 500, so the second channel's waves would overwrite the first
    // one's. Checking here, before the plan or the folders create anything, lets the operation
    // stop with nothing made.
    for (int64_t c = 0; c < C && anyFolder; ++c)
        for (int64_t d = c + 1; d < C; ++d)
            if (imaged[c] && imaged[d] && hz[c] == hz[d]) {
                alert(kTitle,
                      "Center frequencies %.3f Hz and %.3f Hz (channels %lld and %lld) give one name to their "
                      "per-channel waves (..._%s_Hz_...): no waves were made.",
                      in.cfs[c], in.cfs[d], (long long)c, (long long)d, hz[c].c_str());
                return 0;
            }

    // 8-9. Peak tables, accruals, limit times, last weights.
    const char* refusal = "an output may not replace an input";
    for (waveHndl w : in.inputs)
        if (int err = plan.input(w)) return err;
    PlannedDest& limitTimes = plan.add(set.wantLimitTimes, destFlag(1, p->LimitTimes, p->LIMFlagParamsSet[1]), nullptr);
    limitTimes.sized(C).filled(DestFill::Zero).keepingInputs(refusal);
    PlannedDest& scaled = plan.add(set.wantScaled, destFlag(1, p->ScaledLimits, p->LIMFlagParamsSet[2]), nullptr);
    scaled.sized(C).filled(DestFill::Zero).keepingInputs(refusal);
    const bool wantPoints = p->PFlagEncountered != 0;
    PlannedDest& hPoints =
        plan.add(wantPoints, destFlag(p->PFlagEncountered, p->HalfmaximalActivityPoints, p->PFlagParamsSet[0]), pre,
                 "HalfmaximalActivityPoints");
    PlannedDest& mPoints =
        plan.add(wantPoints, destFlag(p->PFlagEncountered, p->MaximalActivityPoints, p->PFlagParamsSet[1]), pre,
                 "MaximalActivityPoints");
    // Four dimensions: cue row, channel, then two of size 2. A channel with fewer cues than rows
    // leaves cells that stay NaN unless the kernel writes them.
    for (PlannedDest* d : {&hPoints, &mPoints}) d->sized(rows, C, 2, 2).filled(DestFill::NaN).keepingInputs(refusal);
    PlannedDest& accruals =
        plan.add(p->ACCFlagEncountered != 0, destFlag(p->ACCFlagEncountered, p->ActivityAccrual, p->ACCFlagParamsSet[0]),
                 pre, "ActivityAccrual");
    accruals.sized(rows, C, 2).filled(DestFill::NaN).keepingInputs(refusal);
    PlannedDest& lastWeights = plan.add(set.wantLastWeights, destFlag(1, p->LastWeights, p->WTSKeyParamsSet[1]), nullptr);
    lastWeights.sized(C).filled(DestFill::NaN).keepingInputs(refusal);
    if (int err = plan.make()) return err;

    // Units by cue mode.
    const char* axisUnits = mode == kCuesIPDandILD ? (getITD ? "s_dB" : "cycles_dB")
                            : mode == kCuesIPD     ? "cycles"
                            : mode == kCuesITDAxis ? "s"
                                                   : "dB";
    const char* dataUnits = env ? "envelope activity" : "carrier activity";
    for (PlannedDest* d : {&hPoints, &mPoints}) {
        if (!d->made) continue;
        if (int err = setUnits(d->wave(), 0, "s")) return err;
        if (int err = setUnits(d->wave(), 1, "Hz")) return err;
        if (int err = setUnits(d->wave(), 2, "ch")) return err;
        // The table entries are positions on the neuron axis and not activities, hence the axis
        // units as data units.
        if (int err = setUnits(d->wave(), -1, axisUnits)) return err;
    }

    // Per-channel waves in their folders.
    DataFolderHandle parent = p->DFFlagEncountered ? p->DFFolder : nullptr;
    // Needed because the folder and wave calls below work on an explicit parent; a null handle is
    // replaced by the current folder here.
    if (!parent && GetCurrentDataFolder(&parent) != 0) return NULL_DATAFOLDER_REF;
    if (int err = openFolder(parent, "/M flag (or default 'ActivityMaxima')", false, folders[0])) return err;
    if (int err = openFolder(parent, "/HM flag (or default 'ActivityHalfMaxima')", false, folders[1])) return err;
    if (int err = openFolder(parent, "/X flag (or default 'XEdges')", false, folders[2])) return err;
    if (int err = openFolder(parent, "/Y flag (or default 'YEdges')", true, folders[3])) return err;
    const float* xs = nullptr;
    if (int err = getWaveData(in.xsWave, &xs)) return err;
    // Labels of the images' neuron axis, and their scale for channel c.
    const std::vector<float>& maxSet = mode == kCuesILD ? in.ildLabels : set.forceHalfmax ? in.halfMaxLabels : in.maxLabels;
    // Chosen in the same way as maxSet with the roles swapped: forceMax puts the maximal labels on
    // the half-maximal images. Both are references into in, which must outlive them.
    const std::vector<float>& halfSet = mode == kCuesILD ? in.ildLabels : set.forceMax ? in.maxLabels : in.halfMaxLabels;
    // Labels in cycles become seconds on division by the centre frequency: 0.25 cycles at 500 Hz
    // is 0.0005 s. Envelope runs first stretch them by the channel's width over the neuron width,
    // so 3 over 2 gives 1.5. Pure ILD labels keep a scale of 1.
    auto labelScale = [&](int64_t c) {
        double s = 1;
        if (mode != kCuesILD && env) s *= double(in.envWidths[c]) / in.neuronWidth;
        if (mode == kCuesITDAxis || (mode == kCuesIPDandILD && getITD)) s /= in.cfs[c];
        return s;
    };
    // Indexed as 2 * f + side: /M left, /M right, /HM left, /HM right. A channel without images
    // keeps a null pointer, and the kernel receives these tables as they are.
    std::vector<float*> images[4];
    for (auto& v : images) v.assign(size_t(C), nullptr);
    std::vector<waveHndl> made;
    const std::vector<float>* imageLabels[2] = {&maxSet, &halfSet};
    for (int64_t c = 0; c < C; ++c) {
        if (!imaged[c]) continue;
        const int64_t n = int64_t(in.counts[c]);
        // Waves are stored column by column, so channel c starts c * rows values in, even if it
        // has fewer than rows cues.
        const float* t = xs + c * rows;
        float lo = INFINITY, hi = -INFINITY;
        // Non-finite times are passed over so that one NaN does not spoil the time axis of the
        // whole image.
        for (int64_t i = 0; i < n; ++i)
            if (std::isfinite(t[i])) lo = std::min(lo, t[i]), hi = std::max(hi, t[i]);
        for (int f = 0; f < 2; ++f) {
            if (!folders[f].wanted || imageLabels[f]->empty()) continue;
            const std::vector<float>& l = *imageLabels[f];
            const auto [lmin, lmax] = std::minmax_element(l.begin(), l.end());
            const double sc = labelScale(c);
            // The same span and offset rule as for edges: both are multiplied by the channel's
            // scale, so images of different channels may cover different ranges although they
            // share the labels.
            const double colOffset = *lmin * sc, colDelta = (double(*lmax) - *lmin) / double(N - 1) * sc;
            for (int side = 0; side < 2; ++side) {
                char name[2 * MAX_OBJ_NAME];
                snprintf(name, sizeof name, side == 0 ? "%s_%.0f_Hz_Left" : "%s_%.0f_Hz_Right", folders[f].name,
                         in.cfs[c]);
                ChannelWave w;
                if (int err = makeChannelWave(folders[f].folder, name, n, N, in.inputs, w)) return err;
                made.push_back(w.wave);
                images[2 * f + side][c] = w.data;
                // Gives the rows even spacing although the cue times themselves may be uneven; the
                // /X waves carry the actual edges.
                if (int err = setRowScaling(w.wave, (double(hi) - lo) / double(n), lo, "s")) return err;
                // The right side negates both step and offset, so a column labelled 0.3 on the
                // left is labelled -0.3 on the right while the column index stays the same.
                const double sign = side == 0 ? 1 : -1;
                if (int err = setDimScaling(w.wave, 1, sign * colDelta, sign * colOffset)) return err;
                if (int err = setUnits(w.wave, 1, axisUnits)) return err;
                if (int err = setUnits(w.wave, -1, dataUnits)) return err;
            }
        }
        if (folders[2].wanted) {
            char name[2 * MAX_OBJ_NAME];
            snprintf(name, sizeof name, "%s_%.0f_Hz", folders[2].name, in.cfs[c]);
            ChannelWave w;
            if (int err = makeChannelWave(folders[2].folder, name, n + 1, 0, in.inputs, w)) return err;
            made.push_back(w.wave);
            // The wave was made with n + 1 rows to take the n + 1 edges written here.
            timeEdges(t, n, w.data);
            if (int err = setUnits(w.wave, 0, "s")) return err;
            if (int err = setUnits(w.wave, -1, "s")) return err;
        }
        if (folders[3].wanted) {
            const char* edgeData = mode == kCuesIPDandILD ? "" : axisUnits;
            // Edges follow the label set itself and disregard forceHalfmax and forceMax, which
            // matter only for the images.
            const std::vector<float>& halfEdges = mode == kCuesILD ? in.ildLabels : in.halfMaxLabels;
            struct Set {
                const char* base;
                const std::vector<float>* labels;
            } sets[2] = {{"HalfMaxLabels", &halfEdges}, {"MaxLabels", &in.maxLabels}};
            for (auto& s : sets) {
                // labelEdges needs a second label to find the first edge, so a shorter set gets no
                // waves.
                if (s.labels->size() < 2) continue;
                for (int side = 0; side < 2; ++side) {
                    char name[2 * MAX_OBJ_NAME];
                    snprintf(name, sizeof name, side == 0 ? "%s_%.0f_Hz_Left" : "%s_%.0f_Hz_Right", s.base, in.cfs[c]);
                    ChannelWave w;
                    if (int err = makeChannelWave(folders[3].folder, name, N + 1, 0, in.inputs, w)) return err;
                    made.push_back(w.wave);
                    // Side and unit conversion are folded into one factor, which makes the right
                    // edges the negatives of the left ones.
                    labelEdges(*s.labels, (side == 0 ? 1 : -1) * labelScale(c), w.data);
                    if (int err = setUnits(w.wave, 0, axisUnits)) return err;
                    if (int err = setUnits(w.wave, -1, edgeData)) return err;
                }
            }
        }
    }

    // 10. The kernel over every channel, highest centre frequency first.
    std::vector<float> times;
    ActOT o;
    // An alias for the part shared with the at-time kernel; filling a through the helpers fills
    // o.in.
    ActAT& a = o.in;
    fillKernelInputs(in, a);
    fillKernelSettings(set, a);
    if (int err = finishCommonOutputs(set, accruals, limitTimes, scaled, lastWeights, a, times)) return err;
    o.getITD = getITD;
    // Only addresses are stored, so the images vectors must neither be resized nor go out of scope
    // until the parallel loop has finished.
    o.maxLeft = images[0].data(), o.maxRight = images[1].data();
    o.halfmaxLeft = images[2].data(), o.halfmaxRight = images[3].data();
    o.maxPoints = mPoints.made ? mPoints.data<float>() : nullptr;
    o.halfmaxPoints = hPoints.made ? hPoints.data<float>() : nullptr;
    const std::vector<int64_t> order = channelOrder(in);
    std::vector<int> failed(size_t(C), 0);
    // Each task writes the flag of its own channel. The flags are ints because packed bools would
    // make neighbouring channels share memory.
    parallelFor(C, [&](int64_t i) { failed[order[i]] = doOverTimeActivities(order[i], o); });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return NOMEM;

    // The kernel and the edge functions wrote through raw pointers, so the host has to be told
    // that these waves changed. It comes after the parallel loop, when their contents are final.
    for (waveHndl w : made) WaveHandleModified(w);
    auto nameOf = [](const PlannedDest& d) { return d.made ? d.dest.name : ""; };
    // Takes the folder by reference on purpose: it returns a pointer into the struct's own name
    // array, which would dangle if the argument were a copy.
    auto folderName = [](const OutputFolder& f) { return f.wanted ? f.name : ""; };
    // Repeats the label choice and the two-label minimum of the edge loop; the two places must be
    // changed together, or the S_Yflag names would disagree with the waves.
    const bool halfEdges = folders[3].wanted && (mode == kCuesILD ? in.ildLabels.size() : in.halfMaxLabels.size()) >= 2;
    const bool maxEdges = folders[3].wanted && in.maxLabels.size() >= 2;
    // A folder refused by openFolder has lost its wanted mark and so publishes an empty name, just
    // like one that was not asked for.
    int err = setVarsInFolder(parent, {{"V_FreqAvgLimit", set.P}},
                              {{"S_Mflag", folderName(folders[0])},
                               {"S_HMflag", folderName(folders[1])},
                               {"S_Xflag", folderName(folders[2])},
                               {"S_YflagDF", folderName(folders[3])},
                               {"S_PflagHM", nameOf(hPoints)},
                               {"S_PflagM", nameOf(mPoints)},
                               {"S_ACCflag", nameOf(accruals)},
                               {"S_YflagHM", halfEdges ? "HalfMaxLabels" : ""},
                               {"S_YflagM", maxEdges ? "MaxLabels" : ""}});
    if (err) return err;
    // The last step, reached only if the kernel and the variables succeeded; its result becomes
    // the result of the operation.
    return plan.finish();
}

// Template and parameter struct describe the same layout and have to be edited as a pair. CF=
// stands between CFS= and XSNS= in both, for example. Square brackets mark optional values, whose
// absence shows up in the ParamsSet arrays.
int RegisterOrvo_ActivityOverTime() {
    static const char kTemplate[] =
        "Orvo_ActivityOverTime "
        "/DF=dataFolderRef "
        "/Q[=number:Quiet] "
        "/CPC=number:CPC "
        "/LIM={number:ActivityLimit [, DataFolderAndName:{LimitTimes,real}, DataFolderAndName:{ScaledLimits,real}]} "
        "/IHC={number:IHC_Index [,  number:IHC_HalvingIndex]} "
        "/T={number:StartTimeSec [, number:EndTimeSec]} "
        "/F={number:LowFreqHz [, number:HighFreqHz]} "
        "/ITD[=number:getITD] "
        "/M[={string:MDataFolderStr}] "
        "/MOP={number:forceHalfmaxLabels} "
        "/HM[={string:HMDataFolderStr}] "
        "/HMOP={number:forceMaxLabels [, number:reflectAtHalfmax]} "
        "/X[=string:XDataFolderStr] "
        "/Y[=string:YDataFolderStr] "
        "/P[={DataFolderAndName:{HalfmaximalActivityPoints,real}, DataFolderAndName:{MaximalActivityPoints,real}}] "
        "/POP={number:setPointsAtLimitsToNaN} "
        "/ACC[=DataFolderAndName:{ActivityAccrual,real}]  CFS=wave:CFs,  CF=number:CF,  XSNS={wave:Xs, wave:Ns},  IPD={wave:IPDs, wave:IPDneurons, wave:IPDneuronLabels},  ILD={wave:ILDs, wave:ILDneurons, wave:ILDneuronLabels [, number:ScaleILDtoITD]},  WTS={wave:Weights [, DataFolderAndName:{LastWeights,real}]},  ENV={wave:FilterImpEnvWidths [,number:NeuronWidth]}";
    return RegisterOperation(kTemplate, kOperationVars_ActivityOverTime.numVars, kOperationVars_ActivityOverTime.strVars,
                             static_cast<int>(sizeof(Orvo_ActivityOverTimeParams)),
                             orvo::executeEntry<Orvo_ActivityOverTimeParams, ExecuteOrvo_ActivityOverTime>(), 0);
}
