// The orvo program: output streams, error lines and exit status. Runs the
// binary named by ORVO_BIN and skips when there is none.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
    EXPECT_NE(r.err.find("error 3019 at -c#1:1: Orvo_ColorTable: alert raised"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(OrvoProgram, SetDefinesVariablesBeforeTheScriptsRun) {
    std::string file = orvo::test::tempFile("study.orvo", "printf \"%g %s %d\\r\", itd, out, n\n");
    Result r = run("--set itd=300e-6 --set out=\"run7.h5\" --set n=2880001 " + quote(file));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0.0003 run7.h5 2880001\n");
    for (const char* bad : {"--set", "--set novalue", "--set =3", "--set 9lives=1", "--set sin=2"}) {
        r = run(std::string(bad) + " -c 'print 1'");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.out, "") << bad;        // nothing ran
        EXPECT_EQ(r.err.rfind("orvo: --set", 0), 0u) << bad << ": " << r.err;
    }
}

TEST_F(OrvoProgram, ExitEndsTheRunWithItsStatus) {
    std::string a = orvo::test::tempFile("a.orvo", "print 1\nexit 4\nprint 2\n");
    Result r = run(quote(a) + " -c 'print 3'");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "1\n");            // later commands and texts do not run
    r = run("-c 'print 1; quit; print 2'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
    r = run("--keep-going -c 'print nosuch' -c 'quit' -c 'print 2'");
    EXPECT_EQ(r.status, 1);             // quit keeps the status the run had
    r = run("", "print 5\nexit 7\nprint 6\n");
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "5\n");
}

TEST_F(OrvoProgram, CommandTextsAreNumberedInErrorLines) {
    Result r = run("--keep-going -c 'print nosuch' -c 'print 1\nprint nosuch'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "error 3002 at -c#1:1: print: unknown name 'nosuch'\n"
              "error 3002 at -c#2:2: print: unknown name 'nosuch'\n");
}

TEST_F(OrvoProgram, AStudyLoopRunsFromAScript) {
    std::string file = orvo::test::tempFile("loop.orvo",
                                            "for (itd = -600e-6; itd < 601e-6; itd += 300e-6)\n"
                                            "  printf \"%d \", round(itd * 1e6)\n"
                                            "endfor\n"
                                            "endfor\n");
    Result r = run(quote(file));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");               // the stray endfor is found before anything runs
    EXPECT_EQ(r.err, "error 3001 at " + file + ":4: endfor without for\n");
    file = orvo::test::tempFile("loop.orvo",
                                "for (itd = -600e-6; itd < 601e-6; itd += 300e-6)\n"
                                "  printf \"%d \", round(itd * 1e6)\n"
                                "endfor\n");
    r = run(quote(file));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-600 -300 0 300 600 ");
}

TEST_F(OrvoProgram, VersionCountsTheOperationsBuilt) {
    // The operation files whose execute routine still only says "not built yet".
    int stubs = 0, files = 0;
    for (const char* dir : {"signals", "filterbank", "cues", "neural", "spectral", "stats"}) {
        for (const auto& e : std::filesystem::directory_iterator(std::string(ORVO_SOURCE_DIR) + "/" + dir)) {
            std::string name = e.path().filename().string();
            if (name.rfind("Orvo_", 0) != 0 || e.path().extension() != ".cpp") continue;
            ++files;
            if (slurp(e.path().string()).find("notBuilt(\"") != std::string::npos) ++stubs;
        }
    }
    ASSERT_EQ(files, 44);
    Result r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("plug-in: Orvo, " + std::to_string(44 - stubs) + " operations built of 44 registered\n"),
              std::string::npos)
        << r.out;
}

// A running orvo with its standard output and error (or a terminal) read as
// they come.
struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;     // for a terminal session both are the terminal

    // Reads from fd until `want` has been seen (true) or `seconds` pass.
    static bool readUntil(int fd, std::string& seen, const std::string& want, double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (seen.find(want) == std::string::npos) {
            double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return seen.find(want) != std::string::npos;
            seen.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    int wait() {
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};

// Commands that make a 60 s two-ear signal and a 64-channel bank; "ready"
// is printed when the filter-bank call is about to start.
const char* kLongFilterSetup =
    "Variable fs = 48000\n"
    "Make/O/N=(60*fs, 2) sig\n"
    "SetScale/P x 0, 1/fs, \"s\", sig\n"
    "sig = 0.02 * sin(2*pi*500*x + q)\n"
    "Orvo_FilterCenterFreqs 100, 8000, 64, cfs\n"
    "Orvo_FilterBankBiquadCoefs fs, cfs, coefs\n";

TEST_F(OrvoProgram, SigintStopsALongFilterBankCallInAScript) {
    std::string file = orvo::test::tempFile("long.orvo", std::string(kLongFilterSetup) +
                                                             "printf \"ready\\r\"\n"
                                                             "Orvo_FilterBankBiquad/DEST=bank cfs, coefs, sig\n"
                                                             "print \"not reached\"\n");
    int outPipe[2], errPipe[2];
    ASSERT_EQ(::pipe(outPipe), 0);
    ASSERT_EQ(::pipe(errPipe), 0);
    Child c;
    c.pid = ::fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::setenv("OMP_NUM_THREADS", "1", 1);     // one core, the slowest case
        ::execl(bin_.c_str(), bin_.c_str(), file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::string out, err;
    ASSERT_TRUE(Child::readUntil(outPipe[0], out, "ready\n", 60)) << out;
    // Into the call: on one core it runs for about half a second on a quiet
    // machine, so the signal must come early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto asked = std::chrono::steady_clock::now();
    ::kill(c.pid, SIGINT);
    bool sawError = Child::readUntil(errPipe[0], err, "\n", 30);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    Child::readUntil(outPipe[0], out, "not reached", 1);
    EXPECT_EQ(c.wait(), 1);
    ASSERT_TRUE(sawError);
    EXPECT_EQ(err, "error 3003 at " + file +
                       ":8: Orvo_FilterBankBiquad: aborted by the user; its destination waves were removed\n");
    EXPECT_EQ(out, "ready\n");
    EXPECT_LT(ms, 5000.0);      // generous (sanitizer builds, loaded machines): the figure itself is recorded
    std::printf("SIGINT to error line, 60 s x 2 ears x 64 channels on one core: %.1f ms\n", ms);
    RecordProperty("sigint_to_error_ms", std::to_string(ms));
    ::close(outPipe[0]);
    ::close(errPipe[0]);
}

TEST_F(OrvoProgram, CtrlCAtTheTerminalStopsTheCallAndTheSessionGoesOn) {
    std::string home = std::filesystem::path(orvo::test::tempFile(".keep", "")).parent_path().string();
    std::filesystem::remove(home + "/.orvo_history");
    int master = -1;
    Child c;
    c.pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
        ::setenv("OMP_NUM_THREADS", "1", 1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TERM", "dumb", 1);
        ::execl(bin_.c_str(), bin_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    auto type = [&](const std::string& text) { ASSERT_EQ(::write(master, text.data(), text.size()), (ssize_t)text.size()); };
    std::string seen;
    ASSERT_TRUE(Child::readUntil(master, seen, "orvo> ", 30)) << seen;
    // A block typed over several lines runs when it is closed.
    type(std::string(kLongFilterSetup) + "for (i = 0; i < 2; i += 1)\n");
    type("printf \"pass %d\\r\", i\nendfor\n");
    ASSERT_TRUE(Child::readUntil(master, seen, "pass 1", 60)) << seen;
    type("printf \"re\" + \"ady\\r\"; Orvo_FilterBankBiquad/DEST=bank cfs, coefs, sig\n");
    ASSERT_TRUE(Child::readUntil(master, seen, "ready", 60)) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // the call runs for about half a second
    type("\x03\x03\x03");       // Ctrl-C, three times: the call stops, the program stays
    ASSERT_TRUE(Child::readUntil(master, seen, "aborted by the user", 30)) << seen;
    // Each key waits for the prompt it brings back: text typed while the
    // line editor is still handling a Ctrl-C would be discarded with it.
    auto prompts = [&] {
        size_t n = 0;
        for (size_t at = seen.find("orvo> "); at != std::string::npos; at = seen.find("orvo> ", at + 1)) ++n;
        return n;
    };
    auto nextPrompt = [&](size_t after, double seconds) {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
             prompts() <= after && std::chrono::steady_clock::now() < end;)
            Child::readUntil(master, seen, "\x01never", 0.1);
        return prompts() > after;
    };
    type("half a line");
    type("\x03");               // at the prompt: discards the line
    // Empty lines until one is answered by a prompt: keys that arrive while
    // the line editor is still resetting the terminal are dropped with it.
    bool answered = false;
    for (int k = 0; k < 20 && !answered; ++k) {
        const size_t before = prompts();
        type("\n");
        answered = nextPrompt(before, 1.0);
    }
    ASSERT_TRUE(answered) << seen;
    type("KillWaves bank\n");     // the aborted call left no output
    ASSERT_TRUE(Child::readUntil(master, seen, "no wave named 'bank'", 30)) << seen;
    EXPECT_EQ(seen.find("'half'"), std::string::npos) << seen;   // the discarded line never ran
    type("print numpnts(sig)\n");   // the session's data is all there
    ASSERT_TRUE(Child::readUntil(master, seen, "5760000", 30)) << seen;
    type("exit 3\n");
    EXPECT_EQ(c.wait(), 3);
    ::close(master);
    // The history file keeps what was typed.
    std::string hist = slurp(home + "/.orvo_history");
    EXPECT_NE(hist.find("print numpnts(sig)"), std::string::npos) << hist;
    EXPECT_NE(hist.find("for (i = 0; i < 2; i += 1)"), std::string::npos) << hist;
}

}  // namespace

TEST_F(OrvoProgram, ThreadsLimitsTheTeamAndRefusesWhatIsNotACount) {
    // The same results on one thread as on four.
    const std::string script = "Make/O/N=(3000000) w = sin(p / 1000); print w[2999999]; print sum(w)";
    Result one = run("--threads 1 -c " + quote(script));
    Result four = run("--threads=4 -c " + quote(script));
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(one.out, four.out);
    for (const char* bad : {"--threads 0", "--threads -2", "--threads 2.5", "--threads x", "--threads"}) {
        Result r = run(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("--threads"), std::string::npos) << bad;
    }
}
