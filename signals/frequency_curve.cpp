/*
 * Turns waves and flag values into curves over DFT bins and applies them to magnitude spectra. The
 * readers check the input and copy it into a FrequencyCurve, SpectrumShape or SpectrumSlopes;
 * evaluateCurve and the apply functions then work from those copies for bins at i * binHz. The
 * evaluating side does not repeat the checks on row counts, matching lengths and positive spacing,
 * so a curve must come from a reader that returned 0.
 */
#include "signals/frequency_curve.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "numeric/interpolation.h"
#include "numeric/parallel.h"
#include "numeric/splines.h"

namespace orvo {

// The code is truncated, so 1.9 is Linear and -0.5 is PerBin; 3 and anything outside the listed
// codes give None. Clamping first keeps the conversion to int in range.
CurveMode curveModeFromCode(double code) {
    if (!std::isfinite(code)) return CurveMode::None;
    switch (static_cast<int>(std::trunc(std::clamp(code, -1.0, 5.0)))) {
    case 0: return CurveMode::PerBin;
    case 1: return CurveMode::Linear;
    case 2: return CurveMode::Spline;
    case 4: return CurveMode::Quadratic;
    default: return CurveMode::None;
    }
}

namespace {

// These modes need a frequency for every value; the others work without.
bool interpolating(CurveMode m) {
    return m == CurveMode::Linear || m == CurveMode::Spline || m == CurveMode::Quadratic;
}

// All points of a 32- or 64-bit float wave as floats.
int readFloats(waveHndl wave, std::vector<float>& out) {
    // Counts the points of all columns, which lie one after another. Whatever is not NT_FP32 is
    // read as double, so the type has to be settled before the call.
    const CountInt n = WavePoints(wave);
    out.resize(static_cast<size_t>(n));
    if (WaveType(wave) == NT_FP32) {
        const float* p = nullptr;
        if (int err = getWaveData(wave, &p)) return err;
        std::copy(p, p + n, out.begin());
    } else {
        const double* p = nullptr;
        if (int err = getWaveData(wave, &p)) return err;
        for (CountInt i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<float>(p[i]);
    }
    return 0;
}

}  // namespace

// Frequencies come from the second column if there is one, else from the frequency wave, else from
// the x scaling of the values. The curve is reset at the start and filled step by step, so after
// an error its contents must not be used.
int readFrequencyCurve(const CurveTexts& texts, CurveMode mode, waveHndl values, bool freqsGiven, waveHndl freqs,
                       float fs, int64_t N, XRule rule, bool exactRows, FrequencyCurve& curve) {
    curve = FrequencyCurve{};
    InputWave in;
    if (int err = getInputWave(values, NT_FP32, in)) return err;
    const int64_t rows = in.rows(), half = N / 2;
    std::vector<float> all;
    if (int err = readFloats(values, all)) return err;
    // Only the first column holds values.
    curve.values.assign(all.begin(), all.begin() + rows);
    if (int err = MDGetWaveUnits(values, -1, curve.units)) return err;
    // Lower case lets readSpectrumShape find "dB" or "Pa" however the unit was typed.
    for (char* c = curve.units; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));

    // A wave of one value per bin is read so whatever the interpolation.
    if (interpolating(mode) && rows == half) mode = CurveMode::PerBin;
    // The stored mode can differ from the requested one, so callers should go on with curve.mode.
    curve.mode = mode;
    if (mode == CurveMode::PerBin) {
        // evaluateCurve copies half values without a check, so fewer rows would make it read past
        // the end. Extra rows are accepted only when exactRows is false.
        if (exactRows ? rows != half : rows < half) {
            notice(texts.perBinRows, static_cast<long long>(rows), static_cast<long long>(half),
                   static_cast<long long>(N));
            return ORVO_DFT_FAILED;
        }
        return 0;
    }
    if (!interpolating(mode)) return 0;

    if (in.dims[1] >= 2) {
        // The second column holds the frequencies.
        curve.freqs.assign(all.begin() + rows, all.begin() + 2 * rows);
    } else if (freqsGiven) {
        if (!freqs) return NOWAV;
        const int type = WaveType(freqs);
        // Checked before readFloats, which would take any other type for double.
        if (type != NT_FP32 && type != NT_FP64) {
            notice("%s", texts.freqsType);
            return kCurveRefusedQuietly;
        }
        InputWave f;
        if (int err = getInputWave(freqs, kAnyWaveType, f)) return err;
        // Values and frequencies are paired by index later, so their lengths must agree.
        if (f.rows() != rows) {
            notice(texts.rowsMismatch, static_cast<long long>(rows), static_cast<long long>(f.rows()));
            return ORVO_XVALUES_LENGTH;
        }
        std::vector<float> fv;
        if (int err = readFloats(freqs, fv)) return err;
        curve.freqs.assign(fv.begin(), fv.begin() + rows);
    } else {
        // splineCurve takes its knots from curve.freqs alone, so x scaling cannot serve it.
        if (mode == CurveMode::Spline) {
            notice("%s", texts.splineXScaled);
            return ORVO_FREQUENCY_RANGE;
        }
        curve.x0 = in.offset;
        curve.dx = in.delta;
        const double nyquist = static_cast<double>(fs) / 2.0;
        bool fits = false;
        if (rule == XRule::EndAtMostNyquist) {
            // This rule looks at the last point: 241 rows from 0 in steps of 100 Hz end at 24000,
            // which just fits at 48000 Hz.
            const double right = in.offset + static_cast<double>(rows - 1) * in.delta;
            fits = in.offset <= 0 && right <= nyquist && in.delta > 0;
            if (!fits) notice(texts.xScaling, in.offset, right);
        } else {
            // This rule looks one step past the last point: 240 rows of 100 Hz reach 24000 and
            // match the Nyquist frequency, compared after rounding. A start at or below 0 covers
            // bin 0, and a positive step keeps the division in evaluateCurve valid.
            const double right = static_cast<double>(rows) * in.delta + in.offset;
            fits = in.offset <= 0 && std::round(right) == std::round(nyquist) && in.delta > 0;
            if (!fits) notice(texts.xScaling, in.offset, right, nyquist);
        }
        if (!fits) return ORVO_FREQUENCY_RANGE;
    }
    // An empty curve is switched off, because interpolation needs at least one value.
    if (rows < 1) {
        curve.mode = CurveMode::None;
    }
    return 0;
}

namespace {

// Index-space position of frequency f in ascending X, walked forward from
// *j: p = j + fraction, clamped to 0 .. n - 1.
double walkPosition(const std::vector<float>& X, double f, int64_t& j) {
    // Because j only moves forward, successive calls must pass rising frequencies and start from j
    // = 0. For X = 100, 200, 400 and f = 300, j stops at 1 and the position is 1.5.
    const int64_t n = static_cast<int64_t>(X.size());
    if (n < 2 || !(f > X[0])) return 0;
    if (!(f < X[static_cast<size_t>(n - 1)])) return static_cast<double>(n - 1);
    while (j < n - 2 && !(f < X[static_cast<size_t>(j + 1)])) ++j;
    const double a = X[static_cast<size_t>(j)], b = X[static_cast<size_t>(j + 1)];
    // Two equal frequencies give a fraction of 0 instead of a division by zero.
    const double t = b > a ? (f - a) / (b - a) : 0.0;
    return static_cast<double>(j) + std::clamp(t, 0.0, 1.0);
}

// Y must not be empty. Positions outside the range take the end values, and the negated test sends
// NaN to the first; inside it i + 1 is a valid index. Position 1.5 in 0, 10, 20 gives 15.
float linearAt(const std::vector<float>& Y, double p) {
    const int64_t n = static_cast<int64_t>(Y.size());
    if (!(p > 0)) return Y[0];
    if (!(p < static_cast<double>(n - 1))) return Y[static_cast<size_t>(n - 1)];
    const auto i = static_cast<int64_t>(std::floor(p));
    const double t = p - static_cast<double>(i);
    return static_cast<float>(Y[static_cast<size_t>(i)] + t * (static_cast<double>(Y[static_cast<size_t>(i + 1)]) -
                                                              Y[static_cast<size_t>(i)]));
}

// Fits one natural spline through the usable knots and queries it per bin. Without a usable knot,
// or if the fit fails, all bins become NaN; a single knot gives a constant.
void splineCurve(const FrequencyCurve& c, double binHz, int64_t half, float* out) {
    // Knots on log10 f; pairs without a logarithm or a finite value drop out.
    std::vector<float> lx, ly;
    for (size_t i = 0; i < c.freqs.size(); ++i) {
        if (!(c.freqs[i] > 0) || !std::isfinite(c.freqs[i]) || !std::isfinite(c.values[i])) continue;
        lx.push_back(std::log10(c.freqs[i]));
        ly.push_back(c.values[i]);
    }
    if (lx.empty()) {
        std::fill(out, out + half, std::numeric_limits<float>::quiet_NaN());
        return;
    }
    if (lx.size() == 1) {
        std::fill(out, out + half, ly[0]);
        return;
    }
    // Knots in ascending order for the one build; queries outside them take
    // the end values.
    std::vector<size_t> order(lx.size());
    // Sorting indices instead of the logs keeps each value with its frequency, and the stable sort
    // leaves equal frequencies in the order given.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lx[a] < lx[b]; });
    std::vector<float> kx(lx.size()), ky(lx.size()), y2(lx.size());
    for (size_t i = 0; i < order.size(); ++i) {
        kx[i] = lx[order[i]];
        ky[i] = ly[order[i]];
    }
    const auto n = static_cast<int64_t>(kx.size());
    if (spline(kx.data(), ky.data(), n, kNaturalSlope, kNaturalSlope, y2.data()) != 0) {
        std::fill(out, out + half, std::numeric_limits<float>::quiet_NaN());
        return;
    }
    const float lo = kx.front(), hi = kx.back();
    constexpr int64_t kBlock = 8192;
    // The knots are only read here and each block writes its own bins, so the blocks are
    // independent.
    parallelFor((half + kBlock - 1) / kBlock, [&](int64_t b) {
        const int64_t end = std::min(half, (b + 1) * kBlock);
        for (int64_t i = b * kBlock; i < end; ++i) {
            const double f = static_cast<double>(i) * binHz;
            // Bin 0 has no logarithm and takes the lowest knot. With knots at 100 and 10000 Hz, lo
            // is 2 and hi is 4, so a bin at 50 Hz is read at 2 and nothing is extrapolated.
            const float q = f > 0 ? std::clamp(static_cast<float>(std::log10(f)), lo, hi) : lo;
            splint(-1, kx.data(), ky.data(), y2.data(), n, out + i, q, false);
        }
    });
}

}  // namespace

// Writes exactly half values. None and Slope give 1 here, so code that wants the 1/f gain must
// compute it itself, as applySpectrumShape does.
void evaluateCurve(const FrequencyCurve& c, double binHz, int64_t half, float* out) {
    switch (c.mode) {
    case CurveMode::None:
    case CurveMode::Slope: std::fill(out, out + half, 1.0f); return;
    case CurveMode::PerBin: std::copy(c.values.begin(), c.values.begin() + half, out); return;
    case CurveMode::Spline: splineCurve(c, binHz, half, out); return;
    case CurveMode::Linear:
    case CurveMode::Quadratic: break;
    }
    const int64_t n = static_cast<int64_t>(c.values.size());
    // Shared by all bins: frequencies rise with i, so the knots are passed once in total instead
    // of being searched for each bin.
    int64_t j = 0;
    for (int64_t i = 0; i < half; ++i) {
        const double f = static_cast<double>(i) * binHz;
        // With x scaling the position is direct: x0 = 0, dx = 100 and f = 250 give 2.5. The clamp
        // below makes bins beyond either end take the end value.
        double p = c.freqs.empty() ? (f - c.x0) / c.dx : walkPosition(c.freqs, f, j);
        p = std::clamp(p, 0.0, static_cast<double>(n - 1));
        out[i] = c.mode == CurveMode::Linear
                     ? linearAt(c.values, p)
                     : QuadraticInterpolation_XScaled(1, c.values.data(), n, c.values.back(), 1.0, p);
    }
}

// The parameters change meaning with the wave: a spectrum code of 1 alone selects the 1/f slope,
// but with a values wave it selects Linear. Likewise units is the slope's reference frequency in
// the first case and the linear-or-dB switch in the second.
int readSpectrumShape(const SpectrumTexts& texts, int encountered, const int paramsSet[4], double spectrum,
                      double units, waveHndl values, waveHndl freqs, float fs, int64_t N, SpectrumShape& shape) {
    shape = SpectrumShape{};
    if (!encountered) return 0;
    const bool haveUnits = paramsSet[1] != 0 && std::isfinite(units);
    if (!paramsSet[2]) {
        if (std::trunc(spectrum) > 0) {
            shape.mode = CurveMode::Slope;
            // A reference outside 1 to 20000, both ends excluded, falls back to 1000.
            shape.reference = haveUnits && units > 1 && units < 20000 ? units : 1000;
        }
        return 0;
    }
    shape.mode = curveModeFromCode(spectrum);
    if (std::isfinite(spectrum) && std::trunc(spectrum) > 4) notice("%s", texts.modeAbove4);
    shape.linearUnits = haveUnits && std::trunc(units) > 0;
    if (shape.mode == CurveMode::None) return 0;
    if (int err = readFrequencyCurve(texts.curve, shape.mode, values, paramsSet[3] != 0, freqs, fs, N,
                                     XRule::EndAtMostNyquist, true, shape.curve))
        return err;
    // The reader may have changed the mode to PerBin or None, and the apply step depends on the
    // actual one.
    shape.mode = shape.curve.mode;
    const char* u = shape.curve.units;
    // The wave's units only trigger notices when they disagree with the flag; linearUnits stays as
    // given.
    if (std::strstr(u, "db")) {
        if (shape.linearUnits) notice(texts.unitsDB, 1);
    } else if (std::strstr(u, "pa")) {
        if (!shape.linearUnits) notice(texts.unitsPa, 0);
    } else if (std::strstr(u, "v")) {
        if (!shape.linearUnits) notice(texts.unitsV, 0);
    }
    return 0;
}

void applySpectrumShape(const SpectrumShape& shape, double binHz, int64_t half, float* mag) {
    if (shape.mode == CurveMode::None || half < 1) return;
    if (shape.mode == CurveMode::Slope) {
        // Starts at bin 1, as bin 0 would divide by zero. With reference 1000 the gain is 2 at 500
        // Hz and 0.5 at 2000 Hz.
        for (int64_t i = 1; i < half; ++i)
            mag[i] = static_cast<float>(mag[i] * (shape.reference / (static_cast<double>(i) * binHz)));
        return;
    }
    std::vector<float> g(static_cast<size_t>(half));
    evaluateCurve(shape.curve, binHz, half, g.data());
    // A value per bin leaves bin 0 alone, while interpolated curves scale it too.
    const int64_t first = shape.mode == CurveMode::PerBin ? 1 : 0;
    for (int64_t i = first; i < half; ++i) {
        const double v = g[static_cast<size_t>(i)];
        mag[i] = static_cast<float>(mag[i] * (shape.linearUnits ? v : std::pow(10.0, v * 0.05)));
    }
}

// Attenuates below highHz and above lowHz by a power of the frequency ratio: highHz 200 with order
// 2 gives 0.25 at 100 Hz. Order 0 cuts to zero, and a bin exactly at a cutoff is unchanged. As
// lowHz is never negative, bin 0 cannot reach the division by f.
void applySpectrumSlopes(const SpectrumSlopes& s, double binHz, int64_t half, float* mag) {
    for (int64_t i = 0; i < half; ++i) {
        const double f = static_cast<double>(i) * binHz;
        if (s.highHz > 1 && f < s.highHz)
            mag[i] = s.highOrder == 0 ? 0.0f : static_cast<float>(mag[i] * std::pow(f / s.highHz, s.highOrder));
        if (f > s.lowHz)
            mag[i] = s.lowOrder == 0 ? 0.0f : static_cast<float>(mag[i] * std::pow(s.lowHz / f, s.lowOrder));
    }
}

namespace {
// A missing or NaN order means 2. Fractions are dropped, so 0.9 becomes 0 and thus a hard cut;
// infinity is limited to 20.
int slopeOrder(int paramSet, double order) {
    if (!paramSet || std::isnan(order)) return 2;
    return static_cast<int>(std::trunc(std::clamp(order, 0.0, 20.0)));
}
}  // namespace

int readSpectrumSlopes(const char* name, int hpEncountered, const int hpSet[2], double highHz, double highOrder,
                       int lpEncountered, const int lpSet[2], double lowHz, double lowOrder, float fs,
                       SpectrumSlopes& slopes) {
    slopes = SpectrumSlopes{};
    const double nyquist = static_cast<double>(fs) / 2.0;
    // With highHz 0 and lowHz at Nyquist neither slope acts, since the bins end below Nyquist.
    slopes.lowHz = nyquist;
    if (hpEncountered) {
        slopes.highHz = hpSet[0] && highHz > 0 && std::isfinite(highHz) ? highHz : 0.0;
        slopes.highOrder = slopeOrder(hpSet[1], highOrder);
    }
    if (lpEncountered) {
        // NaN, negative values and anything at or above Nyquist fall back to Nyquist, which turns
        // the low-pass off.
        slopes.lowHz = lpSet[0] && lowHz < nyquist && lowHz >= 0 ? lowHz : nyquist;
        slopes.lowOrder = slopeOrder(lpSet[1], lowOrder);
    }
    // Since lowHz is at most Nyquist, this also refuses a high-pass above Nyquist. Equal cutoffs
    // pass.
    if (slopes.highHz > slopes.lowHz) {
        notice("%s: high-pass frequency (%f Hz) > low-pass frequency (%f Hz)\r", name, slopes.highHz, slopes.lowHz);
        return ORVO_FREQUENCY_RANGE;
    }
    return 0;
}

}  // namespace orvo
