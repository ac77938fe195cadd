// Fixture of the statistics-operation tests: a host with the plug-in, waves
// filled from C++ vectors, expressions evaluated by the host, random data.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/orvo_test.h"

namespace orvo::test {

inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
inline const float kInf = std::numeric_limits<float>::infinity();

class StatsOpTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ok("Variable t_num\nString t_str");
    }

    // A 32-bit float wave of the given sizes (unused trailing sizes 0) holding
    // values in storage order (rows fastest).
    void makeWave(const std::string& name, std::vector<int> dims, const std::vector<float>& v) {
        std::string sizes;
        for (size_t i = 0; i < dims.size(); ++i) {
            if (i) sizes += ',';
            sizes += std::to_string(dims[i]);
        }
        ok("Make/O/N=(" + sizes + ") " + name);
        waveHndl w = host->wave(name);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(size_t(WavePoints(w)), v.size());
        std::memcpy(WaveData(w), v.data(), v.size() * sizeof(float));
    }
    void makeWave(const std::string& name, const std::vector<float>& v) {
        makeWave(name, {int(v.size())}, v);
    }

    std::vector<double> dims(const std::string& wave) {
        std::vector<double> d;
        for (int i = 0; i < 4; ++i) d.push_back(num("DimSize(" + wave + ", " + std::to_string(i) + ")"));
        return d;
    }
    std::string label(const std::string& wave, int dim, int index) {
        return text("GetDimLabel(" + wave + ", " + std::to_string(dim) + ", " + std::to_string(index) + ")");
    }
    bool exists(const std::string& wave) const { return host->wave(wave) != nullptr; }
};

inline std::vector<float> normalValues(size_t n, unsigned seed, float mean = 3, float sd = 2) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(mean, sd);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

inline std::vector<float> uniformValues(size_t n, unsigned seed, float lo, float hi) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(gen);
    return v;
}

inline std::vector<double> asDoubles(const std::vector<float>& v) { return {v.begin(), v.end()}; }

// Equal as float32 values, NaN equal to NaN.
inline bool sameFloat(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return float(a) == float(b);
}

}  // namespace orvo::test
