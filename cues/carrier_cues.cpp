#include "cues/carrier_cues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The window's cubic at x from its second derivatives (splint of the
// natural spline, the end interval's cubic beyond the knots).
float evaluateWindow(const float* t, const SplineKnotTerms& terms, int64_t k0, int64_t n, const double* y2, float x) {
    float y2f[9];
    for (int64_t i = 0; i < n; ++i) y2f[i] = static_cast<float>(y2[i]);
    float value = kNaN;
    splint(-1, t + k0, terms.levels.data() + k0, y2f, n, &value, x, false);
    return value;
}

// The natural spline through window knots k0 .. k0+n-1 of a list with its
// knot terms, at x: the second derivatives by one forward sweep and back
// substitution, then the cubic of the interval holding x (the end interval's
// cubic beyond the knots). NaN for fewer than 2 knots or a zero-width interval.
float windowSplineAt(const float* t, const SplineKnotTerms& terms, int64_t k0, int64_t n, float xf) {
    if (n < 2 || std::isnan(xf)) return kNaN;
    const double* sig = terms.sig.data() + k0;
    const double* rhs = terms.rhs.data() + k0;
    double y2[9], u[9];
    y2[0] = 0, u[0] = 0;
    for (int64_t i = 1; i < n - 1; ++i) {
        const double inv = 1.0 / (sig[i] * y2[i - 1] + 2.0);
        y2[i] = (sig[i] - 1.0) * inv;
        u[i] = (rhs[i] - sig[i] * u[i - 1]) * inv;
    }
    y2[n - 1] = 0;
    for (int64_t k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
    return evaluateWindow(t, terms, k0, n, y2, xf);
}

// A level to be interpolated once the pairing is done.
struct LevelRequest {
    const float* times;
    const SplineKnotTerms* terms;
    int64_t first;   // window's first knot
    int64_t n;       // knots
    float x;
};

// windowSplineAt for many windows: groups of four of equal size are solved
// in lockstep, so that four independent division chains overlap.
void windowSplinesAt(const std::vector<LevelRequest>& req, float* out) {
    constexpr int kLanes = 4;
    const int64_t count = static_cast<int64_t>(req.size());
    int64_t q = 0;
    for (; q + kLanes <= count; q += kLanes) {
        const LevelRequest* r = req.data() + q;
        const int64_t n = r[0].n;
        bool same = n >= 3;
        for (int k = 1; k < kLanes; ++k) same = same && r[k].n == n;
        if (!same) {
            for (int k = 0; k < kLanes; ++k) out[q + k] = windowSplineAt(r[k].times, *r[k].terms, r[k].first, r[k].n, r[k].x);
            continue;
        }
        double y2[kLanes][9], u[kLanes][9];
        const double* sig[kLanes];
        const double* rhs[kLanes];
        for (int k = 0; k < kLanes; ++k) {
            sig[k] = r[k].terms->sig.data() + r[k].first;
            rhs[k] = r[k].terms->rhs.data() + r[k].first;
            y2[k][0] = 0, u[k][0] = 0;
        }
        for (int64_t i = 1; i < n - 1; ++i)
            for (int k = 0; k < kLanes; ++k) {
                const double inv = 1.0 / (sig[k][i] * y2[k][i - 1] + 2.0);
                y2[k][i] = (sig[k][i] - 1.0) * inv;
                u[k][i] = (rhs[k][i] - sig[k][i] * u[k][i - 1]) * inv;
            }
        for (int k = 0; k < kLanes; ++k) y2[k][n - 1] = 0;
        for (int64_t i = n - 2; i >= 0; --i)
            for (int k = 0; k < kLanes; ++k) y2[k][i] = y2[k][i] * y2[k][i + 1] + u[k][i];
        for (int k = 0; k < kLanes; ++k)
            out[q + k] = std::isnan(r[k].x) ? kNaN : evaluateWindow(r[k].times, *r[k].terms, r[k].first, n, y2[k], r[k].x);
    }
    for (; q < count; ++q) out[q] = windowSplineAt(req[q].times, *req[q].terms, req[q].first, req[q].n, req[q].x);
}

struct SlopeReference {
    float time;
    float level;   // envelope units
};

}  // namespace

void getSplineKnotTerms(const float* times, const float* values, int64_t n, SplineKnotTerms& terms) {
    terms.levels.resize(static_cast<size_t>(n));
    terms.sig.assign(static_cast<size_t>(n), std::numeric_limits<double>::quiet_NaN());
    terms.rhs.assign(static_cast<size_t>(n), std::numeric_limits<double>::quiet_NaN());
    for (int64_t i = 0; i < n; ++i) terms.levels[i] = std::fabs(values[i]);
    for (int64_t i = 1; i + 1 < n; ++i) {
        const double xm = times[i - 1], xi = times[i], xp = times[i + 1];
        terms.sig[i] = (xi - xm) / (xp - xm);
        const double slope = (static_cast<double>(terms.levels[i + 1]) - terms.levels[i]) / (xp - xi) -
                             (static_cast<double>(terms.levels[i]) - terms.levels[i - 1]) / (xi - xm);
        terms.rhs[i] = 6.0 * slope / (xp - xm);
    }
}

int64_t findCarrierCrossings(const float* x, const float* s, int64_t rows, int64_t firstRow, int64_t lastRow,
                             double T, int64_t capacity, float* times, float* values) {
    const int64_t from = std::max<int64_t>(1, firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, lastRow);
    int64_t count = 0;
    constexpr float kQuiet = 2e-7f;
    auto visit = [&](int64_t i) {
        const float a = s[i], b = s[i + 1];
        if (!(std::fabs(x[i - 1]) > kQuiet && std::fabs(x[i]) > kQuiet && std::fabs(x[i + 1]) > kQuiet)) return;
        const float f = -a / (b - a);
        const int64_t at = count < capacity - 1 ? count : capacity - 2;
        times[at] = static_cast<float>((static_cast<double>(i) + f) * T);
        values[at] = static_cast<float>(getParabolaAt(x, i, static_cast<double>(f) - 1.0));
        if (count < capacity - 1) ++count;
    };
    // Sign changes flagged a block at a time without branches (the loop
    // vectorises), so that only the crossings are visited.
    constexpr int64_t kBlock = 64;
    alignas(64) uint8_t flags[kBlock];
    int64_t i = from;
    for (; i + kBlock - 1 <= to; i += kBlock) {
        const float* a = s + i;
        for (int64_t k = 0; k < kBlock; ++k) {
            const uint8_t pa = a[k] > 0, na = a[k] < 0, pb = a[k + 1] > 0, nb = a[k + 1] < 0;
            flags[k] = static_cast<uint8_t>((pa & nb) | (na & pb));
        }
        for (int64_t k = 0; k < kBlock; k += 8) {
            uint64_t word;
            std::memcpy(&word, flags + k, 8);
            while (word) {
                const int bit = __builtin_ctzll(word);
                visit(i + k + bit / 8);
                word &= word - 1;
            }
        }
    }
    for (; i <= to; ++i) {
        const float a = s[i], b = s[i + 1];
        if ((a > 0 && b < 0) || (a < 0 && b > 0)) visit(i);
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

    // With only ILD and ABL to show, the other ear's levels are interpolated
    // after the pairing, many windows at once; nothing in the pairing
    // depends on them.
    const bool defer = rules.levels && !rules.envelopeColumns && !rules.slopes && !rules.crossingWeights &&
                       !rules.gateOnFirstCue && !rules.limitLevels && L.terms && R.terms;
    std::vector<LevelRequest> requests;
    std::vector<float> crossingLevel;
    std::vector<uint8_t> leftCrossed;
    if (defer) {
        const size_t reserve = static_cast<size_t>(std::min<int64_t>(N, cpc * M));
        requests.reserve(reserve);
        crossingLevel.reserve(reserve);
        leftCrossed.reserve(reserve);
    }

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
            if (rules.levels && !L.terms) {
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
            if (defer) {
                requests.push_back(leftCrosses ? LevelRequest{R.times, R.terms, v, nw, tau}
                                               : LevelRequest{L.times, L.terms, l, nw, tau});
                crossingLevel.push_back(std::fabs(leftCrosses ? y0 : R.values[r]));
                leftCrossed.push_back(leftCrosses);
            } else if (rules.levels) {
                if (leftCrosses) {
                    aL = std::fabs(y0);
                    aR = std::fabs(R.terms ? windowSplineAt(R.times, *R.terms, v, nw, tau)
                                           : cubic_spline_at_X(wtR, levelsR, nw, tau, false));
                } else {
                    aR = std::fabs(R.values[r]);
                    aL = std::fabs(L.terms ? windowSplineAt(L.times, *L.terms, l, nw, tau)
                                           : cubic_spline_at_X(wtL, levelsL, nw, tau, false));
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
            if (out.ild && !defer) out.ild[j] = levelsOk ? 20.0f * std::log10(aR / aL) : kNaN;
            if (out.abl && !defer) {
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
    if (defer) {
        std::vector<float> other(requests.size());
        windowSplinesAt(requests, other.data());
        for (int64_t q = 0; q < j; ++q) {
            const float a = crossingLevel[q], b = std::fabs(other[q]);
            const float aL = leftCrossed[q] ? a : b, aR = leftCrossed[q] ? b : a;
            if (out.ild) out.ild[q] = 20.0f * std::log10(aR / aL);
            if (out.abl) {
                if (rules.meanABL)
                    out.abl[q] = 20.0f * std::log10(static_cast<float>(static_cast<double>(aR + aL) * 0.5 * 50000.0));
                else
                    out.abl[q] = 20.0f * std::log10((aR + aL) * 50000.0f);
            }
        }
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

std::unique_ptr<CarrierScratch> CarrierScratchPool::take() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            std::unique_ptr<CarrierScratch> s = std::move(free_.back());
            free_.pop_back();
            return s;
        }
    }
    return std::make_unique<CarrierScratch>();
}

void CarrierScratchPool::give(std::unique_ptr<CarrierScratch> scratch) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(scratch));
}

void doCrossingCarrierCues(int64_t c, const FilterBank& bank, const CrossingCues& cues, double lo, double hi,
                           CarrierScratch& scratch, ChannelCues& result) {
    result = ChannelCues{};
    if (CheckAbort(0)) return;
    const double fcd = bank.centerFreqs[c];
    if (!std::isfinite(fcd) || fcd < lo || fcd > hi) return;
    const int64_t rows = bank.rows, C = bank.channels;
    const float* xL = bank.samples + c * rows;
    const float* xR = bank.samples + (c + C) * rows;
    if (checkNumFiniteVals(xL, 10, rows) != 0 || checkNumFiniteVals(xR, 10, rows) != 0) return;
    const double T = 1.0 / static_cast<double>(std::roundf(bank.sampleRate));

    // Crossing lists of W entries and a NaN margin, kept from channel to
    // channel: only the entries an earlier channel wrote are set back to NaN.
    const int64_t W = cues.crossingCapacity;
    const int64_t listSize = W + kCrossingListSpare;
    if (static_cast<int64_t>(scratch.lists.size()) != 4 * listSize) {
        scratch.lists.assign(static_cast<size_t>(4 * listSize), kNaN);
        scratch.listDirty[0] = scratch.listDirty[1] = 0;
    }
    float* tL = scratch.lists.data();
    float* yL = tL + listSize;
    float* tR = yL + listSize;
    float* yR = tR + listSize;
    const float* sL = xL;
    const float* sR = xR;
    if (cues.crossAtExtrema) {
        scratch.diff.resize(static_cast<size_t>(2 * rows));
        Differentiate(xL, scratch.diff.data(), rows);
        Differentiate(xR, scratch.diff.data() + rows, rows);
        sL = scratch.diff.data();
        sR = scratch.diff.data() + rows;
    }
    const int64_t nL = findCarrierCrossings(xL, sL, rows, bank.firstRow, bank.lastRow, T, W, tL, yL);
    const int64_t nR = findCarrierCrossings(xR, sR, rows, bank.firstRow, bank.lastRow, T, W, tR, yR);
    const int64_t counts[2] = {nL, nR};
    float* ears[2][2] = {{tL, yL}, {tR, yR}};
    for (int e = 0; e < 2; ++e) {
        const int64_t n = counts[e];
        const int64_t dirty = std::max(scratch.listDirty[e], n);
        if (dirty > n)
            for (float* list : ears[e]) std::fill(list + n, list + std::min(dirty, listSize), kNaN);
        scratch.listDirty[e] = n;
    }
    if (nL < 1 || nR < 1) return;
    for (int64_t i = 0; i < nL; ++i) tL[i] += bank.startX;
    for (int64_t i = 0; i < nR; ++i) tR[i] += bank.startX;
    const int64_t M = std::max(nL, nR);

    // The channel's columns in one block: the pairing writes at most CPC
    // cues a left window, and never more than N.
    const int64_t N = cues.cueRows;
    const int64_t rowsHere = std::max<int64_t>(1, std::min<int64_t>(N, cues.cuesPerCycle * M));
    const int64_t mask = cues.outputMask;
    const bool slopes = cues.envelopes && (mask & kCueSlope);
    const bool interp = slopes && cues.interpolateDtEnv;
    const bool weighted = cues.weights && (cues.ampSaturation > 0 || cues.slopeSaturation > 0);
    const bool want[] = {true, (mask & kCueITD) != 0, (mask & kCueIPD) != 0, (mask & kCueILD) != 0,
                         (mask & kCueABL) != 0, cues.envelopes, cues.envelopes, slopes, slopes, weighted};
    float** slots[] = {&result.times, &result.itd, &result.ipd, &result.ild, &result.abl, &result.envLeft,
                       &result.envRight, &result.dtEnvLeft, &result.dtEnvRight, &result.weights};
    int64_t blockSize = 0;
    for (bool w : want) blockSize += w ? rowsHere : 0;
    if (cues.keepCrossings) blockSize += 2 * (nL + nR);
    result.block.reset(new float[static_cast<size_t>(blockSize)]);
    float* at = result.block.get();
    for (size_t k = 0; k < std::size(slots); ++k)
        if (want[k]) *slots[k] = at, at += rowsHere;
    if (cues.keepCrossings) {
        for (int e = 0; e < 2; ++e) {
            const int64_t n = counts[e];
            result.crossingCount[e] = n;
            result.crossingValues[e] = std::copy(ears[e][1], ears[e][1] + n, at) - n;
            result.crossingTimes[e] = std::copy(ears[e][0], ears[e][0] + n, at + n) - n;
            at += 2 * n;
        }
    }
    CueColumns out;
    out.times = result.times;
    out.itd = result.itd;
    out.ipd = result.ipd;
    out.ild = result.ild;
    out.abl = result.abl;
    out.envLeft = result.envLeft;
    out.envRight = result.envRight;
    out.dtEnvLeft = result.dtEnvLeft;
    out.dtEnvRight = result.dtEnvRight;
    // The first two rows of the envelopes and slopes keep 0 when their
    // values are not finite.
    for (float* col : {out.envLeft, out.envRight, out.dtEnvLeft, out.dtEnvRight})
        if (col) std::fill(col, col + std::min<int64_t>(2, rowsHere), 0.0f);
    if (interp) {
        scratch.columns.resize(static_cast<size_t>(5 * rowsHere));
        out.sampleTimes = scratch.columns.data();
        out.sampleEnvLeft = out.sampleTimes + rowsHere;
        out.sampleEnvRight = out.sampleEnvLeft + rowsHere;
        out.sampleSlopeLeft = out.sampleEnvRight + rowsHere;
        out.sampleSlopeRight = out.sampleSlopeLeft + rowsHere;
    }

    PairingRules rules;
    rules.cuesPerCycle = cues.cuesPerCycle;
    rules.pairLimit = cues.pairLimit;
    rules.cueRows = N;
    rules.capacity = W;
    rules.levels = cues.levels;
    rules.envelopeColumns = cues.envelopes;
    rules.envInDB = cues.envInDB;
    rules.slopes = slopes;
    rules.slopesInDB = cues.dtEnvInDB;
    rules.interpolateSlopes = interp;
    rules.meanABL = cues.crossAtExtrema;
    // Knot terms over the lists and their NaN margins, so windows reaching
    // past a count read NaN terms as they read NaN times.
    if (cues.levels) {
        const int64_t reach = std::min(listSize, M + kCrossingListSpare);
        getSplineKnotTerms(tL, yL, reach, scratch.termsL);
        getSplineKnotTerms(tR, yR, reach, scratch.termsR);
    }
    XYPair pair;
    pair.left = CrossingList{yL, tL, nullptr, nL, cues.levels ? &scratch.termsL : nullptr};
    pair.right = CrossingList{yR, tR, nullptr, nR, cues.levels ? &scratch.termsR : nullptr};
    pair.capacity = W;
    const float fc = static_cast<float>(fcd);
    int64_t sampleCount = 0;
    const int64_t n = getCrossingCues(fc, pair, rules, out, &sampleCount);
    result.count = n;
    result.paired = true;

    swapSortCuesFreq(n, cues.cuesPerCycle, out, slopes && !interp, false);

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
        // Each resampling breaks ties in its own copy of the times; the
        // sample envelopes are no longer needed and hold the copy.
        std::copy(st, st + sampleCount, out.sampleEnvLeft);
        cubic_spline_Segmented(out.sampleEnvLeft, out.sampleSlopeLeft, sampleCount, out.times, out.dtEnvLeft, n, 8,
                               false);
        std::copy(st, st + sampleCount, out.sampleEnvLeft);
        cubic_spline_Segmented(out.sampleEnvLeft, out.sampleSlopeRight, sampleCount, out.times, out.dtEnvRight, n, 8,
                               false);
    }

    if (weighted) {
        std::fill(result.weights, result.weights + n, 0.0f);
        CueWeightColumns wc;
        wc.times = out.times;
        wc.envLeft = out.envLeft;
        wc.envRight = out.envRight;
        wc.dtEnvLeft = out.dtEnvLeft;
        wc.dtEnvRight = out.dtEnvRight;
        wc.weights = result.weights;
        scratch.columns.resize(std::max<size_t>(scratch.columns.size(), static_cast<size_t>(std::max<int64_t>(n, 1))));
        getCarrierCueEnvWeights(fc, cues.ampSaturation, cues.slopeSaturation, n, wc, scratch.columns.data());
    }
}

}  // namespace orvo
