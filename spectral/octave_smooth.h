// Fractional-octave smoothing of one column: every point i, at frequency
// f_i = x0 + i * delta, becomes the mean of the points whose frequencies lie
// in f_i / c .. c * f_i, c = 10^(3.0103 / (10 b)) (about 2^(1/b)), so a band
// spans 2/b octaves. Band ends are rounded to points (halves away from zero)
// and kept inside the column; a band that holds no point takes the value of
// the point below its lower end.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo {

// Working arrays of one thread, kept between columns and frames: running
// sums as two doubles per point (so that a band far above much larger
// values keeps its own digits), and running counts of NaN, +inf and -inf.
struct OctaveSmoothScratch {
    std::vector<double> sumHi, sumLo;
    std::vector<int64_t> nan, posInf, negInf;
    std::vector<float> copy;   // the column as it came in, when smoothed in place
};

// The band factor c for denominator b.
double getOctaveBandFactor(double denominator);

// Smooths n values of v into out (out may be v: every mean is formed from
// the values as they came in). Cost O(n) whatever the band width. Returns 0,
// or 1 when the scratch cannot be had (out then untouched).
int doOctaveSmooth(const float* v, float* out, int64_t n, double bandFactor, double x0, double delta,
                   OctaveSmoothScratch& scratch);

}  // namespace orvo
