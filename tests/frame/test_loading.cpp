// Loading the plug-in: the version check, registration in order and its
// failure, the message handler, and every template accepted by the parser.
#include <set>
#include <string>
#include <vector>

#include "frame/result_codes.h"
#include "host/host_state.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// The registration order, written out independently of the plug-in's list.
const std::vector<std::string> kExpectedOrder = {
    "Orvo_NeuronsIPD", "Orvo_NeuronsILD", "Orvo_ActivityAtTime", "Orvo_ActivityOverTime",
    "Orvo_ActivityAlpha", "Orvo_RepAtTime", "Orvo_RepOverTime", "Orvo_CrossingEnvelope",
    "Orvo_CrossingCarrierCues", "Orvo_CrossingCarrierStats", "Orvo_CrossingEnvelopeWeights",
    "Orvo_CrossingEnvelopeCues", "Orvo_FilterCenterFreqs", "Orvo_FilterBiquadCoefs",
    "Orvo_FilterBiquad", "Orvo_FilterBankBiquadCoefs", "Orvo_FilterBankBiquad",
    "Orvo_SignalBinaural", "Orvo_SignalGaussian", "Orvo_SignalSweep", "Orvo_SignalAM",
    "Orvo_HilbertEnvelope", "Orvo_HilbertCarrierCues", "Orvo_DFTSizeList", "Orvo_DFTSpectrum",
    "Orvo_DFTScaleShift", "Orvo_Test", "Orvo_ImageEdges", "Orvo_ColorTable", "Orvo_Extrema",
    "Orvo_Correlate", "Orvo_Convolve", "Orvo_Histogram", "Orvo_Stats", "Orvo_StatsQuartiles",
    "Orvo_OctaveSmooth", "Orvo_RampOnOff", "Orvo_WavePeaks", "Orvo_Interpolate", "Orvo_MLS",
    "Orvo_GolayCodes", "Orvo_StatsRows", "Orvo_StatsColumns", "Orvo_Normalize",
};

// Version 799 is one below the 800 that the next test accepts. The refusal must be complete: load
// returns the code, the list stays empty, and a call tried afterwards fails and leaves no wave
// behind.
TEST(Loading, HostOlderThan800IsRefusedWithNothingRegistered) {
    HostOptions old;
    old.version = 799;
    Host host(old);
    EXPECT_EQ(host.load(OrvoModule()), ORVO_OLD_HOST);
    EXPECT_TRUE(host.registeredOperations().empty());
    EXPECT_NE(host.execute("Orvo_FilterCenterFreqs 100, 8000, 4, cfs"), 0);
    EXPECT_EQ(host.wave("cfs"), nullptr);
}

TEST(Loading, Version800LoadsAllOperationsInOrder) {
    HostOptions v800;
    v800.version = 800;
    Host host(v800);
    ASSERT_EQ(host.load(OrvoModule()), 0);
    // Comparing whole vectors catches a missing, extra, repeated or misplaced name. A new
    // operation therefore needs an entry in both kExpectedOrder and kMinimalCalls, at the same
    // position.
    EXPECT_EQ(host.registeredOperations(), kExpectedOrder);
    // Each registered template begins with its operation's name.
    for (const std::string& name : kExpectedOrder)
        EXPECT_EQ(host.operationTemplate(name).rfind(name + " ", 0), 0u) << name;
}

// Registrations are counted from 1. Failing number 20, Orvo_SignalSweep, must leave the 19 before
// it, up to Orvo_SignalGaussian, and add none of the later ones. Getting 4242 back shows that load
// passes the host's code on unchanged.
TEST(Loading, FailedRegistrationStopsTheSequenceWithItsCode) {
    Host host;
    host.failRegistrationAt(20, 4242);
    EXPECT_EQ(host.load(OrvoModule()), 4242);
    std::vector<std::string> registered = host.registeredOperations();
    EXPECT_EQ(registered, std::vector<std::string>(kExpectedOrder.begin(), kExpectedOrder.begin() + 19));
}

TEST(Loading, FailureAtTheFirstRegistrationLeavesNone) {
    Host host;
    host.failRegistrationAt(1, 77);
    EXPECT_EQ(host.load(OrvoModule()), 77);
    EXPECT_TRUE(host.registeredOperations().empty());
}

TEST(Loading, MessagesForFunctionsOutsideTheTableAnswerZero) {
    Host host;
    ASSERT_EQ(host.load(OrvoModule()), 0);
    HostState& hs = host.state();
    ASSERT_NE(hs.entry, nullptr);
    // Plays one message through the entry point. entry() takes no arguments, so the message and
    // its items must be in the shared ioRec before the call, and the answer is read back from the
    // same record.
    auto send = [&](int message, std::vector<XOPIORecParam> items) {
        hs.ioRec.message = message;
        hs.ioRec.items = std::move(items);
        // A leftover value that no check expects, so a 0 afterwards must have been written by the
        // handler.
        hs.ioRec.result = -99;
        hs.entry();
        return hs.ioRec.result;
    };
    // The slot after the three arguments takes the result. It starts at -1 so that a write shows.
    double record[4] = {3, 0, 8, -1};   // Orvo_bitTestRange(8, 0, 3), last argument first
    const XOPIORecParam rec = reinterpret_cast<XOPIORecParam>(record);
    // Valid indexes run from 0 to 7, so 8 is the first past the end; -1 and 1000 try below the
    // table and far above it.
    for (XOPIORecParam index : {XOPIORecParam(8), XOPIORecParam(-1), XOPIORecParam(1000)}) {
        EXPECT_EQ(send(CMD_FUNCTION_ADDRESS, {index}), 0) << index;
        EXPECT_EQ(send(CMD_CALL_FUNCTION, {index, rec}), 0) << index;
    }
    EXPECT_EQ(record[3], -1);   // untouched
    // Inside the table: an address, and a call that writes the result.
    for (XOPIORecParam index = 0; index < 8; ++index)
        EXPECT_NE(send(CMD_FUNCTION_ADDRESS, {index}), 0) << index;
    // A call that ran answers 0 just like a refused one, so the proof is in the record, where slot
    // 3 goes from -1 to 1.
    EXPECT_EQ(send(CMD_CALL_FUNCTION, {2, rec}), 0);
    EXPECT_EQ(record[3], 1);
    // Any other message answers 0.
    EXPECT_EQ(send(7, {}), 0);
}

TEST(Loading, OwnCodesHaveMessages) {
    const XOPModule& m = OrvoModule();
    ASSERT_NE(m.errorMessage, nullptr);
    // The numbering has gaps, such as 10014 to 10016 and 10020. A new code with a message is
    // covered here once it is added to this set.
    std::set<int> own = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10010,
                         10011, 10012, 10013, 10017, 10018, 10019, 10021, 10022, 10023, 10024,
                         10025, 10026, 10027, 10028, 10029, 10030, 10031, 10032, 10035, 10036,
                         10037, 10038, ORVO_NOT_BUILT};
    for (int code : own) {
        const char* text = m.errorMessage(code);
        ASSERT_NE(text, nullptr) << code;
        EXPECT_GT(std::string(text).size(), 10u) << code;
    }
    // Null is the required answer for a code without a message of the plug-in's own: 0, a number
    // in a gap, and NOWAV, which is not in the set above.
    EXPECT_EQ(m.errorMessage(0), nullptr);
    EXPECT_EQ(m.errorMessage(10014), nullptr);
    EXPECT_EQ(m.errorMessage(NOWAV), nullptr);
}

// A minimal call of every operation: the parser must accept it against the
// registered template and hand it to the operation (whatever it then returns).
const char* const kMinimalCalls[] = {
    "Orvo_NeuronsIPD hm",
    "Orvo_NeuronsILD hm",
    "Orvo_ActivityAtTime CFS=cf",
    "Orvo_ActivityOverTime CFS=cf",
    "Orvo_ActivityAlpha WTS=w",
    "Orvo_RepAtTime CFS=cf",
    "Orvo_RepOverTime CFS=cf",
    "Orvo_CrossingEnvelope w",
    "Orvo_CrossingCarrierCues cf, w",
    "Orvo_CrossingCarrierStats 500, coefs, w",
    "Orvo_CrossingEnvelopeWeights cf, w, w, w",
    "Orvo_CrossingEnvelopeCues cf, w",
    "Orvo_FilterCenterFreqs 100, 8000, 4, cfsOut",
    "Orvo_FilterBiquadCoefs 48000, 1000",
    "Orvo_FilterBiquad w",
    "Orvo_FilterBankBiquadCoefs 48000, cf",
    "Orvo_FilterBankBiquad cf, coefs, w",
    "Orvo_SignalBinaural 48000",
    "Orvo_SignalGaussian 48000",
    "Orvo_SignalSweep 48000, 100, 1000",
    "Orvo_SignalAM w",
    "Orvo_HilbertEnvelope w",
    "Orvo_HilbertCarrierCues w",
    "Orvo_DFTSizeList",
    "Orvo_DFTSpectrum w",
    "Orvo_DFTScaleShift w",
    "Orvo_Test",
    "Orvo_ImageEdges cf",
    "Orvo_ColorTable",
    "Orvo_Extrema w",
    "Orvo_Correlate w",
    "Orvo_Convolve w, w",
    "Orvo_Histogram w, hist",
    "Orvo_Stats w",
    "Orvo_StatsQuartiles w",
    "Orvo_OctaveSmooth 3, w",
    "Orvo_RampOnOff 1, 1, w",
    "Orvo_WavePeaks w",
    "Orvo_Interpolate w",
    "Orvo_MLS 4, mls",
    "Orvo_GolayCodes 4, ga, gb",
    "Orvo_StatsRows w, rowStats",
    "Orvo_StatsColumns w, colStats",
    "Orvo_Normalize w",
};

TEST(Loading, MinimalCallsCoverEveryOperationInOrder) {
    std::vector<std::string> names;
    for (const char* call : kMinimalCalls) {
        std::string c = call;
        // A call without arguments, such as Orvo_Test, has no space; find then gives npos and
        // substr returns the whole text.
        names.push_back(c.substr(0, c.find(' ')));
    }
    EXPECT_EQ(names, kExpectedOrder);
}

class EveryOperationParses : public HostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryOperationParses, MinimalCallReachesTheOperation) {
    // These waves are the inputs the calls name. Their sizes agree: cf has 4 points and coefs has
    // 4 columns of 20 rows. Names such as cfsOut, hist and mls have no wave beforehand.
    ok("Make/O/N=128 w = sin(p / 5); SetScale/P x 0, 1/48000, \"s\", w");
    ok("Make/O/D/N=4 cf = {250, 500, 1000, 2000}");
    ok("Make/O/D/N=(20, 4) coefs = 0");
    // These codes count as the call not reaching the operation. Any other code passes, including
    // an error from the operation itself, because the test is about the template and not the
    // result.
    const std::set<int> parserFailures = {HOST_SYNTAX_ERROR, HOST_UNKNOWN_NAME, HOST_TEMPLATE_ERROR,
                                          HOST_RECORD_SIZE_MISMATCH, HOST_UNKNOWN_FLAG, HOST_WRONG_KIND};
    int rc = run(GetParam());
    EXPECT_EQ(parserFailures.count(rc), 0u) << GetParam() << ": " << host->lastError();
}

// Makes one test per command, so a template that fails is reported by itself and the others still
// run.
INSTANTIATE_TEST_SUITE_P(Frame, EveryOperationParses, ::testing::ValuesIn(kMinimalCalls));

}  // namespace
}  // namespace orvo::test
