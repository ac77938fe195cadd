#include "cues/crossing_envelopes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/host_interface.h"
#include "numeric/interpolation.h"

namespace orvo {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct SearchColumns {
    float* times;
    float* dB;
    float* dtdB;
    float* pa;
    float* dtPa;
};

// The extremum search both kernels share. Returns the count; sets overflow.
int64_t searchExtrema(const float* x, const float* d, const FilterBank& bank, bool absolute, int64_t budget,
                      const SearchColumns& o, bool& overflow) {
    overflow = false;
    const int64_t rows = bank.rows;
    if (rows < 3) return 0;
    const double T = 1.0 / static_cast<double>(std::roundf(bank.sampleRate));
    const float Tf = static_cast<float>(T);
    const int64_t from = std::max<int64_t>(1, bank.firstRow);
    const int64_t to = std::min<int64_t>(rows - 2, bank.lastRow);
    int64_t k = 0;
    double tMax = 0, tMin = 0;
    float vMax = 0, vMin = 0, dBMax = 0, dBMin = 0;
    float slopeDBMax = 0, slopePaMax = 0, slopeDBMin = 0, slopePaMin = 0;
    for (int64_t i = from; i <= to; ++i) {
        const float a = d[i], b = d[i + 1];
        const bool isMax = a > 0 && b < 0;
        const bool isMin = a < 0 && b > 0;
        if (!isMax && !isMin) continue;
        const float f = a / (a - b);
        const double p = static_cast<double>(i) + f;
        float v = static_cast<float>(getParabolaAt(x, i, static_cast<double>(f) - 1.0));
        if (absolute) v = std::fabs(v);
        const float L = 20.0f * std::log10(v / 0.00002f);
        o.times[k] = static_cast<float>(static_cast<double>(Tf) * p);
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
        if (o.dB) o.dB[k] = L;
        if (o.pa) o.pa[k] = v;
        if (o.dtdB) {
            if (std::isfinite(slopeDB)) o.dtdB[k] = slopeDB;
            else if (k > 0) o.dtdB[k] = o.dtdB[k - 1];
        }
        if (o.dtPa) {
            if (std::isfinite(slopePa)) o.dtPa[k] = slopePa;
            else if (k > 0) o.dtPa[k] = o.dtPa[k - 1];
        }
        if (k < budget - 1) ++k;
        else overflow = true;
    }
    return k;
}

void finishColumn(int64_t k, int64_t budget, float startX, const SearchColumns& o) {
    for (int64_t r = 0; r < k; ++r) o.times[r] += startX;
    for (float* col : {o.times, o.dB, o.dtdB, o.pa, o.dtPa})
        if (col) std::fill(col + k, col + budget, kNaN);
}

}  // namespace

int getEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, int selection,
                 const EnvelopeColumns& out, float* scratch) {
    if (CheckAbort(0)) return 2;
    const float fc = static_cast<float>(bank.centerFreqs[column % bank.channels]);
    if (!std::isfinite(fc)) return 1;
    const float* x = bank.samples + column * bank.rows;
    const size_t at = static_cast<size_t>(column * budget);
    SearchColumns o{out.times + at, nullptr, nullptr, nullptr, nullptr};
    if ((selection & kEnvelopeDB) && out.dB) o.dB = out.dB + at;
    if ((selection & kEnvelopeDtDB) && out.dtdB) o.dtdB = out.dtdB + at;
    if ((selection & kEnvelopePa) && out.pa) o.pa = out.pa + at;
    if ((selection & kEnvelopeDtPa) && out.dtPa) o.dtPa = out.dtPa + at;
    std::fill(o.times, o.times + budget, kNaN);
    for (float* col : {o.dB, o.dtdB, o.pa, o.dtPa})
        if (col) std::fill(col, col + budget, 0.0f);
    Differentiate(x, scratch, bank.rows);
    bool overflow = false;
    const int64_t k = searchExtrema(x, scratch, bank, absolute, budget, o, overflow);
    out.counts[column] = static_cast<float>(k);
    finishColumn(k, budget, bank.startX, o);
    return overflow ? 1 : 0;
}

int getCrossingPaEnvelopes(int64_t column, const FilterBank& bank, bool absolute, int64_t budget, float* times,
                           float* pa, float* counts, float* scratch) {
    if (CheckAbort(0)) return 2;
    const float fc = static_cast<float>(bank.centerFreqs[column % bank.channels]);
    if (!std::isfinite(fc)) return 1;
    const float* x = bank.samples + column * bank.rows;
    const size_t at = static_cast<size_t>(column * budget);
    SearchColumns o{times + at, nullptr, nullptr, pa + at, nullptr};
    std::fill(o.times, o.times + budget, 0.0f);
    std::fill(o.pa, o.pa + budget, 0.0f);
    Differentiate(x, scratch, bank.rows);
    bool overflow = false;
    const int64_t k = searchExtrema(x, scratch, bank, absolute, budget, o, overflow);
    counts[column] = static_cast<float>(k);
    finishColumn(k, budget, bank.startX, o);
    return overflow ? 1 : 0;
}

}  // namespace orvo
