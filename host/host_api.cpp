// The Host class: makes the host active, loads the plug-in, runs commands
// and answers lookups.
#include "host/host_api.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>

#include "host/host_state.h"
#include "host/expr.h"
#include "host/help.h"
#include "host/interpreter.h"
#include "host/script.h"

namespace orvo {

using namespace host;

namespace host {

// The entry point takes no arguments: it reads the message from hs.ioRec and leaves its answer
// there. The return value tells only whether the message was sent; the plug-in's answer is in
// result, which stays untouched when there is no entry point.
int sendMessage(HostState& hs, int message, const std::vector<XOPIORecParam>& items, XOPIORecResult& result) {
    if (!hs.entry) return HOST_BAD_ARGUMENT;
    // A message may be sent while the plug-in is still handling another. Putting the outer record
    // back lets that handler go on reading its own items and result.
    OrvoIORec saved = hs.ioRec;
    hs.ioRec.message = message;
    hs.ioRec.items = items;
    // A handler that reports nothing thus answers 0, not a value left from the message before.
    hs.ioRec.result = 0;
    hs.entry();
    result = hs.ioRec.result;
    hs.ioRec = saved;
    return 0;
}

// fn is a position in hs.functions, while ef.index is the position in the plug-in's own table;
// they differ once load has skipped an entry. args must hold nargs values, and *result is written
// only on success.
int callExternal(HostState& hs, size_t fn, const double* args, int nargs, double* result, std::string& error) {
    if (fn >= hs.functions.size()) {
        error = "no such external function";
        return HOST_UNKNOWN_NAME;
    }
    ExternalFunction& ef = hs.functions[fn];
    XOPIORecResult r = 0;
    if (!ef.resolved) {
        // The plug-in must know the function before it is called (message 15
        // answers its address, 0 for an index it has no function for).
        if (sendMessage(hs, CMD_FUNCTION_ADDRESS, {static_cast<XOPIORecParam>(ef.index)}, r) || r == 0) {
            error = ef.name + ": the plug-in offers no function at index " + std::to_string(ef.index);
            return HOST_UNKNOWN_NAME;
        }
        // Set only after a good answer, so the address is asked for once, while a failed lookup is
        // tried again at the next call.
        ef.resolved = true;
    }
    // The record: the arguments in reverse order, then the result.
    std::vector<double> record(static_cast<size_t>(nargs) + 1, 0.0);
    // f(1, 2, 3) gives the record {3, 2, 1, result}; with no arguments the result is the only
    // slot.
    for (int i = 0; i < nargs; ++i) record[static_cast<size_t>(nargs - 1 - i)] = args[i];
    // A function that returns without storing a result then yields NaN, which cannot pass for a
    // computed 0.
    record[static_cast<size_t>(nargs)] = std::numeric_limits<double>::quiet_NaN();
    sendMessage(hs, CMD_CALL_FUNCTION,
                {static_cast<XOPIORecParam>(ef.index), reinterpret_cast<XOPIORecParam>(record.data())}, r);
    if (r != 0) {
        error = ef.name + ": " + codeMessage(hs, static_cast<int>(r));
        return static_cast<int>(r);
    }
    *result = record[static_cast<size_t>(nargs)];
    return 0;
}

// Host texts come first, so a plug-in cannot reword a host code. An empty or null plug-in text
// counts as none, and the number itself is the last resort.
std::string codeMessage(const HostState& hs, int code) {
    std::string m = hostMessage(code);
    if (!m.empty()) return m;
    if (hs.module && hs.module->errorMessage) {
        const char* text = hs.module->errorMessage(code);
        if (text && *text) return text;
    }
    return "result code " + std::to_string(code);
}

}  // namespace host

// The newest Host becomes the active one, even if another still exists.
Host::Host(HostOptions options) : state_(std::make_unique<HostState>()) {
    HostState& hs = *state_;
    hs.options = options;
    hs.owner = this;
    hs.root = newFolder("root", nullptr);
    hs.current = hs.root.get();
    g_host = state_.get();
}

// hs.current points into the tree that goes with the root, so no lookup relative to the current
// folder may follow that step. g_host is cleared only if it is still this host, since a later one
// may have taken its place.
Host::~Host() {
    HostState& hs = *state_;
    hs.freeWaves.clear();
    hs.heldFreeWaves.clear();
    hs.root.reset();
    freeAllHandles(hs);
    if (g_host == state_.get()) g_host = nullptr;
}

// Forgets the operations and functions of an earlier load but leaves folders and variables alone.
// Only the module's address is kept, so the module must outlive its use by this host.
int Host::load(const XOPModule& module) {
    HostState& hs = *state_;
    g_host = state_.get();
    hs.operations.clear();
    hs.operationIndex.clear();
    hs.functions.clear();
    hs.functionIndex.clear();
    hs.module = &module;
    hs.entry = nullptr;
    for (int i = 0; module.functions && i < module.numFunctions; ++i) {
        const XOPFunctionDecl& d = module.functions[i];
        // Skipped entries still count in i: with a bad second name, the third function sits at
        // position 1 here but keeps index 2, the number the plug-in knows it by.
        if (!d.name || !isValidName(d.name)) continue;
        hs.functionIndex[lower(d.name)] = hs.functions.size();
        hs.functions.push_back({d.name, i, d.numArgs, false});
    }
    hs.registrations = 0;
    // True only while the plug-in's main routine runs.
    hs.loading = true;
    hs.ioRec = OrvoIORec{};
    int rc = module.main ? module.main(&hs.ioMaster) : HOST_BAD_ARGUMENT;
    hs.loading = false;
    // The test hook serves one load: it is disarmed here whether or not registration n was
    // reached.
    hs.failAt = 0;
    hs.failCode = 0;
    int result = static_cast<int>(hs.ioRec.result);
    hs.ioRec = OrvoIORec{};
    // A result reported through the record wins over the return value of main, which counts only
    // when the record says 0.
    return result ? result : rc;
}

void Host::failRegistrationAt(int n, int code) {
    state_->failAt = n;
    state_->failCode = code;
}

std::vector<std::string> Host::registeredOperations() const {
    std::vector<std::string> names;
    for (const auto& op : state_->operations) names.push_back(op->tmpl.name);
    return names;
}

std::string Host::operationTemplate(const std::string& name) const {
    auto it = state_->operationIndex.find(lower(name));
    return it == state_->operationIndex.end() ? std::string() : state_->operations[it->second]->tmpl.text;
}

// Makes this host active again, as another may have been made since, and forgets an earlier quit
// so that quitRequested() speaks of this run alone.
int Host::execute(const std::string& text, const std::string& source, int firstLine, bool keepGoing) {
    g_host = state_.get();
    state_->quitRequested = false;
    state_->quitStatus = -1;
    return runText(*state_, text, source, firstLine, keepGoing);
}

std::string Host::operationsMarkdown() const { return helpMarkdown(*state_); }

bool Host::quitRequested() const { return state_->quitRequested; }

int Host::quitStatus() const { return state_->quitStatus; }

bool Host::needsMoreLines(const std::string& text) const { return textIsIncomplete(text); }

// Works in the root folder whatever the current one is. An existing variable of either kind is
// replaced, so a number may become a string; a wave or data folder of that name is never touched.
int Host::defineVariable(const std::string& name, const std::string& value, std::string& error) {
    HostState& hs = *state_;
    if (!isValidName(name) || isReservedName(hs, name)) {
        error = "'" + name + "' cannot name a variable";
        return HOST_BAD_NAME;
    }
    if (const Folder::Entry* e = findEntry(hs.root.get(), name)) {
        if (e->kind == WAVE_OBJECT || e->kind == DATAFOLDER_OBJECT) {
            error = "'" + name + "' already names a wave or data folder";
            return NAME_IN_USE;
        }
        removeVariable(hs.root.get(), static_cast<Variable*>(e->object));
    }
    // A number as the language writes it, with an optional sign.
    static const std::regex kNumber(
        "[+-]?([0-9]+\\.?[0-9]*([eE][+-]?[0-9]+)?|\\.[0-9]+([eE][+-]?[0-9]+)?|0[xX][0-9a-fA-F]+|[nN][aA][nN]|[iI][nN][fF])");
    // The whole text must match: "300e-6" is a number, while "3 m" is a string. A match has at
    // least one character, so value[0] can be read below.
    if (std::regex_match(value, kNumber)) {
        size_t at = value[0] == '+' || value[0] == '-' ? 1 : 0;
        // The sign is set aside because the tests below look at the bare number: "-0x1F" leaves
        // "0x1F", whose digits give 31, and the stored value is -31.
        std::string body = value.substr(at);
        double v = equalNoCase(body, "nan")   ? std::numeric_limits<double>::quiet_NaN()
                   : equalNoCase(body, "inf") ? std::numeric_limits<double>::infinity()
                   : body.size() > 2 && (body[1] == 'x' || body[1] == 'X')
                       ? static_cast<double>(std::strtoull(body.c_str() + 2, nullptr, 16))
                       : std::strtod(body.c_str(), nullptr);
        setNumVariable(hs.root.get(), name, value[0] == '-' ? -v : v);
        return 0;
    }
    std::string s = value;
    // Text without a leading quote is stored as it stands, backslashes included.
    if (!s.empty() && s.front() == '"') {
        // A quoted string is read as the language reads a string literal.
        Fail f;
        Scanner sc(s);
        ExprEnv env;
        env.hs = &hs;
        std::unique_ptr<Node> n = parseExpression(sc, env, f);
        // The parse must give one string constant and use up the text; anything after the closing
        // quote is refused.
        if (!n || n->op != Op::StrConst || !sc.atEnd()) {
            error = "the string " + value + " is not well formed";
            return HOST_SYNTAX_ERROR;
        }
        s = n->str;
    }
    // The false marks the string as not null, so an empty value makes an empty string, unlike a
    // String declared without one.
    setStrVariable(hs.root.get(), name, s, false);
    return 0;
}

// Refers to the live list: later commands add to it and clearHistory empties it, so copy what must
// last.
const std::vector<std::string>& Host::errors() const { return state_->errors; }

std::string Host::lastError() const { return state_->errors.empty() ? std::string() : state_->errors.back(); }

std::string Host::history() const {
    // Kernels running in parallel may append notices, so the copy is made under the lock. Line
    // ends are changed in the copy only; the stored text keeps "\r".
    std::lock_guard<std::mutex> lock(state_->historyMutex);
    std::string h = state_->history;
    std::replace(h.begin(), h.end(), '\r', '\n');
    return h;
}

const std::vector<HostAlert>& Host::alerts() const { return state_->alerts; }

void Host::clearHistory() {
    std::lock_guard<std::mutex> lock(state_->historyMutex);
    state_->history.clear();
    state_->alerts.clear();
    state_->errors.clear();
}

// The handle is the address of a member of the Wave itself, so it holds only as long as that wave
// exists.
waveHndl Host::wave(const std::string& path) const { return handleOf(resolveWavePath(*state_, path)); }

std::vector<double> Host::waveValues(const std::string& path) const {
    std::vector<double> v;
    Wave* w = resolveWavePath(*state_, path);
    // A text wave gives an empty list just as a missing one does; wave() tells them apart.
    if (!w || w->type == TEXT_WAVE_TYPE) return v;
    CountInt n = pointCount(*w);
    v.reserve(static_cast<size_t>(n));
    for (CountInt i = 0; i < n; ++i) v.push_back(readReal(*w, i));
    return v;
}

bool Host::hasVariable(const std::string& path) const { return resolveVariablePath(*state_, path) != nullptr; }

double Host::numVar(const std::string& path) const {
    Variable* v = resolveVariablePath(*state_, path);
    // A string variable also gives NaN, and a numeric one may hold NaN, so ask hasVariable whether
    // the name exists.
    return v && !v->isString ? v->num : std::numeric_limits<double>::quiet_NaN();
}

std::string Host::strVar(const std::string& path) const {
    Variable* v = resolveVariablePath(*state_, path);
    return v && v->isString ? v->str : std::string();
}

std::vector<std::pair<int, std::string>> Host::lastWaveRefs() const { return state_->waveRefs; }

// The flag is atomic, so it can be set from another thread while a command runs.
void Host::setAbort(bool on) { state_->abortFlag.store(on); }

bool Host::abortRequested() const { return state_->abortFlag.load(); }

int Host::callWithNothingGiven(const std::string& name) {
    HostState& hs = *state_;
    g_host = state_.get();
    auto it = hs.operationIndex.find(lower(name));
    if (it == hs.operationIndex.end()) return HOST_UNKNOWN_NAME;
    const Operation& op = *hs.operations[it->second];
    // Whole 8-byte words keep the record aligned for doubles and pointers, and the extra word
    // covers sizes that are not a multiple of 8: 20 bytes get 3 words, or 24 bytes.
    std::vector<uint64_t> record(static_cast<size_t>(op.recordSize) / 8 + 1, 0);
    hs.running = &op;
    // Clears what an earlier operation left behind, so that it is not taken for the work of this
    // one.
    hs.pendingVars.clear();
    hs.issuedRefIds.clear();
    hs.alertRaised = false;
    int rc = op.execute(record.data());
    hs.running = nullptr;
    hs.pendingVars.clear();
    // Comes after execute has returned, as the operation may use its free waves until then; those
    // still held are kept.
    endCommandFreeWaves(hs);
    return rc;
}

std::vector<std::string> Host::commandNames() const {
    // The names are neither sorted nor checked for repeats; a caller that needs either must see to
    // it.
    std::vector<std::string> names = hostCommandNames();
    for (const char* w : {"for", "endfor", "if", "elseif", "else", "endif", "do", "while", "break", "continue",
                          "quit", "exit"})
        names.push_back(w);
    for (const auto& op : state_->operations) names.push_back(op->tmpl.name);
    for (const auto& fn : state_->functions) names.push_back(fn.name);
    return names;
}

// The marks show how each is typed: a flag N gives "/N", a keyword k gives "k=". Plain parameters
// are left out, and an unknown operation gives an empty list.
std::vector<std::string> Host::operationFlagsAndKeywords(const std::string& name) const {
    std::vector<std::string> out;
    auto it = state_->operationIndex.find(lower(name));
    if (it == state_->operationIndex.end()) return out;
    for (const TemplateItem& item : state_->operations[it->second]->tmpl.items) {
        if (item.kind == ItemKind::Flag) out.push_back("/" + item.name);
        else if (item.kind == ItemKind::Keyword) out.push_back(item.name + "=");
    }
    return out;
}

std::vector<std::string> Host::currentFolderNames() const {
    std::vector<std::string> out;
    const Folder* f = state_->current;
    // Grouped by kind, not sorted by name; within a kind the order is that of creation.
    for (const auto& w : f->waves) out.push_back(w->name);
    for (const auto& v : f->numVars) out.push_back(v->name);
    for (const auto& v : f->strVars) out.push_back(v->name);
    for (const auto& d : f->folders) out.push_back(d->name);
    return out;
}

void Host::setVersion(int version) { state_->options.version = version; }

const HostOptions& Host::options() const { return state_->options; }

std::string Host::messageForCode(int code) const { return codeMessage(*state_, code); }

HostState& Host::state() { return *state_; }

}  // namespace orvo
