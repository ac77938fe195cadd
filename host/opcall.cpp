// Operation calls: the command parsed against the registered template into
// the parameter record, then the execute routine.
#include <cstring>

#include "host/expr.h"
#include "host/interpreter.h"

namespace orvo::host {

namespace {

using NodeP = std::unique_ptr<Node>;

// Turns a command's text into a binary parameter record and runs the operation on it.
// callOperation supplies a zeroed record; parse walks the leading flags, then the comma-separated
// keywords and positional parameters, and value writes each result at the offset its template
// entry gives. String handles, reference ids and wave names gather in Call during parsing. The ids
// and names pass to HostState only once the whole command has parsed, so a syntax error does not
// reach execute. After execute, output variables are stored and an error text is composed.
struct Call {
    HostState& hs;
    const Operation& op;
    Scanner& sc;
    Fail& f;
    // Borrowed from callOperation, whose storage must outlive this object.
    char* rec;
    std::vector<Handle> strings{};  // disposed after the call
    // Ids given to DataFolderAndName parameters in reading order; callOperation copies them to
    // hs.issuedRefIds before execute.
    std::vector<int> refIds{};
    // Starts at 1 because a 0 indicator in the zeroed record means the parameter was not given.
    int nextRefId = 1;
    const TemplateItem* item = nullptr;     // the flag or parameter being read
    std::vector<HostState::CallWave> waves{};

    // How error lines name a value of the item being read.
    std::string label(const TemplateValue& v) const {
        // For a flag N with a value called size this gives "/N size"; a value without a name takes
        // the item's.
        if (!item) return v.name;
        std::string name = v.name.empty() ? item->name : v.name;
        return item->kind == ItemKind::Flag ? "/" + item->name + " " + name : name;
    }

    const OpTemplate& t() const { return op.tmpl; }

    int fail(int code, const std::string& msg) {
        return f.set(code, op.tmpl.name + ": " + msg + "; template: " + op.tmpl.text);
    }
    // Wraps a failure from the expression layer with what was being read.
    int failIn(const std::string& what) {
        // The inner text and code are taken out first because fail writes to the same Fail. A
        // failure that carries no code is reported as a syntax error.
        std::string inner = f.msg;
        int code = f.code ? f.code : HOST_SYNTAX_ERROR;
        f.code = 0;
        return fail(code, what + ": " + inner);
    }

    void putInt(int offset, int v) { std::memcpy(rec + offset, &v, sizeof v); }
    template <class T>
    void put(int offset, const T& v) {
        // Copying bytes puts no alignment demand on the offset, but T must be trivially copyable.
        std::memcpy(rec + offset, &v, sizeof v);
    }

    // With slash set, '/' ends the expression instead of dividing, which is needed where another
    // flag may follow a flag's value.
    ExprEnv env(bool slash) const {
        ExprEnv e;
        e.hs = &hs;
        e.stopAtSlash = slash;
        return e;
    }

    bool pathStart() {
        char c = sc.peek();
        return isNameStart(c) || c == ':' || c == '$';
    }

    int number(const std::string& what, bool slash, double& v) {
        NodeP n = parseExpression(sc, env(slash), f);
        if (!n) return failIn(what);
        // The kind is checked on the parsed tree, so a string expression is refused before
        // anything is evaluated.
        if (n->isStr) return fail(HOST_WRONG_KIND, what + " expects a number, not a string");
        if (evalNumber(hs, *n, v, f)) return failIn(what);
        return 0;
    }

    // A string value; a null string variable given by name passes a null handle.
    int string(const std::string& what, bool slash, Handle& h) {
        // The look-ahead below consumes text, so the position is kept for reading the value again
        // as a full expression.
        size_t save = sc.pos;
        if (isNameStart(sc.peek()) || sc.peek() == ':') {
            std::string text;
            // Errors of the look-ahead go to a throwaway Fail: text that is no plain path may
            // still be a valid expression.
            Fail probe;
            if (readPathText(sc, env(slash), text, probe, true)) {
                char next = sc.peek();
                // strchr also matches a zero character, at the list's terminator, so next is
                // tested for zero before the search.
                Variable* v = resolveVariablePath(hs, text);
                // Unless an operator follows, the value is the variable itself.
                bool operatorFollows = next && std::strchr("+=!?<>&|", next);
                if (v && v->isString && v->isNull && !operatorFollows) {
                    h = nullptr;
                    return 0;
                }
            }
            // Reached when the text is more than a null variable's name; the expression parser
            // then starts over from the first character.
            sc.pos = save;
        }
        NodeP n = parseExpression(sc, env(slash), f);
        if (!n) return failIn(what);
        if (!n->isStr) return fail(HOST_WRONG_KIND, what + " expects a string, not a number");
        std::string s;
        if (evalString(hs, *n, s, f)) return failIn(what);
        h = newHandleFrom(s);
        if (!h) return fail(NOMEM, what + ": out of memory");
        // Recorded at once, so the handle is disposed even when a later parameter fails to parse.
        strings.push_back(h);
        return 0;
    }

    int pathText(const std::string& what, const char* expected, std::string& text) {
        // Checking the first character up front lets a number or quoted string be answered with
        // what was expected there.
        if (!pathStart()) return fail(HOST_WRONG_KIND, what + " expects " + expected + " " + sc.near());
        if (!readPathText(sc, env(false), text, f)) return failIn(what);
        return 0;
    }

    // Reads one value into the record; paramSet gets its parameter-set indicator.
    int value(const TemplateValue& v, bool slash, int& paramSet) {
        std::string what = describeValue(v);
        // The indicator is 1 for each kind but DataFolderAndName, which replaces it with a
        // reference id.
        paramSet = 1;
        switch (v.kind) {
            case ValueKind::Number: {
                double x;
                if (number(what, slash, x)) return f.code;
                put(v.offset, x);
                return 0;
            }
            case ValueKind::String: {
                Handle h = nullptr;
                if (string(what, slash, h)) return f.code;
                put(v.offset, h);
                return 0;
            }
            case ValueKind::Wave: {
                std::string text;
                if (pathText(what, "a wave name", text)) return f.code;
                waveHndl h = handleOf(resolveWavePath(hs, text));
                put(v.offset, h);
                // A name that matches no wave is not refused here. The text as typed is kept so
                // that failureText can name it if the operation returns NOWAV.
                waves.push_back({h, label(v), text});
                return 0;
            }
            case ValueKind::WaveRange: {
                std::string text;
                if (pathText(what, "a wave name", text)) return f.code;
                // Zeroed, so a wave without brackets leaves rangeSpecified at 0.
                WaveRange wr{};
                wr.waveH = handleOf(resolveWavePath(hs, text));
                waves.push_back({wr.waveH, label(v), text});
                char open = sc.peek();
                if (open == '[' || open == '(') {
                    ++sc.pos;
                    // Inside the brackets '/' is division again, even when the range belongs to a
                    // flag.
                    if (number(what, false, wr.startCoord)) return f.code;
                    if (!sc.accept(',')) return fail(HOST_SYNTAX_ERROR, what + ": expected ',' in the range " + sc.near());
                    if (number(what, false, wr.endCoord)) return f.code;
                    if (!sc.accept(open == '[' ? ']' : ')'))
                        return fail(HOST_SYNTAX_ERROR, what + ": expected '" + (open == '[' ? "]" : ")") + "' " + sc.near());
                    wr.rangeSpecified = 1;
                    // w[2,5] stores 2 and 5 with isPoint 1; w(2,5) stores the same numbers with
                    // isPoint 0.
                    wr.isPoint = open == '[';
                }
                put(v.offset, wr);
                return 0;
            }
            case ValueKind::DataFolderAndName: {
                std::string text;
                if (pathText(what, "a wave name or path", text)) return f.code;
                Path p;
                if (!parsePath(text, p) || p.folderOnly || p.parts.empty() || p.parts.back().empty())
                    return fail(HOST_BAD_NAME, what + ": '" + text + "' is not a valid wave name");
                DataFolderAndName dn{};
                // A bare name leaves dfH zero. With a folder part the parent must exist, and a
                // missing one stops the parse, unlike a missing wave.
                if (p.absolute || p.parts.size() > 1) {
                    Folder* folder = resolveParentFolder(hs, p);
                    if (!folder) return fail(HOST_NO_SUCH_FOLDER, what + ": no data folder for '" + text + "'");
                    dn.dfH = handleOf(folder);
                }
                const std::string& name = p.parts.back();
                std::memcpy(dn.name, name.data(), name.size());
                put(v.offset, dn);
                // Two such parameters get 1 and 2, both in the record's indicators and in refIds.
                paramSet = nextRefId++;
                refIds.push_back(paramSet);
                return 0;
            }
            case ValueKind::DataFolderRef: {
                std::string text;
                if (pathText(what, "a data folder path", text)) return f.code;
                Path p;
                if (!parsePath(text, p)) return fail(HOST_BAD_NAME, what + ": '" + text + "' is not a valid data folder path");
                // Only text that is no valid path is refused; whether the folder exists is not
                // checked here.
                put(v.offset, handleOf(resolveFolderPath(hs, p)));
                return 0;
            }
        }
        return 0;
    }

    // The values of a flag or keyword after its '='.
    int values(const TemplateItem& item, bool isFlag) {
        std::string what = describeItem(item);
        // Counts the leading values that are not optional: two required followed by one optional
        // gives 2.
        size_t required = 0;
        while (required < item.values.size() && !item.values[required].optional) ++required;
        size_t given = 0;
        if (item.braced && sc.peek() == '{') {
            ++sc.pos;
            // An empty group is let through here and fails below only if some value is required.
            if (sc.peek() != '}') {
                do {
                    // Tested before each read, so values[given] stays in range.
                    if (given == item.values.size())
                        return fail(HOST_SYNTAX_ERROR, what + " takes at most " + std::to_string(item.values.size()) + " values");
                    int ps;
                    if (value(item.values[given], false, ps)) return f.code;
                    // Indicators are consecutive four-byte ints; the third value's sits at
                    // paramsSetOffset + 8.
                    putInt(item.paramsSetOffset + 4 * static_cast<int>(given), ps);
                    ++given;
                } while (sc.accept(','));
            }
            if (!sc.accept('}')) return fail(HOST_SYNTAX_ERROR, what + ": expected ',' or '}' " + sc.near());
        } else {
            if (sc.peek() == '{') return fail(HOST_SYNTAX_ERROR, what + " takes a single value, not a braced group");
            // A group whose later values are optional may be written without braces.
            if (item.braced && required > 1)
                return fail(HOST_SYNTAX_ERROR, what + " needs its values in braces");
            int ps;
            // For a flag the value stops at '/', so in /A=3/B the 3 ends before the next flag.
            if (value(item.values[0], isFlag, ps)) return f.code;
            putInt(item.paramsSetOffset, ps);
            given = 1;
        }
        if (given < required)
            return fail(HOST_SYNTAX_ERROR, what + " needs at least " + std::to_string(required) + " value" +
                                               (required == 1 ? "" : "s"));
        return 0;
    }

    // The kind is part of the match, so a flag and a keyword may share a name. The result points
    // into the template, which lets parse compare items by address.
    const TemplateItem* find(ItemKind kind, std::string_view name) const {
        for (const TemplateItem& it : t().items)
            if (it.kind == kind && equalNoCase(it.name, name)) return &it;
        return nullptr;
    }

    int parse() {
        std::vector<const TemplateItem*> seen;
        // Repeats are found by item address, so /N and /n count as the same flag. The first use
        // sets the item's encountered field.
        auto once = [&](const TemplateItem* it, const std::string& label) {
            for (const TemplateItem* s : seen)
                if (s == it) return fail(HOST_SYNTAX_ERROR, label + " given twice");
            seen.push_back(it);
            putInt(it->encounteredOffset, 1);
            return 0;
        };
        // Flags are read only here, ahead of the parameters; a later '/' is left to the
        // expressions.
        while (sc.peek() == '/') {
            ++sc.pos;
            std::string_view name = sc.name();
            if (name.empty()) return fail(HOST_SYNTAX_ERROR, "expected a flag name after '/' " + sc.near());
            const TemplateItem* it = find(ItemKind::Flag, name);
            if (!it) return fail(HOST_UNKNOWN_FLAG, "unknown flag /" + std::string(name));
            item = it;
            if (once(it, "flag /" + it->name)) return f.code;
            // A single '=' introduces a value, while "==" is a comparison. A flag written without
            // '=' sets only its encountered field, and its indicators stay 0.
            if (sc.peek() == '=' && sc.raw(1) != '=') {
                ++sc.pos;
                if (it->values.empty()) return fail(HOST_SYNTAX_ERROR, "flag /" + it->name + " takes no value");
                if (values(*it, true)) return f.code;
            } else if (!it->values.empty() && !it->valueOptional) {
                return fail(HOST_SYNTAX_ERROR, "flag /" + it->name + " needs a value: " + describeItem(*it));
            }
        }
        // Positional parameters are filled in template order, wherever keywords stand between
        // them.
        std::vector<const TemplateItem*> mains;
        for (const TemplateItem& it : t().items)
            if (it.kind == ItemKind::Main) mains.push_back(&it);
        size_t nextMain = 0;
        bool first = true;
        while (!sc.atEnd()) {
            if (!first && !sc.accept(','))
                return fail(HOST_SYNTAX_ERROR, "expected ',' between parameters " + sc.near());
            first = false;
            // A name may be a keyword or the start of a positional value such as x+1, so the
            // position is kept until that is known.
            size_t save = sc.pos;
            sc.skip();
            if (isNameStart(sc.raw())) {
                std::string_view name = sc.name();
                const TemplateItem* kw = find(ItemKind::Keyword, name);
                bool assign = sc.peek() == '=' && sc.raw(1) != '=';
                if (kw && assign) {
                    ++sc.pos;
                    item = kw;
                    if (once(kw, "keyword " + kw->name)) return f.code;
                    if (values(*kw, false)) return f.code;
                    continue;
                }
                // A keyword without a value counts only if a comma or the end follows; otherwise
                // the text is read as a positional value.
                if (kw && kw->valueOptional && (sc.atEnd() || sc.peek() == ',')) {
                    if (once(kw, "keyword " + kw->name)) return f.code;
                    continue;
                }
                if (!kw && assign && sc.raw() != ':') return fail(HOST_UNKNOWN_FLAG, "unknown keyword " + std::string(name));
            }
            sc.pos = save;
            if (nextMain >= mains.size()) return fail(HOST_SYNTAX_ERROR, "too many parameters " + sc.near());
            const TemplateItem* it = mains[nextMain++];
            item = it;
            // No check for repeats is needed, since nextMain moves past each item once.
            putInt(it->encounteredOffset, 1);
            int ps;
            if (value(it->values[0], false, ps)) return f.code;
            putInt(it->paramsSetOffset, ps);
            // A value ends where its expression ends, so leftovers such as the b in "a b" are
            // caught here.
            char next = sc.peek();
            if (next && next != ',')
                return fail(HOST_SYNTAX_ERROR, "unexpected text after " + describeValue(it->values[0]) + " " + sc.near());
        }
        // Positions fill from the left, so those from nextMain on were not given: with three items
        // and one value, the last two are checked.
        for (size_t k = nextMain; k < mains.size(); ++k)
            if (!mains[k]->optional) return fail(HOST_SYNTAX_ERROR, "missing parameter " + describeValue(mains[k]->values[0]));
        putInt(t().calledFromFunctionOffset, hs.options.fromFunction ? 1 : 0);
        putInt(t().calledFromMacroOffset, 0);
        return 0;
    }
};

// Stores the variables the operation set during execute, then empties the list. It also runs after
// a failure; for an aborted call the list has been cleared beforehand.
void commitOutputVariables(HostState& hs, const Operation& op) {
    for (const PendingVar& p : hs.pendingVars) {
        std::string name = p.name;
        // A name that matches a declared output variable apart from case takes the declared
        // spelling.
        for (const std::string& n : p.isString ? op.strVars : op.numVars)
            if (equalNoCase(n, p.name)) name = n;
        Folder* folder = p.folder ? p.folder : hs.current;
        const Folder::Entry* e = findEntry(folder, name);
        // A name already held by a wave or data folder is skipped without an error.
        if (e && (e->kind == WAVE_OBJECT || e->kind == DATAFOLDER_OBJECT)) continue;
        if (p.isString) setStrVariable(folder, name, p.str, false);
        else setNumVariable(folder, name, p.num);
    }
    hs.pendingVars.clear();
}

// The error line's text for a failed call: what the operation said, or for
// a wave that was not found every parameter given a name of no wave.
std::string failureText(const HostState& hs, int rc) {
    // The operation's own text wins, then the list of missing waves. The code's general message is
    // used for other codes, and for NOWAV when each wave parameter was found.
    if (!hs.callErrorText.empty()) return hs.callErrorText;
    if (rc == NOWAV) {
        std::string missing;
        for (const auto& cw : hs.callWaves) {
            if (cw.wave) continue;
            if (!missing.empty()) missing += "; ";
            missing += cw.param + ": no wave named '" + cw.given + "'";
        }
        if (!missing.empty()) return missing;
    }
    return codeMessage(hs, rc);
}

}  // namespace

// Returns 0 or an error code with its text in f. The word count rounds up, so a 20-byte record
// gets 20/8 + 1 = 3 words, and the zero fill makes omitted parameters read as not given.
int callOperation(HostState& hs, const Operation& op, Scanner& sc, Fail& f) {
    // Eight-byte words keep the record aligned for its doubles and pointers.
    std::vector<uint64_t> storage(static_cast<size_t>(op.recordSize) / 8 + 1, 0);
    Call call{hs, op, sc, f, reinterpret_cast<char*>(storage.data())};
    int rc = call.parse();
    if (!rc) {
        hs.running = &op;
        // Results and error text of an earlier call are dropped before execute, so what is found
        // afterwards belongs to this call.
        hs.pendingVars.clear();
        hs.issuedRefIds = call.refIds;
        hs.waveRefs.clear();
        hs.alertRaised = false;
        hs.callDests.clear();
        hs.callWaves = std::move(call.waves);
        hs.callErrorText.clear();
        rc = op.execute(call.rec);
        hs.running = nullptr;
        if (rc == HOST_ABORTED) {
            // An aborted call leaves no partial result: its destinations go,
            // and so do its output variables.
            std::vector<Wave*> written;
            // Swapped into a local list, so disposing waves cannot change the list being walked.
            written.swap(hs.callDests);
            for (Wave* w : written)
                if (w->holds == 0) disposeWave(hs, w);
            hs.pendingVars.clear();
            // Reset so that the next call does not start out aborted.
            hs.abortFlag.store(false);
        }
        hs.callDests.clear();
        commitOutputVariables(hs, op);
        if (rc == HOST_ABORTED) {
            rc = f.set(HOST_ABORTED, op.tmpl.name + ": aborted by the user; its destination waves were removed");
        } else if (rc) {
            f.set(rc, op.tmpl.name + ": " + failureText(hs, rc));
        } else if (hs.alertRaised && hs.options.strictAlerts) {
            const HostAlert& a = hs.alerts.back();
            rc = f.set(HOST_ALERT_RAISED, op.tmpl.name + ": alert raised: " + a.title + ": " + a.message);
        }
    }
    // Runs after failed parses too. The host owns these handles throughout, so an operation must
    // not dispose them itself.
    for (Handle h : call.strings) WMDisposeHandle(h);
    // Cleared only now because failureText reads both the wave list and the error text.
    hs.callWaves.clear();
    hs.callErrorText.clear();
    return rc;
}

}  // namespace orvo::host
