#include "signals/sequences.h"

#include "numeric/vdsp.h"

namespace orvo {

namespace {

// Feedback taps per register length, as stage numbers counted from 1.
struct Taps {
    int count;
    int stage[4];
};
constexpr Taps kTaps[kMLSMaxOrder - kMLSMinOrder + 1] = {
    {4, {4, 5, 6, 8}},    // 8
    {2, {5, 9}},          // 9
    {2, {7, 10}},         // 10
    {2, {9, 11}},         // 11
    {4, {6, 8, 11, 12}},  // 12
    {4, {9, 10, 12, 13}}, // 13
    {4, {4, 8, 13, 14}},  // 14
    {2, {14, 15}},        // 15
    {4, {4, 13, 15, 16}}, // 16
    {2, {14, 17}},        // 17
    {2, {11, 18}},        // 18
};

}  // namespace

int64_t getMLS(int m, bool fifteenStart, float* out) {
    if (m < kMLSMinOrder || m > kMLSMaxOrder) return 0;
    // Stage j + 1 is bit j of the register word.
    const Taps& taps = kTaps[m - kMLSMinOrder];
    uint32_t tapMask = 0;
    for (int t = 0; t < taps.count; ++t) tapMask |= 1u << (taps.stage[t] - 1);
    const uint32_t mask = (1u << m) - 1u;
    uint32_t r = mask;
    if (fifteenStart && m == 15) r = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 7) | (1u << 12) | (1u << 14);
    const int64_t L = (int64_t(1) << m) - 1;
    for (int64_t n = 0; n < L; ++n) {
        const uint32_t s = static_cast<uint32_t>(__builtin_parity(r & tapMask));
        r = ((r << 1) | s) & mask;
        out[n] = (r >> (m - 1)) & 1u ? 1.0f : -1.0f;
    }
    return L;
}

void getGolayPair(int order, float* a, float* b, uint32_t (*reverse)()) {
    a[0] = 1.0f;
    a[1] = 1.0f;
    b[0] = 1.0f;
    b[1] = -1.0f;
    for (int64_t L = 2; L < (int64_t(1) << order); L *= 2) {
        // a' = a followed by b; b' = a followed by -b (old a is a's first half).
        for (int64_t i = 0; i < L; ++i) {
            a[L + i] = b[i];
            b[L + i] = -b[i];
            b[i] = a[i];
        }
        if (reverse() & 1u) vrvrs(a, 2 * L);
        if (reverse() & 1u) vrvrs(b, 2 * L);
    }
}

}  // namespace orvo
