// Phase kernels of the analytic signal x - i h (h the Hilbert transform, as
// numeric/hilbert.h gives it): its phase, the phase unwrapped in blocks with
// a carry, and decibels, eight samples at a time with AVX2 and FMA where the
// processor has them, with the scalar <cmath> functions elsewhere.
//
// The vector phase is a polynomial: within kPhaseMaxError radians of the
// exact atan2, with its signs, zeros and range (-pi .. pi, pi the float
// 3.14159274) exactly. Unwrapping decides each step on the phases the exact
// atan2 gives (a step within kUnwrapMargin of half a period is decided again
// on recomputed exact phases), so the unwrapped phase never differs from the
// exact one by a period, only by the phase's own error and one rounding (it
// is the phase plus whole periods rounded once, where unwrap sums the steps
// in double).
//
// A block runs over samples n0 .. n0 + count - 1 of a longer signal; the
// carry takes the state from one block to the next, starting cleared at
// sample 0.
#pragma once

#include <cstdint>

namespace orvo {

// Largest error of the vector phase against atan2 in exact arithmetic.
constexpr float kPhaseMaxError = 4.8e-7f;
// Steps this close to half a period are decided on exact phases: well
// above the error of a step (two phases' errors and the step's rounding).
constexpr float kUnwrapMargin = 1e-5f;
// Largest error of decibels20 and decibelRatios20 against 20 log10 of the
// rounded quotient in exact arithmetic, in dB: kDecibelMaxError * (1 + |result|).
constexpr float kDecibelMaxError = 2.5e-7f;

// Whether the vector forms run (AVX2 and FMA present).
bool phaseKernelsVectorised();

// phi[i] = atan2(-h[i], x[i]), radians. With exact set, or without the
// vector forms, std::atan2 of floats; otherwise the vector phase. A sample
// always gets the same value whatever its position in the arrays.
void analyticPhase(const float* x, const float* h, float* phi, int64_t n, bool exact);

// The state of an unwrap between blocks.
struct UnwrapCarry {
    bool started = false;
    float prev = 0;         // the phase of the block's last sample
    float prevX = 0, prevH = 0;   // that sample's x and h
    int32_t periods = 0;    // vector mode: whole periods added so far
    double running = 0;     // exact mode: the unwrapped value in double
};

// The unwrap of orvo::unwrap (half period pi, numeric/sample_utils.h) over a
// block of phases phi from analyticPhase(x, h, ...) into u. Exact mode
// (phases from analyticPhase with exact set) follows unwrap's recurrence
// step by step, non-finite phases included. Vector mode needs finite phases
// and writes u[i] = phi[i] + 2 pi k[i] rounded once, k[i] the periods added
// up to sample i; it returns false at a step that is no wrap (a non-finite
// phase), leaving u and the carry unspecified. A carry keeps its mode.
bool unwrapAnalyticPhase(const float* x, const float* h, const float* phi, float* u, int64_t count,
                         UnwrapCarry& carry, bool exact);

// E[i] = sqrt(x[i]^2 + h[i]^2), the envelope, correctly rounded from the
// rounded sum of squares (as std::sqrt gives it). E may be x or h.
void analyticMagnitude(const float* x, const float* h, float* E, int64_t n);

// out[i] = 20 log10(v[i] / ref) (ref > 0), within kDecibelMaxError * (1 +
// |result|) dB with the vector forms (log10f's result elsewhere); 0 gives
// -inf, negative values and NaN NaN, +inf +inf. out may be v.
void decibels20(const float* v, float ref, float* out, int64_t n);

// out[i] = 20 log10(a[i] / b[i]) under the same bound (the quotient rounded
// first); out may be a or b.
void decibelRatios20(const float* a, const float* b, float* out, int64_t n);

}  // namespace orvo
