// Orvo_Extrema: maximum, minimum and the largest and smallest magnitudes (and
// their indices) of a wave range or of one column, optionally combined with
// prior extremes so that data can be scanned in pieces.
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/statistics.h"
#include "numeric/vdsp.h"
#include "records/Orvo_Extrema.h"   // Orvo_ExtremaParams, written from kTemplate

namespace {

// Switches of this operation are on for the flag alone or any value but 0.
bool flagOn(int encountered, int paramSet, double v) { return encountered && (!paramSet || v != 0); }

struct Extreme {
    double value = 0;
    int64_t index = -1;
};

// The order is shared by Search::want, kValueVars and kIndexVars, and searchSlice loops from kMax
// to kMinMag, so a new quantity has to be added in all of them.
enum Quantity { kMax, kMin, kMaxMag, kMinMag };

// First index holding the magnitude m (NaN never matches), or -1.
template <class T>
int64_t firstMagnitudeIndex(const T* v, int64_t n, T m) {
    for (int64_t i = 0; i < n; ++i)
        if (std::fabs(v[i]) == m) return i;
    return -1;
}

// All values take part except NaN (the vector-library reductions).
template <class T>
Extreme allValues(const T* v, int64_t n, Quantity q);

// The signed extremes come with their index from one call. The magnitude reductions return a value
// only, so a second pass looks for the first element of that magnitude, whatever its sign: for 2,
// -5, 5 the largest magnitude 5 gets index 1.
template <>
Extreme allValues<float>(const float* v, int64_t n, Quantity q) {
    Extreme e;
    switch (q) {
        case kMax: e.value = orvo::maxvi(v, n, &e.index); break;
        case kMin: e.value = orvo::minvi(v, n, &e.index); break;
        case kMaxMag: {
            const float m = orvo::maxmgv(v, n);
            e = {m, firstMagnitudeIndex(v, n, m)};
            break;
        }
        case kMinMag: {
            const float m = orvo::minmgv(v, n);
            e = {m, firstMagnitudeIndex(v, n, m)};
            break;
        }
    }
    return e;
}

template <>
Extreme allValues<double>(const double* v, int64_t n, Quantity q) {
    Extreme e;
    switch (q) {
        case kMax: e.value = orvo::maxviD(v, n, &e.index); break;
        case kMin: e.value = orvo::minviD(v, n, &e.index); break;
        case kMaxMag: {
            const double m = orvo::maxmgvD(v, n);
            e = {m, firstMagnitudeIndex(v, n, m)};
            break;
        }
        case kMinMag: {
            const double m = orvo::minmgvD(v, n);
            e = {m, firstMagnitudeIndex(v, n, m)};
            break;
        }
    }
    return e;
}

// Finite values only (the kernels' min/max family).
Extreme finiteValues(const float* v, int64_t n, Quantity q) {
    // The float kernels write through float pointers, so the result goes through locals and is
    // widened on return; the double version below writes straight into Extreme.
    float value = 0;
    int64_t index = -1;
    switch (q) {
        case kMax: orvo::maxInd_f(v, n, &value, &index); break;
        case kMin: orvo::minInd_f(v, n, &value, &index); break;
        case kMaxMag: orvo::maxMagInd_f(v, n, &value, &index); break;
        case kMinMag: orvo::minMagInd_f(v, n, &value, &index); break;
    }
    return {value, index};
}

Extreme finiteValues(const double* v, int64_t n, Quantity q) {
    Extreme e;
    switch (q) {
        case kMax: orvo::maxInd_d(v, n, &e.value, &e.index); break;
        case kMin: orvo::minInd_d(v, n, &e.value, &e.index); break;
        case kMaxMag: orvo::maxMagInd_d(v, n, &e.value, &e.index); break;
        case kMinMag: orvo::minMagInd_d(v, n, &e.value, &e.index); break;
    }
    return e;
}

struct Search {
    bool want[4] = {};
    bool indices = false, finiteOnly = false;
    // The infinite defaults never win a comparison in searchSlice, so without /PMAX or /PMIN the
    // slice's own results stand.
    Extreme priorMax{-std::numeric_limits<double>::infinity(), 0};
    Extreme priorMin{std::numeric_limits<double>::infinity(), 0};
};

const char* const kValueVars[4] = {"V_Max", "V_Min", "V_MaxMag", "V_MinMag"};
const char* const kIndexVars[4] = {"V_MaxInd", "V_MinInd", "V_MaxMagInd", "V_MinMagInd"};

template <class T>
int searchSlice(const T* v, int64_t n, const Search& s) {
    for (int q = kMax; q <= kMinMag; ++q) {
        if (!s.want[q]) continue;
        const Quantity quantity = Quantity(q);
        // v starts at the slice, so the index counts from there and not from the start of the
        // wave: point 103 in a range from 100 is reported as 3.
        Extreme e = s.finiteOnly ? finiteValues(v, n, quantity) : allValues(v, n, quantity);
        // A prior extreme beyond the slice's is reported instead.
        const bool largest = quantity == kMax || quantity == kMaxMag;
        // One prior maximum serves both /MAX and /MAXM, and one prior minimum both /MIN and /MINM.
        // The tests are strict, so a tie keeps the slice's index. With a prior of 5 at index 12
        // and a slice maximum of 3, 5 and 12 are reported.
        if (largest && e.value < s.priorMax.value) e = s.priorMax;
        if (!largest && e.value > s.priorMin.value) e = s.priorMin;
        if (int err = SetOperationNumVar(kValueVars[q], e.value)) return err;
        if (s.indices)
            if (int err = SetOperationNumVar(kIndexVars[q], double(e.index))) return err;
    }
    return 0;
}

// A selected column, layer or chunk: given indices beyond the wave are held
// at its last one (and below it at the first).
int64_t selectIndex(int encountered, int paramSet, double v, CountInt size) {
    if (!orvo::isGiven(encountered, paramSet) || !(v > 0)) return 0;
    // fmin bounds v before the cast, since a value past the int64_t range, infinity included, has
    // no defined conversion. The cast drops the fraction, so 2.9 selects 2.
    return std::min<int64_t>(int64_t(std::fmin(v, 9e18)), orvo::loopCount(size) - 1);
}

}  // namespace

int ExecuteOrvo_Extrema(Orvo_ExtremaParams* p) {
    // Flags.
    Search s;
    s.want[kMax] = flagOn(p->MAXFlagEncountered, p->MAXFlagParamsSet[0], p->getMax);
    s.want[kMin] = flagOn(p->MINFlagEncountered, p->MINFlagParamsSet[0], p->getMin);
    s.want[kMaxMag] = flagOn(p->MAXMFlagEncountered, p->MAXMFlagParamsSet[0], p->getMaxMag);
    s.want[kMinMag] = flagOn(p->MINMFlagEncountered, p->MINMFlagParamsSet[0], p->getMinMag);
    s.indices = flagOn(p->IFlagEncountered, p->IFlagParamsSet[0], p->getIndicies);
    s.finiteOnly = flagOn(p->INANFlagEncountered, p->INANFlagParamsSet[0], p->ignoreNaNs);
    if (orvo::isGiven(p->PMAXFlagEncountered, p->PMAXFlagParamsSet[0])) {
        s.priorMax.value = p->priorMax;
        // The prior index is truncated toward zero and bounded to fit int64_t: 12.7 becomes 12.
        // fmin ignores NaN, so a NaN index becomes 9e18.
        s.priorMax.index = orvo::isGiven(p->PMAXFlagEncountered, p->PMAXFlagParamsSet[1])
                               ? int64_t(std::trunc(std::fmax(std::fmin(p->priorMaxIndex, 9e18), -9e18)))
                               : 0;
    }
    if (orvo::isGiven(p->PMINFlagEncountered, p->PMINFlagParamsSet[0])) {
        s.priorMin.value = p->priorMin;
        s.priorMin.index = orvo::isGiven(p->PMINFlagEncountered, p->PMINFlagParamsSet[1])
                               ? int64_t(std::trunc(std::fmax(std::fmin(p->priorMinIndex, 9e18), -9e18)))
                               : 0;
    }
    // Without a quantity the user gets an alert but the operation returns no error, and the wave
    // is not looked at.
    if (!s.want[kMax] && !s.want[kMin] && !s.want[kMaxMag] && !s.want[kMinMag]) {
        orvo::alert("Orvo_Extrema Warning", "Must use /Min, /Max, /MaxM, or /MinM flag.");
        return 0;
    }

    // The slice.
    orvo::InputWave in;
    if (int err = orvo::getInputWave(p->Source.waveH, orvo::kAnyWaveType, in)) return err;
    // Only float and double have search code; refusing the rest here lets the last return treat
    // whatever is not NT_FP64 as float.
    if (in.type != NT_FP32 && in.type != NT_FP64) return ORVO_NEED_FLOAT_SOURCE;
    orvo::RowRange range;
    if (int err = orvo::getRowRange(p->Source, range)) return err;
    void* data = nullptr;
    if (int err = orvo::getWaveData(in.wave, &data)) return err;
    int64_t start = 0, count = 0;
    // Any one of the three flags confines the search to a single column, with the flags not given
    // taken as 0, and the range then counts rows in that column. Without them the range counts
    // points through the whole wave.
    if (p->COLFlagEncountered || p->LAYRFlagEncountered || p->CHNKFlagEncountered) {
        const int64_t c = selectIndex(p->COLFlagEncountered, p->COLFlagParamsSet[0], p->Column, in.dims[1]);
        const int64_t l = selectIndex(p->LAYRFlagEncountered, p->LAYRFlagParamsSet[0], p->Layer, in.dims[2]);
        const int64_t k = selectIndex(p->CHNKFlagEncountered, p->CHNKFlagParamsSet[0], p->Chunk, in.dims[3]);
        const int64_t R = in.rows();
        // The bounds are clamped so that a range outside the column ends up empty. With R = 100,
        // 90 to 150 gives 10 rows, while 200 to 300 gives first 100, last 99 and count 0.
        const int64_t first = range.specified ? std::clamp<int64_t>(range.first, 0, R) : 0;
        const int64_t last = range.specified ? std::clamp<int64_t>(range.last, -1, R - 1) : R - 1;
        // Columns lie one after another in memory, then layers, then chunks. With 10 rows, 3
        // columns and 2 layers, chunk 1, layer 0, column 2 and first 4 give ((1 * 2 + 0) * 3 + 2)
        // * 10 + 4 = 84.
        start = ((k * in.layers() + l) * in.columns() + c) * R + first;
        count = std::max<int64_t>(last - first + 1, 0);
    } else {
        const int64_t points = in.points();
        start = range.specified ? std::clamp<int64_t>(range.first, 0, points) : 0;
        const int64_t last = range.specified ? std::clamp<int64_t>(range.last, -1, points - 1) : points - 1;
        count = std::max<int64_t>(last - start + 1, 0);
    }

    // The requested extremes in the wave's own precision.
    if (in.type == NT_FP64) return searchSlice(static_cast<const double*>(data) + start, count, s);
    return searchSlice(static_cast<const float*>(data) + start, count, s);
}

int RegisterOrvo_Extrema() {
    // The names after the colons are fields of Orvo_ExtremaParams, whose size is passed to the
    // host, so template and struct have to change together.
    static const char kTemplate[] =
    "Orvo_Extrema "
    "/MIN[=number:getMin] "
    "/MAX[=number:getMax] "
    "/MINM[=number:getMinMag] "
    "/MAXM[=number:getMaxMag] "
    "/I[=number:getIndicies] "
    "/PMAX={number:priorMax [, number:priorMaxIndex ]} "
    "/PMIN={number:priorMin [, number:priorMinIndex ]} "
    "/INAN[=number:ignoreNaNs] "
    "/COL=number:Column "
    "/LAYR=number:Layer "
    "/CHNK=number:Chunk waveRange:Source";
    return RegisterOperation(kTemplate, kOperationVars_Extrema.numVars, kOperationVars_Extrema.strVars,
                             static_cast<int>(sizeof(Orvo_ExtremaParams)),
                             orvo::executeEntry<Orvo_ExtremaParams, ExecuteOrvo_Extrema>(), 0);
}
