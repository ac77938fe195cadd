/*
 * Implements the external functions: bit operations on 64-bit integers, a comparison within a
 * tolerance and a DFT size lookup. A function is picked by index with getOrvoFunction and given an
 * untyped record, which callWith casts to the struct that function expects. Arguments arrive as
 * doubles, so the bit functions first convert them with toBitInteger, work on the integers with
 * the bitwise helpers and store the answer as a double. No state is kept between calls.
 */
#include "frame/external_functions.h"

#include <cmath>
#include <limits>

#include "numeric/dft_sizes.h"

// The order must match the table in getOrvoFunction, since one index serves both: 6 is
// Orvo_bitCount in each. The count is the number of doubles in the record before result.
const XOPFunctionDecl kOrvoFunctions[kOrvoFunctionCount] = {
    {"Orvo_DFTClosestSize", 2}, {"Orvo_bitTest", 2},    {"Orvo_bitTestRange", 3},
    {"Orvo_bitSet", 2},         {"Orvo_bitSetRange", 3}, {"Orvo_bitClear", 2},
    {"Orvo_bitCount", 1},       {"Orvo_equal", 3},
};

namespace {

// Bits 0 to 50: the integers a 64-bit float holds exactly, less the top bit.
constexpr uint64_t kCountedBits = (uint64_t(1) << 51) - 1;

// A double has 53 significant bits, so larger integers may round. Bit 63 is the sign, so setting
// it on 0 yields -2^63.
double fromBits(int64_t v) { return static_cast<double>(v); }

// A bit range reduced to the bits it can address: [lo, hi] inside 0..63, or
// empty (lo > hi) when firstBit > lastBit or every bit lies at 64 or above.
// Bit numbers at or below 0 all address bit 0, so the range starts there.
void addressedRange(int64_t firstBit, int64_t lastBit, int64_t& lo, int64_t& hi) {
    // Tested before clamping: -1 to -5 is empty, whereas clamping first would turn it into bit 0.
    if (firstBit > lastBit) {
        lo = 1;
        hi = 0;
        return;
    }
    // lo has no upper clamp, so 70 to 80 becomes lo 70, hi 63, which is empty. A range of -3 to 70
    // becomes 0 to 63.
    lo = firstBit < 0 ? 0 : firstBit;
    hi = lastBit < 0 ? 0 : (lastBit > 63 ? 63 : lastBit);
}

// Each instantiation is a real function taking void*, so no function is called through a pointer
// of the wrong type, which C++ leaves undefined.
template <class Params, int (*Function)(Params*)>
int callWith(void* params) {
    return Function(static_cast<Params*>(params));
}

}  // namespace

int64_t toBitInteger(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // 2^63 is the first value above the range.
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    // Strictly less, because -2^63 itself fits in int64_t.
    if (value < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int bitwise_test(int64_t value, int64_t bit) {
    // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined, so both cases
    // are settled before the shift.
    if (bit >= 64) return 0;
    if (bit < 0) bit = 0;
    return (static_cast<uint64_t>(value) >> bit) & 1u ? 1 : 0;
}

int64_t bitwise_set(int64_t value, int64_t bit) {
    if (bit >= 64) return value;
    if (bit < 0) bit = 0;
    // The shift is done unsigned so that bit 63 can be reached without signed overflow. Setting
    // bit 1 of 8 gives 10.
    return static_cast<int64_t>(static_cast<uint64_t>(value) | (uint64_t(1) << bit));
}

int64_t bitwise_clear(int64_t value, int64_t bit) {
    if (bit >= 64) return value;
    if (bit < 0) bit = 0;
    // The inverted mask keeps the other bits: clearing bit 3 of 10 gives 2.
    return static_cast<int64_t>(static_cast<uint64_t>(value) & ~(uint64_t(1) << bit));
}

int Orvo_DFTClosestSize(DFTClosestSizeParams* p) {
    const int64_t n = toBitInteger(p->size);
    const int64_t mode = toBitInteger(p->mode);
    // The mode is already truncated, so -0.5 counts as 0 and takes the next larger size, as does
    // NaN. Modes of 3 and up give NaN.
    if (mode < 0) {
        p->result = orvo::isCompatibleDFTsize(n);
    } else if (mode == 0) {
        p->result = static_cast<double>(orvo::nextLargerDFTsize(n));
    } else if (mode == 1) {
        p->result = static_cast<double>(orvo::nextSmallerDFTsize(n));
    } else if (mode == 2) {
        p->result = static_cast<double>(orvo::closestDFTsize(p->size));
    } else {
        p->result = std::numeric_limits<double>::quiet_NaN();
    }
    return 0;
}

int Orvo_bitTest(BitParams* p) {
    p->result = bitwise_test(toBitInteger(p->value), toBitInteger(p->bit));
    return 0;
}

int Orvo_bitTestRange(BitRangeParams* p) {
    const int64_t value = toBitInteger(p->value);
    int64_t lo = 0, hi = 0;
    addressedRange(toBitInteger(p->firstBit), toBitInteger(p->lastBit), lo, hi);
    // Set first, so an empty range, whose loop never runs, reports 0.
    p->result = 0;
    for (int64_t bit = lo; bit <= hi; ++bit) {
        if (bitwise_test(value, bit)) {
            p->result = 1;
            break;
        }
    }
    return 0;
}

int Orvo_bitSet(BitParams* p) {
    p->result = fromBits(bitwise_set(toBitInteger(p->value), toBitInteger(p->bit)));
    return 0;
}

int Orvo_bitSetRange(BitRangeParams* p) {
    int64_t value = toBitInteger(p->value);
    int64_t lo = 0, hi = 0;
    addressedRange(toBitInteger(p->firstBit), toBitInteger(p->lastBit), lo, hi);
    // At most 64 passes. Bits 1 to 3 set on 0 give 2 + 4 + 8 = 14; an empty range returns the
    // value merely truncated, 5.9 as 5.
    for (int64_t bit = lo; bit <= hi; ++bit) value = bitwise_set(value, bit);
    p->result = fromBits(value);
    return 0;
}

int Orvo_bitClear(BitParams* p) {
    p->result = fromBits(bitwise_clear(toBitInteger(p->value), toBitInteger(p->bit)));
    return 0;
}

int Orvo_bitCount(BitCountParams* p) {
    // The mask also bounds negative values: -1 has all 64 bits set but counts 51.
    const uint64_t bits = static_cast<uint64_t>(toBitInteger(p->value)) & kCountedBits;
    p->result = __builtin_popcountll(bits);
    return 0;
}

int Orvo_equal(EqualParams* p) {
    // Both ends are included, so a = 1, b = 1.5, tolerance = 0.5 gives 1. A NaN argument or a
    // negative tolerance on finite values gives 0.
    p->result = (p->b - p->tolerance <= p->a && p->a <= p->b + p->tolerance) ? 1 : 0;
    return 0;
}

OrvoExternalFunction getOrvoFunction(int64_t index) {
    static const OrvoExternalFunction table[kOrvoFunctionCount] = {
        callWith<DFTClosestSizeParams, Orvo_DFTClosestSize>,
        callWith<BitParams, Orvo_bitTest>,
        callWith<BitRangeParams, Orvo_bitTestRange>,
        callWith<BitParams, Orvo_bitSet>,
        callWith<BitRangeParams, Orvo_bitSetRange>,
        callWith<BitParams, Orvo_bitClear>,
        callWith<BitCountParams, Orvo_bitCount>,
        callWith<EqualParams, Orvo_equal>,
    };
    if (index < 0 || index >= kOrvoFunctionCount) return nullptr;
    return table[index];
}
