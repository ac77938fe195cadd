#include "tests/support/orvo_test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvo::test {

void HostTest::SetUp() {
    host = std::make_unique<Host>();
    ASSERT_EQ(host->load(OrvoModule()), 0);
}

void HostTest::TearDown() { host.reset(); }

int HostTest::run(const std::string& commands) { return host->execute(commands, "<test>"); }

void HostTest::ok(const std::string& commands) {
    int rc = host->execute(commands, "<test>");
    ASSERT_EQ(rc, 0) << host->lastError() << "\nin: " << commands;
}

std::vector<double> HostTest::values(const std::string& wavePath) const {
    return host->waveValues(wavePath);
}

double HostTest::var(const std::string& name) const { return host->numVar(name); }
std::string HostTest::str(const std::string& name) const { return host->strVar(name); }
std::string HostTest::history() const { return host->history(); }

}  // namespace orvo::test
