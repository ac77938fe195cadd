// Double-precision references for the filter-bank tests from scipy, passed
// through binary files so long signals cost nothing to exchange.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/reference.h"

namespace orvo::test {

inline std::string writeBinary(const std::string& name, const void* data, size_t bytes) {
    return tempFile(name, std::string(static_cast<const char*>(data), bytes));
}

inline std::vector<double> readDoubles(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> v(bytes.size() / sizeof(double));
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(v.size() * sizeof(double)),
              reinterpret_cast<char*>(v.data()));
    return v;
}

// scipy.signal.sosfilt in float64 of every (coefficient set, input) pair:
// coefs holds 20 values (4 sections of b0 b1 b2 a1 a2) per channel, inputs
// one float signal of `rows` samples per channel. Returns channel-major
// outputs, channel k at k * rows.
inline std::vector<double> scipySosfilt(const std::vector<double>& coefs, const std::vector<float>& inputs,
                                        int64_t rows) {
    const std::string cpath = writeBinary("coefs.f64", coefs.data(), coefs.size() * sizeof(double));
    const std::string ipath = writeBinary("inputs.f32", inputs.data(), inputs.size() * sizeof(float));
    const std::string opath = ipath + ".out";
    pythonScriptValues("tests/filterbank/sosfilt_reference.py", {cpath, ipath, std::to_string(rows), opath});
    return readDoubles(opath);
}

}  // namespace orvo::test
