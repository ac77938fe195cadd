// Statistics kernels shared by the statistics operations, the cue statistics
// and the neural model: descriptive statistics (plain and weighted),
// quartiles with median, mode and absolute deviations (plain and weighted),
// a histogram with mode and anti-mode, finite-value tests, extreme-value
// searches and in-place normalisations.
//
// Conventions for every kernel here:
// - Inputs are plain arrays fetched from waves. Matrices are column-major:
//   column j of a matrix with R rows starts at element j*R.
// - A finite value is neither NaN nor +-infinity.
// - No kernel reports an error: empty or all-NaN input gives NaN (or, where
//   a kernel says so, 0 or an untouched output) and the count 0; callers
//   read these as missing statistics.
// - Every kernel is reentrant, keeps no state, allocates only its own scratch
//   and may run concurrently with any other on disjoint outputs.
#pragma once

#include <cmath>
#include <cstdint>

namespace orvo {

// One slice of a column-major matrix with `rows` rows and `cols` columns.
// The rows a slice selects are always the half-open range first <= r < end.
//   column mode (rowMode false): column `index`, rows first .. end-1 of it
//     (both clamped to the column);
//   row mode (rowMode true): row `index` across all `cols` columns, elements
//     index + k*rows, k = 0 .. cols-1, computed when first <= index < end;
//     any other row, or a row outside the matrix, gets the row-mode guard:
//     NaN for every statistic the kernel produces and the count -1.
struct StatsSlice {
    int64_t rows = 0;
    int64_t cols = 1;
    int64_t index = 0;
    int64_t first = 0;
    int64_t end = 0;   // excluded
    bool rowMode = false;
};

// Column mode over rows first .. end-1 of column `column`.
inline StatsSlice columnSlice(int64_t rows, int64_t column, int64_t first, int64_t end) {
    return StatsSlice{rows, column + 1, column, first, end, false};
}
// Row mode over row `row` across `cols` columns, computed when first <= row
// <= last (a range given by its last row, as the operations' point ranges
// are: the slice holds end = last + 1).
inline StatsSlice rowSlice(int64_t rows, int64_t cols, int64_t row, int64_t first, int64_t last) {
    return StatsSlice{rows, cols, row, first, last + 1, true};
}
// The whole of a plain array of n values, as column 0 of an n-row matrix.
inline StatsSlice wholeSlice(int64_t n) { return StatsSlice{n, 1, 0, 0, n, false}; }

// ---------------------------------------------------------------------------
// Descriptive statistics.

// Weighted running mean and sum of squared deviations by West's update,
// in double: W' = W + w, r = (v - mean)*w/W', S += W*(v - mean)*r,
// mean += r, W = W'. The caller decides which pairs count; negative weights
// are taken as they come. Visiting order matters to the last bits only.
//
//     WeightedMoments m;
//     for (int64_t i = 0; i < n; ++i) if (counts(v[i], w[i])) m.add(v[i], w[i]);
//     float mean = float(m.mean), sd = float(m.sampleSD());
struct WeightedMoments {
    double W = 0;      // sum of the weights
    double mean = 0;   // 0 while nothing was added
    double S = 0;      // weighted sum of squared deviations from the mean
    int64_t n = 0;     // pairs added

    void add(double v, double w) {
        const double Wn = W + w;
        const double d = v - mean;
        const double r = d * w / Wn;
        S += W * d * r;
        mean += r;
        W = Wn;
        ++n;
    }
    // S/W: the population form.
    double variance() const { return S / W; }
    // n/(n - 1) * S/W: the sample form for frequency-like weights.
    double sampleVariance() const { return double(n) / double(n - 1) * S / W; }
    double sampleSD() const { return std::sqrt(sampleVariance()); }
};

// What WaveStats and WaveStats_Weighted write. Statistics not asked for are
// left as they were. n is the count of counted values (pairs), -1 from the
// row-mode guard.
struct DescriptiveStats {
    float mean = 0;
    float sd = 0;        // population form (divisor n, or the weight sum)
    float rms = 0;
    float skew = 0;
    float kurt = 0;      // excess kurtosis (normal distribution 0)
    int64_t n = 0;
    double weightSum = 0;  // weighted kernel only
};

// values: the matrix the slice addresses. A value is counted when it is
// finite and lo < v < hi (values equal to a limit are excluded). Sums of v
// and v^2 run in double; mean = sum/n, sd = sqrt(sum2/n - mean^2) (a
// negative difference left by rounding counts as 0), rms = sqrt(sum2/n),
// all stored as float, NaN when n = 0. Skewness and kurtosis are means of
// z^3 and z^4 - 3, z = (v - mean)/sd formed and raised in single precision
// and summed in double; the skewness sum is rounded to single precision
// before the division by n. Writes mean, sd, rms, n, and skew, kurt when asked.
void WaveStats(const float* values, StatsSlice slice, double lo, double hi,
               bool getSkew, bool getKurt, DescriptiveStats* out);

// WaveStats (weights null) or WaveStats_Weighted of up to kWaveStatsGroup
// sets at once, out[j] bit for bit what they give for set j: its n values
// first[j][i * stride], i = 0 .. n - 1, in that order, with the weights
// weights[j][i * stride]. With AVX2 four sets share a vector (each lane does
// the scalar arithmetic, no fused multiply-adds); four contiguous sets
// (stride 1) are read four values at a time and transposed, sets side by
// side (first[j] = first[0] + j) four at a time.
constexpr int kWaveStatsGroup = 16;
void WaveStatsGroup(const float* const* first, const float* const* weights, int64_t stride, int64_t n, int sets,
                    double lo, double hi, bool getRMS, bool getSkew, bool getKurt, DescriptiveStats* out);

// values, weights: two matrices of the same layout; weight k belongs to value
// k. A pair counts when v is finite and lo < v < hi, and w is not NaN and
// w > 0. West's running update in double: W' = W + w, r = (v - mean)*w/W',
// S += W*(v - mean)*r, mean += r, W = W'. mean (0 when nothing counted),
// sd = sqrt(S/W), n, weightSum = W; with getRMS rms = sqrt(sum(w*v^2)/W);
// skewness and kurtosis are the weighted means sum(w*z^3)/W and
// sum(w*z^4)/W - 3 with z as in WaveStats (terms in single precision, the
// skewness sum rounded to single). The row-mode guard leaves weightSum
// untouched.
void WaveStats_Weighted(const float* values, const float* weights, StatsSlice slice, double lo,
                        double hi, bool getRMS, bool getSkew, bool getKurt, DescriptiveStats* out);

// Weighted mean and sample standard deviation of count values, visited from
// the last to the first; a pair counts when the value is finite and the
// weight finite and at least 0.01. sd = sqrt(n/(n - 1) * S/W), the root in
// single precision. No counted pair: mean 0, sd NaN; one pair: sd NaN.
void WaveStats_prior_mean_stdev(const float* values, const float* weights, int64_t count,
                                double* mean, double* sd);

// ---------------------------------------------------------------------------
// Quartiles.

// In and out of Quartiles and Quartiles_Weighted. On entry `median` is the
// centre of the absolute deviations (absDev); outputs are written only when
// at least 3 values take part, so callers preset what they want to read
// otherwise. n is the count used, -1 from the row-mode guard.
struct QuartileStats {
    float q1 = 0;
    float median = 0;
    float q3 = 0;
    float mode = 0;
    int64_t n = 0;
};

// Return values of the quartile kernels.
constexpr int kQuartilesDone = 0;
constexpr int kQuartilesTooFew = 1;   // fewer than 3 values: nothing written
constexpr int kQuartilesGuard = -1;   // row-mode guard: NaN and n = -1 written

// Gathers the slice's values that are not NaN (infinities take part); with
// absDev each is replaced by |v - c|, c = io->median on entry (a deviation
// that is NaN, an infinity about an infinite c, orders last). For m values
// in ascending order: median the element (m-1)/2 (odd m) or the mean of
// elements m/2-1 and m/2 in single precision (even m); q1 = element
// floor(0.25 m), q3 = element floor(0.75 m), no interpolation; n = m.
// With getMode: B = min(floor(m/10), maxBins) bins of width (q3 - q1)/B, the
// first centred on q1; the mode is the centre of the fullest bin, the lowest
// of equally full ones (the first reached over the sorted values). NaN when
// B < 1, q3 = q1 or the width is not finite.
int Quartiles(const float* values, StatsSlice slice, QuartileStats* io, bool getMode,
              int64_t maxBins, bool absDev);

// Pairs in which neither value nor weight is NaN take part (zero and
// negative weights too). Sorted by value, W = sum of weights in single
// precision; walking the sorted pairs with a single-precision running
// weight, q1, median and q3 are the values at which it first reaches
// 0.25 W, 0.5 W and 0.75 W; for even m the median is the mean of that value
// and the next sorted one (that value alone when it is the last). An output
// whose threshold is never reached keeps its content. The mode is that of
// a weighted Histogram of the pairs in slice order, B as above, the first
// bin centred on the weighted q1.
int Quartiles_Weighted(const float* values, const float* weights, StatsSlice slice,
                       QuartileStats* io, bool getMode, int64_t maxBins, bool absDev);

// ---------------------------------------------------------------------------
// Histogram.

// The fullest and emptiest bins of a Histogram call.
struct HistogramPeaks {
    float maxCount = 0;    // -inf when nothing was binned
    float maxCentre = 0;   // centre of the bin that first reached maxCount; NaN when nothing was binned
    float minCount = 0;    // +inf when numBins <= 0
    float minCentre = 0;   // centre of the first bin holding minCount; NaN when numBins <= 0
};

// values[first .. end-1], weights the same indices (null: every weight 1; a
// NaN weight counts 0). Bin k (0 <= k < numBins) is centred at
// firstCentre + k*width and collects the values whose q = (v - c0)/width,
// formed in single precision, rounds (halves away from zero) to k: q in
// [k - 0.5, k + 0.5), bin 0 only from just above -0.5. NaN values and
// quotients, and values outside the bins, are skipped. bins: numBins floats
// that are added to, or null for internal cleared scratch. With normalise
// every bin is divided by the maximum count (when that is finite and not
// 0). Returns 0.
int Histogram(const float* values, const float* weights, int64_t first, int64_t end,
              float firstCentre, float width, int64_t numBins, float* bins, bool normalise,
              HistogramPeaks* peaks);

// ---------------------------------------------------------------------------
// Finite-value tests: 0 when more than k of the first n values are finite,
// else 1.

int checkNumFiniteVals(const float* values, int64_t k, int64_t n);
int checkNumFiniteValsD(const double* values, int64_t k, int64_t n);

// ---------------------------------------------------------------------------
// Extreme values over values[0 .. count-1]. Values that are not finite are
// skipped; ties keep the first (lowest) index. With no finite value (or
// count <= 0) the value outputs are NaN, the index outputs as noted, and the
// routines with a return code return 1 (0 otherwise).

float max_f(const float* values, int64_t count);    // NaN when none
float min_f(const float* values, int64_t count);
double max_d(const double* values, int64_t count);
double min_d(const double* values, int64_t count);

int maxInd_f(const float* values, int64_t count, float* value, int64_t* index);  // index 0 when none
int minInd_f(const float* values, int64_t count, float* value, int64_t* index);  // index -1 when none
int maxInd_d(const double* values, int64_t count, double* value, int64_t* index);
int minInd_d(const double* values, int64_t count, double* value, int64_t* index);

// Largest and smallest magnitude |v|.
int maxMag_f(const float* values, int64_t count, float* value);
int minMag_f(const float* values, int64_t count, float* value);
int maxMag_d(const double* values, int64_t count, double* value);
int minMag_d(const double* values, int64_t count, double* value);

int maxMagInd_f(const float* values, int64_t count, float* value, int64_t* index);  // index -1 when none
int minMagInd_f(const float* values, int64_t count, float* value, int64_t* index);
int maxMagInd_d(const double* values, int64_t count, double* value, int64_t* index);
int minMagInd_d(const double* values, int64_t count, double* value, int64_t* index);

// Largest / smallest finite value among the strided elements 0, s, 2s, ...
// (n of them); 0 when there is none or n*s <= 0.
float max_value_f(const float* values, int64_t n, int64_t s);
float min_value_f(const float* values, int64_t n, int64_t s);

// ---------------------------------------------------------------------------
// In-place normalisations of the n strided elements 0, s, 2s, ... (s >= 1).

// Each finite element v becomes v/(hi - lo) - lo/(hi - lo), no clamping;
// other elements untouched. Nothing changes when hi - lo is 0 or not finite.
void Normalize_MinMax_f(float* values, int64_t n, int64_t s, float lo, float hi);
// lo and hi from min_value_f and max_value_f; each finite element becomes
// v/(hi - lo) - lo/(hi - lo) clamped to 0..1, others untouched. When all
// finite elements are equal (hi = lo) they become 0.
void Normalize_01_f(float* values, int64_t n, int64_t s);
// m from max_value_f; every element becomes min(1, v/m): NaN stays NaN,
// +inf becomes 1, -inf stays -inf. Nothing changes when m <= 0 (no positive
// maximum to scale by).
void Normalize_max1_f(float* values, int64_t n, int64_t s);

}  // namespace orvo
