// PlotLines and PlotImage: the PNG decoded with libpng and checked pixel by
// pixel where the plot frame and the axis ranges the commands report put a
// known value: cell colours from table waves and built-in tables (checked
// against Python's colorsys), irregular cell edges, NaN cells, line colours,
// the frame itself; SVG and PDF output; bad input.
#include <png.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/files/files_fixture.h"

namespace orvo::test {
namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
        size_t k = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[k], rgb[k + 1], rgb[k + 2]};
    }
};

Picture readPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    image.format = PNG_FORMAT_RGB;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    png_color background{255, 255, 255};
    EXPECT_TRUE(png_image_finish_read(&image, &background, p.rgb.data(), 0, nullptr)) << path;
    return p;
}

class PlotTest : public FilesTest {
protected:
    // Pixel of a point of the plot, from the frame and ranges the command reported.
    std::pair<int, int> pixel(double x, double y) const {
        double px = var("V_left") + (x - var("V_xmin")) / (var("V_xmax") - var("V_xmin")) * (var("V_right") - var("V_left"));
        double py = var("V_bottom") - (y - var("V_ymin")) / (var("V_ymax") - var("V_ymin")) * (var("V_bottom") - var("V_top"));
        return {static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
    }
    static bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tol) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(a[c] - b[c]) > tol) return false;
        return true;
    }
    // Whether a pixel within `r` of (x, y) has colour c.
    static bool around(const Picture& p, std::pair<int, int> xy, const std::array<int, 3>& c, int r, int tol = 40) {
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (near(p.at(xy.first + dx, xy.second + dy), c, tol)) return true;
        return false;
    }
    // The frame: dark on the left edge a third of the way down, white just outside it.
    void expectFrame(const Picture& p) {
        int mid = static_cast<int>((2 * var("V_top") + var("V_bottom")) / 3);
        int left = static_cast<int>(std::lround(var("V_left")));
        EXPECT_TRUE(around(p, {left, mid}, {0, 0, 0}, 1, 140)) << "no frame line at x = " << left;
        EXPECT_EQ(p.at(left - 12, mid), (std::array<int, 3>{255, 255, 255}));
    }
};

TEST_F(PlotTest, ImageCellsTakeTheirTableColoursOnIrregularEdges) {
    // Table wave of 12 distinct colours; values 0..11 map to rows 0..11.
    ok("Make/O/W/U/N=(12, 3) ct = q == 0 ? p * 5000 : (q == 1 ? 60000 - p * 4000 : mod(p * 7919, 65536))\n"
       "Make/O/N=(4, 3) im = p + 4 * q\nim[1][1] = NaN\n"
       "Make/O xe = {0, 1, 3, 7, 15}\nMake/O ye = {100, 200, 400, 800}\n"
       "PlotImage/CTW=ct/XE=xe/YE=ye im, " + q("im.png"));
    Picture p = readPng(at("im.png"));
    EXPECT_EQ(p.width, 800);
    EXPECT_EQ(p.height, 600);
    EXPECT_EQ(var("V_xmin"), 0);
    EXPECT_EQ(var("V_xmax"), 15);
    std::vector<double> ct = values("ct"), xe = values("xe"), ye = values("ye");
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            auto xy = pixel((xe[i] + xe[i + 1]) / 2, (ye[j] + ye[j + 1]) / 2);
            int k = i + 4 * j;
            std::array<int, 3> want = {255, 255, 255};   // the NaN cell shows the background
            if (!(i == 1 && j == 1))
                for (int c = 0; c < 3; ++c) want[c] = static_cast<int>(std::lround(ct[c * 12 + k] / 257.0));
            EXPECT_TRUE(near(p.at(xy.first, xy.second), want, 1)) << "cell " << i << "," << j;
        }
    expectFrame(p);
}

TEST_F(PlotTest, BuiltInTablesColourTheExtremes) {
    ok("Make/O two = {{0, 1}, {0, 1}}\nSetScale/P x 10, 5, \"Hz\", two\nPlotImage/CT=\"Rainbow\" two, " + q("r.png"));
    Picture p = readPng(at("r.png"));
    auto ref = pythonValues("import colorsys\nfor t in (0.0, 1.0):\n"
                            "    print(*[round(round(65535 * c) / 257) for c in colorsys.hsv_to_rgb(270 * t / 360, 1, 1)])");
    ASSERT_EQ(ref.size(), 6u);
    auto lo = pixel(10, 0), hi = pixel(15, 0);
    EXPECT_TRUE(near(p.at(lo.first, lo.second), {int(ref[0]), int(ref[1]), int(ref[2])}, 1));
    EXPECT_TRUE(near(p.at(hi.first, hi.second), {int(ref[3]), int(ref[4]), int(ref[5])}, 1));
    EXPECT_EQ(var("V_xmin"), 7.5);   // cells centred on the x values
    EXPECT_EQ(var("V_xmax"), 17.5);
    // /R moves the colours: with 0..4, the value 1 takes colour floor(256/4) = 64 of Grays.
    ok("PlotImage/O/CT=\"Grays\"/R={0, 4} two, " + q("g.png"));
    Picture g = readPng(at("g.png"));
    auto px = pixel(15, 0);
    int grey = static_cast<int>(std::lround(std::lround(65535 * 64 / 255.0) / 257.0));
    EXPECT_TRUE(near(g.at(px.first, px.second), {grey, grey, grey}, 1)) << g.at(px.first, px.second)[0];
}

TEST_F(PlotTest, LinesRunThroughTheirPointsInTheirColours) {
    ok("Make/O/N=100 rising = p / 99\nSetScale/P x 0, 0.01, \"s\", rising\nSetScale d 0, 0, \"Pa\", rising\n"
       "Make/O/N=100 falling = -p / 99\nSetScale/P x 0, 0.01, \"s\", falling\nfalling[50] = NaN\n"
       "PlotLines rising, falling, " + q("l.png"));
    Picture p = readPng(at("l.png"));
    const std::array<int, 3> blue = {31, 119, 180}, red = {214, 39, 40};
    EXPECT_TRUE(around(p, pixel(0.25, 0.25 / 0.99), blue, 2));
    EXPECT_TRUE(around(p, pixel(0.75, 0.75 / 0.99), blue, 2));
    EXPECT_TRUE(around(p, pixel(0.25, -0.25 / 0.99), red, 2));
    EXPECT_FALSE(around(p, pixel(0.25, -0.25 / 0.99), blue, 2));
    EXPECT_FALSE(around(p, pixel(0.50, -0.50 / 0.99), red, 2)) << "NaN must break the line";
    EXPECT_EQ(p.at(pixel(0.25, 0.6).first, pixel(0.25, 0.6).second), (std::array<int, 3>{255, 255, 255}));
    EXPECT_NEAR(var("V_ymin"), -1.1, 1e-12);   // finite extremes with 5% margins
    EXPECT_NEAR(var("V_ymax"), 1.1, 1e-12);
    expectFrame(p);
}

TEST_F(PlotTest, SvgAndPdfFromTheExtension) {
    ok("Make/O/N=(3, 3) im = p * q\nPlotImage im, " + q("a.svg") + "\nPlotLines im, " + q("a.pdf"));
    EXPECT_NE(readBytes(at("a.svg")).find("<svg"), std::string::npos);
    EXPECT_EQ(readBytes(at("a.pdf")).substr(0, 5), "%PDF-");
}

TEST_F(PlotTest, BadInputFailsAndKeepsFiles) {
    ok("Make/O/N=(3, 3) im = p * q\nMake/O line = p\nPlotLines line, " + q("keep.png"));
    std::string before = readBytes(at("keep.png"));
    struct Case {
        std::string cmd;
        int code;
    } cases[] = {
        {"PlotLines line, " + q("keep.png"), 3104},
        {"PlotLines/O line, " + q("no/dir/x.png"), 3103},
        {"PlotLines/O line, " + q("x.gif"), 3015},
        {"PlotImage/O line, " + q("x.png"), 3013},
        {"Make/O/T txt = {\"a\"}\nPlotLines/O txt, " + q("x.png"), 3011},
        {"Make/O/N=5 bad = NaN\nPlotLines/O bad, " + q("x.png"), 7},
        {"Make/O xe = {0, 1}\nPlotImage/O/XE=xe im, " + q("x.png"), 3013},
        {"Make/O xe = {0, 2, 1, 3}\nPlotImage/O/XE=xe im, " + q("x.png"), 3015},
        {"PlotImage/O/CT=\"NoSuchTable\" im, " + q("x.png"), 3002},
        {"PlotImage/O/CTW=line im, " + q("x.png"), 3013},
        {"PlotLines/O nowave, " + q("x.png"), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.cmd), c.code) << c.cmd << "\n" << host->lastError();
    EXPECT_EQ(readBytes(at("keep.png")), before);
    EXPECT_EQ(listing(), "keep.png ");
}

}  // namespace
}  // namespace orvo::test
