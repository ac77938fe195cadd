// A wave's sizes end at its first 0: Make and Redimension refuse a size after
// a 0, so the dimension queries never meet one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/fixture.h"

namespace {

using orvo::test::DummyHostTest;

class DimensionRule : public DummyHostTest {};

TEST_F(DimensionRule, CommandsRefuseASizeAfterAZero) {
    const char* refused[] = {"Make/N=(40,0,8) w", "Make/N=(40,3,0,2) w", "Make/N=(0,5) w",
                             "Make/D/N=(0,0,0,1) w"};
    for (const char* cmd : refused) {
        EXPECT_EQ(run(cmd), HOST_BAD_DIMENSIONS) << cmd;
        EXPECT_NE(host->lastError().find("a dimension after a size of 0 is not allowed"), std::string::npos)
            << host->lastError();
        EXPECT_EQ(host->wave("w"), nullptr) << cmd;
    }
    ok("Make/N=(40,3,2) k = p + 100*q + 1000*r");
    std::vector<double> before = values("k");
    EXPECT_EQ(run("Redimension/N=(-1,0,-1) k"), HOST_BAD_DIMENSIONS);
    EXPECT_EQ(run("Redimension/N=(0,-1) k"), HOST_BAD_DIMENSIONS);
    EXPECT_EQ(values("k"), before);
    ok("Variable s0 = DimSize(k, 0), s1 = DimSize(k, 1), s2 = DimSize(k, 2)");
    EXPECT_EQ(var("s0") * var("s1") * var("s2"), 240);
    // Trailing zeros are unused dimensions, and a wave of 0 rows is empty.
    ok("Make/N=(40,3,0,0) a; Make/N=0 e; Redimension/N=(5,0) k");
    ok("Variable n = numpnts(a), m = numpnts(e), kn = numpnts(k), kc = DimSize(k, 1), kl = DimSize(k, 2)");
    EXPECT_EQ(var("n"), 120);
    EXPECT_EQ(var("m"), 0);
    EXPECT_EQ(var("kn"), 5);
    EXPECT_EQ(var("kc"), 0);
    EXPECT_EQ(var("kl"), 0);
}

}  // namespace
