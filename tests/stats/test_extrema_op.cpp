// Orvo_Extrema through command scripts.
#include "tests/stats/stats_fixture.h"

namespace orvo::test {
namespace {

using ExtremaOp = StatsOpTest;

// One expected result: the name of a host variable and the value it must hold after the call. A
// value of NaN needs its own check, because NaN never compares equal, not even to itself.
struct Expect {
    const char* variable;
    double value;
};

TEST_F(ExtremaOp, ExtremesPriorsAndIndicesInBothPrecisions) {
    makeWave("f", {3, -7, 5});
    ok("Make/O/D dd = {3, -7, 5}");
    // A prior takes part like one more point and wins only if it is more extreme: 4 does not
    // replace the maximum 5, while -8 replaces -7. Its index is the second number in the braces,
    // or 0 if none is given. In the magnitude results the sign is dropped, so -7 counts as 7 at
    // index 1.
    struct Case {
        const char* flags;
        std::vector<Expect> expect;
    } cases[] = {
        {"/MAX/MIN/MAXM/MINM/I",
         {{"V_Max", 5}, {"V_MaxInd", 2}, {"V_Min", -7}, {"V_MinInd", 1}, {"V_MaxMag", 7}, {"V_MaxMagInd", 1},
          {"V_MinMag", 3}, {"V_MinMagInd", 0}}},
        // A prior maximum above the slice's replaces both the maximum and the largest magnitude.
        {"/MAX/MAXM/I/PMAX={10, 99}", {{"V_Max", 10}, {"V_MaxInd", 99}, {"V_MaxMag", 10}, {"V_MaxMagInd", 99}}},
        {"/MAX/I/PMAX=4", {{"V_Max", 5}, {"V_MaxInd", 2}}},
        {"/MIN/MINM/I/PMIN={1, 4}", {{"V_Min", -7}, {"V_MinInd", 1}, {"V_MinMag", 1}, {"V_MinMagInd", 4}}},
        {"/MIN/I/PMIN=-8", {{"V_Min", -8}, {"V_MinInd", 0}}},
        {"/MAX=-1/MIN=0", {{"V_Max", 5}, {"V_Min", 1234}}},   // any value but 0 switches on
    };
    ok("Variable V_Min, V_Max, V_MinInd, V_MaxInd, V_MinMag, V_MaxMag, V_MinMagInd, V_MaxMagInd");
    for (const char* wave : {"f", "dd"}) {
        for (auto& c : cases) {
            // Resetting all eight variables keeps a result of the previous case from passing for
            // this one. It also lets /MIN=0 be checked, since V_Min must then still be 1234.
            ok("V_Min = 1234; V_Max = 1234; V_MinInd = 1234; V_MaxInd = 1234; V_MinMag = 1234; "
               "V_MaxMag = 1234; V_MinMagInd = 1234; V_MaxMagInd = 1234");
            ok(std::string("Orvo_Extrema") + c.flags + " " + wave);
            for (auto& e : c.expect) EXPECT_EQ(var(e.variable), e.value) << c.flags << " " << e.variable;
        }
    }
}

// /INAN passes over infinities as well as NaN, but skipped points still count for the index: in
// {1, NaN, 2} the maximum is at 2. If nothing is left, both extremes are NaN, with index 0 for the
// maximum and -1 for the minimum.
TEST_F(ExtremaOp, NaNAndInfinityWithAndWithoutINAN) {
    struct Case {
        std::vector<float> v;
        const char* flags;
        std::vector<Expect> expect;
    } cases[] = {
        {{1, kNaN, 2}, "/INAN", {{"V_Max", 2}, {"V_MaxInd", 2}}},
        {{1, kInf, 2}, "", {{"V_Max", kInf}, {"V_MaxInd", 1}}},
        {{1, kInf, 2}, "/INAN", {{"V_Max", 2}, {"V_MaxInd", 2}}},
        {{-kInf, 4, -3}, "/INAN", {{"V_MaxMag", 4}, {"V_MaxMagInd", 1}}},
        {{-kInf, 4, -3}, "", {{"V_MaxMag", kInf}, {"V_MaxMagInd", 0}}},
        {{kNaN, kNaN}, "/INAN", {{"V_Max", kNaN}, {"V_MaxInd", 0}, {"V_Min", kNaN}, {"V_MinInd", -1}}},
    };
    for (auto& c : cases) {
        makeWave("src", c.v);
        ok(std::string("Orvo_Extrema/MAX/MIN/MAXM/MINM/I") + c.flags + " src");
        for (auto& e : c.expect) {
            if (std::isnan(e.value)) EXPECT_TRUE(std::isnan(var(e.variable))) << e.variable;
            else EXPECT_EQ(var(e.variable), e.value) << c.flags << " " << e.variable;
        }
    }
}

TEST_F(ExtremaOp, SliceSelection) {
    // 4 x 3: column j holds 10 j + row.
    std::vector<float> v;
    // Columns are the outer loop because a wave stores all rows of one column before the next.
    for (int j = 0; j < 3; ++j)
        for (int r = 0; r < 4; ++r) v.push_back(float(10 * j + r));
    makeWave("m", {4, 3}, v);
    // Indices count from the start of the selected slice, not of the wave or column. Column 1
    // limited to rows 1..2 holds 11 and 12, so the maximum 12 has index 1.
    struct Case {
        const char* command;
        double max, maxInd, min;
    } cases[] = {
        {"Orvo_Extrema/MAX/MIN/I m", 23, 11, 0},                // the whole wave in storage order
        {"Orvo_Extrema/MAX/MIN/I m[1, 2]", 2, 1, 1},            // points 1..2 of storage
        {"Orvo_Extrema/MAX/MIN/I/COL=1 m", 13, 3, 10},          // rows 0..3 of column 1
        {"Orvo_Extrema/MAX/MIN/I/COL=1 m[1, 2]", 12, 1, 11},
        {"Orvo_Extrema/MAX/MIN/I/COL=9 m", 23, 3, 20},          // held at the last column
        {"Orvo_Extrema/MAX/MIN/I/LAYR=3 m", 3, 3, 0},           // column 0 of the only layer
    };
    for (auto& c : cases) {
        ok(c.command);
        EXPECT_EQ(var("V_Max"), c.max) << c.command;
        EXPECT_EQ(var("V_MaxInd"), c.maxInd) << c.command;
        EXPECT_EQ(var("V_Min"), c.min) << c.command;
    }
}

// An integer wave and a missing wave are refused with error codes. A call without any of the four
// extreme flags returns 0 and raises an alert instead, and /I alone creates no index variable.
TEST_F(ExtremaOp, RefusalsAndTheMissingFlagAlert) {
    ok("Make/O/I ints = {1, 2}");
    makeWave("src", {1, 2});
    EXPECT_EQ(run("Orvo_Extrema/MAX ints"), 10038);
    EXPECT_EQ(run("Orvo_Extrema/MAX nothing"), 2);
    EXPECT_EQ(run("Orvo_Extrema/I src"), 0);
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].title, "Orvo_Extrema Warning");
    EXPECT_EQ(host->alerts()[0].message, "Must use /Min, /Max, /MaxM, or /MinM flag.");
    EXPECT_FALSE(host->hasVariable("V_MaxInd"));
}

}  // namespace
}  // namespace orvo::test
