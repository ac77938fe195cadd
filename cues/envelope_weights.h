// Cue weights from a running logistic comparison: each value of a series is
// standardised against an exponentially forgetting weighted mean and
// deviation of the values before it, and passed through 1 / (1 + e^-z). The
// memory is set by a saturation S and the density of values per cycle of
// the channel's centre frequency.
#pragma once

#include <cstdint>

namespace orvo {

// What the weights routine can show of its internals, per position (each
// array n values, null when not wanted) and at the end.
struct EnvelopeWeightTrace {
    float* logWeights = nullptr;    // s at each position
    double* memWeights = nullptr;   // e^s
    float* means = nullptr;         // running mean where a weight is written
    float* deviations = nullptr;    // running deviation there
    bool secondPass = false;        // rerun the memory once when it stays small (below 1e8)
    // Filled at the end: mean, deviation, last weight, last time; and the rate.
    double finalMean = 0, finalDeviation = 0, finalWeight = 0.5;
    float rate = 0;
};

// Weights of values v[0..n-1] at times t[0..n-1] into out[0..n-1]: positions
// not reached keep their content (callers clear out first). The rate
// n / ((t_last - t_first) f) S (first and last finite times) sets the
// forgetting; a series whose memory weight passes 1e300 is rescaled and the
// statistics restarted. Returns 0; n < 1 writes nothing.
int getEnvelopeWeights(float saturation, float frequency, const float* v, const float* t, int64_t n, float* out,
                       EnvelopeWeightTrace* trace = nullptr);

// The cue weights of one carrier-cue channel: the mean of the level weights
// of both ears' envelopes (saturation levelSat > 0) and of both ears'
// slopes (slopeSat > 0), over n cues at `times`. The weights column is
// cleared over n rows first; nothing is written when frequency is NaN or
// below 1 Hz. Returns 0, or -1 when slope weights are asked for without
// slope columns.
struct CueWeightColumns {
    const float* times = nullptr;
    const float* envLeft = nullptr;
    const float* envRight = nullptr;
    const float* dtEnvLeft = nullptr;   // null when no slopes were computed
    const float* dtEnvRight = nullptr;
    float* weights = nullptr;
};
int getCarrierCueEnvWeights(float frequency, float levelSat, float slopeSat, int64_t n,
                            const CueWeightColumns& columns, float* scratch);

}  // namespace orvo
