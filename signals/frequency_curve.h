// Frequency curves of the signal operations: a values wave read per DFT bin,
// one value per bin or interpolated (linear, cubic spline over log
// frequency, quadratic) at the bin frequencies f_i = i fs / N, the
// frequencies coming from the values wave's second column, a frequency wave,
// or the values wave's own x scaling. The spectrum shapes of the noise
// operations and the interaural settings of the binaural operation all read
// their waves here.
//
// The waves are read aside when the curve is read (values, frequencies and
// units), so a destination made afterwards may replace them. A curve is
// evaluated once over all bins: the spline is built once and every
// interpolation walks the frequencies in one ascending pass.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/operation_frame.h"

namespace orvo {

enum class CurveMode { None, Slope, PerBin, Linear, Spline, Quadratic };

// The curve mode of an interpolation code as users write it: 0 one value per
// bin, 1 linear, 2 cubic spline, 4 quadratic; anything else (3, negative,
// above 4, NaN) none.
CurveMode curveModeFromCode(double code);

// How a values wave's own x scaling must cover 0 .. fs/2: its left x at or
// below 0 and its right x, offset + (rows - 1) delta, at or below fs/2
// (spectra); or its left x at or below 0 and rows delta + offset, rounded to a
// whole number, equal to fs/2 (interaural settings).
enum class XRule { EndAtMostNyquist, EndIsNyquist };

// The notices of one flag, printf formats ending in "\r".
struct CurveTexts {
    const char* freqsType;      // a frequency wave of another type (result 0)
    const char* rowsMismatch;   // %lld values rows, %lld frequency rows (10017)
    const char* xScaling;       // %f left x, %f right x[, %f fs/2] (10024)
    const char* splineXScaled;  // spline on x scaling (10024)
    const char* perBinRows;     // %lld rows, %lld N/2, %lld N: one value per bin of the wrong length (10005)
};

struct FrequencyCurve {
    CurveMode mode = CurveMode::None;
    std::vector<float> values;
    std::vector<float> freqs;    // empty: the values' own x scaling
    double x0 = 0, dx = 1;       // that scaling
    char units[MAX_UNIT_CHARS + 1] = {};   // the values wave's data units, lower-cased
};

// A curve read with result 0 and nothing made: the caller returns 0.
inline constexpr int kCurveRefusedQuietly = -2;

// Reads a values wave (32-bit float: ORVO_NEED_FP32; none: NOWAV) and its
// frequencies for `mode`, with half = N/2 bins: a values wave of exactly half
// rows is read one value per bin whatever the interpolating mode; one value
// per bin with any other row count is refused when exactRows (ORVO_DFT_FAILED
// after perBinRows) and needs at least half rows otherwise. freqs is the
// frequency wave when freqsGiven (none: NOWAV).
int readFrequencyCurve(const CurveTexts& texts, CurveMode mode, waveHndl values, bool freqsGiven, waveHndl freqs,
                       float fs, int64_t N, XRule rule, bool exactRows, FrequencyCurve& curve);

// The curve at bins 0 .. half - 1, bin i at i * binHz, into out: one value
// per bin gives values[i]; the interpolating modes clamp to the end values
// outside the frequencies given (the spline ignores knots at or below 0 Hz,
// which have no logarithm, and pairs that are not finite).
void evaluateCurve(const FrequencyCurve& curve, double binHz, int64_t half, float* out);

// ---- spectrum shapes of the noise operations ----

struct SpectrumShape {
    CurveMode mode = CurveMode::None;
    bool linearUnits = false;   // values are amplitude ratios, else dB
    double reference = 1000;    // Hz, the 1/f slope's reference
    FrequencyCurve curve;
};

// The texts of one /SP-like flag.
struct SpectrumTexts {
    const char* name;            // "Orvo_SignalGaussian", in the mode notice
    const char* unitsDB;         // %d: the values' units name dB, overridden by linear units
    const char* unitsPa;         // %d: Pa, overridden by dB units
    const char* unitsV;          // %d: V, overridden by dB units
    const char* modeAbove4;      // an interpolation mode above 4 (no shaping)
    CurveTexts curve;
};

// /SP={Spectrum[,Spectrum_units, SpectrumVals, SpectrumFreqs]}: without a
// values wave a positive Spectrum asks for a 1/f slope whose reference is
// Spectrum_units when strictly between 1 and 20000 Hz (else 1000); with one,
// Spectrum is the interpolation code and Spectrum_units truncated above 0
// means amplitude ratios. paramsSet are the flag's four indicators.
int readSpectrumShape(const SpectrumTexts& texts, int encountered, const int paramsSet[4], double spectrum,
                      double units, waveHndl values, waveHndl freqs, float fs, int64_t N, SpectrumShape& shape);

// Multiplies magnitudes mag[0 .. half - 1] by the shape: the 1/f slope and
// one value per bin over bins 1 .. half - 1, the interpolating modes over
// every bin; dB values become ratios with 10^(v / 20) after interpolation.
void applySpectrumShape(const SpectrumShape& shape, double binHz, int64_t half, float* mag);

// High- and low-pass slopes: bins below a high-pass corner above 1 Hz times
// (f / corner)^order, bins above the low-pass corner times (corner / f)^order;
// an order of 0 removes those bins.
struct SpectrumSlopes {
    double highHz = 0;
    int highOrder = 2;
    double lowHz = 0;   // fs / 2 when not given
    int lowOrder = 2;
};
void applySpectrumSlopes(const SpectrumSlopes& slopes, double binHz, int64_t half, float* mag);

// /HP={highHz[,order]} and /LP={lowHz[,order]}: the high-pass corner at least
// 0 (NaN 0), the low-pass corner at most fs/2 (NaN or above: fs/2), orders
// truncated and clamped to 0 .. 20 (NaN 2). A high-pass corner above the
// low-pass corner: the notice "<name>: high-pass frequency ... " and
// ORVO_FREQUENCY_RANGE.
int readSpectrumSlopes(const char* name, int hpEncountered, const int hpSet[2], double highHz, double highOrder,
                       int lpEncountered, const int lpSet[2], double lowHz, double lowOrder, float fs,
                       SpectrumSlopes& slopes);

}  // namespace orvo
