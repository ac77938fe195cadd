/*
 * Sizes a neuron population, places its labels and computes its tuning curves. Counts and range
 * come first, because the label functions space N neurons over the range and the curve functions
 * read the finished labels. A curve call writes only inside column i, numBins consecutive floats.
 * Calls share no state; everything passes through arguments.
 */
#include "neural/neuron_populations.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

namespace orvo::neural {

int64_t oddCount(double value) {
    double v = std::trunc(value);
    if (std::isnan(v)) return kDefaultNeurons;
    // Limiting before the cast keeps infinite or huge values from overflowing the integer. The
    // lower bound is 4 because the next step raises it to 5.
    v = std::clamp(v, double(kMinNeurons - 1), double(kMaxNeurons));
    auto n = static_cast<int64_t>(v);
    if (n % 2 == 0) ++n;
    return std::clamp(n, kMinNeurons, kMaxNeurons);
}

int64_t binCount(bool given, double value, double lo, double hi) {
    if (!given || std::isnan(value)) return kDefaultNeurons;
    // Over -1..1 a value of 0.25 is a width: 2 / 0.25 = 8 bins, made 9. A width of 0 gives
    // infinity and so 9999 bins.
    if (value >= 1) return oddCount(value);
    // A width: the count is NaN for a NaN range or 0/0, and the default then.
    return oddCount(std::ceil((hi - lo) / value));
}

// Gives back the shift applied to a range symmetric about 0: -0.5..0.5 shifted by 0.5 is
// -0.25..0.75, and 0.5 / 1 = 0.5.
double reportedLabelShift(double lo, double hi) {
    return std::round(10000.0 * (lo + hi) / (hi - lo)) / 10000.0;
}

double shiftLabelRange(double s, double& lo, double& hi) {
    if (!std::isnan(s)) s = std::clamp(s, -2.0, 2.0);
    if (std::isfinite(s) && s != 0) {
        hi = hi * (1 + s);
        lo = lo * (1 - s);
        // The ends can cross: 0.2..0.6 with s = -1 gives hi = 0 and lo = 0.4.
        if (lo > hi) std::swap(lo, hi);
    }
    return s;
}

IPDCurveInfo ipdCurveInfo(IPDCurve curve) {
    switch (curve) {
    case IPDCurve::LogNormal15: return {15, 0.21297432f, 0.5839765071868896, false};
    case IPDCurve::LogNormal20: return {20, 0.17025132f, 0.42840445041656494, false};
    case IPDCurve::LogNormal25: return {25, 0.14162274f, 0.3392116129398346, false};
    case IPDCurve::RaisedCosine3: return {3, 0.15007557f, 0.30015113949775696, true};
    case IPDCurve::RaisedCosine4: return {4, 0.13060027f, 0.26120054721832275, true};
    }
    return {20, 0.17025132f, 0.42840445041656494, false};
}

IPDCurve selectIPDCurve(const char* text) {
    if (!text) return IPDCurve::LogNormal20;
    std::string t(text);
    if (t.size() < 2) return IPDCurve::LogNormal20;
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    // Text naming neither family counts as log-normal, and a logarithm match wins over a cosine
    // one.
    const bool logNormal = has("log") || has("ln") || !(has("cos") || has("rc"));
    if (logNormal) {
        if (has("1.5") || has("15")) return IPDCurve::LogNormal15;
        if (has("2.0") || has("20")) return IPDCurve::LogNormal20;
        if (has("2.5") || has("25")) return IPDCurve::LogNormal25;
        return IPDCurve::LogNormal20;
    }
    if (has("4")) return IPDCurve::RaisedCosine4;
    if (has("3")) return IPDCurve::RaisedCosine3;
    return IPDCurve::RaisedCosine4;
}

int get_IPD_NeuronLabels(bool maxKind, float halfWidth, double lo, double hi, float* maxLabels,
                         float* halfMaxLabels, int64_t N, float* labelStep, int64_t* zeroIndex) {
    const float delta = static_cast<float>((hi - lo) / double(N - 1));
    // Labels lie a full step apart, so at most one falls within a quarter step of 0. N must be at
    // least 2, or the step divides by zero.
    const float q = delta / 4;
    const float a = halfWidth;
    const float start = static_cast<float>(lo);
    auto nearZero = [q](float v) { return v > -q && v < q; };
    *zeroIndex = -1;
    for (int64_t i = 0; i < N; ++i) {
        const float v = start + static_cast<float>(i) * delta;
        float H, M;
        if (!maxKind) {
            // Whichever label snaps, its partner is set from a, so M stays H + a. Only a snapped
            // half-maximum sets zeroIndex.
            if (nearZero(v)) {
                H = 0, M = a, *zeroIndex = i;
            } else if (nearZero(v + a)) {
                H = -a, M = 0;
            } else {
                H = v, M = v + a;
            }
        } else {
            if (nearZero(v - a)) {
                H = 0, M = a, *zeroIndex = i;
            } else if (nearZero(v)) {
                H = -a, M = 0;
            } else {
                H = v - a, M = v;
            }
        }
        halfMaxLabels[i] = H;
        if (maxLabels) maxLabels[i] = M;
    }
    *labelStep = delta;
    return 0;
}

namespace {

// The bin IPDs of a curve column: -R, then the step added in single precision.
template <class Value>
void fillAxis(double R, int64_t numBins, float step, Value&& value) {
    float x = static_cast<float>(-R);
    for (int64_t k = 0; k < numBins; ++k) {
        value(k, x);
        x += step;
    }
}

// Integer halving puts the middle bin of an odd count at 0: R = 1 with 5 bins steps by 0.5. Fewer
// than 3 bins would divide by zero.
float axisStep(double R, int64_t numBins) {
    return static_cast<float>(R / double((numBins - 1) / 2));
}

}  // namespace

int IPDcurves_RaisedCosine(int64_t i, double R, const float* halfMaxLabels, float* curves, int64_t numBins,
                           bool extraCycles, int power) {
    // The phase puts the lower half-maximum at the label: 2 pi a.
    const double phi = power == 3 ? 0.9429526329040527 : 0.8205857276916504;
    const double twoPi = 2.0 * static_cast<double>(3.1415927410125732f);
    const float L = halfMaxLabels[i];
    float* column = curves + i * numBins;
    fillAxis(R, numBins, axisStep(R, numBins), [&](int64_t k, float x) {
        const double d = double(x) - double(L);
        // Skipped bins are not written, so the column must hold zeros beforehand.
        if (!extraCycles && !(d > -0.5 && d < 0.5)) return;
        const float c = static_cast<float>(0.5 + 0.5 * std::cos(twoPi * d - phi));
        float v = c * c * c;
        if (power != 3) v *= c;
        column[k] = v;
    });
    return 0;
}

namespace {

struct LogNormalFit {
    float h, g, c, d, e, F;
};

bool logNormalFit(int shapeCode, LogNormalFit& fit) {
    switch (shapeCode) {
    case 15: fit = {1.5f, 0.07021743f, 0.297878f, 1.8521245f, 0.8289298f, 3.6446726f}; return true;
    case 20: fit = {2.0f, 0.08265192f, 0.3426592f, 1.2863276f, 0.7301474f, 2.9653456f}; return true;
    case 25: fit = {2.5f, 0.09008513f, 0.36816484f, 1.0346717f, 0.6849052f, 2.6413603f}; return true;
    default: return false;
    }
}

// exp(-(h ln 2(x + u))^2), 0 where the logarithm has no finite value.
inline float logNormalValue(float h, double x, double u) {
    const float arg = static_cast<float>(2.0 * (x + u));
    if (!(arg > 0)) return 0;
    const float l = h * std::log(arg);
    const float v = std::exp(-(l * l));
    return std::isnan(v) ? 0.0f : v;
}

}  // namespace

int IPDcurves_LogNormal(int64_t i, double R, const float* halfMaxLabels, float* curves, int64_t numBins,
                        bool extraCycles, int shapeCode) {
    LogNormalFit f;
    if (!logNormalFit(shapeCode, f)) return 0;
    // u shifts the curve so that its lower half-maximum meets the label. For label 0 and shape 20,
    // sum is about 3.033 and u 0.330: the value at x = 0 is about 0.5, and the peak, where 2(x +
    // u) = 1, lies at 0.170.
    const float m = halfMaxLabels[i] - 0.12929294f;
    const float sum = f.d * std::exp(m / f.g) + f.e + f.F * std::exp(m / f.c);
    const double u = 1.0 / double(sum);
    float* column = curves + i * numBins;
    fillAxis(R, numBins, axisStep(R, numBins), [&](int64_t k, float x) {
        float v = logNormalValue(f.h, x, u);
        if (extraCycles) {
            // Adds copies peaking one cycle above and one and two cycles below the neuron's own
            // peak; overlapping tails sum.
            v += logNormalValue(f.h, double(x - 1.0f), u);
            v += logNormalValue(f.h, double(x + 1.0f), u);
            v += logNormalValue(f.h, double(x + 2.0f), u);
        }
        column[k] = v;
    });
    return 0;
}

int get_ILD_NeuronLabels(double lo, double hi, float* labels, int64_t N, float* labelStep, int64_t* zeroIndex) {
    const float delta = static_cast<float>((hi - lo) / double(N - 1));
    const float q = delta / 4;
    const float start = static_cast<float>(lo);
    *zeroIndex = -1;
    for (int64_t i = 0; i < N; ++i) {
        float v = start + static_cast<float>(i) * delta;
        if (v > -q && v < q) {
            v = 0;
            *zeroIndex = i;
        }
        labels[i] = v;
    }
    *labelStep = delta;
    return 0;
}

float ildRescaling(double Lmax, double w) {
    return static_cast<float>(1.0 / (1.0 + std::exp(-Lmax / w)));
}

int ILDcurves_Sigmoidal(int64_t i, double Rc, const float* labels, float* curves, int64_t numBins, double w,
                        float ceiling, float k) {
    const float step = static_cast<float>(2.0 * Rc / double(numBins - 1));
    const float L = labels[i];
    const float width = static_cast<float>(w);
    float* column = curves + i * numBins;
    fillAxis(Rc, numBins, step, [&](int64_t b, float x) {
        const float s = 1.0f / (std::exp((L - x) / width) + 1.0f);
        // Rescaling can leave 0..1, hence the limits below: with k = 0.9, s = 0.05 gives -0.038
        // and s = 0.9 gives 1.011.
        float t = k > 0 ? s * (1.0f / k) * (1.0f / k) - (1.0f - k) : s;
        t *= ceiling;
        if (t < 0) t = 0;
        if (t > ceiling) t = ceiling;
        // NaN fails both comparisons above and is caught only here, for example when width is 0
        // and x equals the label.
        column[b] = std::isfinite(t) ? t : 0.0f;
    });
    return 0;
}

}  // namespace orvo::neural
