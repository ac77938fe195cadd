// Destinations of the filter-bank operations named like each other or like
// an input the call still reads. Orvo_FilterCenterFreqs would form the edges
// over the centre frequencies they replace; the coefficient operations would
// let one output replace another; the filters would replace the signal (or
// keep it as its own state) with their delays. Each is refused with 10008
// before any destination is made, so the call changes nothing; a destination
// landing on an input read aside beforehand gives what a distinct name gives.
#include <cstdio>
#include <iterator>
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

// Inputs of the filter cases: signals of 256 and of 10 rows (10 is the
// number of state values per channel, the shape a delays wave keeps), a
// namesake of a signal in another folder, centre frequencies, coefficients
// and RMS scales, and a wave that a refused call must not replace.
const char* const kFilterSetup = R"(
NewDataFolder/O root:f
NewDataFolder/O root:g
Make/O/N=(256,2) sig = sin(p/5+q)
SetScale/P x 0, 1/48000, "s", sig
SetScale d 0, 0, "Pa", sig
Make/O/N=256 mono = sin(p/3)*exp(-p/100)
Make/O/N=256 mono2 = cos(p/4)
SetScale/P x 0, 1/48000, "s", mono, mono2
Make/O/N=(10,2) ten = sin(p+q)
Make/O/N=10 ten1 = cos(p)
SetScale/P x 0, 1/48000, "s", ten, ten1
Make/O/N=256 root:f:s2 = sin(p/9)
SetScale/P x 0, 1/48000, "s", root:f:s2
Make/O/D cfs = {500, 1000, 2000, 4000}
Make/O/D cf1 = {1000}
Orvo_FilterBankBiquadCoefs 48000, cfs, bank
Orvo_FilterBankBiquadCoefs 48000, cf1, bank1
Orvo_FilterBiquadCoefs 48000, 1000, coef
Make/O rms = {1, 1.5, 2, 2.5}
Make/O prev = {7, 8, 9}
)";

const char* const kFilterInputs[] = {"sig", "mono", "mono2", "ten", "ten1", "root:f:s2", "cfs",
                                     "cf1", "bank", "bank1", "coef", "rms", "prev"};

class FilterAliasingTest : public HostTest {
protected:
    std::vector<std::string> inputs() const { return {std::begin(kFilterInputs), std::end(kFilterInputs)}; }
};

struct Refusal {
    const char* call;
    std::vector<std::string> absent;   // destinations the call must not make
};

TEST_F(FilterAliasingTest, SharedOrSignalReplacingDestinationsAreRefusedBeforeAnyIsMade) {
    const Refusal cases[] = {
        // One output of a coefficient operation replacing another.
        {"Orvo_FilterBiquadCoefs /I=dup /IE=dup 48000, 1000, c", {"dup", "c"}},
        {"Orvo_FilterBiquadCoefs /N /S=dup /SE=dup /W /RMS 48000, 1000, c", {"dup", "c"}},
        {"Orvo_FilterBiquadCoefs /I=prev /SE=PREV 48000, 1000, c", {"c"}},
        {"Orvo_FilterBiquadCoefs /IE=c 48000, 1000, c", {"c"}},
        // /DF puts both into its folder whatever folders the names give.
        {"Orvo_FilterBiquadCoefs /DF=root:f /I=root:g:x /IE=x 48000, 1000", {"root:f:x", "root:g:x", "x"}},
        {"Orvo_FilterBankBiquadCoefs /I=dup /IE=dup 48000, cfs, c", {"dup", "c"}},
        {"Orvo_FilterBankBiquadCoefs /S=dup /SE=dup 48000, cfs, c", {"dup", "c"}},
        {"Orvo_FilterBankBiquadCoefs /W=dup /D=dup 48000, cfs, c", {"dup", "c"}},
        {"Orvo_FilterBankBiquadCoefs /W=dup /RMS=dup 48000, cfs, c", {"dup", "c"}},
        {"Orvo_FilterBankBiquadCoefs /D=dup /RMS=dup 48000, cfs, c", {"dup", "c"}},
        {"Orvo_FilterBankBiquadCoefs /I=cfs /RMS=cfs 48000, cfs, c", {"c"}},
        {"Orvo_FilterBankBiquadCoefs /D=c 48000, cfs, c", {"c"}},
        // Outputs without a coefficient wave take their default names from "Filterbank".
        {"Orvo_FilterBankBiquadCoefs /D /W=Filterbank_delays 48000, cfs", {"Filterbank_delays"}},
        // The delays of a single filter on the signal filtered in place, on
        // the output, or on a signal of 10 rows they would keep as its state.
        {"Orvo_FilterBiquad /CF=1000 /D=sig sig", {}},
        {"Orvo_FilterBiquad /CF=1000 /D=sig /DEST=sig sig", {}},
        {"Orvo_FilterBiquad /CF=1000 /D=sig /DEST=out sig", {"out"}},
        {"Orvo_FilterBiquad /CF=1000 /D=dup /DEST=dup sig", {"dup"}},
        {"Orvo_FilterBiquad /CF=1000 /L /D=sig /DEST=sig sig", {}},
        {"Orvo_FilterBiquad /COEF=coef /D=coef /DEST=coef mono", {}},
        {"Orvo_FilterBiquad /CF=1000 /D=ten ten", {}},
        {"Orvo_FilterBiquad /CF=1000 /D=ten /DEST=out ten", {"out"}},
        {"Orvo_FilterBiquad /CF=1000 /D=sig_filtered /DEST sig", {"sig_filtered"}},
        {"Orvo_FilterBiquad /CF=1000 /D=root:f:s2 root:f:s2", {}},
        // The delays of a bank on the output or on a signal input.
        {"Orvo_FilterBankBiquad /D=sig cfs, bank, sig", {}},
        {"Orvo_FilterBankBiquad /D=dup /DEST=dup cfs, bank, sig", {"dup"}},
        {"Orvo_FilterBankBiquad /D=cfs /DEST=cfs cfs, bank, sig", {}},
        {"Orvo_FilterBankBiquad /D=bank /DEST=bank cfs, bank, sig", {}},
        {"Orvo_FilterBankBiquad /RMSW=rms /D=rms /DEST=rms cfs, bank, sig", {}},
        {"Orvo_FilterBankBiquad /RMS /D=mono /DEST=out cfs, bank, mono, mono2", {"out"}},
        {"Orvo_FilterBankBiquad /RMS /D=mono2 /DEST=out cfs, bank, mono, mono2", {"out"}},
        {"Orvo_FilterBankBiquad /D=ten1 /DEST=out cf1, bank1, ten1", {"out"}},
        {"Orvo_FilterBankBiquad /D=sig_filtered /DEST cfs, bank, sig", {"sig_filtered"}},
        // The output lands in the current folder, the delays on the signal in root:f.
        {"Orvo_FilterBankBiquad /D=root:f:s2 cfs, bank, root:f:s2", {"s2"}},
    };
    for (const Refusal& c : cases) {
        ok(kFilterSetup);
        expectRefused(c.call, ORVO_EXCLUSIVE_FLAGS, inputs(), c.absent);
    }
    const std::string h = history();
    for (const char* text : {"Orvo_FilterBiquadCoefs: two destinations name one wave",
                             "Orvo_FilterBankBiquadCoefs: two destinations name one wave",
                             "Orvo_FilterBiquad: two destinations name one wave",
                             "Orvo_FilterBiquad: the delays may not replace the input, ten",
                             "Orvo_FilterBankBiquad: two destinations name one wave",
                             "Orvo_FilterBankBiquad: the delays may not replace an input signal, mono2"})
        EXPECT_NE(h.find(text), std::string::npos) << text;
}

struct Landing {
    const char* reference;   // distinct destination names
    const char* aliased;     // one destination named like an input read aside first
    const char* refWave;
    const char* aliasWave;
};

TEST_F(FilterAliasingTest, AnOutputOnAnInputReadAsideEqualsADistinctOne) {
    const Landing cases[] = {
        {"Orvo_FilterBankBiquadCoefs /W=w 48000, cfs, c", "Orvo_FilterBankBiquadCoefs /W=cfs 48000, cfs, c", "w",
         "cfs"},
        {"Orvo_FilterBankBiquadCoefs /W=w 48000, cfs, c", "Orvo_FilterBankBiquadCoefs /W=cfs 48000, cfs, c", "c",
         "c"},
        // A free coefficient bank has no name to share with the delays.
        {"Orvo_FilterBankBiquadCoefs /FREE /D=d 48000, cfs", "Orvo_FilterBankBiquadCoefs /FREE /D=c 48000, cfs, c",
         "d", "c"},
        {"Orvo_FilterBiquad /CF=1000 /DEST=out sig", "Orvo_FilterBiquad /CF=1000 /DEST=sig sig", "out", "sig"},
        // Delays on the coefficients, read before the delays are made.
        {"Orvo_FilterBiquad /COEF=coef /D=d /DEST=out mono", "Orvo_FilterBiquad /COEF=coef /D=coef /DEST=out mono",
         "out", "out"},
        {"Orvo_FilterBiquad /COEF=coef /D=d /DEST=out mono", "Orvo_FilterBiquad /COEF=coef /D=coef /DEST=out mono",
         "d", "coef"},
        {"Orvo_FilterBankBiquad /D=d /DEST=out cfs, bank, sig", "Orvo_FilterBankBiquad /D=cfs /DEST=out cfs, bank, sig",
         "out", "out"},
        {"Orvo_FilterBankBiquad /DEST=out cfs, bank, mono, mono2",
         "Orvo_FilterBankBiquad /DEST=mono2 cfs, bank, mono, mono2", "out", "mono2"},
    };
    for (const Landing& c : cases) {
        // Delays left by an earlier case would carry their state into this one.
        run("KillWaves/Z c, d, w, out");
        expectSameAs(kFilterSetup, c.reference, c.aliased, {{c.refWave, c.aliasWave}});
        EXPECT_NE(describeWave(c.aliasWave).find("sizes"), std::string::npos) << c.reference;
    }
}

}  // namespace
}  // namespace orvo::test
