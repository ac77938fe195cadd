// The external functions as procedures call them (through expressions and
// the host's messages), and the DFT-size searches against the definition
// evaluated independently in Python.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/external_functions.h"
#include "numeric/dft_sizes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class ExternalFunctionsTest : public HostTest {
protected:
    double eval(const std::string& expr) {
        int rc = run("Variable result = " + expr);
        EXPECT_EQ(rc, 0) << host->lastError() << " in " << expr;
        return var("result");
    }
};

struct Case {
    const char* expr;
    double expected;
};

TEST_F(ExternalFunctionsTest, BitFunctions) {
    const double two63 = 9223372036854775808.0;
    const Case cases[] = {
        {"Orvo_bitTest(5, 0)", 1},
        {"Orvo_bitTest(5, 1)", 0},
        {"Orvo_bitTest(5, 2)", 1},
        {"Orvo_bitTest(5, -3)", 1},            // bit numbers <= 0 address bit 0
        {"Orvo_bitTest(4, -3)", 0},
        {"Orvo_bitTest(5.9, 0.99)", 1},        // both truncated: 5, bit 0
        {"Orvo_bitTest(-1, 63)", 1},           // the sign bit
        {"Orvo_bitTest(-1, 64)", 0},           // beyond the last bit
        {"Orvo_bitTest(-2.5, 0)", 0},          // -2 after truncation
        {"Orvo_bitSet(0, 63)", -two63},
        {"Orvo_bitSet(0, 64)", 0},
        {"Orvo_bitSet(0, 100)", 0},
        {"Orvo_bitSet(0, -3)", 1},
        {"Orvo_bitSet(8, 1)", 10},
        {"Orvo_bitSet(-4, 0)", -3},
        {"Orvo_bitClear(7, 1)", 5},
        {"Orvo_bitClear(7, 64)", 7},
        {"Orvo_bitClear(-1, 63)", two63 - 1},  // 2^63 - 1 rounds to 2^63 as a float
        {"Orvo_bitClear(-1, 0)", -2},
        {"Orvo_bitTestRange(8, 0, 2)", 0},
        {"Orvo_bitTestRange(8, 0, 3)", 1},
        {"Orvo_bitTestRange(8, 3, 3)", 1},
        {"Orvo_bitTestRange(-1, 3, 2)", 0},    // first above last: 0 whatever the value
        {"Orvo_bitTestRange(-1, 64, 70)", 0},
        {"Orvo_bitTestRange(1, -5, -1)", 1},   // all address bit 0
        {"Orvo_bitSetRange(0, 0, 3)", 15},
        {"Orvo_bitSetRange(16, 1, 2)", 22},
        {"Orvo_bitSetRange(5, 3, 2)", 5},      // unchanged
        {"Orvo_bitSetRange(0, 62, 70)", -two63 / 2},   // bits 62 and 63
        {"Orvo_bitCount(0)", 0},
        {"Orvo_bitCount(7)", 3},
        {"Orvo_bitCount(2^52 - 1)", 51},       // only bits 0 to 50 count
        {"Orvo_bitCount(-1)", 51},
        {"Orvo_bitCount(2^51)", 0},
        {"Orvo_bitCount(2^50)", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(ExternalFunctionsTest, EqualWithinTolerance) {
    const Case cases[] = {
        {"Orvo_equal(1, 1, 0)", 1},
        {"Orvo_equal(1, 1.5, 0.4)", 0},
        {"Orvo_equal(1, 1.5, 0.5)", 1},        // the bounds belong to the interval
        {"Orvo_equal(2, 1.5, 0.5)", 1},
        {"Orvo_equal(2.0001, 1.5, 0.5)", 0},
        {"Orvo_equal(1, 1, NaN)", 0},
        {"Orvo_equal(NaN, NaN, 1)", 0},
        {"Orvo_equal(1, NaN, 1)", 0},
        {"Orvo_equal(1, 2, -1)", 0},           // a negative tolerance admits nothing
        {"Orvo_equal(5, 0, Inf)", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
}

TEST_F(ExternalFunctionsTest, DFTClosestSizeModes) {
    const Case cases[] = {
        {"Orvo_DFTClosestSize(240, -1)", 0},
        {"Orvo_DFTClosestSize(100, -1)", 1},
        {"Orvo_DFTClosestSize(16, 0)", 32},
        {"Orvo_DFTClosestSize(15, 0)", 16},
        {"Orvo_DFTClosestSize(1000, 1)", 960},
        {"Orvo_DFTClosestSize(1024, 1)", 1024},
        {"Orvo_DFTClosestSize(1000.7, 0)", 1024},   // the size is truncated
        {"Orvo_DFTClosestSize(1000, 0.9)", 1024},   // and so is the mode
        {"Orvo_DFTClosestSize(1000, 2)", 1024},     // 40 above 960, 24 below 1024
        {"Orvo_DFTClosestSize(1100, 2)", 1024},
        {"Orvo_DFTClosestSize(1200, 2)", 1280},
        {"Orvo_DFTClosestSize(1152, 2)", 1280},     // midway between 1024 and 1280: the larger
        {"Orvo_DFTClosestSize(1151.5, 2)", 1024},   // distances 127 and 128 after truncation
        {"Orvo_DFTClosestSize(1152.5, 2)", 1280},   // 128 and 127
        {"Orvo_DFTClosestSize(1151.9, 2)", 1024},   // from the size itself: 127.9 and 128.1
        {"Orvo_DFTClosestSize(24, 2)", 32},         // midway between 16 and 32
        {"Orvo_DFTClosestSize(20, 2)", 16},
        {"Orvo_DFTClosestSize(10, 1)", 0},          // no size at or below 10
        {"Orvo_DFTClosestSize(10, 2)", 16},         // so the nearer is the larger
        {"Orvo_DFTClosestSize(503316480, 0)", 0},   // top of the family
        {"Orvo_DFTClosestSize(503316480, 1)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.expected) << c.expr;
    EXPECT_TRUE(std::isnan(eval("Orvo_DFTClosestSize(1000, 3)")));
}

// The DFT-size searches on every n from 0 to 3000, a little around every size,
// and around every size above 2^24, where the single-precision comparison
// rounds n first: all against a Python evaluation of the definition.
TEST(DFTSizes, AgreeWithTheDefinitionInSinglePrecision) {
    std::vector<int64_t> ns;
    for (int64_t n = 0; n <= 3000; ++n) ns.push_back(n);
    for (int k = 4; k <= 25; ++k)
        for (int64_t f : {1, 3, 5, 15})
            for (int64_t d = -9; d <= 9; ++d) ns.push_back((f << k) + d);
    ns.push_back(503316479);
    ns.push_back(503316481);
    ns.push_back(int64_t(1) << 40);
    std::vector<double> asDouble(ns.begin(), ns.end());
    std::vector<double> ref = pythonValues(R"(
import numpy as np
sizes = sorted(np.float32(f * 2**k) for k in range(4, 26) for f in (1, 3, 5, 15))
exact = {f * 2**k for k in range(4, 26) for f in (1, 3, 5, 15)}
out = []
for n in )" + pyList(asDouble) + R"(:
    n = int(n)
    nf = np.float32(n)
    i = next((i for i, s in enumerate(sizes) if s > nf), len(sizes))
    larger = int(sizes[i]) if i < len(sizes) else 0
    smaller = int(sizes[i - 1]) if 0 < i < len(sizes) else 0
    out += [0 if n in exact else 1, larger, smaller]
print(*out)
)");
    ASSERT_EQ(ref.size(), 3 * ns.size());
    int failures = 0;
    for (size_t i = 0; i < ns.size() && failures < 20; ++i) {
        const int64_t n = ns[i];
        bool good = isCompatibleDFTsize(n) == ref[3 * i] && nextLargerDFTsize(n) == ref[3 * i + 1] &&
                    nextSmallerDFTsize(n) == ref[3 * i + 2];
        EXPECT_TRUE(good) << "n = " << n << ": " << isCompatibleDFTsize(n) << " " << nextLargerDFTsize(n)
                          << " " << nextSmallerDFTsize(n) << ", expected " << ref[3 * i] << " "
                          << ref[3 * i + 1] << " " << ref[3 * i + 2];
        if (!good) ++failures;
    }
}

TEST(DFTSizes, ListedValuesAndRoundingAbove2To24) {
    EXPECT_EQ(nextLargerDFTsize(16), 32);
    EXPECT_EQ(nextLargerDFTsize(15), 16);
    EXPECT_EQ(nextSmallerDFTsize(1000), 960);
    EXPECT_EQ(nextSmallerDFTsize(1024), 1024);
    EXPECT_EQ(isCompatibleDFTsize(240), 0);
    EXPECT_EQ(isCompatibleDFTsize(100), 1);
    EXPECT_EQ(nextLargerDFTsize(503316480), 0);
    EXPECT_EQ(nextSmallerDFTsize(503316480), 0);
    // 3 * 2^24 - 1 is not a size but rounds onto 3 * 2^24 in single precision.
    const int64_t justBelow = 3 * (int64_t(1) << 24) - 1;
    EXPECT_EQ(isCompatibleDFTsize(justBelow), 1);
    EXPECT_EQ(nextSmallerDFTsize(justBelow), 3 * (int64_t(1) << 24));
    EXPECT_EQ(nextLargerDFTsize(justBelow), 15 * (int64_t(1) << 22));
    EXPECT_EQ(getDFTsizeFor(1000), 1024);
    EXPECT_EQ(getDFTsizeFor(960), 960);
    // The table: 88 ascending sizes from 16 to 15 * 2^25.
    const float* t = getDFTsizeTable();
    EXPECT_EQ(t[0], 16.0f);
    EXPECT_EQ(t[kDFTsizeCount - 1], 503316480.0f);
    for (int i = 1; i < kDFTsizeCount; ++i) EXPECT_LT(t[i - 1], t[i]);
}

TEST(BitHelpers, AddressingRules) {
    EXPECT_EQ(bitwise_test(5, 2), 1);
    EXPECT_EQ(bitwise_test(5, -100), 1);
    EXPECT_EQ(bitwise_test(INT64_MIN, 63), 1);
    EXPECT_EQ(bitwise_test(-1, 64), 0);
    EXPECT_EQ(bitwise_set(0, 63), INT64_MIN);
    EXPECT_EQ(bitwise_set(3, 64), 3);
    EXPECT_EQ(bitwise_clear(INT64_MIN, 63), 0);
    EXPECT_EQ(bitwise_clear(-1, -7), -2);
    // Out-of-range and NaN conversions are defined: saturate, NaN gives 0.
    EXPECT_EQ(toBitInteger(NAN), 0);
    EXPECT_EQ(toBitInteger(1e300), INT64_MAX);
    EXPECT_EQ(toBitInteger(-1e300), INT64_MIN);
    EXPECT_EQ(toBitInteger(-3.99), -3);
}

TEST(ExternalFunctionRecords, ArgumentsArriveLastFirst) {
    // Orvo_bitTestRange(value = 8, firstBit = 0, lastBit = 3)
    BitRangeParams range{3, 0, 8, -1};
    EXPECT_EQ(getOrvoFunction(2)(&range), 0);
    EXPECT_EQ(range.result, 1);
    // Orvo_equal(a = 1, b = 1.5, tolerance = 0.4)
    EqualParams eq{0.4, 1.5, 1, -1};
    EXPECT_EQ(getOrvoFunction(7)(&eq), 0);
    EXPECT_EQ(eq.result, 0);
    EXPECT_EQ(getOrvoFunction(8), nullptr);
    EXPECT_EQ(getOrvoFunction(-1), nullptr);
    const char* names[kOrvoFunctionCount] = {"Orvo_DFTClosestSize", "Orvo_bitTest", "Orvo_bitTestRange",
                                             "Orvo_bitSet",         "Orvo_bitSetRange", "Orvo_bitClear",
                                             "Orvo_bitCount",       "Orvo_equal"};
    const int args[kOrvoFunctionCount] = {2, 2, 3, 2, 3, 2, 1, 3};
    for (int i = 0; i < kOrvoFunctionCount; ++i) {
        EXPECT_STREQ(kOrvoFunctions[i].name, names[i]);
        EXPECT_EQ(kOrvoFunctions[i].numArgs, args[i]);
    }
}

}  // namespace
}  // namespace orvo::test
