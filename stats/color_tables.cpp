/*
 * Turns a position along a colour table into 16-bit red, green, blue and alpha, for one row or for
 * a whole table. A name is matched to a table id, which then travels with the modifiers and alpha
 * values as settings. getComputedColor reduces the position to a Place that the colour formula and
 * the alpha formula both read, and limits the results before they become integers. Filling a table
 * repeats that call for each row, with the direction turned round after a fold. Nothing is kept
 * between calls.
 */
#include "stats/color_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace orvo {

namespace {

constexpr double F = kFullScale;

double rnd(double v) { return std::round(v); }

// x limited to 0..1 (NaN stays NaN and ends as a channel of 0).
double c01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

double limited(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// A channel value: limited to 0..F and truncated toward zero; NaN gives 0.
double chan(double v) {
    if (!(v > 0)) return 0;
    if (v >= F) return F;
    return std::trunc(v);
}

// Where one colour falls: d the (possibly reversed) position for the branch
// conditions, i the row it rounds to, s = i/m for the formulas.
struct Place {
    // Not snapped to a row, so it can disagree with s: at position 0.5 in a 4-row table m is 3, i
    // is round(1.5) = 2 and s is 0.667, yet the first-half branch still applies because d is 0.5.
    double d;
    double i;
    double s;
    double m;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

Rgb redGrayBlue(const ColorTableSettings& settings, const Place& p, bool dark) {
    const double I = settings.modifierCount == 0 ? 0.55 : std::min(std::max(settings.modifier[0], 0.0), 2.0);
    double r = rnd((F * (1 - p.s) + p.i * p.s) / I);
    double b = rnd(F * p.s / I);
    if (dark) {
        // These outer quarters replace the quotient and ignore I: red climbs from 32768 at s = 0
        // to 65535 at 0.25, and blue falls from 65535 at 0.75 to 32768 at 1.
        if (p.d <= 0.25) r = rnd(131070 * p.s + 32767.5);
        if (p.d > 0.75) b = rnd(163837.5 - 131070 * p.s);
    }
    r = chan(r);
    b = chan(b);
    return {r, p.d <= 0.5 ? b : r, b};
}

// Red and blue of the light red-to-blue tables.
void lightRedBlue(const Place& p, double* r, double* b) {
    // The divisor 0.333 makes the pieces overshoot slightly: at s = 0.25 blue comes to about -49,
    // so the limiting at the end is needed to bring it to 0. Between the quarters the two channels
    // cross, both reaching 32768 at s = 0.5.
    if (p.d <= 0.25) {
        *r = F;
        *b = rnd(49151.25 - F * p.s / 0.333);
    } else if (p.d <= 0.75) {
        *r = rnd(98302.5 - 131070 * p.s);
        *b = rnd(131070 * p.s - 32767.5);
    } else {
        *r = rnd(F * p.s / 0.333 - 147453.75);
        *b = F;
    }
    *r = chan(*r);
    *b = chan(*b);
}

Rgb redGrayBlueLight(const Place& p) {
    Rgb c;
    lightRedBlue(p, &c.r, &c.b);
    c.g = p.d <= 0.5 ? c.b : c.r;
    return c;
}

Rgb redGreenBlue(const ColorTableSettings& settings, const Place& p) {
    Rgb c;
    c.b = chan(rnd(F * p.s));
    c.r = chan(F - c.b);
    const double f = settings.modifierCount == 0 ? 1.5 : 1 + c01(settings.modifier[0]);
    // At s = 0.5 blue is 32768, so the default factor 1.5 gives green 49152; a factor of 2 would
    // pass F there, which chan cuts off.
    c.g = chan(std::trunc((p.d <= 0.5 ? c.b : c.r) * f));
    return c;
}

Rgb redGreenBlueDark(const Place& p) {
    Rgb c;
    const double s = p.s, d = p.d;
    if (d <= 0.25) c.r = rnd(131070 * s + 32767.5);
    else if (d <= 0.75) c.r = rnd(98302.5 - 131070 * s);
    else c.r = 0;
    if (d <= 0.25) c.b = 0;
    else if (d <= 0.75) c.b = rnd(131070 * s - 32767.5);
    else c.b = rnd(163837.5 - 131070 * s);
    // Green is a triangle that is 0 at s = 0.25, F at 0.5 and 0 again at 0.75; the scaling by 0.85
    // afterwards lowers its top to 55704.
    double g = 0;
    if (d < 0.25) g = 0;
    else if (d < 0.5) g = rnd(262140 * s - F);
    else if (d <= 0.75) g = rnd(196605 - 262140 * s);
    c.g = std::trunc(0.85 * g);
    return {chan(c.r), chan(c.g), chan(c.b)};
}

Rgb redGreenBlueLight(const Place& p) {
    Rgb c;
    lightRedBlue(p, &c.r, &c.b);
    const double g = p.d <= 0.5 ? c.b : c.r;
    c.g = chan(p.d >= 0.25 && p.d <= 0.75 ? std::trunc(1.75 * g) : g);
    return c;
}

Rgb blueBlackRedPow(const ColorTableSettings& settings, const Place& p) {
    const int count = settings.modifierCount;
    double p4 = 3, p3 = 2;
    if (count >= 1) p4 = limited(settings.modifier[0], 1, 10);
    if (count >= 3) p3 = limited(settings.modifier[2], 1, 10);
    const double peak = count <= 1 ? rnd(F / 1.1764705) : rnd(F * c01(settings.modifier[1]));
    const double half = p.m / 2;
    // u runs from -1 at row 0 through 0 at the centre to 1 at row m, so the dark level vanishes in
    // the middle. With 5 rows and no modifiers, row 1 has u = -0.5: dark is 0.25 * 55705, giving
    // 13926, and blue is 0.875 * F, giving 57343.
    const double u = (p.i - half) / half;
    const double dark = std::pow(std::fabs(u), p3) * peak;
    if (p.d <= 0.5) {
        const double b = (1 - std::pow(p.i / half, p4)) * F;
        return {chan(dark), chan(dark), chan(b)};
    }
    const double r = (1 - std::pow((p.m - p.i) / half, p4)) * F;
    return {chan(r), chan(dark), chan(dark)};
}

Rgb grayBlueGreenRed(const Place& p) {
    const double s = p.s, d = p.d;
    Rgb c;
    // All three channels start at 60000, a light grey, and the table ends at pure red.
    // Neighbouring pieces meet only approximately: green comes down to 27233 at s = 0.25 while the
    // next piece starts near 26948, so whether a boundary test uses < or <= changes the boundary
    // row.
    if (d <= 0.25) c.r = rnd(60000 - F * s / 0.275);
    else if (d < 0.75) c.r = rnd(131070 * s - 32767);
    else c.r = F;
    if (d <= 0.25) c.g = rnd(60000 - 131070 * s);
    else if (d < 0.75) c.g = rnd(F * s / 0.849 + 7650);
    else c.g = rnd(262140 - 262140 * s);
    if (d < 0.25) c.b = rnd(F * s / 3 + 60000);
    else if (d <= 0.5) c.b = rnd(129700 - F * s / 0.2535);
    else c.b = 0;
    return {chan(c.r), chan(c.g), chan(c.b)};
}

// Red of the two tables that end in black.
double redToBlack(const Place& p) {
    const double s = p.s, d = p.d;
    // Comes down from 60000 to 0 at s = 0.2 (the raw value there is about -241), climbs to F at
    // 0.6, holds until 0.8 and then falls to 0 at the last row.
    if (d <= 0.2) return chan(rnd(60000 - F * s / 0.217577));
    if (d < 0.6) return chan(rnd(163837.5 * s - 32767));
    if (d < 0.8) return F;
    return chan(rnd(327675 - 327675 * s));
}

Rgb grayBlueGreenRedBlack(const Place& p) {
    const double s = p.s, d = p.d;
    Rgb c;
    c.r = redToBlack(p);
    if (d <= 0.2) c.g = rnd(60000 - 163837.5 * s);
    else if (d < 0.6) c.g = rnd(F * s / 0.685 + 8100);
    else if (d < 0.8) c.g = rnd(262140 - 327675 * s);
    else c.g = 0;
    if (d < 0.2) c.b = rnd(60000 + F * s / 2.3585);
    else if (d <= 0.4) c.b = rnd(131070 - 327675 * s);
    else c.b = 0;
    return {c.r, chan(c.g), chan(c.b)};
}

Rgb grayBlueYellowRedBlack(const Place& p) {
    const double s = p.s, d = p.d;
    Rgb c;
    c.r = redToBlack(p);
    // Red and green share their first two formulas, so they stay equal up to d = 0.6, where both
    // are at F and blue has sunk to 21843, a light yellow.
    if (d <= 0.2) c.g = c.r;
    else if (d < 0.6) c.g = rnd(163837.5 * s - 32767);
    else if (d < 0.8) c.g = rnd(262140 - 327675 * s);
    else c.g = 0;
    if (d < 0.2) c.b = rnd(60000 + F * s / 2.3585);
    else if (d <= 0.8) c.b = rnd(87377.8155 - F * s / 0.6);
    else c.b = 0;
    return {c.r, chan(c.g), chan(c.b)};
}

// Start level a0 and slope L of the white-to-colour tables.
void whiteRamp(const ColorTableSettings& settings, double* a0, double* L) {
    // L is the drop over the whole table. Modifiers 0.25 and 0.75 give a0 = 0.75 and L = 0.5, so
    // the level runs from 49151 to 16383; with one modifier or none L equals a0 and the level ends
    // at 0.
    const int count = settings.modifierCount;
    if (count == 0) {
        *a0 = 0.75;
        *L = 0.75;
        return;
    }
    *a0 = 1 - c01(settings.modifier[0]);
    *L = count == 1 ? *a0 : c01(settings.modifier[1]) - c01(settings.modifier[0]);
}

bool isWhiteToColour(ColorTableId t) {
    return t == ColorTableId::WhiteRed || t == ColorTableId::WhiteGreen || t == ColorTableId::WhiteBlue ||
           t == ColorTableId::WhiteBlack;
}

// The tables whose alpha ramps from 16383 to 49151 when no alpha is given.
bool hasDefaultAlphaRamp(ColorTableId t) {
    return isWhiteToColour(t) || t == ColorTableId::White || t == ColorTableId::Solid ||
           t == ColorTableId::Black;
}

Rgb whiteToColour(const ColorTableSettings& settings, const Place& p) {
    double a0, L;
    whiteRamp(settings, &a0, &L);
    const double v = chan(std::floor(a0 * F) - rnd(L * F * p.s));
    switch (settings.table) {
        case ColorTableId::WhiteRed: return {F, v, v};
        case ColorTableId::WhiteGreen: return {v, F, v};
        case ColorTableId::WhiteBlue: return {v, v, F};
        default: return {v, v, v};
    }
}

Rgb solid(const ColorTableSettings& settings) {
    const int count = settings.modifierCount;
    if (count == 0) return {F, F, F};
    const double m1 = chan(settings.modifier[0]);
    // Modifiers are channel values on the 0..F scale here, not fractions, and the second one has
    // no effect unless a third follows it.
    if (count <= 2) return {m1, m1, m1};
    return {m1, chan(settings.modifier[1]), chan(settings.modifier[2])};
}

Rgb colourAt(const ColorTableSettings& settings, const Place& p) {
    switch (settings.table) {
        case ColorTableId::RedGrayBlue: return redGrayBlue(settings, p, false);
        case ColorTableId::RedGrayBlueDark: return redGrayBlue(settings, p, true);
        case ColorTableId::RedGrayBlueLight: return redGrayBlueLight(p);
        case ColorTableId::RedGreenBlue: return redGreenBlue(settings, p);
        case ColorTableId::RedGreenBlueDark: return redGreenBlueDark(p);
        case ColorTableId::RedGreenBlueLight: return redGreenBlueLight(p);
        case ColorTableId::BlueBlackRedPow: return blueBlackRedPow(settings, p);
        case ColorTableId::GrayBlueGreenRed: return grayBlueGreenRed(p);
        case ColorTableId::GrayBlueGreenRedBlack: return grayBlueGreenRedBlack(p);
        case ColorTableId::GrayBlueYellowRedBlack: return grayBlueYellowRedBlack(p);
        case ColorTableId::WhiteRed:
        case ColorTableId::WhiteGreen:
        case ColorTableId::WhiteBlue:
        case ColorTableId::WhiteBlack: return whiteToColour(settings, p);
        case ColorTableId::Solid: return solid(settings);
        case ColorTableId::White: return {F, F, F};
        case ColorTableId::Black:
        case ColorTableId::Test: return {0, 0, 0};
    }
    return {};
}

// Alpha by mode: 1 a constant, 2 a line from a1 to a2, 3 a line from a1 to
// a2 over the first half and from a2 to a3 over the second. x runs 0..m
// over the table; `mid` is where the second half starts.
double alphaByMode(int mode, const double a[3], double x, double m, bool firstHalf, double mid) {
    switch (mode) {
        case 1: return std::floor(a[0] * F);
        case 2: return std::floor(a[0] * F) + rnd(x * (a[1] - a[0]) * F / m);
        case 3:
            if (firstHalf) return chan(std::floor(a[0] * F) + rnd(x * 2 * (a[1] - a[0]) * F / m));
            return chan(std::floor(a[1] * F) + rnd((x - mid) * 2 * (a[2] - a[1]) * F / m));
        default: return F;
    }
}

double alphaAt(const ColorTableSettings& settings, const Place& p) {
    const bool alphaGiven = settings.alphaMode > 0;
    if (!alphaGiven && hasDefaultAlphaRamp(settings.table)) return rnd(32767.5 * p.s) + 16383;
    // Here modifier 3 is the starting alpha and the given alpha values are not used; their
    // presence only switches this ramp on.
    if (alphaGiven && isWhiteToColour(settings.table) && settings.modifierCount >= 3) {
        double S;
        if (settings.modifierCount >= 4) {
            S = c01(settings.modifier[3]) - c01(settings.modifier[2]);
        } else if (settings.table == ColorTableId::WhiteRed) {
            // Without modifier 4 the red table climbs to full alpha, while the others reuse the
            // slope of their colour level, modifier 2 minus modifier 1.
            S = 1 - c01(settings.modifier[2]);
        } else {
            double a0;
            whiteRamp(settings, &a0, &S);
        }
        return chan(rnd(p.s * S * F) + std::floor(c01(settings.modifier[2]) * F));
    }
    return alphaByMode(settings.alphaMode, settings.alpha, p.i, p.m, p.d <= 0.5, p.m / 2);
}

// Only the needle is lowered, so the haystack must already be lower case for the search to ignore
// case.
bool containsNoCase(const std::string& haystack, const char* needle) {
    std::string n(needle);
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return haystack.find(n) != std::string::npos;
}

}  // namespace

bool findComputedColorTable(const char* name, ColorTableId* table) {
    std::string lower(name ? name : "");
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto has = [&](const char* word) { return containsNoCase(lower, word); };
    auto shade = [&](ColorTableId plain, ColorTableId dark, ColorTableId light) {
        return has("Dark") ? dark : (has("Light") ? light : plain);
    };
    // Longer names must be tested before the names they contain: WhiteBlack would otherwise match
    // White or Black. When nothing matches, *table is left as it was.
    if (has("RedGrayBlue") || has("RedGreyBlue"))
        *table = shade(ColorTableId::RedGrayBlue, ColorTableId::RedGrayBlueDark, ColorTableId::RedGrayBlueLight);
    else if (has("RedGreenBlue"))
        *table = shade(ColorTableId::RedGreenBlue, ColorTableId::RedGreenBlueDark, ColorTableId::RedGreenBlueLight);
    else if (has("BlueBlackRedPow"))
        *table = ColorTableId::BlueBlackRedPow;
    else if (has("GrayBlueGreenRed"))
        *table = has("Black") ? ColorTableId::GrayBlueGreenRedBlack : ColorTableId::GrayBlueGreenRed;
    else if (has("GrayBlueYellowRedBlack"))
        *table = ColorTableId::GrayBlueYellowRedBlack;
    else if (has("WhiteRed"))
        *table = ColorTableId::WhiteRed;
    else if (has("WhiteGreen"))
        *table = ColorTableId::WhiteGreen;
    else if (has("WhiteBlue"))
        *table = ColorTableId::WhiteBlue;
    else if (has("WhiteBlack"))
        *table = ColorTableId::WhiteBlack;
    else if (has("Solid"))
        *table = ColorTableId::Solid;
    else if (has("White"))
        *table = ColorTableId::White;
    else if (has("Black"))
        *table = ColorTableId::Black;
    else if (has("Test"))
        *table = ColorTableId::Test;
    else
        return false;
    return true;
}

ComputedColor getComputedColor(const ColorTableSettings& settings, double position, int64_t rows, bool reverse) {
    // Positions beyond the ends (a fold whose parts do not divide the rows
    // evenly, a lookup past the table) take the nearest end's colour.
    double d = std::isnan(position) ? 0.0 : limited(position, 0.0, 1.0);
    if (reverse) d = 1 - d;
    Place p;
    p.d = d;
    p.m = rows > 1 ? double(rows - 1) : 1.0;
    p.i = rnd(p.m * d);
    p.s = p.i / p.m;
    const Rgb c = colourAt(settings, p);
    ComputedColor out;
    out.red = static_cast<uint16_t>(chan(c.r));
    out.green = static_cast<uint16_t>(chan(c.g));
    out.blue = static_cast<uint16_t>(chan(c.b));
    // alphaAt can return -1, as when a line from 0.85 to 0 floors its start to 55704 and rounds
    // its drop to 55705. Converting a negative double to uint16_t is undefined, so chan comes
    // first.
    out.alpha = static_cast<uint16_t>(chan(alphaAt(settings, p)));
    out.index = static_cast<int64_t>(p.i);
    return out;
}

void getComputedColorTable(const ColorTableSettings& settings, int64_t n, double peak, bool reverse, int columns,
                           uint16_t* table) {
    auto put = [&](int64_t k, const ComputedColor& c) {
        table[k] = c.red;
        table[n + k] = c.green;
        table[2 * n + k] = c.blue;
        if (columns > 3) table[3 * n + k] = c.alpha;
    };
    // A part of one row (or none) has no span; its rows sit at position 0.
    auto at = [](double offset, int64_t partRows) {
        return partRows > 1 ? offset / double(partRows - 1) : 0.0;
    };
    // Negated so that a NaN peak also gives the unfolded table.
    if (!(peak > 0 && peak < 1)) {
        for (int64_t k = 0; k < n; ++k) put(k, getComputedColor(settings, at(double(k), n), n, reverse));
        return;
    }
    // split keeps its fraction, so the second part may start off a row. For n = 5 and peak 0.5, n1
    // and n2 are 2; rows 0 and 1 sit at 0 and 1, and rows 2 to 4 at -0.5, 0.5 and 1.5, which are
    // limited to 0, 0.5 and 1 and then read in the opposite direction.
    const double split = double(n) * peak;
    const int64_t n1 = static_cast<int64_t>(std::floor(split));
    const int64_t n2 = static_cast<int64_t>(std::floor((1 - peak) * double(n)));
    for (int64_t k = 0; k < n && k < n1; ++k) put(k, getComputedColor(settings, at(double(k), n1), n1, reverse));
    for (int64_t k = std::max<int64_t>(n1, 0); k < n; ++k)
        put(k, getComputedColor(settings, at(double(k) - split, n2), n2, !reverse));
}

uint16_t getBuiltinColorTableAlpha(int alphaMode, const double alpha[3], int64_t k, int64_t n) {
    // Slopes are per row over n - 1 steps; a single row keeps the start value.
    const double m = n > 1 ? double(n - 1) : 1.0;
    // The half is chosen by row count but the midpoint by steps: with n = 4, rows 0 and 1 are in
    // the first half, the midpoint is 1.5, and row 2 is already a third of the way from a2 to a3.
    const bool firstHalf = 2 * k < n;
    return static_cast<uint16_t>(chan(alphaByMode(alphaMode, alpha, double(k), m, firstHalf, m / 2)));
}

}  // namespace orvo
