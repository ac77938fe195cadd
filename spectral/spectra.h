// Magnitude and phase spectra of one signal: from one DFT of the whole
// signal (optionally windowed, reduced to fewer points by block means) or as
// the mean over Hann-windowed frames. Magnitudes are |X[k]| / N (Pa for a
// signal in Pa), or 20 log10 of that re a reference; phases are
// atan2(Im, Re) in radians. Point 0 carries the DC and Nyquist terms together
// (magnitude sqrt(X[0]^2 + X[N/2]^2) / N), as the real-DFT packing holds them.
#pragma once

#include <cstdint>

#include "numeric/vdsp.h"

namespace orvo {

// What one call computes, the same for every column.
struct SpectrumSpec {
    int64_t rows = 0;         // R samples of each signal
    int64_t dftSize = 0;      // N (single DFT, R zero-padded to N) or the frame length
    int64_t points = 0;       // P output points (single DFT; P <= N/2)
    int64_t hop = 0;          // frame mode: frames start at 0, hop, 2 hop, ... (start < R - N after the first)
    double dbRef = 0;         // > 0: magnitudes in dB re dbRef
    double bandFactor = 0;    // > 0: fractional-octave smoothing with this band factor
    double outDelta = 0;      // x delta of the output points, Hz
};

// The window of a single-DFT spectrum over R points: null for none;
// rampMs < 0: none; rampMs == 0: the Hann window over all R points scaled to
// a mean square of 1; rampMs > 0: rising and falling half-Hann ramps of
// round(rampMs / 1000 / dx) points, or the full scaled window when two ramps
// do not fit into R. Fills w (R floats) and returns true when there is one.
bool getSpectrumWindow(float* w, int64_t rows, double rampMs, double dx);

// Single-DFT spectrum of x (spec.rows samples) through a forward real setup
// of spec.dftSize. window (R values) may be null; windowedBack, when not
// null, receives the windowed samples (it may be x). mag and phase receive
// spec.points values each and either may be null. With P < N/2 point j is
// the mean of the N/2 values j f .. j f + f - 1 (f = round(N/2 / P), values
// that are not finite or below 2^-126 in magnitude replaced by the one
// before, the first by 0; the block cut at N/2, points past it NaN).
// Returns 0, or 1 when the DFT or its scratch fails.
int doDFTSpectrum(const DFTSetup* setup, const SpectrumSpec& spec, const float* x, const float* window,
                  float* windowedBack, float* mag, float* phase);

// Frame mode, in pieces that may run in parallel. Frames of the frame length
// N = spec.dftSize start at 0, hop, 2 hop, ...; after the first, a frame is
// taken only while its start is below R - N.
int64_t getFrameCount(const SpectrumSpec& spec);

// Adds, for frames firstFrame .. endFrame - 1 of x (each times window, the
// Hann window of length N, unscaled, and smoothed first when
// spec.bandFactor > 0), |S[k]| to sums[k] and the phase to sums[N/2 + k]
// (N doubles). Returns 0, or 1 when the DFT or its scratch fails. Stops
// between frames once an abort is asked (the sums are then partial).
int addFrameSpectra(const DFTSetup* setup, const SpectrumSpec& spec, const float* x, const float* window,
                    int64_t firstFrame, int64_t endFrame, bool mag, bool phase, double* sums);

// The means over `frames` frames from the sums: magnitudes |X| / N (in dB
// re spec.dbRef when set) and phases, N/2 values each; either may be null.
void finishFrameSpectrum(const SpectrumSpec& spec, const double* sums, int64_t frames, float* mag, float* phase);

}  // namespace orvo
