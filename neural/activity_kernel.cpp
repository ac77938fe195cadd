#include "neural/activity_kernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "numeric/splines.h"
#include "numeric/statistics.h"

namespace orvo::neural {

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Largest element, NaN skipped; NaN when no element is above -infinity.
float largest(const float* v, int64_t n) {
    float m = -std::numeric_limits<float>::infinity();
    for (int64_t j = 0; j < n; ++j) m = v[j] > m ? v[j] : m;
    return m == -std::numeric_limits<float>::infinity() ? kNaNf : m;
}

void scale(float* v, int64_t n, float s) {
    for (int64_t j = 0; j < n; ++j) v[j] *= s;
}

// One side's accrual entry for cue k: with a factor below 1 the entry is the
// limit and every earlier entry takes the factor (kept here, applied by
// finishAccruals); otherwise the limit once limited, else NaN.
void accrue(float* column, float* factors, int64_t k, float P, float s, int limited) {
    if (!column) return;
    if (s < 1) {
        column[k] = P;
        factors[k] = s;
    } else {
        column[k] = limited ? P : kNaNf;
        factors[k] = 1;
    }
}

}  // namespace

int limitActivities_Accruals(int64_t ch, int64_t k, float P, float ihcIndex, float* L, float* R, int64_t N,
                             AccrualColumns* acc, const float* xs, float* limitTimes, LimitFlags& f) {
    if (!L || !R) return 0;
    const float mL = largest(L, N);
    const float mR = largest(R, N);
    bool followTime;
    if (ihcIndex > 0) {
        const float M = std::isnan(mL) ? mR : std::max(mL, mR);
        const float s = P / M;
        if (M > P) {
            scale(L, N, s);
            scale(R, N, s);
        }
        if (s < 1) f.limited = f.leftLimited = f.rightLimited = 1;
        followTime = f.limited == 0;
        if (acc && acc->left && acc->right) {
            accrue(acc->left, acc->leftFactors, k, P, s, f.limited);
            accrue(acc->right, acc->rightFactors, k, P, s, f.limited);
        }
    } else {
        const float sL = P / mL, sR = P / mR;
        if (mL > P) scale(L, N, sL);
        if (mR > P) scale(R, N, sR);
        if (sL < 1) f.leftLimited = 1, f.limited = 2;
        if (sR < 1) f.rightLimited = 1, f.limited = 3;
        followTime = f.leftLimited == 0 || f.rightLimited == 0;
        if (acc && acc->left && acc->right) {
            accrue(acc->left, acc->leftFactors, k, P, sL, f.leftLimited);
            accrue(acc->right, acc->rightFactors, k, P, sR, f.rightLimited);
        }
    }
    // The limit time follows the cues until the limit is reached, then keeps
    // the time of the last cue before it (or of the first cue, when that
    // one reached it).
    if (limitTimes && (!f.timeSet || followTime)) {
        limitTimes[ch] = xs[k];
        f.timeSet = true;
    }
    return 0;
}

void finishAccruals(float* column, const float* factors, int64_t n) {
    double later = 1;
    for (int64_t k = n - 1; k >= 0; --k) {
        column[k] = static_cast<float>(column[k] * later);
        later *= factors[k];
    }
}

namespace {

float largestMagnitude(const float* v, int64_t n) {
    float m = 0;
    return maxMag_f(v, n, &m) == 0 ? m : kNaNf;
}

void fold(float* v, int64_t n, float peak) {
    const float half = peak / 2;
    for (int64_t j = 0; j < n; ++j)
        if (v[j] >= half) v[j] = peak - v[j];
}

}  // namespace

int HalveMaxActivities(float P, float halvingIndex, float* L, float* R, int64_t count) {
    if (halvingIndex >= 1) {
        for (float* v : {L, R})
            if (v) fold(v, count, P > 0 ? P : largestMagnitude(v, count));
        return 0;
    }
    if (!L || !R) return 0;
    float peak = P;
    if (!(P > 0)) {
        const float mL = largestMagnitude(L, count), mR = largestMagnitude(R, count);
        peak = std::isnan(mL) ? mR : std::max(mL, mR);
    }
    fold(L, count, peak);
    fold(R, count, peak);
    return 0;
}

int64_t neuronBin(float v, float offset, float delta, int64_t numBins) {
    const float b = std::floor((v - offset) / delta + 0.5f);
    if (!(b > 0)) return 0;
    if (b >= float(numBins - 1)) return numBins - 1;
    return static_cast<int64_t>(b);
}

void transposeNeurons(const float* curves, int64_t numBins, int64_t N, float* byBin) {
    constexpr int64_t kBlock = 64;
    for (int64_t b0 = 0; b0 < numBins; b0 += kBlock)
        for (int64_t j = 0; j < N; ++j)
            for (int64_t b = b0; b < std::min(numBins, b0 + kBlock); ++b) byBin[b * N + j] = curves[j * numBins + b];
}

namespace {

// act[j] += row[j] w over the N neurons.
inline void accumulate(float* __restrict act, const float* __restrict row, float w, int64_t N) {
    for (int64_t j = 0; j < N; ++j) act[j] += row[j] * w;
}

// Column or second layer of an image: values, or values in reverse order.
void putColumn(float* image, int64_t offset, const float* v, int64_t n, bool reversed) {
    float* col = image + offset;
    if (reversed)
        for (int64_t i = 0; i < n; ++i) col[i] = v[n - 1 - i];
    else
        std::copy(v, v + n, col);
}

// The per-channel work arrays, made once per channel.
struct Scratch {
    std::vector<float> L, R;
    std::vector<double> SL, SR, QL, QR;
    std::vector<float> DL, DR;
    std::vector<float> leftFactors, rightFactors;
    std::vector<float> knots, itdAxis, mirrored, spline;
};

// The ITD-axis column of one population: the natural spline through
// (label_j/cf [/e], act_j) at the axis values (mirrored for the right side).
void splineColumn(const float* labels, const float* act, int64_t N, double cf, float e, const std::vector<float>& at,
                  Scratch& s, float* column) {
    s.knots.resize(N);
    for (int64_t j = 0; j < N; ++j) {
        double x = double(labels[j]) / cf;
        if (e > 0) x /= e;
        s.knots[j] = static_cast<float>(x);
    }
    if (cubic_spline_aross_multipleXs(s.knots.data(), act, N, at.data(), column, int64_t(at.size()), true) < 0)
        std::fill(column, column + at.size(), kNaNf);
}

struct ImagePair {
    float* left;
    float* right;
};

void writeImages(const ActAT& a, int64_t ch, ImagePair images, const float* labels, const float* L, const float* R,
                 const float* DL, const float* DR, double cf, float e, Scratch& s) {
    if (!images.left || !images.right) return;
    const int64_t N = a.numNeurons, rows = a.numImageRows;
    const int64_t layer = rows * a.numChannels;
    const bool second = a.statsMode == 2;
    if (a.cueMode != kCuesITDAxis) {
        putColumn(images.left, ch * rows, L, N, false);
        putColumn(images.right, ch * rows, R, N, true);
        if (second) {
            putColumn(images.left, layer + ch * rows, DL, N, false);
            putColumn(images.right, layer + ch * rows, DR, N, true);
        }
        return;
    }
    if (!labels) return;
    // The right column at row i holds the right population at ITD -a_i, so
    // it mirrors the left axis even where the rows are not symmetric.
    splineColumn(labels, L, N, cf, e, s.itdAxis, s, images.left + ch * rows);
    splineColumn(labels, R, N, cf, e, s.mirrored, s, images.right + ch * rows);
    if (second) {
        splineColumn(labels, DL, N, cf, e, s.itdAxis, s, images.left + layer + ch * rows);
        splineColumn(labels, DR, N, cf, e, s.mirrored, s, images.right + layer + ch * rows);
    }
}

// Row ch of a peak table: location (layer 0) and activity (layer 1) of the
// first largest element of each population. halfMaxBounds: the ITD-axis
// peaks on the outermost half-maximum labels are NaN too.
void writePeaks(const ActAT& a, int64_t ch, float* table, const float* labels, const float* L, const float* R, double cf,
                float e, bool halfMaxBounds) {
    if (!table || !labels) return;
    const int64_t C = a.numChannels;
    const float* pop[2] = {L, R};
    for (int side = 0; side < 2; ++side) {
        float value = 0;
        int64_t j = 0;
        const bool none = maxInd_f(pop[side], a.numNeurons, &value, &j) != 0;
        table[ch + side * C + 2 * C] = none ? kNaNf : value;
        if (none) {
            table[ch + side * C] = kNaNf;
            continue;
        }
        const double sign = side == 0 ? 1.0 : -1.0;
        double location;
        if (a.cueMode == kCuesITDAxis) {
            const double itd = double(labels[j]) / cf;
            location = itd;
            if (e > 0) location /= e;
            bool outside = false;
            if (a.pointsAtLimitsToNaN) {
                // Tested before the sign: the right population mirrors the left.
                if (halfMaxBounds && (itd <= double(a.ipdHalfMaxMin) / cf + 1e-7 ||
                                      itd >= double(a.ipdHalfMaxMax) / cf - 1e-7))
                    outside = true;
                const double signedLocation = sign * location;
                if (signedLocation <= a.minITD || signedLocation >= a.maxITD) outside = true;
            }
            location = outside ? std::numeric_limits<double>::quiet_NaN() : sign * location;
        } else {
            location = sign * double(labels[j]);
        }
        table[ch + side * C] = static_cast<float>(location);
    }
}

int runChannel(int64_t ch, const ActAT& a, Scratch& s) {
    const double cf = a.cfs[ch];
    const int64_t N = a.numNeurons;
    const int64_t rows = a.numCueRows;
    const float nValue = std::trunc(a.ns[ch]);
    const int64_t n = nValue > 0 ? static_cast<int64_t>(std::min<double>(nValue, double(rows))) : 0;
    const float* xs = a.xs + ch * rows;
    const float* ipds = a.ipds ? a.ipds + ch * rows : nullptr;
    const float* ilds = a.ilds ? a.ilds + ch * rows : nullptr;
    const float* wts = a.weights ? a.weights + ch * rows : nullptr;
    const bool useIPD = ipds && a.ipdNeurons;
    const bool useILD = ilds && a.ildNeurons;

    s.L.assign(N, 0.0f);
    s.R.assign(N, 0.0f);
    const bool stats = a.statsMode > 0;
    const bool sd = a.statsMode == 2;
    if (stats) {
        s.SL.assign(N, 0.0);
        s.SR.assign(N, 0.0);
    }
    if (sd) {
        s.QL.assign(N, 0.0);
        s.QR.assign(N, 0.0);
    }
    AccrualColumns acc;
    if (a.accruals) {
        acc.left = a.accruals + ch * rows;
        acc.right = a.accruals + rows * a.numChannels + ch * rows;
        std::fill(acc.left, acc.left + rows, kNaNf);
        std::fill(acc.right, acc.right + rows, kNaNf);
        s.leftFactors.assign(rows, 1.0f);
        s.rightFactors.assign(rows, 1.0f);
        acc.leftFactors = s.leftFactors.data();
        acc.rightFactors = s.rightFactors.data();
    }
    LimitFlags flags;

    // Envelope scale and the ILD-to-IPD ratio.
    const float e = a.envWidths ? a.neuronWidth / a.envWidths[ch] : -1.0f;
    float r = (a.ildLabelMax - a.ildLabelMin) / (a.ipdHalfMaxMax - a.ipdHalfMaxMin);
    if (e > 0) r /= e;
    auto ildValue = [&](float v) {
        v = std::clamp(v, -a.ildMaxX, a.ildMaxX);
        if (a.scaleILDtoITD) v = static_cast<float>(double(v) * cf / double(r));
        return v;
    };
    auto ipdValue = [&](float v) {
        if (e > 0) v *= e;
        return std::clamp(v, -a.ipdMaxX, a.ipdMaxX);
    };

    int64_t averaged = 0;
    float* L = s.L.data();
    float* R = s.R.data();
    for (int64_t k = 0; k < n; ++k) {
        const float t = xs[k];
        if (t < a.startTime || t > a.endTime) continue;
        const float w = wts ? wts[k] : 1.0f;
        if (!std::isfinite(w)) continue;
        // A cue without a number has no bin: it is skipped as a whole.
        if ((useIPD && std::isnan(ipds[k])) || (useILD && std::isnan(ilds[k]))) continue;
        if (a.lastWeights) a.lastWeights[ch] = w;
        if (useIPD) {
            const float v = ipds[k];
            accumulate(L, a.ipdNeurons + neuronBin(ipdValue(v), a.ipdOffset, a.ipdDelta, a.numBins) * N, w, N);
            accumulate(R, a.ipdNeurons + neuronBin(ipdValue(-v), a.ipdOffset, a.ipdDelta, a.numBins) * N, w, N);
        }
        if (useILD) {
            const float v = ilds[k];
            accumulate(L, a.ildNeurons + neuronBin(ildValue(v), a.ildOffset, a.ildDelta, a.numBins) * N, w, N);
            accumulate(R, a.ildNeurons + neuronBin(ildValue(-v), a.ildOffset, a.ildDelta, a.numBins) * N, w, N);
        }
        limitActivities_Accruals(ch, k, a.activityLimit, a.ihcIndex, L, R, N, a.accruals ? &acc : nullptr, xs,
                                 a.limitTimes, flags);
        if (stats && flags.limited) {
            for (int64_t j = 0; j < N; ++j) {
                s.SL[j] += L[j];
                s.SR[j] += R[j];
            }
            if (sd)
                for (int64_t j = 0; j < N; ++j) {
                    s.QL[j] += double(L[j]) * L[j];
                    s.QR[j] += double(R[j]) * R[j];
                }
            ++averaged;
        }
    }
    if (a.accruals) {
        finishAccruals(acc.left, acc.leftFactors, n);
        finishAccruals(acc.right, acc.rightFactors, n);
    }

    // Means (NaN for a channel that never reached the limit) and sample
    // standard deviations over the cues after the limit.
    if (stats) {
        const double c = double(averaged);
        for (int64_t j = 0; j < N; ++j) {
            L[j] = static_cast<float>(s.SL[j] / c);
            R[j] = static_cast<float>(s.SR[j] / c);
        }
    }
    if (sd) {
        s.DL.assign(N, kNaNf);
        s.DR.assign(N, kNaNf);
        if (averaged >= 2) {
            const double c = double(averaged);
            auto deviation = [c](double sum, double squares) {
                return static_cast<float>(std::sqrt(std::max(0.0, (squares - sum * sum / c) / (c - 1))));
            };
            for (int64_t j = 0; j < N; ++j) {
                s.DL[j] = deviation(s.SL[j], s.QL[j]);
                s.DR[j] = deviation(s.SR[j], s.QR[j]);
            }
        }
    }

    // The ITD axis and its mirror.
    if (a.cueMode == kCuesITDAxis) {
        s.itdAxis.resize(a.numImageRows);
        s.mirrored.resize(a.numImageRows);
        for (int64_t i = 0; i < a.numImageRows; ++i) {
            s.itdAxis[i] = a.minITD + float(i) * a.itdDelta;
            s.mirrored[i] = -s.itdAxis[i];
        }
    }

    const float* halfMax = a.ipdHalfMaxLabels;
    const float* maxLabels = a.ipdMaxLabels;
    // Labels of the maximal outputs, and of the half-maximal ones.
    const float* maxSet = a.forceHalfmaxLabels && halfMax ? halfMax : maxLabels;
    const float* halfSet = a.forceMaxLabels && maxLabels ? maxLabels : halfMax;
    const float* imageMaxSet = a.forceHalfmaxLabels ? halfMax : maxLabels;
    const float* imageHalfSet = a.forceMaxLabels ? maxLabels : halfMax;
    auto peakLabels = [&](const float* set) -> const float* {
        if (a.cueMode == kCuesILD) return a.ildLabels ? a.ildLabels : set;
        return set;
    };
    const float* DL = sd ? s.DL.data() : nullptr;
    const float* DR = sd ? s.DR.data() : nullptr;

    writeImages(a, ch, {a.maxActLeft, a.maxActRight}, imageMaxSet, L, R, DL, DR, cf, e, s);
    writePeaks(a, ch, a.maxPoints, peakLabels(maxSet), L, R, cf, e, false);
    if (a.reflectAtHalfmax) HalveMaxActivities(a.activityLimit, a.halvingIndex, L, R, N);
    writeImages(a, ch, {a.halfmaxActLeft, a.halfmaxActRight}, imageHalfSet, L, R, DL, DR, cf, e, s);
    writePeaks(a, ch, a.halfmaxPoints, peakLabels(halfSet), L, R, cf, e, halfSet == halfMax);
    return 0;
}

}  // namespace

int doAtTimeActivities(int64_t ch, ActAT a) {
    const double cf = a.cfs[ch];
    if (!std::isfinite(cf) || cf < a.lowFreq || cf > a.highFreq) return 0;
    try {
        Scratch s;
        return runChannel(ch, a, s);
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // namespace orvo::neural
