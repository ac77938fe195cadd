// Orvo_RepAtTime and Orvo_RepOverTime: they parse their whole templates,
// announce the operation that replaces them, and make nothing.
#include <string>

#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

using Deprecated = HostTest;

// Each test makes its input waves, runs one command line with many flags through ok(), and then
// inspects the host: the history must hold the notice, and the output names from the command must
// still be unknown. The inputs are made first so that nothing the command reads is absent.
TEST_F(Deprecated, RepAtTimeAnnouncesItsSuccessorAndMakesNothing) {
    ok("Make/O/D cfs = {500}\nMake/O ns = {2}\nMake/O xs = {0.1, 0.2}\nMake/O ipds = {0.1, 0.1}\nMake/O w = {1, 1}\nMake/O nr = {1, 2, 3}");
    ok("Orvo_RepAtTime/IHC={1, 0}/LIM={20, lt, sl}/CPC=2/ENWT={w, lw}/M={mr, mp, 1}/HM={hr, hp, 1, 0}"
       "/EAC=acc/STAT=1/DF=root:/ITD={101, 0.001} CFS=cfs, NEURONS={nr, nr, nr}, IPDS={ns, xs, ipds}, "
       "ILDS={ipds, 1, 2}");
    EXPECT_NE(history().find("Orvo_RepAtTime is deprecated! Use Orvo_ActivityAtTime instead.\n"), std::string::npos);
    // These are names from the command that no Make line above created, so a wave found under one
    // of them could only come from the operation itself.
    for (const char* w : {"lt", "sl", "lw", "mr", "mp", "hr", "hp", "acc"}) EXPECT_EQ(host->wave(w), nullptr) << w;
    EXPECT_FALSE(host->hasVariable("V_FreqAvgLimit"));
}

TEST_F(Deprecated, RepOverTimeAnnouncesItsSuccessorAndMakesNothing) {
    ok("Make/O ns = {2}\nMake/O xs = {0.1, 0.2}\nMake/O ipds = {0.1, 0.1}\nMake/O w = {1, 1}\nMake/O nr = {1, 2, 3}");
    ok("Orvo_RepOverTime/ENWT={w, wout}/M={\"fm\", 1}/HM={\"fh\", 1, 0}/X=\"fx\"/MP={mp, 1}/KLLP/REP=2 CF=500, "
       "NEURONS={nr}, IPDS={ns, xs, ipds}");
    EXPECT_NE(history().find("Orvo_RepOverTime is deprecated! Use Orvo_ActivityOverTime instead.\n"),
              std::string::npos);
    // The Make line creates neither name, so a null lookup for both shows that the command left no
    // output behind.
    for (const char* w : {"wout", "mp"}) EXPECT_EQ(host->wave(w), nullptr) << w;
    EXPECT_FALSE(host->hasVariable("V_FreqAvgLimit"));
}

}  // namespace
}  // namespace orvo::test
