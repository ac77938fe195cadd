// LoadSOFA over SOFA files the tests write (tests/files/make_sofa.py, with
// netCDF4): measured directions exactly, interpolation between them,
// resampling, and files or directions that cannot serve.
#include <cmath>
#include <string>
#include <vector>

#include "tests/files/files_fixture.h"

namespace orvo::test {
namespace {

class SofaTest : public FilesTest {
protected:
    // Writes a test file; measurement m is an impulse of 1 + m/100 at sample
    // m + 1 (left) and of -(1 + m/100) at m + 2 (right), azimuths every 15
    // degrees on each elevation ring.
    std::string sofa(const std::string& name, const std::string& convention = "SimpleFreeFieldHRIR",
                     const std::string& rings = "0") {
        python("import runpy, sys\nsys.argv = ['make_sofa.py', '" + at(name) + "', '" + convention + "', '" + rings + "']\n"
               "runpy.run_path('" ORVO_SOURCE_DIR "/tests/files/make_sofa.py', run_name='__main__')\n");
        return q(name);
    }
    // Non-zero samples of one column: (row, value) pairs.
    std::vector<std::pair<int, double>> peaks(const std::string& wave, int column) {
        std::vector<double> v = values(wave);
        size_t rows = v.size() / 2;
        std::vector<std::pair<int, double>> out;
        for (size_t i = 0; i < rows; ++i)
            if (v[column * rows + i] != 0) out.push_back({static_cast<int>(i), v[column * rows + i]});
        return out;
    }
};

TEST_F(SofaTest, MeasuredDirectionsLoadExactly) {
    std::string file = sofa("grid.sofa", "SimpleFreeFieldHRIR", "0,30");
    // Ring 0 holds measurements 0..23 (azimuth 15 m), ring 30 measurements 24..47.
    struct Case {
        double az, el;
        int m;
    } cases[] = {{0, 0, 0}, {30, 0, 2}, {345, 0, 23}, {-15, 0, 23}, {90, 30, 30}, {180, 30, 36}};
    for (const Case& c : cases) {
        ok("LoadSOFA/O/NEAREST " + file + ", " + std::to_string(c.az) + ", " + std::to_string(c.el) + ", 1.2, h");
        EXPECT_EQ(var("V_index"), c.m);
        double height = 1 + c.m / 100.0;
        EXPECT_EQ(peaks("h", 0), (std::vector<std::pair<int, double>>{{c.m + 1, static_cast<float>(height)}}));
        EXPECT_EQ(peaks("h", 1), (std::vector<std::pair<int, double>>{{c.m + 2, static_cast<float>(-height)}}));
        // Interpolation at a measured direction gives that measurement.
        ok("LoadSOFA/O " + file + ", " + std::to_string(c.az) + ", " + std::to_string(c.el) + ", 1.2, hi");
        ASSERT_EQ(values("hi").size(), values("h").size());
        for (size_t i = 0; i < values("h").size(); ++i) EXPECT_NEAR(values("hi")[i], values("h")[i], 1e-5) << c.m;
    }
    ok("Variable rows = DimSize(h, 0), cols = DimSize(h, 1), fs = 1/DimDelta(h, 0)\nString l = GetDimLabel(h, 1, 0), r = GetDimLabel(h, 1, 1), xu = WaveUnits(h, 0)");
    EXPECT_EQ(var("rows"), 64 + 48);
    EXPECT_EQ(var("cols"), 2);
    EXPECT_DOUBLE_EQ(var("fs"), 48000);
    EXPECT_EQ(str("l"), "left");
    EXPECT_EQ(str("r"), "right");
    EXPECT_EQ(str("xu"), "s");
}

TEST_F(SofaTest, BetweenMeasuredDirectionsTheResponsesAreWeightedNeighbours) {
    std::string file = sofa("ring.sofa");
    for (double az : {34.0, 41.0, 50.0}) {
        ok("LoadSOFA/O " + file + ", " + std::to_string(az) + ", 0, 1.2, h");
        auto left = peaks("h", 0), right = peaks("h", 1);
        // Only the two neighbours (30 and 45 degrees: measurements 2 and 3, 3 and 4 past 45) contribute.
        int lo = static_cast<int>(az / 15);
        ASSERT_EQ(left.size(), 2u) << az;
        EXPECT_EQ(left[0].first, lo + 1);
        EXPECT_EQ(left[1].first, lo + 2);
        double w0 = left[0].second / (1 + lo / 100.0), w1 = left[1].second / (1 + (lo + 1) / 100.0);
        EXPECT_NEAR(w0 + w1, 1, 1e-5) << az;
        // The nearer neighbour weighs more; the right ear is weighted alike.
        EXPECT_EQ(w0 > w1, az - 15 * lo < 7.5) << az;
        ASSERT_EQ(right.size(), 2u);
        EXPECT_NEAR(right[0].second, -left[0].second, 1e-6);
    }
}

TEST_F(SofaTest, ResamplingChangesTheRateAndKeepsThePeak) {
    std::string file = sofa("ring.sofa");
    ok("LoadSOFA/NEAREST " + file + ", 90, 0, 1.2, orig\nLoadSOFA/NEAREST/RATE=96000 " + file + ", 90, 0, 1.2, up\n"
       "Variable fsUp = 1/DimDelta(up, 0), rowsUp = DimSize(up, 0), rowsOrig = DimSize(orig, 0)");
    EXPECT_DOUBLE_EQ(var("fsUp"), 96000);
    EXPECT_NEAR(var("rowsUp"), 2 * var("rowsOrig"), 2);
    // The left impulse of measurement 6 sits at sample 7 at 48 kHz: near 14 at 96 kHz.
    std::vector<double> up = values("up");
    size_t rows = up.size() / 2, peak = 0;
    for (size_t i = 0; i < rows; ++i)
        if (std::fabs(up[i]) > std::fabs(up[peak])) peak = i;
    EXPECT_NEAR(static_cast<double>(peak), 14, 1);
}

TEST_F(SofaTest, FilesAndDirectionsThatCannotServeFailWithNoWave) {
    std::string good = sofa("ring.sofa");
    std::string other = sofa("other.sofa", "SimpleFreeFieldSOS");
    python("import h5py\nwith h5py.File('" + at("plain.h5") + "', 'w') as f: f['x'] = [1.0]\n");
    std::ofstream(at("text.sofa")) << "not a SOFA file\n";
    struct Case {
        std::string cmd;
        int code;
        std::string says;
    } cases[] = {
        {"LoadSOFA " + q("missing.sofa") + ", 0, 0, 1.2, h", 3101, "No such file"},
        {"LoadSOFA " + q("text.sofa") + ", 0, 0, 1.2, h", 3102, "text.sofa"},
        {"LoadSOFA " + q("plain.h5") + ", 0, 0, 1.2, h", 3102, "plain.h5"},
        {"LoadSOFA " + other + ", 0, 0, 1.2, h", 3102, "convention is 'SimpleFreeFieldSOS'"},
        {"LoadSOFA " + good + ", 0, 45, 1.2, h", 7, "outside the measured grid"},
        {"LoadSOFA " + good + ", 0, 0, 3, h", 7, "outside the measured grid"},
        {"LoadSOFA " + good + ", 0, 91, 1.2, h", 7, "elevation -90 to 90"},
        {"LoadSOFA " + good + ", 0, 0, 0, h", 7, "distance above 0"},
        {"LoadSOFA/RATE=0 " + good + ", 0, 0, 1.2, h", 7, "/RATE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd << "\n" << host->lastError();
        EXPECT_NE(host->lastError().find(c.says), std::string::npos) << host->lastError();
        EXPECT_EQ(host->wave("h"), nullptr) << c.cmd;
    }
    ok("Make/O h = 1");
    EXPECT_EQ(run("LoadSOFA " + good + ", 0, 0, 1.2, h"), 27);
    EXPECT_EQ(run("LoadSOFA/O " + other + ", 0, 0, 1.2, h"), 3102);
    EXPECT_EQ(values("h"), std::vector<double>(128, 1));
}

}  // namespace
}  // namespace orvo::test
