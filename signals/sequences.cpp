#include "signals/sequences.h"

#include <vector>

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
    // The fed-back bits b[n] = XOR over the taps t of b[n - t]; stage j + 1
    // holds b[n - 1 - j] before step n, and the output of step n is the bit
    // that reaches stage m, b[n - m + 1]. Every tap is 4 or more steps back,
    // so the steps do not wait on one another as a shifting register does.
    const Taps& taps = kTaps[m - kMLSMinOrder];
    const int64_t L = (int64_t(1) << m) - 1;
    std::vector<uint8_t> b(static_cast<size_t>(m + L), 1);
    if (fifteenStart && m == 15) {
        const int set[] = {0, 2, 3, 7, 12, 14};   // stages 1, 3, 4, 8, 13, 15
        std::fill(b.begin(), b.begin() + m, 0);
        for (int j : set) b[static_cast<size_t>(m - 1 - j)] = 1;
    }
    uint8_t* bit = b.data() + m;   // bit[n] is b[n]; bit[-1 .. -m] the start state
    for (int64_t n = 0; n < L; ++n) {
        uint8_t v = 0;
        for (int t = 0; t < taps.count; ++t) v ^= bit[n - taps.stage[t]];
        bit[n] = v;
        out[n] = bit[n - m + 1] ? 1.0f : -1.0f;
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
