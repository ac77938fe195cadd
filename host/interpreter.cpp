// Dispatch and the host's own commands.
#include "host/interpreter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "host/expr.h"
#include "host/help.h"
#include "host/file_commands.h"

namespace orvo::host {

namespace {

using NodeP = std::unique_ptr<Node>;

constexpr int kDimCount = MAX_DIMENSIONS;

// ---- helpers shared by the commands --------------------------------------------

struct Cmd {
    // A Cmd lives for one command and holds references only, so nothing may keep it afterwards.
    // Its int methods share one convention: 0 is success, and any other value is an error code
    // whose message already sits in f, which is why callers can simply return f.code.
    HostState& hs;
    Scanner& sc;
    Fail& f;
    // Put before error messages, and compared by prefixed() to see whether a message already
    // carries it.
    const char* name;

    int fail(int code, const std::string& msg) { return f.set(code, std::string(name) + ": " + msg); }
    int syntax(const std::string& what) { return fail(HOST_SYNTAX_ERROR, what + " " + sc.near()); }
    // Hands rc through unchanged and adds the command name to the message unless the message
    // already starts with it, so an error that climbs through several of these calls gets one
    // prefix. rfind with position 0 tests the start of the text and nowhere else.
    int prefixed(int rc) {
        if (rc && f.msg.rfind(name, 0) != 0) f.msg = std::string(name) + ": " + f.msg;
        return rc;
    }
    // dest is the wave being assigned, for expressions evaluated once per element. slash makes the
    // expression end at '/', which flag values need so that the next flag is not read as a
    // division.
    ExprEnv env(Wave* dest = nullptr, bool slash = false) const {
        ExprEnv e;
        e.hs = &hs;
        e.dest = dest;
        e.stopAtSlash = slash;
        return e;
    }
    // Returns null on a parse error, with the message prefixed and the code left in f. Callers
    // must test for null before they use the node.
    NodeP expression(bool slash = false, Wave* dest = nullptr) {
        NodeP n = parseExpression(sc, env(dest, slash), f);
        if (!n) prefixed(f.code);
        return n;
    }
    // Parses and evaluates in one go. Use expression() instead when the value must be worked out
    // later or more than once.
    int number(double& v, bool slash = false) {
        NodeP n = expression(slash);
        if (!n) return f.code;
        return prefixed(evalNumber(hs, *n, v, f));
    }
    int string(std::string& s) {
        NodeP n = expression();
        if (!n) return f.code;
        return prefixed(evalString(hs, *n, s, f));
    }
    int path(std::string& text) {
        // The fallback code matters when the reader fails without setting one: returning f.code as
        // 0 would look like success to the caller.
        if (!readPathText(sc, env(), text, f)) return prefixed(f.code ? f.code : HOST_SYNTAX_ERROR);
        return 0;
    }
    int end() {
        if (!sc.atEnd()) return syntax("unexpected text");
        return 0;
    }
    int expectComma() {
        if (!sc.accept(',')) return syntax("expected ','");
        return 0;
    }
    // A flag name after '/', or false when no flag follows.
    bool flag(std::string& fname) {
        // A '/' with no name behind it still counts as a flag. Its name is then empty, matches
        // none of the flags a command knows and ends as an unknown flag error.
        if (sc.peek() != '/') return false;
        ++sc.pos;
        fname = std::string(sc.name());
        return true;
    }
    bool acceptAssign() {
        // The second character is checked so that "==" is left in place and not taken for an
        // assignment.
        if (sc.peek() == '=' && sc.raw(1) != '=') {
            ++sc.pos;
            return true;
        }
        return false;
    }
    int wave(Wave*& w) {
        std::string text;
        if (int rc = path(text)) return rc;
        // The wave stays owned by its data folder; w merely points at it and is valid until that
        // wave is killed.
        w = resolveWavePath(hs, text);
        if (!w) return fail(NOWAV, "no wave named '" + text + "'");
        return 0;
    }
    // Sizes written as n or (r, c[, l[, k]]); keepAllowed lets -1 mean "keep".
    int sizes(CountInt dims[MAX_DIMENSIONS], bool keepAllowed) {
        // Sizes that are not written stay 0, which marks the dimension as unused. In Redimension
        // this means that /N=5 drops the higher dimensions of a matrix, while /N=(5,-1) keeps its
        // columns.
        for (int d = 0; d < MAX_DIMENSIONS; ++d) dims[d] = 0;
        double v[MAX_DIMENSIONS];
        int count = 0;
        if (sc.accept('(')) {
            do {
                if (count == MAX_DIMENSIONS) return fail(HOST_BAD_DIMENSIONS, "at most 4 dimension sizes");
                NodeP n = expression();
                if (!n) return f.code;
                if (prefixed(evalNumber(hs, *n, v[count], f))) return f.code;
                ++count;
            } while (sc.accept(','));
            if (!sc.accept(')')) return syntax("expected ')' after the sizes");
        } else {
            // Without parentheses the number must stop at a slash: in /N=5/D the size is 5 and /D
            // is the next flag. Inside parentheses a '/' divides as usual, because the closing ')'
            // marks the end.
            if (number(v[0], true)) return f.code;
            count = 1;
        }
        for (int d = 0; d < count; ++d) {
            // The test is for exactly -1 and comes before the range check, which would refuse the
            // value as negative.
            if (keepAllowed && v[d] == -1) {
                dims[d] = -1;
                continue;
            }
            // Written as a negated comparison so that NaN fails too, since a comparison with NaN
            // is false.
            if (!(v[d] >= 0) || !std::isfinite(v[d]))
                return fail(HOST_BAD_DIMENSIONS, "size " + formatNumber(v[d]) + " is not a count");
            // Stays below the largest 64-bit integer, about 9.22e18, so the cast that follows is
            // defined. The cast drops a fraction: a size of 2.7 becomes 2.
            if (v[d] > 9.0e18) return fail(NOMEM, "a wave of " + formatNumber(v[d]) + " rows does not fit in memory");
            dims[d] = static_cast<CountInt>(v[d]);
        }
        return 0;
    }
};

bool validNewName(const HostState& hs, const std::string& name) {
    return isValidName(name) && !isReservedName(hs, name);
}

// Splits a path into the folder it leads to and the last name.
int destination(Cmd& c, const std::string& text, Folder*& folder, std::string& name) {
    // Finds the folder and checks the name, but does not look whether the name is taken. Callers
    // do that with findEntry, because what they allow there depends on their /O flag or on the
    // kind of object they make. The folder is borrowed, not owned.
    Path p;
    // A path that denotes a folder, or whose last part is empty, has no name to give to a new
    // object.
    if (!parsePath(text, p) || p.folderOnly || p.parts.empty() || p.parts.back().empty())
        return c.fail(HOST_BAD_NAME, "'" + text + "' is not a valid name");
    name = p.parts.back();
    folder = resolveParentFolder(c.hs, p);
    if (!folder) return c.fail(HOST_NO_SUCH_FOLDER, "no data folder for '" + text + "'");
    if (!validNewName(c.hs, name)) return c.fail(HOST_BAD_NAME, "'" + name + "' cannot name a wave or variable");
    return 0;
}

// Replaces or installs a wave made aside: the existing wave keeps its handle.
void install(Folder* folder, std::unique_ptr<Wave> made) {
    // Swapping contents rather than replacing the object keeps pointers and handles to the old
    // wave valid. The old contents end up in made and are freed with it on return. The caller must
    // already have ruled out an object of another kind under this name.
    if (Wave* old = findWave(folder, made->name)) {
        swapContents(*old, *made);
        return;
    }
    adoptWave(folder, std::move(made));
}

// ---- Make ----------------------------------------------------------------------

struct ValueList {
    // columns[j][i] is the expression for row i of column j. Expressions are stored unevaluated so
    // that one list can fill several waves. An empty outer vector means that no list was given; a
    // written "{}" still yields one column of length 0.
    std::vector<std::vector<NodeP>> columns;
};

// Accepts {1,2,3} as one column and {{1,2},{3,4}} as two. On success there is at least one column
// and the lengths agree, which fillFromList and the size setup in cmdMake rely on when they look
// at columns[0].
int parseValueList(Cmd& c, ValueList& list) {
    // The scanner stands after '{'.
    if (c.sc.peek() == '{') {
        do {
            if (!c.sc.accept('{')) return c.syntax("expected '{' of a column");
            std::vector<NodeP> col;
            if (c.sc.peek() != '}') {
                do {
                    NodeP n = c.expression();
                    if (!n) return c.f.code;
                    col.push_back(std::move(n));
                } while (c.sc.accept(','));
            }
            if (!c.sc.accept('}')) return c.syntax("expected '}'");
            list.columns.push_back(std::move(col));
        } while (c.sc.accept(','));
    } else {
        std::vector<NodeP> col;
        if (c.sc.peek() != '}') {
            do {
                NodeP n = c.expression();
                if (!n) return c.f.code;
                col.push_back(std::move(n));
            } while (c.sc.accept(','));
        }
        // Pushed even when empty, so that columns[0] exists for the length check below.
        list.columns.push_back(std::move(col));
    }
    // Closes the outer brace in both forms; the braces of single columns were consumed in the
    // loop.
    if (!c.sc.accept('}')) return c.syntax("expected '}'");
    for (auto& col : list.columns)
        if (col.size() != list.columns[0].size()) return c.fail(HOST_BAD_DIMENSIONS, "the columns differ in length");
    return 0;
}

// Expects a wave already made with the list's sizes, since it writes by flat index without
// checking bounds. The expressions are evaluated here, once for each wave being filled.
int fillFromList(Cmd& c, Wave& w, const ValueList& list) {
    CountInt rows = static_cast<CountInt>(list.columns[0].size());
    for (size_t j = 0; j < list.columns.size(); ++j) {
        for (CountInt i = 0; i < rows; ++i) {
            const Node& n = *list.columns[j][static_cast<size_t>(i)];
            // Rows vary fastest in storage. For {{1,2,3},{4,5,6}} there are 3 rows, so the 5 at i
            // = 1, j = 1 goes to 1 + 3 * 1 = 4.
            CountInt k = i + rows * static_cast<CountInt>(j);
            if (w.type == TEXT_WAVE_TYPE) {
                std::string s;
                // Strings and numbers are not converted into each other, so one element of the
                // wrong kind fails the whole list.
                if (!n.isStr) return c.fail(HOST_WRONG_KIND, "text wave '" + w.name + "' takes strings");
                if (c.prefixed(evalString(c.hs, n, s, c.f))) return c.f.code;
                w.text[static_cast<size_t>(k)] = s;
            } else {
                double v;
                if (n.isStr) return c.fail(HOST_WRONG_KIND, "numeric wave '" + w.name + "' takes numbers");
                if (c.prefixed(evalNumber(c.hs, n, v, c.f))) return c.f.code;
                writeReal(w, k, v);
            }
        }
    }
    return 0;
}

// Why a wave of these sizes cannot be made or changed.
std::string sizeProblem(int rc, const std::string& name, const CountInt dims[MAX_DIMENSIONS]) {
    if (rc == NOMEM) return "wave '" + name + "' does not fit in memory";
    // The code alone does not say what was wrong with the sizes, so they are checked again before
    // the message blames a dimension that follows a 0.
    if (rc == HOST_BAD_DIMENSIONS && checkDimensionSizes(dims) != 0) {
        // Trailing zeros are left out of the message: sizes 3, 0, 2, 0 are shown as (3, 0, 2),
        // which still shows the 0 that is followed by another size.
        int last = 0;
        for (int d = 0; d < MAX_DIMENSIONS; ++d)
            if (dims[d] != 0) last = d;
        std::string sizes;
        for (int d = 0; d <= last; ++d) sizes += (d ? ", " : "") + std::to_string(dims[d]);
        return "sizes (" + sizes + ") of '" + name + "': a dimension after a size of 0 is not allowed";
    }
    return "cannot make wave '" + name + "'";
}

// Leaves type untouched when no type flag is given, so the caller's default stands.
int typeFromFlags(Cmd& c, bool D, bool T, bool C, bool I, bool W, bool U, int& type) {
    // Each bool adds 0 or 1, giving the number of types asked for. U is left out because it
    // modifies /W and is not a type of its own.
    int chosen = D + T + C + I + W;
    if (chosen > 1) return c.fail(HOST_WRONG_WAVE_TYPE, "choose one of /D, /T, /C, /I, /W/U");
    if (W && !U) return c.fail(HOST_WRONG_WAVE_TYPE, "16-bit waves are unsigned only (/W/U)");
    if (U && !W) return c.fail(HOST_WRONG_WAVE_TYPE, "/U goes with /W (unsigned 16-bit)");
    if (D) type = NT_FP64;
    else if (T) type = TEXT_WAVE_TYPE;
    else if (C) type = NT_FP32 | NT_CMPLX;
    else if (I) type = NT_I32;
    else if (W) type = NT_I16 | NT_UNSIGNED;
    return 0;
}

// Works in stages: flags, then target names, then the initial values, then the waves themselves.
// New waves are built aside and installed after the last one has succeeded, so an error in the
// third wave leaves existing waves under the first two names as they were.
int cmdMake(Cmd& c) {
    bool overwrite = false, D = false, T = false, C = false, I = false, W = false, U = false, sized = false;
    int type = NT_FP32;
    bool typeGiven = false;
    // Without /N and without a value list a wave gets 128 rows and no further dimensions.
    CountInt dims[MAX_DIMENSIONS] = {128, 0, 0, 0};
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else if (equalNoCase(fl, "N")) {
            if (!c.acceptAssign()) return c.syntax("/N needs '=' and a size");
            if (c.sizes(dims, false)) return c.f.code;
            sized = true;
        } else if (equalNoCase(fl, "D")) D = true;
        else if (equalNoCase(fl, "T")) T = true;
        else if (equalNoCase(fl, "C")) C = true;
        else if (equalNoCase(fl, "I")) I = true;
        else if (equalNoCase(fl, "W")) W = true;
        else if (equalNoCase(fl, "U")) U = true;
        else if (equalNoCase(fl, "S")) {}
        else if (equalNoCase(fl, "Y")) {
            double v;
            if (!c.acceptAssign()) return c.syntax("/Y needs '=' and a type code");
            // Reads with the slash stop, so that another flag can follow the type code.
            if (c.number(v, true)) return c.f.code;
            // Only a whole number in int's range is converted to one.
            if (!(std::fabs(v) <= 65535) || v != std::trunc(v) || !isSupportedType(static_cast<int>(v)))
                return c.fail(HOST_WRONG_WAVE_TYPE, "type " + formatNumber(v) + " is not supported");
            type = static_cast<int>(v);
            typeGiven = true;
        } else {
            return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
        }
    }
    // A type code from /Y takes precedence: the letter flags are then neither checked nor used.
    if (!typeGiven && typeFromFlags(c, D, T, C, I, W, U, type)) return c.f.code;

    struct Target {
        Folder* folder;
        std::string name;
    };
    std::vector<Target> targets;
    do {
        std::string text;
        if (c.path(text)) return c.f.code;
        Target t;
        if (destination(c, text, t.folder, t.name)) return c.f.code;
        // findEntry cannot see a name repeated within the command, because nothing is installed
        // until the end. The folder is compared as well, since the same name in two folders is
        // fine.
        for (const Target& o : targets)
            if (o.folder == t.folder && equalNoCase(o.name, t.name)) return c.fail(NAME_IN_USE, "'" + t.name + "' given twice");
        // /O permits replacing a wave, not a variable or data folder; those are refused with or
        // without it.
        if (const Folder::Entry* e = findEntry(t.folder, t.name)) {
            if (e->kind != WAVE_OBJECT) return c.fail(NAME_IN_USE, "'" + t.name + "' already names a variable or data folder");
            if (!overwrite) return c.fail(NAME_IN_USE, "wave '" + t.name + "' already exists (use /O to overwrite)");
        }
        targets.push_back(t);
    } while (c.sc.accept(','));

    ValueList list;
    // Where the expression begins. It is parsed again for each target, because parsing binds it to
    // a destination wave and assignWave takes over the tree.
    size_t exprStart = 0;
    bool hasExpr = false;
    if (c.acceptAssign()) {
        if (c.sc.accept('{')) {
            if (parseValueList(c, list)) return c.f.code;
            // The list decides the sizes and overrides /N. A single column leaves dims[1] at 0,
            // which makes a one-dimensional wave instead of an n by 1 matrix.
            dims[0] = static_cast<CountInt>(list.columns[0].size());
            dims[1] = list.columns.size() > 1 ? static_cast<CountInt>(list.columns.size()) : 0;
            dims[2] = dims[3] = 0;
            // The list is complete here, so the end is checked at once. For an expression that
            // check has to wait until it is parsed in the loop below.
            if (c.end()) return c.f.code;
        } else {
            c.sc.skip();
            exprStart = c.sc.pos;
            hasExpr = true;
        }
    } else if (c.end()) {
        return c.f.code;
    }
    (void)sized;

    std::vector<std::unique_ptr<Wave>> made;
    for (const Target& t : targets) {
        std::unique_ptr<Wave> w;
        if (int rc = newWave(t.name, type, dims, w)) return c.fail(rc, sizeProblem(rc, t.name, dims));
        if (!list.columns.empty()) {
            if (fillFromList(c, *w, list)) return c.f.code;
        } else if (hasExpr) {
            // Go back to the start of the expression, since the previous target's pass left the
            // scanner at the end of the command.
            c.sc.pos = exprStart;
            NodeP n = c.expression(false, w.get());
            if (!n) return c.f.code;
            if (c.end()) return c.f.code;
            if (c.prefixed(assignWave(c.hs, *w, std::move(n), c.f))) return c.f.code;
        }
        made.push_back(std::move(w));
    }
    // Nothing in this loop reports an error, so the targets change together. made and targets run
    // in parallel.
    for (size_t i = 0; i < made.size(); ++i) install(targets[i].folder, std::move(made[i]));
    return 0;
}

// ---- Duplicate, Redimension ----------------------------------------------------------

int cmdDuplicate(Cmd& c) {
    // Copies the source, or the part of it chosen by /R, into a wave made aside and installs that
    // last. Reading is finished before the target changes, so source and target may be the same
    // wave under /O.
    bool overwrite = false;
    // First source index to copy in each dimension; it stays 0 where no range is given.
    CountInt lo[MAX_DIMENSIONS] = {0, 0, 0, 0};
    double rng[MAX_DIMENSIONS][2];
    int ranged = 0;
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "O")) {
            overwrite = true;
        } else if (equalNoCase(fl, "R")) {
            if (!c.acceptAssign()) return c.syntax("/R needs '=[p1, p2]'");
            // Successive brackets belong to successive dimensions: the first pair selects rows,
            // the second columns.
            while (c.sc.peek() == '[') {
                ++c.sc.pos;
                if (ranged == MAX_DIMENSIONS) return c.fail(HOST_BAD_DIMENSIONS, "at most 4 ranges");
                if (c.number(rng[ranged][0])) return c.f.code;
                if (c.expectComma()) return c.f.code;
                if (c.number(rng[ranged][1])) return c.f.code;
                if (!c.sc.accept(']')) return c.syntax("expected ']'");
                ++ranged;
            }
            if (!ranged) return c.syntax("/R needs '=[p1, p2]'");
        } else {
            return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
        }
    }
    Wave* src;
    if (c.wave(src)) return c.f.code;
    if (c.expectComma()) return c.f.code;
    std::string text;
    if (c.path(text)) return c.f.code;
    if (c.end()) return c.f.code;
    Folder* folder;
    std::string name;
    if (destination(c, text, folder, name)) return c.f.code;
    if (const Folder::Entry* e = findEntry(folder, name)) {
        if (e->kind != WAVE_OBJECT) return c.fail(NAME_IN_USE, "'" + name + "' already names a variable or data folder");
        if (!overwrite) return c.fail(NAME_IN_USE, "wave '" + name + "' already exists (use /O to overwrite)");
    }
    CountInt dims[MAX_DIMENSIONS];
    for (int d = 0; d < MAX_DIMENSIONS; ++d) dims[d] = src->dims[d];
    for (int d = 0; d < ranged; ++d) {
        // An unused higher dimension counts as having one element, so the range [0, 0] is valid
        // there. Rows are not raised to 1, so a range on a wave without rows is refused.
        CountInt n = (d == 0 || src->dims[d] > 0) ? src->dims[d] : 1;
        double a = rng[d][0], b = rng[d][1];
        // The limits lie half an element outside because the ends are rounded below. With 10 rows,
        // [1.6, 4.2] passes and becomes rows 2 to 4: lo is 2 and the size is 4 - 2 + 1 = 3. The
        // negation makes NaN fail.
        if (!(a > -0.5 && b < n - 0.5 && a <= b))
            return c.fail(HOST_INDEX_OUT_OF_RANGE, "range [" + formatNumber(a) + ", " + formatNumber(b) +
                                                       "] is outside the " + std::to_string(n) + " " +
                                                       (d == 0 ? "rows" : "elements") + " of dimension " + std::to_string(d));
        lo[d] = std::llround(a);
        dims[d] = std::llround(b) - lo[d] + 1;
        // Puts the 0 back after a valid [0, 0] on an unused dimension; a size of 1 would give the
        // copy a dimension that the source lacks.
        if (d > 0 && src->dims[d] == 0) dims[d] = 0;
    }
    std::unique_ptr<Wave> w;
    if (int rc = newWave(name, src->type, dims, w)) return c.fail(rc, "cannot make wave '" + name + "'");
    CountInt sn[4], dn[4];
    for (int d = 0; d < 4; ++d) {
        // sn and dn are the source and target sizes for the index arithmetic, with unused higher
        // dimensions as 1 so that they neither divide by 0 nor cancel the stride.
        sn[d] = (d == 0 || src->dims[d] > 0) ? src->dims[d] : 1;
        dn[d] = (d == 0 || dims[d] > 0) ? dims[d] : 1;
    }
    CountInt total = pointCount(*w);
    int es = elementSize(src->type);
    for (CountInt k = 0; k < total; ++k) {
        // Splits the target index k into one index per dimension, shifts each by lo and rebuilds
        // the flat source index. Copying rows 1 to 2 and columns 1 to 2 of a 4 by 3 wave, k = 3
        // splits into (1, 1), which is source row 2, column 2, at 2 + 2 * 4 = 10.
        CountInt rest = k, sflat = 0, stride = 1;
        for (int d = 0; d < 4; ++d) {
            CountInt i = rest % dn[d];
            rest /= dn[d];
            sflat += (i + lo[d]) * stride;
            stride *= sn[d];
        }
        // Text elements are string objects and have to be assigned. Numeric elements are copied as
        // raw bytes, which works for each numeric type because both waves share src->type.
        if (src->type == TEXT_WAVE_TYPE) w->text[static_cast<size_t>(k)] = src->text[static_cast<size_t>(sflat)];
        else std::memcpy(dataOf(*w) + k * es, dataOf(*src) + sflat * es, static_cast<size_t>(es));
    }
    for (int d = 0; d < MAX_DIMENSIONS; ++d) {
        w->delta[d] = src->delta[d];
        // Moves the offset so that copied elements keep their scaled positions: with offset 10,
        // delta 0.5 and lo 4 the copy starts at 12.
        w->offset[d] = src->offset[d] + static_cast<double>(lo[d]) * src->delta[d];
        w->units[d] = src->units[d];
        w->dimLabel[d] = src->dimLabel[d];
        const auto& labels = src->labels[d];
        for (CountInt i = 0; i < dims[d]; ++i) {
            size_t from = static_cast<size_t>(i + lo[d]);
            // The label list may be shorter than the dimension. The target list grows only when
            // there is a label to store, so it can be short as well.
            if (from < labels.size()) {
                if (w->labels[d].size() <= static_cast<size_t>(i)) w->labels[d].resize(static_cast<size_t>(i) + 1);
                w->labels[d][static_cast<size_t>(i)] = labels[from];
            }
        }
    }
    w->dataUnits = src->dataUnits;
    w->fullScale[0] = src->fullScale[0];
    w->fullScale[1] = src->fullScale[1];
    install(folder, std::move(w));
    return 0;
}

// Plans the new type and sizes for the listed waves and checks them before the first wave is
// changed, so that a bad size for one name is found while the others are still intact.
int cmdRedimension(Cmd& c) {
    bool D = false, S = false, I = false, W = false, U = false, C = false, sized = false;
    CountInt dims[MAX_DIMENSIONS];
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "N")) {
            if (!c.acceptAssign()) return c.syntax("/N needs '=' and a size");
            // -1 is allowed here, unlike in Make, because there is an existing size to keep.
            if (c.sizes(dims, true)) return c.f.code;
            sized = true;
        } else if (equalNoCase(fl, "D")) D = true;
        else if (equalNoCase(fl, "S")) S = true;
        else if (equalNoCase(fl, "I")) I = true;
        else if (equalNoCase(fl, "W")) W = true;
        else if (equalNoCase(fl, "U")) U = true;
        else if (equalNoCase(fl, "C")) C = true;
        else return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
    }
    // -1 means that each wave keeps its own type.
    int type = -1;
    if (S + D + I + W + C > 1) return c.fail(HOST_WRONG_WAVE_TYPE, "choose one of /S, /D, /C, /I, /W/U");
    // True when exactly one of the two flags is given, so this covers /W without /U as well as /U
    // without /W.
    if (W != U) return c.fail(HOST_WRONG_WAVE_TYPE, "16-bit waves are unsigned only (/W/U)");
    if (S) type = NT_FP32;
    if (D) type = NT_FP64;
    if (I) type = NT_I32;
    if (C) type = NT_FP32 | NT_CMPLX;
    if (W) type = NT_I16 | NT_UNSIGNED;
    std::vector<Wave*> waves;
    do {
        Wave* w;
        if (c.wave(w)) return c.f.code;
        waves.push_back(w);
    } while (c.sc.accept(','));
    if (c.end()) return c.f.code;
    std::vector<std::pair<int, std::array<CountInt, MAX_DIMENSIONS>>> plans;
    for (Wave* w : waves) {
        std::array<CountInt, MAX_DIMENSIONS> nd;
        // Worked out per wave, since -1 stands for that wave's own size: /N=(-1,3) turns a wave of
        // 10 rows into 10 by 3 and one of 20 rows into 20 by 3.
        for (int d = 0; d < MAX_DIMENSIONS; ++d) nd[d] = sized ? (dims[d] == -1 ? w->dims[d] : dims[d]) : w->dims[d];
        int t = type == -1 ? w->type : type;
        // Changing between numeric types is allowed, but not between text and numbers in either
        // direction.
        if ((t == TEXT_WAVE_TYPE) != (w->type == TEXT_WAVE_TYPE))
            return c.fail(HOST_WRONG_WAVE_TYPE, "'" + w->name + "' cannot change between text and numbers");
        // Filled because checkedBytes needs somewhere to write; what counts here is its return
        // code.
        BCInt bytes;
        if (int rc = checkedBytes(t, nd.data(), &bytes)) return c.fail(rc, sizeProblem(rc, w->name, nd.data()));
        // Stored at the same position as the wave in waves; the loop below depends on that
        // pairing.
        plans.emplace_back(t, nd);
    }
    for (size_t i = 0; i < waves.size(); ++i) {
        if (int rc = changeWaveIndexed(*waves[i], plans[i].first, plans[i].second.data()))
            return c.fail(rc, "cannot change '" + waves[i]->name + "'");
    }
    return 0;
}

// ---- SetScale, SetDimLabel --------------------------------------------------------------

int cmdSetScale(Cmd& c) {
    // Without a flag the two numbers are the scaled values of the first and last element, as with
    // /I. With /P they are the offset and the step per element. If both flags are given, the last
    // one wins.
    bool perPoint = false;
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "P")) perPoint = true;
        else if (equalNoCase(fl, "I")) perPoint = false;
        else return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
    }
    c.sc.skip();
    std::string_view which = c.sc.name();
    static const char kDims[] = "xyzt";
    int dim;
    // OR with 0x20 folds an ASCII capital to lower case, so X and x are the same. The letter d
    // selects the wave's data values instead of a dimension and is marked by -1.
    if (which.size() == 1 && (which[0] | 0x20) == 'd') dim = -1;
    else if (which.size() == 1 && std::strchr(kDims, which[0] | 0x20)) dim = static_cast<int>(std::strchr(kDims, which[0] | 0x20) - kDims);
    else return c.syntax("expected x, y, z, t or d");
    double a, b;
    // No comma is expected between the dimension letter and the first number, as in: SetScale/P x
    // 0, 0.5, "s", w
    if (c.number(a)) return c.f.code;
    if (c.expectComma()) return c.f.code;
    if (c.number(b)) return c.f.code;
    if (c.expectComma()) return c.f.code;
    std::string units;
    bool hasUnits = false;
    {
        // Units are optional, and a name at this point may be a string variable holding them or
        // the first wave of the list. The name is looked up as a variable first and the scanner is
        // then put back, so that the real parse starts from the same place either way.
        size_t save = c.sc.pos;
        bool isString = c.sc.peek() == '"';
        if (!isString && isNameStart(c.sc.peek())) {
            std::string text;
            // A separate Fail keeps an error from this trial read out of the command's own result.
            Fail probe;
            if (readPathText(c.sc, c.env(), text, probe)) {
                Variable* v = resolveVariablePath(c.hs, text);
                isString = v && v->isString;
            }
            c.sc.pos = save;
        }
        if (isString) {
            if (c.string(units)) return c.f.code;
            hasUnits = true;
            if (c.expectComma()) return c.f.code;
        }
    }
    if (hasUnits && units.size() > MAX_UNIT_CHARS)
        return c.fail(UNITS_ERR, "units longer than " + std::to_string(MAX_UNIT_CHARS) + " characters");
    std::vector<Wave*> waves;
    do {
        Wave* w;
        if (c.wave(w)) return c.f.code;
        waves.push_back(w);
    } while (c.sc.accept(','));
    if (c.end()) return c.f.code;
    // Checks the waves before the first one is changed, so that a bad scaling leaves them as they
    // were.
    for (Wave* w : waves) {
        if (dim == -1) continue;
        CountInt n = w->dims[dim];
        // n elements have n - 1 steps between them: 0 to 5 over 11 elements gives a delta of 0.5.
        // With fewer than two elements there is no step to derive, so the old delta stays. The
        // loop below repeats this formula, and the two must be kept equal.
        double delta = perPoint ? b : (n > 1 ? (b - a) / static_cast<double>(n - 1) : w->delta[dim]);
        // A zero delta would give the elements the same scaled position. Under /I this also
        // refuses equal end values when there is more than one element.
        if (!std::isfinite(a) || !std::isfinite(delta) || delta == 0)
            return c.fail(HOST_BAD_ARGUMENT, "the scaling of '" + w->name + "' needs a finite offset and a finite, non-zero delta");
    }
    for (Wave* w : waves) {
        if (dim == -1) {
            // For d the two numbers are stored as the full scale as they stand; no delta is
            // derived from them and the elements are not touched.
            w->fullScale[0] = a;
            w->fullScale[1] = b;
            if (hasUnits) w->dataUnits = units;
            continue;
        }
        CountInt n = w->dims[dim];
        w->offset[dim] = a;
        w->delta[dim] = perPoint ? b : (n > 1 ? (b - a) / static_cast<double>(n - 1) : w->delta[dim]);
        if (hasUnits) w->units[dim] = units;
        ++w->modified;
    }
    return 0;
}

// Takes a dimension, an element, a label and then the waves. The numbers are range checked after
// parsing, because the limit for the element depends on the waves named at the end.
int cmdSetDimLabel(Cmd& c) {
    double d, i;
    if (c.number(d)) return c.f.code;
    if (c.expectComma()) return c.f.code;
    if (c.number(i)) return c.f.code;
    if (c.expectComma()) return c.f.code;
    std::string label;
    c.sc.skip();
    // A label may be a quoted string, a $ form or a bare word. The bare word is read as a plain
    // name, since as an expression it would be looked up as a variable.
    if (c.sc.raw() == '"' || c.sc.raw() == '$') {
        if (c.sc.raw() == '$') {
            if (c.path(label)) return c.f.code;
        } else if (c.string(label)) {
            return c.f.code;
        }
    } else {
        std::string_view n = c.sc.name();
        if (n.empty()) return c.syntax("expected a label");
        label = std::string(n);
    }
    if (label.size() > MAX_DIM_LABEL_CHARS) return c.fail(HOST_BAD_ARGUMENT, "label longer than 255 characters");
    if (c.expectComma()) return c.f.code;
    std::vector<Wave*> waves;
    do {
        Wave* w;
        if (c.wave(w)) return c.f.code;
        waves.push_back(w);
    } while (c.sc.accept(','));
    if (c.end()) return c.f.code;
    // The negated range test also refuses NaN, and the floor test refuses fractions, so the cast
    // to int below is exact.
    if (!(d >= 0 && d < kDimCount) || d != std::floor(d))
        return c.fail(HOST_INDEX_OUT_OF_RANGE, "dimension " + formatNumber(d) + " is not 0..3");
    int dim = static_cast<int>(d);
    // The element must exist in each listed wave before the first label is set. -1 is accepted
    // besides the element numbers, even where the dimension is unused.
    for (Wave* w : waves)
        if (!(i == -1 || (i >= 0 && i < static_cast<double>(w->dims[dim]) && i == std::floor(i))))
            return c.fail(HOST_INDEX_OUT_OF_RANGE, "element " + formatNumber(i) + " is outside dimension " +
                                                       std::to_string(dim) + " of '" + w->name + "'");
    for (Wave* w : waves) MDSetDimensionLabel(handleOf(w), dim, static_cast<IndexInt>(i), label.c_str());
    return 0;
}

// ---- KillWaves and data folders ---------------------------------------------------------

int cmdKillWaves(Cmd& c) {
    // Collects the waves first and disposes of them after the whole command has been read, so a
    // bad name or a syntax error further on kills nothing. /Z passes over missing and held waves
    // but still reports syntax errors.
    bool quiet = false;
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "Z")) quiet = true;
        else return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
    }
    std::vector<Wave*> kill;
    do {
        std::string text;
        if (c.path(text)) return c.f.code;
        Wave* w = resolveWavePath(c.hs, text);
        if (!w) {
            // In a do-while loop, continue goes to the condition, so the comma is still consumed
            // and the next name is read.
            if (quiet) continue;
            return c.fail(NOWAV, "no wave named '" + text + "'");
        }
        if (w->holds > 0) {
            if (quiet) continue;
            return c.fail(HOST_WAVE_IN_USE, "wave '" + text + "' is held by an operation and cannot be killed");
        }
        // One wave can be named twice, perhaps through different paths. Listing it once keeps the
        // loop below from disposing of a pointer that is already gone.
        if (std::find(kill.begin(), kill.end(), w) == kill.end()) kill.push_back(w);
    } while (c.sc.accept(','));
    if (c.end()) return c.f.code;
    for (Wave* w : kill) disposeWave(c.hs, w);
    return 0;
}

// Gives back the parsed path together with its text, which the callers need for their messages.
int folderPathArg(Cmd& c, Path& p, std::string& text) {
    if (c.path(text)) return c.f.code;
    if (!parsePath(text, p)) return c.fail(HOST_BAD_NAME, "'" + text + "' is not a valid data folder path");
    return 0;
}

// Creates one level: the parent must exist already. With /O an existing folder is taken as it is,
// contents included, so the command can be repeated without loss.
int cmdNewDataFolder(Cmd& c) {
    bool overwrite = false, set = false;
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else if (equalNoCase(fl, "S")) set = true;
        else return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
    }
    Path p;
    std::string text;
    if (folderPathArg(c, p, text)) return c.f.code;
    if (c.end()) return c.f.code;
    if (p.parts.empty() || p.parts.back().empty()) {
        // A path with no parts that is absolute is the root folder. It exists already, so naming
        // it is accepted with /O, as for other existing folders, and /S then makes it current.
        if (p.absolute && p.parts.empty() && overwrite) {
            if (set) c.hs.current = c.hs.root.get();
            return 0;
        }
        return c.fail(HOST_BAD_NAME, "'" + text + "' names no new data folder");
    }
    // The path without its last part leads to the folder that will hold the new one.
    Path parentPath = p;
    parentPath.parts.pop_back();
    Folder* parent = resolveFolderPath(c.hs, parentPath);
    if (!parent) return c.fail(HOST_NO_SUCH_FOLDER, "no data folder for '" + text + "'");
    const std::string& name = p.parts.back();
    Folder* folder = nullptr;
    if (const Folder::Entry* e = findEntry(parent, name)) {
        if (e->kind != DATAFOLDER_OBJECT) return c.fail(NAME_IN_USE, "'" + name + "' already names a wave or variable");
        if (!overwrite) return c.fail(NAME_IN_USE, "data folder '" + text + "' already exists (use /O)");
        folder = static_cast<Folder*>(e->object);
    } else {
        // Checked only when a folder is really created. "root" is refused in any spelling because
        // it is the name of the top folder.
        if (!isValidName(name) || equalNoCase(name, "root"))
            return c.fail(HOST_BAD_NAME, "'" + name + "' cannot name a data folder");
        folder = addFolder(parent, name);
    }
    // Done last, so that a failed command leaves the current folder unchanged.
    if (set) c.hs.current = folder;
    return 0;
}

int cmdSetDataFolder(Cmd& c) {
    Path p;
    std::string text;
    if (folderPathArg(c, p, text)) return c.f.code;
    if (c.end()) return c.f.code;
    Folder* f = resolveFolderPath(c.hs, p);
    if (!f) return c.fail(HOST_NO_SUCH_FOLDER, "no data folder '" + text + "'");
    // Points into the folder tree and does not own the folder.
    c.hs.current = f;
    return 0;
}

int cmdKillDataFolder(Cmd& c) {
    bool quiet = false;
    std::string fl;
    while (c.flag(fl)) {
        if (equalNoCase(fl, "Z")) quiet = true;
        else return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
    }
    Path p;
    std::string text;
    if (folderPathArg(c, p, text)) return c.f.code;
    if (c.end()) return c.f.code;
    Folder* f = resolveFolderPath(c.hs, p);
    // /Z turns a missing folder, and one with held waves below, into success. Trying to kill the
    // root is reported even with /Z.
    if (!f) return quiet ? 0 : c.fail(HOST_NO_SUCH_FOLDER, "no data folder '" + text + "'");
    if (!f->parent) return c.fail(HOST_BAD_ARGUMENT, "the root data folder cannot be killed");
    // Has to come before killFolder, since an operation may still be using a held wave.
    if (folderHasHeldWaves(f)) {
        if (quiet) return 0;
        return c.fail(HOST_WAVE_IN_USE, "data folder '" + text + "' holds a wave in use");
    }
    killFolder(c.hs, f);
    return 0;
}

// ---- Variable, String ------------------------------------------------------------

int cmdDeclare(Cmd& c, bool isString) {
    // Each declaration takes effect before the next is parsed, so that a later value can use an
    // earlier name: Variable a=2, b=a*3 sets b to 6. That is why the command needs an undo list to
    // stay all or nothing. A name of the same kind may be declared again.
    std::string fl;
    while (c.flag(fl)) {
        if (!equalNoCase(fl, "G")) return c.fail(HOST_UNKNOWN_FLAG, "unknown flag /" + fl);
    }
    struct Undo {
        Folder* folder;
        std::string name;
        bool existed;
        // A copy of the variable from before this command touched it; meaningful only when existed
        // is true.
        Variable old;
    };
    std::vector<Undo> undo;
    // Undoes in reverse order because one name may be declared twice. If a was 5, then after a=1,
    // a=2 the saved values are 5 and 1; going backwards restores 1 and then 5, while going
    // forwards would end at 1. Returns the error code that was set before the call.
    auto rollback = [&]() {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            // Looked up again by name, so the undo list holds no pointers to variables that may
            // have been removed.
            Variable* v = findVariable(it->folder, it->name);
            if (!it->existed) {
                if (v) removeVariable(it->folder, v);
            } else if (v) {
                v->num = it->old.num;
                v->str = it->old.str;
                v->isNull = it->old.isNull;
            }
        }
        return c.f.code;
    };
    do {
        std::string text;
        if (c.path(text)) return rollback();
        Folder* folder;
        std::string name;
        if (destination(c, text, folder, name)) return rollback();
        const Folder::Entry* e = findEntry(folder, name);
        if (e && e->kind != (isString ? STR_OBJECT : VAR_OBJECT)) {
            c.fail(NAME_IN_USE, "'" + name + "' already names " +
                                    (e->kind == WAVE_OBJECT ? std::string("a wave")
                                     : e->kind == DATAFOLDER_OBJECT ? std::string("a data folder")
                                     : isString ? std::string("a numeric variable") : std::string("a string variable")));
            return rollback();
        }
        // The defaults are stored as well: declaring an existing numeric variable again without a
        // value sets it to 0.
        double v = 0;
        std::string s;
        bool hasValue = c.acceptAssign();
        if (hasValue && (isString ? c.string(s) : c.number(v))) return rollback();
        // Recorded after the value has been evaluated and just before the change, so the list
        // holds the declarations that took effect and no failed one.
        Undo u{folder, name, e != nullptr, {}};
        if (e) u.old = *static_cast<Variable*>(e->object);
        undo.push_back(std::move(u));
        // The last argument is true when no value was written, which keeps a string declared
        // without '=' apart from one set to an empty text.
        if (isString) setStrVariable(folder, name, s, !hasValue);
        else setNumVariable(folder, name, v);
    } while (c.sc.accept(','));
    if (c.end()) return rollback();
    return 0;
}

// ---- print, printf ------------------------------------------------------------------

std::string waveListing(const Wave& w) {
    // Writes one "name[0]...= {...}" group per column, separated by carriage returns. A 2 by 2
    // wave w holding 1, 2, 3, 4 gives w[0][0]= {1,2} and then w[0][1]= {3,4}.
    auto value = [&](CountInt i) {
        std::string v;
        if (w.type == TEXT_WAVE_TYPE) {
            v.append(1, '"').append(w.text[static_cast<size_t>(i)]).append(1, '"');
        } else if (w.type == (NT_FP32 | NT_CMPLX)) {
            v.append(1, '(').append(formatNumber(readReal(w, i))).append(1, ',');
            v.append(formatNumber(readImag(w, i))).append(1, ')');
        } else {
            v = formatNumber(readReal(w, i));
        }
        return v;
    };
    int nd = dimensionCount(w);
    CountInt rows = w.dims[0];
    // Columns are counted across all higher dimensions together. The divisor is replaced by 1 for
    // a wave without rows, and the count is then set to 1 so that it still prints an empty pair of
    // braces.
    CountInt cols = pointCount(w) / (rows ? rows : 1);
    if (rows == 0) cols = 1;
    std::string out;
    for (CountInt j = 0; j < cols; ++j) {
        std::string head = w.name + "[0]";
        // Splits the running column number into an index per higher dimension. With sizes 2, 3, 4,
        // column 5 gives 5 % 3 = 2 and then 1 % 4 = 1, so the heading is name[0][2][1].
        CountInt rest = j;
        for (int d = 1; d < nd; ++d) {
            CountInt n = w.dims[d] > 0 ? w.dims[d] : 1;
            head.append(1, '[').append(std::to_string(rest % n)).append(1, ']');
            rest /= n;
        }
        if (j) out += "\r";
        out.append(head).append("= {");
        for (CountInt i = 0; i < rows; ++i) {
            if (i) out += ",";
            out += value(i + j * rows);
        }
        out += "}";
    }
    return out;
}

// Builds the whole line first and adds it to the history at the end, so an error in a later item
// prints nothing. Items are separated by commas in the command and by two spaces in the output.
// Without items, just the line end is printed.
int cmdPrint(Cmd& c) {
    std::string line;
    bool first = true;
    while (!c.sc.atEnd()) {
        if (!first) {
            if (c.expectComma()) return c.f.code;
            line += "  ";
        }
        first = false;
        size_t save = c.sc.pos;
        c.sc.skip();
        if (isNameStart(c.sc.raw()) || c.sc.raw() == ':') {
            std::string text;
            Fail probe;
            // First tries the item as a plain wave name, which prints the whole wave. That holds
            // only if a comma or the end follows; for something like w[2] or w+1 the scanner goes
            // back and the item is parsed as an expression. The probe keeps errors of the trial
            // out of c.f.
            if (readPathText(c.sc, c.env(), text, probe, true)) {
                Wave* w = resolveWavePath(c.hs, text);
                if (w && (c.sc.atEnd() || c.sc.peek() == ',')) {
                    line += waveListing(*w);
                    continue;
                }
            }
            c.sc.pos = save;
        }
        NodeP n = c.expression();
        if (!n) return c.f.code;
        if (n->isStr) {
            std::string s;
            if (c.prefixed(evalString(c.hs, *n, s, c.f))) return c.f.code;
            line += s;
        } else {
            double v;
            if (c.prefixed(evalNumber(c.hs, *n, v, c.f))) return c.f.code;
            line += formatNumber(v);
        }
    }
    appendHistory(c.hs, line + "\r");
    return 0;
}

// Appends one printf conversion, however wide: 0, or 1 when it would exceed
// kMaxConversionChars (a width or precision no history line needs).
constexpr int kMaxConversionChars = 1 << 20;

// value goes to snprintf as a variable argument, so T must match the conversion letter exactly:
// const char* for s, long long for the ll forms and double for the floating-point ones.
template <class T>
int formatInto(std::string& out, const std::string& directive, T value) {
    // Refuse a huge width or precision before the C library pads it out.
    for (size_t i = 0; i < directive.size();) {
        size_t j = i;
        while (j < directive.size() && std::isdigit(static_cast<unsigned char>(directive[j]))) ++j;
        // Runs of more than 7 digits are refused before stol sees them, so it cannot overflow.
        // Shorter ones are compared: 2000000 exceeds the limit of 1048576 and is refused.
        if (j - i > 7 || (j > i && std::stol(directive.substr(i, j - i)) > kMaxConversionChars)) return 1;
        i = j > i ? j : i + 1;
    }
    // The first call writes nothing and returns the length needed. The limit is tested again here
    // because a long string argument can exceed it without any width.
    int n = std::snprintf(nullptr, 0, directive.c_str(), value);
    if (n < 0 || n > kMaxConversionChars) return 1;
    size_t at = out.size();
    // One extra byte for the terminating zero that snprintf writes; the last resize removes it
    // again.
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<size_t>(n) + 1, directive.c_str(), value);
    out.resize(at + static_cast<size_t>(n));
    return 0;
}

int formatTooLong(Cmd& c, const std::string& fmt) {
    return c.fail(HOST_NOT_IMPLEMENTED_FORMAT, "a conversion in \"" + fmt + "\" is wider than " +
                                                   std::to_string(kMaxConversionChars) + " characters");
}

// Splits the format itself and hands each conversion to formatInto with a type that is known to
// fit. The arguments must match the conversions in number, and the text reaches the history only
// when everything has succeeded. No line end is added.
int cmdPrintf(Cmd& c) {
    std::string fmt;
    if (c.string(fmt)) return c.f.code;
    std::vector<NodeP> args;
    while (c.sc.accept(',')) {
        NodeP n = c.expression();
        if (!n) return c.f.code;
        args.push_back(std::move(n));
    }
    if (c.end()) return c.f.code;
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Flags, width and precision are accepted as literal characters. A '*' is not, so it ends
        // up in the unsupported conversion error and no width is fetched from an argument.
        size_t j = i + 1;
        while (j < fmt.size() && std::strchr("-+ #0", fmt[j])) ++j;
        while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
        if (j < fmt.size() && fmt[j] == '.') {
            ++j;
            while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j]))) ++j;
        }
        // Length letters are skipped and left out of the directive, since the values are passed as
        // long long or double whatever the user wrote. "%-5ld" keeps "%-5" and gets "lld" below.
        size_t directiveEnd = j;
        while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h')) ++j;
        if (j >= fmt.size() || !std::strchr("dioxXucgGfFeEs", fmt[j]))
            return c.fail(HOST_NOT_IMPLEMENTED_FORMAT, "unsupported conversion in \"" + fmt.substr(i, j - i + 1) + "\"");
        char conv = fmt[j];
        std::string directive = fmt.substr(i, directiveEnd - i);   // "%" flags width precision
        if (next >= args.size()) return c.fail(HOST_SYNTAX_ERROR, "the format needs more arguments");
        const Node& a = *args[next++];
        if (conv == 's') {
            std::string s;
            if (!a.isStr) return c.fail(HOST_WRONG_KIND, "%s needs a string argument");
            if (c.prefixed(evalString(c.hs, a, s, c.f))) return c.f.code;
            if (formatInto(out, directive + "s", s.c_str())) return formatTooLong(c, fmt);
        } else {
            double v;
            if (a.isStr) return c.fail(HOST_WRONG_KIND, std::string("%") + conv + " needs a numeric argument");
            if (c.prefixed(evalNumber(c.hs, a, v, c.f))) return c.f.code;
            int rc = 0;
            if (std::strchr("dioxXuc", conv)) {
                if (!std::isfinite(v)) {
                    // Integer conversions cannot show NaN or infinity, so these are printed as
                    // text with the same flags and width. The precision is cut off because it
                    // would shorten the string: "%5.2d" becomes "%5s".
                    std::string width = directive.substr(1);
                    size_t dot = width.find('.');
                    if (dot != std::string::npos) width.resize(dot);
                    rc = formatInto(out, "%" + width + "s", std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf"));
                } else {
                    // Fractions are dropped toward zero. Values at or beyond 9.2e18 in size are
                    // set to the limits of long long, since converting a double outside that range
                    // is undefined.
                    double t = std::trunc(v);
                    long long k = t >= 9.2e18 ? std::numeric_limits<long long>::max()
                                  : t <= -9.2e18 ? std::numeric_limits<long long>::min()
                                                 : static_cast<long long>(t);
                    // c is printed as a decimal number, so 65 comes out as 65 and not as a letter.
                    rc = formatInto(out, directive + "ll" + std::string(1, conv == 'c' ? 'd' : conv), k);
                }
            } else {
                rc = formatInto(out, directive + std::string(1, conv), v);
            }
            if (rc) return formatTooLong(c, fmt);
        }
        // Leaves i on the conversion letter; the loop's own increment moves past it.
        i = j;
    }
    if (next < args.size()) return c.fail(HOST_SYNTAX_ERROR, "more arguments than the format uses");
    appendHistory(c.hs, out);
    return 0;
}

// ---- assignment ---------------------------------------------------------------

int assignment(Cmd& c) {
    // Handles "target = value" and the forms with +=, -=, *= and /= for variables, strings, whole
    // waves and single elements. The target must exist, since an assignment creates nothing. The
    // compound forms are turned into an ordinary expression tree that is then evaluated like a
    // plain value.
    std::string text;
    if (c.path(text)) return c.f.code;
    std::vector<NodeP> indices;
    while (c.sc.peek() == '[') {
        ++c.sc.pos;
        if (indices.size() == MAX_DIMENSIONS) return c.fail(HOST_SYNTAX_ERROR, "at most 4 indices");
        NodeP n = c.expression();
        if (!n) return c.f.code;
        if (!c.sc.accept(']')) return c.syntax("expected ']'");
        indices.push_back(std::move(n));
    }
    char op = 0;
    c.sc.skip();
    if (c.sc.raw() == '=' && c.sc.raw(1) != '=') {
        // At the end of the text raw() yields 0, and strchr would match that with the end of its
        // list, hence the extra test that the character is not 0.
        ++c.sc.pos;
    } else if (std::strchr("+-*/", c.sc.raw()) && c.sc.raw() && c.sc.raw(1) == '=') {
        op = c.sc.raw();
        c.sc.pos += 2;
    } else {
        // A lone name without '=' is more likely a mistyped command than a broken assignment, so
        // the message says that instead of asking for '='.
        if (indices.empty() && !text.empty() && text.find(':') == std::string::npos)
            return c.fail(HOST_UNKNOWN_NAME, "unknown command or operation '" + text + "'");
        return c.syntax("expected '='");
    }
    Path p;
    if (!parsePath(text, p) || p.folderOnly || p.parts.empty() || p.parts.back().empty())
        return c.fail(HOST_BAD_NAME, "'" + text + "' cannot be assigned");
    Folder* folder = resolveParentFolder(c.hs, p);
    if (!folder) return c.fail(HOST_NO_SUCH_FOLDER, "no data folder for '" + text + "'");
    const Folder::Entry* e = findEntry(folder, p.parts.back());
    if (!e)
        return c.fail(HOST_UNKNOWN_NAME, "unknown name '" + text + "' (declare it with Variable or String, or make a wave)");
    // Joins the old value and the new expression under the operator. For a plain '=' the old value
    // is dropped. On a mismatch of kinds, or for strings with anything but '+', it sets the error
    // and returns null, which the callers have to test.
    auto combine = [&](NodeP lhs, NodeP rhs) -> NodeP {
        if (!op) return rhs;
        Op o = op == '+' ? (lhs->isStr ? Op::Concat : Op::Add) : op == '-' ? Op::Sub : op == '*' ? Op::Mul : Op::Div;
        if (lhs->isStr != rhs->isStr || (lhs->isStr && o != Op::Concat)) {
            c.fail(HOST_WRONG_KIND, std::string("'") + op + "=' does not fit these values");
            return nullptr;
        }
        auto n = std::make_unique<Node>();
        n->op = o;
        n->isStr = lhs->isStr;
        n->kids.push_back(std::move(lhs));
        n->kids.push_back(std::move(rhs));
        return n;
    };
    if (e->kind == VAR_OBJECT || e->kind == STR_OBJECT) {
        auto* v = static_cast<Variable*>(e->object);
        if (!indices.empty()) return c.fail(HOST_WRONG_KIND, "variable '" + v->name + "' has no elements");
        NodeP rhs = c.expression();
        if (!rhs) return c.f.code;
        if (c.end()) return c.f.code;
        if (rhs->isStr != v->isString)
            return c.fail(HOST_WRONG_KIND, v->isString ? "string variable '" + v->name + "' needs a string"
                                                       : "variable '" + v->name + "' needs a number");
        // There is no old text to add to. A plain '=' is fine and clears the null mark below.
        if (op && v->isString && v->isNull) return c.fail(HOST_BAD_ARGUMENT, "string variable '" + v->name + "' is null");
        // The current value goes into the tree as a constant: with v at 3, v += 2 evaluates 3 + 2.
        // The variable is written after the evaluation has succeeded, so an error leaves it
        // unchanged.
        auto lhs = std::make_unique<Node>();
        lhs->op = v->isString ? Op::StrConst : Op::Const;
        lhs->isStr = v->isString;
        lhs->num = v->num;
        lhs->str = v->str;
        NodeP n = combine(std::move(lhs), std::move(rhs));
        if (!n) return c.f.code;
        if (v->isString) {
            std::string s;
            if (c.prefixed(evalString(c.hs, *n, s, c.f))) return c.f.code;
            v->str = s;
            v->isNull = false;
        } else {
            double x;
            if (c.prefixed(evalNumber(c.hs, *n, x, c.f))) return c.f.code;
            v->num = x;
        }
        return 0;
    }
    if (e->kind != WAVE_OBJECT) return c.fail(HOST_WRONG_KIND, "'" + text + "' is a data folder");
    Wave* w = static_cast<Wave*>(e->object);
    bool textWave = w->type == TEXT_WAVE_TYPE;
    if (indices.empty()) {
        // The wave is passed as the destination so that the expression can refer to the element
        // being assigned.
        NodeP rhs = c.expression(false, w);
        if (!rhs) return c.f.code;
        if (c.end()) return c.f.code;
        NodeP n;
        if (op) {
            auto self = std::make_unique<Node>();
            // For a whole wave the old value differs from element to element, so a constant will
            // not do. This node stands for the current element of w itself.
            self->op = Op::SelfPoint;
            self->isStr = textWave;
            self->wave = w;
            n = combine(std::move(self), std::move(rhs));
            if (!n) return c.f.code;
        } else {
            n = std::move(rhs);
        }
        return c.prefixed(assignWave(c.hs, *w, std::move(n), c.f));
    }
    double idx[MAX_DIMENSIONS];
    // The indices are evaluated and checked before the right side is parsed, so an index error is
    // the one reported when both are wrong.
    for (size_t d = 0; d < indices.size(); ++d)
        if (c.prefixed(evalNumber(c.hs, *indices[d], idx[d], c.f))) return c.f.code;
    CountInt flat;
    if (c.prefixed(elementIndex(*w, idx, static_cast<int>(indices.size()), flat, c.f))) return c.f.code;
    NodeP rhs = c.expression();
    if (!rhs) return c.f.code;
    if (c.end()) return c.f.code;
    if (rhs->isStr != textWave)
        return c.fail(HOST_WRONG_KIND, textWave ? "text wave '" + w->name + "' needs a string"
                                                : "wave '" + w->name + "' needs a number");
    // As with a variable, the old element is captured as a constant, and the new value is stored
    // once it has been evaluated.
    auto lhs = std::make_unique<Node>();
    lhs->isStr = textWave;
    if (textWave) {
        lhs->op = Op::StrConst;
        lhs->str = w->text[static_cast<size_t>(flat)];
    } else {
        lhs->op = Op::Const;
        lhs->num = readReal(*w, flat);
    }
    NodeP n = combine(std::move(lhs), std::move(rhs));
    if (!n) return c.f.code;
    if (textWave) {
        std::string s;
        if (c.prefixed(evalString(c.hs, *n, s, c.f))) return c.f.code;
        w->text[static_cast<size_t>(flat)] = s;
    } else {
        double v;
        if (c.prefixed(evalNumber(c.hs, *n, v, c.f))) return c.f.code;
        writeReal(*w, flat, v);
    }
    // Counts the change after the store, so a failed assignment does not mark the wave as
    // modified.
    ++w->modified;
    return 0;
}

using CommandFn = int (*)(Cmd&);

// An entry of the command table. name is matched without regard to case and also serves as the
// prefix of the command's error messages, in the spelling given here.
struct HostCommand {
    const char* name;
    CommandFn run;
};

// Variable and String share one implementation; these two give it the signature that the table
// needs.
int cmdVariable(Cmd& c) { return cmdDeclare(c, false); }
int cmdString(Cmd& c) { return cmdDeclare(c, true); }

const HostCommand kCommands[] = {
    {"Variable", cmdVariable},       {"String", cmdString},
    {"Make", cmdMake},               {"Duplicate", cmdDuplicate},
    {"Redimension", cmdRedimension}, {"SetScale", cmdSetScale},
    {"SetDimLabel", cmdSetDimLabel}, {"KillWaves", cmdKillWaves},
    {"NewDataFolder", cmdNewDataFolder}, {"SetDataFolder", cmdSetDataFolder},
    {"KillDataFolder", cmdKillDataFolder}, {"print", cmdPrint},
    {"printf", cmdPrintf},
};

}  // namespace

// Runs one command and returns 0 or an error code with the message in f. A blank command succeeds.
// A leading name is tried as help, then as a host command, a file command and an operation, and
// the first match wins; what is left is treated as an assignment.
int runCommand(HostState& hs, std::string_view command, Fail& f) {
    Scanner sc(command);
    if (sc.atEnd()) return 0;
    size_t start = sc.pos;
    if (isNameStart(sc.raw())) {
        std::string_view name = sc.name();
        // A name followed by ':' begins a path, so it is not looked up as a command even if it is
        // spelled like one.
        if (sc.raw() != ':') {
            if (equalNoCase(name, "help")) {
                std::string out, error;
                // Help gets the rest of the text unparsed, and its message is prefixed here
                // because no Cmd is involved.
                int rc = runHelp(hs, command.substr(sc.pos), out, error);
                if (rc) return f.set(rc, "help: " + error);
                appendHistory(hs, out);
                return 0;
            }
            for (const HostCommand& hc : kCommands) {
                if (equalNoCase(name, hc.name)) {
                    Cmd c{hs, sc, f, hc.name};
                    return hc.run(c);
                }
            }
            // The table of file commands ends with an entry whose name is null.
            for (const FileCommand* fc = fileCommands(); fc->name; ++fc)
                if (equalNoCase(name, fc->name)) return fc->run(hs, sc, f);
            // The index is keyed by lower-case names, so the name is lowered before the lookup.
            auto it = hs.operationIndex.find(lower(name));
            if (it != hs.operationIndex.end()) return callOperation(hs, *hs.operations[it->second], sc, f);
        }
        // Go back to the start of the name, because assignment() reads it again as part of a path.
        sc.pos = start;
    } else if (sc.raw() != ':' && sc.raw() != '$') {
        return f.set(HOST_SYNTAX_ERROR, "expected a command " + sc.near());
    }
    Cmd c{hs, sc, f, "assignment"};
    int rc = assignment(c);
    // A user who typed an assignment gave no command name, so the prefix that Cmd adds is taken
    // off again. 12 is the length of "assignment: " with its colon and space.
    if (rc && f.msg.rfind("assignment: ", 0) == 0) f.msg = f.msg.substr(12);
    return rc;
}

}  // namespace orvo::host
