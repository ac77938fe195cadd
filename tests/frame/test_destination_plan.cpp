// The destination plan, seen through a probe operation registered beside
// the plug-in's own: names resolved in list order, two outputs of one wave
// refused before anything is made, inputs an output replaces read from a
// copy, fills, carried state and outputs that may not replace an input.
#include <cmath>
#include <string>
#include <vector>

#include "frame/destination_plan.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

const char kPlanProbeTemplate[] =
    "Orvo_PlanProbe /DF=dataFolderRef /A[=DataFolderAndName:{aDest,real}] "
    "/B[=DataFolderAndName:{bDest,real}] /F=number:fill /K /R wave:Input";

struct PlanProbeParams {
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int AFlagEncountered;
    DataFolderAndName aDest;
    int AFlagParamsSet[1];
    int BFlagEncountered;
    DataFolderAndName bDest;
    int BFlagParamsSet[1];
    int FFlagEncountered;
    double fill;
    int FFlagParamsSet[1];
    int KFlagEncountered;
    int RFlagEncountered;
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// Output A, always made ("<input>_A" unless named): without /K, rows + 1
// values, 2 x[i] then the row count; with /K the carried state, x added to
// it. Output B (with /B): the input's rows, only filled as /F says (0
// undefined, 1 zero, 2 NaN). /R: A may not replace the input.
int ExecutePlanProbe(PlanProbeParams* p) {
    DestinationPlan plan("Orvo_PlanProbe");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    InputWave in;
    if (int err = getInputWave(p->Input, NT_FP32, in)) return err;
    const float* x = nullptr;
    if (int err = plan.input(p->Input, &x)) return err;
    char inputName[MAX_OBJ_NAME + 1] = {};
    WaveName(p->Input, inputName);
    const CountInt rows = in.rows();
    const bool carried = p->KFlagEncountered != 0;

    PlannedDest& a = plan.add(true, destFlag(p->AFlagEncountered, p->aDest, p->AFlagParamsSet[0]), inputName, "_A");
    a.sized(carried ? rows : rows + 1);
    if (carried) a.keepingState();
    if (p->RFlagEncountered) a.keepingInputs("A may not replace an input");
    const DestFill fills[] = {DestFill::Undefined, DestFill::Zero, DestFill::NaN};
    PlannedDest& b = plan.add(p->BFlagEncountered != 0, destFlag(p->BFlagEncountered, p->bDest, p->BFlagParamsSet[0]),
                              inputName, "_B");
    b.sized(rows).filled(fills[p->FFlagEncountered ? static_cast<int>(p->fill) : 0]);
    if (int err = plan.make()) return err;

    float* out = a.data<float>();
    for (CountInt i = 0; i < rows; ++i) out[i] = carried ? out[i] + x[i] : 2 * x[i];
    if (!carried) out[rows] = static_cast<float>(rows);
    return plan.finish();
}

class DestinationPlanTest : public HostTest {
protected:
    void SetUp() override {
        loadWithProbe({kPlanProbeTemplate, "", "", static_cast<int>(sizeof(PlanProbeParams)),
                       executeEntry<PlanProbeParams, ExecutePlanProbe>()});
        ok("Make/O/N=6 sig = p + 1");
    }
    const std::vector<double> sig = {1, 2, 3, 4, 5, 6};
    const std::vector<double> doubled = {2, 4, 6, 8, 10, 12, 6};
};

TEST_F(DestinationPlanTest, DefaultNamesFollowTheInputAndTheDataFolderFlag) {
    ok("Orvo_PlanProbe/B sig");
    EXPECT_EQ(values("sig_A"), doubled);
    EXPECT_EQ(values("sig_B").size(), 6u);
    ok("NewDataFolder/O there; Orvo_PlanProbe/DF=root:there/A=elsewhere sig");
    EXPECT_EQ(values("root:there:elsewhere"), doubled);
    EXPECT_EQ(host->wave("root:elsewhere"), nullptr);
}

TEST_F(DestinationPlanTest, AnOutputOnItsInputReadsTheInputAsItWas) {
    // A grows the wave by a row: without the copy the kernel would read the
    // replaced (cleared) block.
    ok("Orvo_PlanProbe/A=sig sig");
    EXPECT_EQ(values("sig"), doubled);
    ok("Make/O/N=6 sig = p + 1; Duplicate/O sig, other; Orvo_PlanProbe/A=other/B=sig/F=2 sig");
    EXPECT_EQ(values("other"), doubled);
    for (double v : values("sig")) EXPECT_TRUE(std::isnan(v));
}

TEST_F(DestinationPlanTest, TwoOutputsOfOneWaveAreRefusedBeforeAnyIsMade) {
    for (const char* command : {"Orvo_PlanProbe/A=twin/B=twin sig", "Orvo_PlanProbe/A=TWIN/B=twin sig",
                                "Orvo_PlanProbe/A=sig/B=sig sig", "Orvo_PlanProbe/B=sig_A sig"}) {
        ok("Make/O/N=6 sig = p + 1; KillWaves/Z twin, sig_A, sig_B");
        EXPECT_EQ(run(command), ORVO_EXCLUSIVE_FLAGS) << command;
        EXPECT_EQ(host->wave("twin"), nullptr) << command;
        EXPECT_EQ(host->wave("sig_B"), nullptr) << command;
        EXPECT_EQ(values("sig"), sig) << command;
    }
    EXPECT_NE(history().find("Orvo_PlanProbe: two destinations name one wave, sig_A"), std::string::npos);
    // The same name in another folder is another wave.
    ok("NewDataFolder/O there; Orvo_PlanProbe/A=twin/B=root:there:twin sig");
    EXPECT_EQ(values("twin"), doubled);
}

TEST_F(DestinationPlanTest, AnOutputThatMayNotReplaceAnInputIsRefusedWithItsNotice) {
    EXPECT_EQ(run("Orvo_PlanProbe/R/A=sig/B sig"), ORVO_EXCLUSIVE_FLAGS);
    EXPECT_EQ(values("sig"), sig);
    EXPECT_EQ(host->wave("sig_B"), nullptr);
    EXPECT_NE(history().find("Orvo_PlanProbe: A may not replace an input, sig"), std::string::npos);
    ok("Orvo_PlanProbe/R/A=free sig");
    EXPECT_EQ(values("free"), doubled);
}

TEST_F(DestinationPlanTest, NaNFillsTheMadeWaveWhereverItsBlockComesFrom) {
    ok("Orvo_PlanProbe/B/F=2 sig");
    for (double v : values("sig_B")) EXPECT_TRUE(std::isnan(v));
    // A wave of 16 MB and more keeps its block, cleared, when replaced by
    // one of its size: the fill reaches a reused block too.
    ok("Make/O/N=4194304 big = 5; Make/O/N=4194304 src = 1; Orvo_PlanProbe/B=big/F=2 src");
    const std::vector<double> v = values("big");
    ASSERT_EQ(v.size(), 4194304u);
    size_t nan = 0;
    for (double x : v) nan += std::isnan(x);
    EXPECT_EQ(nan, v.size());
}

TEST_F(DestinationPlanTest, CarriedStateIsKeptOnlyOnAWaveOfItsShape) {
    ok("Orvo_PlanProbe/K sig; Orvo_PlanProbe/K sig");
    EXPECT_EQ(values("sig_A"), (std::vector<double>{2, 4, 6, 8, 10, 12}));
    // Of another size, or another type, the state starts from zero.
    ok("Make/O/N=7 sig_A = 100; Orvo_PlanProbe/K sig");
    EXPECT_EQ(values("sig_A"), sig);
    ok("Make/O/D/N=6 sig_A = 100; Orvo_PlanProbe/K sig");
    EXPECT_EQ(values("sig_A"), sig);
    EXPECT_EQ(WaveType(host->wave("sig_A")), NT_FP32);
}

}  // namespace
}  // namespace orvo::test
