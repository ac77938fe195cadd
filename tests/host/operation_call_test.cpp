// Operation calls parsed against the registered template into the record the
// execute routine receives, and calls the parser refuses before it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/host/fixture.h"

namespace {

using orvo::test::DummyHostTest;

// Drives the host with command text and checks what reaches an operation's execute routine and
// what comes back from it. Dummy_AllKinds leaves its parsed parameters in dummy::seen, which the
// parsing tests read after each successful command. Dummy_Frame instead runs whatever lambda a
// test puts in dummy::frameBody, so that test can make host calls from inside an operation and
// choose its return code. The later tests then look at waves, variables, history and the last
// error for the effects that outlive the call, including after aborts and alerts. The last two
// tests cover external functions used in expressions.
class OperationCall : public DummyHostTest {
protected:
    // Returns a reference into shared state, so the same expression gives new values once another
    // Dummy_AllKinds call has run.
    const dummy::AllKindsParams& p() const { return dummy::seen.p; }
    std::string name(waveHndl w) {
        char n[MAX_OBJ_NAME + 1];
        WaveName(w, n);
        return n;
    }
    // The 1 asks for the full path rather than the bare name. Such a path ends in a colon, as in
    // "root:sub:", and the expected strings include it.
    std::string folderPath(DataFolderHandle f) {
        char path[MAXCMDLEN + 1];
        EXPECT_EQ(GetDataFolderNameOrPath(f, 1, path), 0);
        return path;
    }
};

TEST_F(OperationCall, FlagsInAnyOrderWithTheirValues) {
    ok("Make/N=4 src, wts; Variable k = 2");
    // With k = 2, /G={k, k*3} must arrive as 2 and 6, which shows that flag values are evaluated
    // as expressions. /N=k/S must be read as two flags and not as k divided by S.
    ok("Dummy_AllKinds /F /G={k, k*3} /STR=\"text\" /N=k/S /W=wts src, out, KEY=wts, GRP=7");
    ASSERT_EQ(dummy::seen.calls, 1);
    EXPECT_EQ(p().sEncountered, 1);
    EXPECT_EQ(p().nEncountered, 1);
    EXPECT_EQ(p().n, 2);                // '/' outside brackets starts the next flag
    EXPECT_EQ(p().nParamsSet[0], 1);
    EXPECT_EQ(p().a, 2);
    EXPECT_EQ(p().b, 6);
    EXPECT_EQ(p().gParamsSet[0], 1);
    EXPECT_EQ(p().gParamsSet[1], 1);
    EXPECT_EQ(p().fEncountered, 1);     // /F[=f] given without a value
    EXPECT_EQ(p().fParamsSet[0], 0);
    EXPECT_EQ(dummy::seen.s, "text");
    EXPECT_EQ(p().w, host->wave("wts"));
    EXPECT_EQ(p().dEncountered, 0);
    EXPECT_EQ(p().dfEncountered, 0);
    EXPECT_EQ(p().kw, host->wave("wts"));
    EXPECT_EQ(p().g1, 7);               // a group written without braces
    // GRP=7 supplies the first of the group's two values, so the second stays marked as not given.
    EXPECT_EQ(p().grpParamsSet[1], 0);
    EXPECT_EQ(p().optEncountered, 0);
    EXPECT_EQ(p().calledFromFunction, 0);
    EXPECT_EQ(p().calledFromMacro, 0);
}

TEST_F(OperationCall, ParenthesesKeepDivisionInAFlagValue) {
    // Inside brackets the slash divides: (1/4) gives 0.25 and {1/2} gives 0.5. The braces hold one
    // value, so the second /G parameter stays unset.
    ok("Make src; Dummy_AllKinds /N=(1/4) /G={1/2} src, out");
    EXPECT_EQ(p().n, 0.25);
    EXPECT_EQ(p().a, 0.5);
    EXPECT_EQ(p().gParamsSet[1], 0);
}

TEST_F(OperationCall, WaveRangesInPointsOrXValues) {
    // Point p now lies at x = 0.5 * p, so point numbers and x values differ and the two range
    // forms can be told apart.
    ok("Make/N=10 src; SetScale/P x 0, 0.5, src");
    ok("Dummy_AllKinds src, out");
    EXPECT_EQ(p().range.waveH, host->wave("src"));
    EXPECT_EQ(p().range.rangeSpecified, 0);

    // Square brackets mean point numbers, and the bounds are expressions: 2*3 arrives as 6.
    ok("Dummy_AllKinds src[2, 2*3], out");
    EXPECT_EQ(p().range.rangeSpecified, 1);
    EXPECT_EQ(p().range.isPoint, 1);
    EXPECT_EQ(p().range.startCoord, 2);
    EXPECT_EQ(p().range.endCoord, 6);

    // Round brackets mean x values. They are given here from high to low, to show that the later
    // conversion puts the points in order.
    ok("Dummy_AllKinds src(1.5, 0.5), out");
    EXPECT_EQ(p().range.isPoint, 0);
    IndexInt p1, p2;
    // CalcWaveRange takes a pointer it may write through, while p() gives a const record, so it
    // works on a copy.
    WaveRange wr = p().range;
    ASSERT_EQ(CalcWaveRange(&wr, &p1, &p2), 0);
    EXPECT_EQ(p1, 1);   // x 0.5 at point 1
    EXPECT_EQ(p2, 3);   // x 1.5 at point 3, ordered
}

TEST_F(OperationCall, AWaveNameThatRefersToNoWaveIsNullButSet) {
    // An unknown wave name is no parse error. The ParamsSet entry is what tells a name that found
    // nothing from a parameter that was left out, since the handle is null in either case.
    ok("Make src; Dummy_AllKinds /W=nosuch src, out, KEY=alsoNothing");
    EXPECT_EQ(p().wEncountered, 1);
    EXPECT_EQ(p().w, nullptr);
    EXPECT_EQ(p().wParamsSet[0], 1);
    EXPECT_EQ(p().kw, nullptr);
    EXPECT_EQ(p().kwParamsSet[0], 1);
    ok("Dummy_AllKinds nothing, out");
    EXPECT_EQ(p().range.waveH, nullptr);
    EXPECT_EQ(p().rangeParamsSet[0], 1);
}

TEST_F(OperationCall, DestinationsCarryTheirFolderAndAUniqueIdentifier) {
    ok("NewDataFolder root:sub; Make src");
    // The path is split at its last colon: root:sub becomes the folder and left the name.
    ok("Dummy_AllKinds /D=root:sub:left src, right");
    EXPECT_EQ(folderPath(p().dest.dfH), "root:sub:");
    EXPECT_STREQ(p().dest.name, "left");
    EXPECT_EQ(p().out.dfH, nullptr);    // a bare name: the current folder
    EXPECT_STREQ(p().out.name, "right");
    // Zero stands for no bound destination, as the bare /D below shows. The test asks for two
    // different nonzero identifiers and does not fix their numbers.
    EXPECT_NE(p().dParamsSet[0], 0);
    EXPECT_NE(p().outParamsSet[0], 0);
    EXPECT_NE(p().dParamsSet[0], p().outParamsSet[0]);

    // The leading colon makes the path relative to the current folder, which is root here, so
    // :sub:right ends up in root:sub.
    ok("Dummy_AllKinds /D src, :sub:right");
    EXPECT_EQ(p().dEncountered, 1);
    EXPECT_EQ(p().dParamsSet[0], 0);    // a default-named destination is not bound
    EXPECT_EQ(folderPath(p().out.dfH), "root:sub:");
}

TEST_F(OperationCall, FolderReferencesAndStrings) {
    ok("NewDataFolder root:sub; Make src; String empty; String full = \"abc\"");
    ok("Dummy_AllKinds /DF=root:sub src, out, full + \"d\"");
    EXPECT_EQ(folderPath(p().df), "root:sub:");
    EXPECT_EQ(p().optEncountered, 1);
    EXPECT_EQ(dummy::seen.opt, "abcd");

    // A missing folder is passed on as null for /DF, but a destination path through a missing
    // folder is refused by the parser, as the table of malformed calls shows.
    ok("Dummy_AllKinds /DF=root:nowhere /STR=empty src, out, empty");
    EXPECT_EQ(p().dfEncountered, 1);
    EXPECT_EQ(p().df, nullptr);         // the operation's own check decides
    EXPECT_EQ(p().dfParamsSet[0], 1);
    EXPECT_TRUE(dummy::seen.sNull);     // a null string passes a null handle
    EXPECT_EQ(p().strParamsSet[0], 1);
    EXPECT_TRUE(dummy::seen.optNull);
}

TEST_F(OperationCall, KeywordsInAnyOrderAndOptionalValues) {
    ok("Make src, w2");
    // GRP stands between the two required parameters and must not be counted as one of them, so
    // out is still found after it.
    ok("Dummy_AllKinds src, GRP={1, w2}, out, OPT, KEY=src");
    EXPECT_EQ(p().grpParamsSet[1], 1);
    EXPECT_EQ(p().g2, host->wave("w2"));
    EXPECT_EQ(p().oEncountered, 1);
    EXPECT_EQ(p().oParamsSet[0], 0);
    EXPECT_EQ(p().outEncountered, 1);
    ok("Dummy_AllKinds src, out, opt={5}");     // keywords ignore case
    EXPECT_EQ(p().o1, 5);
    EXPECT_EQ(p().oParamsSet[0], 1);
    // The call before this one gave KEY, so a zero here also shows that the record starts afresh
    // for each call.
    EXPECT_EQ(p().kwEncountered, 0);
}

TEST_F(OperationCall, TheCalledFromFunctionIndicatorFollowsTheOption) {
    orvo::HostOptions o;
    o.fromFunction = true;
    // The option has to be in place before the command runs, because the indicator is read from
    // that call's record.
    start(o);
    ok("Make src; Dummy_AllKinds src, out");
    EXPECT_EQ(p().calledFromFunction, 1);
    EXPECT_EQ(p().calledFromMacro, 0);
}

TEST_F(OperationCall, MalformedCallsFailBeforeTheOperationRuns) {
    // v and s exist, so the cases that use them fail for their kind or their number and not for an
    // unknown name. In "src, out, s, extra" the string is a valid third parameter and extra is the
    // one too many.
    ok("Make src; Variable v = 1; String s = \"x\"");
    // One refused command, the code it must return, and a piece of text that its error message
    // must contain.
    struct Case {
        const char* command;
        int code;
        const char* mentions;
    } cases[] = {
        {"Dummy_AllKinds /Q src, out", HOST_UNKNOWN_FLAG, "/Q"},
        {"Dummy_AllKinds /N src, out", HOST_SYNTAX_ERROR, "/N"},
        {"Dummy_AllKinds /S=1 src, out", HOST_SYNTAX_ERROR, "/S"},
        {"Dummy_AllKinds /N=\"text\" src, out", HOST_WRONG_KIND, "number:n"},
        {"Dummy_AllKinds /STR=3 src, out", HOST_WRONG_KIND, "string:s"},
        {"Dummy_AllKinds /W=5 src, out", HOST_WRONG_KIND, "wave:w"},
        {"Dummy_AllKinds /N={1} src, out", HOST_SYNTAX_ERROR, "/N"},
        {"Dummy_AllKinds /G={1, 2, 3} src, out", HOST_SYNTAX_ERROR, "/G"},
        {"Dummy_AllKinds /G={1, 2 src, out", HOST_SYNTAX_ERROR, "/G"},
        {"Dummy_AllKinds /N=1 /N=2 src, out", HOST_SYNTAX_ERROR, "twice"},
        {"Dummy_AllKinds /N=(1 src, out", HOST_SYNTAX_ERROR, "number:n"},
        {"Dummy_AllKinds /N=nosuch src, out", HOST_UNKNOWN_NAME, "nosuch"},
        {"Dummy_AllKinds src", HOST_SYNTAX_ERROR, "DataFolderAndName:{out,real}"},
        {"Dummy_AllKinds src, out, s, extra", HOST_SYNTAX_ERROR, "too many"},
        {"Dummy_AllKinds src out", HOST_SYNTAX_ERROR, "unexpected text"},
        {"Dummy_AllKinds src, out,", HOST_SYNTAX_ERROR, "string:opt"},
        {"Dummy_AllKinds src, out, NOKEY=1", HOST_UNKNOWN_FLAG, "NOKEY"},
        {"Dummy_AllKinds src, out, KEY=src, KEY=src", HOST_SYNTAX_ERROR, "twice"},
        {"Dummy_AllKinds src, root:nofolder:out", HOST_NO_SUCH_FOLDER, "root:nofolder:out"},
        {"Dummy_AllKinds src, 3", HOST_WRONG_KIND, "DataFolderAndName"},
        {"Dummy_AllKinds src[1], out", HOST_SYNTAX_ERROR, "waveRange:range"},
        {"Dummy_AllKinds src, out, v", HOST_WRONG_KIND, "string:opt"},
    };
    // The unchanged call count proves that the execute routine did not run. The checks do not stop
    // the loop, so one bad case does not hide the others, and each prints its command or message.
    for (const Case& c : cases) {
        int before = dummy::seen.calls;
        EXPECT_EQ(run(c.command), c.code) << c.command << "\n" << host->lastError();
        EXPECT_EQ(dummy::seen.calls, before) << c.command;
        EXPECT_NE(host->lastError().find(c.mentions), std::string::npos) << host->lastError();
        EXPECT_NE(host->lastError().find("template: Dummy_AllKinds"), std::string::npos) << host->lastError();
    }
}

// ---- what an operation reports ------------------------------------------------

TEST_F(OperationCall, OutputVariablesBecomeGlobalsOfTheCurrentFolderAfterTheCall) {
    dummy::frameBody = [](double n) {
        EXPECT_EQ(SetOperationNumVar("v_ONE", n), 0);    // names ignore case
        EXPECT_EQ(SetOperationStrVar("S_text", "hello"), 0);
        // This name is refused, and the check after the call confirms that no variable was made
        // for it.
        EXPECT_EQ(SetOperationNumVar("V_three", 1), HOST_UNKNOWN_NAME);
        // Not visible until the call returns.
        EXPECT_EQ(FetchWaveFromDataFolder(nullptr, "V_one"), nullptr);
        int type;
        EXPECT_EQ(GetDataFolderObject(nullptr, "V_one", &type, nullptr), HOST_NO_SUCH_OBJECT);
        return 0;
    };
    // /S makes root:here the current folder, so the outputs must appear there and not in root. The
    // 42 reaches the lambda as n, and the bare V_one printed later gives 42 + 1 = 43.
    ok("NewDataFolder/S root:here; Dummy_Frame 42");
    EXPECT_EQ(var("root:here:V_one"), 42);
    EXPECT_EQ(host->strVar("root:here:S_text"), "hello");
    EXPECT_FALSE(host->hasVariable("root:V_one"));
    EXPECT_FALSE(host->hasVariable("root:here:V_three"));
    ok("print V_one + 1");
    EXPECT_EQ(host->history(), "43\n");
}

TEST_F(OperationCall, APlugInCodeFailsTheCommandWithItsMessage) {
    // The code comes back from run unchanged, and the error line adds the text that belongs to it.
    // The second half does the same with NOWAV, whose text comes from messageForCode.
    dummy::frameBody = [](double) { return 4321; };
    EXPECT_EQ(run("Dummy_Frame"), 4321);
    EXPECT_EQ(host->lastError(), "error 4321 at <test>:1: Dummy_Frame: the dummy function failed");
    dummy::frameBody = [](double) { return NOWAV; };
    EXPECT_EQ(run("Dummy_Frame"), NOWAV);
    EXPECT_EQ(host->lastError(), "error 2 at <test>:1: Dummy_Frame: " + host->messageForCode(NOWAV));
}

TEST_F(OperationCall, WaveReferencesBindOnlyIssuedIdentifiers) {
    dummy::frameBody = [](double) {
        waveHndl w = nullptr;
        // The 3 gives one dimension and the 0 ends the list of sizes.
        CountInt dims[MAX_DIMENSIONS + 1] = {3, 0};
        EXPECT_EQ(GetOperationDestWave(nullptr, "made", 1, 5, dims, NT_FP32, &w, nullptr), 0);
        // Dummy_Frame was called without a destination, so identifier 1 was never handed out. Only
        // the reference is refused: the wave itself is still there after the call.
        EXPECT_EQ(SetOperationWaveRef(w, 1), HOST_BAD_ARGUMENT);    // no destination was named
        return 0;
    };
    ok("Dummy_Frame");
    EXPECT_TRUE(host->lastWaveRefs().empty());
    ASSERT_NE(host->wave("made"), nullptr);
}

TEST_F(OperationCall, AbortDuringACallFailsTheCommandAndClears) {
    // The body returns 0 although it has seen the request, yet the command must fail and the rest
    // of the line must not run.
    dummy::frameBody = [this](double) {
        EXPECT_EQ(CheckAbort(0), 0);
        host->setAbort(true);           // Ctrl-C while the operation runs
        EXPECT_NE(CheckAbort(0), 0);
        return 0;
    };
    ok("Variable kept = 5");
    EXPECT_EQ(run("Dummy_Frame; kept = 6"), HOST_ABORTED);
    EXPECT_EQ(var("kept"), 5);          // the script stopped at the abort
    EXPECT_EQ(CheckAbort(0), 0);
    dummy::frameBody = nullptr;
    ok("Dummy_Frame; kept = 7");
    EXPECT_EQ(var("kept"), 7);
}

TEST_F(OperationCall, AnAbortedCallLeavesNoDestinationAndNoOutputVariable) {
    // Each object meets a different fate: input is never touched, old is overwritten, kept is
    // asked for but not replaced, and V_one is set as an output.
    ok("Make/O/N=4 input = p; Make/O/N=9 old = 7; Make/O/N=3 kept = 1; Variable V_one = 5");
    dummy::frameBody = [](double) {
        CountInt dims[MAX_DIMENSIONS + 1] = {5, 0};
        waveHndl made = nullptr, replaced = nullptr, existing = nullptr;
        int created = 0;
        EXPECT_EQ(GetOperationDestWave(nullptr, "made", 0, 5, dims, NT_FP32, &made, &created), 0);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(GetOperationDestWave(nullptr, "old", 0, 5, dims, NT_FP32, &replaced, nullptr), 0);
        // With 0 where the call for old passes 5, an existing wave gives NAME_IN_USE. The abort
        // removes kept all the same, so a destination that was only asked for is lost too.
        EXPECT_EQ(GetOperationDestWave(nullptr, "kept", 0, 0, dims, NT_FP32, &existing, nullptr), NAME_IN_USE);
        EXPECT_EQ(SetOperationNumVar("V_one", 1), 0);
        // No abort request is set here: the returned code alone sets off the removal. V_one keeps
        // 5 because the value set above is dropped with the failed call.
        return HOST_ABORTED;
    };
    EXPECT_EQ(run("Dummy_Frame"), HOST_ABORTED);
    EXPECT_EQ(host->lastError(),
              "error 3003 at <test>:1: Dummy_Frame: aborted by the user; its destination waves were removed");
    // Made, replaced and handed-back destinations are gone; other waves and
    // the variables stay as they were.
    EXPECT_EQ(host->wave("made"), nullptr);
    EXPECT_EQ(host->wave("old"), nullptr);
    EXPECT_EQ(host->wave("kept"), nullptr);
    EXPECT_EQ(values("input"), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(var("V_one"), 5);
    // The same destinations in a call that succeeds stay.
    dummy::frameBody = [](double) {
        CountInt dims[MAX_DIMENSIONS + 1] = {5, 0};
        waveHndl made = nullptr;
        return GetOperationDestWave(nullptr, "made", 0, 5, dims, NT_FP32, &made, nullptr);
    };
    ok("Dummy_Frame");
    EXPECT_NE(host->wave("made"), nullptr);
}

TEST_F(OperationCall, ARequestDuringACallThatCompletesStopsTheNextCommand) {
    // The call did all its work: its result stands, and the script stops after it.
    dummy::frameBody = [this](double) {
        host->setAbort(true);
        CountInt dims[MAX_DIMENSIONS + 1] = {2, 0};
        waveHndl made = nullptr;
        return GetOperationDestWave(nullptr, "done", 0, 5, dims, NT_FP32, &made, nullptr);
    };
    EXPECT_EQ(run("Dummy_Frame\nVariable after = 1"), HOST_ABORTED);
    EXPECT_EQ(host->lastError(), "error 3003 at <test>:2: aborted by the user");
    EXPECT_NE(host->wave("done"), nullptr);
    EXPECT_FALSE(host->hasVariable("after"));
}

TEST_F(OperationCall, AbortDuringAWaveAssignmentRestoresTheWave) {
    // The wave is long so that the assignment is still under way when the hook asks for the stop
    // at x = 1000. Afterwards point 5000 must hold its old value of 1.
    ok("Make/N=200000 w = 1");
    dummy::functionHook = [this](double x) {
        if (x == 1000) host->setAbort(true);
    };
    EXPECT_EQ(run("w = Dummy_hook(p)"), HOST_ABORTED);
    EXPECT_EQ(values("w")[5000], 1);
    // The hook is still installed, so this stops as well. A new wave has no earlier contents to go
    // back to, so it must not exist at all.
    EXPECT_EQ(run("Make/N=200000 fresh = Dummy_hook(p)"), HOST_ABORTED);
    EXPECT_EQ(host->wave("fresh"), nullptr);
    EXPECT_EQ(CheckAbort(0), 0);        // the abort ended with its command
    ok("w = 2");
    EXPECT_EQ(values("w")[5000], 2);
}

TEST_F(OperationCall, AnAbortPendingBeforeACommandStopsIt) {
    // A request made while nothing runs is kept for the next command and used up by it, so the
    // command after that works.
    host->setAbort(true);
    EXPECT_EQ(run("Variable never = 1"), HOST_ABORTED);
    EXPECT_FALSE(host->hasVariable("never"));
    ok("Variable now = 1");
}

TEST_F(OperationCall, AlertsAreRecordedAndFailTheCommandWhenStrict) {
    dummy::frameBody = [](double) {
        XOPOKAlert("Dummy Warning. ", "careful\r");
        return 0;
    };
    ok("Dummy_Frame");
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].title, "Dummy Warning. ");
    EXPECT_EQ(host->alerts()[0].message, "careful\r");

    orvo::HostOptions strict;
    strict.strictAlerts = true;
    start(strict);
    dummy::frameBody = [](double) {
        XOPOKAlert("Dummy Warning. ", "careful");
        return 0;
    };
    // The body returns 0, so the failure comes from the alert alone, and the alert's text is
    // carried into the error line.
    EXPECT_EQ(run("Dummy_Frame"), HOST_ALERT_RAISED);
    EXPECT_NE(host->lastError().find("careful"), std::string::npos);
    dummy::frameBody = nullptr;
    ok("Dummy_Frame");      // no alert, no failure
}

TEST_F(OperationCall, NoticesGoToTheHistoryWithLineEndsShown) {
    // Both calls end their text with a carriage return, and the history must show a newline for
    // each, in the order of the calls.
    dummy::frameBody = [](double) {
        XOPNotice("Dummy_Frame: first\r");
        XOPNotice2("Dummy_Frame: second\r", 0);
        return 0;
    };
    ok("Dummy_Frame");
    EXPECT_EQ(host->history(), "Dummy_Frame: first\nDummy_Frame: second\n");
    host->clearHistory();
    EXPECT_EQ(host->history(), "");
}

// ---- external functions -----------------------------------------------------------

TEST_F(OperationCall, ExternalFunctionsGetTheirArgumentsInReverseOrder) {
    // Swapped arguments would give -7 for r instead of 7. The second value nests calls and mixes
    // the case of the name: 1 - 2 = -1, tripled to -3.
    ok("Variable r = Dummy_sub(10, 3), t = dummy_TRIPLE(Dummy_sub(1, 2))");
    EXPECT_EQ(var("r"), 7);
    EXPECT_EQ(var("t"), -3);
    ok("Make/N=4 w = Dummy_sub(p, 1)");
    EXPECT_EQ(values("w"), (std::vector<double>{-1, 0, 1, 2}));
}

TEST_F(OperationCall, ExternalFunctionFailures) {
    EXPECT_EQ(run("print Dummy_sub(1)"), HOST_SYNTAX_ERROR);
    EXPECT_NE(host->lastError().find("Dummy_sub takes 2 arguments"), std::string::npos) << host->lastError();
    EXPECT_EQ(run("print Dummy_missing(1)"), HOST_UNKNOWN_NAME);
    EXPECT_EQ(run("print Dummy_fails(1)"), 4321);
    EXPECT_NE(host->lastError().find("the dummy function failed"), std::string::npos) << host->lastError();
    ok("Make/N=3 w = 5");
    // Points 0 and 1 would give 0 and 1, and only point 2 reaches the failing function. The wave
    // must still read 5, 5, 5, so a failed assignment leaves no partial result.
    EXPECT_EQ(run("w = p < 2 ? p : Dummy_fails(p)"), 4321);
    EXPECT_EQ(values("w"), (std::vector<double>{5, 5, 5}));
}

}  // namespace
