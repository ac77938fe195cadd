// Orvo_FilterCenterFreqs with its two destinations naming one wave: the
// edges would be formed over the centre frequencies they replace, so the
// call is refused with 10008 before either wave is made.
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

class CenterFreqsAliasingTest : public HostTest {};

TEST_F(CenterFreqsAliasingTest, EdgesNamedLikeTheCentreFrequenciesAreRefused) {
    ok("Make/O/D cf = {1, 2, 3}");
    ok("NewDataFolder/O root:f; NewDataFolder/O root:g");
    const char* const calls[] = {
        "Orvo_FilterCenterFreqs /E=cf 100, 8000, 8, cf",
        "Orvo_FilterCenterFreqs /E=CF 100, 8000, 8, root:cf",
        // The default name of the edges.
        "Orvo_FilterCenterFreqs /E 100, 8000, 8, CFsImageEdges",
        // /DF puts both into its folder whatever folders the names give.
        "Orvo_FilterCenterFreqs /DF=root:f /E=root:g:x 100, 8000, 8, x",
    };
    for (const char* call : calls) EXPECT_EQ(run(call), ORVO_EXCLUSIVE_FLAGS) << call;
    EXPECT_EQ(values("cf"), (std::vector<double>{1, 2, 3}));
    for (const char* w : {"CFsImageEdges", "root:f:x", "root:g:x", "x"}) EXPECT_EQ(host->wave(w), nullptr) << w;
    EXPECT_NE(history().find("Orvo_FilterCenterFreqs: two destinations name one wave"), std::string::npos);
}

TEST_F(CenterFreqsAliasingTest, OneNameInTwoFoldersIsTwoWaves) {
    ok("NewDataFolder/O root:f");
    ok("Orvo_FilterCenterFreqs /E=root:f:cf 100, 8000, 8, cf");
    ok("Orvo_FilterCenterFreqs /E=e 100, 8000, 8, ref");
    EXPECT_EQ(values("cf"), values("ref"));
    EXPECT_EQ(values("root:f:cf"), values("e"));
    EXPECT_EQ(values("root:f:cf").size(), 9u);
}

}  // namespace
}  // namespace orvo::test
