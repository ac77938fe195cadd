// The command language: expressions, wave assignment, the host's commands,
// data folders and variables, and bad input that must change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/host/fixture.h"
#include "tests/support/reference.h"

namespace {

using orvo::test::DummyHostTest;
using Values = std::vector<double>;

// Fixture for the tests below. They make waves and variables without /O and reuse the same names
// from test to test, so each test needs a host that does not hold the names of the one before.
class Commands : public DummyHostTest {
protected:
    // Evaluates a numeric expression by declaring result_ with it and reading the variable back.
    // Repeated calls in one test work because declaring an existing variable just sets it again.
    // The check on rc is not fatal, so a failed expression is reported and the test goes on.
    double eval(const std::string& expr) {
        host->clearHistory();
        int rc = run("Variable result_ = " + expr);
        EXPECT_EQ(rc, 0) << expr << ": " << host->lastError();
        return var("result_");
    }
    // Returns only what cmd itself printed, because the history is emptied first. The commands are
    // not echoed into it, so callers can compare the whole text.
    std::string printed(const std::string& cmd) {
        host->clearHistory();
        int rc = run(cmd);
        EXPECT_EQ(rc, 0) << cmd << ": " << host->lastError();
        return host->history();
    }
};

// The cases fix precedence and grouping as well as values. Power binds tighter than the minus
// sign, so -2^2 is -4, and groups from the right, so 2^3^2 is 2^9 = 512. Subtraction and division
// group from the left: 12 / 4 / 3 is 1. In the numtype case NaN gives 2 and an infinity 1, hence
// 3.
TEST_F(Commands, NumericExpressions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* expr;
        double want;
    } cases[] = {
        {"2 + 3*4", 14},         {"(2 + 3)*4", 20},       {"-2^2", -4},
        {"2^3^2", 512},          {"2^-1", 0.5},           {"10 - 4 - 3", 3},
        {"12 / 4 / 3", 1},       {"7 > 3 && 2 < 1", 0},   {"0 || 3 >= 3", 1},
        {"!0 + !5", 1},          {"1 == 1 != 0", 1},      {"0 ? 2 : 1 ? 3 : 4", 3},
        {"0x1F", 31},            {"1e-3 * 1E3", 1},       {".5 + 1.", 1.5},
        {"mod(-7, 3)", -1},      {"min(3, 1, 2)", 1},     {"max(3, 1, 2)", 3},
        {"sign(-2) + sign(0)", -1}, {"numtype(NaN) + numtype(-Inf)", 3}, {"round(2.5) + round(-2.5)", 0},
        {"trunc(-2.7) + floor(-2.2) + ceil(2.2)", -2}, {"abs(-3)", 3}, {"sqrt(16) + exp(0) + ln(1)", 5},
        {"log(1000)", 3},        {"hypot(3, 4)", 5},      {"atan2(1, 1) * 4 / pi", 1},
        {"1/0", inf},            {"-1/0", -inf},          {"strlen(\"abc\") + str2num(\"2.5\")", 5.5},
        {"\"ab\" == \"ab\"", 1}, {"\"ab\" != \"ab\"", 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(eval(c.expr), c.want) << c.expr;
    // NaN compares unequal to everything, itself included, so these two cannot go in the table. A
    // NaN argument also makes min return NaN, unlike std::fmin, which would drop it.
    EXPECT_TRUE(std::isnan(eval("0/0")));
    EXPECT_TRUE(std::isnan(eval("min(1, NaN)")));
}

TEST_F(Commands, MathFunctionsAgreeWithNumpy) {
    ok("Make/D/N=7 v = {-0.9, -0.3, 0, 0.2, 0.5, 0.75, 0.99}");
    // The column index q picks the function and the row p picks the argument, so one 7 by 6 wave
    // holds six result sets. Waves are stored column by column, which is why the script prints
    // each column in full before the next.
    ok("Make/D/N=(7, 6) f; f = q == 0 ? sin(3*v[p]) : q == 1 ? acos(v[p]) : q == 2 ? atan(v[p]) : "
       "q == 3 ? tan(v[p]) : q == 4 ? asin(v[p]) : cos(v[p])^2 + exp(v[p]/2)");
    auto want = orvo::test::pythonValues(
        "import numpy as np\n"
        "v = np.array([-0.9, -0.3, 0, 0.2, 0.5, 0.75, 0.99])\n"
        "cols = [np.sin(3*v), np.arccos(v), np.arctan(v), np.tan(v), np.arcsin(v), np.cos(v)**2 + np.exp(v/2)]\n"
        "for c in cols:\n"
        "    for x in c: print(repr(float(x)))\n");
    Values got = values("f");
    // The sizes must match before the loop, as want is indexed by the positions of got. The
    // tolerance of 1e-14 leaves room for the last digits to differ between two maths libraries.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << i;
}

TEST_F(Commands, WholeWaveAssignmentUsesIndicesAndScaling) {
    ok("Make/N=5 w = p^2");
    EXPECT_EQ(values("w"), (Values{0, 1, 4, 9, 16}));
    ok("Make/O/N=(3,2) w = p + 10*q");
    EXPECT_EQ(values("w"), (Values{0, 1, 2, 10, 11, 12}));
    // With two points in each of four dimensions, p + 2*q + 4*r + 8*s is the element's own
    // position in storage, so the expected values are simply 0 to 15.
    ok("Make/N=(2,2,2,2) h = p + 2*q + 4*r + 8*s");
    Values want(16);
    for (int i = 0; i < 16; ++i) want[i] = i;
    EXPECT_EQ(values("h"), want);
    // With /P the two numbers are the start and the step, so x runs from 1 to 1 + 4*0.5 = 3.
    ok("Make/D/N=5 x5; SetScale/P x 1, 0.5, \"s\", x5; x5 = x");
    EXPECT_EQ(values("x5"), (Values{1, 1.5, 2, 2.5, 3}));
    // Without /P the two numbers are the first and last scaled values. Three rows over 0 to 1 and
    // five columns over -1 to 1 both give a step of 0.5. Row 1, column 1 therefore has x = 0.5 and
    // y = -0.5, which makes 0.5 - 5.
    ok("Make/D/N=(3,5) xy; SetScale x 0, 1, xy; SetScale y -1, 1, xy; xy = x + 10*y");
    EXPECT_DOUBLE_EQ(values("xy")[2 + 3 * 4], 1 + 10);
    EXPECT_DOUBLE_EQ(values("xy")[1 + 3 * 1], 0.5 - 5);
    ok("Make/D/N=(2,2,3) z3; SetScale/P z 5, 2, z3; z3 = z; Make/D/N=(1,1,1,2) t4; SetScale/P t -1, 3, t4; t4 = t");
    EXPECT_EQ(values("z3"), (Values{5, 5, 5, 5, 7, 7, 7, 7, 9, 9, 9, 9}));
    EXPECT_EQ(values("t4"), (Values{-1, 2}));
}

TEST_F(Commands, AssignmentOfASineMatchesNumpyInSinglePrecision) {
    // Make without /D gives a single-precision wave. The comparison is exact, so the expression
    // has to be computed in double precision and rounded once on storing, as astype does; rounding
    // at intermediate steps could change the last bit.
    ok("Make/N=4800 s; SetScale/P x 0, 1/48000, \"s\", s; s = sin(2*pi*1000*x)");
    auto want = orvo::test::pythonValues(
        "import numpy as np\n"
        "x = np.arange(4800) * (1/48000)\n"
        "for v in np.sin(2*np.pi*1000*x).astype(np.float32): print(repr(float(v)))\n");
    Values got = values("s");
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
}

TEST_F(Commands, OtherWavesAndTheDestinationInAnAssignment) {
    ok("Make/N=4 a = p; Make/N=4 b, b2 = 10");     // one expression for every wave named
    EXPECT_EQ(values("b"), (Values{10, 10, 10, 10}));
    EXPECT_EQ(values("b2"), (Values{10, 10, 10, 10}));
    ok("Make/N=4 c; c = a + b*2; c += 1");
    EXPECT_EQ(values("c"), (Values{21, 22, 23, 24}));
    // Element by element, in order, in place: an element sees those already assigned.
    ok("Make/N=5 g = 1; g = p == 0 ? 1 : g[p-1] * 2");
    EXPECT_EQ(values("g"), (Values{1, 2, 4, 8, 16}));
    // Assigning in place shows here too: m[0] takes the old m[2], which is 6, m[1] keeps 5, and
    // m[2] then reads the new m[0], so the result is 6, 5, 6 and not a reversal.
    ok("Make/N=3 m = {4, 5, 6}; m = m[2 - p]");
    EXPECT_EQ(values("m"), (Values{6, 5, 6}));
    // For a = {0, 1, 2, 3} the terms are 6 + 1.5 + 4 + 4 + 1 + 0, and the single-precision type
    // code adds 2, giving 18.5.
    ok("Make/N=3 u = sum(a) + mean(a) + numpnts(a) + DimSize(a, 0) + DimDelta(a, 0) + DimOffset(a, 0) + WaveType(a)");
    EXPECT_EQ(values("u"), (Values{18.5, 18.5, 18.5}));
    ok("Make/N=4 lazy = p > 0 ? a[p - 1] : -1");      // the untaken branch never reads a[-1]
    EXPECT_EQ(values("lazy"), (Values{-1, 0, 1, 2}));
}

TEST_F(Commands, LargeWavesGiveTheSameResultsAndTheFirstFailure) {
    // Large enough to be evaluated in pieces on several threads.
    ok("Make/D/N=(700, 400) big = p + 1000*q");
    Values v = values("big");
    ASSERT_EQ(v.size(), 280000u);
    size_t wrong = 0;
    // Storage position k is row k % 700 of column k / 700. Mismatches are counted so that a broken
    // result gives one failure, not up to 280000.
    for (size_t k = 0; k < v.size(); ++k) wrong += v[k] != static_cast<double>(k % 700 + 1000 * (k / 700));
    EXPECT_EQ(wrong, 0u);
    ok("Make/N=10 small = p");
    // Columns 0 to 9 are valid and column 10 is the first to fail, so the message must name point
    // 10 even if a later piece fails sooner on another thread. The wave must keep all its old
    // values, including those in the columns that could be computed.
    EXPECT_EQ(run("big = small[q] + big"), HOST_INDEX_OUT_OF_RANGE);
    EXPECT_NE(host->lastError().find("point 10 is out of range for wave 'small'"), std::string::npos) << host->lastError();
    EXPECT_EQ(values("big"), v);
}

TEST_F(Commands, ValueListsAndTypes) {
    // Integer waves round to the nearest value and clamp to the range of their type: -2.6 becomes
    // -3, 3e10 becomes 2147483647, and in the unsigned 16-bit wave -1 becomes 0 and 70000 becomes
    // 65535.
    ok("Make/D d = {1.5, 2.5}; Make/I i = {1.4, -2.6, 3e10}; Make/W/U u = {-1, 70000, 3.5}; Make/C c = {1, 2}");
    EXPECT_EQ(values("d"), (Values{1.5, 2.5}));
    EXPECT_EQ(values("i"), (Values{1, -3, 2147483647}));
    EXPECT_EQ(values("u"), (Values{0, 65535, 4}));
    EXPECT_EQ(values("c"), (Values{1, 2}));
    // Each inner list is a column, so this wave has 3 rows and 2 columns, and the check below
    // gives 3*10 + 2 = 32.
    ok("Make cols = {{1, 2, 3}, {4, 5, 6}}");
    EXPECT_EQ(values("cols"), (Values{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(eval("DimSize(cols, 0) * 10 + DimSize(cols, 1)"), 32);
    ok("Make dflt");
    EXPECT_EQ(values("dflt").size(), 128u);
    struct Case {
        const char* flags;
        int type;
    } types[] = {{"", NT_FP32}, {"/D", NT_FP64}, {"/T", TEXT_WAVE_TYPE}, {"/C", NT_FP32 | NT_CMPLX},
                 {"/I", NT_I32}, {"/W/U", NT_I16 | NT_UNSIGNED}, {"/Y=4", NT_FP64}};
    for (const Case& c : types) {
        // The same name is made over and over, so /O must also replace a wave of a different type,
        // such as text by complex.
        ok(std::string("Make/O") + c.flags + " ty");
        EXPECT_EQ(WaveType(host->wave("ty")), c.type) << c.flags;
    }
}

TEST_F(Commands, TextWaves) {
    ok("Make/T/N=3 t = \"n\" + num2str(p*1.5)");
    EXPECT_EQ(printed("print t"), "t[0]= {\"n0\",\"n1.5\",\"n3\"}\n");
    ok("t[1] = \"mid\"; t[2] += \"!\"; String s = t[1] + t[2]");
    EXPECT_EQ(host->strVar("s"), "midn3!");
    ok("Make/T/O t = {\"a\", \"b\"}");
    EXPECT_EQ(printed("print t[1], NameOfWave(t)"), "b  t\n");
}

TEST_F(Commands, SingleElementsReadAndWrite) {
    // A single index counts through the whole storage, so w[4] is the same element as w[1][1] in a
    // wave of 3 rows: the -1 written first is overwritten by 99.
    ok("Make/N=(3,2) w = p + 10*q; w[1][1] = -1; w[4] = 99; w[0] *= 3");
    EXPECT_EQ(values("w"), (Values{0, 1, 2, 10, 99, 12}));
    EXPECT_EQ(eval("w[2][1] + w[5]"), 24);
    EXPECT_EQ(eval("w[0.6]"), 1);      // indices round to the nearest point
}

TEST_F(Commands, PrintAndPrintf) {
    EXPECT_EQ(printed("print 1/3, \"x\", 2e20"), "0.333333  x  2e+20\n");
    ok("Make/N=(2,2) w = p + 10*q");
    EXPECT_EQ(printed("print w"), "w[0][0]= {0,1}\nw[0][1]= {10,11}\n");
    // %d drops the fraction, so 7.9 prints as 7, and \r in the format comes out in the history as
    // a newline.
    EXPECT_EQ(printed("printf \"%d|%5.2f|%-4s|%x|%e|%g|%%|%i\\r\", 7.9, pi, \"ab\", 255, 1234.5, 0.5, -3"),
              "7| 3.14|ab  |ff|1.234500e+03|0.5|%|-3\n");
    // NaN and infinity have no integer value, so %d prints them as words instead of converting
    // them.
    EXPECT_EQ(printed("printf \"%d %3d\\r\", NaN, Inf"), "NaN Inf\n");
    // Too few and too many arguments are both syntax errors, while a number given to %s is an
    // error of kind.
    EXPECT_EQ(run("printf \"%d %d\", 1"), HOST_SYNTAX_ERROR);
    EXPECT_EQ(run("printf \"%d\", 1, 2"), HOST_SYNTAX_ERROR);
    EXPECT_EQ(run("printf \"%s\", 1"), HOST_WRONG_KIND);
    EXPECT_EQ(run("printf \"%q\", 1"), HOST_NOT_IMPLEMENTED_FORMAT);
}

TEST_F(Commands, PrintfFieldsOfAnyWidth) {
    const std::string long700(700, 'a');
    ok("String long700 = \"" + long700 + "\"");
    struct Case {
        const char* command;
        std::string expected;
    } cases[] = {
        {"printf \"%600d|\", 42", std::string(598, ' ') + "42|"},
        {"printf \"%.600f|\", 0.5", "0.5" + std::string(599, '0') + "|"},
        {"printf \"%-700s|\", \"ab\"", "ab" + std::string(698, ' ') + "|"},
        {"printf \"%.3s|\", long700", "aaa|"},
        {"printf \"%s|\", long700", long700 + "|"},
        {"printf \"%800d|\", NaN", std::string(797, ' ') + "NaN|"},
    };
    for (const Case& c : cases) EXPECT_EQ(printed(c.command), c.expected) << c.command;
    host->clearHistory();
    // A width this large is refused before anything is printed, so the history stays empty.
    EXPECT_EQ(run("printf \"%999999999d\", 1"), HOST_NOT_IMPLEMENTED_FORMAT);
    EXPECT_EQ(host->history(), "");
}

TEST_F(Commands, VariablesPersistAcrossCommands) {
    // The initialisers run from left to right, so b already sees a = 2. It stores the number 3,
    // not the expression, and does not follow when a becomes 6.
    ok("Variable a = 2, b = a + 1");
    ok("a = a * b");
    ok("String s = \"x\"; s += num2str(a)");
    EXPECT_EQ(var("a"), 6);
    EXPECT_EQ(var("b"), 3);
    EXPECT_EQ(host->strVar("s"), "x6");
    ok("Variable a");       // a declaration sets the value again
    EXPECT_EQ(var("a"), 0);
    ok("Variable A_ = 1; a_ += 1");     // names ignore case
    EXPECT_EQ(var("A_"), 2);
    // A string declared without a value exists but is null, and using it in print is an error.
    ok("String nul");
    EXPECT_TRUE(host->hasVariable("nul"));
    EXPECT_EQ(run("print nul"), HOST_BAD_ARGUMENT);
}

TEST_F(Commands, CommandsSplitAtSemicolonsAndLinesAndSkipComments) {
    // Only the three commands outside the comments count, giving a = 3. A semicolon inside a
    // comment does not start a command, an empty command is allowed, a line may end in \r\n, and
    // inside quotes neither // nor ; is special.
    ok("Variable a = 1; a += 1 // a += 100\n\n  a += 1;; // comment ; a = 0\r\nString s = \"//;\"");
    EXPECT_EQ(var("a"), 3);
    EXPECT_EQ(host->strVar("s"), "//;");
}

TEST_F(Commands, DataFoldersAndPaths) {
    // /S makes the new folder current, so :b is created inside root:a. One leading colon means the
    // current folder and two its parent, so ::w read from root:a:b is root:a:w, and 1 + 2 gives 3.
    ok("NewDataFolder/S root:a; Make/N=2 w = 1; NewDataFolder :b; Make/N=2 :b:w = 2");
    ok("SetDataFolder :b; Make/N=2 up = ::w[p] + w[p]");
    EXPECT_EQ(values("root:a:b:up"), (Values{3, 3}));
    ok("Variable root:a:v = 5; SetDataFolder root:; Variable here = root:a:v + 1");
    EXPECT_EQ(var("here"), 6);
    ok("SetDataFolder root:a:b; SetDataFolder ::; Make/N=1 again = 7");
    EXPECT_EQ(values("root:a:again"), (Values{7}));
    ok("SetDataFolder root; KillDataFolder root:a");
    EXPECT_EQ(host->wave("root:a:w"), nullptr);
    ok("NewDataFolder/O/S root:c; NewDataFolder/O root:c; KillDataFolder :");  // killing the current folder
    // With its current folder gone, the host must have moved to one that still exists, here root.
    ok("Make/N=1 inRoot");
    EXPECT_NE(host->wave("root:inRoot"), nullptr);
    ok("KillDataFolder/Z root:nothing");
}

TEST_F(Commands, DuplicateRedimensionScaleLabels) {
    ok("Make/N=(4,2) w = p + 10*q; SetScale/P x 2, 0.5, \"s\", w; SetScale d 0, 1, \"Pa\", w; SetDimLabel 1, 1, right, w");
    // The range picks rows 1 to 2 of both columns. The copy's offset moves with it, to 2 + 1*0.5 =
    // 2.5, while units and column labels are kept. Dimension -1 asks for the units of the data
    // itself.
    ok("Duplicate/R=[1,2] w, part");
    EXPECT_EQ(values("part"), (Values{1, 2, 11, 12}));
    EXPECT_EQ(eval("DimOffset(part, 0)"), 2.5);
    EXPECT_EQ(printed("print WaveUnits(part, 0), WaveUnits(part, -1), GetDimLabel(part, 1, 1)"), "s  Pa  right\n");
    ok("Duplicate/O w, part");
    EXPECT_EQ(values("part").size(), 8u);
    // Resizing keeps elements by row and column, not by storage position: row 3 is dropped, the
    // old second column stays the second, and the new third column is filled with zeros.
    ok("Redimension/N=(3,3) part");
    EXPECT_EQ(values("part"), (Values{0, 1, 2, 10, 11, 12, 0, 0, 0}));
    ok("Redimension/D part");
    EXPECT_EQ(WaveType(host->wave("part")), NT_FP64);
    EXPECT_EQ(values("part"), (Values{0, 1, 2, 10, 11, 12, 0, 0, 0}));
    ok("Redimension/N=2 part");
    EXPECT_EQ(values("part"), (Values{0, 1}));
    // Four rows from 0 to 9 make three steps of 3. Element -1 labels the dimension as a whole.
    ok("SetScale x 0, 9, w; SetDimLabel 0, -1, time, w");
    EXPECT_EQ(eval("DimDelta(w, 0)"), 3);
    EXPECT_EQ(printed("print GetDimLabel(w, 0, -1)"), "time\n");
}

TEST_F(Commands, KillWaves) {
    ok("Make a, b, c; KillWaves a, b");
    EXPECT_EQ(host->wave("a"), nullptr);
    EXPECT_NE(host->wave("c"), nullptr);
    EXPECT_EQ(run("KillWaves c, nosuch"), NOWAV);
    EXPECT_NE(host->wave("c"), nullptr);    // nothing killed when one name fails
    ok("KillWaves/Z c, nosuch");
    EXPECT_EQ(host->wave("c"), nullptr);
}

TEST_F(Commands, BadInputFailsWithItsCodeAndChangesNothing) {
    ok("Make/N=3 w = p; Variable v = 1; String s = \"keep\"; NewDataFolder root:f");
    struct Case {
        const char* command;
        int code;
        const char* mentions;
    } cases[] = {
        {"w = w[p + 1]", HOST_INDEX_OUT_OF_RANGE, "'w'"},
        {"w = nosuch + 1", HOST_UNKNOWN_NAME, "nosuch"},
        {"w[3] = 1", HOST_INDEX_OUT_OF_RANGE, "point 3"},
        {"w[0][1] = 1", HOST_INDEX_OUT_OF_RANGE, "dimension 1"},
        {"w = (p + 1", HOST_SYNTAX_ERROR, "')'"},
        {"w = \"text\"", HOST_WRONG_KIND, "numeric wave"},
        {"v = \"text\"", HOST_WRONG_KIND, "'v'"},
        {"s = 1 + \"a\"", HOST_WRONG_KIND, "mixes"},
        {"v = sin(1, 2)", HOST_SYNTAX_ERROR, "sin takes 1"},
        {"v = nofunc(1)", HOST_UNKNOWN_NAME, "nofunc"},
        {"v = w + 1", HOST_WRONG_KIND, "w[i]"},
        {"undeclared = 3", HOST_UNKNOWN_NAME, "undeclared"},
        {"Frobnicate 1, 2", HOST_UNKNOWN_NAME, "Frobnicate"},
        {"Make/Q x1", HOST_UNKNOWN_FLAG, "/Q"},
        {"Make w", NAME_IN_USE, "/O"},
        {"Make v", NAME_IN_USE, "variable"},
        {"Make/N=-1 neg", HOST_BAD_DIMENSIONS, "-1"},
        {"Make/N=(1e9, 1e9) huge", NOMEM, "memory"},
        {"Make/N=3 bad = p / nosuch", HOST_UNKNOWN_NAME, "nosuch"},
        {"Make/O w = w[p + 5]", HOST_INDEX_OUT_OF_RANGE, "'w'"},
        {"Make/D/T both", HOST_WRONG_WAVE_TYPE, "/D"},
        {"Make/Y=1e300 huge", HOST_WRONG_WAVE_TYPE, "1e+300"},
        {"Make/Y=2.5 frac", HOST_WRONG_WAVE_TYPE, "2.5"},
        {"Make 1abc", HOST_SYNTAX_ERROR, "name"},
        {"Make root:nofolder:x", HOST_NO_SUCH_FOLDER, "nofolder"},
        {"Make sin", HOST_BAD_NAME, "sin"},
        {"Variable w = 2", NAME_IN_USE, "wave"},
        {"Variable v = 2, z = nosuch", HOST_UNKNOWN_NAME, "nosuch"},
        {"Duplicate nosuch, d2", NOWAV, "nosuch"},
        {"Duplicate/R=[1,5] w, d2", HOST_INDEX_OUT_OF_RANGE, "range"},
        {"Redimension/N=(2e9,2e9) w", NOMEM, "memory"},
        {"SetScale/P x 0, 0, w", HOST_BAD_ARGUMENT, "delta"},
        {"SetScale q 0, 1, w", HOST_SYNTAX_ERROR, "x, y, z, t or d"},
        {"SetScale/P x 0, 1, \"a_very_long_unit_name_that_goes_on_and_on_beyond_fifty\", w", UNITS_ERR, "units"},
        {"SetDimLabel 0, 5, lbl, w", HOST_INDEX_OUT_OF_RANGE, "element 5"},
        {"SetDataFolder root:nowhere", HOST_NO_SUCH_FOLDER, "nowhere"},
        {"NewDataFolder root:f", NAME_IN_USE, "/O"},
        {"NewDataFolder root:no:deeper", HOST_NO_SUCH_FOLDER, "no:deeper"},
        {"KillDataFolder root:", HOST_BAD_ARGUMENT, "root"},
        {"print 1 +", HOST_SYNTAX_ERROR, "end"},
        {"print \"open", HOST_SYNTAX_ERROR, "unterminated"},
        {"print 12abc", HOST_SYNTAX_ERROR, "malformed number"},
        {"print 1 1", HOST_SYNTAX_ERROR, "','"},
        {"= 3", HOST_SYNTAX_ERROR, "command"},
    };
    // The cases share one world, so each failure must leave w, v and s as they were. Some fail
    // halfway: in w = w[p + 1] the first two elements can be computed, and Variable v = 2, z =
    // nosuch has a good first half, yet neither may leave a trace.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.command), c.code) << c.command << "\n" << host->lastError();
        EXPECT_NE(host->lastError().find(c.mentions), std::string::npos) << c.command << "\n" << host->lastError();
        EXPECT_EQ(values("w"), (Values{0, 1, 2})) << c.command;
        EXPECT_EQ(var("v"), 1) << c.command;
        EXPECT_EQ(host->strVar("s"), "keep") << c.command;
    }
    // These names belong to commands that failed, and none may remain as a half-made wave or
    // variable.
    for (const char* never : {"x1", "neg", "huge", "bad", "both", "z", "d2"}) {
        EXPECT_EQ(host->wave(never), nullptr) << never;
        EXPECT_FALSE(host->hasVariable(never)) << never;
    }
    // A result of 0 from rfind with start 0 means the message begins with this text. It is the
    // error of the last case in the table, so a case added at the end must also be a syntax error.
    EXPECT_EQ(host->lastError().rfind("error 3001 at <test>:1: ", 0), 0u) << host->lastError();
}

TEST_F(Commands, PathologicalExpressionsAreRefusedWithoutCrashing) {
    const size_t n = 100000;
    // Each of the five inputs stresses a different way for an expression to grow: brackets, signs,
    // a flat sum, and conditionals chained through the else or the then branch. All must end in an
    // error, not in an exhausted stack.
    std::string chain = "1";
    for (size_t i = 0; i < n; ++i) chain += "+1";
    // Chains of conditionals recurse through either branch.
    std::string elseChain, thenChain = "1";
    for (size_t i = 0; i < n; ++i) elseChain += "1?1:";
    elseChain += "1";
    for (size_t i = 0; i < n; ++i) thenChain += "?1";
    for (size_t i = 0; i < n; ++i) thenChain += ":1";
    for (const std::string& e : {std::string(n, '(') + "1" + std::string(n, ')'), std::string(n, '-') + "1", chain,
                                 elseChain, thenChain}) {
        EXPECT_EQ(run("Variable deep = " + e), HOST_SYNTAX_ERROR);
        EXPECT_NE(host->lastError().find("too"), std::string::npos) << host->lastError().substr(0, 200);
        EXPECT_FALSE(host->hasVariable("deep"));
    }
    // The limits must still admit reasonable depth: 200 nested brackets add 1 each to the starting
    // 1, giving 201.
    std::string nested = "1";
    for (int i = 0; i < 200; ++i) nested = "(" + nested + "+1)";
    EXPECT_EQ(eval(nested), 201);
    std::string conditionals = "7";
    for (int i = 0; i < 200; ++i) conditionals = "0 ? 1 : " + conditionals;
    EXPECT_EQ(eval(conditionals), 7);
}

TEST_F(Commands, AStringDoubledOverAndOverStopsAtItsLimit) {
    ASSERT_EQ(run("String s = \"ab\""), 0);
    // The loop counts only doublings that succeed and leaves the first failing code in rc. The
    // bound of 40 ends the test if no limit is enforced.
    int rc = 0, doublings = 0;
    while (doublings < 40 && (rc = run("s += s")) == 0) ++doublings;
    EXPECT_EQ(rc, NOMEM) << host->lastError();
    EXPECT_NE(host->lastError().find("longer than the 67108864"), std::string::npos) << host->lastError();
    EXPECT_EQ(doublings, 25);                        // 2 bytes doubled 25 times is the 64 MiB the limit allows
    EXPECT_EQ(eval("strlen(s)"), 67108864.0);        // the failed assignment kept the string it had
    EXPECT_EQ(run("String t = s + \"x\""), NOMEM);   // one byte over is refused too
    EXPECT_FALSE(host->hasVariable("t"));
}

TEST_F(Commands, ErrorLinesNameTheSourceAndLine) {
    EXPECT_EQ(host->execute("Variable a = 1\n\na = nosuch\na = 5", "run.orvo"), HOST_UNKNOWN_NAME);
    EXPECT_EQ(host->lastError(), "error 3002 at run.orvo:3: unknown name 'nosuch'");
    EXPECT_EQ(var("a"), 1);     // stops at the first failure
    // The first line is numbered 10 here. The error list carries over between calls, so entry 0 is
    // the failure above and the two new ones follow it. Going on means from the next command, not
    // the next line: a = 5 still runs after its neighbour fails, and a += 1 makes 6.
    EXPECT_EQ(host->execute("a = nosuch; a = 5\nb = 1\na += 1", "k.orvo", 10, true), HOST_UNKNOWN_NAME);
    ASSERT_EQ(host->errors().size(), 3u);
    EXPECT_EQ(host->errors()[1].rfind("error 3002 at k.orvo:10: ", 0), 0u);
    EXPECT_EQ(host->errors()[2].rfind("error 3002 at k.orvo:11: ", 0), 0u);
    EXPECT_EQ(var("a"), 6);     // with keepGoing the rest still ran
}

}  // namespace
