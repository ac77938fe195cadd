// LoadSound and SaveSound: exact float round trips, integer codes and
// clipping checked against Python's soundfile, files soundfile writes loaded
// back, the full-scale calibration, and every bad input.
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/files/files_fixture.h"

namespace orvo::test {
namespace {

using SoundTest = FilesTest;

// A stereo wave of irregular values, some beyond full scale, at 44.1 kHz.
const char kNoise[] =
    "Make/O/N=(5000, 2) sig = 1.3 * sin(p * 0.731 + q * 1.7) * cos(p * 0.0137)\n"
    "SetScale/P x 0, 1/44100, \"s\", sig\n";

TEST_F(SoundTest, FloatFilesRoundTripExactlyAndSoundfileReadsThem) {
    // The amplitude 0.9 * (1 + p / 3000) grows from 0.9 at row 0 to about 2.4 at row 4999, so many
    // samples lie beyond full scale. A float file has to keep them as they are, which is why
    // V_clipped must be 0 and the values are compared without a tolerance.
    ok("Make/O/N=(5000, 2) sig = 0.9 * sin(p * 0.37 + q) * (1 + p / 3000)\n"
       "SetScale/P x 0, 1/44100, \"s\", sig\n");
    for (const char* ext : {"wav", "aiff", "caf"}) {
        std::string file = std::string("f.") + ext;
        ok("SaveSound/O sig, " + q(file) + "\nLoadSound/O " + q(file) + ", back");
        EXPECT_EQ(var("V_clipped"), 0);
        EXPECT_EQ(values("back"), values("sig")) << ext;
        ok("Variable rows = DimSize(back, 0), cols = DimSize(back, 1), rate = 1/DimDelta(back, 0), t = WaveType(back)\n"
           "String xu = WaveUnits(back, 0), du = WaveUnits(back, -1)");
        EXPECT_EQ(var("rows"), 5000);
        EXPECT_EQ(var("cols"), 2);
        EXPECT_DOUBLE_EQ(var("rate"), 44100);
        EXPECT_EQ(var("t"), 2);
        EXPECT_EQ(str("xu"), "s");
        // Dimension -1 asks for the units of the data. The setup gives sig only x units, so "Pa"
        // has to come from the load.
        EXPECT_EQ(str("du"), "Pa");
        // soundfile gives frames x channels; the wave is rows x channels, rows fastest.
        auto ref = pythonValues("import soundfile as sf\n"
                                "d, fs = sf.read('" + at(file) + "', dtype='float32', always_2d=True)\n"
                                "print(fs, d.shape[1], *d.T.ravel().tolist())");
        // The rate and the channel count come first, then 2 * 5000 samples. The size is asserted
        // because the next lines index and slice ref.
        ASSERT_EQ(ref.size(), 10002u);
        EXPECT_EQ(ref[0], 44100);
        EXPECT_EQ(ref[1], 2);
        EXPECT_EQ(std::vector<double>(ref.begin() + 2, ref.end()), values("sig")) << ext;
    }
    EXPECT_EQ(listing(), "f.aiff f.caf f.wav ");
}

// Python works out the expected codes from the wave itself and returns only counts of differences,
// so both the clipping count and the stored samples are judged apart from the code under test.
TEST_F(SoundTest, IntegerCodesAndClippingMatchSoundfile) {
    ok(kNoise);
    struct Case {
        const char* file;
        const char* flags;
        int bits;
        // Pressure at full scale: the value given to /FS, or 1 without it. The signal's amplitude
        // of 1.3 exceeds each of these, so clipping occurs even at 1.25, where 1.3 / 1.25 = 1.04.
        double pa;
    } cases[] = {{"i.wav", "/B=16", 16, 1}, {"i.flac", "", 24, 1}, {"i.aiff", "/B=24/FS=1.25", 24, 1.25}, {"j.flac", "/B=16/FS=0.5", 16, 0.5}};
    for (const Case& c : cases) {
        ok(std::string("SaveSound/O") + c.flags + " sig, " + q(c.file));
        // Read as int32, a shorter code sits in the top bits, so the script divides by 2^(32 -
        // bits) to get it back: 65536 for 16 bits, 256 for 24.
        std::string dtype = "int32";
        // At 16 bits and pa = 1, a sample of 1.3 gives round(1.3 * 32768) = 42598, which is
        // limited to 32767 and counted as clipped. The range is lopsided: -1 fits as -32768, while
        // +1 would need 32768 and clips.
        auto ref = pythonValues(
            "import numpy as np, soundfile as sf\n"
            "v = np.array(" + pyList(values("sig")) + ").reshape(2, -1).T / " + std::to_string(c.pa) + "\n"
            "scale = 2.0 ** " + std::to_string(c.bits - 1) + "\n"
            "codes = np.rint(v * scale)\n"
            "want = np.clip(codes, -scale, scale - 1)\n"
            "d, fs = sf.read('" + at(c.file) + "', dtype='" + dtype + "', always_2d=True)\n"
            "got = d.astype(np.float64) / 2.0 ** " + std::to_string(32 - c.bits) + "\n"
            "print(int((codes != want).sum()), int((got != want).sum()), sf.info('" + at(c.file) + "').subtype)");
        ASSERT_EQ(ref.size(), 3u);
        EXPECT_GT(ref[0], 0) << c.file << ": the case must clip";
        EXPECT_EQ(var("V_clipped"), ref[0]) << c.file;
        EXPECT_EQ(ref[1], 0) << c.file << ": codes differ from round(v / pa * 2^(bits-1))";
        EXPECT_NE(history().find("were clipped in '" + at(c.file) + "'"), std::string::npos);
    }
}

TEST_F(SoundTest, LoadsWhatSoundfileWritesAtTheCalibration) {
    // The second stereo channel is a constant -0.125, so swapped or interleaved channels would
    // show at once.
    python("import numpy as np, soundfile as sf\n"
           "t = np.arange(3000) / 22050.0\n"
           "sf.write('" + at("mono.flac") + "', 0.5 * np.sin(2 * np.pi * 300 * t), 22050, subtype='PCM_16')\n"
           "sf.write('" + at("st.wav") + "', np.stack([0.25 * np.cos(2 * np.pi * 50 * t), -0.125 + 0 * t], 1), 22050, subtype='PCM_24')\n");
    ok("LoadSound/FS=20 " + q("mono.flac") + ", mono\nLoadSound " + q("st.wav") + ", st\n"
       "Variable monoCols = DimSize(mono, 1), stCols = DimSize(st, 1), fs = 1/DimDelta(mono, 0)");
    // Zero columns means a one-dimensional wave: a mono file must not load as a matrix with one
    // column.
    EXPECT_EQ(var("monoCols"), 0);
    EXPECT_EQ(var("stCols"), 2);
    EXPECT_DOUBLE_EQ(var("fs"), 22050);
    auto mono = pythonValues("import soundfile as sf\nd, fs = sf.read('" + at("mono.flac") + "', dtype='float64')\n"
                             "print(*(d * 20).tolist())");
    auto st = pythonValues("import soundfile as sf\nd, fs = sf.read('" + at("st.wav") + "', dtype='float64')\n"
                           "print(*d.T.ravel().tolist())");
    auto gotMono = values("mono"), gotSt = values("st");
    ASSERT_EQ(gotMono.size(), mono.size());
    ASSERT_EQ(gotSt.size(), st.size());
    // With /FS=20 the peak is 0.5 * 20 = 10, where neighbouring floats are about 1e-6 apart, so
    // the tolerance only covers rounding to single precision.
    for (size_t i = 0; i < mono.size(); ++i) ASSERT_NEAR(gotMono[i], mono[i], 2e-6) << i;
    for (size_t i = 0; i < st.size(); ++i) ASSERT_EQ(gotSt[i], st[i]) << i;   // 24-bit codes fit a float exactly
    // The calibration stays with the wave: saved again at 16 bits, the codes are those of the file.
    ok("SaveSound/B=16 mono, " + q("again.wav"));
    // The save above has no /FS. Were the 20 from the load lost, samples up to 10 would be
    // measured against the default of 1 and clip, and the codes would differ.
    auto same = pythonValues("import soundfile as sf, numpy as np\n"
                             "a, _ = sf.read('" + at("mono.flac") + "', dtype='int16')\n"
                             "b, _ = sf.read('" + at("again.wav") + "', dtype='int16')\n"
                             "print(len(b), int((a != b).sum()))");
    EXPECT_EQ(same, (std::vector<double>{3000, 0}));
}

TEST_F(SoundTest, BadFilesFailNamingTheFileAndLeaveNoWave) {
    ok(kNoise);
    ok("SaveSound/B=16 sig, " + q("good.wav"));
    std::string good = readBytes(at("good.wav"));
    {
        // A third of the file keeps the header but holds far fewer samples than it declares, so
        // the failure comes from the missing data and not from an unknown format.
        std::ofstream(at("cut.wav"), std::ios::binary) << good.substr(0, good.size() / 3);
        std::ofstream(at("text.wav")) << "not a sound file at all, only words\n";
    }
    ok("Duplicate sig, keep");
    struct Case {
        std::string file;
        int code;
    } cases[] = {{"missing.wav", 3101}, {"cut.wav", 3101}, {"text.wav", 3102}};
    // Each file is loaded over an existing wave and then into a new name. /O permits replacing
    // sig, so only a load that fails before touching the destination leaves it equal to keep.
    for (const Case& c : cases) {
        EXPECT_EQ(run("LoadSound/O " + q(c.file) + ", sig"), c.code) << c.file;
        EXPECT_NE(host->lastError().find("'" + at(c.file) + "'"), std::string::npos) << host->lastError();
        EXPECT_EQ(run("LoadSound " + q(c.file) + ", fresh"), c.code);
        EXPECT_EQ(host->wave("fresh"), nullptr) << c.file;
        EXPECT_EQ(values("sig"), values("keep")) << c.file << ": the wave was changed";
    }
    // An existing wave without /O, or a variable of that name.
    EXPECT_EQ(run("LoadSound " + q("good.wav") + ", sig"), 27);
    EXPECT_EQ(run("Variable v = 1\nLoadSound " + q("good.wav") + ", v"), 27);
}

TEST_F(SoundTest, SavingRefusesBadWavesAndPathsAndNeverTruncates) {
    ok(kNoise);
    ok("SaveSound sig, " + q("a.wav"));
    std::string before = readBytes(at("a.wav"));
    // The name has a valid sound extension, so the refusal must come from its being a folder.
    std::filesystem::create_directory(at("folder.wav"));
    struct Case {
        // May hold several lines; the Make and SetScale lines before the save succeed, so the code
        // is that of the save.
        std::string cmd;
        int code;
    } cases[] = {
        {"SaveSound sig, " + q("a.wav"), 3104},                       // exists, no /O
        {"SaveSound/O sig, " + q("no/such/folder/a.wav"), 3103},
        {"SaveSound/O sig, " + q("folder.wav"), 3103},
        {"SaveSound/O sig, " + q("a.mp9"), 3015},
        {"SaveSound/O/B=32 sig, " + q("a.flac"), 3015},
        {"SaveSound/O/B=8 sig, " + q("a.wav"), 3015},
        {"SaveSound/O/FS=0 sig, " + q("a.wav"), 7},
        {"Make/O/T txt = {\"a\"}\nSaveSound/O txt, " + q("a.wav"), 3011},
        {"Make/O/C cx\nSaveSound/O cx, " + q("a.wav"), 3011},
        {"Make/O/N=(4, 2, 2) cube\nSaveSound/O cube, " + q("a.wav"), 3013},
        {"Make/O/N=0 none\nSaveSound/O none, " + q("a.wav"), 15},
        {"Make/O/N=10 bad\nSetScale/P x 0, 1e12, bad\nSaveSound/O bad, " + q("a.wav"), 3015},
        {"SaveSound/O nosuch, " + q("a.wav"), 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd << "\n" << host->lastError();
        EXPECT_EQ(readBytes(at("a.wav")), before) << c.cmd;
    }
    // Reads the error of the last case run, so the missing wave must stay at the end of the table.
    EXPECT_NE(host->lastError().find("SaveSound: no wave named 'nosuch'"), std::string::npos);
    // A pipe is refused (a rename would replace it); through a link the file it leads to is replaced.
    ASSERT_EQ(::mkfifo(at("pipe.wav").c_str(), 0600), 0);
    // A plain open of a pipe for writing waits for a reader, and none exists here, so the refusal
    // has to come before such an open.
    EXPECT_EQ(run("SaveSound/O sig, " + q("pipe.wav")), 3103);
    EXPECT_NE(host->lastError().find("is not a regular file"), std::string::npos);
    std::filesystem::create_symlink(at("a.wav"), at("link.wav"));
    ok("SaveSound/O/B=16 sig, " + q("link.wav"));
    EXPECT_TRUE(std::filesystem::is_symlink(at("link.wav")));
    // The 16-bit save differs from the float file in before, so changed bytes show that the write
    // went through the link.
    EXPECT_NE(readBytes(at("a.wav")), before);
    std::filesystem::remove(at("pipe.wav"));
    std::filesystem::remove(at("link.wav"));
    // Replaced with /O: the new contents, and no temporary file left.
    ok("sig *= 0.5\nSaveSound/O sig, " + q("a.wav") + "\nLoadSound " + q("a.wav") + ", back");
    EXPECT_EQ(listing(), "a.wav folder.wav ");
    // before still holds the first save, made at full amplitude, so the halved samples must give
    // other bytes.
    EXPECT_NE(readBytes(at("a.wav")), before);
}

}  // namespace
}  // namespace orvo::test
