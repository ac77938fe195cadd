// PlotLines and PlotImage: pictures of waves through PLplot's cairo output
// (PNG, SVG or PDF, from the file's extension).
//
//   PlotLines [/O] [/T=title] [/X=label] [/Y=label] [/W={width, height}] wave [, wave...], fileStr
//   PlotImage [/O] [/T=title] [/X=label] [/Y=label] [/Z=label] [/W={width, height}]
//             [/CT=tableName | /CTW=tableWave] [/R={zlo, zhi}] [/XE=edges] [/YE=edges] wave, fileStr
//
// PlotLines draws every column of every wave (1-D or 2-D, real) against its
// x values (offset + i·delta), each in a colour of its own, with a legend
// of the wave names (and column labels, else numbers) when there is more
// than one line.
// NaN breaks a line. PlotImage draws a 2-D real wave as an image, rows along
// x and columns along y, each element a cell; the cell edges come from the
// row and column scaling (centres offset + i·delta) or from edge waves of
// rows + 1 and columns + 1 values (first column; what Orvo_ImageEdges
// makes), so irregular axes are drawn as they are. Colours: a built-in
// table by name (Grays unless given) or a table wave of n rows × 3 or more
// columns of red, green, blue 0..65535 (what Orvo_ColorTable makes); the
// value v takes colour floor((v - zlo)/(zhi - zlo)·n), limited to 0..n-1,
// with zlo, zhi the finite extremes unless /R gives them; NaN cells stay
// the background's white. A colour bar stands right of the image.
//
// Titles default to the wave names, axis labels to the units (x units of
// the first wave; its data units on y for lines; column units on y and data
// units on the colour bar for images). Both set V_left, V_right, V_top,
// V_bottom (the plot frame in pixels of a PNG, origin top left) and V_xmin,
// V_xmax, V_ymin, V_ymax (the axis ranges drawn), so that a point of the
// plot can be found in the picture.
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/file_args.h"
#include "host/file_commands.h"

namespace orvo::host {

namespace {

// The viewport in normalised page coordinates.
constexpr double kLeft = 0.12, kRight = 0.95, kBottom = 0.12, kTop = 0.90, kImageRight = 0.80;

struct PlotOptions {
    bool overwrite = false;
    std::string title, xLabel, yLabel, zLabel;
    bool titleSet = false, xSet = false, ySet = false, zSet = false;
    double width = 800, height = 600;
    // images
    std::string table = "Grays";
    Wave* tableWave = nullptr;
    bool rangeSet = false;
    double zlo = 0, zhi = 0;
    Wave* xEdges = nullptr;
    Wave* yEdges = nullptr;
};

int readOptions(FileArgs& a, PlotOptions& o, bool image) {
    std::string fl;
    while (a.flag(fl)) {
        auto text = [&](std::string& s, bool& set) {
            set = true;
            return a.needAssign(fl) || a.string(s, true);
        };
        if (equalNoCase(fl, "O")) o.overwrite = true;
        else if (equalNoCase(fl, "T")) { if (text(o.title, o.titleSet)) return a.f.code; }
        else if (equalNoCase(fl, "X")) { if (text(o.xLabel, o.xSet)) return a.f.code; }
        else if (equalNoCase(fl, "Y")) { if (text(o.yLabel, o.ySet)) return a.f.code; }
        else if (image && equalNoCase(fl, "Z")) { if (text(o.zLabel, o.zSet)) return a.f.code; }
        else if (equalNoCase(fl, "W")) {
            if (a.needAssign(fl) || a.numberPair(o.width, o.height)) return a.f.code;
            if (!(o.width >= 100 && o.width <= 10000 && o.height >= 100 && o.height <= 10000))
                return a.fail(NUMBER_OUT_OF_RANGE, "/W sizes must be 100 to 10000 pixels");
        } else if (image && equalNoCase(fl, "CT")) {
            if (a.needAssign(fl) || a.string(o.table, true)) return a.f.code;
            if (!findColorTable(o.table)) return a.fail(HOST_UNKNOWN_NAME, "no colour table named '" + o.table + "'");
        } else if (image && equalNoCase(fl, "CTW")) {
            if (a.needAssign(fl) || a.wave(o.tableWave)) return a.f.code;
        } else if (image && equalNoCase(fl, "R")) {
            if (a.needAssign(fl) || a.numberPair(o.zlo, o.zhi)) return a.f.code;
            if (!(o.zlo < o.zhi) || !std::isfinite(o.zlo) || !std::isfinite(o.zhi))
                return a.fail(NUMBER_OUT_OF_RANGE, "/R={lo, hi} needs finite lo < hi");
            o.rangeSet = true;
        } else if (image && equalNoCase(fl, "XE")) {
            if (a.needAssign(fl) || a.wave(o.xEdges)) return a.f.code;
        } else if (image && equalNoCase(fl, "YE")) {
            if (a.needAssign(fl) || a.wave(o.yEdges)) return a.f.code;
        } else return a.unknownFlag(fl);
    }
    return 0;
}

bool isRealNumeric(const Wave& w) { return w.type != TEXT_WAVE_TYPE && !(w.type & NT_CMPLX); }

std::string withUnits(const std::string& what, const std::string& units) {
    if (units.empty()) return what;
    return what.empty() ? units : what + " (" + units + ")";
}

// One PLplot stream writing one file; ended (and the file closed) by finish().
class Plot {
public:
    Plot(const std::string& device, const std::string& file, double w, double h) {
        plgstrm(&previous_);
        plmkstrm(&stream_);
        plsdev(device.c_str());
        plsfnam(file.c_str());
        plspage(0, 0, static_cast<PLINT>(w), static_cast<PLINT>(h), 0, 0);
        plscolbg(255, 255, 255);
        plscol0(1, 0, 0, 0);   // axes and text black
        plsetopt("verbose", "0");
        plinit();
        pladv(0);
        plschr(0, 0.9);
        open_ = true;
    }
    ~Plot() { finish(); }
    void finish() {
        if (!open_) return;
        plend1();
        plsstrm(previous_);
        open_ = false;
    }

private:
    PLINT previous_ = 0, stream_ = 0;
    bool open_ = false;
};

int deviceFor(FileArgs& a, const std::string& file, std::string& device) {
    std::string ext = lowerExtension(file);
    if (ext == "png") device = "pngcairo";
    else if (ext == "svg") device = "svgcairo";
    else if (ext == "pdf") device = "pdfcairo";
    else return a.fail(HOST_BAD_ARGUMENT, "cannot tell the picture format of " + quoted(file) + " (use .png, .svg or .pdf)");
    return 0;
}

void setFrameVariables(HostState& hs, const PlotOptions& o, double right, double x0, double x1, double y0, double y1) {
    setNumVariable(hs.current, "V_left", kLeft * o.width);
    setNumVariable(hs.current, "V_right", right * o.width);
    setNumVariable(hs.current, "V_top", (1 - kTop) * o.height);
    setNumVariable(hs.current, "V_bottom", (1 - kBottom) * o.height);
    setNumVariable(hs.current, "V_xmin", x0);
    setNumVariable(hs.current, "V_xmax", x1);
    setNumVariable(hs.current, "V_ymin", y0);
    setNumVariable(hs.current, "V_ymax", y1);
}

// Widens an empty or degenerate range so that an axis can be drawn; a
// range narrower than 2% of its values' size (rounding noise around one
// value) is widened to that, so the axis shows a flat line, not the noise.
void padRange(double& lo, double& hi, double margin) {
    if (!(lo <= hi)) lo = 0, hi = 1;
    double least = 0.02 * std::max(std::fabs(lo), std::fabs(hi));
    if (lo != hi && hi - lo < least) {
        double mid = (lo + hi) / 2;
        lo = mid - least / 2, hi = mid + least / 2;
    }
    if (lo == hi) {
        double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= d, hi += d;
    } else {
        double d = (hi - lo) * margin;
        lo -= d, hi += d;
    }
}

int drawAndCommit(FileArgs& a, const std::string& file, const PlotOptions& o, const std::string& device,
                  void (*draw)(const void*), const void* ctx) {
    OutputFile out;
    std::string err;
    if (int rc = out.open(file, o.overwrite, err)) return a.fail(rc, err);
    {
        Plot plot(device, out.tempPath(), o.width, o.height);
        draw(ctx);
        plot.finish();
    }
    // cairo reports no write failure through PLplot: a picture that did not
    // reach the disk is empty or cut short.
    FILE* check = std::fopen(out.tempPath().c_str(), "rb");
    long size = -1;
    if (check) {
        std::fseek(check, 0, SEEK_END);
        size = std::ftell(check);
        std::fclose(check);
    }
    if (size <= 0) return a.fail(HOST_FILE_NOT_WRITABLE, "cannot write " + quoted(file) + ": the picture is empty (is the disk full?)");
    if (int rc = out.commit(err)) return a.fail(rc, err);
    return 0;
}

// ---- lines ---------------------------------------------------------------------------

struct LinesCtx {
    const std::vector<Wave*>* waves;
    const PlotOptions* o;
    double x0, x1, y0, y1;
};

const int kLineColours[][3] = {{31, 119, 180}, {214, 39, 40}, {44, 160, 44}, {255, 127, 14},
                               {148, 103, 189}, {140, 86, 75}, {227, 119, 194}, {127, 127, 127}};

void drawLines(const void* p) {
    const LinesCtx& c = *static_cast<const LinesCtx*>(p);
    const PlotOptions& o = *c.o;
    plvpor(kLeft, kRight, kBottom, kTop);
    plwind(c.x0, c.x1, c.y0, c.y1);
    plcol0(1);
    plbox("bcnst", 0, 0, "bcnstv", 0, 0);
    pllab(o.xLabel.c_str(), o.yLabel.c_str(), o.title.c_str());
    std::vector<std::string> names;
    int line = 0;
    for (Wave* w : *c.waves) {
        CountInt rows = w->dims[0], cols = w->dims[1] > 0 ? w->dims[1] : 1;
        for (CountInt col = 0; col < cols; ++col, ++line) {
            const int* rgb = kLineColours[line % 8];
            plscol0(2 + line % 8, rgb[0], rgb[1], rgb[2]);
            plcol0(2 + line % 8);
            plwidth(1.5);
            std::vector<PLFLT> xs, ys;
            auto flush = [&]() {
                if (xs.size() > 1) plline(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
                else if (xs.size() == 1) plpoin(1, xs.data(), ys.data(), 17);   // a point between NaNs
                xs.clear();
                ys.clear();
            };
            for (CountInt i = 0; i < rows; ++i) {
                double v = readReal(*w, col * rows + i);
                if (!std::isfinite(v)) {
                    flush();
                    continue;
                }
                xs.push_back(w->offset[0] + static_cast<double>(i) * w->delta[0]);
                ys.push_back(v);
            }
            flush();
            const auto& labels = w->labels[1];
            std::string label = static_cast<size_t>(col) < labels.size() ? labels[static_cast<size_t>(col)] : "";
            names.push_back(cols == 1 ? w->name : w->name + " " + (label.empty() ? std::to_string(col) : label));
        }
    }
    if (line > 1) {
        int n = line;
        std::vector<PLINT> opts(n, PL_LEGEND_LINE), colours(n), styles(n, 1), textColours(n, 1);
        std::vector<PLFLT> widths(n, 1.5);
        std::vector<const char*> texts(n);
        for (int i = 0; i < n; ++i) colours[i] = 2 + i % 8, texts[i] = names[i].c_str();
        PLFLT lw, lh;
        pllegend(&lw, &lh, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX, PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE,
                 0.02, 0.02, 0.08, 0, 1, 1, 0, 0, n, opts.data(), 1.0, 0.8, 1.6, 0.0, textColours.data(), texts.data(),
                 nullptr, nullptr, nullptr, nullptr, colours.data(), styles.data(), widths.data(), nullptr, nullptr,
                 nullptr, nullptr);
    }
}

// ---- image ---------------------------------------------------------------------------

struct ImageCtx {
    const Wave* w;
    const PlotOptions* o;
    std::vector<double> xe, ye;     // rows + 1, columns + 1 edges, increasing or decreasing
    double zlo, zhi;
    std::vector<PLINT> r, g, b;
};

void drawImage(const void* p) {
    const ImageCtx& c = *static_cast<const ImageCtx*>(p);
    const PlotOptions& o = *c.o;
    const Wave& w = *c.w;
    CountInt rows = w.dims[0], cols = w.dims[1];
    int n = static_cast<int>(c.r.size());
    plscmap1n(n);
    plscmap1(c.r.data(), c.g.data(), c.b.data(), n);
    double x0 = std::min(c.xe.front(), c.xe.back()), x1 = std::max(c.xe.front(), c.xe.back());
    double y0 = std::min(c.ye.front(), c.ye.back()), y1 = std::max(c.ye.front(), c.ye.back());
    plvpor(kLeft, kImageRight, kBottom, kTop);
    plwind(x0, x1, y0, y1);
    // Every cell a filled rectangle of its colour: exact edges, no smoothing.
    const double span = c.zhi - c.zlo;
    for (CountInt j = 0; j < cols; ++j)
        for (CountInt i = 0; i < rows; ++i) {
            double v = readReal(w, j * rows + i);
            if (!std::isfinite(v)) continue;
            int k = static_cast<int>(std::floor((v - c.zlo) / span * n));
            k = std::clamp(k, 0, n - 1);
            plcol1(n > 1 ? static_cast<double>(k) / (n - 1) : 0);
            PLFLT xs[4] = {c.xe[i], c.xe[i + 1], c.xe[i + 1], c.xe[i]};
            PLFLT ys[4] = {c.ye[j], c.ye[j], c.ye[j + 1], c.ye[j + 1]};
            plfill(4, xs, ys);
        }
    plcol0(1);
    plbox("bcnst", 0, 0, "bcnstv", 0, 0);
    pllab(o.xLabel.c_str(), o.yLabel.c_str(), o.title.c_str());
    // The colour bar, right of the image.
    PLFLT bw, bh;
    PLINT labelOpts[] = {PL_COLORBAR_LABEL_RIGHT};
    const char* labels[] = {o.zLabel.c_str()};
    const char* axisOpts[] = {"bcvtm"};
    PLFLT ticks[] = {0};
    PLINT subTicks[] = {0};
    std::vector<PLFLT> levels(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) levels[static_cast<size_t>(k)] = c.zlo + span * k / n;
    const PLFLT* values[] = {levels.data()};
    PLINT nValues[] = {n + 1};
    plvpor(kImageRight + 0.03, kImageRight + 0.06, kBottom, kTop);
    plwind(0, 1, c.zlo, c.zhi);
    plcolorbar(&bw, &bh, PL_COLORBAR_SHADE | PL_COLORBAR_LABEL_RIGHT, PL_POSITION_VIEWPORT | PL_POSITION_LEFT | PL_POSITION_INSIDE,
               0, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1, labelOpts, labels, 1, axisOpts, ticks, subTicks, nValues, values);
}

// Edges from an edge wave (first column), or from the scaling.
int edgesFor(FileArgs& a, const Wave& w, int dim, const Wave* edges, std::vector<double>& out) {
    CountInt n = w.dims[dim];
    out.resize(static_cast<size_t>(n) + 1);
    if (!edges) {
        for (CountInt i = 0; i <= n; ++i) out[static_cast<size_t>(i)] = w.offset[dim] + (static_cast<double>(i) - 0.5) * w.delta[dim];
        return 0;
    }
    if (!isRealNumeric(*edges) || edges->dims[0] != n + 1)
        return a.fail(HOST_BAD_DIMENSIONS, "edge wave '" + edges->name + "' must hold " + std::to_string(n + 1) +
                                                " real values (one more than the image's " + (dim ? "columns" : "rows") + ")");
    for (CountInt i = 0; i <= n; ++i) {
        out[static_cast<size_t>(i)] = readReal(*edges, i);
        if (!std::isfinite(out[static_cast<size_t>(i)])) return a.fail(NUMBER_OUT_OF_RANGE, "edge wave '" + edges->name + "' holds a value that is not finite");
    }
    bool up = out.back() > out.front();
    for (CountInt i = 0; i < n; ++i)
        if ((out[static_cast<size_t>(i) + 1] > out[static_cast<size_t>(i)]) != up)
            return a.fail(HOST_BAD_ARGUMENT, "edge wave '" + edges->name + "' must rise or fall throughout");
    return 0;
}

}  // namespace

// In a LeakSanitizer build, the font sets fontconfig keeps for the life of
// the process (cairo reaches it whenever a picture draws text) are not
// leaks of ours; every program that links the host gets this list.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int cmdPlotLines(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "PlotLines"};
    PlotOptions o;
    if (readOptions(a, o, false)) return f.code;
    std::vector<Wave*> waves;
    std::string file;
    for (;;) {
        // The last argument is the file name (a string); the others name waves.
        size_t start = sc.pos;
        sc.skip();
        if (sc.raw() == '"' || (!waves.empty() && !isNameStart(sc.raw()) && sc.raw() != ':' && sc.raw() != '$')) {
            sc.pos = start;
            break;
        }
        std::string text;
        size_t before = sc.pos;
        if (a.path(text)) return f.code;
        Wave* w = resolveWavePath(hs, text);
        if (!w) {
            Variable* v = resolveVariablePath(hs, text);
            if (v && v->isString && !waves.empty()) {
                sc.pos = before;
                break;
            }
            return a.fail(NOWAV, "no wave named '" + text + "'");
        }
        waves.push_back(w);
        if (a.comma()) return f.code;
    }
    if (waves.empty()) return a.syntax("expected a wave to plot");
    if (a.string(file) || a.end()) return f.code;
    std::string device;
    if (deviceFor(a, file, device)) return f.code;
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (Wave* w : waves) {
        if (!isRealNumeric(*w)) return a.fail(HOST_WRONG_WAVE_TYPE, "wave '" + w->name + "' must be real and numeric");
        if (w->dims[2] > 0) return a.fail(HOST_BAD_DIMENSIONS, "wave '" + w->name + "' must be 1-D or 2-D (its columns are lines)");
        if (w->dims[0] < 1) return a.fail(WAVE_HAS_NO_POINTS, "wave '" + w->name + "' has no points");
        double ends[2] = {w->offset[0], w->offset[0] + static_cast<double>(w->dims[0] - 1) * w->delta[0]};
        x0 = std::min({x0, ends[0], ends[1]});
        x1 = std::max({x1, ends[0], ends[1]});
        for (CountInt k = 0, n = pointCount(*w); k < n; ++k) {
            double v = readReal(*w, k);
            if (std::isfinite(v)) y0 = std::min(y0, v), y1 = std::max(y1, v);
        }
    }
    if (!(y0 <= y1)) return a.fail(NUMBER_OUT_OF_RANGE, "the waves hold no finite value to plot");
    padRange(x0, x1, 0);
    padRange(y0, y1, 0.05);
    if (!o.titleSet) {
        for (size_t i = 0; i < waves.size(); ++i) o.title += (i ? ", " : "") + waves[i]->name;
    }
    if (!o.xSet) o.xLabel = withUnits("", waves[0]->units[0]);
    if (!o.ySet) o.yLabel = withUnits("", waves[0]->dataUnits);
    LinesCtx ctx{&waves, &o, x0, x1, y0, y1};
    if (drawAndCommit(a, file, o, device, drawLines, &ctx)) return f.code;
    setFrameVariables(hs, o, kRight, x0, x1, y0, y1);
    return 0;
}

int cmdPlotImage(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "PlotImage"};
    PlotOptions o;
    if (readOptions(a, o, true)) return f.code;
    Wave* w;
    std::string file;
    if (a.wave(w) || a.comma() || a.string(file) || a.end()) return f.code;
    std::string device;
    if (deviceFor(a, file, device)) return f.code;
    if (!isRealNumeric(*w)) return a.fail(HOST_WRONG_WAVE_TYPE, "wave '" + w->name + "' must be real and numeric");
    if (w->dims[0] < 1 || w->dims[1] < 1 || w->dims[2] > 0)
        return a.fail(HOST_BAD_DIMENSIONS, "wave '" + w->name + "' must be 2-D (rows along x, columns along y)");
    ImageCtx ctx;
    ctx.w = w;
    ctx.o = &o;
    if (edgesFor(a, *w, 0, o.xEdges, ctx.xe) || edgesFor(a, *w, 1, o.yEdges, ctx.ye)) return f.code;
    if (o.tableWave) {
        const Wave& t = *o.tableWave;
        if (!isRealNumeric(t) || t.dims[0] < 1 || t.dims[1] < 3 || t.dims[2] > 0)
            return a.fail(HOST_BAD_DIMENSIONS, "colour table wave '" + t.name + "' must be n rows x 3 (or 4) columns of red, green, blue");
        for (CountInt k = 0; k < t.dims[0]; ++k) {
            PLINT rgb[3];
            for (int c = 0; c < 3; ++c) {
                double v = readReal(t, c * t.dims[0] + k);
                rgb[c] = std::isfinite(v) ? static_cast<PLINT>(std::clamp(std::lround(v / 257.0), 0L, 255L)) : 0;
            }
            ctx.r.push_back(rgb[0]), ctx.g.push_back(rgb[1]), ctx.b.push_back(rgb[2]);
        }
    } else {
        const OrvoColorTableRec* t = *findColorTable(o.table);
        for (int k = 0; k < t->numColors; ++k) {
            ctx.r.push_back(static_cast<PLINT>(std::lround(t->rgb[k][0] / 257.0)));
            ctx.g.push_back(static_cast<PLINT>(std::lround(t->rgb[k][1] / 257.0)));
            ctx.b.push_back(static_cast<PLINT>(std::lround(t->rgb[k][2] / 257.0)));
        }
    }
    if (o.rangeSet) {
        ctx.zlo = o.zlo, ctx.zhi = o.zhi;
    } else {
        double lo = INFINITY, hi = -INFINITY;
        for (CountInt k = 0, n = pointCount(*w); k < n; ++k) {
            double v = readReal(*w, k);
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        }
        if (!(lo <= hi)) return a.fail(NUMBER_OUT_OF_RANGE, "wave '" + w->name + "' holds no finite value to plot");
        if (lo == hi) padRange(lo, hi, 0);
        ctx.zlo = lo, ctx.zhi = hi;
    }
    if (!o.titleSet) o.title = w->name;
    if (!o.xSet) o.xLabel = withUnits("", w->units[0]);
    if (!o.ySet) o.yLabel = withUnits("", w->units[1]);
    if (!o.zSet) o.zLabel = withUnits("", w->dataUnits);
    if (drawAndCommit(a, file, o, device, drawImage, &ctx)) return f.code;
    setFrameVariables(hs, o, kImageRight, std::min(ctx.xe.front(), ctx.xe.back()), std::max(ctx.xe.front(), ctx.xe.back()),
                      std::min(ctx.ye.front(), ctx.ye.back()), std::max(ctx.ye.front(), ctx.ye.back()));
    return 0;
}

}  // namespace orvo::host
