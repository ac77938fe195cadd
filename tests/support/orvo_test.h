// Shared test fixture: a host with the plug-in loaded, command helpers, and
// independent reference values from the system's numpy/scipy.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/plugin.h"
#include "host/host_api.h"
#include "tests/support/reference.h"

namespace orvo::test {

// An operation a test registers after the plug-in's own, to see a frame
// step through the command language.
struct ProbeOperation {
    const char* commandTemplate;
    const char* numVars;   // "V_a;V_b;"
    const char* strVars;
    int recordSize;
    const void* execute;   // executeEntry<Params, Execute>()
};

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
    // The value of a numeric or string expression, through the variables
    // t_num and t_str of the current folder.
    double num(const std::string& expr);
    std::string text(const std::string& expr);
    std::string history() const;

    // Everything of a wave a result is judged by: type, the four sizes,
    // scaling and units of every dimension, data units and every value;
    // "<path> absent" for no wave.
    std::string describeWave(const std::string& path) const;

    // A refused call: `command` returns `code`, every wave of `inputs` is
    // described alike before and after, and none of `absent` exists after
    // it (any that does is killed, so that the next case starts clean).
    void expectRefused(const std::string& command, int code, const std::vector<std::string>& inputs,
                       const std::vector<std::string>& absent = {});

    // After `setup` each time: the aliased call leaves in each second wave
    // what the reference call (distinct names) leaves in its first.
    void expectSameAs(const std::string& setup, const std::string& reference, const std::string& aliased,
                      const std::vector<std::pair<std::string, std::string>>& waves);

    // Replaces the host by one with the plug-in and `probe` loaded.
    void loadWithProbe(const ProbeOperation& probe, HostOptions options = {});

    std::unique_ptr<Host> host;
};

}  // namespace orvo::test
