// The steps every signal operation takes the same way: the sample rate, the
// length flags, the level, ramps and buffers, seeds, the Hann ramps, and
// adding the new signal to an existing wave (/SUM). Each reader returns 0 or
// the code the execute routine returns at once; kRefusedAfterAlert means an
// alert was shown and the operation returns 0 with nothing made.
//
// Every number from a flag is tested for being finite before it becomes a
// sample count: NaN and infinite ramp and buffer times count as not given,
// NaN and infinite lengths and sample rates are refused.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/operation_frame.h"

namespace orvo {

// A reader that has shown an alert and wants the operation to end with 0.
inline constexpr int kRefusedAfterAlert = -1;

// The longest signal the operations make, in samples (buffers included).
inline constexpr int64_t kMaxSignalSamples = 500000000;

// The operation's name, the title of its alerts ("<name> Warning") and the
// prefix of its notices.
struct SignalOp {
    const char* name;         // "Orvo_SignalGaussian"
    const char* alertTitle;   // "Orvo_SignalGaussian Warning"
};

// The sample rate as a 32-bit float: ORVO_SAMPLE_RATE_TOO_LOW unless it is
// finite and at least 1000 Hz.
int getSampleRate(double sampleRate, float& fs);

// One length flag as the record holds it.
struct LengthFlag {
    int encountered;
    int paramSet;
    double value;
};

// The length g in samples from /ROWS, /PNTS, /SEC, /MS (numRows, numPnts
// truncated, trunc(sec * fs), trunc(ms * 0.001 * fs), in 32-bit floats); the
// last given in that order wins, after the alert naming the conflict. seconds
// receives the duration the flag states (sec, or ms / 1000, or g / fs for
// /ROWS and /PNTS). None given: ORVO_NO_LENGTH. A length that is not a count
// of 3 .. kMaxSignalSamples: the alert, kRefusedAfterAlert.
int getSignalLength(const SignalOp& op, float fs, LengthFlag rows, LengthFlag pnts, LengthFlag sec,
                    LengthFlag ms, int64_t& g, double& seconds);

// getSignalLength from a record with the /ROWS, /PNTS, /SEC and /MS flags.
template <class Params>
int readSignalLength(const SignalOp& op, float fs, const Params* p, int64_t& g, double& seconds) {
    return getSignalLength(op, fs, {p->ROWSFlagEncountered, p->ROWSFlagParamsSet[0], p->numRows},
                           {p->PNTSFlagEncountered, p->PNTSFlagParamsSet[0], p->numPnts},
                           {p->SECFlagEncountered, p->SECFlagParamsSet[0], p->length_sec},
                           {p->MSFlagEncountered, p->MSFlagParamsSet[0], p->length_ms}, g, seconds);
}

// The RMS level in Pa from /DB (re 20 uPa) or /PA (wins, with a notice).
// found is false when neither gives a finite value; the caller decides
// whether that is ORVO_NO_LEVEL.
void getSignalLevel(const char* name, LengthFlag dB, LengthFlag pa, float& rms, bool& found);

// getSignalLevel from a record with the /DB and /PA flags.
template <class Params>
void readSignalLevel(const char* name, const Params* p, float& rms, bool& found) {
    getSignalLevel(name, {p->DBFlagEncountered, p->DBFlagParamsSet[0], p->RMS_dB},
                   {p->PAFlagEncountered, p->PAFlagParamsSet[0], p->RMS_Pa}, rms, found);
}

// A time in ms as a sample count, trunc(ms * 0.001 * fs + round), at least 0;
// not finite or not given: 0. round is 0.5 or 0.
int64_t msToSamples(double ms, float fs, double round);

// Onset and offset ramps in samples from /RAMP={on[,off]}: off defaults to on;
// each is at most trunc(g / 2), with the notice formatted from
// "<prefix> Onset and/or Offset ramp shortened ..." when one was longer.
void getSignalRamps(const char* noticePrefix, int encountered, const int paramsSet[2], double onMs, double offMs,
                    float fs, int64_t g, double round, int64_t& on, int64_t& off);

// Front and back buffers in samples from /BUFF={front[,back]}: back defaults
// to front.
void getSignalBuffers(int encountered, const int paramsSet[2], double frontMs, double backMs, float fs,
                      double round, int64_t& front, int64_t& back);

// A seed from /NS: positive values truncated, 0, NaN or absent a fresh random
// seed (trunc(r / 2) of a 31-bit system random value, drawn again while it is
// 0, so the seed reported always reproduces the noise), negative -1
// (unseeded). Seeds are limited to 2^53 so they pass through a double.
int64_t getSignalSeed(int given, double value);

// The Hann onset and offset ramps on x (g samples): x[n] *= 0.5 (1 -
// cos(pi n / on)) for n < on, and the mirror image over the last off samples.
void applySignalRamps(float* x, int64_t g, int64_t on, int64_t off);

// /SUM: the existing wave the new signal is added to, read aside before the
// destination is replaced.
struct SumTarget {
    bool active = false;         // an existing wave was found
    int64_t rows = 0;
    int64_t columns = 1;
    std::vector<float> samples;  // rows x columns, column-major
};

// With /SUM on and a caller-named destination that exists: the wave must be
// 32-bit float (ORVO_NEED_FP32) with `columns` columns (else the alert
// `columnsAlert`, kRefusedAfterAlert); its samples are copied aside. Nothing
// is made or changed here.
int prepareSum(const SignalOp& op, bool sumOn, const DestWave& dest, int64_t columns, const char* columnsAlert,
               SumTarget& sum);

// Rows of the output: the signal's own, or the existing wave's when longer.
inline int64_t summedRows(const SumTarget& sum, int64_t rows) {
    return sum.active && sum.rows > rows ? sum.rows : rows;
}

// Adds the existing samples into the output (outRows rows, sum.columns
// columns, outRows >= sum.rows).
void finishSum(const SumTarget& sum, float* out, int64_t outRows);

// The row delta of the sequence operations' /FS[=samplingFreq]: 1 /
// samplingFreq when it is finite, normal and above 1; else 1.
double sequenceDelta(int encountered, int paramSet, double samplingFreq);

// Sets x scaling (0, 1/fs, "s"), column units "ch" when columnUnits, and data
// units "Pa" on a signal wave.
int setSignalScaling(waveHndl wave, float fs, bool columnUnits);

}  // namespace orvo
