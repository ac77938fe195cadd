// The batch example: the study script over three generated WAV files (and
// one missing) under GNU parallel, one orvo process each; the result files
// are read back with h5py and checked against numpy on the inputs.
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/files/files_fixture.h"

namespace orvo::test {
namespace {

using BatchTest = FilesTest;

std::string orvoProgram() {
    const char* bin = std::getenv("ORVO_BIN");
    return bin ? bin : ORVO_BINARY_DIR "/orvo";
}

TEST_F(BatchTest, TheStudyRunsOverThreeFilesUnderGnuParallel) {
    // Noise at three levels, the right ear at a gain of its own.
    python("import numpy as np, soundfile as sf\n"
           "rng = np.random.default_rng(7)\n"
           "for k, (level, gain) in enumerate([(0.01, 0.5), (0.1, 1.0), (0.02, 2.0)]):\n"
           "    left = level * rng.standard_normal(9600)\n"
           "    sf.write('" + dir + "/in %d.wav' % k, np.stack([left, gain * left], 1), 48000, subtype='FLOAT')\n");
    std::string cmd = "ORVO='" + orvoProgram() + "' JOBS=3 '" ORVO_SOURCE_DIR "/examples/batch/run-parallel.sh' '" + at("out") +
                      "' '" + at("in 0.wav") + "' '" + at("in 1.wav") + "' '" + at("in 2.wav") + "' '" + at("gone.wav") + "' > '" +
                      at("log.txt") + "' 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "one file of four is missing\n" << readBytes(at("log.txt"));
    std::string log = readBytes(at("log.txt"));
    EXPECT_NE(log.find("error 3101 at"), std::string::npos) << log;
    EXPECT_NE(log.find("'" + at("gone.wav") + "'"), std::string::npos) << log;
    auto check = python(
        "import h5py, numpy as np, soundfile as sf\n"
        "for k, gain in enumerate([0.5, 1.0, 2.0]):\n"
        "    src = '" + dir + "/in %d.wav' % k\n"
        "    d, fs = sf.read(src)\n"
        "    want = 20 * np.log10(np.sqrt((d ** 2).mean(0)) / 2e-5)\n"
        "    with h5py.File('" + at("out") + "/in %d.h5' % k, 'r') as f:\n"
        "        ear, ild, ch = f['earDB'][()], f['ildDB'][()], f['channelDB'][()]\n"
        "        print(k, f.attrs['source'] == src, f.attrs['sampleRate'], ch.shape,\n"
        "              bool(np.abs(ear - want).max() < 1e-3), bool(np.abs(ild + 20 * np.log10(gain)).max() < 1e-3),\n"
        "              bool(np.abs(ch[:, 0] - ch[:, 1] - ild).max() < 1e-4))\n");
    EXPECT_EQ(check, "0 True 48000.0 (16, 2) True True True\n"
                     "1 True 48000.0 (16, 2) True True True\n"
                     "2 True 48000.0 (16, 2) True True True\n");
    EXPECT_EQ(listing(), "in 0.wav in 1.wav in 2.wav log.txt out ");
    EXPECT_EQ(python("import os\nprint(sorted(os.listdir('" + at("out") + "')))"), "['in 0.h5', 'in 1.h5', 'in 2.h5']\n");
}

}  // namespace
}  // namespace orvo::test
