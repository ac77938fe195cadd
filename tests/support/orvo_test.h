// Shared test fixture: a host with the plug-in loaded, command helpers, and
// independent reference values from the system's numpy/scipy.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/plugin.h"
#include "host/host_api.h"
#include "tests/support/reference.h"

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

}  // namespace orvo::test
