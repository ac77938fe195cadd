/*
 * Obtains reference numbers by running Python in a separate process and parsing what it prints.
 * Inline code is written to a temporary file and run from there, while kept scripts are run from
 * the source tree with their arguments. Both ways share the same runner and parser, and a failing
 * process is reported as a test failure.
 */
#include "tests/support/reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvo::test {

namespace {

std::string runCommand(const std::string& cmd) {
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    if (!p) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    // Callers send stderr to the same pipe, so the message includes Python's traceback.
    EXPECT_EQ(status, 0) << "python failed:\n" << out;
    return out;
}

// strtod reads nan and inf as well, which stream extraction into a double need not accept.
std::vector<double> parseValues(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    std::string tok;
    while (in >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
    return v;
}

}  // namespace

std::string python(const std::string& code) {
    auto path = tempFile("ref.py", code);
    return runCommand("/usr/bin/python3 " + path + " 2>&1");
}

std::vector<double> pythonValues(const std::string& code) { return parseValues(python(code)); }

std::vector<double> pythonScriptValues(const std::string& script, const std::vector<std::string>& args) {
    std::string cmd = "/usr/bin/python3 " + std::string(ORVO_SOURCE_DIR) + "/" + script;
    // Single quotes keep spaces together; an argument must not contain a single quote itself.
    for (const std::string& a : args) cmd += " '" + a + "'";
    return parseValues(runCommand(cmd + " 2>&1"));
}

std::string valuesFile(const std::vector<double>& v) {
    std::string text;
    char buf[64];
    for (double x : v) {
        snprintf(buf, sizeof buf, "%.17g\n", x);
        text += buf;
    }
    return tempFile("values.txt", text);
}

std::string pyList(const std::vector<double>& v) {
    std::string s = "[";
    char buf[64];
    for (size_t i = 0; i < v.size(); ++i) {
        // A bare nan or inf, as printf writes them, is not a name Python knows.
        if (std::isnan(v[i])) snprintf(buf, sizeof buf, "float('nan')");
        else if (std::isinf(v[i])) snprintf(buf, sizeof buf, v[i] > 0 ? "float('inf')" : "-float('inf')");
        else snprintf(buf, sizeof buf, "%.17g", v[i]);
        s += buf;
        if (i + 1 < v.size()) s += ",";
    }
    return s + "]";
}

std::string tempFile(const std::string& name, const std::string& contents) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "orvo-test-XXXXXX").string();
    // mkdtemp fills in the X's in place and makes a new folder each call, so the fixed file names
    // never collide.
    char* dir = mkdtemp(tmpl.data());
    EXPECT_NE(dir, nullptr);
    auto path = fs::path(dir ? dir : "/tmp") / name;
    // The unnamed stream closes at the end of the statement, so the contents are written out
    // before the path is used.
    std::ofstream(path) << contents;
    return path.string();
}

}  // namespace orvo::test
