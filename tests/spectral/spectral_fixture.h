// Fixture of the spectral-operation tests: the statistics tests' host with
// waves from C++ vectors, plus text-wave reading and the references in the
// .py files beside these tests.
#pragma once

#include <string>
#include <vector>

#include "tests/stats/stats_fixture.h"

namespace orvo::test {

class SpectralTest : public StatsOpTest {
protected:
    // Every point of a text wave, in storage order.
    std::vector<std::string> texts(const std::string& wave) {
        std::vector<std::string> out;
        waveHndl w = host->wave(wave);
        if (!w) return out;
        Handle h = WMNewHandle(0);
        for (CountInt k = 0; k < WavePoints(w); ++k) {
            IndexInt idx[MAX_DIMENSIONS] = {k, 0, 0, 0};
            EXPECT_EQ(MDGetTextWavePointValue(w, idx, h), 0);
            out.emplace_back(*h, size_t(WMGetHandleSize(h)));
        }
        WMDisposeHandle(h);
        return out;
    }
};

// Every value within tol of its reference, NaN matching NaN.
inline void expectNear(const std::vector<double>& got, const std::vector<double>& ref, double tol,
                       const std::string& what = "") {
    ASSERT_EQ(got.size(), ref.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(ref[i])) EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i;
        else EXPECT_NEAR(got[i], ref[i], tol) << what << " at " << i;
    }
}

// Python code run after `from spectral_reference import *` (the module
// beside these tests): its printed output, or the numbers in it.
inline std::string referenceText(const std::string& code) {
    return python("import sys\nsys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/spectral')\n"
                  "from spectral_reference import *\n" + code);
}
inline std::vector<double> reference(const std::string& code) {
    return pythonValues("import sys\nsys.path.insert(0, '" ORVO_SOURCE_DIR "/tests/spectral')\n"
                        "from spectral_reference import *\n" + code);
}

}  // namespace orvo::test
