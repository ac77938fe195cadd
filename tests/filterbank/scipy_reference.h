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
    python("import numpy as np\n"
           "from scipy.signal import sosfilt\n"
           "c = np.fromfile('" + cpath + "', dtype=np.float64).reshape(-1, 4, 5)\n"
           "x = np.fromfile('" + ipath + "', dtype=np.float32).astype(np.float64).reshape(-1, " +
           std::to_string(rows) + ")\n"
           "out = []\n"
           "for k in range(c.shape[0]):\n"
           "    sos = np.hstack([c[k][:, 0:3], np.ones((4, 1)), c[k][:, 3:5]])\n"
           "    out.append(sosfilt(sos, x[k]))\n"
           "np.array(out, dtype=np.float64).tofile('" + opath + "')\n");
    return readDoubles(opath);
}

}  // namespace orvo::test
