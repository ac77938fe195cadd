/*
 * Turns the raw flag values of a signal operation into checked sample counts, a level and a seed,
 * then applies the finishing steps to the samples. The sample rate has to be read first because
 * lengths, ramps and buffers are all converted with it, and the ramps also need the signal length.
 * Summing is split in two: the old samples are copied before the destination is replaced and added
 * once the new signal is in the output. No state is kept between calls; results travel through
 * reference arguments.
 */
#include "signals/signal_steps.h"

#include <cmath>
#include <cstring>

#include "numeric/random.h"
#include "numeric/vdsp.h"

namespace orvo {

// The test runs on the narrowed value, so a rate too large for a 32-bit float is refused as
// infinite. fs is written even when the rate is refused.
int getSampleRate(double sampleRate, float& fs) {
    fs = static_cast<float>(sampleRate);
    if (!std::isfinite(fs) || !(fs >= 1000.0f)) return ORVO_SAMPLE_RATE_TOO_LOW;
    return 0;
}

int getSignalLength(const SignalOp& op, float fs, LengthFlag rows, LengthFlag pnts, LengthFlag sec,
                    LengthFlag ms, int64_t& g, double& seconds) {
    // The array order is the priority order: the loop keeps the highest index given, and the
    // switch below depends on these positions.
    const LengthFlag* flags[4] = {&rows, &pnts, &sec, &ms};
    int given = 0, last = -1;
    for (int i = 0; i < 4; ++i) {
        if (isGiven(flags[i]->encountered, flags[i]->paramSet)) {
            ++given;
            last = i;
        }
    }
    if (given == 0) return ORVO_NO_LENGTH;
    if (given > 1)
        alert(op.alertTitle, "Using more than one of the following flags: /ms, /Sec, /Pnts and /Rows (listed by priority).");
    // Formed in 32-bit floats; a value that is not a finite count is refused
    // below with the short-length alert before any conversion to an integer.
    const float v = static_cast<float>(flags[last]->value);
    // For example, 10.5 ms at 44100 Hz is 463.05, which truncates to 463 samples.
    float samples = 0.0f;
    switch (last) {
    case 0:
    case 1: samples = std::trunc(v); break;
    case 2: samples = std::trunc(v * fs); break;
    default: samples = std::trunc(v * 0.001f * fs); break;
    }
    // Written as a negated comparison so that NaN, which fails every ordering test, is refused
    // here too; positive infinity is caught by the upper limit.
    if (!(samples > 2.0f)) {
        alert(op.alertTitle, "Attemping to generate a wave with <= 2 points.");
        return kRefusedAfterAlert;
    }
    if (samples > static_cast<float>(kMaxSignalSamples)) {
        alert(op.alertTitle, "Attemping to generate wave with > 500,000,000 points.");
        return kRefusedAfterAlert;
    }
    g = static_cast<int64_t>(samples);
    // The stated time is kept rather than recomputed from g: 10.5 ms stays 0.0105 s although 463
    // samples at 44100 Hz last slightly less.
    if (last == 2) seconds = static_cast<double>(v);
    else if (last == 3) seconds = static_cast<double>(v) / 1000.0;
    else seconds = static_cast<double>(g) / static_cast<double>(fs);
    return 0;
}

// A value that is not finite counts as absent, so a NaN /PA lets a valid /DB through without a
// notice. 94 dB gives 10^4.7 * 2e-5, about 1.002 Pa.
void getSignalLevel(const char* name, LengthFlag dB, LengthFlag pa, float& rms, bool& found) {
    const bool haveDB = isGiven(dB.encountered, dB.paramSet) && std::isfinite(dB.value);
    const bool havePa = isGiven(pa.encountered, pa.paramSet) && std::isfinite(pa.value);
    found = haveDB || havePa;
    rms = 0.0f;
    if (havePa) {
        if (haveDB) notice("%s: /Pa flag overriding /dB flag\r", name);
        rms = static_cast<float>(pa.value);
    } else if (haveDB) {
        rms = static_cast<float>(std::pow(10.0, dB.value * 0.05) * 2e-5);
    }
}

// With round 0.5 the result is the nearest count, with 0 the count is cut: 2.49 ms at 44100 Hz is
// 109.8 samples, giving 110 or 109.
int64_t msToSamples(double ms, float fs, double round) {
    if (!std::isfinite(ms) || !(ms > 0)) return 0;
    const double samples = std::trunc(ms * 0.001 * static_cast<double>(fs) + round);
    // Anything beyond the longest signal is cut there; the length checks of
    // the caller then refuse it.
    if (!(samples < static_cast<double>(kMaxSignalSamples) + 1.0)) return kMaxSignalSamples + 1;
    return static_cast<int64_t>(samples);
}

void getSignalRamps(const char* noticePrefix, int encountered, const int paramsSet[2], double onMs, double offMs,
                    float fs, int64_t g, double round, int64_t& on, int64_t& off) {
    on = off = 0;
    if (!encountered) return;
    if (!paramsSet[0] || !std::isfinite(onMs)) onMs = 0;
    // The onset is cleaned up first, so an offset that falls back on it can't inherit a NaN.
    if (!paramsSet[1] || !std::isfinite(offMs)) offMs = onMs;
    on = msToSamples(onMs, fs, round);
    off = msToSamples(offMs, fs, round);
    // Limiting each ramp to half the length keeps the two from overlapping: 1001 samples allow at
    // most 500 each, leaving one untouched.
    const int64_t half = g / 2;
    if (on > half || off > half) {
        notice("%s Onset and/or Offset ramp shortened because it is longer than half the signal's duration "
               "(%f or %f > %f /s)\r",
               noticePrefix, onMs, offMs, static_cast<double>(g) / static_cast<double>(fs));
        if (on > half) on = half;
        if (off > half) off = half;
    }
}

// Follows the same fallback order as the ramps, but the signal length sets no limit here.
void getSignalBuffers(int encountered, const int paramsSet[2], double frontMs, double backMs, float fs,
                      double round, int64_t& front, int64_t& back) {
    front = back = 0;
    if (!encountered) return;
    if (!paramsSet[0] || !std::isfinite(frontMs)) frontMs = 0;
    if (!paramsSet[1] || !std::isfinite(backMs)) backMs = frontMs;
    front = msToSamples(frontMs, fs, round);
    back = msToSamples(backMs, fs, round);
}

// Truncation comes before the sign test, so 0.5 and -0.5 both count as 0 and draw a random seed,
// while -3.7 gives -1.
int64_t getSignalSeed(int given, double value) {
    constexpr double kLargest = 9007199254740992.0;   // 2^53
    if (given && std::isfinite(value)) {
        const double t = std::trunc(value);
        if (t > 0) return static_cast<int64_t>(t < kLargest ? t : kLargest);
        if (t < 0) return -1;
    }
    // Halving a 31-bit value turns draws of 0 and 1 into 0, hence the loop; the result lies in 1
    // to 2^30 - 1.
    int64_t seed = 0;
    while (seed == 0) seed = static_cast<int64_t>((systemRandom() & 0x7fffffffu) / 2u);
    return seed;
}

void applySignalRamps(float* x, int64_t g, int64_t on, int64_t off) {
    if (on > g) on = g;
    if (off > g) off = g;
    // One buffer, sized for the longer ramp, serves both; it is refilled for the offset because
    // the lengths may differ.
    std::vector<float> w(static_cast<size_t>(on > off ? on : off));
    if (on > 0) {
        hannWindow(w.data(), 2 * on, kHannHalf);
        // A ramp of 4 samples has weights 0, 0.146, 0.5 and 0.854, so the first sample becomes
        // silent, as does the last one under an offset ramp.
        for (int64_t n = 0; n < on; ++n) x[n] *= w[static_cast<size_t>(n)];
    }
    if (off > 0) {
        hannWindow(w.data(), 2 * off, kHannHalf);
        for (int64_t n = 0; n < off; ++n) x[g - 1 - n] *= w[static_cast<size_t>(n)];
    }
}

int prepareSum(const SignalOp& op, bool sumOn, const DestWave& dest, int64_t columns, const char* columnsAlert,
               SumTarget& sum) {
    // Resetting first means every early return leaves an inactive target, which finishSum skips;
    // active is set only after the copy has succeeded.
    sum = SumTarget{};
    if (!sumOn || dest.refId == 0) return 0;
    waveHndl existing = FetchWaveFromDataFolder(dest.folder, dest.name);
    if (!existing) return 0;
    InputWave in;
    if (int err = getInputWave(existing, NT_FP32, in)) return err;
    if (in.columns() != columns || in.layers() > 1 || in.chunks() > 1) {
        alert(op.alertTitle, "%s", columnsAlert);
        return kRefusedAfterAlert;
    }
    const float* data = nullptr;
    if (int err = copyInputData(existing, sum.samples, &data)) return err;
    sum.active = true;
    sum.rows = in.rows();
    sum.columns = columns;
    return 0;
}

void finishSum(const SumTarget& sum, float* out, int64_t outRows) {
    if (!sum.active) return;
    // The two column strides differ: with 100 old rows and 150 output rows, column 1 starts at 100
    // in the samples but at 150 in out. Rows past sum.rows keep the new signal alone.
    for (int64_t c = 0; c < sum.columns; ++c)
        vadd(out + c * outRows, sum.samples.data() + c * sum.rows, out + c * outRows, sum.rows);
}

// A rate of 48000 gives 1/48000, while exactly 1, or 0.5, falls back to a delta of 1.
double sequenceDelta(int encountered, int paramSet, double samplingFreq) {
    if (isGiven(encountered, paramSet) && std::isnormal(samplingFreq) && samplingFreq > 1.0) return 1.0 / samplingFreq;
    return 1.0;
}

// Stops at the first error, so settings made before it stay on the wave.
int setSignalScaling(waveHndl wave, float fs, bool columnUnits) {
    if (int err = setDimScaling(wave, 0, 1.0 / static_cast<double>(fs), 0.0)) return err;
    if (int err = setUnits(wave, 0, "s")) return err;
    if (columnUnits)
        if (int err = setUnits(wave, 1, "ch")) return err;
    return setUnits(wave, -1, "Pa");
}

}  // namespace orvo
