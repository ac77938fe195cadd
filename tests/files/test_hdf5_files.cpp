// SaveHDF5 and LoadHDF5: every wave type in one to four dimensions, with
// scaling, units and labels, and folders with their variables, round-trip
// exactly; h5py reads what is written in the order documented (rows
// first); foreign, damaged and clashing files fail naming the file, with
// nothing made and nothing replaced.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_state.h"
#include "tests/files/files_fixture.h"

namespace orvo::test {
namespace {

using Hdf5Test = FilesTest;

// Everything a wave holds, as text: type, sizes, scaling, units, labels and
// the data bytes (text elements as written).
std::string describe(const host::Wave& w) {
    std::string s = w.name + " type " + std::to_string(w.type);
    for (int d = 0; d < 4; ++d) {
        // The longest text here is 74 characters: a 20-character integer, two doubles of up to 24
        // characters, and six of punctuation and spaces, so 128 bytes leave room to spare.
        char buf[128];
        // Seventeen significant digits tell any two different finite doubles apart, so an offset
        // or delta that changes in its last bit on the way through the file changes the text.
        std::snprintf(buf, sizeof buf, " [%lld %.17g %.17g '", static_cast<long long>(w.dims[d]), w.offset[d], w.delta[d]);
        s += buf + w.units[d] + "' '" + w.dimLabel[d] + "'";
        // The label list may be shorter than the dimension, so the loop stops at whichever ends
        // first and never reads past the vector.
        for (CountInt i = 0; i < w.dims[d] && static_cast<size_t>(i) < w.labels[d].size(); ++i) s += " " + w.labels[d][static_cast<size_t>(i)];
        s += "]";
    }
    char fs[80];
    std::snprintf(fs, sizeof fs, " %.17g %.17g", w.fullScale[0], w.fullScale[1]);
    s += " '" + w.dataUnits + "'" + fs + " data";
    if (w.type == TEXT_WAVE_TYPE) {
        for (const auto& t : w.text) s += " \"" + t + "\"";
    } else {
        // Numeric data is compared as raw bytes, not as values: a NaN then equals itself, and a
        // zero that lost its sign shows up.
        const unsigned char* b = reinterpret_cast<const unsigned char*>(host::dataOf(w));
        size_t n = static_cast<size_t>(host::pointCount(w) * host::elementSize(w.type));
        for (size_t i = 0; i < n; ++i) {
            // Two hex digits and the terminating null.
            char h[3];
            std::snprintf(h, sizeof h, "%02x", b[i]);
            s += h;
        }
    }
    return s;
}

// Walks the folder depth first: numeric variables, string variables, waves, then subfolders.
// Nothing is sorted, so two trees give the same text only if their members are also held in the
// same order.
std::string describeTree(const host::Folder& f) {
    std::string s = "folder " + f.name + "\n";
    for (const auto& v : f.numVars) {
        char buf[64];
        // A NaN prints as text and so matches itself, which comparing the numbers would not allow.
        std::snprintf(buf, sizeof buf, "%.17g", v->num);
        s += " var " + v->name + " " + buf + "\n";
    }
    // A null string is written differently from one that holds text, so a load that mixes the two
    // fails the comparison.
    for (const auto& v : f.strVars) s += " str " + v->name + (v->isNull ? " null" : " '" + v->str + "'") + "\n";
    for (const auto& w : f.waves) s += " " + describe(*w) + "\n";
    for (const auto& sub : f.folders) s += describeTree(*sub);
    return s;
}

// Pairs a wave name prefix with the Make flag for its type. The h5py test picks its expected
// dtypes by position in this list, so a new entry needs one at the same place in dt.
const std::vector<std::pair<std::string, std::string>> kTypes = {
    {"f32", ""}, {"f64", "/D"}, {"i32", "/I"}, {"u16", "/W/U"}, {"c64", "/C"}, {"txt", "/T"}};
// Entry r has rank r + 1, and the name suffix in makeAll is built from it: f64_3 is the 7 by 3 by
// 2 wave of doubles.
const std::vector<std::string> kSizes = {"7", "(7, 3)", "(7, 3, 2)", "(7, 3, 2, 2)"};

// Waves of every type and rank in root:all, element (i, j, k, l) holding
// i + 10 j + 100 k + 1000 l (text: that number written out), with scaling,
// units and labels on every dimension used.
std::string makeAll() {
    std::string c = "NewDataFolder/O/S root:all\n";
    for (const auto& [name, flag] : kTypes) {
        for (size_t r = 0; r < kSizes.size(); ++r) {
            std::string w = name + "_" + std::to_string(r + 1);
            c += "Make/O" + flag + "/N=" + kSizes[r] + " " + w + "\n";
            c += w + (name == "txt" ? " = num2str(p + 10*q + 100*r + 1000*s)\n" : " = p + 10*q + 100*r + 1000*s\n");
            const char* dims = "xyzt";
            // Only dimensions the wave has are scaled. For r = 1 this gives x offset 0.25, step
            // 1e-3 and unit ux, then y offset 1.25, step 2e-3 and unit uy.
            for (size_t d = 0; d <= r; ++d) {
                c += std::string("SetScale/P ") + dims[d] + " " + std::to_string(d) + ".25, " + std::to_string(d + 1) + "e-3, \"u" +
                     dims[d] + "\", " + w + "\n";
                // Index -1 names the dimension itself; the next line labels its element 1, which
                // exists because no size in kSizes is below 2.
                c += "SetDimLabel " + std::to_string(d) + ", -1, dim" + std::to_string(d) + ", " + w + "\n";
                c += "SetDimLabel " + std::to_string(d) + ", 1, el" + std::to_string(d) + ", " + w + "\n";
            }
            // Text waves get no full scale or data unit, and the expected h5py lines make the same
            // exception.
            if (name != "txt") c += "SetScale d -2, 2, \"Pa\", " + w + "\n";
        }
    }
    return c + "SetDataFolder root:\n";
}

TEST_F(Hdf5Test, EveryTypeAndRankRoundTripsAndH5pyReadsRowsFirst) {
    ok(makeAll());
    // Complex waves with imaginary parts, set through the host interface.
    for (int r = 1; r <= 4; ++r) {
        host::Wave* w = host::waveOf(host->wave("root:all:c64_" + std::to_string(r)));
        ASSERT_NE(w, nullptr);
        float* d = reinterpret_cast<float*>(host::dataOf(*w));
        // A complex element is two floats, real then imaginary, so point 3 has its imaginary part,
        // -1.5, at d[7].
        for (CountInt k = 0; k < host::pointCount(*w); ++k) d[2 * k + 1] = -0.5f * static_cast<float>(k);
    }
    std::string before = describeTree(*host::findFolder(host->state().root.get(), "all"));
    // The folder is killed and made again empty before loading, so what is compared next can only
    // come from the file. It is also looked up afresh, since the old folder object is gone.
    ok("SaveHDF5 root:all, " + q("all.h5") + "\nKillDataFolder root:all\nNewDataFolder root:all\nLoadHDF5 " + q("all.h5") + ", root:all");
    EXPECT_EQ(describeTree(*host::findFolder(host->state().root.get(), "all")), before);

    // h5py: shape (rows, columns, ...) and d[i, j, k, l] = i + 10 j + 100 k + 1000 l.
    auto ref = python(
        "import h5py, numpy as np\n"
        "f = h5py.File('" + at("all.h5") + "', 'r')\n"
        "for name in f:\n"
        "    d = f[name]\n"
        "    want = np.fromfunction(lambda *ix: sum(i * 10 ** k for k, i in enumerate(ix)), d.shape)\n"
        "    v = d[()]\n"
        "    if v.dtype == object: v = np.array([float(x) for x in v.ravel()]).reshape(v.shape)\n"
        "    good = np.array_equal(np.real(v), want)\n"
        "    if np.iscomplexobj(v): good = good and np.array_equal(np.imag(v).ravel(order='F'), -0.5 * np.arange(v.size))\n"
        "    print(name, d.dtype.str, d.shape, good, list(d.attrs['units']), d.attrs['dataUnits'], list(d.attrs['labels0'])[:2])\n");
    std::string expect;
    // Same order as kTypes.
    const std::vector<std::string> dt = {"<f4", "<f8", "<i4", "<u2", "<c8", "|O"};
    const std::vector<std::string> shapes = {"(7,)", "(7, 3)", "(7, 3, 2)", "(7, 3, 2, 2)"};
    std::vector<std::string> lines;
    for (size_t t = 0; t < kTypes.size(); ++t)
        for (int r = 0; r < 4; ++r) {
            std::string units = "[";
            // Four units are expected whatever the rank: a two-dimensional wave lists ux and uy,
            // and the remaining slots carry none.
            for (int d = 0; d < 4; ++d) units += std::string(d ? ", " : "") + "'" + (d <= r ? std::string("u") + "xyzt"[d] : "") + "'";
            lines.push_back(kTypes[t].first + "_" + std::to_string(r + 1) + " " + dt[t] + " " + shapes[static_cast<size_t>(r)] +
                            " True " + units + "] " + (kTypes[t].first == "txt" ? "" : "Pa") + " ['', 'el0']");
        }
    std::sort(lines.begin(), lines.end());   // h5py lists by name
    for (const auto& l : lines) expect += l + "\n";
    EXPECT_EQ(ref, expect);
}

TEST_F(Hdf5Test, TheWholeTreeWithVariablesRoundTripsInOrder) {
    // Folder b is made before a, and zeta before empty, so a loader that returned members in
    // alphabetical order would fail the comparison.
    ok("Variable top = 1.5e-300, notANumber = NaN\nString s = \"with \\\"quotes\\\" and \\t tab\"\nString nothing\n"
       "Make/O zeta = p\nMake/O/N=0 empty\n"
       "NewDataFolder/O/S root:b\nVariable inner = -2\nMake/O/D alpha = 1/(p+1)\n"
       "NewDataFolder/O/S :deep\nString t = \"x\"\nMake/O/T names = {\"\", \"two words\", \"é\"}\nSetDataFolder root:\n"
       "NewDataFolder/O root:a\n");
    std::string before = describeTree(*host->state().root);
    ok("SaveHDF5 root:, " + q("tree.h5"));
    host.reset();
    // Calls the base SetUp, not the one in FilesTest, so dir stays as it was and tree.h5 is still
    // found there.
    HostTest::SetUp();   // a fresh host
    ok("LoadHDF5 " + q("tree.h5") + ", root:");
    EXPECT_EQ(describeTree(*host->state().root), before);
    EXPECT_TRUE(std::isnan(var("notANumber")));
    // h5py sees the variables as attributes of their group, the folders as groups.
    auto ref = python("import h5py\nf = h5py.File('" + at("tree.h5") + "', 'r')\n"
                      "print(f.attrs['top'], f['b'].attrs['inner'], f['b/deep'].attrs['t'], f.attrs['orvo:format'], sorted(f.keys()), f['empty'].shape)");
    EXPECT_EQ(ref, "1.5e-300 -2.0 x Orvo HDF5 1 ['a', 'b', 'empty', 'zeta'] (0,)\n");
}

TEST_F(Hdf5Test, OneWaveOrOneFolderLoadsIntoAnyFolder) {
    // Without a folder argument LoadHDF5 fills the current folder. The contents of f land directly
    // in root:into, with no subfolder f between.
    ok("Make/O/N=(4, 2) w = p * q\nNewDataFolder/O/S root:f\nVariable k = 7\nMake/O v = 2\nSetDataFolder root:\n"
       "SaveHDF5 w, " + q("w.h5") + "\nSaveHDF5 root:f, " + q("f.h5") + "\n"
       "NewDataFolder/O/S root:into\nLoadHDF5 " + q("w.h5") + "\nLoadHDF5 " + q("f.h5") + "\nSetDataFolder root:");
    EXPECT_EQ(values("root:into:w"), values("w"));
    EXPECT_EQ(values("root:into:v"), values("root:f:v"));
    EXPECT_EQ(var("root:into:k"), 7);
}

TEST_F(Hdf5Test, ForeignDamagedAndClashingFilesChangeNothing) {
    ok("Make/O a = p\nMake/O b = 2*p\nVariable n = 3\nSaveHDF5 root:, " + q("ab.h5"));
    // Kept to show at the end that the refused saves left the file byte for byte the same.
    std::string bytes = readBytes(at("ab.h5"));
    std::ofstream(at("cut.h5"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(at("text.h5")) << "plain text, not HDF5\n";
    // The first file is valid HDF5 without the format attribute; the second has the attribute but
    // an int8 dataset, so it gets past the format check and fails on the type.
    python("import h5py\nwith h5py.File('" + at("foreign.h5") + "', 'w') as f: f['x'] = [1.0, 2.0]\n"
           "import h5py, numpy as np\nwith h5py.File('" + at("odd.h5") + "', 'w') as f:\n"
           "    f.attrs['orvo:format'] = 'Orvo HDF5 1'\n    f['x'] = np.zeros(3, dtype=np.int8)\n");
    // Only b clashes. A loader that made a or n before noticing b would leave them behind and
    // change the tree.
    ok("NewDataFolder/O/S root:t\nMake/O b = 9\nSetDataFolder root:");
    struct Case {
        std::string file;
        int code;
        std::string says;
    } cases[] = {
        {"missing.h5", 3101, "No such file"},
        {"text.h5", 3102, "not an HDF5 file"},
        {"cut.h5", 3102, ""},
        {"foreign.h5", 3102, "not one Orvo wrote"},
        {"odd.h5", 3102, "dataset '/x' holds a type no wave has"},
        {"ab.h5", 27, "'b' exists already (use /O to replace it)"},
    };
    // Taken once, before the loop: each failed load must leave this same tree, so a leftover from
    // one case also fails those after it.
    std::string tree = describeTree(*host->state().root);
    for (const Case& c : cases) {
        EXPECT_EQ(run("LoadHDF5 " + q(c.file) + ", root:t"), c.code) << c.file << ": " << host->lastError();
        EXPECT_NE(host->lastError().find("'" + at(c.file) + "'"), std::string::npos) << host->lastError();
        EXPECT_NE(host->lastError().find(c.says), std::string::npos) << host->lastError();
        EXPECT_EQ(describeTree(*host->state().root), tree) << c.file << ": something was made or changed";
    }
    ok("LoadHDF5/O " + q("ab.h5") + ", root:t");
    EXPECT_EQ(values("root:t:b"), values("b"));
    // A wave where the file has a variable is refused also with /O.
    ok("NewDataFolder/O/S root:u\nMake/O n\nSetDataFolder root:");
    EXPECT_EQ(run("LoadHDF5/O " + q("ab.h5") + ", root:u"), 27);
    // The clash is over n, yet the wave a must not appear either: the load is refused as a whole.
    EXPECT_EQ(host->wave("root:u:a"), nullptr);
    // Saving: an existing file is kept without /O; bad paths and names.
    EXPECT_EQ(run("SaveHDF5 a, " + q("ab.h5")), 3104);
    // The folder none does not exist, so /O cannot help.
    EXPECT_EQ(run("SaveHDF5/O a, " + q("none/x.h5")), 3103);
    EXPECT_EQ(run("SaveHDF5/O nosuch, " + q("x.h5")), 2);
    EXPECT_EQ(readBytes(at("ab.h5")), bytes);
    // x.h5 is absent: saving an unknown wave must not leave a file behind.
    EXPECT_EQ(listing(), "ab.h5 cut.h5 foreign.h5 odd.h5 text.h5 ");
}

}  // namespace
}  // namespace orvo::test
