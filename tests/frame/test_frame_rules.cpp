// The operation frame's rules, seen through a small probe operation that this
// test registers beside the plug-in's own: reading rules, input-wave checks,
// base names, destination folders and /DF, wave references, holding,
// notices and alerts.
#include <cstring>
#include <string>
#include <vector>

#include "frame/external_functions.h"
#include "frame/operation_frame.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// A small operation is loaded into the test host, and everything the frame decided during a call
// is read back from outside. A test sends a command line, ExecuteProbe runs the frame's helpers on
// the parsed parameters, and their results come back as V_ and S_ variables, history text or error
// codes. One DestContext passes through all destinations of a call, so the order in which they are
// resolved decides their folders. Each test starts from a host holding the wave sig, and variables
// are read only after the command that sets them.
const char kProbeTemplate[] =
    "Orvo_FrameProbe /DF=dataFolderRef /S[=number:sw] /N[=string:baseNameStr] "
    "/A[=DataFolderAndName:{aDest,real}] /B[=DataFolderAndName:{bDest,real}] /T=number:requiredType "
    "/HOLD /NB /AL /FAIL /MN /RNG=waveRange:range wave:Input [, DataFolderAndName:{named,real}]";

// The fields follow the template item by item: whether the item was given, its values, then one
// ParamsSet entry for an optional or grouped value. Flags without a value, such as /HOLD, have
// only the first. The host fills this block by position, so a change to the template needs the
// same change here, at the same place. The two calledFrom fields close the block.
struct ProbeParams {
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int SFlagEncountered;
    double sw;
    // Zero when /S stands alone. SFlagEncountered is then set but sw holds no value from the
    // caller, so the two have to be read together.
    int SFlagParamsSet[1];
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    int AFlagEncountered;
    DataFolderAndName aDest;
    int AFlagParamsSet[1];
    int BFlagEncountered;
    DataFolderAndName bDest;
    int BFlagParamsSet[1];
    int TFlagEncountered;
    double requiredType;
    int TFlagParamsSet[1];
    int HOLDFlagEncountered;
    int NBFlagEncountered;
    int ALFlagEncountered;
    int FAILFlagEncountered;
    int MNFlagEncountered;
    int RNGFlagEncountered;
    WaveRange range;
    int RNGFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int namedEncountered;
    DataFolderAndName named;
    int namedParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// Full path of a destination, for S_made.
std::string pathOf(waveHndl w) {
    // The full path of a folder ends in a colon, so the name can follow directly: "root:here:" and
    // "sig_A" give "root:here:sig_A". If the folder can't be found, the bare name comes back.
    DataFolderHandle df = nullptr;
    char folder[MAXCMDLEN + 1] = "";
    char name[MAX_OBJ_NAME + 1] = "";
    if (GetWavesDataFolder(w, &df) == 0 && df) GetDataFolderNameOrPath(df, 1, folder);
    WaveName(w, name);
    return std::string(folder) + name;
}

// Steps as an execute routine runs them. Destinations, in this order: a
// default-named "<base>_first", the named main destination when given, then
// /A and /B (named or "<base>_A", "<base>_B"). Each holds its order number;
// /HOLD holds them until the call ends, /FAIL then fails the call.
int ExecuteProbe(ProbeParams* p) {
    // /NB and /AL return before a variable is set or a wave is made, so those tests see the notice
    // or alert alone.
    if (p->NBFlagEncountered) return notBuilt("Orvo_FrameProbe");
    if (p->ALFlagEncountered) {
        alert("Orvo_FrameProbe Warning", "%d flags, %s", 3, "no more");
        return 0;
    }
    // The same switch read under both rules: /S=0.5 truncates to 0 and is off in V_switch, but is
    // above zero and so on in V_switchU.
    SetOperationNumVar("V_switch", switchOn(p->SFlagEncountered, p->SFlagParamsSet[0], p->sw));
    SetOperationNumVar("V_switchU",
                       switchOnUntruncated(p->SFlagEncountered, p->SFlagParamsSet[0], p->sw));

    // This comes before the input check, so a /DF naming no folder is reported even if the input
    // is missing too.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;

    InputWave in;
    // Without /T any wave type passes. /T=2 is NT_FP32 and takes the stricter signal check, which
    // also refuses a row delta of 1 or more; other types are checked for type only.
    const int type = static_cast<int>(numberOr(p->TFlagEncountered, p->TFlagParamsSet[0],
                                               p->requiredType, kAnyWaveType));
    if (int err = type == NT_FP32 ? getSignalWave(p->Input, in) : getInputWave(p->Input, type, in))
        return err;
    setNumVars({{"V_rows", static_cast<double>(in.rows())},
                {"V_cols", static_cast<double>(in.columns())},
                {"V_layers", static_cast<double>(in.layers())},
                {"V_chunks", static_cast<double>(in.chunks())},
                {"V_dims", static_cast<double>(in.numDims)},
                {"V_rate", in.sampleRate()}});

    // The base is the input's name without /N, "probe" for /N alone, and the caller's string for
    // /N with a value. A null string ends the call before a destination exists.
    char base[MAX_OBJ_NAME + 1];
    if (int err = getBaseName(p->NFlagEncountered, p->NFlagParamsSet[0], p->baseNameStr, "probe",
                              p->Input, base))
        return err;
    notice("Orvo_FrameProbe base %s", base);

    if (p->RNGFlagEncountered) {
        RowRange r;
        if (int err = getRowRange(p->range, r)) return err;
        setNumVars({{"V_p1", static_cast<double>(r.first)}, {"V_p2", static_cast<double>(r.last)},
                    {"V_ranged", r.specified ? 1.0 : 0.0}});
    }

    // Declared outside the lambda so that it lives until the routine returns. Waves held by make
    // are let go on every way out, errors included.
    HeldWaves held;
    std::string made;
    double order = 0;
    // Each destination goes through the same steps: make, hold, write, record, finish. Holding
    // comes before the data is touched, and an error stops the call with the earlier destinations
    // already made.
    auto make = [&](DestWave& d) -> int {
        // /MN: make only if absent; an existing wave is written into as it is.
        const int options = p->MNFlagEncountered ? kDestMakeNew : kDestReplace;
        int err = makeDestWave(d, options, 1, 0, 0, 0, NT_FP64);
        // Overwritten for each destination, so after the call it tells about the last one only.
        SetOperationNumVar("V_inUse", err == NAME_IN_USE);
        // Under /MN a name in use is no failure as long as the existing wave was handed back. Any
        // other error, or a name in use without a wave, ends the call.
        if (err && !(err == NAME_IN_USE && p->MNFlagEncountered && d.wave)) return err;
        if (p->HOLDFlagEncountered)
            if (int err = held.hold(d.wave)) return err;
        double* v = nullptr;
        if (int err = getWaveData(d.wave, &v)) return err;
        // Only the first point is written, which lets a test tell a wave kept under /MN from a
        // fresh one: {7, 7, 7} becomes {1, 7, 7}.
        v[0] = ++order;
        made += pathOf(d.wave) + ";";
        return finishDest(d);
    };
    char name[MAX_OBJ_NAME + 1];
    DestWave first, main, a, b;
    joinName(name, base, "_first");
    // Resolved before any named destination, so without /DF it lands in the current folder. Moving
    // it below the others would change its folder.
    resolveDefaultDest(dests, name, first);
    if (int err = make(first)) return err;
    if (p->namedEncountered) {
        resolveDest(dests, p->namedEncountered, p->named, p->namedParamsSet[0], "unnamed", main);
        if (int err = make(main)) return err;
    }
    // /A and /B come after the main destination whatever their place on the command line. Each
    // call to resolveDest may change the folder kept in dests, so a named /A redirects a bare /B
    // but not the reverse.
    if (p->AFlagEncountered) {
        joinName(name, base, "_A");
        resolveDest(dests, p->AFlagEncountered, p->aDest, p->AFlagParamsSet[0], name, a);
        if (int err = make(a)) return err;
    }
    if (p->BFlagEncountered) {
        joinName(name, base, "_B");
        resolveDest(dests, p->BFlagEncountered, p->bDest, p->BFlagParamsSet[0], name, b);
        if (int err = make(b)) return err;
    }
    // Reached only when all destinations were made; after an earlier error S_made isn't updated by
    // this call.
    if (int err = setStrVars({{"S_base", base}, {"S_made", made.c_str()}})) return err;
    // The failure comes last, with the waves made and still held, so releasing on an error path
    // can be observed. The tests compare against this same number.
    return p->FAILFlagEncountered ? 4321 : 0;
}

// Registers the template, the output variable and string names, the size of the parameter block
// and the entry point. A variable newly set in ExecuteProbe has to be added to these lists as
// well.
const ProbeOperation kFrameProbe = {
    kProbeTemplate,
    "V_switch;V_switchU;V_rows;V_cols;V_layers;V_chunks;V_dims;V_rate;V_p1;V_p2;V_ranged;V_inUse;",
    "S_base;S_made;", static_cast<int>(sizeof(ProbeParams)), executeEntry<ProbeParams, ExecuteProbe>()};

class FrameRules : public HostTest {
protected:
    // The plain Make gives 32-bit floats and the row delta is 0.000125 s, so sig passes the signal
    // check as well as the unrestricted one.
    void SetUp() override {
        loadWithProbe(kFrameProbe);
        ok("Make/O/N=(16, 3) sig = p; SetScale/P x 0, 1/8000, \"s\", sig");
    }
    std::string made() { return str("S_made"); }
};

// The two rules differ only for values between 0 and 1. Negative values and NaN are off under
// both, and infinity is on under both.
TEST_F(FrameRules, SwitchesAreOnAloneOrAboveZero) {
    struct Case {
        const char* flag;
        double on, onUntruncated;
    } cases[] = {
        {"", 0, 0},        {"/S", 1, 1},       {"/S=1", 1, 1},      {"/S=0", 0, 0},
        {"/S=0.5", 0, 1},  {"/S=2.7", 1, 1},   {"/S=-1", 0, 0},     {"/S=NaN", 0, 0},
        {"/S=Inf", 1, 1},
    };
    for (const Case& c : cases) {
        ok(std::string("Orvo_FrameProbe") + c.flag + " sig");
        EXPECT_EQ(var("V_switch"), c.on) << c.flag;
        EXPECT_EQ(var("V_switchU"), c.onUntruncated) << c.flag;
    }
}

TEST_F(FrameRules, FilterCenterFreqsValuesCountOnlyWhenSet) {
    // /Q and /B alone keep their defaults; with values they change the band.
    ok("Orvo_FilterCenterFreqs 100, 8000, 8, plain");
    ok("Orvo_FilterCenterFreqs/Q/B 100, 8000, 8, alone");
    ok("Orvo_FilterCenterFreqs/Q=9.26449/B=24.7 100, 8000, 8, explicit");
    // Shows that /Q has an effect at all; without it, the equalities above would also hold if the
    // flag were ignored.
    ok("Orvo_FilterCenterFreqs/Q=4 100, 8000, 8, other");
    EXPECT_EQ(values("alone"), values("plain"));
    EXPECT_EQ(values("explicit"), values("plain"));
    EXPECT_NE(values("other"), values("plain"));
}

// Existence is checked before type, and type before scaling: dbl keeps the default delta of 1, so
// with /T=2 it breaks both rules, yet the type error is the one reported. With /T=4 the same delta
// is accepted.
TEST_F(FrameRules, InputChecksInOrder) {
    ok("Make/O/D/N=16 dbl; Make/O/N=16 slow; SetScale/P x 0, 1, \"s\", slow");
    ok("Make/O/N=16 fast; SetScale/P x 0, 0.999, \"s\", fast");
    struct Case {
        const char* command;
        int code;
    } cases[] = {
        {"Orvo_FrameProbe nowhere", NOWAV},
        {"Orvo_FrameProbe/T=2 nowhere", NOWAV},
        {"Orvo_FrameProbe/T=2 dbl", ORVO_NEED_FP32},
        {"Orvo_FrameProbe/T=4 sig", ORVO_NEED_FP64},
        {"Orvo_FrameProbe/T=4 dbl", 0},
        {"Orvo_FrameProbe/T=2 slow", ORVO_BAD_X_SCALING},   // a delta of exactly 1
        {"Orvo_FrameProbe/T=2 fast", 0},
        {"Orvo_FrameProbe/T=2 sig", 0},
        {"Orvo_FrameProbe dbl", 0},
    };
    for (const Case& c : cases) {
        // Earlier successful cases leave destinations behind. Removing them makes the null checks
        // below speak for this command alone; /Z ignores the ones that don't exist.
        ok("KillWaves/Z dbl_first, sig_first, slow_first, fast_first");
        EXPECT_EQ(run(c.command), c.code) << c.command;
        // a refused input makes no destination
        if (c.code == 0) continue;
        for (const char* w : {"dbl_first", "sig_first", "slow_first", "nowhere_first"})
            EXPECT_EQ(host->wave(w), nullptr) << c.command;
    }
}

TEST_F(FrameRules, DimensionsCountUnusedAsOne) {
    ok("Orvo_FrameProbe sig");
    EXPECT_EQ(var("V_rows"), 16);
    EXPECT_EQ(var("V_cols"), 3);
    EXPECT_EQ(var("V_layers"), 1);
    EXPECT_EQ(var("V_chunks"), 1);
    EXPECT_EQ(var("V_dims"), 2);
    EXPECT_EQ(var("V_rate"), 8000);
    // Four different sizes, so that two swapped dimensions would show.
    ok("Make/O/N=(4, 2, 3, 5) four; Orvo_FrameProbe four");
    EXPECT_EQ(var("V_cols"), 2);
    EXPECT_EQ(var("V_layers"), 3);
    EXPECT_EQ(var("V_chunks"), 5);
    EXPECT_EQ(var("V_dims"), 4);
}

TEST_F(FrameRules, BaseNames) {
    // nullStr is declared but never assigned, which leaves it null rather than empty; /N=nullStr
    // therefore has to fail instead of giving an empty base.
    ok("String nullStr; String longStr = \"\"");
    std::string long300(300, 'x');
    ok("longStr = \"" + long300 + "\"");
    struct Case {
        const char* command;
        int code;
        std::string base;
    } cases[] = {
        {"Orvo_FrameProbe sig", 0, "sig"},                       // the input's name
        {"Orvo_FrameProbe/N sig", 0, "probe"},                   // the fixed base word
        {"Orvo_FrameProbe/N=\"left\" sig", 0, "left"},           // the string
        {"Orvo_FrameProbe/N=nullStr/S sig", NULL_STRING_HANDLE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command;
        if (c.code == 0) {
            EXPECT_EQ(str("S_base"), c.base) << c.command;
            EXPECT_NE(history().find("Orvo_FrameProbe base " + c.base + "\n"), std::string::npos);
        }
    }
    // Strings are cut to 255 characters.
    char base[MAX_OBJ_NAME + 1];
    // Called directly, without a command line, to reach the length limit. The handle belongs to
    // the test and is disposed of below.
    Handle h = WMNewHandle(0);
    PutCStringInHandle(long300.c_str(), h);
    EXPECT_EQ(getStringParam(h, base), 0);
    EXPECT_EQ(std::string(base), std::string(255, 'x'));
    WMDisposeHandle(h);
    char joined[MAX_OBJ_NAME + 1];
    // 250 characters plus the 7 of "_ramped" make 257, so the last two are cut and "_ramp"
    // remains.
    joinName(joined, std::string(250, 'a').c_str(), "_ramped");
    EXPECT_EQ(std::string(joined), std::string(250, 'a') + "_ramp");
}

// The input lies in root while the current folder is root:here, so the result shows that default
// names don't follow the input's folder.
TEST_F(FrameRules, DefaultNamesBeforeAnyNamedGoToTheCurrentFolder) {
    ok("NewDataFolder/O root:here; NewDataFolder/O root:there; SetDataFolder root:here");
    ok("Orvo_FrameProbe/A/B root:sig");
    EXPECT_EQ(made(), "root:here:sig_first;root:here:sig_A;root:here:sig_B;");
}

TEST_F(FrameRules, DefaultNamesAfterANamedOneFollowItsFolder) {
    ok("NewDataFolder/O root:there");
    ok("Orvo_FrameProbe/A/B sig, root:there:out");
    EXPECT_EQ(made(), "root:sig_first;root:there:out;root:there:sig_A;root:there:sig_B;");
    // A later named destination moves the default-named ones after it.
    ok("NewDataFolder/O root:third");
    // The main destination sets the folder to root:there, then /A sets it to root:third, where the
    // bare /B follows.
    ok("Orvo_FrameProbe/A=root:third:a/B sig, root:there:out");
    EXPECT_EQ(made(), "root:sig_first;root:there:out;root:third:a;root:third:sig_B;");
}

// /DF replaces only the folder part: root:there:a keeps its name and becomes root:df:a.
TEST_F(FrameRules, DataFolderFlagReplacesEveryFolder) {
    ok("NewDataFolder/O root:df; NewDataFolder/O root:there");
    ok("Orvo_FrameProbe/DF=root:df/A=root:there:a/B sig, root:there:out");
    EXPECT_EQ(made(), "root:df:sig_first;root:df:out;root:df:a;root:df:sig_B;");
    EXPECT_EQ(host->wave("root:there:out"), nullptr);
}

TEST_F(FrameRules, DataFolderFlagNamingNoFolderFailsFirst) {
    EXPECT_EQ(run("Orvo_FrameProbe/DF=root:nothing/A sig"), NULL_DATAFOLDER_REF);
    EXPECT_EQ(host->wave("sig_first"), nullptr);
    EXPECT_EQ(host->wave("sig_A"), nullptr);
    // before the input is looked at
    EXPECT_EQ(run("Orvo_FrameProbe/DF=root:nothing nowhere"), NULL_DATAFOLDER_REF);
}

// The old wave has 25 single-precision points; a single value and the double type show that
// neither its size nor its type survived.
TEST_F(FrameRules, ExistingDestinationsAreReplaced) {
    ok("Make/O/N=(5, 5) sig_first = 9");
    ok("Orvo_FrameProbe sig");
    EXPECT_EQ(values("sig_first"), std::vector<double>{1});
    EXPECT_EQ(WaveType(host->wave("sig_first")), NT_FP64);
}

TEST_F(FrameRules, MakeOnlyIfAbsentHandsBackTheExistingWave) {
    ok("Make/O/D/N=3 sig_first = 7");
    ok("Orvo_FrameProbe/MN sig");
    EXPECT_EQ(var("V_inUse"), 1);
    EXPECT_EQ(values("sig_first"), (std::vector<double>{1, 7, 7}));   // kept its size, written into
    ok("KillWaves sig_first; Orvo_FrameProbe/MN sig");
    EXPECT_EQ(var("V_inUse"), 0);
    EXPECT_EQ(values("sig_first"), std::vector<double>{1});
}

// Points come out in ascending order even if given reversed. x values divide by the row delta:
// 0.0005 / 0.000125 is point 4 and 0.001 / 0.000125 is point 8. Without a range the last point is
// 15, a row number, although sig has 48 values in three columns.
TEST_F(FrameRules, WaveRangesResolveToPoints) {
    struct Case {
        const char* range;
        double p1, p2, specified;
    } cases[] = {
        {"sig", 0, 15, 0},
        {"sig[3, 9]", 3, 9, 1},
        {"sig[9, 3]", 3, 9, 1},
        {"sig(0.0005, 0.001)", 4, 8, 1},   // x values at 8 kHz
    };
    for (const Case& c : cases) {
        ok(std::string("Orvo_FrameProbe/RNG=") + c.range + " sig");
        EXPECT_EQ(var("V_p1"), c.p1) << c.range;
        EXPECT_EQ(var("V_p2"), c.p2) << c.range;
        EXPECT_EQ(var("V_ranged"), c.specified) << c.range;
    }
}

TEST_F(FrameRules, OnlyCallerNamedDestinationsAreBound) {
    HostOptions fromFunction;
    fromFunction.fromFunction = true;
    // Loads a host anew with the function-call option, so the sig from SetUp has to be made again.
    loadWithProbe(kFrameProbe, fromFunction);
    ok("Make/O/N=16 sig; SetScale/P x 0, 1/8000, \"s\", sig");
    ok("Orvo_FrameProbe/A=myA/B sig, out");
    std::vector<std::pair<int, std::string>> refs = host->lastWaveRefs();
    std::vector<std::string> bound;
    for (auto& r : refs) {
        EXPECT_NE(r.first, 0);
        bound.push_back(r.second);
    }
    // References follow the order of resolving, so the main destination precedes /A. The
    // default-named sig_first and sig_B get none.
    EXPECT_EQ(bound, (std::vector<std::string>{"out", "myA"}));
}

TEST_F(FrameRules, HeldDestinationsAreReleasedWhenTheCallEnds) {
    ok("Orvo_FrameProbe/HOLD/A sig");
    // Used without /Z, KillWaves reports an error for a wave it can't kill, so its success is the
    // actual check that the holds are gone.
    ok("KillWaves sig_first, sig_A");
    EXPECT_EQ(host->wave("sig_first"), nullptr);
    // also when the call fails after holding them
    EXPECT_EQ(run("Orvo_FrameProbe/HOLD/FAIL/A sig"), 4321);
    // Proves that the failing call got as far as making and holding its waves; otherwise the
    // release would go untested.
    ASSERT_NE(host->wave("sig_A"), nullptr);
    ok("KillWaves sig_first, sig_A");
}

TEST_F(FrameRules, NotBuiltNoticeAndCode) {
    EXPECT_EQ(run("Orvo_FrameProbe/NB sig"), ORVO_NOT_BUILT);
    EXPECT_NE(history().find("Orvo_FrameProbe is not built yet\n"), std::string::npos);
    EXPECT_NE(host->lastError().find("not built yet"), std::string::npos);
}

TEST_F(FrameRules, AlertsCarryTitleAndFormattedText) {
    ok("Orvo_FrameProbe/AL sig");
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].title, "Orvo_FrameProbe Warning");
    EXPECT_EQ(host->alerts()[0].message, "3 flags, no more");
}

// Both calls still have to succeed; the announcement goes to the history and not to the error.
TEST_F(FrameRules, DeprecatedOperationsAnnounceTheirSuccessors) {
    ok("Orvo_RepAtTime CFS=sig");
    ok("Orvo_RepOverTime CF=500");
    EXPECT_NE(history().find("Orvo_RepAtTime is deprecated! Use Orvo_ActivityAtTime instead.\n"),
              std::string::npos);
    EXPECT_NE(history().find("Orvo_RepOverTime is deprecated! Use Orvo_ActivityOverTime instead.\n"),
              std::string::npos);
}

}  // namespace
}  // namespace orvo::test
