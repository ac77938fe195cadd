/*
 * Tells which DFT lengths are allowed and finds the one above, below or nearest to a given length.
 * A float table is built and sorted on first use, and both neighbour searches scan it through one
 * helper, while the compatibility test works on integers without it. A search result of 0 is not a
 * length, so callers have to check for it.
 */
#include "numeric/dft_sizes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvo {

namespace {

constexpr int64_t kFactors[4] = {1, 3, 5, 15};
constexpr int kMinPower = 4;
constexpr int kMaxPower = 25;

std::array<float, kDFTsizeCount> buildTable() {
    std::array<float, kDFTsizeCount> table{};
    int k = 0;
    for (int power = kMinPower; power <= kMaxPower; ++power)
        for (int64_t f : kFactors) table[k++] = static_cast<float>(f << power);
    // The loops emit 16, 48, 80, 240, 32 and so on, and the scan in firstGreater needs ascending
    // sizes.
    std::sort(table.begin(), table.end());
    return table;
}

const std::array<float, kDFTsizeCount>& table() {
    static const std::array<float, kDFTsizeCount> sizes = buildTable();
    return sizes;
}

// Index of the first size strictly greater than n in single precision, or
// kDFTsizeCount when there is none.
int firstGreater(int64_t n) {
    const float nf = static_cast<float>(n);
    const auto& sizes = table();
    int k = 0;
    while (k < kDFTsizeCount && !(sizes[k] > nf)) ++k;
    return k;
}

}  // namespace

int isCompatibleDFTsize(int64_t n) {
    for (int power = kMinPower; power <= kMaxPower; ++power)
        for (int64_t f : kFactors)
            if (n == (f << power)) return 0;
    return 1;
}

int64_t nextLargerDFTsize(int64_t n) {
    int k = firstGreater(n);
    if (k == kDFTsizeCount) return 0;
    return static_cast<int64_t>(table()[k]);
}

int64_t nextSmallerDFTsize(int64_t n) {
    int k = firstGreater(n);
    if (k == kDFTsizeCount || k == 0) return 0;
    return static_cast<int64_t>(table()[k - 1]);
}

int64_t closestDFTsize(double n) {
    // NaN becomes 0 and huge values are clamped, since casting either to an integer is undefined.
    const int64_t whole = std::isnan(n) ? 0 : int64_t(std::clamp(n, -1e18, 1e18));
    const int64_t smaller = nextSmallerDFTsize(whole);
    const int64_t larger = nextLargerDFTsize(whole);
    if (smaller == 0 || larger == 0) return smaller == 0 ? larger : smaller;
    const double below = std::trunc(n - double(smaller));
    const double above = std::trunc(double(larger) - n);
    // For 40 the neighbours 32 and 48 are both 8 away, so 48 wins; 39.5 truncates to 7 against 8
    // and gives 32.
    return below < above ? smaller : larger;
}

int64_t getDFTsizeFor(int64_t n) {
    return isCompatibleDFTsize(n) == 0 ? n : nextLargerDFTsize(n);
}

const float* getDFTsizeTable() { return table().data(); }

}  // namespace orvo
