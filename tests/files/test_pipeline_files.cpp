// The research pipeline script run as the README's main command runs it:
// the stimulus file, the HDF5 results and the pictures it writes, read
// back with soundfile, h5py and libpng.
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/files/files_fixture.h"

namespace orvo::test {
namespace {

using PipelineFilesTest = FilesTest;

TEST_F(PipelineFilesTest, WritesTheStimulusResultsAndPictures) {
    const char* bin = std::getenv("ORVO_BIN");
    std::string orvo = bin ? bin : ORVO_BINARY_DIR "/orvo";
    std::string cmd = "cd '" + dir + "' && '" + orvo + "' '" ORVO_SOURCE_DIR "/examples/pipeline.orvo' > log.txt 2>&1";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readBytes(at("log.txt"));
    EXPECT_NE(readBytes(at("log.txt")).find("pipeline.h5"), std::string::npos);
    auto check = python(
        "import h5py, numpy as np, soundfile as sf\n"
        "d, fs = sf.read('" + at("stimulus.wav") + "', dtype='float32')\n"
        "with h5py.File('" + at("pipeline.h5") + "', 'r') as f:\n"
        "    sig, bank = f['sig'][()], f['bank']\n"
        "    print(fs, d.shape == sig.shape, bool(np.array_equal(d, sig)), bank.shape[1:], bank.shape[0] == d.shape[0],\n"
        "          f['sig'].attrs['dataUnits'], f['cfs'].shape)\n");
    EXPECT_EQ(check, "48000 True True (16, 2) True Pa (16,)\n");
    for (const char* png : {"bank-channel.png", "itd-per-channel.png", "ild-per-channel.png"}) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_file(&image, at(png).c_str())) << png;
        EXPECT_EQ(image.width, 800u) << png;
        png_image_free(&image);
    }
}

}  // namespace
}  // namespace orvo::test
