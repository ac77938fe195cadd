// The orvo program: output streams, error lines and exit status. Runs the
// binary named by ORVO_BIN and skips when there is none.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/reference.h"

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class OrvoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("ORVO_BIN");
        if (!bin || !std::filesystem::exists(bin)) GTEST_SKIP() << "no orvo binary (ORVO_BIN)";
        bin_ = bin;
    }
    Result run(const std::string& args, const std::string& input = "") {
        std::string in = orvo::test::tempFile("in.txt", input);
        std::string dir = std::filesystem::path(in).parent_path().string();
        std::string out = dir + "/out.txt", err = dir + "/err.txt";
        std::string cmd = quote(bin_) + " " + args + " <" + quote(in) + " >" + quote(out) + " 2>" + quote(err);
        Result r;
        int st = std::system(cmd.c_str());
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    std::string bin_;
};

TEST_F(OrvoProgram, RunsCommandTextAndPrintsTheHistory) {
    Result r = run("-c " + quote("Make/O/N=(3,2) w = p + 10*q; print w[2][1]"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "12\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(OrvoProgram, AFailedCommandWritesItsErrorLineAndStops) {
    std::string file = orvo::test::tempFile("run.orvo", "Variable a = 1\nprint a\nMake/Q w\nprint 99\n");
    Result r = run(quote(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(r.err, "error 3007 at " + file + ":3: Make: unknown flag /Q\n");

    r = run("--keep-going " + quote(file) + " -c " + quote("print a + 1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "1\n99\n2\n");     // files and -c in order, in one host
}

TEST_F(OrvoProgram, UsageErrorsExitWithTwo) {
    for (const char* args : {"--bogus", "-c", "/nonexistent/file.orvo"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err, "") << args;
        EXPECT_EQ(r.out, "") << args;
    }
    Result help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: orvo"), std::string::npos);
    Result version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("orvo ", 0), 0u) << version.out;
}

TEST_F(OrvoProgram, ReadsCommandsFromAPipe) {
    Result r = run("", "Variable n = 2\nprint n * 3\nprint nosuch\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "6\n");
    EXPECT_EQ(r.err, "error 3002 at <stdin>:3: print: unknown name 'nosuch'\n");
}

TEST_F(OrvoProgram, AlertsGoToStandardErrorAndFailOnlyWhenStrict) {
    // Orvo_ColorTable without a table name alerts and returns 0.
    Result r = run("-c " + quote("Orvo_ColorTable; print 1"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("alert: Orvo_ColorTable Warning. : ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "1\n");
    r = run("--strict-alerts -c " + quote("Orvo_ColorTable; print 1"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error 3019 at -c:1: Orvo_ColorTable: alert raised"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
