// orvo: runs command files and command text in the stand-in host with the
// Orvo plug-in loaded, or an interactive command line.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
#include "frame/result_codes.h"
#include "host/host_api.h"
#include "numeric/parallel.h"

#ifndef ORVO_VERSION
#define ORVO_VERSION "0.0.0"
#endif

namespace {

// Gives the signal handler and the completion callback, which receive no host argument, a way to
// reach the host that main owns. It stays null until main has built the host, so both test it
// before use.
orvo::Host* g_host = nullptr;
// Set only while readLine waits for input; onInterrupt reads it to choose between dropping the
// typed line and aborting the running command. The type is the one the language lets a handler
// share with the code it interrupts.
volatile sig_atomic_t g_atPrompt = 0;
// The handler only raises this flag. Editing and printing the line wait for onPromptSignal, or for
// readLine when built without readline, because such calls are not allowed inside a signal
// handler.
volatile sig_atomic_t g_promptInterrupted = 0;

// Ctrl-C asks the running command to stop (it fails with the abort code and
// the session keeps its data); at the prompt it discards the line being
// typed. It never ends the program: quit, exit or Ctrl-D do.
void onInterrupt(int) {
    if (g_atPrompt) g_promptInterrupted = 1;
    else if (g_host) g_host->setAbort(true);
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
    "  -c TEXT            run TEXT as commands (error lines name the n-th as -c#n)\n"
    "  --set NAME=VALUE   define a variable in root: before anything runs; a number\n"
    "                     (300e-6, -2, 0x1F, NaN, Inf) makes a numeric variable,\n"
    "                     anything else a string (repeatable)\n"
    "  --keep-going       go on after a failed command\n"
    "  --from-function    tell operations they were called from a user function\n"
    "  --strict-alerts    an alert fails the command that raised it\n"
    "  --threads N        use at most N threads (default: the CPUs this process\n"
    "                     may run on, its cgroup quota, OMP_NUM_THREADS)\n"
    "  --help             this text\n"
    "  --version          program and plug-in version, operations built\n"
    "\n"
    "In the command language, 'help' lists the operations and commands and\n"
    "'help NAME' describes one.\n"
    "\n"
    "exit status: 0 all commands succeeded, 1 a command failed, 2 usage error;\n"
    "'exit N' in a script ends the run with status N\n";

struct Item {
    bool isFile;
    std::string text;     // file path or command text
    std::string source;   // name in error lines
};

struct Setting {
    std::string name, value;
};

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Returns 0 or the load error. The host's collected messages go out before the summary line, and
// the callers that run commands or print the markdown turn any error into exit status 1.
int loadPlugin(orvo::Host& host) {
    int rc = host.load(OrvoModule());
    if (rc) {
        for (const std::string& e : host.errors()) std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "orvo: the plug-in failed to load: error %d: %s\n", rc, host.messageForCode(rc).c_str());
    }
    return rc;
}

// Operations whose execute routine does more than say it is not built yet,
// asked in a host of their own so that nothing of the session is touched.
size_t builtOperations() {
    // An operation counts as built when a call without arguments gives anything but
    // ORVO_NOT_BUILT, so a complaint about missing parameters counts too. If the plug-in does not
    // load, the answer is 0.
    orvo::Host probe;
    if (probe.load(OrvoModule())) return 0;
    size_t built = 0;
    for (const std::string& name : probe.registeredOperations())
        if (probe.callWithNothingGiven(name) != ORVO_NOT_BUILT) ++built;
    return built;
}

// The status of a run: what exit gave, else 1 after a failure.
int finalStatus(const orvo::Host& host, bool failed) {
    // A negative quit status means that no number was given, and the failure flag decides. After a
    // failed command, a quit status of 3 gives 3, while a negative one gives 1.
    if (host.quitRequested() && host.quitStatus() >= 0) return host.quitStatus();
    return failed ? 1 : 0;
}

#ifdef ORVO_HAVE_READLINE
bool equalsNoCase(const std::string& a, const std::string& b);

// Ctrl-C at the prompt discards the line being typed (and an unfinished block).
bool g_discard = false;

// Readline calls this from its own loop after a signal has interrupted the read, so its
// line-editing functions may be used here. An interrupt that came outside the prompt leaves it
// without effect.
int onPromptSignal() {
    if (g_atPrompt && g_promptInterrupted) {
        g_promptInterrupted = 0;
        g_discard = true;
        rl_replace_line("", 0);
        rl_crlf();
        rl_on_new_line();
        // Makes readline() return at once with the emptied line; g_discard then tells readLine
        // that this was an interrupt and not an empty line entered by the user.
        rl_done = 1;
    }
    return 0;
}

std::vector<std::string> g_matches;

// Readline calls this repeatedly, with state 0 on the first call, until it returns null. Each
// match is duplicated with strdup because readline frees the strings it receives.
char* nextMatch(const char*, int state) {
    static size_t at;
    if (!state) at = 0;
    return at < g_matches.size() ? strdup(g_matches[at++].c_str()) : nullptr;
}

// Tab completes the first word as a command or operation name, a word
// starting with '/' as a flag of the operation the line calls, and any
// other word as an operation, keyword, wave, variable or folder name.
char** complete(const char* text, int start, int) {
    // Without this, readline would fall back to completing file names whenever null is returned
    // below.
    rl_attempted_completion_over = 1;
    g_matches.clear();
    if (!g_host) return nullptr;
    std::string line(rl_line_buffer, static_cast<size_t>(start));
    // Only the text after the last ';' belongs to the command being completed. For "x=1; help Orv"
    // the word starts at 10 and the ';' is at 3, so before is " help " and cmd becomes "help".
    size_t cmdStart = line.find_last_of(';');
    cmdStart = cmdStart == std::string::npos ? 0 : cmdStart + 1;
    std::string before = line.substr(cmdStart);
    size_t first = before.find_first_not_of(" \t");
    std::string word = text;
    bool isFirst = first == std::string::npos;
    std::vector<std::string> pool;
    if (isFirst) {
        pool = g_host->commandNames();
        for (const std::string& n : g_host->currentFolderNames()) pool.push_back(n);
    } else {
        // The command name ends at a blank, slash or comma, so flags written straight after it, as
        // in "Op/N", still give "Op".
        size_t e = before.find_first_of(" \t/,", first);
        std::string cmd = before.substr(first, e == std::string::npos ? std::string::npos : e - first);
        bool flag = start > 0 && rl_line_buffer[start - 1] == '/';
        std::vector<std::string> own = g_host->operationFlagsAndKeywords(cmd);
        if (equalsNoCase(cmd, "help")) pool = g_host->commandNames();
        for (const std::string& f : own) {
            // The slash is a word break, so the word to complete does not contain it; the flag
            // loses its slash here to be comparable with that word.
            if (flag && f[0] == '/') pool.push_back(f.substr(1));
            else if (!flag && f[0] != '/') pool.push_back(f);
        }
        if (!flag)
            for (const std::string& n : g_host->currentFolderNames()) pool.push_back(n);
    }
    for (const std::string& p : pool)
        if (p.size() >= word.size() && equalsNoCase(p.substr(0, word.size()), word)) g_matches.push_back(p);
    // The same name can come from several lists, and std::unique drops only neighbouring
    // duplicates, so the sort has to come first.
    std::sort(g_matches.begin(), g_matches.end());
    g_matches.erase(std::unique(g_matches.begin(), g_matches.end()), g_matches.end());
    if (g_matches.empty()) return nullptr;
    // A keyword ends in '='; nothing more should follow it.
    if (g_matches.size() == 1 && g_matches[0].back() == '=') rl_completion_suppress_append = 1;
    return rl_completion_matches(text, nextMatch);
}

// The history file in the user's home directory ("" when there is no home).
std::string historyPath() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    return std::string(home) + "/.orvo_history";
}
#endif

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The cast matters: tolower is undefined for negative values, which plain char can give for
    // bytes above 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Reads one line at the prompt; false at the end of input (Ctrl-D).
bool readLine(const char* prompt, std::string& line, bool& interrupted) {
    // There are three outcomes: true with a line, true with interrupted set and the line empty,
    // and false at the end of input. The caller must test interrupted before it uses the line.
    interrupted = false;
#ifdef ORVO_HAVE_READLINE
    g_discard = false;
    g_atPrompt = 1;
    char* raw = readline(prompt);
    g_atPrompt = 0;
    if (g_discard) {
        std::free(raw);
        interrupted = true;
        line.clear();
        return true;
    }
    if (!raw) return false;
    line = raw;
    std::free(raw);
    return true;
#else
    std::printf("%s", prompt);
    std::fflush(stdout);
    g_atPrompt = 1;
    g_promptInterrupted = 0;
    bool ok = static_cast<bool>(std::getline(std::cin, line));
    g_atPrompt = 0;
    if (!ok && g_promptInterrupted) {
        // The interrupted read left the stream in a failed state; unless that is cleared, every
        // later getline would fail at once and the session would end.
        std::cin.clear();
        interrupted = true;
        std::printf("\n");
        line.clear();
        return true;
    }
    return ok;
#endif
}

int interactive(orvo::Host& host) {
    bool failed = false;
    int lineNo = 1;
#ifdef ORVO_HAVE_READLINE
    // Readline must not install its own signal handlers, or SIGINT would not reach onInterrupt
    // directly; the hook on the next line does the cleaning up at the prompt.
    rl_catch_signals = 0;
    rl_signal_event_hook = onPromptSignal;
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = const_cast<char*>(" \t\n\"\\'`@$><=;|&{(,/[");
    std::string histFile = historyPath();
    // Lines are appended as they are typed; the file must exist for that.
    if (!histFile.empty() && read_history(histFile.c_str()) != 0) write_history(histFile.c_str());
    // Limits the list in memory. The file keeps growing by one line per entry during the session
    // and is cut to the same 2000 lines when the loop ends.
    stifle_history(2000);
#endif
    std::string block;
    int blockLine = lineNo;
    for (;;) {
        std::string line;
        bool interrupted;
        if (!readLine(block.empty() ? "orvo> " : "....> ", line, interrupted)) break;
        if (interrupted) {
            // Drops the lines of an unfinished block as well. lineNo keeps counting the lines
            // accepted so far, including those dropped, and the next line typed starts a new
            // block.
            block.clear();
            host.setAbort(false);
            continue;
        }
#ifdef ORVO_HAVE_READLINE
        if (line.find_first_not_of(" \t") != std::string::npos) {
            add_history(line.c_str());
            if (!histFile.empty()) append_history(1, histFile.c_str());
        }
#endif
        if (block.empty()) blockLine = lineNo;
        block += line;
        block += '\n';
        ++lineNo;
        // A block is read to its end before it runs.
        if (host.needsMoreLines(block)) continue;
        // An abort request left over from an earlier command would otherwise stop this block as
        // soon as it began.
        host.setAbort(false);
        // A failure is only remembered and the session goes on; it shows up in the exit status
        // unless the user leaves with a status of their own.
        if (host.execute(block, "<stdin>", blockLine, true)) failed = true;
        block.clear();
        if (host.quitRequested()) break;
    }
#ifdef ORVO_HAVE_READLINE
    if (!histFile.empty()) history_truncate_file(histFile.c_str(), 2000);
#endif
    // After Ctrl-D the cursor still stands behind the prompt, so the line is ended here; a quit
    // command was already ended by Enter.
    if (!host.quitRequested()) std::printf("\n");
    return finalStatus(host, failed);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Item> items;
    std::vector<Setting> settings;
    orvo::HostOptions opts;
    opts.echoHistory = true;
    opts.echoAlerts = true;
    opts.echoErrors = true;
    // onlyFiles is set by "--": every later argument is then a file, even one that begins with a
    // dash.
    bool keepGoing = false, showVersion = false, onlyFiles = false;
    int commandTexts = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!onlyFiles && a == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && (a == "--help" || a == "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!onlyFiles && a == "--operations-markdown") {
            // Acts as soon as it is met, so only options to its left have reached opts, and files
            // or texts already collected are not run.
            orvo::Host host(opts);
            if (loadPlugin(host)) return 1;
            std::fputs(host.operationsMarkdown().c_str(), stdout);
            return 0;
        } else if (!onlyFiles && a == "--version") {
            // Unlike --help, this waits until all arguments are parsed, so a bad option further on
            // still ends with status 2.
            showVersion = true;
        } else if (!onlyFiles && a == "--keep-going") {
            keepGoing = true;
        } else if (!onlyFiles && a == "--from-function") {
            opts.fromFunction = true;
        } else if (!onlyFiles && a == "--strict-alerts") {
            opts.strictAlerts = true;
        } else if (!onlyFiles && (a == "--threads" || a.rfind("--threads=", 0) == 0)) {
            std::string text = a == "--threads" ? (i + 1 < argc ? argv[++i] : "") : a.substr(10);
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(text.c_str(), &end, 10);
            // An empty text, trailing characters as in "8x", and a number too large for long
            // (errno) are all refused, as is anything outside the range.
            if (text.empty() || *end != '\0' || errno != 0 || n < 1 || n > 1024) {
                std::fprintf(stderr, "orvo: --threads needs a whole number from 1 to 1024, not '%s'\n", text.c_str());
                return 2;
            }
            opts.threads = int(n);
            orvo::setParallelThreads(int(n));
        } else if (!onlyFiles && (a == "--set" || a.rfind("--set=", 0) == 0)) {
            std::string def;
            if (a == "--set") {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "orvo: --set needs NAME=VALUE\n%s", kUsage);
                    return 2;
                }
                def = argv[++i];
            } else {
                def = a.substr(6);
            }
            // Splits at the first '=', so "a=b=c" defines a as "b=c" and "a=" gives an empty
            // value; "=b" has no name and is refused.
            size_t eq = def.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "orvo: --set needs NAME=VALUE, not '%s'\n", def.c_str());
                return 2;
            }
            settings.push_back({def.substr(0, eq), def.substr(eq + 1)});
        } else if (!onlyFiles && a == "-c") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvo: -c needs command text\n%s", kUsage);
                return 2;
            }
            // The number counts -c texts only, not files: with "-c A f.txt -c B" the sources are
            // -c#1, f.txt and -c#2.
            items.push_back({false, argv[++i], "-c#" + std::to_string(++commandTexts)});
        } else if (!onlyFiles && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "orvo: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else {
            // Path and source start out equal; the text is later replaced by the file's contents
            // while source keeps the path for error lines. A lone "-" also arrives here and is
            // taken as a file name.
            items.push_back({true, a, a});
        }
    }

    if (showVersion) {
        size_t built = builtOperations();
        orvo::Host host(opts);
        int rc = host.load(OrvoModule());
        // The version is held as one integer in hundredths: 905 would print as 9.05.
        std::printf("orvo %s (host version %d.%02d)\n", ORVO_VERSION, opts.version / 100, opts.version % 100);
        if (rc) std::printf("plug-in: failed to load (error %d)\n", rc);
        else std::printf("plug-in: Orvo, %zu operations built of %zu registered\n", built,
                         host.registeredOperations().size());
        return rc ? 1 : 0;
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
    if (loadPlugin(host)) return 1;
    // Variables are defined after the plug-in is loaded and before the first command, so all files
    // and texts can use them.
    for (const Setting& st : settings) {
        std::string why;
        if (host.defineVariable(st.name, st.value, why)) {
            std::fprintf(stderr, "orvo: --set %s=%s: %s\n", st.name.c_str(), st.value.c_str(), why.c_str());
            return 2;
        }
    }
    // Must follow the setting of g_host, through which the handler passes on the abort. Until this
    // call Ctrl-C has its default effect and ends the program.
    installInterrupt();

    if (items.empty()) {
        if (isatty(STDIN_FILENO)) return interactive(host);
        std::ostringstream ss;
        // Piped input is read to its end and run as one item, so it goes through the same loop and
        // failure rules as files.
        ss << std::cin.rdbuf();
        items.push_back({false, ss.str(), "<stdin>"});
    }
    bool failed = false;
    for (const Item& it : items) {
        int rc = host.execute(it.text, it.source, 1, keepGoing);
        if (rc) {
            failed = true;
            // An abort ends the run even with --keep-going; otherwise Ctrl-C would only skip to
            // the next item.
            if (!keepGoing || rc == HOST_ABORTED) break;
        }
        if (host.quitRequested()) break;
    }
    // An interrupt that came after the last command began still fails the run.
    if (!host.quitRequested() && host.abortRequested()) {
        std::fprintf(stderr, "orvo: aborted by the user\n");
        failed = true;
    }
    return finalStatus(host, failed);
}
