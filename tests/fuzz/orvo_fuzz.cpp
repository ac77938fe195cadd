// The operation fuzzer: calls every registered operation, as its template
// describes it, with random and hostile values on a small world of waves,
// and checks that nothing crashes, hangs, leaks or trips a sanitizer, that
// every failure is an `error <code>` line, and that a failed call leaves
// every existing wave as it was.
//
// The program runs batches of calls in worker processes (itself, run with
// --worker), so a crash or a hang ends one batch and is reported with the
// command that caused it and a script that replays it:
//
//     orvo_fuzz [--seed N] [--seconds S] [--jobs J] [--batch CALLS] [--limit SECONDS]
//               [--out DIR] [--keep-going] [--plant]
//
// Each batch builds its world anew every 50 calls and writes the world and
// its calls to DIR/batch-<n>.orvo, so `orvo --keep-going DIR/batch-<n>.orvo`
// replays the calls up to the one that failed. --plant registers an extra
// operation that changes its input and then fails, which the fuzzer must
// report (a check of the fuzzer itself).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/plugin.h"
#include "frame/result_codes.h"
#include "host/host_api.h"
#include "host/host_state.h"
#include "host/script.h"
#include "tests/fuzz/call_generator.h"

extern char** environ;

namespace {

using namespace orvo;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Options {
    uint64_t seed = 1;
    double seconds = kSanitized ? 60 : 8;
    int jobs = 1;
    int batch = 400;
    double limit = kSanitized ? 30 : 10;    // seconds one call may take
    std::string out = "fuzz-out";
    bool keepGoing = false;
    bool plant = false;
    bool worker = false;
    int batchIndex = 0;
};

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// ---- the planted fault ------------------------------------------------------------

struct PlantParams {
    int wEncountered;
    waveHndl w;
    int wParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecutePlant(PlantParams* p) {
    if (p->w && WaveType(p->w) == NT_FP32 && WavePoints(p->w) > 0) {
        static_cast<float*>(WaveData(p->w))[0] += 1;
        return ORVO_EXCLUSIVE_FLAGS;
    }
    return NOWAV;
}

int plantMain(IORecHandle ioRecHandle) {
    if (int rc = OrvoModule().main(ioRecHandle)) return rc;
    int err = RegisterOperation("Orvo_FuzzPlant wave:w", "", "", static_cast<int>(sizeof(PlantParams)),
                                reinterpret_cast<const void*>(+[](void* p) {
                                    return ExecutePlant(static_cast<PlantParams*>(p));
                                }),
                                0);
    SetXOPResult(err);
    return err ? 1 : 0;
}

const XOPModule& plantModule() {
    static XOPModule m = [] {
        XOPModule copy = OrvoModule();
        copy.main = plantMain;
        return copy;
    }();
    return m;
}

// ---- what a failed call must leave as it was ----------------------------------------

struct WaveState {
    int type = 0;
    CountInt dims[MAX_DIMENSIONS] = {};
    double delta[MAX_DIMENSIONS] = {}, offset[MAX_DIMENSIONS] = {};
    uint64_t hash = 0;      // data, units and labels
    const void* block = nullptr;

    bool operator==(const WaveState& o) const {
        return type == o.type && std::equal(dims, dims + MAX_DIMENSIONS, o.dims) &&
               std::memcmp(delta, o.delta, sizeof delta) == 0 && std::memcmp(offset, o.offset, sizeof offset) == 0 &&
               hash == o.hash;
    }
};

uint64_t hashBytes(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

uint64_t hashText(uint64_t h, const std::string& s) { return hashBytes(hashBytes(h, s.data(), s.size()), "\0", 1); }

WaveState stateOf(const host::Wave& w) {
    WaveState s;
    s.type = w.type;
    s.block = w.block;
    uint64_t h = 0xcbf29ce484222325ull;
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        s.dims[d] = w.dims[d];
        s.delta[d] = w.delta[d];
        s.offset[d] = w.offset[d];
        h = hashText(h, w.units[d]);
        h = hashText(h, w.dimLabel[d]);
        for (const std::string& l : w.labels[d]) h = hashText(h, l);
    }
    h = hashText(h, w.dataUnits);
    if (w.type == TEXT_WAVE_TYPE) {
        for (const std::string& t : w.text) h = hashText(h, t);
    } else {
        h = hashBytes(h, host::dataOf(w), static_cast<size_t>(host::pointCount(w) * host::elementSize(w.type)));
    }
    s.hash = h;
    return s;
}

void collect(const host::Folder* f, std::map<std::string, WaveState>& out, std::vector<std::string>* bad) {
    const std::string path = host::folderPath(f);
    for (const auto& w : f->waves) {
        out[path + w->name] = stateOf(*w);
        if (bad && host::checkDimensionSizes(w->dims) != 0) bad->push_back(path + w->name);
    }
    for (const auto& sub : f->folders) collect(sub.get(), out, bad);
}

std::string describe(const WaveState& a, const WaveState& b) {
    std::string what;
    if (a.type != b.type) what += " type " + std::to_string(a.type) + " -> " + std::to_string(b.type);
    if (!std::equal(a.dims, a.dims + MAX_DIMENSIONS, b.dims)) what += " sizes";
    if (std::memcmp(a.delta, b.delta, sizeof a.delta) || std::memcmp(a.offset, b.offset, sizeof a.offset)) what += " scaling";
    if (a.hash != b.hash) what += " data, units or labels";
    return what;
}

// ---- a worker: one batch ------------------------------------------------------------

struct OpStats {
    long calls = 0, succeeded = 0, notBuilt = 0;
    std::map<int, long> codes;
};

std::atomic<int64_t> gCallStart{0};     // steady-clock ns of the running call, 0 when idle

[[noreturn]] void finding(const std::string& what, const std::string& command, const std::string& script) {
    std::fprintf(stderr, "FINDING: %s\n  command: %s\n  replay:  orvo --keep-going %s\n", what.c_str(),
                 command.c_str(), script.c_str());
    std::fflush(stderr);
    _exit(2);
}

int runWorker(const Options& o) {
    if (!kSanitized) {
        // Memory a hostile value asks for ends as an allocation failure (NOMEM), not as the machine's.
        rlimit lim{RLIM_INFINITY, RLIM_INFINITY};
        lim.rlim_cur = lim.rlim_max = rlim_t(4) << 30;
        setrlimit(RLIMIT_AS, &lim);
    }
    const std::string script = o.out + "/batch-" + std::to_string(o.batchIndex) + ".orvo";
    orvo::fuzz::CallGenerator gen(mix(o.seed * 1000003 + static_cast<uint64_t>(o.batchIndex)));
    std::map<std::string, OpStats> stats;
    std::string running;   // the call under way, for the watchdog
    std::mutex runningMutex;

    // A call running longer than the limit is asked to stop, as Ctrl-C
    // does; one still running a limit later ignores the abort: a hang.
    std::unique_ptr<Host> hostPtr;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        int64_t abortedCall = 0;
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            int64_t start = gCallStart.load();
            if (!start) continue;
            double seconds = (Clock::now().time_since_epoch().count() - start) * 1e-9;
            if (seconds > o.limit && abortedCall != start) {
                abortedCall = start;
                hostPtr->setAbort(true);
            }
            if (seconds > 2 * o.limit) {
                std::lock_guard<std::mutex> lock(runningMutex);
                finding("a call ran " + std::to_string(static_cast<int>(o.limit)) + " s past an abort", running,
                        script);
            }
        }
    });

    std::vector<host::OpTemplate> ops;
    int fd = -1;
    int line = 0;
    auto log = [&](const std::string& text) {
        std::string l = text + "\n";
        if (write(fd, l.data(), l.size()) < 0) {}
        ++line;
    };
    for (int i = 0; i < o.batch; ++i) {
        if (i % 50 == 0) {
            // A new host and a fresh world.
            hostPtr.reset();
            HostOptions options;
            options.fromFunction = gen.chance(0.3);
            options.waveBytesLimit = 256ll << 20;
            hostPtr = std::make_unique<Host>(options);
            if (int rc = hostPtr->load(o.plant ? plantModule() : OrvoModule())) {
                std::fprintf(stderr, "the plug-in did not load: %d\n", rc);
                return 1;
            }
            if (fd >= 0) close(fd);
            fd = open(script.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            line = 0;
            for (const std::string& c : gen.worldCommands()) {
                log(c);
                if (hostPtr->execute(c, "world") != 0) finding("the world could not be built: " + hostPtr->lastError(), c, script);
            }
            ops.clear();
            for (const std::string& name : hostPtr->registeredOperations()) {
                host::OpTemplate t;
                std::string error;
                if (host::parseTemplate(hostPtr->operationTemplate(name), t, error) == 0) ops.push_back(t);
            }
        }
        Host& h = *hostPtr;
        // Operations not built yet answer 10100 every time: call them seldom.
        const host::OpTemplate* op = &ops[gen.below(ops.size())];
        for (int tries = 0; tries < 8; ++tries) {
            const OpStats& s = stats[op->name];
            if (!(s.notBuilt > 2 && s.notBuilt * 2 > s.calls) || gen.chance(0.05)) break;
            op = &ops[gen.below(ops.size())];
        }
        // A garbled call may hold several commands (a ';' put in): each runs
        // on its own line, so that a failure is judged against the waves as
        // the command before it left them.
        int rc = 0;
        for (const std::string& command : host::commandsOf(gen.call(*op))) {
            log(command);
            std::map<std::string, WaveState> before;
            collect(h.state().root.get(), before, nullptr);
            h.clearHistory();
            {
                std::lock_guard<std::mutex> lock(runningMutex);
                running = command;
            }
            gCallStart.store(Clock::now().time_since_epoch().count());
            rc = h.execute(command, "fuzz", line);
            gCallStart.store(0);
            h.setAbort(false);

            const std::string prefix = "error " + std::to_string(rc) + " at ";
            if (rc != 0 && (h.errors().empty() || h.errors().back().rfind(prefix, 0) != 0))
                finding("code " + std::to_string(rc) + " without its error line (" + h.lastError() + ")", command,
                        script);
            if (rc == 0 && !h.errors().empty()) finding("success with an error line: " + h.lastError(), command, script);
            std::map<std::string, WaveState> after;
            std::vector<std::string> badShapes;
            collect(h.state().root.get(), after, &badShapes);
            if (!badShapes.empty()) finding("wave " + badShapes[0] + " has a size after a 0", command, script);
            // A call asked to stop (3003 in the table) may have changed what it wrote.
            if (rc != 0 && rc != HOST_ABORTED) {
                for (const auto& [path, was] : before) {
                    auto it = after.find(path);
                    if (it == after.end())
                        finding("a failed call (" + h.lastError() + ") removed wave " + path, command, script);
                    if (!(it->second == was))
                        finding("a failed call (" + h.lastError() + ") changed wave " + path + ":" +
                                    describe(was, it->second),
                                command, script);
                }
            }
            if (rc != 0) break;
        }

        OpStats& s = stats[op->name];
        ++s.calls;
        if (rc == 0) {
            ++s.succeeded;
            gen.succeeded();
        }
        else ++s.codes[rc];
        if (rc == ORVO_NOT_BUILT) ++s.notBuilt;
    }
    done.store(true);
    watchdog.join();
    hostPtr.reset();
    if (fd >= 0) close(fd);
    std::ofstream st(o.out + "/stats-" + std::to_string(o.batchIndex) + ".txt");
    for (const auto& [name, s] : stats) {
        st << name << ' ' << s.calls << ' ' << s.succeeded;
        for (const auto& [code, n] : s.codes) st << ' ' << code << ':' << n;
        st << '\n';
    }
    return 0;
}

// ---- the parent: batches in worker processes ---------------------------------------

struct Running {
    pid_t pid;
    int index;
    Clock::time_point started;
};

std::string tail(const std::string& path, size_t lines) {
    std::ifstream in(path);
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);
    std::string out;
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out += "  | " + all[i] + "\n";
    return out;
}

int runParent(const Options& o, const char* self) {
    mkdir(o.out.c_str(), 0755);
    // Workers share the cores: spinning OpenMP threads of several workers
    // would slow each other by orders of magnitude. At least two threads
    // each, so the parallel loops still run in parallel.
    const long cores = std::max(2L, sysconf(_SC_NPROCESSORS_ONLN));
    setenv("OMP_NUM_THREADS", std::to_string(std::max(2L, cores / o.jobs)).c_str(), 0);
    setenv("OMP_WAIT_POLICY", "passive", 0);
    if (kSanitized) {
        // Memory a hostile value asks for ends as a report (a finding), not as
        // the machine's. A single request above 2 GB fails as it would on a
        // smaller machine (null, or bad_alloc): the operation must answer NOMEM.
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        if (asan.find("hard_rss_limit_mb") == std::string::npos) asan += ":hard_rss_limit_mb=3072";
        if (asan.find("max_allocation_size_mb") == std::string::npos) asan += ":max_allocation_size_mb=2048";
        if (asan.find("allocator_may_return_null") == std::string::npos) asan += ":allocator_may_return_null=1";
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
    }
    std::map<std::string, OpStats> total;
    std::vector<Running> running;
    int next = 0, findings = 0;
    long batchesDone = 0;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // A batch that outlives this is killed and reported (the watchdog inside
    // it should have ended it first).
    const double batchLimit = o.limit * 3 + o.batch * (kSanitized ? 1.0 : 0.25) + 60;
    auto spawn = [&](int index) {
        std::vector<std::string> args = {self, "--worker", "--seed", std::to_string(o.seed), "--batch-index",
                                         std::to_string(index), "--batch", std::to_string(o.batch), "--limit",
                                         std::to_string(o.limit), "--out", o.out};
        if (o.plant) args.push_back("--plant");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string err = o.out + "/batch-" + std::to_string(index) + ".err";
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        if (posix_spawn(&pid, self, &fa, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "orvo_fuzz: cannot start a worker\n");
            std::exit(2);
        }
        posix_spawn_file_actions_destroy(&fa);
        running.push_back({pid, index, Clock::now()});
    };
    auto report = [&](int index, const std::string& how) {
        ++findings;
        const std::string base = o.out + "/batch-" + std::to_string(index);
        std::fprintf(stderr, "orvo_fuzz: batch %d (seed %llu) %s\n%s  script: %s.orvo\n  worker:  %s --worker --seed %llu --batch-index %d --batch %d --out %s\n",
                     index, static_cast<unsigned long long>(o.seed), how.c_str(), tail(base + ".err", 40).c_str(),
                     base.c_str(), self, static_cast<unsigned long long>(o.seed), index, o.batch, o.out.c_str());
    };
    while (true) {
        bool stop = elapsed() >= o.seconds || (findings && !o.keepGoing);
        while (!stop && static_cast<int>(running.size()) < o.jobs) spawn(next++);
        if (running.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (size_t k = 0; k < running.size();) {
            Running& r = running[k];
            int status = 0;
            pid_t w = waitpid(r.pid, &status, WNOHANG);
            if (w == 0) {
                if (std::chrono::duration<double>(Clock::now() - r.started).count() > batchLimit) {
                    kill(r.pid, SIGKILL);
                    waitpid(r.pid, &status, 0);
                    report(r.index, "hung (killed after " + std::to_string(static_cast<int>(batchLimit)) + " s)");
                } else {
                    ++k;
                    continue;
                }
            } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                ++batchesDone;
                std::ifstream st(o.out + "/stats-" + std::to_string(r.index) + ".txt");
                for (std::string l; std::getline(st, l);) {
                    std::istringstream in(l);
                    std::string name;
                    long calls, ok;
                    in >> name >> calls >> ok;
                    OpStats& t = total[name];
                    t.calls += calls;
                    t.succeeded += ok;
                    for (std::string c; in >> c;) t.codes[std::stoi(c)] += std::stol(c.substr(c.find(':') + 1));
                }
                std::remove((o.out + "/stats-" + std::to_string(r.index) + ".txt").c_str());
                std::remove((o.out + "/batch-" + std::to_string(r.index) + ".orvo").c_str());
                std::remove((o.out + "/batch-" + std::to_string(r.index) + ".err").c_str());
            } else if (WIFSIGNALED(status)) {
                report(r.index, "crashed (signal " + std::to_string(WTERMSIG(status)) + ")");
            } else {
                report(r.index, "failed (exit " + std::to_string(WEXITSTATUS(status)) + ")");
            }
            running.erase(running.begin() + static_cast<long>(k));
        }
    }
    long calls = 0;
    std::printf("%-34s %9s %9s  codes of failed calls (count)\n", "operation", "calls", "succeeded");
    for (const auto& [name, s] : total) {
        calls += s.calls;
        std::vector<std::pair<long, int>> byCount;
        for (const auto& [code, n] : s.codes) byCount.push_back({n, code});
        std::sort(byCount.rbegin(), byCount.rend());
        std::string codes;
        for (size_t i = 0; i < byCount.size() && i < 6; ++i)
            codes.append(" ").append(std::to_string(byCount[i].second)).append("(").append(std::to_string(byCount[i].first)).append(")");
        std::printf("%-34s %9ld %9ld %s\n", name.c_str(), s.calls, s.succeeded, codes.c_str());
    }
    std::printf("seed %llu: %ld calls in %ld clean batches, %.0f s, %d finding(s)\n",
                static_cast<unsigned long long>(o.seed), calls, batchesDone, elapsed(), findings);
    return findings ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvo_fuzz: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--seed") o.seed = std::stoull(value());
        else if (a == "--seconds") o.seconds = std::stod(value());
        else if (a == "--jobs") o.jobs = std::max(1, std::stoi(value()));
        else if (a == "--batch") o.batch = std::max(1, std::stoi(value()));
        else if (a == "--limit") o.limit = std::stod(value());
        else if (a == "--out") o.out = value();
        else if (a == "--keep-going") o.keepGoing = true;
        else if (a == "--plant") o.plant = true;
        else if (a == "--worker") o.worker = true;
        else if (a == "--batch-index") o.batchIndex = std::stoi(value());
        else {
            std::fprintf(stderr,
                         "usage: orvo_fuzz [--seed N] [--seconds S] [--jobs J] [--batch CALLS] [--limit SECONDS]\n"
                         "                 [--out DIR] [--keep-going] [--plant]\n");
            return 2;
        }
    }
    if (o.worker) return runWorker(o);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    self[n] = 0;
    return runParent(o, self);
}
