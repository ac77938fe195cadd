#include "signals/sweeps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "numeric/parallel.h"

namespace orvo {

SweepType parseSweepType(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* word) { return s.find(word) != std::string::npos; };
    if (s.size() < 2 || has("log") || has("ln") || has("exp")) return SweepType::Exponential;
    if (!has("lin")) return SweepType::Exponential;
    if (has("1/f") || has("1f") || has("pink")) return SweepType::LinearPink;
    return SweepType::Linear;
}

double sweepReference(double lowHz, double f1, double f2) {
    double r = std::max(lowHz, std::min(f1, f2));
    r = std::min(r, 2000.0);
    return std::min(r, std::max(f1, f2) / 2.0);
}

namespace {
constexpr int64_t kBlock = 16384;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

void getSweep(const SweepSpec& s, float* x, int64_t g) {
    const double A = s.peak, T = s.T, fs = s.fs;
    const double rate = std::log(s.f2 / s.f1) / T;   // exponential: ln(f2/f1) / T
    const double k = (s.f2 - s.f1) / T;              // linear: Hz per second
    const double growthStep = std::exp(rate / fs);
    parallelFor((g + kBlock - 1) / kBlock, [&](int64_t b) {
        const int64_t end = std::min(g, (b + 1) * kBlock);
        // e^(t rate) from the block's first row on by one factor per row: the
        // relative rounding stays below 1e-11 over a block.
        double growth = std::exp(static_cast<double>(b * kBlock) / fs * rate);
        for (int64_t n = b * kBlock; n < end; ++n, growth *= growthStep) {
            const double t = static_cast<double>(n) / fs;
            // The phase in cycles, its whole cycles dropped in double
            // precision; the sine of what is left needs only a float.
            double cycles = 0, amplitude = A;
            if (s.type == SweepType::Exponential) {
                cycles = s.f1 / rate * (growth - 1.0);
            } else {
                cycles = s.f1 * t + k * t * t / 2;
                if (s.type == SweepType::LinearPink) amplitude = std::min(A, A * s.reference / (s.f1 + k * t));
            }
            x[n] = static_cast<float>(amplitude *
                                      std::sin(static_cast<float>(kTwoPi * (cycles - std::floor(cycles)))));
        }
    });
}

void getSweepInverse(const SweepSpec& s, const float* sweep, float* inverse, int64_t g) {
    const double rate = std::log(s.f2 / s.f1) / s.T;
    parallelFor((g + kBlock - 1) / kBlock, [&](int64_t b) {
        const int64_t end = std::min(g, (b + 1) * kBlock);
        for (int64_t n = b * kBlock; n < end; ++n) {
            const double t = static_cast<double>(n) / s.fs;
            inverse[n] = static_cast<float>(sweep[g - 1 - n] / std::exp(t * rate));
        }
    });
}

}  // namespace orvo
