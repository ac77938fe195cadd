// Interaural cues at paired carrier crossings: per ear the crossings of a
// filter-bank channel (zero crossings of the signal, or of its first
// difference at the extrema), each left crossing paired with the nearest
// right crossings of the same sign in a sliding window, and one cue per pair:
// time, ITD, IPD, ILD, ABL, both ears' envelope levels and slopes, weights.
//
// Signs: ITD = t_left - t_right (positive when the right ear leads), IPD =
// ITD f_c in cycles, ILD = 20 log10(a_right / a_left), levels in dB re 20 uPa.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "cues/cue_frame.h"

namespace orvo {

// Bits of the cue kinds an operation asks for.
inline constexpr int64_t kCueTimes = 1 << 0;
inline constexpr int64_t kCueCounts = 1 << 1;
inline constexpr int64_t kCueITD = 1 << 2;
inline constexpr int64_t kCueIPD = 1 << 3;
inline constexpr int64_t kCueILD = 1 << 4;
inline constexpr int64_t kCueABL = 1 << 5;
inline constexpr int64_t kCueEnvelope = 1 << 7;
inline constexpr int64_t kCueSlope = 1 << 8;

// Crossing lists spare this many NaN entries past their capacity, so that a
// pairing window started near a full list's end reads NaN, never past it.
inline constexpr int64_t kCrossingListSpare = 10;

// The parts of a natural spline's tridiagonal system that depend only on
// three neighbouring knots of a list, formed once per crossing instead of
// once per window: for knot i of times t and levels a = |value|,
// sig[i] = (t[i] - t[i-1]) / (t[i+1] - t[i-1]) and
// rhs[i] = 6 (slope[i] - slope[i-1]) / (t[i+1] - t[i-1]), slope[i] the
// slope from knot i to i+1. A window then solves with one division a knot.
struct SplineKnotTerms {
    std::vector<float> levels;   // |value|
    std::vector<double> sigRhs;   // sig[i], rhs[i] side by side at 2i, 2i + 1
};
void getSplineKnotTerms(const float* times, const float* values, int64_t n, SplineKnotTerms& terms);

// One ear's crossing list: values (signed), times (ascending), optional
// per-crossing weights; entries at and after count are NaN up to the
// capacity plus kCrossingListSpare. terms, when given, covers the same
// entries (the levels' windows are then solved from it).
struct CrossingList {
    const float* values = nullptr;
    const float* times = nullptr;
    const float* weights = nullptr;
    int64_t count = 0;
    const SplineKnotTerms* terms = nullptr;
};

struct XYPair {
    CrossingList left, right;
    int64_t capacity = 0;   // W
};

// One channel's output columns (N rows each), null when not computed.
// slopeSamples* are working lists of N entries for resampled slopes.
struct CueColumns {
    float* times = nullptr;
    float* itd = nullptr;
    float* ipd = nullptr;
    float* ild = nullptr;
    float* abl = nullptr;
    float* envLeft = nullptr;
    float* envRight = nullptr;
    float* dtEnvLeft = nullptr;
    float* dtEnvRight = nullptr;
    float* weights = nullptr;
    float* sampleTimes = nullptr;
    float* sampleEnvLeft = nullptr;
    float* sampleEnvRight = nullptr;
    float* sampleSlopeLeft = nullptr;
    float* sampleSlopeRight = nullptr;
};

// How a pairing writes its cues: the carrier rules, or the envelope rules
// (a write gate on the first cue's time, no envelope columns, ILD and ABL
// only for levels below a limit, weights from the crossings' own weights).
struct PairingRules {
    int cuesPerCycle = 1;              // 1, 2 or 3
    float pairLimit = 1.25f;           // largest |IPD| in cycles
    int64_t cueRows = 0;               // N
    int64_t capacity = 0;              // W
    bool levels = true;                // form both ears' levels (the window spline)
    bool envelopeColumns = true;       // write the envelope columns
    bool envInDB = false;
    bool slopes = false;               // direct slopes into dtEnv*, or samples
    bool slopesInDB = false;
    bool interpolateSlopes = false;
    bool meanABL = false;              // ABL of the mean level (else of the sum)
    bool gateOnFirstCue = false;
    bool limitLevels = false;          // ILD and ABL NaN unless both levels finite and below 100 Pa
    bool crossingWeights = false;      // cue weight from the lists' weights
};

// One cue's crossings, kept from the pairing for the outputs that depend on
// the levels.
struct CueCrossings {
    float tau;            // cue time: the later crossing's
    int32_t knots;        // the windows' knots
    bool leftCrosses;     // the left crossing gives the cue time
    bool fresh;           // not the window's first left crossing: a new slope pair is formed
    bool firstInWindow;   // the right crossing is its window's first
    int64_t window;       // the other ear's window: its first crossing
    int64_t crossing;     // the crossing ear's crossing
};

// Working lists of a pairing, kept for the next one.
struct PairingScratch {
    std::vector<CueCrossings> cues;
    std::vector<float> levels;
    std::vector<float> levelL, levelR;   // both ears' levels at each cue
};

// Pairs the two lists into cues, rows 0..count-1 of the columns in pairing
// order. *slopeSamples (may be null) gets the number of slope samples.
// scratch (may be null) lends the working lists.
int64_t getCrossingCues(float fc, const XYPair& lists, const PairingRules& rules, const CueColumns& out,
                        int64_t* slopeSamples, PairingScratch* scratch = nullptr);

// Bubble passes (at most 7, or 11 with several cues per cycle) that put the
// cues in time order, moving every row of the columns given.
void swapSortCuesFreq(int64_t count, int cuesPerCycle, const CueColumns& c, bool moveSlopes, bool moveWeights);

// Rows count..rows-1 of every column given become NaN.
void setUnusedCuePointsToNaN(int64_t count, int64_t rows, const CueColumns& c);

// The crossings of one ear over firstRow <= i <= lastRow (1 <= i <= rows-2)
// where |x| exceeds 2e-7 at i-1, i, i+1: between i and i+1 when the detection
// signal s (x, or its difference) changes sign strictly. Time (i + f) T,
// f = -s[i] / (s[i+1] - s[i]); value the signed parabola of x one sample
// before. A list of capacity W keeps W - 1 entries, later ones overwriting
// the last. Returns the count; times and values must hold W entries.
int64_t findCarrierCrossings(const float* x, const float* s, int64_t rows, int64_t firstRow, int64_t lastRow,
                             double T, int64_t capacity, float* times, float* values);
// findCarrierCrossings at the extrema: s = Differentiate(x), formed into
// diff (rows entries) or on the way.
int64_t findCarrierExtrema(const float* x, float* diff, int64_t rows, int64_t firstRow, int64_t lastRow, double T,
                           int64_t capacity, float* times, float* values);

// The whole call's settings (read only in the channel kernels).
struct CrossingCues {
    int64_t outputMask = 0;         // the kCue* bits of the kinds computed
    int64_t crossingCapacity = 0;   // W
    int64_t cueRows = 0;            // N
    int cuesPerCycle = 1;
    float pairLimit = 1.25f;
    bool levels = false;            // both ears' levels are formed (ILD, ABL, envelopes, slopes, weights)
    bool envelopes = false;         // envelope columns kept (shown, weighted or giving slopes)
    bool envInDB = false;
    bool dtEnvInDB = false;
    bool interpolateDtEnv = false;
    float ampSaturation = 0;        // > 0: level weights
    float slopeSaturation = 0;      // > 0: slope weights
    bool weights = false;
    bool keepCrossings = false;
    bool crossAtExtrema = false;
};

// One channel's cues, rows 0..count-1 in time order, in one block (lent by
// the call's CarrierPool) that holds every kept column (at most N rows each,
// rows from the count on not written); columns of kinds not computed are
// null. `paired` tells a channel that reached the pairing (its rows from the
// count on read NaN in every kept column) from one skipped before it. With
// keepCrossings the block also holds both ears' crossing lists
// (crossingCount[e] entries).
struct ChannelCues {
    int64_t count = 0;
    bool paired = false;
    CueColumns columns;   // the kept columns (no slope samples)
    int64_t crossingCount[2] = {0, 0};
    float* crossingTimes[2] = {nullptr, nullptr};
    float* crossingValues[2] = {nullptr, nullptr};
};

// Working storage of one channel task, kept for the next channel a thread
// takes: the crossing lists, the derivative column, the knot terms and the
// pairing's lists.
struct CarrierScratch {
    std::vector<float> lists;         // tL, yL, tR, yR of listSize entries each (W and the NaN margin)
    int64_t listSize = 0;
    int64_t listDirty[2] = {0, 0};    // each ear's lists hold NaN from this entry on
    std::vector<float> diff;          // an ear's detection signal at the extrema
    SplineKnotTerms termsL, termsR;
    PairingScratch pairing;
    std::vector<float> columns;       // slope samples and weights scratch
};

// The memory of one call's channel tasks: scratch for each task running,
// and the blocks of the channels' cues, which last as long as the pool. Its
// large lists are asked for on large pages, so that their first use costs
// a fault per 2 MB rather than per 4 KB, and up to 256 MB of it is kept for
// the next call: a run of calls on signals of one size then finds its
// memory mapped already.
class CarrierPool {
public:
    explicit CarrierPool(const CrossingCues& cues) : cues_(cues) {}
    ~CarrierPool();
    CarrierPool(const CarrierPool&) = delete;
    CarrierPool& operator=(const CarrierPool&) = delete;
    std::unique_ptr<CarrierScratch> take();
    void give(std::unique_ptr<CarrierScratch> scratch);
    // count floats, not initialised.
    float* block(int64_t count);

private:
    const CrossingCues& cues_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<CarrierScratch>> free_;
    struct Chunk {
        std::unique_ptr<float[]> floats;
        int64_t size = 0;
    };
    std::vector<Chunk> chunks_;
    float* next_ = nullptr;   // the last chunk's first float not handed out
    int64_t chunkFree_ = 0;   // and the floats from there to its end
};

// Channel c completely: crossings, pairing, sort, resampled slopes, weights,
// with scratch and the block of its cues from the pool. Skipped (count 0)
// when f_c is outside lo..hi or not finite, when an ear has 10 finite
// samples or fewer, or no crossing.
void doCrossingCarrierCues(int64_t c, const FilterBank& bank, const CrossingCues& cues, double lo, double hi,
                           CarrierPool& pool, ChannelCues& out);

}  // namespace orvo
