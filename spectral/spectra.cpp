/*
 * Turns a signal into magnitude and phase spectra, with one DFT of the whole signal or as a mean
 * over frames. Both ways window and pack the samples, run the real DFT in place in a scratch block
 * and read the packed half-spectrum. The frame way is split: getFrameCount gives the number of
 * frames, addFrameSpectra adds a range of them to sums, and finishFrameSpectrum averages and
 * scales. The sums must be zero before the first range is added.
 */
#include "spectral/spectra.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "numeric/abort.h"
#include "spectral/octave_smooth.h"

namespace orvo {

namespace {

template <class T>
std::unique_ptr<T[]> zeroed(int64_t n) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(std::max<int64_t>(n, 1))]());
}

// x[i] * w[i] (w null: x[i]) for i < count, packed into re/im as the real
// DFT takes it; the rest of the arrays is cleared.
void packWindowed(const float* x, const float* w, int64_t count, float* re, float* im, int64_t half) {
    // The clearing makes the zero padding and also the unpaired imaginary part of an odd count:
    // with count 5, x[4] goes to re[2] and im[2] stays 0.
    std::fill(re, re + half, 0.0f);
    std::fill(im, im + half, 0.0f);
    const int64_t pairs = count / 2;
    if (w) {
        for (int64_t m = 0; m < pairs; ++m) {
            re[m] = x[2 * m] * w[2 * m];
            im[m] = x[2 * m + 1] * w[2 * m + 1];
        }
        if (count % 2) re[pairs] = x[count - 1] * w[count - 1];
    } else {
        for (int64_t m = 0; m < pairs; ++m) {
            re[m] = x[2 * m];
            im[m] = x[2 * m + 1];
        }
        if (count % 2) re[pairs] = x[count - 1];
    }
}

inline float magnitudeOf(float re, float im, double scale) {
    return float(std::sqrt(double(re) * re + double(im) * im) * scale);
}

void toDecibels(float* m, int64_t n, double ref) {
    for (int64_t k = 0; k < n; ++k) m[k] = float(20.0 * std::log10(double(m[k]) / ref));
}

// Values that are not finite or below the smallest normal float take the
// one before them (the first takes 0), then block means of f values.
void reduceBlocks(float* v, int64_t half, int64_t points, int64_t f, float* out) {
    constexpr float kSmallest = 1.17549435e-38f;   // 2^-126
    // Working upward in place lets a run of such values inherit the last usable one: NaN, 3, inf,
    // 0, 5 becomes 0, 3, 3, 3, 5.
    for (int64_t k = 0; k < half; ++k)
        if (!std::isfinite(v[k]) || std::fabs(v[k]) < kSmallest) v[k] = k > 0 ? v[k - 1] : 0.0f;
    for (int64_t j = 0; j < points; ++j) {
        const int64_t from = j * f;
        if (from >= half) {
            out[j] = NAN;
            continue;
        }
        const int64_t to = std::min(from + f, half);
        double sum = 0;
        for (int64_t k = from; k < to; ++k) sum += v[k];
        out[j] = float(sum / double(to - from));
    }
}

}  // namespace

bool getSpectrumWindow(float* w, int64_t rows, double rampMs, double dx) {
    if (!(rampMs >= 0) || rows <= 0) return false;
    const double ramp = rampMs > 0 ? std::floor(rampMs * 0.001 / dx + 0.5) : 0;
    // The fit is tested in double before the cast to int64_t, so a huge ramp takes the full window
    // instead of overflowing. With 100 rows a ramp of 50 points still fits, 51 does not.
    if (rampMs == 0 || !(2 * ramp <= double(rows))) {
        hannWindow(w, rows, kHannNorm);
        return true;
    }
    const int64_t m = int64_t(ramp);
    std::fill(w, w + rows, 1.0f);
    if (m > 0) {
        hannWindow(w, 2 * m, kHannHalf);   // the rising half, m values
        for (int64_t i = 0; i < m; ++i) w[rows - 1 - i] = w[i];
    }
    return true;
}

int doDFTSpectrum(const DFTSetup* setup, const SpectrumSpec& spec, const float* x, const float* window,
                  float* windowedBack, float* mag, float* phase) {
    const int64_t n = spec.dftSize, half = n / 2, rows = std::min(spec.rows, n);
    auto work = zeroed<float>(2 * n);
    if (!work) return 1;
    float* re = work.get();
    float* im = re + half;
    float* m = re + n;          // the N/2 magnitudes, then the N/2 phases
    float* ph = m + half;
    packWindowed(x, window, rows, re, im, half);
    // Packing has already read x, so writing back into x here does not window the DFT input twice.
    if (windowedBack && window)
        for (int64_t i = 0; i < rows; ++i) windowedBack[i] = x[i] * window[i];
    if (dftExecute(setup, re, im, re, im) != 0) return 1;

    // mag and phase hold only spec.points values, so a spectrum to be reduced is built in scratch
    // first.
    const bool reduce = spec.points < half;
    float* mOut = reduce ? m : mag;
    float* pOut = reduce ? ph : phase;
    OctaveSmoothScratch scratch;
    if (mag) {
        const double scale = 0.5 / double(n);
        for (int64_t k = 0; k < half; ++k) mOut[k] = magnitudeOf(re[k], im[k], scale);
        // Decibels come before block means and smoothing, so both average levels here; the frame
        // mode averages linear magnitudes and converts last.
        if (spec.dbRef > 0) toDecibels(mOut, half, spec.dbRef);
    }
    if (phase)
        for (int64_t k = 0; k < half; ++k) pOut[k] = std::atan2(im[k], re[k]);
    if (reduce) {
        // Rounding means the blocks need not tile the bins: 8 bins into 5 points gives f = 2, so
        // point 4 starts at bin 8 and is NaN; 9 bins into 4 points also gives 2 and leaves bin 8
        // out.
        const int64_t f = int64_t(std::llround(double(half) / double(spec.points)));
        if (mag) reduceBlocks(m, half, spec.points, f, mag);
        if (phase) reduceBlocks(ph, half, spec.points, f, phase);
    }
    if (spec.bandFactor > 0) {
        if (mag && doOctaveSmooth(mag, mag, spec.points, spec.bandFactor, 0, spec.outDelta, scratch)) return 1;
        if (phase && doOctaveSmooth(phase, phase, spec.points, spec.bandFactor, 0, spec.outDelta, scratch))
            return 1;
    }
    return 0;
}

int64_t getFrameCount(const SpectrumSpec& spec) {
    const int64_t room = spec.rows - spec.dftSize;
    // Rounds room / hop up, as later starts have to lie below room: R = 10, N = 4, hop = 3 gives
    // room 6 and 2 frames, at 0 and 3. hop must be at least 1.
    return room <= 0 ? 1 : (room + spec.hop - 1) / spec.hop;
}

int addFrameSpectra(const DFTSetup* setup, const SpectrumSpec& spec, const float* x, const float* window,
                    int64_t firstFrame, int64_t endFrame, bool mag, bool phase, double* sums) {
    const int64_t n = spec.dftSize, half = n / 2;
    auto work = zeroed<float>(2 * n);
    if (!work) return 1;
    float* re = work.get();
    float* im = re + half;
    float* m = re + n;
    float* ph = m + half;
    double* mSum = sums;
    double* pSum = sums + half;
    OctaveSmoothScratch scratch;
    // A hop of one point over a long signal asks for a frame per sample:
    // each frame's DFT counts as n units of work between two polls.
    AbortPoll abort;
    for (int64_t frame = firstFrame; frame < endFrame; ++frame) {
        if (abort.due(n)) return 0;
        // x has to hold N samples from each frame's start, as no frame is zero-padded.
        packWindowed(x + frame * spec.hop, window, n, re, im, half);
        if (dftExecute(setup, re, im, re, im) != 0) return 1;
        if (mag) {
            for (int64_t k = 0; k < half; ++k) m[k] = magnitudeOf(re[k], im[k], 1.0);
            if (spec.bandFactor > 0 && doOctaveSmooth(m, m, half, spec.bandFactor, 0, spec.outDelta, scratch))
                return 1;
            for (int64_t k = 0; k < half; ++k) mSum[k] += m[k];
        }
        if (phase) {
            for (int64_t k = 0; k < half; ++k) ph[k] = std::atan2(im[k], re[k]);
            if (spec.bandFactor > 0 && doOctaveSmooth(ph, ph, half, spec.bandFactor, 0, spec.outDelta, scratch))
                return 1;
            for (int64_t k = 0; k < half; ++k) pSum[k] += ph[k];
        }
    }
    return 0;
}

void finishFrameSpectrum(const SpectrumSpec& spec, const double* sums, int64_t frames, float* mag, float* phase) {
    const int64_t n = spec.dftSize, half = n / 2;
    if (mag) {
        // The 0.5 takes out the factor 2 of the forward transform, which addFrameSpectra leaves in
        // the sums; frames must be above 0.
        const double scale = 0.5 / double(n) / double(frames);
        for (int64_t k = 0; k < half; ++k) mag[k] = float(sums[k] * scale);
        if (spec.dbRef > 0) toDecibels(mag, half, spec.dbRef);
    }
    if (phase)
        for (int64_t k = 0; k < half; ++k) phase[k] = float(sums[half + k] / double(frames));
}

}  // namespace orvo
