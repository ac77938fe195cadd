// The model populations: neuron counts, label ranges and their shifts, the
// labels of IPD- and ILD-tuned neurons and their tuning curves. Plain
// functions over raw arrays, shared by Orvo_NeuronsIPD and Orvo_NeuronsILD.
//
// Labels are in cycles (IPD) or dB (ILD). An IPD neuron has a half-maximum
// label H (the IPD where its curve rises through 0.5 on the lower side) and a
// maximum label M = H + a, with a the curve's lower half-width.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvo::neural {

// `/Q[=number:Quiet]`: on for /Q alone, else when Quiet truncated is not 0
// (NaN is off).
inline bool quietOn(int encountered, int paramSet, double v) {
    return encountered && (!paramSet || (!std::isnan(v) && std::trunc(v) != 0));
}

inline constexpr int64_t kMinNeurons = 5;
inline constexpr int64_t kMaxNeurons = 9999;
inline constexpr int64_t kDefaultNeurons = 501;

// A count of neurons or bins: truncated, raised by one when even, limited to
// 5..9999, all in double before the conversion; NaN gives 501.
int64_t oddCount(double value);

// The bin count of the second /N value: a value of at least 1 is a count; a
// value below 1 is a bin width over the label range [lo, hi]
// (ceil((hi - lo)/value)); either way made odd and limited as oddCount. A
// missing or NaN value, or a width that yields no number, gives 501.
int64_t binCount(bool given, double value, double lo, double hi);

// The label shift a range is reported with: round(1e4 (lo + hi)/(hi - lo))/1e4.
double reportedLabelShift(double lo, double hi);

// /SL=s: s limited to -2..2 (NaN passes). A finite s other than 0 moves the
// range to hi (1 + s), lo (1 - s), put back in ascending order. Returns the
// limited s.
double shiftLabelRange(double s, double& lo, double& hi);

// Tuning functions of the IPD neurons.
enum class IPDCurve { LogNormal15, LogNormal20, LogNormal25, RaisedCosine3, RaisedCosine4 };

struct IPDCurveInfo {
    int shapeCode;          // 15, 20, 25 (log-normal factor x 10), or the cosine power 3, 4
    float halfWidth;        // lower half-width a, cycles
    double fullWidth;       // full width at half maximum, cycles
    bool raisedCosine;
};
IPDCurveInfo ipdCurveInfo(IPDCurve curve);

// The curve a /F text selects, case-insensitively by substrings ("ln15",
// "cos^4", "RC3", ...); null or shorter than 2 characters: log-normal 2.0.
IPDCurve selectIPDCurve(const char* text);

// Fills H (and M when not null) for N neurons evenly spaced over [lo, hi]:
// with maxKind the range holds maximum labels, else half-maximum labels.
// Values within a quarter step of 0 snap to 0. labelStep receives the step;
// zeroIndex the neuron whose half-maximum label snapped to 0, or -1.
int get_IPD_NeuronLabels(bool maxKind, float halfWidth, double lo, double hi, float* maxLabels,
                         float* halfMaxLabels, int64_t N, float* labelStep, int64_t* zeroIndex);

// Column i of the IPD curve array (numBins x N): the curve of neuron i on the
// axis from -R in steps of R/((numBins - 1)/2). Raised cosine of power 3 or 4
// (0 outside one cycle about the label unless extraCycles); log-normal of
// shape code 15, 20 or 25 (any other code leaves the column as it is).
int IPDcurves_RaisedCosine(int64_t i, double R, const float* halfMaxLabels, float* curves, int64_t numBins,
                           bool extraCycles, int power);
int IPDcurves_LogNormal(int64_t i, double R, const float* halfMaxLabels, float* curves, int64_t numBins,
                        bool extraCycles, int shapeCode);

// ILD labels: N values from lo in steps of (hi - lo)/(N - 1) (single
// precision), those within a quarter step of 0 snapped to 0. zeroIndex: the
// snapped neuron, or -1.
int get_ILD_NeuronLabels(double lo, double hi, float* labels, int64_t N, float* labelStep, int64_t* zeroIndex);

// The rescaling constant of the ILD sigmoids: 1/(1 + exp(-Lmax/w)).
float ildRescaling(double Lmax, double w);

// Column i of the ILD curve array: sigmoids of width w rising through their
// label, on the axis from -Rc in steps of 2 Rc/(numBins - 1); rescaled by k
// when k > 0, times ceiling, limited to 0..ceiling, non-finite values 0.
int ILDcurves_Sigmoidal(int64_t i, double Rc, const float* labels, float* curves, int64_t numBins, double w,
                        float ceiling, float k);

}  // namespace orvo::neural
