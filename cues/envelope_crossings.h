// Crossings of one channel's envelopes (levels at irregular times, one per
// carrier extremum): the envelope's own peaks and troughs, located between
// samples on a local spline, or the points where it crosses a level curve.
#pragma once

#include <cstdint>

namespace orvo {

// One ear's envelope samples: n levels at ascending times, optional
// per-sample weights (0..1).
struct EnvelopeSamples {
    const float* times = nullptr;
    const float* levels = nullptr;
    const float* weights = nullptr;
    int64_t n = 0;
};

// One ear's crossing list of `capacity` entries: times, signed values and,
// when weights is non-null, weights. Returns the count (at most capacity).
struct EnvelopeCrossingList {
    float* times = nullptr;
    float* values = nullptr;
    float* weights = nullptr;
    int64_t capacity = 0;
};

// Which extrema are crossings.
enum : int { kEnvelopePeaks = 0, kEnvelopePeaksAndTroughs = 1, kEnvelopeTroughs = 2 };

// Samples i = 2 .. n-3 that beat both neighbours: the natural spline through
// samples i-1 .. i+2 on 21 points from the midpoint before i to that after
// i+1 (in steps of a 21st of that span), its first grid extremum among
// points 1..19 refined by the slopes either side. Values within 2e-7 of
// zero are dropped; troughs are stored negated. Ears of fewer than 5
// samples have none.
int64_t findEnvelopeSignedCrossings_Peaks(const EnvelopeSamples& in, int peakMode, const EnvelopeCrossingList& out);

// Where the envelope crosses the level curve `level` (n values at the same
// times), rising or falling between samples i and i+1 (i = 2 .. n-3): the
// intersection of the straight segments between the first grid points of
// the two splines that straddle it (grid pairs from (1, 2) on). Values are
// positive for both directions.
int64_t findEnvelopeSignedCrossings_CrossAtLevel(const EnvelopeSamples& in, const float* level,
                                                 const EnvelopeCrossingList& out);

}  // namespace orvo
