// Orvo_ActivityAtTime: population activity of the neuron model at one time.
#include <algorithm>
#include <cmath>
#include <string>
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
struct Orvo_ActivityAtTimeParams {
    // /DF
    int DFFlagEncountered;
    // Passed to plan.begin together with its encountered indicator. The result variables also go
    // to this folder when /DF was given; otherwise a null folder is passed in its place.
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
    // Index 0 belongs to ActivityLimit, 1 to LimitTimes and 2 to ScaledLimits. The destination
    // planning reads the last two to tell a given wave name from an omitted one.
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
    // /STAT
    int STATFlagEncountered;
    // Truncated and clamped to 0..3 by statsValue. It is ignored when /AVG is also present,
    // whatever value /AVG carries.
    double getAtTimeStats;
    int STATFlagParamsSet[1];
    // /AVG
    int AVGFlagEncountered;
    double getAtTimeAvg;
    int AVGFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    // Has two readings: a positive value below both 1 and the ITD limit is a step, larger values
    // are a row count. Zero or a negative value turns the ITD axis off.
    double numITDsorITDDelta;
    double maxITD;
    int ITDFlagParamsSet[2];
    // /M
    int MFlagEncountered;
    DataFolderAndName MaximalActivity_Left;
    DataFolderAndName MaximalActivity_Right;
    int MFlagParamsSet[2];
    // /MOP
    int MOPFlagEncountered;
    double forceHalfmaxLabels;
    int MOPFlagParamsSet[1];
    // /HM
    int HMFlagEncountered;
    DataFolderAndName HalfmaximalActivity_Left;
    DataFolderAndName HalfmaximalActivity_Right;
    int HMFlagParamsSet[2];
    // /HMOP
    int HMOPFlagEncountered;
    double forceMaxLabels;
    double reflectAtHalfmax;
    int HMOPFlagParamsSet[2];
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
    // IPDL=
    int IPDLKeyEncountered;
    waveHndl IPDneuronLabelsForILD;
    int IPDLKeyParamsSet[1];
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
    // These two trailing fields count towards the sizeof passed at registration, so they must stay
    // in the struct although the code here does not read them.
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;
using namespace orvo::neural;

const char kTitle[] = "Orvo_ActivityAtTime Warning! ";

// Initialised by position, so the texts must stay in the member order of ActivityTexts. Swapping
// two strings would still compile and show the wrong message.
const ActivityTexts kTexts{
    kTitle,
    "Operation must include the 'IPD=' or 'ILD=' keyword, along with the 'XsNs=' keyword.",
    "Operation must include the 'XsNs=' keyword together with the 'IPD=' or 'ILD=' keywords.",
    "Center frequencies must be passed to the Orvo_ActivityAtTime operation using the 'CFs=' keyword.",
    "Wave of IPD and/or ILD times passed using the first parameter of the 'XsNs=' keyword should have a number of "
    "columns equal to the number of center frequencies (see 'CFs=' keyword)",
    "Number of carrier cues (number of rows) passed by the second parameter of the 'XsNs=' keyword should equal the "
    "number of center frequencies (see CFs= keyword)",
    "Wave of IPDs passed by the first parameter of the 'IPD=' keyword should have a number of columns equal to the "
    "number of center frequencies (see 'CFs=' keyword)",
    "Wave of IPDs passed by the first parameter of the 'IPD=' keyword should have at least 2 values (rows).",
    "Wave of IPDs passed by the first parameter of the 'IPD=' keyword should have the same number of rows as Xs "
    "passed using the 'XsNs=' keyword (and ILDs if passed using the 'ILD=' keyword).",
    "Waves of IPD and ILD neurons passed using the 'IPD=' and 'ILD=' keywords must have the same number of columns.",
    "Waves of IPD and ILD neurons passed using the 'IPD=' and 'ILD=' keywords must have the same number of rows.",
    false,
};

// Shows the message and returns 0, so the operation ends without handing an error code to the
// host. The text goes through "%s" so that a percent sign in it is not taken as a format.
int stopHere(const char* message) {
    alert(kTitle, "%s", message);
    return 0;
}

// The at-time image axis of one label set: delta from `deltaSet`, offsets
// from `set` (right: -|max|).
struct RowAxis {
    // These defaults are what labelAxis hands back when one of its label sets is empty: unit steps
    // starting at zero.
    double delta = 1, left = 0, right = 0;
};
// For labels from -0.2 to 0.6 in both sets and N = 5, delta is 0.8 / 4 = 0.2, left is -0.2 and
// right is -0.6. The left axis then runs from -0.2 to 0.6 and the right one from -0.6 to 0.2, its
// mirror image.
RowAxis labelAxis(const std::vector<float>& deltaSet, const std::vector<float>& set, int64_t N) {
    RowAxis r;
    // minmax_element returns the end iterator for an empty range, and reading through it below
    // would be undefined.
    if (deltaSet.empty() || set.empty()) return r;
    const auto [dlo, dhi] = std::minmax_element(deltaSet.begin(), deltaSet.end());
    const auto [lo, hi] = std::minmax_element(set.begin(), set.end());
    r.delta = (double(*dhi) - *dlo) / double(N - 1);
    r.left = *lo;
    r.right = -std::fabs(double(*hi));
    return r;
}

}  // namespace

// Runs in a fixed order: check the inputs, settle modes, plan and make outputs, scale them, run
// the kernel, publish variables. A return of 0 means either success or a stop already explained by
// an alert; other values are error codes for the host.
int ExecuteOrvo_ActivityAtTime(Orvo_ActivityAtTimeParams* p) {
    ActivityInputs in;
    in.quiet = quietOn(p->QFlagEncountered, p->QFlagParamsSet[0], p->Quiet);
    const bool quiet = in.quiet;
    const ActivityKeywords k = activityKeywords(p);

    // 1-8. Keywords, centre frequencies, cues, neurons, labels.
    if (int err = checkCueInputs(kTexts, k, false, in)) return err == kStopped ? 0 : err;

    // 9. Destination folders.
    DestinationPlan plan("Orvo_ActivityAtTime");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // 10. Envelope widths.
    if (int err = checkEnvelopeInputs(kTexts, k, in)) return err == kStopped ? 0 : err;
    // Valid only after checkEnvelopeInputs has run, since that call is what can fill envWidths. It
    // selects the "Envelope" prefix of default names and the data units.
    const bool env = !in.envWidths.empty();

    // 11-13. Limit outputs, the activity limit, modes and windows.
    ActivitySettings set;
    // A result of kStopped becomes 0 so the host reports no error of its own; other nonzero
    // results pass through unchanged.
    if (int err = readSettings(p, kTexts, in, set)) return err == kStopped ? 0 : err;
    // A flag without a value counts as 1. Otherwise 2.9 gives 2, -4 gives 0 and 7 gives 3. NaN is
    // caught before the cast because converting it to int is undefined.
    auto statsValue = [](int paramSet, double v) {
        if (!paramSet) return 1;
        const double t = std::trunc(v);
        return std::isnan(t) ? 0 : int(std::clamp(t, 0.0, 3.0));
    };
    int statsMode = 0;
    // /AVG wins over /STAT even when its value works out to 0. The warning is shown only when both
    // flags are present and quiet mode is off.
    if (p->AVGFlagEncountered) {
        statsMode = statsValue(p->AVGFlagParamsSet[0], p->getAtTimeAvg);
        if (p->STATFlagEncountered && !quiet)
            alert(kTitle, "%s",
                  "/Stat flag overridden by /AVG flag. Use only one of the two redundant flags. Use the /Q flag to "
                  "silence this warning!");
    } else if (p->STATFlagEncountered) {
        statsMode = statsValue(p->STATFlagParamsSet[0], p->getAtTimeStats);
    }
    // The ITD axis, for runs with IPD labels.
    double maxITD = 0.0015, itdStep = 2 * 0.0015 / 1000;
    // 1001 rows have 1000 steps between them, so with the default step of 3e-6 the axis covers
    // -0.0015 to 0.0015 with both ends included.
    int64_t itdRows = 1001;
    const bool haveIPDLabels = p->IPDKeyEncountered || in.ipdLabelsForILD;
    // Without IPD labels the flag has no effect: the cue mode and the defaults above stay as they
    // are.
    if (p->ITDFlagEncountered && haveIPDLabels) {
        bool itdMode = true;
        // The sign is dropped and the size held within 1e-7..10, so -0.002 becomes 0.002 and 0
        // becomes 1e-7. The lower bound keeps the step derived from it above zero.
        if (p->ITDFlagParamsSet[1] && !std::isnan(p->maxITD))
            maxITD = std::max(std::min(std::fabs(p->maxITD), 10.0), 1e-7);
        itdStep = 2 * maxITD / 1000;
        // NaN stands for an omitted value. It fails each comparison below, so no branch is taken
        // and the 1001-row axis over the chosen limit remains in force.
        const double a = p->ITDFlagParamsSet[0] ? p->numITDsorITDDelta : NAN;
        constexpr double kMostRows = 1e6;
        if (a <= 0) {
            itdMode = false;
        } else if (a > 0 && a < 1 && a < maxITD) {
            // The value is the step itself. With a limit of 0.0015 and a step of 0.0004, 2 *
            // 0.0015 / 0.0004 = 7.5 rounds up to 8 rows, running from -0.0015 to 0.0013. The cap
            // bounds the size of the images.
            itdStep = a;
            itdRows = int64_t(std::min(std::ceil(2 * maxITD / a), kMostRows));
        } else if (a >= 1 || (a > 0 && a < 1)) {
            // The value is a row count: 301.7 gives 301 rows and a step of 2 * maxITD / 300. A
            // fraction that is not below the limit also lands here, truncates to 0 and is raised
            // to 2 rows, which keeps the divisor below from being zero.
            itdRows = int64_t(std::clamp(std::trunc(a), 2.0, kMostRows));
            itdStep = 2 * maxITD / double(itdRows - 1);
        }
        // Replaces the cue mode found by checkCueInputs. It has to happen before the image rows,
        // the units and the kernel inputs are derived from it.
        if (itdMode) in.cueMode = kCuesITDAxis;
    }
    const bool itdAxis = in.cueMode == kCuesITDAxis;
    const int64_t imageRows = itdAxis ? itdRows : in.N;
    const bool wantM = p->MFlagEncountered != 0, wantHM = p->HMFlagEncountered != 0;
    if (wantM && in.maxLabels.empty()) set.forceHalfmax = true;
    if (wantHM && in.halfMaxLabels.empty()) set.forceMax = false;
    // Copied after the two adjustments above, so the axis scaling here and the kernel, which is
    // filled from set later on, work with the same choice of labels.
    const bool forceHalfmax = set.forceHalfmax, forceMax = set.forceMax;

    // 16. Weights.
    if (int err = checkWeights(kTexts, k, in)) return err == kStopped ? 0 : err;
    const bool wantLastWeights = set.wantLastWeights;

    // 17. Peak tables.
    bool wantPoints = false;
    // A bare /P asks for both peak tables and needs at least one of /HM and /M. Naming the
    // half-maximal table requires /HM itself. These checks come before planning, so a refusal
    // leaves no wave behind.
    if (p->PFlagEncountered) {
        const bool hmName = p->PFlagParamsSet[0] != 0, mName = p->PFlagParamsSet[1] != 0;
        if (!hmName && !wantHM && !mName && !wantM)
            return stopHere("The /P flag used without wave specifications must be accompanied by the /HM and /M "
                            "flags).");
        if (hmName && !wantHM)
            return stopHere(mName ? "The /P={HalfmaxDestSpec, MaximalDestSpec} flag must be accompanied by the /HM "
                                    "and /M flags)."
                                  : "The /P={HalfmaxDestSpec} flag must be accompanied by the /HM flag).");
        wantPoints = true;
    }

    // Outputs, all named before any is made; none may replace an input.
    const char* pre = env ? "Envelope" : "";
    const char* refusal = "an output may not replace an input";
    // The input waves must be known to the plan before plan.make(), because the keepingInputs rule
    // on the outputs is about these waves.
    for (waveHndl w : in.inputs)
        if (int err = plan.input(w)) return err;
    const int64_t C = in.numChannels;
    // Modes 2 and 3 give the images a third dimension of size 2. A size of 0 leaves them
    // two-dimensional.
    const int64_t layers = statsMode >= 2 ? 2 : 0;
    // The reference returned by plan.add is held while further outputs are added and is used until
    // the end of the function, so the plan must keep its entries at fixed addresses.
    PlannedDest& limitTimes = plan.add(set.wantLimitTimes, destFlag(1, p->LimitTimes, p->LIMFlagParamsSet[1]), nullptr);
    limitTimes.sized(C).filled(DestFill::Zero).keepingInputs(refusal);
    PlannedDest& scaled = plan.add(set.wantScaled, destFlag(1, p->ScaledLimits, p->LIMFlagParamsSet[2]), nullptr);
    scaled.sized(C).filled(DestFill::Zero).keepingInputs(refusal);
    PlannedDest& mLeft = plan.add(wantM, destFlag(p->MFlagEncountered, p->MaximalActivity_Left, p->MFlagParamsSet[0]),
                                  pre, "MaximalActivity_Left");
    PlannedDest& mRight = plan.add(wantM, destFlag(p->MFlagEncountered, p->MaximalActivity_Right, p->MFlagParamsSet[1]),
                                   pre, "MaximalActivity_Right");
    PlannedDest& hLeft =
        plan.add(wantHM, destFlag(p->HMFlagEncountered, p->HalfmaximalActivity_Left, p->HMFlagParamsSet[0]), pre,
                 "HalfmaximalActivity_Left");
    PlannedDest& hRight =
        plan.add(wantHM, destFlag(p->HMFlagEncountered, p->HalfmaximalActivity_Right, p->HMFlagParamsSet[1]), pre,
                 "HalfmaximalActivity_Right");
    // Rows are neuron or ITD bins and columns are channels. The NaN fill means that a cell the
    // kernel does not write reads as missing rather than as zero activity.
    for (PlannedDest* d : {&mLeft, &mRight, &hLeft, &hRight})
        d->sized(imageRows, C, layers).filled(DestFill::NaN).keepingInputs(refusal);
    PlannedDest& hPoints =
        plan.add(wantPoints, destFlag(p->PFlagEncountered, p->HalfmaximalActivityPoints, p->PFlagParamsSet[0]), pre,
                 "HalfmaximalActivityPoints");
    PlannedDest& mPoints =
        plan.add(wantPoints, destFlag(p->PFlagEncountered, p->MaximalActivityPoints, p->PFlagParamsSet[1]), pre,
                 "MaximalActivityPoints");
    for (PlannedDest* d : {&hPoints, &mPoints}) d->sized(C, 2, 2).filled(DestFill::NaN).keepingInputs(refusal);
    PlannedDest& accruals =
        plan.add(p->ACCFlagEncountered != 0, destFlag(p->ACCFlagEncountered, p->ActivityAccrual, p->ACCFlagParamsSet[0]),
                 pre, "Accruals");
    accruals.sized(in.numCueRows, C, 2).filled(DestFill::NaN).keepingInputs(refusal);
    PlannedDest& lastWeights = plan.add(wantLastWeights, destFlag(1, p->LastWeights, p->WTSKeyParamsSet[1]), nullptr);
    lastWeights.sized(C).filled(DestFill::NaN).keepingInputs(refusal);

    // This and the next message only inform: both outputs are still made when activities are
    // averaged over time.
    if (accruals.wanted && statsMode > 0 && !quiet)
        notice("Orvo_ActivityAtTime Warning!  Activity accruals (see /ACC flag) reflect final activities whereas the "
               "use of the /Stat and /Avg flags means that activities have been averaged over time (from the time "
               "when the activity limit is first reached (see /Lim flag) to the end of the signal). Use the /Q flag "
               "to silence this warning!\r");
    if (wantLastWeights && statsMode > 0 && !quiet)
        alert(kTitle, "%s",
              "Last weights returned by second parameter of the /Wts flag will not reflect activities averaged over "
              "time (see /Avg flag or equivalent /STAT flag). Use the /Q flag to silence this warning!");
    // The first point where outputs come into being. The made indicators, wave() and data() of the
    // planned entries are used only after this call.
    if (int err = plan.make()) return err;

    // Scaling and units.
    const char* rowUnits = in.cueMode == kCuesIPDandILD ? "cycles_dB"
                           : in.cueMode == kCuesIPD     ? "cycles"
                           : in.cueMode == kCuesILD     ? "dB"
                           : in.ildsWave                ? "s_dB"
                                                        : "s";
    const char* dataUnits = env ? "envelope activity" : "carrier activity";
    // Picks the axis by cue mode. For label-based images the spacing comes from the image's own
    // label set, while the offsets come from the other set when that one is forced.
    auto imageAxis = [&](bool maximal) {
        // The ITD range is symmetric about zero, so left and right share one start and need no
        // mirroring.
        if (itdAxis) return RowAxis{itdStep, -maxITD, -maxITD};
        if (in.cueMode == kCuesILD) return labelAxis(in.ildLabels, in.ildLabels, in.N);
        if (maximal) return labelAxis(in.maxLabels, forceHalfmax ? in.halfMaxLabels : in.maxLabels, in.N);
        return labelAxis(in.halfMaxLabels, forceMax ? in.maxLabels : in.halfMaxLabels, in.N);
    };
    // Pair 0 is /M and pair 1 is /HM. Both sides of a pair are planned under the same condition,
    // which is why testing the left one is enough.
    for (int pair = 0; pair < 2; ++pair) {
        PlannedDest& l = pair == 0 ? mLeft : hLeft;
        PlannedDest& r = pair == 0 ? mRight : hRight;
        if (!l.made) continue;
        const RowAxis axis = imageAxis(pair == 0);
        if (int err = setRowScaling(l.wave(), axis.delta, axis.left, rowUnits)) return err;
        if (int err = setRowScaling(r.wave(), axis.delta, axis.right, rowUnits)) return err;
        // Dimension 1 holds the channels, and dimension -1 addresses the units of the data values
        // themselves.
        for (PlannedDest* d : {&l, &r}) {
            if (int err = setUnits(d->wave(), 1, "Hz")) return err;
            if (int err = setUnits(d->wave(), -1, dataUnits)) return err;
        }
    }
    for (PlannedDest* d : {&hPoints, &mPoints}) {
        if (!d->made) continue;
        if (int err = setUnits(d->wave(), 0, rowUnits)) return err;
        if (int err = setUnits(d->wave(), 1, "ch")) return err;
    }

    // 18. The kernel over every channel, highest centre frequency first.
    std::vector<float> times;
    // The shared parts are filled first by the three helpers, then the fields special to this
    // operation are set. Cue mode and label choices must be final by now.
    ActAT a;
    fillKernelInputs(in, a);
    fillKernelSettings(set, a);
    if (int err = finishCommonOutputs(set, accruals, limitTimes, scaled, lastWeights, a, times)) return err;
    a.statsMode = statsMode;
    a.maxITD = static_cast<float>(maxITD), a.minITD = static_cast<float>(-maxITD);
    a.itdDelta = static_cast<float>(itdStep);
    a.numImageRows = imageRows;
    // A null pointer marks an output that was not made. The same convention holds for the five
    // pointers that follow.
    a.maxActLeft = mLeft.made ? mLeft.data<float>() : nullptr;
    a.maxActRight = mRight.made ? mRight.data<float>() : nullptr;
    a.halfmaxActLeft = hLeft.made ? hLeft.data<float>() : nullptr;
    a.halfmaxActRight = hRight.made ? hRight.data<float>() : nullptr;
    a.maxPoints = mPoints.made ? mPoints.data<float>() : nullptr;
    a.halfmaxPoints = hPoints.made ? hPoints.data<float>() : nullptr;
    const std::vector<int64_t> order = channelOrder(in);
    // Uses int rather than bool because vector<bool> packs neighbouring flags into one word, and
    // parallel writes to different channels would then race.
    std::vector<int> failed(size_t(C), 0);
    // Results are stored by channel and not by position in the order, so two tasks write different
    // slots as long as channelOrder returns each channel once.
    parallelFor(C, [&](int64_t i) { failed[order[i]] = doAtTimeActivities(order[i], a); });
    // Checked after the parallel loop has ended. One failed channel makes the whole operation
    // return NOMEM, before variables are set or the plan is finished.
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return NOMEM;

    // 19. Variables and bookkeeping.
    float latest = a.limitTimes[0];
    // Must follow the kernel run. It starts from channel 0, so at least one channel is required.
    for (int64_t c = 1; c < C; ++c) latest = std::max(latest, a.limitTimes[c]);
    auto nameOf = [](const PlannedDest& d) { return d.made ? d.dest.name : ""; };
    // An output that was not made publishes an empty string, so a caller can tell from the S_
    // variables which waves exist.
    int err = setVarsInFolder(p->DFFlagEncountered ? p->DFFolder : nullptr,
                              {{"V_FreqAvgLimit", set.P}, {"V_FreqMaxLimitTime", latest}},
                              {{"S_MflagLeft", nameOf(mLeft)},
                               {"S_MflagRight", nameOf(mRight)},
                               {"S_HMflagLeft", nameOf(hLeft)},
                               {"S_HMflagRight", nameOf(hRight)},
                               {"S_PflagHM", nameOf(hPoints)},
                               {"S_PflagM", nameOf(mPoints)},
                               {"S_ACCflag", nameOf(accruals)}});
    if (err) return err;
    return plan.finish();
}

// The template fixes the layout of the parameter struct. Adding, removing or reordering a flag
// means changing both together; /ITD, for instance, needs one encountered int, two doubles and a
// two-element indicator array, in that order.
int RegisterOrvo_ActivityAtTime() {
    static const char kTemplate[] =
        "Orvo_ActivityAtTime "
        "/DF=dataFolderRef "
        "/Q[=number:Quiet] "
        "/CPC=number:CPC "
        "/LIM={number:ActivityLimit [, DataFolderAndName:{LimitTimes,real}, DataFolderAndName:{ScaledLimits,real}]} "
        "/IHC={number:IHC_Index [, number:IHC_HalvingIndex]} "
        "/T={number:StartTimeSec [, number:EndTimeSec]} "
        "/F={number:LowFreqHz [, number:HighFreqHz]} "
        "/STAT[=number:getAtTimeStats] "
        "/AVG[=number:getAtTimeAvg] "
        "/ITD[={number:numITDsorITDDelta, number:maxITD}] "
        "/M[={DataFolderAndName:{MaximalActivity_Left,real}, DataFolderAndName:{MaximalActivity_Right,real}}] "
        "/MOP={number:forceHalfmaxLabels} "
        "/HM[={DataFolderAndName:{HalfmaximalActivity_Left,real}, DataFolderAndName:{HalfmaximalActivity_Right,real}}] "
        "/HMOP={number:forceMaxLabels [, number:reflectAtHalfmax]} "
        "/P[={DataFolderAndName:{HalfmaximalActivityPoints,real}, DataFolderAndName:{MaximalActivityPoints,real}}] "
        "/POP={number:setPointsAtLimitsToNaN} "
        "/ACC[=DataFolderAndName:{ActivityAccrual,real}]  CFS=wave:CFs,  XSNS={wave:Xs, wave:Ns},  IPD[={wave:IPDs, wave:IPDneurons, wave:IPDneuronLabels}],  IPDL[={wave:IPDneuronLabelsForILD}],  ILD={wave:ILDs, wave:ILDneurons, wave:ILDneuronLabels [, number:ScaleILDtoITD]},  WTS={wave:Weights [, DataFolderAndName:{LastWeights,real}]},  ENV={wave:FilterImpEnvWidths [,number:NeuronWidth]}";
    return RegisterOperation(kTemplate, kOperationVars_ActivityAtTime.numVars, kOperationVars_ActivityAtTime.strVars,
                             static_cast<int>(sizeof(Orvo_ActivityAtTimeParams)),
                             orvo::executeEntry<Orvo_ActivityAtTimeParams, ExecuteOrvo_ActivityAtTime>(), 0);
}
