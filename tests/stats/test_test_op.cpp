// Orvo_Test, the block-copy harness: its destinations, the strided copy
// against a hand-worked layout, the source checks, and the refusal of a copy
// that would leave either wave.
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class TestOperationTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // src[i] = i + 1, so a copied sample shows where it came from.
        ok("Make/O/N=40 src = p + 1");
    }
};

TEST_F(TestOperationTest, WithoutSizesNothingIsCopied) {
    ok("Orvo_Test/SRC=src/DES1={d1, 5}");
    EXPECT_EQ(values("d1"), std::vector<double>(100, 0.0));
    ok("Orvo_Test/N1=3/SRC=src/DES1={d2, 5}");   // runs 0
    EXPECT_EQ(values("d2"), std::vector<double>(100, 0.0));
    ok("Variable nr = DimSize(d1, 0), nc = DimSize(d1, 1)");
    EXPECT_EQ(var("nr"), 10);
    EXPECT_EQ(var("nc"), 10);
    EXPECT_EQ(WaveType(host->wave("d1")), NT_FP32);
}

TEST_F(TestOperationTest, RunsGoFromSourceStrideToTargetStride) {
    // a = 3, b = 2, sa = 5, tc = 10: source samples 0, 1, 2 to DES1 samples
    // 0, 1, 2 and source samples 5, 6, 7 to DES1 samples 10, 11, 12.
    ok("Orvo_Test/N1=3/N2=2/SRC=src/DES1={d, 5}/DES2={d2, 10, 4}");
    std::vector<double> expect(100, 0.0);
    for (auto [k, v] : {std::pair{0, 1}, {1, 2}, {2, 3}, {10, 6}, {11, 7}, {12, 8}}) expect[size_t(k)] = v;
    EXPECT_EQ(values("d"), expect);

    struct Case {
        const char* command;
        int a, b, sa, tc;
    } cases[] = {
        // Truncated sizes; target stride 0: every run lands on samples 0, 1.
        {"Orvo_Test/N1=2.9/N2=3.2/SRC=src/DES1={d, 7.5}", 2, 3, 7, 0},
        // Runs that end exactly at both waves' last samples.
        {"Orvo_Test/N1=10/N2=4/SRC=src/DES1={d, 10}/DES2={d2, 30}", 10, 4, 10, 30},
        // Overlapping source runs.
        {"Orvo_Test/N1=4/N2=5/SRC=src/DES1={d, 2}/DES2={d2, 20, 1}", 4, 5, 2, 20},
    };
    for (const Case& c : cases) {
        ok(c.command);
        std::vector<double> want(100, 0.0);
        for (int r = 0; r < c.b; ++r)
            for (int k = 0; k < c.a; ++k) want[size_t(r * c.tc + k)] = r * c.sa + k + 1;
        EXPECT_EQ(values("d"), want) << c.command;
    }
}

// A destination named like the source replaces it (cut to its own size)
// before the copy; the runs are those of the source as it was given.
TEST_F(TestOperationTest, TheSourceIsReadBeforeADestinationReplacesIt) {
    struct Case {
        const char* command;
        const char* target;
        int a, b, sa, tc;
    } cases[] = {
        // DES2 turns the 1000-sample source into 10 rows.
        {"Make/O/N=1000 w = p + 1; Orvo_Test/N1=50/N2=2/SRC=w/DES1={d, 500}/DES2={w, 10, 1}", "d", 50, 2, 500, 10},
        // DES1 is the source: cleared to 100 samples, then given runs from sample 900.
        {"Make/O/N=1000 DES1 = p + 1; Orvo_Test/N1=40/N2=2/SRC=DES1/DES1={DES1, 900}/DES2={x2, 50}", "DES1", 40, 2,
         900, 50},
    };
    for (const Case& c : cases) {
        ok(c.command);
        std::vector<double> want(100, 0.0);
        for (int r = 0; r < c.b; ++r)
            for (int k = 0; k < c.a; ++k) want[size_t(r * c.tc + k)] = r * c.sa + k + 1;
        EXPECT_EQ(values(c.target), want) << c.command;
    }
    EXPECT_EQ(values("w"), std::vector<double>(10, 0.0));
}

TEST_F(TestOperationTest, SecondDestinationHasTheRequestedShape) {
    ok("Orvo_Test/DES1=DES1/DES2={DES2, 6, 3}");
    EXPECT_EQ(host->lastWaveRefs().size(), 2u);
    EXPECT_EQ(values("DES1"), std::vector<double>(100, 0.0));
    ok("Variable nr = DimSize(DES2, 0), nc = DimSize(DES2, 1)");
    EXPECT_EQ(var("nr"), 6);
    EXPECT_EQ(var("nc"), 3);
    EXPECT_EQ(values("DES2"), std::vector<double>(18, 0.0));
    // An existing wave of that name is replaced and cleared.
    ok("Make/O/D/N=3 des1 = 7; Orvo_Test/DES1=des1");
    EXPECT_EQ(WaveType(host->wave("DES1")), NT_FP32);
    EXPECT_EQ(values("DES1"), std::vector<double>(100, 0.0));
}

TEST_F(TestOperationTest, SourcesAreCheckedInOrder) {
    ok("Make/O/D/N=10 dsrc; Make/O/N=10 fsrc");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_Test/SRC=dsrc/DES1=x", 10003},
        {"Orvo_Test/SRC=nowave/DES1=x", 2},
        {"Orvo_Test/SRC=fsrc/SRC2=dsrc/DES1=x", 10002},
        {"Orvo_Test/SRC=fsrc/SRC2=fsrc/SRC3=dsrc/DES1=x", 10002},
        {"Orvo_Test/SRC=fsrc/SRC3=nowave/DES1=x", 2},
        {"Orvo_Test/SRC=dsrc/SRC2=nowave/DES1=x", 10003},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        EXPECT_EQ(host->wave("x"), nullptr) << c.command;
    }
}

TEST_F(TestOperationTest, CopiesThatWouldLeaveAWaveAreRefusedAndMakeNothing) {
    const char* commands[] = {
        "Orvo_Test/N1=3/N2=8/SRC=src/DES1={x, 5}",       // last run reads 35..37 of 40: fits; 9 runs would not
        "Orvo_Test/N1=3/N2=9/SRC=src/DES1={x, 5}",       // reads sample 42
        "Orvo_Test/N1=41/N2=1/SRC=src/DES1=x",           // one run longer than the source
        "Orvo_Test/N1=11/N2=10/SRC=src/DES1=x/DES2={y, 10}",   // writes sample 100
        "Orvo_Test/N1=2/N2=2/SRC=src/DES1={x, -1}",      // source stride below 0
        "Orvo_Test/N1=2/N2=2/SRC=src/DES1={x, Inf}",
        "Orvo_Test/N1=2/N2=1/SRC=src/DES1={x, Inf}",     // one run, but no usable stride
        "Orvo_Test/N1=NaN/N2=2/SRC=src/DES1=x",
    };
    EXPECT_EQ(run(commands[0]), 0);
    KillWave(host->wave("x"));
    for (size_t i = 1; i < sizeof commands / sizeof commands[0]; ++i) {
        host->clearHistory();
        EXPECT_EQ(run(commands[i]), NUMBER_OUT_OF_RANGE) << commands[i];
        EXPECT_EQ(host->wave("x"), nullptr) << commands[i];
        EXPECT_EQ(host->wave("y"), nullptr) << commands[i];
        EXPECT_NE(history().find("Orvo_Test: "), std::string::npos) << commands[i];
    }
    EXPECT_EQ(run("Orvo_Test/DES2={y, -2, 3}"), NUMBER_OUT_OF_RANGE);
    EXPECT_EQ(host->wave("y"), nullptr);
}

// Counts no index can hold, and blocks of overlapping runs far larger than
// DES1, are refused before anything is made (they converted infinite or
// huge numbers to integers, or copied 10^14 times with a stride of 0).
TEST_F(TestOperationTest, HugeCountsAndBlocksAreRefusedBeforeAnythingIsMade) {
    const char* refused[] = {
        "Orvo_Test /DES2={d2, Inf}",
        "Orvo_Test /DES2={d2, 3.4e38, 0}",
        "Orvo_Test /DES2={d2, 10, NaN}",
        "Orvo_Test /DES2={d2, 65536, 65536}",
        "Orvo_Test /N1=1 /N2=1 /SRC=src /DES1={d1, -3.4e38}",
        "Orvo_Test /N1=1 /N2=1 /SRC=src /DES1={d1, 1e20}",
        "Orvo_Test /SRC=src /N1=10 /N2=1e12 /DES1=d1",
        "Orvo_Test /SRC=src /N1=2 /N2=51 /DES1=d1",
    };
    for (const char* command : refused) {
        EXPECT_EQ(run(command), NUMBER_OUT_OF_RANGE) << command;
        EXPECT_EQ(host->wave("d1"), nullptr) << command;
        EXPECT_EQ(host->wave("d2"), nullptr) << command;
    }
    // Overlapping runs that fit DES1 are copied: every run lands on 0, 1.
    ok("Orvo_Test /SRC=src /N1=2 /N2=50 /DES1=d1");
    std::vector<double> want(100, 0.0);
    want[0] = 1;
    want[1] = 2;
    EXPECT_EQ(values("d1"), want);
}

TEST_F(TestOperationTest, ASourceOfAnotherTypeSaysWhatIsWanted) {
    ok("Make/D/N=40 dsrc = p");
    EXPECT_EQ(run("Orvo_Test /SRC=dsrc /DES1=d1"), ORVO_NEED_FP64);
    EXPECT_NE(history().find("Orvo_Test: the source must hold 32-bit floats"), std::string::npos) << history();
    EXPECT_EQ(host->wave("d1"), nullptr);
}

}  // namespace
}  // namespace orvo::test
