// The inputs of the activity operations (at one time, over time): centre
// frequencies, cue times and counts, IPD and ILD cues, neuron tables and
// labels, weights, envelope widths and the activity limit, checked in their
// fixed order. A failed check shows its alert and stops the operation (the
// operation then returns 0) or returns a host or plug-in code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "neural/activity_kernel.h"

namespace orvo::neural {

// What a check returns besides 0 and codes: the alert was shown, the
// operation ends with result 0.
inline constexpr int kStopped = -1;

// The alert texts that differ between the two operations.
struct ActivityTexts {
    const char* title;              // "Orvo_ActivityAtTime Warning! "
    const char* noCueKeyword;       // neither IPD= nor ILD=
    const char* noXsNs;
    const char* noCFs;              // with code 549
    const char* xsColumns;
    const char* nsRows;
    const char* ipdColumns;
    const char* ipdTooFewRows;
    const char* ipdRows;
    const char* ildNeuronColumns;   // ILD neurons' columns differ from the IPD neurons'
    const char* ildNeuronRows;
    bool evenBinsOnlyWarn;          // an even bin count gives a (Q) notice instead of a stop
};

struct ActivityInputs {
    bool quiet = false;
    int cueMode = kCuesIPD;
    std::vector<double> cfs;
    int64_t numChannels = 0;
    int64_t numCueRows = 0;
    waveHndl xsWave = nullptr;
    std::vector<float> counts;       // per channel: trunc(Ns) limited to 0..numCueRows, NaN 0
    waveHndl ipdsWave = nullptr;     // null when not given
    waveHndl ildsWave = nullptr;
    int64_t N = 0;
    int64_t numBins = 0;
    std::vector<float> ipdTable, ildTable;   // bin-major
    float ipdOffset = 0, ipdDelta = 0, ipdMaxX = 0;
    float ildOffset = 0, ildDelta = 0, ildMaxX = 0;
    std::vector<float> halfMaxLabels, maxLabels, ildLabels;   // empty: absent
    float ipdMaximaMax = 0.370251f, ipdMaximaMin = -0.029749f;
    float ipdHalfMaxMax = 0.2f, ipdHalfMaxMin = -0.2f;
    float ildLabelMax = 0, ildLabelMin = 0;
    bool ipdLabelsForILD = false;
    bool scaleILDtoITD = false;
    waveHndl envWave = nullptr;
    std::vector<float> envWidths;
    float neuronWidth = 0.42840445f;
    waveHndl weightsWave = nullptr;
    std::vector<float> meanWeights;  // two layers averaged; else empty and the wave is read
    std::vector<waveHndl> inputs;    // every input wave, for the destination checks
};

// The keyword parameters of both operations, as their records hold them.
struct ActivityKeywords {
    int cfsEncountered;
    waveHndl cfs;
    int xsnsEncountered;
    waveHndl xs, ns;
    int xsnsSet[2];
    int ipdEncountered;
    waveHndl ipds, ipdNeurons, ipdLabels;
    int ipdSet[3];
    int ipdlEncountered;
    waveHndl ipdlLabels;
    int ipdlSet;
    int ildEncountered;
    waveHndl ilds, ildNeurons, ildLabels;
    double scaleILDtoITD;
    int ildSet[4];
    int wtsEncountered;
    waveHndl weights;
    int wtsSet;
    int envEncountered;
    waveHndl envWidths;
    double neuronWidth;
    int envSet[2];
};

// Keywords, CFs (the caller may have set cfs already for a single CF=),
// cue times and counts, IPD=, IPDL=, ILD=, label-shift agreement.
int checkCueInputs(const ActivityTexts& texts, const ActivityKeywords& k, bool cfsGiven, ActivityInputs& in);

// ENV= widths and the neuron width, with their (Q) alerts.
int checkEnvelopeInputs(const ActivityTexts& texts, const ActivityKeywords& k, ActivityInputs& in);

// WTS= weights (two layers averaged into scratch).
int checkWeights(const ActivityTexts& texts, const ActivityKeywords& k, ActivityInputs& in);

// The activity limit P from the /LIM value A and /CPC: 2A for CPC 1, else A
// times the mean cues per carrier cycle over the channels (scaledLimits, when
// not null, receives A w per channel). A channel whose cue span is not
// positive counts as 0. Returns P (NaN when it cannot be formed).
float activityLimit(const ActivityInputs& in, double A, int cpc, float* scaledLimits);

// The /LIM value as used: negative or 0 become 0.1, above 1000 1000, NaN 20.
double limitValue(bool given, double v);

// The kernel record's input fields.
void fillKernelInputs(const ActivityInputs& in, ActAT& a);

// Channels in the order the parallel loop should take them: highest centre
// frequency (most cues) first.
std::vector<int64_t> channelOrder(const ActivityInputs& in);

// The flags both operations read alike: /CPC, /LIM, /IHC, /F, /T, /MOP,
// /HMOP, /POP, and the limit outputs and last weights they ask for.
struct ActivitySettings {
    int cpc = 1;
    double A = 20;        // the /LIM value as used
    float P = 40;         // the activity limit after scaling
    bool wantLimitTimes = false, wantScaled = false, wantLastWeights = false;
    std::vector<float> scaledLimits;
    float ihc = 1, halving = 1;
    double lowFreq = 0, highFreq = 0;
    double startTime = -3.4028235e38, endTime = 3.4028235e38;
    bool forceHalfmax = false, forceMax = false, reflect = true, pointsToNaN = true;
};

// A window flag {a [, b]}: two values put in order; one value is the low end
// when singleIsLow, else the high end; a value that is not finite leaves its end.
void readWindow(int encountered, int set0, int set1, double a, double b, bool singleIsLow, double& lo, double& hi);

// Limit outputs, the limit (with the (Q) alert for scaled limits without
// CPC 2 or 3, and a stop when no positive limit can be formed), modes,
// windows and label options.
template <class Params>
int readSettings(const Params* p, const ActivityTexts& t, const ActivityInputs& in, ActivitySettings& s) {
    s.cpc = !p->CPCFlagEncountered || std::isnan(p->CPC) ? 1 : int(std::clamp(std::trunc(p->CPC), 1.0, 3.0));
    s.A = limitValue(p->LIMFlagEncountered != 0, p->ActivityLimit);
    s.wantLimitTimes = p->LIMFlagEncountered && p->LIMFlagParamsSet[1];
    s.wantScaled = p->LIMFlagEncountered && p->LIMFlagParamsSet[2];
    if (s.wantScaled && s.cpc < 2) {
        s.wantScaled = false;
        if (!in.quiet)
            alert(t.title, "%s",
                  "Scaled activity limits are generated only when CPC is >= 2. Note that CPC should normally be set "
                  "to 1 (default), when 2 IPDs per carrier cycle are assumed, and the activity limit is therefore "
                  "always scaled by a factor of 2.0");
    }
    s.scaledLimits.assign(size_t(in.numChannels), 0.0f);
    s.P = activityLimit(in, s.A, s.cpc, s.scaledLimits.data());
    if (!(std::isfinite(s.P) && s.P > 0)) {
        alert(t.title, "%s",
              "The activity limit scaled by the carrier cues per cycle (see the /CPC and /LIM flags) is not a "
              "positive number: no channel has cues spread over time.");
        return kStopped;
    }
    s.ihc = p->IHCFlagEncountered && !std::isnan(p->IHC_Index) ? (p->IHC_Index > 0 ? 1.0f : 0.0f) : 1.0f;
    s.halving = s.ihc;
    if (p->IHCFlagEncountered && p->IHCFlagParamsSet[1] && !std::isnan(p->IHC_HalvingIndex))
        s.halving = p->IHC_HalvingIndex > 0 ? 1.0f : 0.0f;
    s.lowFreq = std::min(in.cfs.front(), in.cfs.back());
    s.highFreq = std::max(in.cfs.front(), in.cfs.back());
    readWindow(p->FFlagEncountered, p->FFlagParamsSet[0], p->FFlagParamsSet[1], p->LowFreqHz, p->HighFreqHz,
               !in.envWidths.empty(), s.lowFreq, s.highFreq);
    readWindow(p->TFlagEncountered, p->TFlagParamsSet[0], p->TFlagParamsSet[1], p->StartTimeSec, p->EndTimeSec, false,
               s.startTime, s.endTime);
    s.forceHalfmax = p->MOPFlagEncountered && std::trunc(p->forceHalfmaxLabels) > 0;
    s.forceMax = p->HMOPFlagEncountered && std::trunc(p->forceMaxLabels) > 0;
    s.reflect = !(p->HMOPFlagEncountered && p->HMOPFlagParamsSet[1]) || std::trunc(p->reflectAtHalfmax) > 0;
    s.pointsToNaN = !p->POPFlagEncountered ||
                    (!std::isnan(p->setPointsAtLimitsToNaN) && std::trunc(p->setPointsAtLimitsToNaN) != 0);
    s.wantLastWeights = p->WTSKeyEncountered && p->WTSKeyParamsSet[1];
    return 0;
}

// The keyword parameters of either record (the over-time record has no IPDL=).
template <class Params>
ActivityKeywords activityKeywords(const Params* p) {
    ActivityKeywords k{};
    k.cfsEncountered = p->CFSKeyEncountered;
    k.cfs = p->CFs;
    k.xsnsEncountered = p->XSNSKeyEncountered;
    k.xs = p->Xs, k.ns = p->Ns;
    k.xsnsSet[0] = p->XSNSKeyParamsSet[0], k.xsnsSet[1] = p->XSNSKeyParamsSet[1];
    k.ipdEncountered = p->IPDKeyEncountered;
    k.ipds = p->IPDs, k.ipdNeurons = p->IPDneurons, k.ipdLabels = p->IPDneuronLabels;
    for (int i = 0; i < 3; ++i) k.ipdSet[i] = p->IPDKeyParamsSet[i];
    if constexpr (requires { p->IPDLKeyEncountered; }) {
        k.ipdlEncountered = p->IPDLKeyEncountered;
        k.ipdlLabels = p->IPDneuronLabelsForILD;
        k.ipdlSet = p->IPDLKeyParamsSet[0];
    }
    k.ildEncountered = p->ILDKeyEncountered;
    k.ilds = p->ILDs, k.ildNeurons = p->ILDneurons, k.ildLabels = p->ILDneuronLabels;
    k.scaleILDtoITD = p->ScaleILDtoITD;
    for (int i = 0; i < 4; ++i) k.ildSet[i] = p->ILDKeyParamsSet[i];
    k.wtsEncountered = p->WTSKeyEncountered;
    k.weights = p->Weights;
    k.wtsSet = p->WTSKeyParamsSet[0];
    k.envEncountered = p->ENVKeyEncountered;
    k.envWidths = p->FilterImpEnvWidths;
    k.neuronWidth = p->NeuronWidth;
    k.envSet[0] = p->ENVKeyParamsSet[0], k.envSet[1] = p->ENVKeyParamsSet[1];
    return k;
}

// Units of the accrual table, limit times, scaled limits and last weights
// (those made), the scaled limits written, and the four into the kernel
// record (limit times into scratchTimes when not asked for).
int finishCommonOutputs(const ActivitySettings& s, PlannedDest& accruals, PlannedDest& limitTimes, PlannedDest& scaled,
                        PlannedDest& lastWeights, ActAT& a, std::vector<float>& scratchTimes);

// The settings into the kernel record (limit, modes, windows, label options).
void fillKernelSettings(const ActivitySettings& s, ActAT& a);

}  // namespace orvo::neural
