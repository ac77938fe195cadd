// A host with the dummy plug-in loaded, for the host's own tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/host_api.h"
#include "tests/host/dummy_module.h"

namespace orvo::test {

class DummyHostTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }
    void TearDown() override {
        host.reset();
        dummy::reset();
    }
    void start(HostOptions options) {
        // The old host is destroyed before the hooks are cleared, and the new one loads after
        // both. A hook or extra template set before start is therefore lost.
        host.reset();
        dummy::reset();
        host = std::make_unique<Host>(options);
        ASSERT_EQ(host->load(dummy::module()), 0) << host->lastError();
    }
    int run(const std::string& commands) { return host->execute(commands, "<test>"); }
    // A failed ASSERT_EQ returns from ok alone, so the calling test carries on with its next line.
    void ok(const std::string& commands) {
        int rc = host->execute(commands, "<test>");
        ASSERT_EQ(rc, 0) << host->lastError() << "\nin: " << commands;
    }
    std::vector<double> values(const std::string& path) const { return host->waveValues(path); }
    double var(const std::string& name) const { return host->numVar(name); }

    // Null between TearDown and the next start.
    std::unique_ptr<Host> host;
};

}  // namespace orvo::test
