// Scripts: for, if/elseif/else, do-while, break, continue, quit/exit, the
// block structure read before anything runs, variables defined from outside,
// and how numbers print.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/script.h"
#include "tests/host/fixture.h"

namespace {

using orvo::test::DummyHostTest;

// Feeds short script texts to a host and judges them by what they leave behind: variables, waves,
// printed history, return codes and error text. GoogleTest builds a new fixture object for each
// test, but within one test the same host serves every text, so variables, waves and the current
// folder carry over from one run to the next. Several checks rely on that, such as defining a name
// again or entering a folder made earlier. Tests of failing texts also look at variables, to show
// how far the run got.
class Script : public DummyHostTest {
protected:
    // Clearing the history first makes the result the output of this text alone. A failed run is
    // recorded with its error and text, but the history is still returned, so the caller's
    // comparison is reported too.
    std::string printed(const std::string& text) {
        host->clearHistory();
        int rc = run(text);
        EXPECT_EQ(rc, 0) << host->lastError() << "\nin: " << text;
        return host->history();
    }
};

TEST_F(Script, ForLoopsOverAStudyGrid) {
    // ITDs from -600 to 600 us in 300 us steps, each into its own row.
    ok("Make/O/D/N=5 itds\n"
       "Variable n = 0\n"
       "for (itd = -600e-6; itd <= 600e-6 + 1e-9; itd += 300e-6)\n"
       "  itds[n] = itd\n"
       "  n += 1\n"
       "endfor");
    std::vector<double> v = values("itds");
    ASSERT_EQ(v.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(v[k], -600e-6 + 300e-6 * k, 1e-15) << k;
    EXPECT_EQ(var("n"), 5);
    // The step runs before the condition is read again: after 600e-6 it gives 900e-6, which ends
    // the loop. The 1e-9 slack in the condition keeps the fifth pass when the added steps round to
    // slightly above 600e-6.
    EXPECT_NEAR(var("itd"), 900e-6, 1e-12);      // the loop variable stays, as after the last step
    // An empty header part: no start, a condition that always holds, no step.
    ok("Variable m = 0\nfor (; ; )\n m += 1\n if (m >= 4)\n break\n endif\nendfor");
    EXPECT_EQ(var("m"), 4);
    // A condition false from the start runs nothing.
    ok("Variable z = 7\nfor (z = 0; z > 0; z -= 1)\n Make/O never\nendfor");
    // The start assignment still happens, but 0 > 0 is false before the first pass, so the wave in
    // the body is not made.
    EXPECT_EQ(host->wave("never"), nullptr);
}

TEST_F(Script, ConditionsChooseOneBranch) {
    const char* text =
        "String out = \"\"\n"
        "for (i = 0; i < 6; i += 1)\n"
        "  if (i == 0)\n"
        "    out += \"a\"\n"
        "  elseif (i < 3)\n"
        "    out += \"b\"\n"
        "  elseif (i == 3)\n"
        "    out += \"c\"\n"
        "  else\n"
        "    if (mod(i, 2))\n"
        "      out += \"o\"\n"
        "    else\n"
        "      out += \"e\"\n"
        "    endif\n"
        "  endif\n"
        "endfor";
    ok(text);
    // Pass by pass: 0 gives a, 1 and 2 give b, 3 gives c, then the inner if gives e for 4 and o
    // for 5. Had a later true branch also run, i = 0 would add a b as well.
    EXPECT_EQ(host->strVar("out"), "abbceo");
    // NaN counts as false; strings compare.
    ok("Variable hit = 0; String s = \"x\"; if (NaN); hit = 1; elseif (s == \"x\"); hit = 2; endif");
    EXPECT_EQ(var("hit"), 2);
}

TEST_F(Script, DoWhileBreakAndContinue) {
    ok("Variable k = 0, odd = 0\n"
       "do\n"
       "  k += 1\n"
       "  if (mod(k, 2) == 0)\n"
       "    continue\n"
       "  endif\n"
       "  odd += k\n"
       "while (k < 9)");
    EXPECT_EQ(var("k"), 9);
    // continue in a do loop goes to the while condition, not past it: at k = 8 the addition is
    // skipped, 8 < 9 holds, and the last pass adds 9.
    EXPECT_EQ(var("odd"), 1 + 3 + 5 + 7 + 9);
    // The body runs once before the condition is first read.
    ok("Variable once = 0\ndo\n once += 1\nwhile (0)");
    EXPECT_EQ(var("once"), 1);
    // break leaves the innermost loop only; continue in a for still steps.
    ok("Variable pairs = 0\n"
       "for (a = 0; a < 4; a += 1)\n"
       "  for (b = 0; b < 4; b += 1)\n"
       "    if (b > a)\n"
       "      break\n"
       "    endif\n"
       "    if (b == 1)\n"
       "      continue\n"
       "    endif\n"
       "    pairs += 1\n"
       "  endfor\n"
       "endfor");
    // Row a = 3 counts b = 0, 2 and 3, since b = 1 is skipped but still stepped. Row a = 0 counts
    // b = 0 and breaks at b = 1, after which the outer loop goes on.
    EXPECT_EQ(var("pairs"), 1 + 1 + 2 + 3);   // b <= a, b != 1
}

TEST_F(Script, BlockFaultsFailBeforeAnythingRuns) {
    struct Case {
        const char* text;
        // Counted from 1. A block left open is reported at the line that opened it, a stray or
        // misplaced word at its own line.
        int line;
        const char* msg;
    } cases[] = {
        {"Variable x = 1\nendfor", 2, "endfor without for"},
        {"Variable x = 1\nfor (i = 0; i < 3; i += 1)\nx += 1", 2, "for without endfor"},
        {"Variable x = 1\nif (1)\nx = 2\nelse\nx = 3\nelse\nendif", 6, "else: after else"},
        {"Variable x = 1\nif (1)\nelse\nelseif (1)\nendif", 4, "elseif: after else"},
        {"Variable x = 1\nwhile (1)", 2, "while without do"},
        {"Variable x = 1\ndo\nx += 1", 2, "do without while"},
        {"Variable x = 1\nbreak", 2, "break outside a loop"},
        {"Variable x = 1\nif (1)\ncontinue\nendif", 3, "continue outside a loop"},
        {"Variable x = 1\nfor (i = 0; i < 3)\nendfor", 2, "for: expected 'for (start; condition; step)'"},
        {"Variable x = 1\nif x > 1\nendif", 2, "if: expected 'if (condition)'"},
        {"Variable x = 1\nfor (;;)\nendfor 3", 3, "endfor: unexpected text after endfor"},
    };
    for (const Case& c : cases) {
        host->clearHistory();
        EXPECT_EQ(run(c.text), HOST_SYNTAX_ERROR) << c.text;
        EXPECT_EQ(host->lastError(), "error 3001 at <test>:" + std::to_string(c.line) + ": " + c.msg) << c.text;
        // Each text defines x on its first line, ahead of the fault, so a missing x shows that the
        // whole text was checked before its first command. The cases share one host, so an x
        // created by one would also fail those after it.
        EXPECT_FALSE(host->hasVariable("x")) << c.text;     // nothing ran
    }
}

TEST_F(Script, NestingIsLimited) {
    // Builds depth if blocks inside each other around one command, which stands on line depth + 1.
    auto nested = [](int depth) {
        std::string t;
        for (int d = 0; d < depth; ++d) t += "if (1)\n";
        t += "Variable deep = 1\n";
        for (int d = 0; d < depth; ++d) t += "endif\n";
        return t;
    };
    ok(nested(64));
    EXPECT_EQ(var("deep"), 1);
    host->clearHistory();
    EXPECT_EQ(run("Variable before = 1\n" + nested(65)), HOST_SYNTAX_ERROR);
    EXPECT_EQ(host->lastError(), "error 3001 at <test>:66: if: blocks nested more than 64 deep");
    EXPECT_FALSE(host->hasVariable("before"));
}

TEST_F(Script, ErrorsInsideBlocksNameTheirLine) {
    EXPECT_EQ(run("Variable t = 0\nfor (i = 0; i < 3; i += 1)\n  t += i\n  if (i == 1)\n    t += nosuch\n  endif\nendfor"),
              HOST_UNKNOWN_NAME);
    // rfind with start 0 finds the text only at the very beginning, so this fixes the code, line
    // and prefix but leaves the rest of the message free.
    EXPECT_EQ(host->lastError().rfind("error 3002 at <test>:5: ", 0), 0u) << host->lastError();
    EXPECT_EQ(var("t"), 1);     // stopped in the second pass
    host->clearHistory();
    EXPECT_EQ(run("Variable u = 0\ndo\n u += 1\nwhile (u < nosuch2)"), HOST_UNKNOWN_NAME);
    // A fault in the closing condition is reported at the while line, not at the do that opened
    // the block.
    EXPECT_EQ(host->lastError().rfind("error 3002 at <test>:4: while: ", 0), 0u) << host->lastError();
    host->clearHistory();
    EXPECT_EQ(run("if (\"text\")\nendif"), HOST_WRONG_KIND);
    EXPECT_EQ(host->lastError(), "error 3008 at <test>:1: if: expected a number, not a string");
    // With keep-going a failed command in a loop does not end the loop.
    host->clearHistory();
    // The last argument turns keep-going on. The call still returns an error code after running to
    // the end, so success cannot be read from the loop having finished.
    EXPECT_EQ(host->execute("Variable c = 0\nfor (i = 0; i < 3; i += 1)\n print nosuch3\n c += 1\nendfor", "<test>", 1, true),
              HOST_UNKNOWN_NAME);
    EXPECT_EQ(host->errors().size(), 3u);
    EXPECT_EQ(var("c"), 3);
}

TEST_F(Script, AnAbortStopsALoopThatNeverEnds) {
    // The abort flag is checked before every command and every condition.
    host->setAbort(true);
    EXPECT_EQ(run("Variable spins = 0\ndo\n spins += 1\nwhile (1)"), HOST_ABORTED);
    EXPECT_EQ(host->lastError(), "error 3003 at <test>:1: aborted by the user");
    ok("Variable spins = 0\nfor (;;)\n spins += 1\n if (spins == 1000)\n break\n endif\nendfor");
    EXPECT_EQ(var("spins"), 1000);      // the abort ended with the run it stopped
}

TEST_F(Script, QuitAndExitEndTheText) {
    ok("Variable a = 1\nfor (i = 0; i < 5; i += 1)\n if (i == 2)\n  quit\n endif\n a += 1\nendfor\na = 100");
    EXPECT_TRUE(host->quitRequested());
    EXPECT_EQ(host->quitStatus(), -1);
    // Passes 0 and 1 raise a from 1 to 3. The quit in pass 2 ends both the loop and the text, so
    // the final a = 100 is not reached.
    EXPECT_EQ(var("a"), 3);
    ok("exit 2 + 1");
    EXPECT_EQ(host->quitStatus(), 3);
    ok("Variable b = 1");
    EXPECT_FALSE(host->quitRequested());    // a new text starts afresh
    // 256 and -1 lie just outside 0 to 255. The others are a fraction, a string and NaN. A refused
    // status must not leave a quit request behind.
    for (const char* bad : {"exit 256", "exit -1", "exit 1.5", "exit \"x\"", "exit NaN"}) {
        EXPECT_NE(run(bad), 0) << bad;
        EXPECT_FALSE(host->quitRequested()) << bad;
        EXPECT_NE(host->lastError().find(": exit: "), std::string::npos) << host->lastError();
    }
}

TEST_F(Script, TheSessionAsksForMoreLinesInsideABlock) {
    EXPECT_TRUE(host->needsMoreLines("for (i = 0; i < 3; i += 1)\n"));
    EXPECT_TRUE(host->needsMoreLines("if (1)\nelse\n  do\n"));
    EXPECT_FALSE(host->needsMoreLines("if (1)\nelse\nendif\n"));
    EXPECT_FALSE(host->needsMoreLines("endfor\n"));           // a fault, reported when run
    EXPECT_FALSE(host->needsMoreLines("print 1\n"));
    EXPECT_FALSE(host->needsMoreLines("for (i = 0; i < 3)\n"));   // a bad header is not open
}

TEST(ScriptText, SplitsIntoTheCommandsItRuns) {
    using Commands = std::vector<std::string>;
    // A semicolon splits only outside braces, parentheses, quotes and comments. The pieces are not
    // trimmed: the blank after the separator and the one before the dropped comment both stay.
    EXPECT_EQ(orvo::host::commandsOf("Make/O a = {1; 2}; a[0] = 3 // x; y"), Commands({"Make/O a = {1; 2}", " a[0] = 3 "}));
    EXPECT_EQ(orvo::host::commandsOf("for (i = 0; i < 2; i += 1); print \"a;b\"\nendfor"),
              Commands({"for (i = 0; i < 2; i += 1)", " print \"a;b\"", "endfor"}));
    EXPECT_EQ(orvo::host::commandsOf("Orvo_Stats w;"), Commands({"Orvo_Stats w", ""}));
}

TEST_F(Script, BlockWordsCannotNameVariables) {
    for (const char* word : {"for", "endif", "while", "exit"}) {
        EXPECT_EQ(run(std::string("Variable ") + word + " = 1"), HOST_BAD_NAME) << word;
        EXPECT_FALSE(host->hasVariable(word)) << word;
    }
}

TEST_F(Script, VariablesDefinedFromOutside) {
    std::string why;
    struct Case {
        const char* name;
        const char* value;
        // Because NaN marks the string rows, a variable whose number is NaN cannot be a row here
        // and is checked on its own after the loop.
        double num;     // NaN: a string is expected
        const char* str;
    } cases[] = {
        {"itd", "300e-6", 300e-6, ""}, {"neg", "-2", -2, ""},        {"hex", "0x1F", 31, ""},
        {"big", "2880001", 2880001, ""}, {"minf", "-Inf", -INFINITY, ""}, {"out", "run7.h5", NAN, "run7.h5"},
        {"quoted", "\"a\\tb\"", NAN, "a\tb"}, {"numtext", "1e", NAN, "1e"}, {"empty", "", NAN, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(host->defineVariable(c.name, c.value, why), 0) << c.name << ": " << why;
        if (std::isnan(c.num)) {
            EXPECT_EQ(host->strVar(c.name), c.str) << c.name;
            EXPECT_TRUE(std::isnan(var(c.name))) << c.name;     // not a numeric variable
        } else {
            EXPECT_EQ(var(c.name), c.num) << c.name;
        }
    }
    ASSERT_EQ(host->defineVariable("nanv", "nan", why), 0);
    // var also gives NaN for a name that is no numeric variable, so NaN alone would prove nothing.
    // hasVariable settles it.
    EXPECT_TRUE(std::isnan(var("nanv")) && host->hasVariable("nanv"));
    // Defined again it takes the new kind.
    ASSERT_EQ(host->defineVariable("itd", "late", why), 0);
    EXPECT_EQ(host->strVar("itd"), "late");
    ok("Make/O w");
    // A variable may be replaced by one of another kind, but a wave of the same name is not
    // replaced.
    EXPECT_EQ(host->defineVariable("w", "1", why), NAME_IN_USE);
    EXPECT_EQ(host->defineVariable("1x", "1", why), HOST_BAD_NAME);
    EXPECT_EQ(host->defineVariable("sin", "1", why), HOST_BAD_NAME);
    EXPECT_EQ(host->defineVariable("s2", "\"open", why), HOST_SYNTAX_ERROR);
    EXPECT_FALSE(host->hasVariable("s2"));
}

TEST_F(Script, WholeNumbersPrintInFull) {
    // Six significant digits would turn 2880001 into 2.88e+06, so whole numbers are printed in
    // full, here up to 2^53. 1e20 keeps its exponent, and fractions such as 1/3 keep six digits.
    EXPECT_EQ(printed("print 2880001, -48000, 2^53, 0.5, 1e20, 1/3"),
              "2880001  -48000  9007199254740992  0.5  1e+20  0.333333\n");
    EXPECT_EQ(printed("Make/O/D/N=2 big = {2880001, 1.25}; print big"), "big[0]= {2880001,1.25}\n");
    EXPECT_EQ(printed("print num2str(96000)"), "96000\n");
}

TEST_F(Script, CompletionOffersCommandsFlagsKeywordsAndNames) {
    auto has = [](const std::vector<std::string>& v, const std::string& x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    std::vector<std::string> cmds = host->commandNames();
    for (const char* c : {"Make", "printf", "help", "for", "endif", "Dummy_AllKinds", "Dummy_sub"})
        EXPECT_TRUE(has(cmds, c)) << c;
    // The name is given in lower case on purpose: lookup ignores case. The comparison below also
    // fixes the order of the list.
    std::vector<std::string> flags = host->operationFlagsAndKeywords("dummy_allkinds");
    EXPECT_EQ(flags, (std::vector<std::string>{"/S", "/N", "/G", "/F", "/STR", "/W", "/D", "/DF", "KEY=", "GRP=", "OPT="}));
    EXPECT_TRUE(host->operationFlagsAndKeywords("Make").empty());
    ok("Make/O w1; Variable v1; String s1; NewDataFolder/O sub1");
    std::vector<std::string> names = host->currentFolderNames();
    for (const char* n : {"w1", "v1", "s1", "sub1"}) EXPECT_TRUE(has(names, n)) << n;
    ok("SetDataFolder sub1");
    // The four names made above belong to the parent folder and must not be offered from inside
    // sub1.
    EXPECT_TRUE(host->currentFolderNames().empty());
}

}  // namespace
