// Four-section biquad cascades over many channels at once: the filter
// bank's engine. Every channel is computed in double precision; only the
// samples and the carried state are 32-bit floats.
//
// Carried state of one channel (10 floats, the delays-wave layout): the
// direct-form-I history of the cascade, the input first, then each
// section's output:
//   [0] x[n-1]        [1] x[n-2]
//   [2+2k] y_k[n-1]   [3+2k] y_k[n-1] - y_k[n-2]     (section k = 0..3)
// A section's older value is kept as its step from the newer one, so that
// a signal filtered in pieces matches the whole to float precision even at
// the lowest centre frequencies. All zeros is the filter at rest.
#pragma once

#include <cstdint>

namespace orvo {

inline constexpr int kBiquadStateFloats = 10;

// One channel of one ear.
struct BiquadChannel {
    const double* coefs = nullptr;   // 20 values: 4 sections of b0 b1 b2 a1 a2
    const float* input = nullptr;    // rows samples
    float* output = nullptr;         // rows samples; may be the input itself
    float* state = nullptr;          // 10 floats, carried in and out
    float scale = 1.0f;              // output multiplier
};

enum class BiquadPath {
    Automatic,   // the fastest path this processor runs
    Portable,    // lane groups in plain C++ (what machines without AVX2 get)
    Scalar,      // one channel at a time, the reference
};

// Filters every channel over `rows` samples, updating its state. Channels
// that share an input and have gammatone-shaped sections (b0 finite and
// non-zero, b2 = 0) are computed four at a time in SIMD lanes; those whose
// sections also share their poles with zeros in Slaney's pairs run two
// sections per five multiply-adds; the others one at a time. Runs in
// parallel over lane groups and channels. An output may coincide with its
// own input (in place) but not overlap any other channel's input or output.
void filterBiquadChannels(const BiquadChannel* channels, int64_t count, int64_t rows,
                          BiquadPath path = BiquadPath::Automatic);

// The reference: one channel through the cascade, plain direct form I in
// double precision.
void doBiquadCascade(const BiquadChannel& channel, int64_t rows);

// Name of the lane-group code the automatic path runs ("avx2+fma" or "portable").
const char* getBiquadLaneKernelName();

}  // namespace orvo
