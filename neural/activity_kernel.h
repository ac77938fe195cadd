// The population-activity kernel: per channel, the responses of the IPD and
// ILD neuron populations to the channel's cues, accumulated into a left and a
// mirrored right population, kept under an activity limit, and read out as
// images, peak tables, limit times and accruals. Plain functions over one
// kernel record, testable without the host.
//
// Arrays are column-major (rows fastest). The neuron tables are bin-major:
// row b of a table holds the N neurons' tuning values at bin b, so one cue
// reads one contiguous row (transposeNeurons makes them from a neuron wave).
#pragma once

#include <cstdint>

namespace orvo::neural {

// Which cues drive the populations, and the axis of the images.
enum CueMode : int32_t {
    kCuesIPDandILD = 0,
    kCuesIPD = 1,
    kCuesITDAxis = 2,   // IPD (and ILD) cues, images on an ITD axis
    kCuesILD = 3,
};

struct ActAT {
    const double* cfs = nullptr;      // numChannels centre frequencies, Hz
    int64_t numChannels = 0;
    float activityLimit = 40;         // P
    float* scaledLimits = nullptr;    // not read here
    float* limitTimes = nullptr;      // numChannels, 0 at the start
    float ihcIndex = 1;               // above 0: one factor limits both populations
    float halvingIndex = 1;           // at least 1: each population folded by itself
    int32_t cueMode = kCuesIPD;
    const float* xs = nullptr;        // numCueRows x numChannels cue times
    const float* ns = nullptr;        // numChannels cue counts
    const float* ipds = nullptr;      // numCueRows x numChannels, or null
    const float* ilds = nullptr;      // numCueRows x numChannels, or null
    int64_t numCueRows = 0;
    int64_t numBins = 0;
    int64_t numNeurons = 0;
    const float* ipdNeurons = nullptr;   // bin-major numBins x N, or null
    float ipdOffset = 0, ipdDelta = 0, ipdMaxX = 0;
    float ipdMaximaMax = 0, ipdMaximaMin = 0;
    float ipdHalfMaxMax = 0, ipdHalfMaxMin = 0;
    const float* ipdHalfMaxLabels = nullptr;   // N, or null
    const float* ipdMaxLabels = nullptr;       // N, or null
    const float* ildNeurons = nullptr;         // bin-major numBins x N, or null
    float ildOffset = 0, ildDelta = 0, ildMaxX = 0;
    float ildLabelMax = 0, ildLabelMin = 0;
    const float* ildLabels = nullptr;          // N, or null
    int32_t scaleILDtoITD = 0;
    int32_t reflectAtHalfmax = 1;
    int32_t ipdLabelsForILD = 0;
    const float* weights = nullptr;     // numCueRows x numChannels, or null (weight 1)
    float* lastWeights = nullptr;       // numChannels, or null
    double highFreq = 3.4028235e38, lowFreq = -3.4028235e38;   // channel window, Hz (double: the default window is the first and last centre frequency)
    float startTime = -3.4028235e38f, endTime = 3.4028235e38f;
    float neuronWidth = 0.42840445f;
    const float* envWidths = nullptr;   // numChannels, or null
    int32_t statsMode = 0;              // 0 final; 1, 3 mean after the limit; 2 mean and s.d.
    float maxITD = 0, minITD = 0, itdDelta = 0;
    int64_t numImageRows = 0;
    float* maxActLeft = nullptr;        // numImageRows x numChannels (x 2 layers with statsMode >= 2)
    float* maxActRight = nullptr;
    int32_t forceHalfmaxLabels = 0;
    float* halfmaxActLeft = nullptr;
    float* halfmaxActRight = nullptr;
    int32_t forceMaxLabels = 0;
    float* maxPoints = nullptr;         // numChannels x 2 x 2: (left, right) x (location, activity)
    float* halfmaxPoints = nullptr;
    int32_t pointsAtLimitsToNaN = 1;
    float* accruals = nullptr;          // numCueRows x numChannels x 2 (left, right)
};

// Limiting state of one channel, kept over its cues. limited: 0 not yet,
// else 1 (joint, or both sides), 2 (left side), 3 (right side).
struct LimitFlags {
    int limited = 0;
    int leftLimited = 0;
    int rightLimited = 0;
    bool timeSet = false;   // the limit time has taken a cue time
};

// The accrual columns of one channel while its cues run: entry k holds the
// limit (or NaN) in the scale of cue k, factor k the scale cue k applied;
// finishAccruals turns them into the final scale in one backward pass.
struct AccrualColumns {
    float* left = nullptr;
    float* right = nullptr;
    float* leftFactors = nullptr;    // scratch, numCueRows
    float* rightFactors = nullptr;
};

// Scales L and R (N each) under the limit P after cue k: jointly (ihcIndex
// above 0) by P over the larger maximum, or each side by its own. Updates
// flags, the channel's limit time (which follows the cue times until the
// limit is reached: on both sides in separate mode) and, when given, the
// accrual entries and factors of cue k.
int limitActivities_Accruals(int64_t ch, int64_t k, float P, float ihcIndex, float* L, float* R, int64_t N,
                             AccrualColumns* accruals, const float* xs, float* limitTimes, LimitFlags& flags);

// Entry k times the factors of every later cue, for the first n entries.
void finishAccruals(float* column, const float* factors, int64_t n);

// Folds at half the peak: every v >= peak/2 becomes peak - v. The peak is P
// when P > 0, else the largest magnitude (of each array by itself when
// halvingIndex >= 1, of both together otherwise).
int HalveMaxActivities(float P, float halvingIndex, float* L, float* R, int64_t count);

// Bin of v on an axis of numBins bins from offset in steps of delta:
// floor((v - offset)/delta + 0.5) in single precision, limited to the bins.
int64_t neuronBin(float v, float offset, float delta, int64_t numBins);

// A neuron wave (numBins x N, neuron-major) as a bin-major table.
void transposeNeurons(const float* curves, int64_t numBins, int64_t N, float* byBin);

// One channel of the at-time run. Reads only channel ch's columns and writes
// only channel ch's column, row or element of each output. Returns 0, or 1
// when scratch memory cannot be had (outputs keep their fill).
int doAtTimeActivities(int64_t ch, ActAT a);

}  // namespace orvo::neural

namespace orvo::neural {

// The over-time run: the at-time record's inputs and limit, and per channel
// an image of n rows (one per cue) by N columns (one per neuron) for each
// population, made by the operation beforehand (null when not made).
struct ActOT {
    ActAT in;                         // inputs, limit, windows, label sets, accruals
    int32_t getITD = 0;               // peak locations as ITDs, label/cf
    float* const* maxLeft = nullptr;  // numChannels image pointers each, or null
    float* const* maxRight = nullptr;
    float* const* halfmaxLeft = nullptr;
    float* const* halfmaxRight = nullptr;
    float* maxPoints = nullptr;       // numCueRows x numChannels x 2 (left, right) x 2 (location, activity)
    float* halfmaxPoints = nullptr;
};

// One channel of the over-time run (at least 2 cues and 2 neurons): row k
// of each image after cue k (from the cue at which its side is limited on;
// the half-maximal rows from folded copies once any side is), per-cue peak
// tables and accruals. Rows are gathered in blocks and written a column
// block at a time. Returns 0, or 1 when scratch memory cannot be had.
int doOverTimeActivities(int64_t ch, const ActOT& a);

}  // namespace orvo::neural
