#include "neural/activity_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "numeric/cpu_features.h"
#include "numeric/splines.h"
#include "numeric/statistics.h"

namespace orvo::neural {

namespace {

constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

constexpr float kNoneF = -std::numeric_limits<float>::infinity();

// The inner loops over neurons, in AVX2 where the processor has it. Sums
// are formed as products then additions, as the plain loops form them, so
// both give the same values.
// Largest element, NaN skipped; -infinity when there is none.
__attribute__((target("avx2"))) float largestAVX2(const float* v, int64_t n) {
    __m256 m = _mm256_set1_ps(kNoneF);
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) m = _mm256_max_ps(_mm256_loadu_ps(v + j), m);   // a NaN element keeps m
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, m);
    float r = kNoneF;
    for (float x : lanes) r = x > r ? x : r;
    for (; j < n; ++j) r = v[j] > r ? v[j] : r;
    return r;
}

float largestPlain(const float* v, int64_t n) {
    float m = kNoneF;
    for (int64_t j = 0; j < n; ++j) m = v[j] > m ? v[j] : m;
    return m;
}

float largest(const float* v, int64_t n) {
    const float m = cpuHasAvx2() ? largestAVX2(v, n) : largestPlain(v, n);
    return m == kNoneF ? kNaNf : m;
}

__attribute__((target("avx2"))) void scaleAVX2(float* v, int64_t n, float s) {
    const __m256 f = _mm256_set1_ps(s);
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) _mm256_storeu_ps(v + j, _mm256_mul_ps(_mm256_loadu_ps(v + j), f));
    for (; j < n; ++j) v[j] *= s;
}

void scale(float* v, int64_t n, float s) {
    if (cpuHasAvx2()) return scaleAVX2(v, n, s);
    for (int64_t j = 0; j < n; ++j) v[j] *= s;
}

// L += a w and R += b w; mL, mR receive the largest of each (NaN skipped,
// -infinity when none) when wanted.
__attribute__((target("avx2"))) void accumulatePairAVX2(float* __restrict L, float* __restrict R,
                                                        const float* __restrict a, const float* __restrict b, float w,
                                                        int64_t n, float* mL, float* mR, float sL, float sR) {
    const __m256 vw = _mm256_set1_ps(w), vl = _mm256_set1_ps(sL), vr = _mm256_set1_ps(sR);
    __m256 ml = _mm256_set1_ps(kNoneF), mr = ml;
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 l =
            _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(L + j), vl), _mm256_mul_ps(_mm256_loadu_ps(a + j), vw));
        const __m256 r =
            _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(R + j), vr), _mm256_mul_ps(_mm256_loadu_ps(b + j), vw));
        _mm256_storeu_ps(L + j, l);
        _mm256_storeu_ps(R + j, r);
        ml = _mm256_max_ps(l, ml);
        mr = _mm256_max_ps(r, mr);
    }
    alignas(32) float lanesL[8], lanesR[8];
    _mm256_store_ps(lanesL, ml);
    _mm256_store_ps(lanesR, mr);
    float xl = kNoneF, xr = kNoneF;
    for (int i = 0; i < 8; ++i) {
        xl = lanesL[i] > xl ? lanesL[i] : xl;
        xr = lanesR[i] > xr ? lanesR[i] : xr;
    }
    for (; j < n; ++j) {
        L[j] = L[j] * sL + a[j] * w;
        R[j] = R[j] * sR + b[j] * w;
        xl = L[j] > xl ? L[j] : xl;
        xr = R[j] > xr ? R[j] : xr;
    }
    *mL = xl;
    *mR = xr;
}

// The same with L and R first multiplied by sL and sR (1 leaves them exact).
void accumulatePair(float* __restrict L, float* __restrict R, const float* __restrict a, const float* __restrict b,
                    float w, int64_t n, float* mL, float* mR, float sL = 1, float sR = 1) {
    if (cpuHasAvx2()) return accumulatePairAVX2(L, R, a, b, w, n, mL, mR, sL, sR);
    float xl = kNoneF, xr = kNoneF;
    for (int64_t j = 0; j < n; ++j) {
        L[j] = L[j] * sL + a[j] * w;
        R[j] = R[j] * sR + b[j] * w;
        xl = L[j] > xl ? L[j] : xl;
        xr = R[j] > xr ? R[j] : xr;
    }
    *mL = xl;
    *mR = xr;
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

namespace {

// The limit step with the two maxima already known (NaN when none).
// With pending factors the scaling is not done here but kept for the next
// pass over the activities (which multiplies first, as scaling here would).
void applyLimit(int64_t ch, int64_t k, float P, float ihcIndex, float* L, float* R, int64_t N, float mL, float mR,
                AccrualColumns* acc, const float* xs, float* limitTimes, LimitFlags& f, float* pendingL = nullptr,
                float* pendingR = nullptr) {
    auto scaleSide = [&](float* v, float* pending, float by) {
        if (pending)
            *pending = by;
        else
            scale(v, N, by);
    };
    bool followTime;
    if (ihcIndex > 0) {
        const float M = std::isnan(mL) ? mR : std::max(mL, mR);
        const float s = P / M;
        if (M > P) {
            scaleSide(L, pendingL, s);
            scaleSide(R, pendingR, s);
        }
        if (s < 1) f.limited = f.leftLimited = f.rightLimited = 1;
        followTime = f.limited == 0;
        if (acc && acc->left && acc->right) {
            accrue(acc->left, acc->leftFactors, k, P, s, f.limited);
            accrue(acc->right, acc->rightFactors, k, P, s, f.limited);
        }
    } else {
        const float sL = P / mL, sR = P / mR;
        if (mL > P) scaleSide(L, pendingL, sL);
        if (mR > P) scaleSide(R, pendingR, sR);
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
}

}  // namespace

int limitActivities_Accruals(int64_t ch, int64_t k, float P, float ihcIndex, float* L, float* R, int64_t N,
                             AccrualColumns* acc, const float* xs, float* limitTimes, LimitFlags& f) {
    if (!L || !R) return 0;
    applyLimit(ch, k, P, ihcIndex, L, R, N, largest(L, N), largest(R, N), acc, xs, limitTimes, f);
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

__attribute__((target("avx2"))) void foldAVX2(float* v, int64_t n, float peak) {
    const float half = peak / 2;
    const __m256 h = _mm256_set1_ps(half), p = _mm256_set1_ps(peak);
    int64_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256 x = _mm256_loadu_ps(v + j);
        const __m256 above = _mm256_cmp_ps(x, h, _CMP_GE_OQ);   // false for NaN
        _mm256_storeu_ps(v + j, _mm256_blendv_ps(x, _mm256_sub_ps(p, x), above));
    }
    for (; j < n; ++j) v[j] = v[j] >= half ? peak - v[j] : v[j];
}

void fold(float* v, int64_t n, float peak) {
    if (cpuHasAvx2()) return foldAVX2(v, n, peak);
    const float half = peak / 2;
    for (int64_t j = 0; j < n; ++j) v[j] = v[j] >= half ? peak - v[j] : v[j];   // NaN stays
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

// One channel's cues as both runs take them: views of its columns, the
// envelope scale and ILD ratio, the accrual columns and the limiting state.
struct ChannelCues {
    const ActAT& a;
    const int64_t ch;
    const double cf;
    int64_t n = 0;
    const float *xs, *ipds, *ilds, *wts;
    bool useIPD, useILD;
    float e, r;
    AccrualColumns acc;
    std::vector<float> leftFactors, rightFactors;
    LimitFlags flags;
    // Limit scales not yet applied to L and R: the next cue's pass applies
    // them, settle() before anything reads the activities.
    float pendingL = 1, pendingR = 1;

    ChannelCues(const ActAT& at, int64_t channel) : a(at), ch(channel), cf(at.cfs[channel]) {
        const int64_t rows = a.numCueRows;
        const float count = std::trunc(a.ns[ch]);
        n = count > 0 ? static_cast<int64_t>(std::min<double>(count, double(rows))) : 0;
        xs = a.xs + ch * rows;
        ipds = a.ipds ? a.ipds + ch * rows : nullptr;
        ilds = a.ilds ? a.ilds + ch * rows : nullptr;
        wts = a.weights ? a.weights + ch * rows : nullptr;
        useIPD = ipds && a.ipdNeurons;
        useILD = ilds && a.ildNeurons;
        e = a.envWidths ? a.neuronWidth / a.envWidths[ch] : -1.0f;
        r = (a.ildLabelMax - a.ildLabelMin) / (a.ipdHalfMaxMax - a.ipdHalfMaxMin);
        if (e > 0) r /= e;
        if (a.accruals) {
            acc.left = a.accruals + ch * rows;
            acc.right = a.accruals + rows * a.numChannels + ch * rows;
            std::fill(acc.left, acc.left + rows, kNaNf);
            std::fill(acc.right, acc.right + rows, kNaNf);
            leftFactors.assign(size_t(rows), 1.0f);
            rightFactors.assign(size_t(rows), 1.0f);
            acc.leftFactors = leftFactors.data();
            acc.rightFactors = rightFactors.data();
        }
    }

    float ipdValue(float v) const {
        if (e > 0) v *= e;
        return std::clamp(v, -a.ipdMaxX, a.ipdMaxX);
    }
    float ildValue(float v) const {
        v = std::clamp(v, -a.ildMaxX, a.ildMaxX);
        if (a.scaleILDtoITD) v = static_cast<float>(double(v) * cf / double(r));
        return v;
    }

    // Cue k into L and R, then the limit: false when the cue is skipped
    // (outside the time window, a weight or a cue value without a number).
    bool step(int64_t k, float* L, float* R) {
        const int64_t N = a.numNeurons;
        const float t = xs[k];
        if (t < a.startTime || t > a.endTime) return false;
        const float w = wts ? wts[k] : 1.0f;
        if (!std::isfinite(w)) return false;
        // A cue without a number has no bin: it is skipped as a whole.
        if ((useIPD && std::isnan(ipds[k])) || (useILD && std::isnan(ilds[k]))) return false;
        if (a.lastWeights) a.lastWeights[ch] = w;
        float mL = kNoneF, mR = kNoneF;
        if (useIPD) {
            const float v = ipds[k];
            accumulatePair(L, R, a.ipdNeurons + neuronBin(ipdValue(v), a.ipdOffset, a.ipdDelta, a.numBins) * N,
                           a.ipdNeurons + neuronBin(ipdValue(-v), a.ipdOffset, a.ipdDelta, a.numBins) * N, w, N, &mL,
                           &mR, pendingL, pendingR);
            pendingL = pendingR = 1;
        }
        if (useILD) {
            const float v = ilds[k];
            accumulatePair(L, R, a.ildNeurons + neuronBin(ildValue(v), a.ildOffset, a.ildDelta, a.numBins) * N,
                           a.ildNeurons + neuronBin(ildValue(-v), a.ildOffset, a.ildDelta, a.numBins) * N, w, N, &mL,
                           &mR, pendingL, pendingR);
            pendingL = pendingR = 1;
        }
        applyLimit(ch, k, a.activityLimit, a.ihcIndex, L, R, N, mL == kNoneF ? kNaNf : mL, mR == kNoneF ? kNaNf : mR,
                   a.accruals ? &acc : nullptr, xs, a.limitTimes, flags, &pendingL, &pendingR);
        return true;
    }

    // The pending limit scales applied.
    void settle(float* L, float* R) {
        const int64_t N = a.numNeurons;
        if (pendingL != 1) scale(L, N, pendingL);
        if (pendingR != 1) scale(R, N, pendingR);
        pendingL = pendingR = 1;
    }

    // The accruals in the final scale.
    void finish() {
        if (!a.accruals) return;
        finishAccruals(acc.left, acc.leftFactors, n);
        finishAccruals(acc.right, acc.rightFactors, n);
    }
};

int runChannel(int64_t ch, const ActAT& a, Scratch& s) {
    const double cf = a.cfs[ch];
    const int64_t N = a.numNeurons;
    ChannelCues cues(a, ch);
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
    const float e = cues.e;
    int64_t averaged = 0;
    float* L = s.L.data();
    float* R = s.R.data();
    for (int64_t k = 0; k < cues.n; ++k) {
        if (!cues.step(k, L, R)) continue;
        if (stats) cues.settle(L, R);
        if (stats && cues.flags.limited) {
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
    cues.settle(L, R);
    cues.finish();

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

namespace {

// Rows of one image gathered kBlock cues at a time and written column block
// by column block: image element (k, j) lies at j n + k.
struct RowBlocks {
    static constexpr int64_t kBlock = 64;
    float* image = nullptr;
    int64_t rows = 0, N = 0, first = 0, count = 0;
    std::vector<float> buffer;   // kBlock x N, row-major

    void start(float* img, int64_t n, int64_t neurons) {
        image = img, rows = n, N = neurons, first = 0, count = 0;
        if (image) buffer.assign(size_t(kBlock * N), kNaNf);
    }
    // Row k: the values, or NaN when v is null.
    void put(int64_t k, const float* v) {
        if (!image) return;
        if (count == 0) first = k;
        float* row = buffer.data() + (k - first) * N;
        if (v)
            std::copy(v, v + N, row);
        else
            std::fill(row, row + N, kNaNf);
        if (++count == kBlock) flush();
    }
    void flush() {
        if (!image || count == 0) return;
        // Sixteen columns at a time: each buffered row gives one cache line
        // to sixteen column segments that fill line by line.
        constexpr int64_t kColumns = 16;
        for (int64_t j0 = 0; j0 < N; j0 += kColumns) {
            const int64_t width = std::min(kColumns, N - j0);
            float* col = image + j0 * rows + first;
            for (int64_t r = 0; r < count; ++r) {
                const float* src = buffer.data() + r * N + j0;
                for (int64_t jj = 0; jj < width; ++jj) col[jj * rows + r] = src[jj];
            }
        }
        count = 0;
    }
};

}  // namespace

int doOverTimeActivities(int64_t ch, const ActOT& o) {
    const ActAT& a = o.in;
    const double cf = a.cfs[ch];
    const int64_t N = a.numNeurons;
    const int64_t rows = a.numCueRows;
    if (!std::isfinite(cf) || cf < a.lowFreq || cf > a.highFreq) return 0;
    try {
        ChannelCues cues(a, ch);
        const int64_t n = cues.n;
        if (n < 2 || N < 2) return 0;
        const int64_t C = a.numChannels;

        RowBlocks mL, mR, hL, hR;
        mL.start(o.maxLeft && o.maxLeft[ch] && o.maxRight && o.maxRight[ch] ? o.maxLeft[ch] : nullptr, n, N);
        mR.start(mL.image ? o.maxRight[ch] : nullptr, n, N);
        hL.start(o.halfmaxLeft && o.halfmaxLeft[ch] && o.halfmaxRight && o.halfmaxRight[ch] ? o.halfmaxLeft[ch]
                                                                                          : nullptr,
                 n, N);
        hR.start(hL.image ? o.halfmaxRight[ch] : nullptr, n, N);
        // Location and activity columns of the peak tables.
        auto tableAt = [&](float* t, int side, int chunk) { return t + rows * ch + rows * C * side + 2 * rows * C * chunk; };
        for (float* t : {o.maxPoints, o.halfmaxPoints})
            if (t)
                for (int side = 0; side < 2; ++side)
                    for (int chunk = 0; chunk < 2; ++chunk) std::fill(tableAt(t, side, chunk), tableAt(t, side, chunk) + rows, kNaNf);

        std::vector<float> L(size_t(N), 0.0f), R(size_t(N), 0.0f), FL, FR;
        const bool half = hL.image || o.halfmaxPoints;
        if (half) FL.resize(size_t(N)), FR.resize(size_t(N));
        const float e = cues.e;
        const float* maxSet = a.forceHalfmaxLabels ? a.ipdHalfMaxLabels : a.ipdMaxLabels;
        const float* halfSet = a.forceMaxLabels ? a.ipdMaxLabels : a.ipdHalfMaxLabels;
        // Peak location of neuron j, by the cue mode.
        auto location = [&](const float* labels, int64_t j, double sign) -> double {
            if (a.cueMode == kCuesILD) return a.ildLabels ? sign * a.ildLabels[j] : NAN;
            if (!labels) return NAN;
            double x = sign * labels[j];
            if (a.cueMode == kCuesITDAxis) {
                x /= cf;
                if (e > 0) x /= e;
            } else {
                if (e > 0) x /= e;
                if (o.getITD) x /= cf;
            }
            return x;
        };
        auto peaks = [&](float* t, const float* labels, const float* PL, const float* PR, int64_t k) {
            if (!t) return;
            const float* pop[2] = {PL, PR};
            for (int side = 0; side < 2; ++side) {
                float value = 0;
                int64_t j = 0;
                if (maxInd_f(pop[side], N, &value, &j) != 0) continue;
                if (a.pointsAtLimitsToNaN && (j == 0 || j == N - 1)) continue;
                tableAt(t, side, 1)[k] = value;
                tableAt(t, side, 0)[k] = static_cast<float>(location(labels, j, side == 0 ? 1.0 : -1.0));
            }
        };

        const LimitFlags& flags = cues.flags;
        for (int64_t k = 0; k < n; ++k) {
            if (!cues.step(k, L.data(), R.data())) {
                for (RowBlocks* b : {&mL, &mR, &hL, &hR}) b->put(k, nullptr);
                continue;
            }
            cues.settle(L.data(), R.data());
            mL.put(k, flags.leftLimited ? L.data() : nullptr);
            mR.put(k, flags.rightLimited ? R.data() : nullptr);
            peaks(o.maxPoints, maxSet, L.data(), R.data(), k);
            if (half) {
                std::copy(L.begin(), L.end(), FL.begin());
                std::copy(R.begin(), R.end(), FR.begin());
                if (a.reflectAtHalfmax) HalveMaxActivities(a.activityLimit, a.halvingIndex, FL.data(), FR.data(), N);
                hL.put(k, flags.limited ? FL.data() : nullptr);
                hR.put(k, flags.limited ? FR.data() : nullptr);
                peaks(o.halfmaxPoints, halfSet, FL.data(), FR.data(), k);
            }
        }
        for (RowBlocks* b : {&mL, &mR, &hL, &hR}) b->flush();
        cues.finish();
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // namespace orvo::neural
