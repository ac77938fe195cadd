// Command text as a script: commands split at newlines and ';', gathered into
// blocks (for, if, do-while), then run with loops, conditions, break,
// continue and quit/exit.
//
// The whole text is read into blocks before anything runs, so a block left
// open or an end without its start fails at once with nothing changed.
// Conditions and loop headers are read again on every pass: the waves and
// variables they name may be made or changed by the block itself.
#include "host/script.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "host/expr.h"
#include "host/interpreter.h"

namespace orvo::host {

namespace {

struct Command {
    std::string text;
    int line;
};

std::vector<Command> splitCommands(const std::string& text, int firstLine) {
    std::vector<Command> out;
    std::string cur;
    int line = firstLine, curLine = firstLine;
    bool inString = false;
    int braces = 0, parens = 0;
    auto push = [&]() {
        out.push_back({cur, curLine});
        cur.clear();
        curLine = line;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            push();
            ++line;
            curLine = line;
            inString = false;
            braces = parens = 0;
            continue;
        }
        if (c == '\r') continue;
        if (inString) {
            cur += c;
            if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') cur += text[++i];
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r') ++i;
            continue;
        } else if (c == ';' && braces == 0 && parens == 0) {
            // A ';' inside parentheses belongs to a for header.
            push();
            continue;
        } else if (c == '{') {
            ++braces;
        } else if (c == '}' && braces > 0) {
            --braces;
        } else if (c == '(') {
            ++parens;
        } else if (c == ')' && parens > 0) {
            --parens;
        }
        cur += c;
    }
    push();
    return out;
}

// ---- blocks --------------------------------------------------------------------

enum class Kind { Simple, For, If, Do, Break, Continue, Quit };

struct Stmt;
using Body = std::vector<Stmt>;

struct Branch {
    std::string cond;
    int line;
    bool isElse;
    Body body;
};

struct Stmt {
    Kind kind = Kind::Simple;
    int line = 0;
    std::string text;       // Simple: the command; Quit: the exit code expression; Do: the while condition
    std::string init, cond, step;   // For
    int endLine = 0;        // Do: the line of its while
    std::vector<Branch> branches;   // If: if, elseif..., else
    Body body;              // For, Do
};

// The first word of a command when it is one of the block words, and where
// the rest starts.
std::string keyword(const std::string& text, size_t& rest) {
    Scanner sc(text);
    sc.skip();
    std::string_view w = sc.name();
    if (w.empty()) return {};
    std::string k = lower(w);
    static const char* const kWords[] = {"for", "endfor", "if", "elseif", "else", "endif", "do",
                                         "while", "break", "continue", "quit", "exit"};
    for (const char* word : kWords) {
        if (k != word) continue;
        // "do = 3" or "if[2] = 1" would be assignments, not blocks.
        sc.skip();
        char next = sc.raw();
        if (next == '=' || next == '[' || next == ':' || next == '+' || next == '-' || next == '*' || next == '/') {
            if (!(next == '-' && (k == "quit" || k == "exit"))) return {};
        }
        rest = sc.pos;
        return k;
    }
    return {};
}

bool blank(const std::string& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] != ' ' && s[i] != '\t') return false;
    return true;
}

// "(text)" after a block word: the text inside, or false when the
// parentheses are missing, unbalanced or followed by more text.
bool parenthesised(const std::string& s, size_t from, std::string& inside) {
    size_t i = from;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size() || s[i] != '(') return false;
    int depth = 0;
    bool inString = false;
    for (size_t j = i; j < s.size(); ++j) {
        char c = s[j];
        if (inString) {
            if (c == '\\') ++j;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) {
            if (!blank(s, j + 1)) return false;
            inside = s.substr(i + 1, j - i - 1);
            return true;
        }
    }
    return false;
}

// Splits a for header at its two top-level ';'.
bool forParts(const std::string& header, std::string parts[3]) {
    int n = 0, depth = 0;
    bool inString = false;
    std::string cur;
    for (size_t i = 0; i < header.size(); ++i) {
        char c = header[i];
        if (inString) {
            cur += c;
            if (c == '\\' && i + 1 < header.size()) cur += header[++i];
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '(' || c == '{' || c == '[') ++depth;
        else if (c == ')' || c == '}' || c == ']') --depth;
        if (c == ';' && depth == 0) {
            if (n == 2) return false;
            parts[n++] = cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (n != 2) return false;
    parts[2] = cur;
    return true;
}

struct Reader {
    explicit Reader(const std::vector<Command>& c) : cmds(c) {}
    const std::vector<Command>& cmds;
    size_t at = 0;
    int code = 0;
    std::string msg;
    int line = 0;
    bool incomplete = false;    // the text ended inside a block

    int fail(int l, const std::string& m) {
        if (!code) {
            code = HOST_SYNTAX_ERROR;
            msg = m;
            line = l;
        }
        return code;
    }

    // Reads statements until one of the words in `ends` (returned in `end`),
    // or to the end of the text when ends is empty.
    int body(Body& out, std::initializer_list<const char*> ends, int depth, int loops, std::string& end,
             size_t& endRest) {
        while (at < cmds.size()) {
            const Command& c = cmds[at++];
            if (blank(c.text)) continue;
            size_t rest = 0;
            std::string k = keyword(c.text, rest);
            for (const char* e : ends) {
                if (k == e) {
                    end = k;
                    endRest = rest;
                    --at;
                    return 0;
                }
            }
            Stmt s;
            s.line = c.line;
            if (k.empty()) {
                s.text = c.text;
                out.push_back(std::move(s));
                continue;
            }
            if (depth >= kMaxBlockDepth && (k == "for" || k == "if" || k == "do"))
                return fail(c.line, k + ": blocks nested more than " + std::to_string(kMaxBlockDepth) + " deep");
            if (k == "for") {
                std::string header;
                if (!parenthesised(c.text, rest, header) || !forParts(header, &s.init))
                    return fail(c.line, "for: expected 'for (start; condition; step)'");
                s.kind = Kind::For;
                std::string e;
                size_t er;
                if (body(s.body, {"endfor"}, depth + 1, loops + 1, e, er)) return code;
                if (e.empty()) return open(c.line, "for without endfor");
                const Command& ec = cmds[at++];
                if (!blank(ec.text, er)) return fail(ec.line, "endfor: unexpected text after endfor");
                out.push_back(std::move(s));
            } else if (k == "if") {
                s.kind = Kind::If;
                std::string cond;
                if (!parenthesised(c.text, rest, cond)) return fail(c.line, "if: expected 'if (condition)'");
                Branch b{cond, c.line, false, {}};
                bool sawElse = false;
                for (;;) {
                    std::string e;
                    size_t er;
                    if (body(b.body, {"elseif", "else", "endif"}, depth + 1, loops, e, er)) return code;
                    if (e.empty()) return open(c.line, "if without endif");
                    s.branches.push_back(std::move(b));
                    const Command& ec = cmds[at++];
                    if (e == "endif") {
                        if (!blank(ec.text, er)) return fail(ec.line, "endif: unexpected text after endif");
                        break;
                    }
                    if (sawElse) return fail(ec.line, e + ": after else");
                    b = Branch{{}, ec.line, false, {}};
                    if (e == "elseif") {
                        if (!parenthesised(ec.text, er, b.cond))
                            return fail(ec.line, "elseif: expected 'elseif (condition)'");
                    } else {
                        if (!blank(ec.text, er)) return fail(ec.line, "else: unexpected text after else");
                        sawElse = b.isElse = true;
                    }
                }
                out.push_back(std::move(s));
            } else if (k == "do") {
                if (!blank(c.text, rest)) return fail(c.line, "do: unexpected text after do");
                s.kind = Kind::Do;
                std::string e;
                size_t er;
                if (body(s.body, {"while"}, depth + 1, loops + 1, e, er)) return code;
                if (e.empty()) return open(c.line, "do without while");
                const Command& ec = cmds[at++];
                if (!parenthesised(ec.text, er, s.text)) return fail(ec.line, "while: expected 'while (condition)'");
                s.endLine = ec.line;
                out.push_back(std::move(s));
            } else if (k == "break" || k == "continue") {
                if (!blank(c.text, rest)) return fail(c.line, k + ": unexpected text after " + k);
                if (!loops) return fail(c.line, k + " outside a loop");
                s.kind = k == "break" ? Kind::Break : Kind::Continue;
                out.push_back(std::move(s));
            } else if (k == "quit" || k == "exit") {
                s.kind = Kind::Quit;
                s.text = c.text.substr(rest);
                out.push_back(std::move(s));
            } else {
                // endfor, elseif, else, endif or while where no block wants it.
                static const char* const kOpens[][2] = {
                    {"endfor", "for"}, {"elseif", "if"}, {"else", "if"}, {"endif", "if"}, {"while", "do"}};
                for (const auto& o : kOpens)
                    if (k == o[0]) return fail(c.line, k + " without " + o[1]);
            }
        }
        end.clear();
        return 0;
    }
    int open(int l, const std::string& m) {
        incomplete = true;
        return fail(l, m);
    }
};

// ---- running ---------------------------------------------------------------------

enum class Flow { Next, Break, Continue, Stop };

struct Runner {
    HostState& hs;
    const std::string& source;
    bool keepGoing;
    int first = 0;

    void report(int rc, int line, std::string msg) {
        if (msg.empty()) msg = codeMessage(hs, rc);
        for (char& ch : msg)
            if (ch == '\r' || ch == '\n') ch = ' ';
        while (!msg.empty() && msg.back() == ' ') msg.pop_back();
        std::string text = "error " + std::to_string(rc) + " at " + source + ":" + std::to_string(line) + ": " + msg;
        hs.errors.push_back(text);
        if (hs.options.echoErrors) {
            std::fprintf(stderr, "%s\n", text.c_str());
            std::fflush(stderr);
        }
        if (!first) first = rc;
    }
    // Records a failure. The run stops unless it goes on after failures; an
    // abort always stops it.
    Flow failed(int rc, int line, const std::string& msg) {
        report(rc, line, msg);
        return keepGoing && rc != HOST_ABORTED ? Flow::Next : Flow::Stop;
    }
    bool aborted() { return hs.abortFlag.exchange(false); }

    // One command; ok tells whether it succeeded.
    Flow simple(const std::string& text, int line, bool& ok) {
        ok = false;
        if (aborted()) return failed(HOST_ABORTED, line, "aborted by the user");
        Fail f;
        int rc;
        try {
            rc = runCommand(hs, text, f);
        } catch (const std::bad_alloc&) {
            // The standard containers report exhaustion by throwing; turn it into the code.
            f = Fail{};
            rc = f.set(NOMEM, "out of memory");
        }
        hs.running = nullptr;
        endCommandFreeWaves(hs);
        // An abort ends with the command it stopped.
        if (rc == HOST_ABORTED) hs.abortFlag.store(false);
        if (rc) return failed(rc, line, f.msg);
        ok = true;
        return Flow::Next;
    }

    // A numeric expression that must fill the whole text (an empty text is
    // `empty`). 0, or the failure's code after its error line.
    int value(const std::string& what, const std::string& text, int line, double empty, double& v, Flow& fl) {
        fl = Flow::Next;
        v = empty;
        if (aborted()) {
            fl = failed(HOST_ABORTED, line, "aborted by the user");
            return HOST_ABORTED;
        }
        if (blank(text)) return 0;
        Fail f;
        Scanner sc(text);
        ExprEnv env;
        env.hs = &hs;
        std::unique_ptr<Node> n = parseExpression(sc, env, f);
        if (n && !sc.atEnd()) f.set(HOST_SYNTAX_ERROR, "unexpected text " + sc.near());
        else if (n && n->isStr) f.set(HOST_WRONG_KIND, "expected a number, not a string");
        else if (n) evalNumber(hs, *n, v, f);
        if (!f.code) return 0;
        fl = failed(f.code, line, what + ": " + f.msg);
        return f.code;
    }
    // A condition holds when its value is neither 0 nor NaN; an empty one holds.
    static bool holds(double v) { return v != 0 && !std::isnan(v); }

    // The start of a for header: an assignment to a name not yet known
    // declares it as a numeric variable.
    Flow forInit(const std::string& init, int line, bool& ok) {
        ok = true;
        if (blank(init)) return Flow::Next;
        Scanner sc(init);
        sc.skip();
        std::string_view name = sc.name();
        sc.skip();
        if (!name.empty() && sc.raw() == '=' && sc.raw(1) != '=' && !findEntry(hs.current, name) &&
            !isReservedName(hs, name))
            return simple("Variable " + init, line, ok);
        return simple(init, line, ok);
    }

    Flow run(const Body& body) {
        for (const Stmt& s : body) {
            Flow fl = one(s);
            if (fl != Flow::Next) return fl;
        }
        return Flow::Next;
    }

    // Runs a loop body. False when the loop ends here: out is then what the
    // loop hands on (Next after a break, Stop).
    bool loopBody(const Body& body, Flow& out) {
        Flow fl = run(body);
        out = fl == Flow::Stop ? Flow::Stop : Flow::Next;
        return fl != Flow::Stop && fl != Flow::Break;
    }

    Flow one(const Stmt& s) {
        Flow fl = Flow::Next;
        double v;
        bool ok;
        switch (s.kind) {
            case Kind::Simple: return simple(s.text, s.line, ok);
            case Kind::Break: return Flow::Break;
            case Kind::Continue: return Flow::Continue;
            case Kind::Quit: return quit(s);
            case Kind::If:
                for (const Branch& b : s.branches) {
                    if (!b.isElse) {
                        if (value(&b == &s.branches[0] ? "if" : "elseif", b.cond, b.line, 1, v, fl)) return fl;
                        if (!holds(v)) continue;
                    }
                    return run(b.body);
                }
                return Flow::Next;
            case Kind::For:
                fl = forInit(s.init, s.line, ok);
                if (!ok) return fl;
                for (;;) {
                    if (value("for", s.cond, s.line, 1, v, fl)) return fl;
                    if (!holds(v)) return Flow::Next;
                    Flow out;
                    if (!loopBody(s.body, out)) return out;
                    if (!blank(s.step)) {
                        fl = simple(s.step, s.line, ok);
                        if (!ok) return fl;
                    } else if (aborted()) {
                        return failed(HOST_ABORTED, s.line, "aborted by the user");
                    }
                }
            case Kind::Do:
                for (;;) {
                    Flow out;
                    if (!loopBody(s.body, out)) return out;
                    if (value("while", s.text, s.endLine, 1, v, fl)) return fl;
                    if (!holds(v)) return Flow::Next;
                }
        }
        return Flow::Next;
    }

    Flow quit(const Stmt& s) {
        double v;
        Flow fl;
        if (value("exit", s.text, s.line, -1, v, fl)) return fl;
        if (!blank(s.text) && !(v >= 0 && v <= 255 && v == std::floor(v)))
            return failed(HOST_BAD_ARGUMENT, s.line,
                          "exit: the exit status " + formatNumber(v) + " is not a whole number from 0 to 255");
        hs.quitRequested = true;
        hs.quitStatus = static_cast<int>(v);
        return Flow::Stop;
    }
};

}  // namespace

int runText(HostState& hs, const std::string& text, const std::string& source, int firstLine, bool keepGoing) {
    std::vector<Command> cmds = splitCommands(text, firstLine);
    Reader rd(cmds);
    Body prog;
    std::string end;
    size_t endRest;
    Runner runner{hs, source, keepGoing};
    if (rd.body(prog, {}, 0, 0, end, endRest)) {
        runner.report(rd.code, rd.line, rd.msg);
        return rd.code;
    }
    runner.run(prog);
    return runner.first;
}

bool textIsIncomplete(const std::string& text) {
    std::vector<Command> cmds = splitCommands(text, 1);
    Reader rd(cmds);
    Body prog;
    std::string end;
    size_t endRest;
    rd.body(prog, {}, 0, 0, end, endRest);
    // Only a block left open asks for more lines; any other fault is reported when the text runs.
    return rd.incomplete;
}

std::vector<std::string> commandsOf(const std::string& text) {
    std::vector<std::string> out;
    for (Command& c : splitCommands(text, 1)) out.push_back(std::move(c.text));
    return out;
}

}  // namespace orvo::host
