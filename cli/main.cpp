// orvo: runs command files and command text in the stand-in host with the
// Orvo plug-in loaded, or an interactive command line.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef ORVO_HAVE_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

#include "frame/plugin.h"
#include "host/host_api.h"

#ifndef ORVO_VERSION
#define ORVO_VERSION "0.0.0"
#endif

namespace {

orvo::Host* g_host = nullptr;
std::atomic<int> g_interrupts{0};
volatile sig_atomic_t g_atPrompt = 0;

void onInterrupt(int) {
    // A second Ctrl-C while an operation does not stop ends the program.
    int before = g_interrupts.fetch_add(1);
    if (!g_atPrompt && before >= 1) {
        signal(SIGINT, SIG_DFL);
        raise(SIGINT);
        return;
    }
    if (g_host) g_host->setAbort(true);
}

void installInterrupt() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;    // no SA_RESTART: a read at the prompt returns so the line can be cleared
    sigaction(SIGINT, &sa, nullptr);
}

const char* kUsage =
    "usage: orvo [options] [FILE...] [-c TEXT]...\n"
    "Runs command files and command text in order in one host with the Orvo\n"
    "plug-in loaded; with no file and no -c, reads commands interactively (or\n"
    "from standard input when it is not a terminal).\n"
    "\n"
    "options:\n"
    "  -c TEXT            run TEXT as commands\n"
    "  --keep-going       go on after a failed command\n"
    "  --from-function    tell operations they were called from a user function\n"
    "  --strict-alerts    an alert fails the command that raised it\n"
    "  --help             this text\n"
    "  --version          program and plug-in version\n"
    "\n"
    "exit status: 0 all commands succeeded, 1 a command failed, 2 usage error\n";

struct Item {
    bool isFile;
    std::string text;     // file path or command text
    std::string source;   // name in error lines
};

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

int loadPlugin(orvo::Host& host) {
    int rc = host.load(OrvoModule());
    if (rc) {
        for (const std::string& e : host.errors()) std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "orvo: the plug-in failed to load: error %d: %s\n", rc, host.messageForCode(rc).c_str());
    }
    return rc;
}

bool isQuit(const std::string& line) {
    size_t a = line.find_first_not_of(" \t");
    size_t b = line.find_last_not_of(" \t");
    if (a == std::string::npos) return false;
    std::string w = line.substr(a, b - a + 1);
    return w == "quit" || w == "exit";
}

#ifdef ORVO_HAVE_READLINE
// Ctrl-C at the prompt discards the line being typed.
int onPromptSignal() {
    if (g_atPrompt && g_interrupts.exchange(0) > 0) {
        if (g_host) g_host->setAbort(false);
        rl_replace_line("", 0);
        rl_crlf();
        rl_on_new_line();
        rl_redisplay();
    }
    return 0;
}
#endif

int interactive(orvo::Host& host) {
    bool failed = false;
    int lineNo = 1;
#ifdef ORVO_HAVE_READLINE
    rl_catch_signals = 0;
    rl_signal_event_hook = onPromptSignal;
    for (;;) {
        g_atPrompt = 1;
        char* raw = readline("orvo> ");
        g_atPrompt = 0;
        if (!raw) break;
        std::string line = raw;
        std::free(raw);
        if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
        if (isQuit(line)) break;
        g_interrupts = 0;
        host.setAbort(false);
        if (host.execute(line, "<stdin>", lineNo, true)) failed = true;
        ++lineNo;
    }
    std::printf("\n");
#else
    std::string line;
    for (;;) {
        std::printf("orvo> ");
        std::fflush(stdout);
        g_atPrompt = 1;
        if (!std::getline(std::cin, line)) break;
        g_atPrompt = 0;
        if (isQuit(line)) break;
        g_interrupts = 0;
        host.setAbort(false);
        if (host.execute(line, "<stdin>", lineNo, true)) failed = true;
        ++lineNo;
    }
#endif
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Item> items;
    orvo::HostOptions opts;
    opts.echoHistory = true;
    opts.echoAlerts = true;
    opts.echoErrors = true;
    bool keepGoing = false, showVersion = false, onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!onlyFiles && a == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && (a == "--help" || a == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!onlyFiles && a == "--version") {
            showVersion = true;
        } else if (!onlyFiles && a == "--keep-going") {
            keepGoing = true;
        } else if (!onlyFiles && a == "--from-function") {
            opts.fromFunction = true;
        } else if (!onlyFiles && a == "--strict-alerts") {
            opts.strictAlerts = true;
        } else if (!onlyFiles && a == "-c") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvo: -c needs command text\n%s", kUsage);
                return 2;
            }
            items.push_back({false, argv[++i], "-c"});
        } else if (!onlyFiles && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "orvo: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            items.push_back({true, a, a});
        }
    }

    // Every file must be readable before anything runs.
    for (Item& it : items) {
        if (!it.isFile) continue;
        std::string text;
        if (!readFile(it.text, text)) {
            std::fprintf(stderr, "orvo: cannot read %s: %s\n", it.text.c_str(), std::strerror(errno));
            return 2;
        }
        it.text = std::move(text);
    }

    orvo::Host host(opts);
    g_host = &host;
    if (showVersion) {
        int rc = host.load(OrvoModule());
        std::printf("orvo %s (host version %d.%02d)\n", ORVO_VERSION, opts.version / 100, opts.version % 100);
        if (rc) std::printf("plug-in: failed to load (error %d)\n", rc);
        else std::printf("plug-in: Orvo, %zu operations\n", host.registeredOperations().size());
        return rc ? 1 : 0;
    }
    if (loadPlugin(host)) return 1;
    installInterrupt();

    if (items.empty()) {
        if (isatty(STDIN_FILENO)) return interactive(host);
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        items.push_back({false, ss.str(), "<stdin>"});
    }
    bool failed = false;
    for (const Item& it : items) {
        g_interrupts = 0;
        int rc = host.execute(it.text, it.source, 1, keepGoing);
        if (rc) {
            failed = true;
            if (!keepGoing || rc == HOST_ABORTED) break;
        }
    }
    return failed ? 1 : 0;
}
