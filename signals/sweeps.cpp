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
    parallelFor((g + kBlock - 1) / kBlock, [&](int64_t b) {
        const int64_t end = std::min(g, (b + 1) * kBlock);
        for (int64_t n = b * kBlock; n < end; ++n) {
            const double t = static_cast<double>(n) / fs;
            double v = 0;
            switch (s.type) {
            case SweepType::Exponential:
                v = A * std::sin(kTwoPi * s.f1 / rate * std::expm1(t * rate));
                break;
            case SweepType::Linear: v = A * std::sin(kTwoPi * (s.f1 * t + k * t * t / 2)); break;
            case SweepType::LinearPink:
                v = std::min(A, A * s.reference / (s.f1 + k * t)) * std::sin(kTwoPi * (s.f1 * t + k * t * t / 2));
                break;
            }
            x[n] = static_cast<float>(v);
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
