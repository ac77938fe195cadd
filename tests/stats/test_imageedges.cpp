// Orvo_ImageEdges through the command language: edges of hand-worked centres,
// the centre steps (reverse, negate, scale, x values), lanes, the result's
// type and scaling, and the refusals.
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class ImageEdgesTest : public HostTest {};

// Rounds each value to single precision and widens it again, so expected values can be compared
// exactly with what a 32-bit wave returns.
std::vector<double> floats(std::vector<double> v) {
    for (double& x : v) x = static_cast<float>(x);
    return v;
}

// An edge is its centre minus half the distance to the previous centre; the first centre uses the
// distance to the next, and the final edge is the last centre plus its half-width. For 0, 1, 3 the
// half-widths are 0.5, 0.5 and 1, giving -0.5, 0.5, 2 and 4. A single centre has no neighbour and
// gets half-width 0.5.
TEST_F(ImageEdgesTest, EdgesOfHandWorkedCentres) {
    // Flags change the centres before the edges are taken. /R/N/S=0.5 turns 1, 2, 4 into 4, 2, 1,
    // then -4, -2, -1, then -2, -1, -0.5. These ascend again, so ordinary half-widths of 0.5, 0.5
    // and 0.25 apply. The row with /R=0/N=0.7 shows that both flags can be given and still be off.
    struct Case {
        const char* make;
        const char* flags;
        std::vector<double> edges;
    } cases[] = {
        {"Make/O/D c = {0, 1, 3}", "", {-0.5, 0.5, 2, 4}},
        // Reversed, every half-width is negative and becomes 1e-9.
        {"Make/O/D c = {0, 1, 3}", "/R", {3 - 1e-9, 1 - 1e-9, -1e-9, 1e-9}},
        {"Make/O/D c = {1, 2, 3}", "/N", {-1 - 1e-9, -2 - 1e-9, -3 - 1e-9, -3 + 1e-9}},
        {"Make/O/D c = {1, 2, 4}", "/S=2", {1, 3, 6, 10}},
        {"Make/O/D c = {1, 2, 4}", "/R/N/S=0.5", {-2.5, -1.5, -0.75, -0.25}},
        {"Make/O/D c = {1, 2, 4}", "/R=0/N=0.7/S=1", {0.5, 1.5, 3, 5}},
        {"Make/O/D c = {7}", "", {6.5, 7.5}},
    };
    for (const Case& c : cases) {
        // With no destination name the result goes to W_ImageEdges, replacing the one from the
        // previous case.
        ok(std::string(c.make) + "; Orvo_ImageEdges" + c.flags + " c");
        std::vector<double> e = values("W_ImageEdges");
        ASSERT_EQ(e.size(), c.edges.size()) << c.flags;
        // The tolerance is a million times smaller than the 1e-9 half-width, so that substitute is
        // itself tested and not lost in rounding.
        for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], c.edges[i], 1e-15) << c.flags << " edge " << i;
        EXPECT_EQ(WaveType(host->wave("W_ImageEdges")), NT_FP64);
    }
    // A 32-bit source gives a 32-bit result of the same edges.
    ok("Make/O c32 = {0, 1, 3}; Orvo_ImageEdges c32, e32");
    EXPECT_EQ(WaveType(host->wave("e32")), NT_FP32);
    EXPECT_EQ(values("e32"), floats({-0.5, 0.5, 2, 4}));
}

TEST_F(ImageEdgesTest, AscendingCentresGiveMidpointsAsNumpyDoes) {
    // The centres rise strictly, which keeps every half-width positive; the numpy formula has no
    // counterpart to the 1e-9 minimum.
    ok("Make/O/D/N=50 c = 20 * exp(p / 7) + p");
    // The row scaling is deliberately unrelated to the centres. Without /X it has no part in the
    // edges and is only carried over to the result.
    ok("SetScale/P x 3, 0.25, \"s\", c");
    std::vector<double> ref = pythonValues(R"(
import numpy as np
c = 20 * np.exp(np.arange(50) / 7) + np.arange(50)
mid = (c[1:] + c[:-1]) / 2
print(*np.concatenate(([c[0] - (c[1] - c[0]) / 2], mid, [c[-1] + (c[-1] - c[-2]) / 2])))
)");
    ok("Orvo_ImageEdges c, edges");
    std::vector<double> e = values("edges");
    ASSERT_EQ(e.size(), ref.size());
    // The edges run from about 18 to beyond 20000, so the tolerance follows the size of each one.
    // None is near 0, where a relative tolerance would become too strict.
    for (size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], ref[i], 1e-12 * std::fabs(ref[i])) << i;
    // The row scaling is the source's.
    ok("Variable x0 = DimOffset(edges, 0), dx = DimDelta(edges, 0)");
    EXPECT_EQ(var("x0"), 3);
    EXPECT_EQ(var("dx"), 0.25);
}

// /X takes the centres from the row scaling and ignores the data, so all three columns get the
// same edges although img differs between them. The centres 100, 110, 120, 130 give edges 95 ..
// 135.
TEST_F(ImageEdgesTest, XValuesServeEveryLane) {
    ok("Make/O/N=(4, 3) img = p * q; SetScale/P x 100, 10, img");
    ok("Orvo_ImageEdges/X img");
    std::vector<double> e = values("W_ImageEdges");
    ASSERT_EQ(e.size(), 15u);
    for (int lane = 0; lane < 3; ++lane)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(e[size_t(lane * 5 + i)], 95 + 10 * i) << lane << "," << i;
    ok("Orvo_ImageEdges/X/S=2 img");
    e = values("W_ImageEdges");
    // /S applies to x values too: centres 200 .. 260 have half-width 10, so the edges start at 190
    // and step by 20.
    for (int lane = 0; lane < 3; ++lane)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(e[size_t(lane * 5 + i)], 190 + 20 * i) << lane << "," << i;
    ok("Variable nc = DimSize(W_ImageEdges, 1)");
    EXPECT_EQ(var("nc"), 3);
}

TEST_F(ImageEdgesTest, OneLaneWithCol) {
    // Lanes are numbered through the columns first and then the layers, so lane = q + 2 * r.
    // /COL=1 picks 2, 4, 6, whose edges are 1, 3, 5, 7.
    ok("Make/O/D/N=(3, 2, 2) src = (r * 2 + q + 1) * (p + 1)");   // lane i holds (i + 1) * (1, 2, 3)
    ok("Orvo_ImageEdges/COL=1 src");
    EXPECT_EQ(values("W_ImageEdges"), (std::vector<double>{1, 3, 5, 7}));
    ok("Variable nd1 = DimSize(W_ImageEdges, 1), nd2 = DimSize(W_ImageEdges, 2)");
    // A single lane gives a one-dimensional result: the column and layer sizes are 0, not 1.
    EXPECT_EQ(var("nd1"), 0);
    EXPECT_EQ(var("nd2"), 0);
    ok("Orvo_ImageEdges/COL=3.9 src");   // lane 3 of 4, truncated
    EXPECT_EQ(values("W_ImageEdges"), (std::vector<double>{2, 6, 10, 14}));
    ok("Orvo_ImageEdges src");
    ok("Variable ne1 = DimSize(W_ImageEdges, 1), ne2 = DimSize(W_ImageEdges, 2)");
    EXPECT_EQ(var("ne1"), 2);
    EXPECT_EQ(var("ne2"), 2);
    // All lanes together keep the 2 x 2 layout, and each grows from 3 centres to 4 edges, so there
    // are 4 * 2 * 2 values.
    EXPECT_EQ(values("W_ImageEdges").size(), 16u);
}

TEST_F(ImageEdgesTest, FoldersFollowDF) {
    ok("NewDataFolder root:out; NewDataFolder root:other; Make/O c = {1, 2, 3}");
    ok("Orvo_ImageEdges/DF=root:out c");
    EXPECT_TRUE(host->lastWaveRefs().empty());   // default-named: no wave reference
    EXPECT_NE(host->wave("root:out:W_ImageEdges"), nullptr);
    ok("Orvo_ImageEdges/DF=root:out c, root:other:named");
    EXPECT_NE(host->wave("root:out:named"), nullptr);
    // This has to be checked before the next command, which creates a wave at exactly this path.
    // Until then it shows that /DF replaced the folder written in the destination.
    EXPECT_EQ(host->wave("root:other:named"), nullptr);
    ok("Orvo_ImageEdges c, root:other:named");
    // Naming the destination yields one wave reference, and it holds the bare name without the
    // folder path.
    ASSERT_EQ(host->lastWaveRefs().size(), 1u);
    EXPECT_EQ(host->lastWaveRefs()[0].second, "named");
    EXPECT_NE(host->wave("root:other:named"), nullptr);
}

// The wave grows from three rows to four while it is both input and output. The result is right
// only if the centres are read before they are overwritten.
TEST_F(ImageEdgesTest, TheSourceMayBeItsOwnDestination) {
    ok("Make/O/D c = {0, 1, 3}; Orvo_ImageEdges c, c");
    EXPECT_EQ(values("c"), (std::vector<double>{-0.5, 0.5, 2, 4}));
}

TEST_F(ImageEdgesTest, RefusalsComeBeforeAnyResult) {
    ok("Make/O/W/U/N=4 u16; Make/O/N=0 empty; Make/O/N=(3, 2) two");
    // The waves other than the one at fault are valid, so each code has one cause. two has lanes 0
    // and 1, which makes /COL=2 the first lane out of range.
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_ImageEdges u16", 10038},
        {"Orvo_ImageEdges/DF=root:nofolder two", 1423},
        {"Orvo_ImageEdges nowave", 2},
        {"Orvo_ImageEdges empty", 15},
        {"Orvo_ImageEdges/COL=2 two", 7},
        {"Orvo_ImageEdges/COL=-1 two", 7},
        {"Orvo_ImageEdges/COL=NaN two", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        // The default destination must still be missing after every command, so a refusal may not
        // leave an empty or partly filled wave behind.
        EXPECT_EQ(host->wave("W_ImageEdges"), nullptr) << c.command;
    }
}

}  // namespace
}  // namespace orvo::test
