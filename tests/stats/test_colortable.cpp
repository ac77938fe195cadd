// Orvo_ColorTable through the command language: the computed tables against
// the published row values and a re-computation of every formula in Python,
// folding, alpha, lookups, the host's built-in tables, and every alert.
#include <cmath>
#include <string>
#include <vector>

#include "stats/color_tables.h"
#include "tests/support/orvo_test.h"

namespace orvo::test {
namespace {

// The colour formulas written afresh in Python. table(name, n, peak, rev,
// mods, alphas, columns) prints the table column by column (rows fastest).
const char kPythonTables[] = R"(
import math
F = 65535.0
def rnd(x): return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)
def ch(v):
    if v != v or v <= 0: return 0
    return F if v >= F else math.trunc(v)
def c01(x): return min(max(x, 0.0), 1.0)
def lim(x, a, b): return min(max(x, a), b)

def rgb(name, d, s, i, m, mods):
    n = len(mods); M = list(mods) + [1.0] * (4 - n)
    if name in ('RedGrayBlue', 'RedGrayBlueDark'):
        I = 0.55 if n == 0 else lim(max(M[0], 0.0), 0, 2)
        R = rnd((F * (1 - s) + i * s) / I); B = rnd(F * s / I)
        if name.endswith('Dark'):
            if d <= 0.25: R = rnd(131070 * s + 32767.5)
            if d > 0.75: B = rnd(163837.5 - 131070 * s)
        R, B = ch(R), ch(B)
        return R, (B if d <= 0.5 else R), B
    if name in ('RedGrayBlueLight', 'RedGreenBlueLight'):
        if d <= 0.25: R, B = F, rnd(49151.25 - F * s / 0.333)
        elif d <= 0.75: R, B = rnd(98302.5 - 131070 * s), rnd(131070 * s - 32767.5)
        else: R, B = rnd(F * s / 0.333 - 147453.75), F
        R, B = ch(R), ch(B)
        g = B if d <= 0.5 else R
        if name == 'RedGreenBlueLight' and 0.25 <= d <= 0.75: g = math.trunc(1.75 * g)
        return R, g, B
    if name == 'RedGreenBlue':
        B = rnd(F * s); R = F - B
        f = 1.5 if n == 0 else 1 + c01(M[0])
        return R, math.trunc((B if d <= 0.5 else R) * f), B
    if name == 'RedGreenBlueDark':
        R = rnd(131070 * s + 32767.5) if d <= 0.25 else (rnd(98302.5 - 131070 * s) if d <= 0.75 else 0)
        B = 0 if d <= 0.25 else (rnd(131070 * s - 32767.5) if d <= 0.75 else rnd(163837.5 - 131070 * s))
        g = 0 if d < 0.25 else (rnd(262140 * s - F) if d < 0.5 else (rnd(196605 - 262140 * s) if d <= 0.75 else 0))
        return R, math.trunc(0.85 * g), B
    if name == 'BlueBlackRedPow':
        p4, p3 = 3.0, 2.0
        if n >= 1: p4 = lim(M[0], 1, 10)
        if n >= 3: p3 = lim(M[2], 1, 10)
        P = rnd(F / 1.1764705) if n <= 1 else rnd(F * c01(M[1]))
        h = m / 2; u = (i - h) / h
        dark = abs(u) ** p3 * P
        if d <= 0.5: return dark, dark, (1 - (i / h) ** p4) * F
        return (1 - ((m - i) / h) ** p4) * F, dark, dark
    if name == 'GrayBlueGreenRed':
        R = rnd(60000 - F * s / 0.275) if d <= 0.25 else (rnd(131070 * s - 32767) if d < 0.75 else F)
        G = rnd(60000 - 131070 * s) if d <= 0.25 else (rnd(F * s / 0.849 + 7650) if d < 0.75 else rnd(262140 - 262140 * s))
        B = rnd(F * s / 3 + 60000) if d < 0.25 else (rnd(129700 - F * s / 0.2535) if d <= 0.5 else 0)
        return R, G, B
    if name in ('GrayBlueGreenRedBlack', 'GrayBlueYellowRedBlack'):
        if d <= 0.2: R = rnd(60000 - F * s / 0.217577)
        elif d < 0.6: R = rnd(163837.5 * s - 32767)
        elif d < 0.8: R = F
        else: R = rnd(327675 - 327675 * s)
        R = ch(R)
        if name == 'GrayBlueGreenRedBlack':
            if d <= 0.2: G = rnd(60000 - 163837.5 * s)
            elif d < 0.6: G = rnd(F * s / 0.685 + 8100)
            elif d < 0.8: G = rnd(262140 - 327675 * s)
            else: G = 0
            B = rnd(60000 + F * s / 2.3585) if d < 0.2 else (rnd(131070 - 327675 * s) if d <= 0.4 else 0)
        else:
            if d <= 0.2: G = R
            elif d < 0.6: G = rnd(163837.5 * s - 32767)
            elif d < 0.8: G = rnd(262140 - 327675 * s)
            else: G = 0
            B = rnd(60000 + F * s / 2.3585) if d < 0.2 else (rnd(87377.8155 - F * s / 0.6) if d <= 0.8 else 0)
        return R, G, B
    if name.startswith('White') and name != 'White':
        a0, L = (0.75, 0.75) if n == 0 else (1 - c01(M[0]), None)
        if n == 1: L = a0
        if n >= 2: L = c01(M[1]) - c01(M[0])
        v = math.floor(a0 * F) - rnd(L * F * s)
        return {'WhiteRed': (F, v, v), 'WhiteGreen': (v, F, v), 'WhiteBlue': (v, v, F), 'WhiteBlack': (v, v, v)}[name]
    if name == 'Solid':
        if n == 0: return F, F, F
        if n <= 2: return M[0], M[0], M[0]
        return M[0], M[1], M[2]
    if name == 'White': return F, F, F
    return 0, 0, 0

def alpha(name, d, s, i, m, mods, alphas):
    n = len(mods); M = list(mods) + [1.0] * (4 - n)
    white = name in ('WhiteRed', 'WhiteGreen', 'WhiteBlue', 'WhiteBlack')
    if not alphas and (white or name in ('White', 'Solid', 'Black')): return rnd(32767.5 * s) + 16383
    if alphas and white and n >= 3:
        if n == 4: S = c01(M[3]) - c01(M[2])
        elif name == 'WhiteRed': S = 1 - c01(M[2])
        else: S = (1 - c01(M[0])) if n == 1 else c01(M[1]) - c01(M[0])
        return rnd(s * S * F) + math.floor(c01(M[2]) * F)
    if not alphas: return F
    a = [c01(x) for x in alphas] + [1.0] * (3 - len(alphas))
    if len(alphas) == 1: return math.floor(a[0] * F)
    if len(alphas) == 2: return math.floor(a[0] * F) + rnd(i * (a[1] - a[0]) * F / m)
    if d <= 0.5: return math.floor(a[0] * F) + rnd(i * 2 * (a[1] - a[0]) * F / m)
    return math.floor(a[1] * F) + rnd((i - m / 2) * 2 * (a[2] - a[1]) * F / m)

def colour(name, pos, rows, rev, mods, alphas):
    d = 1 - pos if rev else pos
    m = rows - 1
    i = rnd(m * d); s = i / m
    c = [ch(v) for v in rgb(name, d, s, i, m, mods)]
    return c + [ch(alpha(name, d, s, i, m, mods, alphas))]

def table(name, n, peak, rev, mods, alphas, columns):
    rows = []
    if not (0 < peak < 1):
        rows = [colour(name, k / (n - 1), n, rev, mods, alphas) for k in range(n)]
    else:
        n1 = math.floor(n * peak); n2 = math.floor((1 - peak) * n)
        rows = [colour(name, k / (n1 - 1), n1, rev, mods, alphas) for k in range(n1)]
        rows += [colour(name, (k - n * peak) / (n2 - 1), n2, not rev, mods, alphas) for k in range(n1, n)]
    print(*[rows[k][c] for c in range(columns) for k in range(n)])
)";

// The script only defines functions, so the appended call has to print its own result. table()
// prints all rows of one column before the next, the order that at() indexes. The tests compare
// this vector directly with values() of a wave, which works only while both keep that order.
std::vector<double> pythonTable(const std::string& call) {
    return pythonValues(std::string(kPythonTables) + "\n" + call + "\n");
}

class ColorTableTest : public HostTest {
protected:
    // Element (row, column) of an n-row table.
    double at(const std::vector<double>& t, size_t n, size_t row, size_t column) { return t[column * n + row]; }
    // Asks the host for the first dimension, so the count does not depend on whether the table has
    // three or four columns. Each call runs the declaration of nrows again, and the variable stays
    // behind in the host.
    double rows(const char* wave) {
        ok(std::string("Variable nrows = DimSize(") + wave + ", 0)");
        return var("nrows");
    }
};

// Several names contain others, so the search order decides the result: RedGrayBlueDark contains
// RedGrayBlue, and WhiteBlack contains both White and Black. The longer name has to win. The rows
// also require that letter case, the spelling "grey" and extra text before or after the name make
// no difference.
TEST_F(ColorTableTest, NamesAreFoundBySubstringInTheirOrder) {
    struct Case {
        const char* name;
        ColorTableId table;
    } cases[] = {
        {"redgreyblue", ColorTableId::RedGrayBlue},
        {"MyRedGrayBlueDark", ColorTableId::RedGrayBlueDark},
        {"REDGRAYBLUELIGHT", ColorTableId::RedGrayBlueLight},
        {"RedGreenBlue", ColorTableId::RedGreenBlue},
        {"RedGreenBlueDark", ColorTableId::RedGreenBlueDark},
        {"RedGreenBlueLight", ColorTableId::RedGreenBlueLight},
        {"BlueBlackRedPow", ColorTableId::BlueBlackRedPow},
        {"GrayBlueGreenRed", ColorTableId::GrayBlueGreenRed},
        {"GrayBlueGreenRedBlack", ColorTableId::GrayBlueGreenRedBlack},
        {"GrayBlueYellowRedBlack", ColorTableId::GrayBlueYellowRedBlack},
        {"WhiteRed", ColorTableId::WhiteRed},
        {"WhiteGreen", ColorTableId::WhiteGreen},
        {"WhiteBlue", ColorTableId::WhiteBlue},
        {"WhiteBlack", ColorTableId::WhiteBlack},
        {"Solid", ColorTableId::Solid},
        {"white", ColorTableId::White},
        {"Black", ColorTableId::Black},
        {"TestTable", ColorTableId::Test},
    };
    for (const Case& c : cases) {
        // Starting from Solid makes a lookup that returns true without writing its result fail on
        // each row except Solid's own.
        ColorTableId t = ColorTableId::Solid;
        ASSERT_TRUE(findComputedColorTable(c.name, &t)) << c.name;
        EXPECT_EQ(static_cast<int>(t), static_cast<int>(c.table)) << c.name;
    }
    // This variable has no starting value, so after a failed lookup only the return value may be
    // checked.
    ColorTableId t;
    EXPECT_FALSE(findComputedColorTable("Purple", &t));
}

// The row count is held between 11 and 1001, and is 201 without /N. With /P an odd count loses one
// row, even for /P=1, which does not fold. The limit must come before that step: /N=10/P=0.5 is
// raised to 11 and then made even, which gives 10; in the other order the result would be 11.
TEST_F(ColorTableTest, RowCountsAreLimitedAndEvenWhenFolded) {
    struct Case {
        const char* flags;
        double rows;
    } cases[] = {
        {"", 201}, {"/N=5", 11}, {"/N=12", 12}, {"/N=5000", 1001}, {"/N=201/P=0.5", 200}, {"/N=10/P=0.5", 10},
        {"/N=201/P=1", 200},
    };
    // /DEST without a name writes M_colors, so each pass replaces the table of the pass before.
    // None of the cases has /A, which is why three columns are expected throughout.
    for (const Case& c : cases) {
        ok(std::string("Orvo_ColorTable/DEST") + c.flags + " \"WhiteRed\"");
        EXPECT_EQ(rows("M_colors"), c.rows) << c.flags;
        ok("Variable ncols = DimSize(M_colors, 1)");
        EXPECT_EQ(var("ncols"), 3);
    }
    // The type has to be unsigned, because full scale is 65535 and a signed 16-bit element ends at
    // 32767. Only the table of the last pass is looked at.
    EXPECT_EQ(WaveType(host->wave("M_colors")), NT_I16 | NT_UNSIGNED);
}

// These expectations are plain numbers and do not go through the Python script, so they still
// catch an error that the C++ code and the script have in common.
TEST_F(ColorTableTest, PublishedRowsOfTheComputedTables) {
    ok("Orvo_ColorTable/DEST=wr \"WhiteRed\"");
    std::vector<double> t = values("wr");
    EXPECT_EQ(at(t, 201, 0, 0), 65535);
    // With no modifiers the falling channels start at floor(0.75*65535) = 49151. The last row
    // subtracts round(49151.25) = 49151 and so reaches exactly 0.
    EXPECT_EQ(at(t, 201, 0, 1), 49151);
    EXPECT_EQ(at(t, 201, 0, 2), 49151);
    EXPECT_EQ(at(t, 201, 200, 0), 65535);
    EXPECT_EQ(at(t, 201, 200, 1), 0);
    EXPECT_EQ(at(t, 201, 200, 2), 0);

    ok("Orvo_ColorTable/DEST=rgb \"RedGreenBlue\"");
    t = values("rgb");
    // Row 100 is the exact middle, s = 0.5. Blue is round(32767.5) = 32768 because halves round
    // away from zero, red is the rest, 65535 - 32768 = 32767, and green is 1.5 times blue, 49152.
    // Rounding halves down would change all three values.
    EXPECT_EQ(at(t, 201, 100, 0), 32767);
    EXPECT_EQ(at(t, 201, 100, 1), 49152);
    EXPECT_EQ(at(t, 201, 100, 2), 32768);

    ok("Orvo_ColorTable/DEST=bbr \"BlueBlackRedPow\"");
    t = values("bbr");
    // The dark channels peak at round(65535/1.1764705) = 55705 at both ends and fall to 0 in the
    // middle, where the bright channel is 0 as well. Blue is the bright channel in the first half
    // and red in the second, so the outer rows mirror each other.
    const double expect[3][3] = {{55705, 55705, 65535}, {0, 0, 0}, {65535, 55705, 55705}};
    const size_t row[3] = {0, 100, 200};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(at(t, 201, row[r], c), expect[r][c]) << row[r] << "," << c;

    ok("Orvo_ColorTable/DEST=gb \"GrayBlueGreenRedBlack\"");
    t = values("gb");
    // At s = 0.2 red is 60000 - 13107/0.217577, about -240.7. It has to be clamped before it is
    // stored, since -241 converted to an unsigned 16-bit value would become 65295, almost full
    // red.
    EXPECT_EQ(at(t, 201, 40, 0), 0);   // the formula gives -241
}

// With 101 rows the positions 0.25, 0.5 and 0.75 fall exactly on rows 25, 50 and 75. The formulas
// change branch at these places, some with < and some with <=, so the choice of comparison is
// tested along with the values. Test has no branch of its own in the script and is expected to be
// black.
TEST_F(ColorTableTest, EveryComputedTableMatchesThePythonFormulas) {
    const char* names[] = {"RedGrayBlue",      "RedGrayBlueDark",      "RedGrayBlueLight",       "RedGreenBlue",
                           "RedGreenBlueDark", "RedGreenBlueLight",    "BlueBlackRedPow",        "GrayBlueGreenRed",
                           "GrayBlueGreenRedBlack", "GrayBlueYellowRedBlack", "WhiteRed", "WhiteGreen",
                           "WhiteBlue",        "WhiteBlack",           "Solid",                  "White",
                           "Black",            "Test"};
    for (const char* name : names) {
        ok(std::string("Orvo_ColorTable/DEST=t/A=1/N=101 \"") + name + "\"");
        // /A=1 gives alpha mode 1 (alpha 65535), four columns.
        std::vector<double> ref = pythonTable(std::string("table('") + name + "', 101, 1, False, [], [1.0], 4)");
        // Comparing whole vectors checks the size as well as each element, with no tolerance. Both
        // sides must therefore round halves away from zero and cut fractions at the same steps.
        EXPECT_EQ(values("t"), ref) << name;
        // Writes over the same wave t without /A, so the table has to shrink from 404 values to
        // 303. A fourth column left from the first call would fail the comparison.
        ok(std::string("Orvo_ColorTable/DEST=t/N=101/R \"") + name + "\"");
        ref = pythonTable(std::string("table('") + name + "', 101, 1, True, [], [], 3)");
        EXPECT_EQ(values("t"), ref) << name << " reversed";
    }
}

// Each row pairs a command with the script call that must give the same table. The script does not
// apply the row rule of /P, so the rows with /P=0.5 and /P=0.25 pass 200 instead of the default
// 201. The rows also cover clamping: 70000 for Solid ends at 65535, and /A={-3, 7} acts as {0, 1}.
TEST_F(ColorTableTest, ModifiersAlphaModesAndFoldsMatchThePythonFormulas) {
    struct Case {
        const char* command;
        const char* python;
    } cases[] = {
        {"/M={1.5} \"RedGrayBlue\"", "table('RedGrayBlue', 201, 1, False, [1.5], [], 3)"},
        {"/M={0.5} \"RedGrayBlueDark\"", "table('RedGrayBlueDark', 201, 1, False, [0.5], [], 3)"},
        {"/M={0.2} \"RedGreenBlue\"", "table('RedGreenBlue', 201, 1, False, [0.2], [], 3)"},
        {"/M={5} \"BlueBlackRedPow\"", "table('BlueBlackRedPow', 201, 1, False, [5], [], 3)"},
        {"/M={2, 0.6} \"BlueBlackRedPow\"", "table('BlueBlackRedPow', 201, 1, False, [2, 0.6], [], 3)"},
        {"/M={2, 0.6, 4} \"BlueBlackRedPow\"", "table('BlueBlackRedPow', 201, 1, False, [2, 0.6, 4], [], 3)"},
        {"/M={0.1} \"WhiteBlue\"", "table('WhiteBlue', 201, 1, False, [0.1], [], 3)"},
        {"/M={0.1, 0.8} \"WhiteGreen\"", "table('WhiteGreen', 201, 1, False, [0.1, 0.8], [], 3)"},
        {"/M={0.1, 0.8, 0.3}/A={0.5} \"WhiteRed\"", "table('WhiteRed', 201, 1, False, [0.1, 0.8, 0.3], [0.5], 4)"},
        {"/M={0.1, 0.8, 0.3}/A={0.5} \"WhiteBlack\"",
         "table('WhiteBlack', 201, 1, False, [0.1, 0.8, 0.3], [0.5], 4)"},
        {"/M={0.1, 0.8, 0.3, 0.9}/A={0.5} \"WhiteGreen\"",
         "table('WhiteGreen', 201, 1, False, [0.1, 0.8, 0.3, 0.9], [0.5], 4)"},
        {"/M={1000, 2000, 70000} \"Solid\"", "table('Solid', 201, 1, False, [1000, 2000, 70000], [], 3)"},
        {"/M={1000} \"Solid\"", "table('Solid', 201, 1, False, [1000], [], 3)"},
        {"/A={0.2, 0.9} \"GrayBlueGreenRed\"", "table('GrayBlueGreenRed', 201, 1, False, [], [0.2, 0.9], 4)"},
        {"/A={0.9, 0.2} \"RedGrayBlue\"", "table('RedGrayBlue', 201, 1, False, [], [0.9, 0.2], 4)"},
        {"/A={0.2, 1, 0.1} \"RedGreenBlueLight\"",
         "table('RedGreenBlueLight', 201, 1, False, [], [0.2, 1, 0.1], 4)"},
        {"/A={-3, 7} \"Black\"", "table('Black', 201, 1, False, [], [0, 1], 4)"},
        {"/P=0.5 \"GrayBlueYellowRedBlack\"", "table('GrayBlueYellowRedBlack', 200, 0.5, False, [], [], 3)"},
        {"/P=0.25/R \"RedGreenBlueDark\"", "table('RedGreenBlueDark', 200, 0.25, True, [], [], 3)"},
        {"/N=300/P=0.75/A={0.1,0.5,1} \"WhiteRed\"", "table('WhiteRed', 300, 0.75, False, [], [0.1, 0.5, 1], 4)"},
    };
    for (const Case& c : cases) {
        // A fold builds two ramps with their own row counts, the second running the other way. For
        // /N=300/P=0.75 they have 225 and 75 rows, and a three-value alpha ramp runs through each
        // part separately.
        ok(std::string("Orvo_ColorTable/DEST=t") + c.command);
        // For white tables with three or four modifiers the expected alpha comes from the
        // modifiers, and the value in /A only brings in the fourth column. With {0.1, 0.8, 0.3,
        // 0.9} alpha starts at floor(0.3*65535) = 19660 and ends at 19660 + 39321 = 58981,
        // whatever /A says.
        EXPECT_EQ(values("t"), pythonTable(c.python)) << c.command;
    }
}

// Each half has five rows and so four steps, which is why the divisor below is 4 and not 9. Both
// halves include the end colour, so rows 4 and 5 are both black.
TEST_F(ColorTableTest, AFoldedTableRisesThenFallsBack) {
    ok("Orvo_ColorTable/DEST=f/N=10/P=0.5 \"WhiteBlack\"");
    std::vector<double> f = values("f");
    // Ten rows of three columns. The assertion stops the test before at() could read past the end
    // of a shorter vector.
    ASSERT_EQ(f.size(), 30u);
    // Rows 0..4 step from the start to the end colour, rows 5..9 back.
    // v = 49151 - round(0.75*65535*k/4)
    const double down[5] = {49151, 36863, 24575, 12288, 0};
    // Rows k and 9 - k must be equal, so one list of five values checks both halves. For k = 1 the
    // value is 49151 - round(12287.8) = 36863.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(at(f, 10, k, 0), down[k]) << k;
        EXPECT_EQ(at(f, 10, 9 - k, 0), down[k]) << 9 - k;
    }
}

// The two lookups use different scales. /RGBI counts the 201 rows of the table, so its last index
// is 200. /RGB takes a position from 0 to 1 over one row fewer, so position 1 gives index 199,
// although the colour is still the end colour.
TEST_F(ColorTableTest, LookupsReportOneColour) {
    ok("Orvo_ColorTable/RGB={1} \"WhiteRed\"");
    EXPECT_EQ(var("V_Index"), 199);
    EXPECT_EQ(var("V_Rows"), 201);
    EXPECT_EQ(var("V_R"), 65535);
    EXPECT_EQ(var("V_G"), 0);
    ok("Orvo_ColorTable/RGBI=200 \"WhiteRed\"");
    EXPECT_EQ(var("V_Index"), 200);
    ok("Orvo_ColorTable/RGBI=100 \"White\"");
    EXPECT_EQ(var("V_A"), 32767);   // round(16383.75) + 16383
    EXPECT_EQ(var("V_R"), 65535);
    // Values of 65401 and above are reported as full scale; the first row of
    // RedGrayBlueLight has green 49151.
    ok("Orvo_ColorTable/RGBI=0/A={0.998} \"RedGrayBlueLight\"");   // floor(0.998*65535) = 65404
    EXPECT_EQ(var("V_A"), 65535);
    // Green shows that only values near full scale are lifted to 65535; 49151 is reported as it
    // is.
    EXPECT_EQ(var("V_G"), 49151);
    // With min and max the position is (x - lo)/(hi - lo - 1): 50/100 on 201 rows.
    ok("Orvo_ColorTable/RGB={60, 10, 111} \"WhiteBlack\"");
    EXPECT_EQ(var("V_Index"), 100);   // round(199*0.5)
    // The divisor is 199 because the colour is computed from the rounded index 100 on the shorter
    // /RGB scale. This gives 49151 - 24699 = 24452.
    EXPECT_EQ(var("V_R"), 49151 - std::round(0.75 * 65535 * 100 / 199));
    // Reversed lookups and positions beyond the ends.
    ok("Orvo_ColorTable/R/RGB={0} \"WhiteBlack\"");
    // The reversal is applied before the index is formed, so position 0 reports the far end of the
    // scale.
    EXPECT_EQ(var("V_Index"), 199);
    ok("Orvo_ColorTable/RGB={7} \"WhiteBlack\"");
    EXPECT_EQ(var("V_Index"), 199);
    ok("Orvo_ColorTable/RGBI=-4 \"WhiteBlack\"");
    EXPECT_EQ(var("V_Index"), 0);
    ok("Orvo_ColorTable/RGB={NaN} \"WhiteBlack\"");
    // NaN passes through ordinary comparisons as false, so it needs a defined result of its own:
    // it is expected to act as position 0, with the start colour of the table.
    EXPECT_EQ(var("V_Index"), 0);
    EXPECT_EQ(var("V_R"), 49151);
    EXPECT_EQ(host->wave("M_colors"), nullptr);   // no /DEST: no table
}

// The alpha ramp of the white tables and Solid lives only in V_A (a table
// with an alpha column has /A, which replaces it).
TEST_F(ColorTableTest, LookupsMatchThePythonFormulas) {
    // The script's colour() is given the row count that each lookup uses: 201 for /RGBI, but 200
    // for /RGB, or 63 with /N=64. /R applies to /RGBI here, so position 37/200 reversed is 0.815,
    // index 163.
    struct Case {
        const char* flags;
        const char* python;   // colour(name, position, rows, reverse, mods, alphas)
    } cases[] = {
        {"/RGBI=37 \"WhiteRed\"", "colour('WhiteRed', 37 / 200, 201, False, [], [])"},
        {"/RGBI=37/R \"WhiteGreen\"", "colour('WhiteGreen', 37 / 200, 201, True, [], [])"},
        {"/RGBI=200 \"Solid\"", "colour('Solid', 1, 201, False, [], [])"},
        {"/RGBI=5/M={300, 400, 500} \"Solid\"", "colour('Solid', 5 / 200, 201, False, [300, 400, 500], [])"},
        {"/RGBI=0 \"Black\"", "colour('Black', 0, 201, False, [], [])"},
        {"/RGB={0.3} \"BlueBlackRedPow\"", "colour('BlueBlackRedPow', 0.3, 200, False, [], [])"},
        {"/RGB={0.8}/N=64 \"GrayBlueGreenRed\"", "colour('GrayBlueGreenRed', 0.8, 63, False, [], [])"},
        {"/RGB={0.55}/A={0.1, 0.3, 0.9} \"RedGrayBlueDark\"",
         "colour('RedGrayBlueDark', 0.55, 200, False, [], [0.1, 0.3, 0.9])"},
        {"/RGB={0.25}/M={0.2, 0.9, 0.4}/A={1} \"WhiteBlue\"",
         "colour('WhiteBlue', 0.25, 200, False, [0.2, 0.9, 0.4], [1])"},
    };
    for (const Case& c : cases) {
        ok(std::string("Orvo_ColorTable") + c.flags);
        // The script computes exact colours, while the operation reports 65401 and above as 65535.
        // The same rule is applied to the expected values in the appended print line, otherwise
        // colours near full scale would differ.
        std::vector<double> ref = pythonValues(std::string(kPythonTables) +
                                               "\nprint(*[65535 if v >= 65401 else v for v in " +
                                               c.python + "])\n");
        // Four numbers are needed before ref is indexed; a script that failed to print them would
        // otherwise cause reads past the end of the vector.
        ASSERT_EQ(ref.size(), 4u);
        EXPECT_EQ(var("V_R"), ref[0]) << c.flags;
        EXPECT_EQ(var("V_G"), ref[1]) << c.flags;
        EXPECT_EQ(var("V_B"), ref[2]) << c.flags;
        EXPECT_EQ(var("V_A"), ref[3]) << c.flags;
    }
}

// The list leaves out Test, although the name lookup finds it. With /LIST, a name that is too
// short or empty raises no alert and gives RedGrayBlue.
TEST_F(ColorTableTest, ListNamesTheComputedTablesAndForgivesTheName) {
    ok("Orvo_ColorTable/LIST");
    EXPECT_EQ(str("S_ColorTableList"),
              "GrayBlueGreenRed;GrayBlueGreenRedBlack;GrayBlueYellowRedBlack;RedGrayBlue;RedGrayBlueDark;"
              "RedGrayBlueLight;BlueBlackRedPow;RedGreenBlue;RedGreenBlueDark;RedGreenBlueLight;WhiteRed;"
              "WhiteGreen;WhiteBlue;WhiteBlack;Solid;White;Black");
    EXPECT_TRUE(host->alerts().empty());
    ok("Orvo_ColorTable/LIST/DEST=a \"xy\"");
    // An explicit RedGrayBlue table without /LIST is the reference for both forgiven names.
    ok("Orvo_ColorTable/DEST=b \"RedGrayBlue\"");
    EXPECT_EQ(values("a"), values("b"));
    ok("Orvo_ColorTable/LIST/DEST=c \"\"");
    EXPECT_EQ(values("c"), values("b"));
    EXPECT_TRUE(host->alerts().empty());
}

// An alert ends the call but is not an error code, so the commands still go through ok(). Titles
// and messages are compared in full, including the space at the end of the title, so a change of
// wording has to be made here too.
TEST_F(ColorTableTest, EveryAlertEndsTheCallWithoutATable) {
    const std::string T = "Orvo_ColorTable Warning. ";
    struct Case {
        const char* command;
        const char* message;
    } cases[] = {
        {"Orvo_ColorTable/DEST/RGB={0.5}/RGBI=3 \"WhiteRed\"",
         "Cannot use the /RGB flag together with the /RGBi flag."},
        {"Orvo_ColorTable/DEST",
         "Must pass a string as the main parameter to select a color table: Orvo_ColorTable [flags] "
         "ColorTableNameString."},
        {"String nul; Orvo_ColorTable/DEST nul",
         "Null string passed for Color table name: Orvo_ColorTable [flags] NULL String"},
        {"Orvo_ColorTable/DEST \"\"", "Null string passed for Color table name: Orvo_ColorTable [flags] NULL String"},
        {"Orvo_ColorTable/DEST \"Wh\"", "Unrecognized color table name passed by /N flag (< 3 characters)"},
        {"Orvo_ColorTable/DEST \"Purple\"", "Unrecognized color table name passed by /N flag"},
        {"Orvo_ColorTable/DEST/P=0.3 \"Grays\"",
         "Value passed by /P = flag must equal 1 or 0.5 when using a Igopr built-in color table."},
    };
    for (const Case& c : cases) {
        // The alerts must be dropped along with the history, or the second case would already
        // count two of them.
        host->clearHistory();
        ok(c.command);
        // This has to be an ASSERT, because the next lines read the first element of the list.
        ASSERT_EQ(host->alerts().size(), 1u) << c.command;
        EXPECT_EQ(host->alerts()[0].title, T);
        EXPECT_EQ(host->alerts()[0].message, c.message);
        EXPECT_EQ(host->wave("M_colors"), nullptr) << c.command;
    }
    // A minimum without a maximum: the table is still written, the lookup is refused.
    host->clearHistory();
    // V_Index is set to -7 beforehand, a value no lookup gives, since indices are held at 0 or
    // above. Finding it unchanged shows that the refused lookup wrote nothing.
    ok("Variable V_Index = -7; Orvo_ColorTable/DEST/RGB={5, 1} \"WhiteRed\"");
    ASSERT_EQ(host->alerts().size(), 1u);
    EXPECT_EQ(host->alerts()[0].message,
              "Must pass maxIndex if passing minIndex using /RBG={index, minIndex, maxIndex} flag.");
    EXPECT_EQ(var("V_Index"), -7);
    EXPECT_NE(host->wave("M_colors"), nullptr);
}

// A location outside the range is reported in the history and the table is then built as if /P
// were 1. It is no alert and does not stop the call.
TEST_F(ColorTableTest, PeakLocationsOutsideZeroToOneAreNoticed) {
    ok("Orvo_ColorTable/DEST=hi/P=1.5 \"WhiteBlue\"");
    EXPECT_NE(history().find(
                  "Orvo_ColorTable: Value of 1.5 passed using /P flag is > 1.0. Must be between 0.0 and 1.0"),
              std::string::npos)
        << history();
    ok("Orvo_ColorTable/DEST=lo/P=-0.3 \"WhiteBlue\"");
    EXPECT_NE(history().find("Value of -0.3 passed using /P flag is < 0.0. Must be between 0.0 and 1.0"),
              std::string::npos)
        << history();
    // Both unfolded, 200 rows (the /P row rule still applies).
    EXPECT_EQ(values("hi"), pythonTable("table('WhiteBlue', 200, 1, False, [], [], 3)"));
    // Both tables are unfolded and equal, so a negative location must not be taken as a fold at
    // the start of the table.
    EXPECT_EQ(values("lo"), values("hi"));
}

// /FREE keeps the table out of the current folder, while /FREE=0 acts as if the flag were absent.
// The free call comes first, because M_colors must not exist yet when its absence is checked.
TEST_F(ColorTableTest, FreeTablesStayOutOfTheFolder) {
    ok("Orvo_ColorTable/FREE/DEST \"WhiteRed\"");
    EXPECT_EQ(host->wave("M_colors"), nullptr);
    ok("Orvo_ColorTable/FREE=0/DEST \"WhiteRed\"");
    EXPECT_NE(host->wave("M_colors"), nullptr);
    // The default name M_colors leaves no wave reference behind; only a destination named in the
    // command does, under that name.
    EXPECT_TRUE(host->lastWaveRefs().empty());
    ok("Orvo_ColorTable/DEST=named \"WhiteRed\"");
    ASSERT_EQ(host->lastWaveRefs().size(), 1u);
    EXPECT_EQ(host->lastWaveRefs()[0].second, "named");
}

// Grays, as the host builds it: colour k of 256 is 257*k in every channel.
TEST_F(ColorTableTest, BuiltInTablesAreCopiedReversedMirroredAndGivenAlpha) {
    ok("Orvo_ColorTable/DEST=g \"Grays\"");
    std::vector<double> g = values("g");
    ASSERT_EQ(g.size(), 256u * 3);
    for (size_t k = 0; k < 256; ++k)
        for (size_t c = 0; c < 3; ++c) ASSERT_EQ(at(g, 256, k, c), 257.0 * k) << k;

    // Reversal puts colour 255 - k in row k. A single channel is enough, as the loop above has
    // shown all three to be equal.
    ok("Orvo_ColorTable/DEST=r/R \"Grays\"");
    std::vector<double> r = values("r");
    for (size_t k = 0; k < 256; ++k) ASSERT_EQ(at(r, 256, k, 1), 257.0 * (255 - k)) << k;

    // The mirrored table doubles the rows instead of splitting 256 of them, unlike a fold of a
    // computed table. Rows 255 and 256 both hold colour 255.
    ok("Orvo_ColorTable/DEST=m/P=0.5 \"Grays\"");
    std::vector<double> m = values("m");
    ASSERT_EQ(m.size(), 512u * 3);
    for (size_t k = 0; k < 256; ++k) {
        ASSERT_EQ(at(m, 512, k, 2), 257.0 * k);
        ASSERT_EQ(at(m, 512, 256 + k, 2), 257.0 * (255 - k)) << k;
    }

    // Alpha by row, not reversed: mode 2 from 0.2 to 0.6 over 255 steps.
    ok("Orvo_ColorTable/DEST=a/R/A={0.2, 0.6} \"Grays\"");
    // The colours are reversed by /R, but alpha still rises from 13107 in row 0 to 13107 + 26214 =
    // 39321 in row 255.
    std::vector<double> a = values("a");
    ASSERT_EQ(a.size(), 256u * 4);
    for (size_t k = 0; k < 256; ++k)
        ASSERT_EQ(at(a, 256, k, 3), std::floor(0.2 * 65535) + std::round(k * 0.4 * 65535 / 255)) << k;
    // The middle of 256 rows is 127.5, between two rows, so no row reaches the full alpha of
    // 65535. Rows 127 and 128 lie half a step to either side and both get 65278.
    ok("Orvo_ColorTable/DEST=a3/A={0, 1, 0} \"Grays\"");
    std::vector<double> a3 = values("a3");
    EXPECT_EQ(at(a3, 256, 0, 3), 0);
    EXPECT_EQ(at(a3, 256, 127, 3), std::round(127 * 2 * 65535 / 255.0));
    EXPECT_EQ(at(a3, 256, 128, 3), 65535 + std::round((128 - 127.5) * 2 * -65535 / 255.0));
    EXPECT_EQ(at(a3, 256, 255, 3), 0);
}

// These lookups cut the index down, where the computed tables round it: 255*0.5 = 127.5 gives 127
// and not 128.
TEST_F(ColorTableTest, BuiltInLookups) {
    ok("Orvo_ColorTable/RGB={0.5} \"Grays\"");
    EXPECT_EQ(var("V_Index"), 127);   // floor(255*0.5)
    EXPECT_EQ(var("V_R"), 257 * 127);
    EXPECT_EQ(var("V_A"), 65535);
    EXPECT_EQ(var("V_Rows"), 256);
    ok("Orvo_ColorTable/R/RGB={0.5} \"Grays\"");
    // The index is cut first and then reversed, 255 - 127 = 128. Reversing the position first
    // would leave it at 0.5 and give 127.
    EXPECT_EQ(var("V_Index"), 128);
    EXPECT_EQ(var("V_G"), 257 * 128);
    ok("Orvo_ColorTable/R/RGBI=3 \"Grays\"");   // not reversed
    EXPECT_EQ(var("V_Index"), 3);
    EXPECT_EQ(var("V_B"), 257 * 3);
    // An index past the end is held at the last colour, as in the computed tables.
    ok("Orvo_ColorTable/RGBI=999 \"Grays\"");
    EXPECT_EQ(var("V_Index"), 255);
    // Mirrored into a written table: 512 rows, row 300 is row 211.
    ok("Orvo_ColorTable/DEST/P=0.5/RGBI=300 \"Grays\"");
    EXPECT_EQ(var("V_Rows"), 512);
    EXPECT_EQ(var("V_R"), 257 * 211);
    // The position is scaled to the 512 rows of the written table. Row 383 lies in the falling
    // half and holds colour 511 - 383 = 128.
    ok("Orvo_ColorTable/DEST/P=0.5/RGB={0.75} \"Grays\"");
    EXPECT_EQ(var("V_Index"), 383);   // floor(511*0.75)
    EXPECT_EQ(var("V_R"), 257 * (511 - 383));
    // Without a table nothing is mirrored: the lookup sees the 256 colours.
    ok("Orvo_ColorTable/P=0.5/RGBI=300 \"Grays\"");
    EXPECT_EQ(var("V_Rows"), 256);
    EXPECT_EQ(var("V_Index"), 255);
    EXPECT_EQ(var("V_R"), 257 * 255);
    ok("Orvo_ColorTable/P=0.5/RGB={0.75} \"Grays\"");
    EXPECT_EQ(var("V_Index"), 191);   // floor(255*0.75)
    // Another of the host's tables, named in any case: RedWhiteBlue starts red.
    ok("Orvo_ColorTable/RGBI=0 \"redwhiteblue\"");
    EXPECT_EQ(var("V_R"), 65535);
    EXPECT_EQ(var("V_G"), 0);
}

}  // namespace
}  // namespace orvo::test
