// The inputs of the activity operations (at one time, over time): centre
// frequencies, cue times and counts, IPD and ILD cues, neuron tables and
// labels, weights, envelope widths and the activity limit, checked in their
// fixed order. A failed check shows its alert and stops the operation (the
// operation then returns 0) or returns a host or plug-in code.
#pragma once

#include <cstdint>
#include <vector>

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

}  // namespace orvo::neural
