// What keeps a call safe whatever its operation does: exceptions become
// codes (a probe throws from its own code and from inside a parallel loop;
// every call ends as an error line naming the operation, the host still
// running), and a destination is never smaller than the sizes asked for.
#include <atomic>
#include <new>
#include <stdexcept>
#include <string>

#include "frame/operation_frame.h"
#include "numeric/parallel.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

const char kThrowTemplate[] = "Orvo_ThrowProbe /PAR number:kind";

struct ThrowParams {
    int PARFlagEncountered;
    int kindEncountered;
    double kind;
    int kindParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// kind 0: std::bad_alloc; 1: std::length_error; 2: std::runtime_error. With
// /PAR the throw comes from iteration 37 of a parallel loop of 200.
int ExecuteThrow(ThrowParams* p) {
    const int kind = static_cast<int>(p->kind);
    auto fail = [kind] {
        if (kind == 0) throw std::bad_alloc();
        if (kind == 1) throw std::length_error("vector");
        throw std::runtime_error("unexpected");
    };
    if (!p->PARFlagEncountered) fail();
    parallelFor(200, [&](int64_t i) {
        if (i == 37) fail();
    });
    return 0;
}

const char kDestTemplate[] = "Orvo_DestProbe number:rows, number:columns, number:layers, number:chunks";

struct DestParams {
    int rowsEncountered;
    double rows;
    int rowsParamsSet[1];
    int columnsEncountered;
    double columns;
    int columnsParamsSet[1];
    int layersEncountered;
    double layers;
    int layersParamsSet[1];
    int chunksEncountered;
    double chunks;
    int chunksParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// Makes "probed" of the sizes given and writes every element an operation
// would count: unused (0) columns, layers and chunks count as 1.
int ExecuteDest(DestParams* p) {
    const CountInt n[4] = {static_cast<CountInt>(p->rows), static_cast<CountInt>(p->columns),
                           static_cast<CountInt>(p->layers), static_cast<CountInt>(p->chunks)};
    DestContext ctx;
    DestWave dest;
    resolveDefaultDest(ctx, "probed", dest);
    if (int err = makeDestWave(dest, kDestReplace, n[0], n[1], n[2], n[3], NT_FP32)) return err;
    float* data = nullptr;
    if (int err = getWaveData(dest.wave, &data)) return err;
    const CountInt points = n[0] * loopCount(n[1]) * loopCount(n[2]) * loopCount(n[3]);
    for (CountInt i = 0; i < points; ++i) data[i] = 1;
    return finishDest(dest);
}

int throwMain(IORecHandle ioRecHandle) {
    if (int rc = OrvoModule().main(ioRecHandle)) return rc;
    int err = RegisterOperation(kThrowTemplate, "", "", static_cast<int>(sizeof(ThrowParams)),
                                executeEntry<ThrowParams, ExecuteThrow>(), 0);
    if (!err)
        err = RegisterOperation(kDestTemplate, "", "", static_cast<int>(sizeof(DestParams)),
                                executeEntry<DestParams, ExecuteDest>(), 0);
    SetXOPResult(err);
    return err ? 1 : 0;
}

const XOPModule& throwModule() {
    static XOPModule m = [] {
        XOPModule copy = OrvoModule();
        copy.main = throwMain;
        return copy;
    }();
    return m;
}

class FailureCodes : public HostTest {
protected:
    void SetUp() override {
        host.reset();
        host = std::make_unique<Host>();
        ASSERT_EQ(host->load(throwModule()), 0);
    }
};

TEST_F(FailureCodes, ExceptionsBecomeCodesUnderTheOperationsName) {
    setParallelThreads(4);
    struct Case {
        const char* command;
        int code;
        const char* text;
    } cases[] = {
        {"Orvo_ThrowProbe 0", NOMEM, "Orvo_ThrowProbe: out of memory"},
        {"Orvo_ThrowProbe 1", NOMEM, "Orvo_ThrowProbe: out of memory"},
        {"Orvo_ThrowProbe 2", ORVO_UNEXPECTED_FAILURE, "Orvo_ThrowProbe: the operation failed unexpectedly"},
        {"Orvo_ThrowProbe/PAR 0", NOMEM, "Orvo_ThrowProbe: out of memory"},
        {"Orvo_ThrowProbe/PAR 1", NOMEM, "Orvo_ThrowProbe: out of memory"},
        {"Orvo_ThrowProbe/PAR 2", ORVO_UNEXPECTED_FAILURE, "Orvo_ThrowProbe: the operation failed unexpectedly"},
    };
    for (const Case& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run(c.command), c.code) << c.command;
        EXPECT_NE(host->lastError().find(c.text), std::string::npos) << host->lastError();
        ok("Make/O/N=4 after = p");
        EXPECT_EQ(values("after"), (std::vector<double>{0, 1, 2, 3}));
    }
    setParallelThreads(0);
}

TEST_F(FailureCodes, ADestinationIsNeverSmallerThanItsSizes) {
    struct Case {
        const char* sizes;
        int code;
        double points;
    } cases[] = {
        {"40, 0, 8, 0", HOST_BAD_DIMENSIONS, 0}, {"40, 3, 0, 2", HOST_BAD_DIMENSIONS, 0},
        {"40, -1, 0, 0", HOST_BAD_DIMENSIONS, 0}, {"40, 3, 2, 0", 0, 240},
        {"0, 5, 2, 0", 0, 0},                    {"6, 0, 0, 0", 0, 6},
    };
    for (const Case& c : cases) {
        ok("KillWaves/Z probed");
        EXPECT_EQ(run(std::string("Orvo_DestProbe ") + c.sizes), c.code) << c.sizes;
        if (c.code) {
            EXPECT_EQ(host->wave("probed"), nullptr) << c.sizes;
            continue;
        }
        ok("Variable n = numpnts(probed), total = sum(probed)");
        EXPECT_EQ(var("n"), c.points) << c.sizes;
        EXPECT_EQ(var("total"), c.points) << c.sizes;
    }
}

TEST(ParallelFor, ATaskThrowingStopsTheLoopAndRethrowsOnTheCaller) {
    setParallelThreads(4);
    std::atomic<int64_t> ran{0};
    EXPECT_THROW(parallelFor(100000, [&](int64_t i) {
                     ran.fetch_add(1);
                     if (i == 5) throw std::bad_alloc();
                 }),
                 std::bad_alloc);
    // Iterations not yet started when the failure came are skipped.
    EXPECT_LT(ran.load(), 100000);
    // The loop is usable afterwards, and a loop without failures runs every iteration.
    std::atomic<int64_t> total{0};
    parallelFor(1000, [&](int64_t i) { total.fetch_add(i); });
    EXPECT_EQ(total.load(), 999 * 1000 / 2);
    setParallelThreads(0);
}

}  // namespace
}  // namespace orvo::test
