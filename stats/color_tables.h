// The colour tables Orvo_ColorTable computes itself: seventeen piecewise
// formulas over the table position, their alpha ramps, folding around a
// peak location, and the alpha ramps it adds to the host's built-in tables.
//
// Units: every channel value is an unsigned 16-bit intensity, full scale
// 65535 (kFullScale). Formulas run in double precision; "round" rounds
// halves away from zero, a value becomes an integer by truncation toward
// zero, and every channel is limited to 0..65535 (NaN gives 0).
#pragma once

#include <cstdint>

namespace orvo {

inline constexpr double kFullScale = 65535.0;

// The names /LIST reports, in its order.
inline constexpr const char kComputedColorTableList[] =
    "GrayBlueGreenRed;GrayBlueGreenRedBlack;GrayBlueYellowRedBlack;RedGrayBlue;RedGrayBlueDark;"
    "RedGrayBlueLight;BlueBlackRedPow;RedGreenBlue;RedGreenBlueDark;RedGreenBlueLight;WhiteRed;"
    "WhiteGreen;WhiteBlue;WhiteBlack;Solid;White;Black";

enum class ColorTableId {
    RedGrayBlue,
    RedGrayBlueDark,
    RedGrayBlueLight,
    RedGreenBlue,
    RedGreenBlueDark,
    RedGreenBlueLight,
    BlueBlackRedPow,
    GrayBlueGreenRed,
    GrayBlueGreenRedBlack,
    GrayBlueYellowRedBlack,
    WhiteRed,
    WhiteGreen,
    WhiteBlue,
    WhiteBlack,
    Solid,
    White,
    Black,
    Test,   // every colour channel 0; alpha as for the other tables
};

// Picks a table by case-insensitive substring tests in a fixed order
// ("RedGrayBlue" or "RedGreyBlue" then "Dark"/"Light", "RedGreenBlue" ...,
// "Black" last, then "Test"). false when no test matches.
bool findComputedColorTable(const char* name, ColorTableId* table);

// Everything but the position that decides a computed colour.
//   modifiers:  m1..m4 as given, absent ones 1; modifierCount is the position
//               of the last one given (1..4), 0 without modifiers.
//   alpha:      a1..a3 limited to 0..1, absent ones 1; alphaMode is the
//               number of alpha values given (1..3), -1 without alpha.
struct ColorTableSettings {
    ColorTableId table = ColorTableId::RedGrayBlue;
    int modifierCount = 0;
    double modifier[4] = {1, 1, 1, 1};
    int alphaMode = -1;
    double alpha[3] = {1, 1, 1};
};

struct ComputedColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t alpha = 0;
    int64_t index = 0;   // i = round(m*d), the row the position falls on
};

// The colour at position (0..1, reversed to 1 - position when reverse is
// set) of a table of `rows` rows: m = rows - 1, i = round(m*d), s = i/m;
// branch conditions use d, the formulas s and i. A table of one row (or
// fewer) is taken as m = 1, so it shows the start colour.
ComputedColor getComputedColor(const ColorTableSettings& settings, double position, int64_t rows, bool reverse);

// Fills a computed table of n rows and `columns` (3: red, green, blue; 4:
// with alpha) unsigned 16-bit columns, column-major (column c at c*n).
// peak in (0, 1) folds the table: the first floor(n*peak) rows rise from the
// start colour to the end colour, the remaining rows run back (each part
// computed with its own row count); any other peak gives an unfolded table,
// row k at position k/(n - 1).
void getComputedColorTable(const ColorTableSettings& settings, int64_t n, double peak, bool reverse, int columns,
                           uint16_t* table);

// Alpha of row k of a built-in table of n rows (alphaMode 1..3, alpha as in
// ColorTableSettings): mode 1 floor(a1*F); mode 2 a line from a1 at row 0 to a2
// at row n - 1; mode 3 from a1 to a2 over the rows k < n/2 and from a2 at
// k = (n - 1)/2 to a3 after them. Limited to 0..65535.
uint16_t getBuiltinColorTableAlpha(int alphaMode, const double alpha[3], int64_t k, int64_t n);

// The value a channel is reported as: 65401 and above count as full scale.
inline double reportedColorChannel(uint16_t v) { return v >= 65401 ? 65535.0 : double(v); }

}  // namespace orvo
