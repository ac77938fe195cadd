// Orvo_ColorTable: colour tables for image plots as unsigned 16-bit waves of
// red, green, blue (and alpha) columns, and single colours looked up in
// them. Seventeen tables are computed here (stats/color_tables.h); any other
// name the host knows is one of its built-in tables.
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "records/Orvo_ColorTable.h"   // Orvo_ColorTableParams, written from kTemplate
#include "stats/color_tables.h"
#include "stats/data_utils.h"

using namespace orvo;

namespace {

constexpr const char kAlertTitle[] = "Orvo_ColorTable Warning. ";
constexpr int kTableType = NT_I16 | NT_UNSIGNED;

// What every path of the operation reads from the flags.
struct ColorTableRequest {
    ColorTableSettings settings;
    bool reverse = false;
    bool withAlpha = false;
    int64_t rows = 201;
    double peak = 1;
    bool wantTable = false;
    bool byPosition = false;   // /RGB
    bool byRow = false;        // /RGBI
};

// /A: alpha values limited to 0..1; absent (and NaN) ones are 1. /M: raw
// modifiers, absent ones 1. Each count is the position of the last value given.
void readAlphaAndModifiers(const Orvo_ColorTableParams* p, ColorTableSettings& settings) {
    const double alphas[3] = {p->alpha, p->alpha2, p->alpha3};
    if (p->AFlagEncountered) {
        settings.alphaMode = -1;
        for (int k = 0; k < 3; ++k) {
            if (!p->AFlagParamsSet[k]) continue;
            settings.alphaMode = k + 1;
            const double a = alphas[k];
            settings.alpha[k] = std::isnan(a) ? 1.0 : (a < 0 ? 0.0 : (a > 1 ? 1.0 : a));
        }
    }
    const double modifiers[4] = {p->modifier, p->modifier2, p->modifier3, p->modifier4};
    if (p->MFlagEncountered) {
        for (int k = 0; k < 4; ++k) {
            if (!p->MFlagParamsSet[k]) continue;
            settings.modifierCount = k + 1;
            settings.modifier[k] = modifiers[k];
        }
    }
}

// Row count of a computed table: /N (default 201, NaN too) limited to
// 11..1001; with /P an odd count loses a row so the fold is even.
int64_t readRowCount(const Orvo_ColorTableParams* p) {
    double n = numberOr(p->NFlagEncountered, p->NFlagParamsSet[0], p->numRows, 201);
    if (std::isnan(n)) n = 201;
    n = std::trunc(n);
    if (n < 12) n = 11;
    if (n > 1001) n = 1001;
    int64_t rows = static_cast<int64_t>(n);
    if (isGiven(p->PFlagEncountered, p->PFlagParamsSet[0]) && rows % 2 == 1) --rows;
    return rows;
}

double readPeak(const Orvo_ColorTableParams* p) {
    double peak = numberOr(p->PFlagEncountered, p->PFlagParamsSet[0], p->peakLocation, 1.0);
    if (peak > 1) {
        notice("Orvo_ColorTable: Value of %.1f passed using /P flag is > 1.0. Must be between 0.0 and 1.0\r", peak);
        peak = 1;
    } else if (peak < 0) {
        notice("Orvo_ColorTable: Value of %.1f passed using /P flag is < 0.0. Must be between 0.0 and 1.0\r", peak);
    }
    return peak;
}

// /RGB={x [, lo, hi]}: the position in the table, x itself or x placed
// between lo and hi. A minimum without a maximum has no position: false.
bool readRgbPosition(const Orvo_ColorTableParams* p, double* position) {
    const double x = p->RGBFlagParamsSet[0] ? p->RGBindex : 0.0;
    const bool lo = p->RGBFlagParamsSet[1] != 0, hi = p->RGBFlagParamsSet[2] != 0;
    if (lo && !hi) {
        alert(kAlertTitle, "Must pass maxIndex if passing minIndex using /RBG={index, minIndex, maxIndex} flag.");
        return false;
    }
    if (lo && hi) {
        const double mn = std::min(x, p->RGBminIndex), mx = std::max(x, p->RGBmaxIndex);
        *position = (x - mn) / (mx - mn - 1);
    } else {
        *position = x;
    }
    return true;
}

int makeTable(const Orvo_ColorTableParams* p, const ColorTableRequest& rq, int64_t rows, DestWave& dest,
              uint16_t** data) {
    DestContext dests;
    resolveDest(dests, p->DESTFlagEncountered, p->CTdest, p->DESTFlagParamsSet[0], "M_colors", dest);
    const bool free = switchNonZero(p->FREEFlagEncountered, p->FREEFlagParamsSet[0], p->makeFREE);
    if (int err = makeDestWave(dest, free ? kDestFree : kDestReplace, rows, rq.withAlpha ? 4 : 3, 0, 0, kTableType))
        return err;
    return getWaveData(dest.wave, data);
}

int setColorVars(double r, double g, double b, double a, double index, double rows) {
    return setNumVars({{"V_R", r}, {"V_G", g}, {"V_B", b}, {"V_A", a}, {"V_Index", index}, {"V_Rows", rows}});
}

// The computed path: the table chosen by name, written and looked up.
int doComputedPath(const Orvo_ColorTableParams* p, ColorTableRequest& rq, const char* name) {
    const bool list = p->LISTFlagEncountered != 0;
    if (!list && std::strlen(name) <= 2) {
        alert(kAlertTitle, "Unrecognized color table name passed by /N flag (< 3 characters)");
        return 0;
    }
    if (!findComputedColorTable(name, &rq.settings.table)) {
        if (!list) {
            alert(kAlertTitle, "Unrecognized color table name passed by /N flag");
            return 0;
        }
        rq.settings.table = ColorTableId::RedGrayBlue;
    }
    const int64_t n = rq.rows;
    DestWave dest;
    if (rq.wantTable) {
        uint16_t* table = nullptr;
        if (int err = makeTable(p, rq, n, dest, &table)) return err;
        getComputedColorTable(rq.settings, n, rq.peak, rq.reverse, rq.withAlpha ? 4 : 3, table);
    }
    if (rq.byPosition || rq.byRow) {
        ComputedColor c;
        if (rq.byPosition) {
            double position = 0;
            if (!readRgbPosition(p, &position)) return finishDest(dest);
            // Looked up over n - 1 rows, so the reported index runs 0..n-2.
            c = getComputedColor(rq.settings, position, n - 1, rq.reverse);
        } else {
            const double r = std::isnan(p->RGBrow) ? 0.0 : std::min(std::max(p->RGBrow, 0.0), double(n - 1));
            c = getComputedColor(rq.settings, r / double(n - 1), n, rq.reverse);
        }
        if (int err = setColorVars(reportedColorChannel(c.red), reportedColorChannel(c.green),
                                   reportedColorChannel(c.blue), reportedColorChannel(c.alpha), double(c.index),
                                   double(n))) {
            finishDest(dest);
            return err;
        }
    }
    return finishDest(dest);
}

// The built-in path: a host table, reversed, given alpha and mirrored on
// request. A written table mirrored by /P=0.5 is 2n rows, row n + k a copy of
// row n - 1 - k, and lookups then work on those 2n rows; without a written
// table there is nothing mirrored and lookups see the host's n colours.
int doBuiltinPath(const Orvo_ColorTableParams* p, ColorTableRequest& rq, IgorColorTableHandle ict) {
    if (!(rq.peak == 1 || rq.peak == 0.5)) {
        alert(kAlertTitle, "Value passed by /P = flag must equal 1 or 0.5 when using a Igopr built-in color table.");
        return 0;
    }
    char tableName[MAX_OBJ_NAME + 1] = {};
    int colors = 0;
    if (int err = GetIgorColorTableInfo(ict, tableName, &colors)) return err;
    if (colors <= 0) {
        notice("Orvo_ColorTable: the built-in color table %s has no colors\r", tableName);
        return WAVE_HAS_NO_POINTS;
    }
    std::vector<IgorColorSpec> cs(static_cast<size_t>(colors));
    if (int err = GetIgorColorTableValues(ict, 0, colors - 1, 0, cs.data())) return err;
    const int64_t n = colors;
    const bool mirrored = rq.peak == 0.5 && rq.wantTable;
    const int64_t rows = mirrored ? 2 * n : n;
    // The host colour behind row `row` of the (possibly mirrored) table.
    auto colourOfRow = [&](int64_t row) -> const IgorColorSpec& {
        return cs[size_t(row < n ? row : 2 * n - 1 - row)];
    };

    DestWave dest;
    if (rq.wantTable) {
        uint16_t* t = nullptr;
        if (int err = makeTable(p, rq, rows, dest, &t)) return err;
        const int columns = rq.withAlpha ? 4 : 3;
        for (int64_t k = 0; k < n; ++k) {
            const IgorColorSpec& c = cs[size_t(k)];
            const int64_t row = rq.reverse ? n - 1 - k : k;
            t[row] = c.rgb.red;
            t[rows + row] = c.rgb.green;
            t[2 * rows + row] = c.rgb.blue;
        }
        if (rq.withAlpha)
            for (int64_t k = 0; k < n; ++k)
                t[3 * rows + k] = getBuiltinColorTableAlpha(rq.settings.alphaMode, rq.settings.alpha, k, n);
        if (mirrored)
            for (int col = 0; col < columns; ++col)
                for (int64_t k = 0; k < n; ++k) t[col * rows + n + k] = t[col * rows + n - 1 - k];
    }
    if (rq.byPosition || rq.byRow) {
        int64_t row;
        if (rq.byPosition) {
            double x = 0;
            if (!readRgbPosition(p, &x)) return finishDest(dest);
            if (!std::isfinite(x)) x = 0;
            x = std::min(std::max(x, 0.0), 1.0);
            row = static_cast<int64_t>(std::floor(double(rows - 1) * x));
            if (rq.reverse) row = rows - 1 - row;
        } else {
            const double r = std::isnan(p->RGBrow) ? 0.0 : std::trunc(p->RGBrow);
            row = static_cast<int64_t>(std::min(std::max(r, 0.0), double(rows - 1)));
        }
        const IgorColorSpec& c = colourOfRow(row);
        if (int err = setColorVars(c.rgb.red, c.rgb.green, c.rgb.blue, kFullScale, double(row), double(rows))) {
            finishDest(dest);
            return err;
        }
    }
    return finishDest(dest);
}

}  // namespace

int ExecuteOrvo_ColorTable(Orvo_ColorTableParams* p) {
    // The list of computed tables; /RGB and /RGBI exclude each other.
    const bool list = p->LISTFlagEncountered != 0;
    if (list) {
        if (int err = setStrVars({{"S_ColorTableList", kComputedColorTableList}})) return err;
    }
    if (p->RGBFlagEncountered && p->RGBIFlagEncountered) {
        alert(kAlertTitle, "Cannot use the /RGB flag together with the /RGBi flag.");
        return 0;
    }

    // Alpha, modifiers, rows, peak location.
    ColorTableRequest rq;
    readAlphaAndModifiers(p, rq.settings);
    rq.withAlpha = p->AFlagEncountered != 0;
    rq.reverse = switchNonZero(p->RFlagEncountered, p->RFlagParamsSet[0], p->reverseCT);
    rq.rows = readRowCount(p);
    rq.peak = readPeak(p);
    rq.wantTable = p->DESTFlagEncountered != 0;
    rq.byPosition = p->RGBFlagEncountered != 0;
    rq.byRow = isGiven(p->RGBIFlagEncountered, p->RGBIFlagParamsSet[0]);

    // The name: a built-in table of the host, else a computed one. With
    // /LIST a missing or empty name is no error.
    if (!p->CTNameStrEncountered) {
        if (!list)
            alert(kAlertTitle,
                  "Must pass a string as the main parameter to select a color table: Orvo_ColorTable [flags] "
                  "ColorTableNameString.");
        return 0;
    }
    char name[MAX_OBJ_NAME + 1] = {};
    const bool noText = !p->CTNameStr || WMGetHandleSize(p->CTNameStr) == 0;
    if (noText && !list) {
        alert(kAlertTitle, "Null string passed for Color table name: Orvo_ColorTable [flags] NULL String");
        return 0;
    }
    if (!noText) {
        if (int err = getStringParam(p->CTNameStr, name)) return err;
    }
    IgorColorTableHandle ict = nullptr;
    if (name[0] && GetNamedIgorColorTableHandle(name, &ict) == 0 && ict) return doBuiltinPath(p, rq, ict);
    return doComputedPath(p, rq, name);
}

int RegisterOrvo_ColorTable() {
    static const char kTemplate[] =
    "Orvo_ColorTable "
    "/LIST "
    "/R[=number:reverseCT] "
    "/N=number:numRows "
    "/A={number:alpha [, number:alpha2, number:alpha3 ] } "
    "/M={number:modifier [, number:modifier2, number:modifier3, number:modifier4 ] } "
    "/FREE [=number:makeFREE] "
    "/DEST[=DataFolderAndName:{ CTdest,real } ] "
    "/RGB={number:RGBindex [, number:RGBminIndex, number:RGBmaxIndex ] } "
    "/RGBI=number:RGBrow "
    "/P=number:peakLocation [string:CTNameStr]";
    return RegisterOperation(kTemplate, kOperationVars_ColorTable.numVars, kOperationVars_ColorTable.strVars,
                             static_cast<int>(sizeof(Orvo_ColorTableParams)),
                             orvo::executeEntry<Orvo_ColorTableParams, ExecuteOrvo_ColorTable>(), 0);
}
