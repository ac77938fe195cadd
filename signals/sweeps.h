// Sine sweeps shared by Orvo_SignalSweep and Orvo_SignalBinaural.
#pragma once

#include <cstdint>

namespace orvo {

enum class SweepType { Exponential = 0, Linear = 1, LinearPink = 2 };

// The type a text names: exponential when it is shorter than two characters,
// names a logarithm or an exponential ("log", "ln", "exp" ...), or names
// nothing linear; otherwise linear, with a 1/f amplitude when it also holds
// "1/f", "1f" or "pink". Case is ignored.
SweepType parseSweepType(const char* text);

// The reference frequency of a 1/f amplitude: max(lowHz, min(f1, f2)), at most
// 2000 Hz and at most max(f1, f2) / 2.
double sweepReference(double lowHz, double f1, double f2);

struct SweepSpec {
    SweepType type = SweepType::Exponential;
    double f1 = 20, f2 = 20000;   // Hz
    double T = 1;                 // duration in seconds
    double fs = 48000;            // Hz
    double peak = 1;              // amplitude A
    double reference = 1;         // Fref of the 1/f amplitude
};

// x[n], t = n / fs, n = 0 .. g - 1:
//   exponential  A sin(2 pi f1 T / ln(f2/f1) (e^(t ln(f2/f1) / T) - 1))
//   linear       A sin(2 pi (f1 t + k t^2 / 2)), k = (f2 - f1) / T
//   linear 1/f   min(A, A Fref / (f1 + k t)) sin(2 pi (f1 t + k t^2 / 2))
// The phase is formed in double precision (a 10 s sweep's phase reaches
// 1e5 radians, where a float is off by a hundredth of a radian), the
// sample is stored as a float. Blocks of samples run in parallel.
void getSweep(const SweepSpec& spec, float* x, int64_t g);

// The inverse filter of an exponential sweep: the sweep (ramps included)
// reversed in time, sample n divided by e^(t_n ln(f2/f1) / T).
void getSweepInverse(const SweepSpec& spec, const float* sweep, float* inverse, int64_t g);

}  // namespace orvo
