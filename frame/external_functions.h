// The plug-in's 8 external functions, reached by index through XOPEntry.
//
// The host passes each a record of 64-bit floats: the arguments in reverse
// order of their declaration (the last argument first), then the result.
// Each function writes the result and returns 0; none ever fails.
#pragma once

#include <cstdint>

#include "frame/host_interface.h"

inline constexpr int kOrvoFunctionCount = 8;

// The table the host declares the functions from: name and argument count,
// by index.
extern const XOPFunctionDecl kOrvoFunctions[kOrvoFunctionCount];

struct DFTClosestSizeParams {   // Orvo_DFTClosestSize(size, mode)
    double mode;
    double size;
    double result;
};
struct BitParams {              // Orvo_bitTest, Orvo_bitSet, Orvo_bitClear(value, bit)
    double bit;
    double value;
    double result;
};
struct BitRangeParams {         // Orvo_bitTestRange, Orvo_bitSetRange(value, firstBit, lastBit)
    double lastBit;
    double firstBit;
    double value;
    double result;
};
struct BitCountParams {         // Orvo_bitCount(value)
    double value;
    double result;
};
struct EqualParams {            // Orvo_equal(a, b, tolerance)
    double tolerance;
    double b;
    double a;
    double result;
};

int Orvo_DFTClosestSize(DFTClosestSizeParams* p);
int Orvo_bitTest(BitParams* p);
int Orvo_bitTestRange(BitRangeParams* p);
int Orvo_bitSet(BitParams* p);
int Orvo_bitSetRange(BitRangeParams* p);
int Orvo_bitClear(BitParams* p);
int Orvo_bitCount(BitCountParams* p);
int Orvo_equal(EqualParams* p);

// The function with that index, called through the generic record pointer;
// null outside 0..7.
using OrvoExternalFunction = int (*)(void* params);
OrvoExternalFunction getOrvoFunction(int64_t index);

// Bit helpers on signed 64-bit integers. Bit 0 is the least significant and
// bit 63 the sign bit; a bit number of 0 or less addresses bit 0, one of 64
// or more addresses no bit (test 0, set and clear change nothing).
int bitwise_test(int64_t value, int64_t bit);
int64_t bitwise_set(int64_t value, int64_t bit);
int64_t bitwise_clear(int64_t value, int64_t bit);

// The value as the bit functions see it: truncated toward zero; NaN gives 0
// and values beyond the signed 64-bit range saturate at its ends.
int64_t toBitInteger(double value);
