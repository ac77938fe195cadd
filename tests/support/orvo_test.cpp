/*
 * Runs each test against a fresh host with the plug-in loaded, and passes command text to it.
 * Results are read back through the host as values, variables or a text description of a whole
 * wave. The checks on refused and aliased calls compare such descriptions taken before and after,
 * so type, sizes, scaling, units and data are covered together. A test can also reload the host
 * with one additional operation, handed over through a file-level variable.
 */
#include "tests/support/orvo_test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvo::test {

// A fatal failure here keeps the test body from running, so tests may use host without checking
// it.
void HostTest::SetUp() {
    host = std::make_unique<Host>();
    ASSERT_EQ(host->load(OrvoModule()), 0);
}

void HostTest::TearDown() { host.reset(); }

namespace {

// The probe the next load registers: tests run one at a time.
ProbeOperation g_probe;

// The plug-in's own operations are registered first; if that fails, its code is returned and the
// probe is not registered.
int probeMain(IORecHandle ioRecHandle) {
    if (int rc = OrvoModule().main(ioRecHandle)) return rc;
    int err = RegisterOperation(g_probe.commandTemplate, g_probe.numVars, g_probe.strVars, g_probe.recordSize,
                                g_probe.execute, 0);
    SetXOPResult(err);
    return err ? 1 : 0;
}

}  // namespace

void HostTest::loadWithProbe(const ProbeOperation& probe, HostOptions options) {
    static const XOPModule module = [] {
        XOPModule copy = OrvoModule();
        copy.main = probeMain;
        return copy;
    }();
    // Must be set before load, since probeMain takes only the record handle and finds the probe
    // here.
    g_probe = probe;
    // The old host is destroyed before the new one is built, so two never exist at once.
    host.reset();
    host = std::make_unique<Host>(options);
    ASSERT_EQ(host->load(module), 0);
}

int HostTest::run(const std::string& commands) { return host->execute(commands, "<test>"); }

void HostTest::ok(const std::string& commands) {
    int rc = host->execute(commands, "<test>");
    // The assertion leaves only this function; the calling test goes on after a failure.
    ASSERT_EQ(rc, 0) << host->lastError() << "\nin: " << commands;
}

std::vector<double> HostTest::values(const std::string& wavePath) const {
    return host->waveValues(wavePath);
}

double HostTest::var(const std::string& name) const { return host->numVar(name); }
std::string HostTest::str(const std::string& name) const { return host->strVar(name); }
std::string HostTest::history() const { return host->history(); }

std::string HostTest::describeWave(const std::string& path) const {
    waveHndl w = host->wave(path);
    if (!w) return path + " absent";
    int numDims = 0;
    CountInt d[MAX_DIMENSIONS + 1] = {};
    MDGetWaveDimensions(w, &numDims, d);
    char text[512];
    snprintf(text, sizeof text, "type %d sizes %lld %lld %lld %lld\n", WaveType(w), (long long)d[0],
             (long long)d[1], (long long)d[2], (long long)d[3]);
    std::string out = text;
    for (int dim = 0; dim < MAX_DIMENSIONS; ++dim) {
        double delta = 0, offset = 0;
        char units[MAX_UNIT_CHARS + 1] = {};
        MDGetWaveScaling(w, dim, &delta, &offset);
        MDGetWaveUnits(w, dim, units);
        snprintf(text, sizeof text, "dim %d: %.17g %.17g \"%s\"\n", dim, delta, offset, units);
        out += text;
    }
    char units[MAX_UNIT_CHARS + 1] = {};
    MDGetWaveUnits(w, -1, units);
    out += std::string("data \"") + units + "\"\n";
    // Nine significant digits tell any two single-precision values apart; double-precision values
    // that differ further down print alike.
    for (double v : values(path)) {
        snprintf(text, sizeof text, "%.9g ", v);
        out += text;
    }
    return out;
}

void HostTest::expectRefused(const std::string& command, int code, const std::vector<std::string>& inputs,
                             const std::vector<std::string>& absent) {
    std::vector<std::string> before;
    for (const std::string& w : inputs) before.push_back(describeWave(w));
    EXPECT_EQ(run(command), code) << command;
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(describeWave(inputs[i]), before[i]) << command;
    for (const std::string& w : absent) {
        EXPECT_EQ(host->wave(w), nullptr) << command << "\n  made " << w;
        // Uses run and ignores its code, because the wave is normally absent.
        run("KillWaves/Z " + w);
    }
}

void HostTest::expectSameAs(const std::string& setup, const std::string& reference, const std::string& aliased,
                            const std::vector<std::pair<std::string, std::string>>& waves) {
    ok(setup);
    ok(reference);
    std::vector<std::string> want;
    // Descriptions are kept as text because the second setup may remake the very waves they
    // describe.
    for (const auto& [ref, alias] : waves) want.push_back(describeWave(ref));
    ok(setup);
    ok(aliased);
    for (size_t i = 0; i < waves.size(); ++i)
        EXPECT_EQ(describeWave(waves[i].second), want[i]) << aliased << "\n  in " << waves[i].second;
}

double HostTest::num(const std::string& expr) {
    ok("Variable t_num = " + expr);
    return var("t_num");
}

std::string HostTest::text(const std::string& expr) {
    ok("String t_str = " + expr);
    return str("t_str");
}

}  // namespace orvo::test
