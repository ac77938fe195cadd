#include "cues/crossing_envelopes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/host_interface.h"
#include "numeric/crossing_scan.h"
#include "numeric/interpolation.h"

namespace orvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Rows scanned for extrema at a time: their positions fit in a list that
// stays in the first-level cache beside the samples they index.
constexpr int64_t kScanBlock = 2048;

// The extremum search both kernels share: writes rows 0..k-1 of the columns
// of `o` that are not null and returns k, at most budget - 1; overflow when
// the column holds more extrema than that.
int64_t searchExtrema(const float* x, const FilterBank& bank, bool absolute, int64_t budget, const EnvelopeRows& o,
                      bool& overflow) {
    overflow = false;
    const int64_t rows = bank.rows;
    if (rows < 3) return 0;
    const double T = 1.0 / static_cast<double>(std::roundf(bank.sampleRate));
    const float Tf = static_cast<float>(T);
    const float startX = bank.startX;
    const int64_t from = std::max<int64_t>(1, bank.firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, bank.lastRow);
    const int64_t limit = std::max<int64_t>(budget - 1, 0);
    const bool slopes = o.dtdB || o.dtPa;
    const bool wantDB = o.dB || o.dtdB;
    const bool wantLevel = o.pa || wantDB || slopes;
    int64_t k = 0;
    double tMax = 0, tMin = 0;
    float vMax = 0, vMin = 0, dBMax = 0, dBMin = 0;
    float slopeDBMax = 0, slopePaMax = 0, slopeDBMin = 0, slopePaMin = 0;
    int32_t at[kScanBlock + kSignChangeSlack];
    for (int64_t start = from; start <= to; start += kScanBlock) {
        const int64_t end = std::min(to, start + kScanBlock - 1);
        const int64_t found = findDifferenceSignChanges(x, rows, start, end, at);
        for (int64_t j = 0; j < found; ++j) {
            if (k == limit) {
                overflow = true;
                return k;
            }
            const int64_t i = start + at[j];
            const float a = differenceAt(x, rows, i), b = differenceAt(x, rows, i + 1);
            const bool isMax = a > 0;
            const float f = a / (a - b);
            const double p = static_cast<double>(i) + f;
            if (o.times) o.times[k] = static_cast<float>(static_cast<double>(Tf) * p) + startX;
            if (!wantLevel) {
                ++k;
                continue;
            }
            float v = static_cast<float>(getParabolaAt(x, i, static_cast<double>(f) - 1.0));
            if (absolute) v = std::fabs(v);
            const float L = wantDB ? 20.0f * std::log10(v / 0.00002f) : 0.0f;
            if (o.dB) o.dB[k] = L;
            if (o.pa) o.pa[k] = v;
            if (slopes) {
                float slopeDB, slopePa;
                if (isMax) {
                    tMax = p, vMax = v, dBMax = L;
                    if (tMin > 1) {
                        const double dt = (tMax - tMin) * Tf;
                        slopeDBMax = static_cast<float>((dBMax - dBMin) / dt);
                        slopePaMax = static_cast<float>((vMax - vMin) / dt);
                    }
                    slopeDB = slopeDBMax, slopePa = slopePaMax;
                } else {
                    tMin = p, vMin = v, dBMin = L;
                    if (tMax > 1) {
                        const double dt = (tMin - tMax) * Tf;
                        slopeDBMin = static_cast<float>((dBMin - dBMax) / dt);
                        slopePaMin = static_cast<float>((vMin - vMax) / dt);
                    }
                    slopeDB = slopeDBMin, slopePa = slopePaMin;
                }
                // A slope that is not finite repeats the row before (0 in
                // the first row).
                if (o.dtdB) o.dtdB[k] = std::isfinite(slopeDB) ? slopeDB : (k > 0 ? o.dtdB[k - 1] : 0.0f);
                if (o.dtPa) o.dtPa[k] = std::isfinite(slopePa) ? slopePa : (k > 0 ? o.dtPa[k - 1] : 0.0f);
            }
            ++k;
        }
    }
    return k;
}

}  // namespace

bool hasFiniteFrequency(const FilterBank& bank, int64_t column) {
    return std::isfinite(static_cast<float>(bank.centerFreqs[column % bank.channels]));
}

int getEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, const EnvelopeRows& out,
                 int64_t* count) {
    *count = 0;
    if (CheckAbort(0)) return 2;
    if (!hasFiniteFrequency(bank, column)) return 1;
    bool overflow = false;
    *count = searchExtrema(bank.samples + column * bank.rows, bank, absolute, budget, out, overflow);
    return overflow ? 1 : 0;
}

int getCrossingPaEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, float* times,
                           float* pa, float* counts, float* /*scratch*/) {
    if (CheckAbort(0)) return 2;
    if (!hasFiniteFrequency(bank, column)) return 1;
    const size_t at = static_cast<size_t>(column * budget);
    EnvelopeRows o;
    o.times = times + at;
    o.pa = pa + at;
    bool overflow = false;
    const int64_t k = searchExtrema(bank.samples + column * bank.rows, bank, absolute, budget, o, overflow);
    counts[column] = static_cast<float>(k);
    std::fill(o.times + k, o.times + budget, kNaN);
    std::fill(o.pa + k, o.pa + budget, kNaN);
    return overflow ? 1 : 0;
}

}  // namespace orvo
