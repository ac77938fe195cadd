/*
 * Scores each value of a series against a running weighted mean and deviation, then averages such
 * scores into cue weights. getEnvelopeWeights forgets by letting the weight e^s of newer values
 * grow instead of shrinking old ones, so it must step back and rescale before that weight
 * overflows. Each score also sets how fast s grows at the next position, which makes the result
 * depend on order. getCarrierCueEnvWeights runs it once per ear for levels, slopes or both.
 */
#include "cues/envelope_weights.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numeric/statistics.h"

namespace orvo {

int getEnvelopeWeights(float saturation, float frequency, const float* v, const float* t, int64_t n, float* out,
                       EnvelopeWeightTrace* trace) {
    if (n < 1) return 0;
    float ta = t[0], tb = t[n - 1];
    if (!std::isfinite(ta))
        for (int64_t i = 1; i < n; ++i)
            if (std::isfinite(t[i])) {
                ta = t[i];
                break;
            }
    if (!std::isfinite(tb))
        for (int64_t i = n - 2; i >= 1; --i)
            if (std::isfinite(t[i])) {
                tb = t[i];
                break;
            }
    // 200 values over 0.5 s at 100 Hz are 4 per cycle, so a saturation of 2 gives a rate of 8.
    const float rate = static_cast<float>(n) / ((tb - ta) * frequency) * saturation;
    if (trace) trace->rate = rate;

    std::vector<float> ownL;
    std::vector<double> ownE;
    // Both arrays are needed even without a trace, because rescaling looks back at earlier
    // positions.
    float* L = trace && trace->logWeights ? trace->logWeights : nullptr;
    double* E = trace && trace->memWeights ? trace->memWeights : nullptr;
    if (!L) {
        ownL.resize(static_cast<size_t>(n));
        L = ownL.data();
    }
    if (!E) {
        ownE.resize(static_cast<size_t>(n));
        E = ownE.data();
    }
    float* means = trace ? trace->means : nullptr;
    float* deviations = trace ? trace->deviations : nullptr;
    bool secondPassDue = trace && trace->secondPass;

    double s = 0, alpha = 0, omega = 0.5, sigma = 0;
    // The ratio of weight sums is formed before the product in WeightedMoments,
    // so memory weights near 1e300 do not overflow the squares.
    WeightedMoments st;
    int64_t restartMark = -1;
    auto record = [&](int64_t i) {
        if (means) means[i] = static_cast<float>(st.mean);
        if (deviations) deviations[i] = static_cast<float>(sigma);
    };
    for (int64_t i = 0; i < n;) {
        // alpha is 0 at the first position, so s starts at 0 and the first weight is 1; the test
        // also keeps a NaN alpha out of s.
        if (alpha > 0 && alpha <= 1) s += 1 - alpha;
        double w = std::exp(s);
        L[i] = static_cast<float>(s);
        E[i] = w;
        if (w > 1e300) {
            // Rescale from the last position still far from overflow, and
            // restart the statistics there.
            int64_t r = 0;
            for (int64_t j = i - 1; j >= 1; --j)
                if (E[j] < 1e292) {
                    r = j;
                    break;
                }
            const float Li = L[i];
            const double Ei = E[i];
            for (int64_t j = r; j <= i; ++j) {
                L[j] /= Li;
                E[j] /= Ei;
            }
            s = 1;
            st = WeightedMoments{};
            // Positions up to this mark are replayed only to rebuild the statistics; the weights
            // already written for them stay.
            restartMark = i;
            if (std::isfinite(v[i])) st.add(v[i], E[r]);
            i = r + 1;
            continue;
        }
        if (std::isfinite(v[i])) {
            // The value is added before it is scored, so the mean and deviation it is compared
            // with include it.
            st.add(v[i], w);
            if (st.S > 0) {
                sigma = st.sampleSD();
                // A value at the mean scores 0.5, and one deviation above it about 0.73.
                const double weight = 1.0 / (1.0 + std::exp(-(v[i] - st.mean) / sigma));
                if (i > restartMark) {
                    out[i] = static_cast<float>(weight);
                    omega = weight;
                    record(i);
                } else {
                    omega = 0.5;
                }
            }
        } else if (st.S > 0) {
            if (i > restartMark) {
                // A value that is not finite repeats the last score and leaves the statistics
                // untouched.
                out[i] = static_cast<float>(omega);
                record(i);
            } else {
                omega = 0.5;
            }
        }
        // A higher score means faster forgetting: at rate 8, omega = 0.5 makes s grow by 0.5 /
        // 8.5, about 0.06, at the next position, and omega = 1 by about 0.11.
        alpha = rate / (rate + omega);
        if (secondPassDue && i == n - 1) {
            // Cleared before the rerun, which passes this position again and would otherwise
            // repeat without end.
            secondPassDue = false;
            // A memory that never grew far is run once more from its own end
            // point; no log-weight growth (L = 0 at the end) means nothing to
            // rescale.
            if (E[n - 1] < 1e8 && n >= 2 && L[n - 1] > 0) {
                const float Ln = L[n - 1];
                const double En = E[n - 1];
                for (int64_t j = 0; j < n; ++j) {
                    L[j] /= Ln;
                    E[j] /= En;
                }
                s = L[n - 1];
                st = WeightedMoments{};
                sigma = 0;
                // With the mark at the last position, the rerun leaves the written weights alone
                // unless a rescale moves the mark back.
                restartMark = n - 1;
                i = 1;
                continue;
            }
        }
        ++i;
    }
    if (trace) {
        trace->finalMean = st.mean;
        trace->finalDeviation = sigma;
        trace->finalWeight = omega;
    }
    return 0;
}

int getCarrierCueEnvWeights(float frequency, float levelSat, float slopeSat, int64_t n,
                            const CueWeightColumns& c, float* scratch) {
    if (!(frequency >= 1.0f)) return 0;
    if (slopeSat > 0 && (!c.dtEnvLeft || !c.dtEnvRight)) return -1;
    if (n <= 0) return 0;
    std::fill(c.weights, c.weights + n, 0.0f);
    auto add = [&](float sat, const float* values) {
        // Positions that get no score keep their content, so without this clearing the previous
        // series would be counted again.
        std::fill(scratch, scratch + n, 0.0f);
        getEnvelopeWeights(sat, frequency, values, c.times, n, scratch);
        for (int64_t i = 0; i < n; ++i) c.weights[i] += scratch[i];
    };
    float g = 1;
    if (levelSat > 0) {
        add(levelSat, c.envLeft);
        add(levelSat, c.envRight);
        if (slopeSat > 0) g = 0.5f;
    }
    if (slopeSat > 0) {
        add(slopeSat, c.dtEnvLeft);
        add(slopeSat, c.dtEnvRight);
    }
    if (!(levelSat > 0) && !(slopeSat > 0)) return 0;
    // Two series are halved and four are quartered: scores 0.2, 0.4, 0.6 and 0.8 sum to 2 and give
    // 0.5.
    const float scale = 0.5f * g;
    for (int64_t i = 0; i < n; ++i) c.weights[i] *= scale;
    return 0;
}

}  // namespace orvo
