/*
 * Turns a filter's centre frequency and sampling rate into sample counts, and measures finished
 * responses: spectrum, envelope width and peak, RMS and peak magnitude. getImpulseLengths leaves
 * the cycle counts that getFrontBufferCycles checks a request against, and the working length that
 * getSpectrumSize has to fit. The measuring functions keep no state between calls.
 */
#include "filterbank/filter_descriptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/dft_sizes.h"
#include "numeric/vdsp.h"

namespace orvo {

namespace {

// The range is tested on the double, before the cast, because converting an out-of-range double to
// int64_t is undefined; the negated form also rejects NaN. For 15 cycles at 1000 Hz and 44100 Hz,
// 661.5 truncates to 661.
bool lengthFrom(double cycles, double cf0, double fs, int64_t& out) {
    const double n = std::trunc(cycles / cf0 * fs);
    if (!(n >= 1 && n <= static_cast<double>(kMaxImpulseSamples))) return false;
    out = static_cast<int64_t>(n);
    return true;
}

// NaN is caught first because std::clamp would hand it straight back.
double clampCycles(double c) { return std::isnan(c) ? 15 : std::clamp(c, 3.0, 100.0); }

}  // namespace

int getImpulseLengths(double cf0, double fs, bool haveImpulseCycles, double impulseCycles,
                      bool haveEnvelopeCycles, double envelopeCycles, bool bank, ImpulseLengths& lengths) {
    lengths = ImpulseLengths{};
    if (!std::isfinite(cf0) || !std::isfinite(fs) || cf0 <= 0 || fs <= 0) return 10024;
    int64_t l15 = 0;
    // Needed even when impulse cycles are given, since the working length never drops below it. A
    // cf0 too low for 15 cycles therefore fails even if a shorter impulse was requested.
    if (!lengthFrom(15, cf0, fs, l15)) return 10024;
    lengths.impulse = l15;
    if (haveImpulseCycles) {
        lengths.cyclesImpulse = clampCycles(impulseCycles);
        if (!lengthFrom(lengths.cyclesImpulse, cf0, fs, lengths.impulse)) return 10024;
    }
    lengths.working = std::max(l15, lengths.impulse);
    if (haveEnvelopeCycles) {
        lengths.cyclesEnvelope = clampCycles(envelopeCycles);
        if (!lengthFrom(lengths.cyclesEnvelope, cf0, fs, lengths.envelope)) return 10024;
        lengths.working = std::max(lengths.working, lengths.envelope);
    } else {
        // With 30 impulse cycles at 1000 Hz and 44100 Hz, a bank gets 661 envelope samples and a
        // single filter 1323.
        lengths.envelope = bank ? l15 : lengths.working;
    }
    return 0;
}

int getFrontBufferCycles(double requested, const ImpulseLengths& lengths) {
    if (!std::isfinite(requested)) return 0;
    const double fbc = std::trunc(requested);
    // At least three cycles must remain after the delay. With 15 cycles, 12 is accepted, but 13
    // gives 0 rather than being reduced to 12.
    if (fbc < 0 || fbc > lengths.cyclesImpulse - 3 || fbc > lengths.cyclesEnvelope - 3) return 0;
    return static_cast<int>(fbc);
}

int64_t getSpectrumSize(bool haveWanted, double wanted, int64_t working) {
    int64_t P = 0;
    if (haveWanted)
        P = std::isfinite(wanted) && wanted > 0 ? static_cast<int64_t>(std::min(wanted, 1e12)) : 0;
    else
        P = nextSmallerDFTsize(working);
    if (working < P) P = nextSmallerDFTsize(working);
    // Rounding up to an accepted size can pass the working length again, so the test against it is
    // repeated afterwards.
    if (isCompatibleDFTsize(P) != 0) P = nextLargerDFTsize(P);
    if (working < P) P = nextSmallerDFTsize(working);
    return std::min<int64_t>(P, 65536);
}

int getAmplitudeSpectrum(const float* x, int64_t P, float* out, bool peakToZero) {
    DFTSetupPtr setup(dftSetupCreateReal(P, kDFTForward));
    if (!setup) return 10005;
    const int64_t half = P / 2;
    std::vector<float> re(static_cast<size_t>(half)), im(static_cast<size_t>(half));
    // Even samples go to re and odd ones to im, the packed form in which a real DFT of P points
    // runs on P/2 pairs.
    ctoz(x, SplitComplex{re.data(), im.data()}, half);
    if (dftExecute(setup.get(), re.data(), im.data(), re.data(), im.data()) != 0) return 10005;
    for (int64_t k = 0; k < half; ++k)
        out[k] = 20.0f * std::log10(0.5f * std::sqrt(re[k] * re[k] + im[k] * im[k]));
    if (peakToZero) {
        // Starting from minus infinity lets a column lying wholly below 0 dB find its own maximum.
        float peak = -std::numeric_limits<float>::infinity();
        for (int64_t k = 0; k < half; ++k)
            if (out[k] > peak) peak = out[k];
        for (int64_t k = 0; k < half; ++k) out[k] -= peak;
    }
    return 0;
}

float getEnvelopeWidthSamples(const float* env, int64_t n, float refLevel) {
    float peak = 0;
    for (int64_t i = 0; i < n; ++i)
        if (env[i] > peak) peak = env[i];
    // With peak starting at 0, an envelope without positive samples gives a level of 0 that
    // nothing exceeds, and so NaN.
    const float V = refLevel * peak;
    int64_t j = 0;
    while (j < n && !(env[j] > V)) ++j;
    if (j >= n) return std::numeric_limits<float>::quiet_NaN();
    int64_t k = n;   // one past the last sample above the level
    while (k > 0 && !(env[k - 1] > V)) --k;
    // An envelope already above the level at its first sample (or above it
    // for one sample only) has no sample before the crossing to draw the
    // line through; the crossing is then taken at that sample.
    const float r = j > 0 ? (V - env[j - 1]) / (env[j] - env[j - 1]) + static_cast<float>(j - 1) : 0.0f;
    // Only samples up to k-1 are read, so this works even when the envelope is still above the
    // level at its end. For 0, 1, 4, 3, 0 at refLevel 0.5 the level is 2: r is 1.33, f is
    // (2-4)/(3-4) + 2 = 4, and the width 2.67.
    const float f = k >= 2 ? (V - env[k - 2]) / (env[k - 1] - env[k - 2]) + static_cast<float>(k - 2)
                           : static_cast<float>(k - 1);
    return f - r;
}

int64_t getEnvelopePeakIndex(const float* env, int64_t n) {
    if (n <= 0) return -1;
    int64_t best = 0;
    for (int64_t i = 1; i < n; ++i)
        if (env[i] > env[best]) best = i;
    return best;
}

double getRangeRMS(const float* x, int64_t from, int64_t to) {
    if (to <= from) return std::numeric_limits<double>::quiet_NaN();
    double s = 0;
    // The cast makes the product double, so squaring a large float cannot overflow.
    for (int64_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(to - from));
}

// Tracking both extremes avoids taking magnitudes: 0.5 and -2 give hi 0.5, lo -2 and the result 2.
// With no samples the result is minus infinity.
float getPeakMagnitude(const float* x, int64_t n) {
    float hi = -std::numeric_limits<float>::infinity(), lo = std::numeric_limits<float>::infinity();
    for (int64_t i = 0; i < n; ++i) {
        hi = std::max(hi, x[i]);
        lo = std::min(lo, x[i]);
    }
    return std::max(hi, -lo);
}

}  // namespace orvo
