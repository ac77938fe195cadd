// Fixture of the signal-operation tests: a host with the plug-in, waves read
// back as floats, expressions evaluated by the host, and arrays handed to the
// system's numpy through files.
#pragma once

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {

class SignalTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable t_num\nString t_str");
    }

    double rows(const std::string& wave) { return num("DimSize(" + wave + ", 0)"); }
    double columns(const std::string& wave) { return num("DimSize(" + wave + ", 1)"); }
    bool exists(const std::string& wave) const { return host->wave(wave) != nullptr; }

    // Column c of a wave of `r` rows (all rows when r is 0).
    std::vector<double> column(const std::string& wave, int c) {
        const auto v = values(wave);
        const size_t r = size_t(rows(wave));
        return std::vector<double>(v.begin() + long(c * r), v.begin() + long((c + 1) * r));
    }

    // A 32-bit float wave holding v (rows fastest) with the given sizes.
    void makeWave(const std::string& name, std::vector<int> dims, const std::vector<float>& v) {
        std::string sizes;
        for (size_t i = 0; i < dims.size(); ++i) sizes += (i ? "," : "") + std::to_string(dims[i]);
        ok("Make/O/N=(" + sizes + ") " + name);
        waveHndl w = host->wave(name);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(size_t(WavePoints(w)), v.size());
        std::memcpy(WaveData(w), v.data(), v.size() * sizeof(float));
    }

    // A complex 32-bit float wave as (real, imaginary) pairs.
    std::vector<double> complexValues(const std::string& name) const {
        waveHndl w = host->wave(name);
        if (!w || WaveType(w) != (NT_FP32 | NT_CMPLX)) return {};
        const float* z = static_cast<const float*>(WaveData(w));
        return std::vector<double>(z, z + 2 * WavePoints(w));
    }

    bool historyHas(const std::string& text) const { return history().find(text) != std::string::npos; }
    bool alerted(const std::string& message) const {
        for (const auto& a : host->alerts())
            if (a.message.find(message) != std::string::npos) return true;
        return false;
    }
};

// The values written to a temporary file as float32, for np.fromfile.
inline std::string f32File(const std::vector<double>& v) {
    std::vector<float> f(v.begin(), v.end());
    return tempFile("x.f32", std::string(reinterpret_cast<const char*>(f.data()), f.size() * sizeof(float)));
}

inline double rmsOf(const std::vector<double>& v, size_t from = 0, size_t to = 0) {
    if (to == 0) to = v.size();
    double s = 0;
    for (size_t i = from; i < to; ++i) s += v[i] * v[i];
    return std::sqrt(s / double(to - from));
}

}  // namespace orvo::test
