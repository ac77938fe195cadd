#include "cues/carrier_cues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cues/envelope_weights.h"
#include "frame/host_interface.h"
#include "numeric/interpolation.h"
#include "numeric/statistics.h"

namespace orvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 2e-5 Pa as a float, the reference of every dB level here.
constexpr double kRefPa = static_cast<double>(0.00002f);

inline float paToDB(float a) { return 20.0f * std::log10(a * 50000.0f); }
inline float dBToPa(float e) { return static_cast<float>(std::pow(10.0, e / 20.0) * kRefPa); }

// The partner of the current left crossing among the window positions whose
// value has the sign of y0 and whose time difference is finite: the
// smallest |D|, the first of equal ones; 0 when there is none.
int64_t nearestPartner(const float* D, const float* yR, int64_t n, bool negative, int64_t skip1, int64_t skip2) {
    int64_t best = -1;
    float bestAbs = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (i == skip1 || i == skip2) continue;
        if (std::signbit(yR[i]) != negative || !std::isfinite(D[i])) continue;
        const float a = std::fabs(D[i]);
        if (best < 0 || a < bestAbs) best = i, bestAbs = a;
    }
    return best < 0 ? 0 : best;
}

struct SlopeReference {
    float time;
    float level;   // envelope units
};

}  // namespace

int64_t findCarrierCrossings(const float* x, const float* s, int64_t rows, int64_t firstRow, int64_t lastRow,
                             double T, int64_t capacity, float* times, float* values) {
    const int64_t from = std::max<int64_t>(1, firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, lastRow);
    int64_t count = 0;
    constexpr float kQuiet = 2e-7f;
    for (int64_t i = from; i <= to; ++i) {
        const float a = s[i], b = s[i + 1];
        if (!((a > 0 && b < 0) || (a < 0 && b > 0))) continue;
        if (!(std::fabs(x[i - 1]) > kQuiet && std::fabs(x[i]) > kQuiet && std::fabs(x[i + 1]) > kQuiet)) continue;
        const float f = -a / (b - a);
        const int64_t at = count < capacity - 1 ? count : capacity - 2;
        times[at] = static_cast<float>((static_cast<double>(i) + f) * T);
        values[at] = static_cast<float>(getParabolaAt(x, i, static_cast<double>(f) - 1.0));
        if (count < capacity - 1) ++count;
    }
    return count;
}

int64_t getCrossingCues(float fc, const XYPair& lists, const PairingRules& rules, const CueColumns& out,
                        int64_t* slopeSamples) {
    if (slopeSamples) *slopeSamples = 0;
    const CrossingList& L = lists.left;
    const CrossingList& R = lists.right;
    const int64_t nL = L.count, nR = R.count;
    const int cpc = rules.cuesPerCycle;
    const int64_t w = cpc == 1 ? 7 : 9;
    const int64_t h = w / 2;
    const int64_t M = std::max(nL, nR), m = std::min(nL, nR);
    if (M < 1) return 0;
    const int64_t N = rules.cueRows, W = rules.capacity;
    const float lambda = rules.pairLimit;

    float D[9], levelsL[9], levelsR[9];
    int64_t j = 0, sigma = 0, nw = w, k = 0;
    float slopeL = 0, slopeR = 0;
    auto isNaNAt = [](const CrossingList& list, int64_t idx) {
        return idx >= list.count || std::isnan(list.times[idx]);
    };
    auto envUnitsToSlope = [&](float e) {
        if (rules.envInDB == rules.slopesInDB) return e;
        return rules.slopesInDB ? paToDB(e) : dBToPa(e);
    };
    auto paToSlope = [&](float a) { return rules.slopesInDB ? paToDB(a) : a; };
    auto paToEnv = [&](float a) { return rules.envInDB ? paToDB(a) : a; };

    bool stop = false;
    for (int64_t l = 0; l < M && j < N && l <= W - w - 1 && !stop; ++l) {
        int64_t v = l - sigma;
        if (v < 0) v = 0;
        if (v >= M) v = M - 1;
        const int64_t p = std::min(l, h);
        if (l >= m - w) {
            int64_t lead = 0;
            while (lead < nw && !isNaNAt(L, l + lead) && !isNaNAt(R, v + lead)) ++lead;
            nw = lead;
            if (nw < p) break;
        }
        const float tauL = L.times[l + p];
        const float y0 = L.values[l + p];
        const float* wtL = L.times + l;
        const float* wtR = R.times + v;
        const float* yR = R.values + v;
        for (int64_t i = 0; i < nw; ++i) {
            D[i] = tauL - wtR[i];
            if (rules.levels) {
                levelsL[i] = std::fabs(L.values[l + i]);
                levelsR[i] = std::fabs(yR[i]);
            }
        }
        const bool negative = std::signbit(y0);

        auto emit = [&](int64_t t) {
            const int64_t r = v + t;
            const float tauR = R.times[r];
            const bool leftCrosses = tauL > tauR;
            const float tau = leftCrosses ? tauL : tauR;
            float aL = 0, aR = 0;
            if (rules.levels) {
                if (leftCrosses) {
                    aL = std::fabs(y0);
                    aR = std::fabs(cubic_spline_at_X(wtR, levelsR, nw, tau, false));
                } else {
                    aR = std::fabs(R.values[r]);
                    aL = std::fabs(cubic_spline_at_X(wtL, levelsL, nw, tau, false));
                }
            }
            if (rules.gateOnFirstCue && j >= 2 && !(tau > out.times[0])) return;
            out.times[j] = tau;
            float eL = 0, eR = 0;
            if (rules.levels) eL = paToEnv(aL), eR = paToEnv(aR);
            if (rules.envelopeColumns && out.envLeft) {
                if (std::isfinite(eL)) out.envLeft[j] = eL;
                else if (j >= 2) out.envLeft[j] = out.envLeft[j - 1];
                if (std::isfinite(eR)) out.envRight[j] = eR;
                else if (j >= 2) out.envRight[j] = out.envRight[j - 1];
            }
            if (rules.slopes) {
                const bool interp = rules.interpolateSlopes;
                if (p >= 1 && j >= 1) {
                    // The crossing ear's slope from its own previous crossing; the
                    // other ear's from the previous cue (or slope sample).
                    const bool search = interp ? (leftCrosses || k >= 11) : !leftCrosses;
                    const float eOther = leftCrosses ? eR : eL;
                    auto reference = [&](int64_t e) -> SlopeReference {
                        if (interp)
                            return {out.sampleTimes[e], leftCrosses ? out.sampleEnvRight[e] : out.sampleEnvLeft[e]};
                        return {out.times[e], leftCrosses ? out.envRight[e] : out.envLeft[e]};
                    };
                    const int64_t prev = interp ? k - 1 : j - 1;
                    float other = leftCrosses ? slopeR : slopeL;
                    if (prev >= 0) {
                        SlopeReference ref = reference(prev);
                        if (search && (ref.time == tau || ref.level == eOther)) {
                            for (int64_t s = 1; s <= 9; ++s) {
                                const int64_t e = prev - s;
                                if (e <= 0) {
                                    ref = reference(0);
                                    break;
                                }
                                const SlopeReference cand = reference(e);
                                if (cand.time < tau) {
                                    ref = cand;
                                    break;
                                }
                            }
                        }
                        other = (paToSlope(leftCrosses ? aR : aL) - envUnitsToSlope(ref.level)) / (tau - ref.time);
                    }
                    if (leftCrosses) {
                        const int64_t q = l + p;
                        slopeL = (paToSlope(aL) - paToSlope(std::fabs(L.values[q - 1]))) /
                                 (L.times[q] - L.times[q - 1]);
                        slopeR = other;
                    } else {
                        const int64_t q = v + std::max<int64_t>(t, 1);
                        slopeR = (paToSlope(aR) - paToSlope(std::fabs(R.values[q - 1]))) /
                                 (R.times[q] - R.times[q - 1]);
                        slopeL = other;
                    }
                }
                if (!interp) {
                    if (std::isfinite(slopeL)) out.dtEnvLeft[j] = slopeL;
                    else if (j >= 2) out.dtEnvLeft[j] = out.dtEnvLeft[j - 1];
                    if (std::isfinite(slopeR)) out.dtEnvRight[j] = slopeR;
                    else if (j >= 2) out.dtEnvRight[j] = out.dtEnvRight[j - 1];
                } else {
                    auto put = [&](float* list, float value) {
                        list[k] = std::isfinite(value) || k < 1 ? value : list[k - 1];
                    };
                    put(out.sampleTimes, tau);
                    put(out.sampleEnvLeft, eL);
                    put(out.sampleEnvRight, eR);
                    put(out.sampleSlopeLeft, slopeL);
                    put(out.sampleSlopeRight, slopeR);
                    ++k;
                }
            }
            const float d = D[t];
            if (out.itd) out.itd[j] = d;
            if (out.ipd) out.ipd[j] = d * fc;
            const bool levelsOk = !rules.limitLevels || (std::isfinite(aL) && std::isfinite(aR) && aL < 100.0f &&
                                                         aR < 100.0f);
            if (out.ild) out.ild[j] = levelsOk ? 20.0f * std::log10(aR / aL) : kNaN;
            if (out.abl) {
                float abl;
                if (rules.meanABL)
                    abl = 20.0f * std::log10(static_cast<float>(static_cast<double>(aR + aL) * 0.5 * 50000.0));
                else
                    abl = 20.0f * std::log10((aR + aL) * 50000.0f);
                out.abl[j] = levelsOk ? abl : kNaN;
            }
            if (rules.crossingWeights && out.weights && L.weights && R.weights) {
                float own, other;
                if (leftCrosses) {
                    own = L.weights[l + p];
                    other = cubic_spline_at_X(wtR, R.weights + v, nw, tau, false);
                } else {
                    own = R.weights[r];
                    other = cubic_spline_at_X(wtL, L.weights + l, nw, tau, false);
                }
                other = std::isfinite(other) ? std::clamp(other, 0.0f, 1.0f) : 0.5f;
                out.weights[j] = 0.5f * (own + other);
            }
            ++j;
            if (j >= N) stop = true;
        };

        const int64_t t1 = nearestPartner(D, yR, nw, negative, -1, -1);
        if (v + t1 > nR) break;
        if (-lambda < D[t1] * fc && D[t1] * fc < lambda) emit(t1);
        if (stop) break;
        if (cpc >= 2) {
            const int64_t t2 = nearestPartner(D, yR, nw, negative, t1, -1);
            if (j >= N) break;
            if (-lambda < D[t2] * fc && D[t2] * fc < lambda) emit(t2);
            if (stop) break;
            if (cpc == 3) {
                const int64_t t3 = nearestPartner(D, yR, nw, negative, t1, t2);
                if (j >= N) break;
                if (-lambda < D[t3] * fc && D[t3] * fc < lambda) emit(t3);
                if (stop) break;
            }
        }
        sigma += (p > t1) - (p < t1);
    }
    if (slopeSamples) *slopeSamples = k;
    return j;
}

void swapSortCuesFreq(int64_t count, int cuesPerCycle, const CueColumns& c, bool moveSlopes, bool moveWeights) {
    float* cols[10];
    int nc = 0;
    for (float* col : {c.itd, c.ipd, c.ild, c.abl, c.envLeft, c.envRight})
        if (col) cols[nc++] = col;
    if (moveSlopes && c.dtEnvLeft) cols[nc++] = c.dtEnvLeft, cols[nc++] = c.dtEnvRight;
    if (moveWeights && c.weights) cols[nc++] = c.weights;
    const int passes = cuesPerCycle == 1 ? 7 : 11;
    float* t = c.times;
    for (int pass = 0; pass < passes; ++pass) {
        bool swapped = false;
        for (int64_t i = 1; i < count; ++i) {
            if (!(t[i - 1] > t[i])) continue;
            std::swap(t[i - 1], t[i]);
            for (int q = 0; q < nc; ++q) std::swap(cols[q][i - 1], cols[q][i]);
            swapped = true;
        }
        if (!swapped) break;
    }
}

void setUnusedCuePointsToNaN(int64_t count, int64_t rows, const CueColumns& c) {
    if (count >= rows) return;
    for (float* col :
         {c.times, c.itd, c.ipd, c.ild, c.abl, c.envLeft, c.envRight, c.dtEnvLeft, c.dtEnvRight, c.weights})
        if (col) std::fill(col + count, col + rows, kNaN);
}

void doCrossingCarrierCues(int64_t c, const FilterBank& bank, const CrossingCues& cues, double lo, double hi) {
    if (CheckAbort(0)) return;
    const double fcd = bank.centerFreqs[c];
    if (!std::isfinite(fcd) || fcd < lo || fcd > hi) return;
    const int64_t rows = bank.rows, C = bank.channels;
    const float* xL = bank.samples + c * rows;
    const float* xR = bank.samples + (c + C) * rows;
    if (checkNumFiniteVals(xL, 10, rows) != 0 || checkNumFiniteVals(xR, 10, rows) != 0) return;
    const double T = 1.0 / static_cast<double>(std::roundf(bank.sampleRate));

    // Crossing lists of W entries and a NaN margin.
    const int64_t W = cues.crossingCapacity;
    const size_t listSize = static_cast<size_t>(W + kCrossingListSpare);
    std::vector<float> lists(4 * listSize, kNaN);
    float* tL = lists.data();
    float* yL = tL + listSize;
    float* tR = yL + listSize;
    float* yR = tR + listSize;
    std::vector<float> diff;
    const float* sL = xL;
    const float* sR = xR;
    if (cues.crossAtExtrema) {
        diff.resize(static_cast<size_t>(2 * rows));
        Differentiate(xL, diff.data(), rows);
        Differentiate(xR, diff.data() + rows, rows);
        sL = diff.data();
        sR = diff.data() + rows;
    }
    const int64_t nL = findCarrierCrossings(xL, sL, rows, bank.firstRow, bank.lastRow, T, W, tL, yL);
    const int64_t nR = findCarrierCrossings(xR, sR, rows, bank.firstRow, bank.lastRow, T, W, tR, yR);
    if (nL < 1 || nR < 1) return;
    for (int64_t i = 0; i < nL; ++i) tL[i] += bank.startX;
    for (int64_t i = 0; i < nR; ++i) tR[i] += bank.startX;
    if (cues.keepCrossings && cues.crossingValues && cues.crossingTimes) {
        std::copy(yL, yL + nL, cues.crossingValues + c * W);
        std::copy(tL, tL + nL, cues.crossingTimes + c * W);
        std::copy(yR, yR + nR, cues.crossingValues + (c + C) * W);
        std::copy(tR, tR + nR, cues.crossingTimes + (c + C) * W);
    }

    const int64_t N = cues.cueRows;
    const int64_t mask = cues.outputMask;
    auto column = [&](float* wave, int64_t bit) -> float* {
        return wave && (mask & bit) ? wave + c * N : nullptr;
    };
    CueColumns out;
    out.times = cues.cueTimes + c * N;
    out.itd = column(cues.itds, kCueITD);
    out.ipd = column(cues.ipds, kCueIPD);
    out.ild = column(cues.ilds, kCueILD);
    out.abl = column(cues.abls, kCueABL);
    if (cues.envs) {
        out.envLeft = cues.envs + c * N;
        out.envRight = cues.envs + (c + C) * N;
    }
    const bool slopes = cues.dtEnvs && (mask & kCueSlope);
    const bool interp = slopes && cues.interpolateDtEnv;
    std::vector<float> samples;
    if (slopes) {
        out.dtEnvLeft = cues.dtEnvs + c * N;
        out.dtEnvRight = cues.dtEnvs + (c + C) * N;
        if (interp) {
            samples.assign(static_cast<size_t>(5 * N), 0.0f);
            out.sampleTimes = samples.data();
            out.sampleEnvLeft = out.sampleTimes + N;
            out.sampleEnvRight = out.sampleEnvLeft + N;
            out.sampleSlopeLeft = out.sampleEnvRight + N;
            out.sampleSlopeRight = out.sampleSlopeLeft + N;
        }
    }
    const bool weighted = cues.weights && (cues.ampSaturation > 0 || cues.slopeSaturation > 0);

    PairingRules rules;
    rules.cuesPerCycle = cues.cuesPerCycle;
    rules.pairLimit = cues.pairLimit;
    rules.cueRows = N;
    rules.capacity = W;
    rules.levels = cues.envs != nullptr;
    rules.envelopeColumns = cues.envs != nullptr;
    rules.envInDB = cues.envInDB;
    rules.slopes = slopes;
    rules.slopesInDB = cues.dtEnvInDB;
    rules.interpolateSlopes = interp;
    rules.meanABL = cues.crossAtExtrema;
    XYPair pair;
    pair.left = CrossingList{yL, tL, nullptr, nL};
    pair.right = CrossingList{yR, tR, nullptr, nR};
    pair.capacity = W;
    const float fc = static_cast<float>(fcd);
    int64_t sampleCount = 0;
    const int64_t n = getCrossingCues(fc, pair, rules, out, &sampleCount);
    cues.cueCounts[c] = static_cast<float>(n);

    swapSortCuesFreq(n, cues.cuesPerCycle, out, slopes && !interp, weighted);

    if (interp) {
        // Slope samples in time order, then resampled at the sorted cue times.
        float* st = out.sampleTimes;
        for (int pass = 0; pass < 7; ++pass) {
            bool swapped = false;
            for (int64_t i = 1; i < sampleCount; ++i) {
                if (!(st[i - 1] > st[i])) continue;
                for (float* list : {st, out.sampleEnvLeft, out.sampleEnvRight, out.sampleSlopeLeft,
                                    out.sampleSlopeRight})
                    std::swap(list[i - 1], list[i]);
                swapped = true;
            }
            if (!swapped) break;
        }
        std::fill(out.dtEnvLeft, out.dtEnvLeft + n, 0.0f);
        std::fill(out.dtEnvRight, out.dtEnvRight + n, 0.0f);
        // Each resampling breaks ties in its own copy of the times.
        std::vector<float> knots(st, st + sampleCount);
        cubic_spline_Segmented(knots.data(), out.sampleSlopeLeft, sampleCount, out.times, out.dtEnvLeft, n, 8, false);
        knots.assign(st, st + sampleCount);
        cubic_spline_Segmented(knots.data(), out.sampleSlopeRight, sampleCount, out.times, out.dtEnvRight, n, 8,
                               false);
    }

    if (weighted) {
        out.weights = cues.weights + c * N;
        std::fill(out.weights, out.weights + N, 0.0f);
        CueWeightColumns wc;
        wc.times = out.times;
        wc.envLeft = out.envLeft;
        wc.envRight = out.envRight;
        wc.dtEnvLeft = out.dtEnvLeft;
        wc.dtEnvRight = out.dtEnvRight;
        wc.weights = out.weights;
        std::vector<float> scratch(static_cast<size_t>(std::max<int64_t>(n, 1)));
        getCarrierCueEnvWeights(fc, cues.ampSaturation, cues.slopeSaturation, n, wc, scratch.data());
    }
    setUnusedCuePointsToNaN(n, N, out);
}

}  // namespace orvo
