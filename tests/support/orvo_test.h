// Shared test fixture: a host with the plug-in loaded, command helpers, and
// independent reference values from the system's numpy/scipy.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/plugin.h"
#include "host/host_api.h"

namespace orvo::test {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs commands; returns 0 or the first failed command's code.
    int run(const std::string& commands);
    // Runs commands that must succeed (the error line is shown if not).
    void ok(const std::string& commands);
    std::vector<double> values(const std::string& wavePath) const;
    double var(const std::string& name) const;
    std::string str(const std::string& name) const;
    std::string history() const;

    std::unique_ptr<Host> host;
};

// Runs Python code in the system interpreter (/usr/bin/python3, where numpy
// and scipy live) and returns what it printed. Fails the test when it fails.
std::string python(const std::string& code);
// The same, parsing the output as whitespace-separated numbers ("nan" allowed).
std::vector<double> pythonValues(const std::string& code);
// Values as a Python list literal, full precision.
std::string pyList(const std::vector<double>& v);
// Writes a file in a fresh temporary folder and returns its path.
std::string tempFile(const std::string& name, const std::string& contents);

}  // namespace orvo::test
