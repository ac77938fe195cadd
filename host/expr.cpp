/*
 * Parses expression text into a tree of nodes and computes it, either to one number or string or
 * to every element of a wave. Names are resolved while parsing: variables become constants and
 * waves become pointers in the tree. assignWave folds what does not vary, then picks evaluation in
 * blocks, which may use several threads and a spare block, or a walk point by point when elements
 * must be computed in order. Errors travel in a shared Fail record: parser methods return null,
 * evaluators return a dummy value, and callers look at the code.
 */
#include "host/expr.h"
#include "host/vector_math.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace orvo::host {

namespace {

using NodeP = std::unique_ptr<Node>;

constexpr int kDimCount = MAX_DIMENSIONS;

// Elements handled per step of block evaluation. Each buffer holds this many doubles, 4 KB, and
// storeBlock writes out at most this many at a time.
constexpr int kBlock = 512;
// 65536 elements are 128 full blocks, so assignRange reads the abort flag once per 128 blocks and
// assignPoints once per 65536 points.
constexpr CountInt kAbortStride = 1 << 16;   // elements between abort checks

// ---- built-in functions ------------------------------------------------------

double fSqrt(double v) { return std::sqrt(v); }
double fExp(double v) { return std::exp(v); }
double fLn(double v) { return std::log(v); }
double fLog(double v) { return std::log10(v); }
double fSin(double v) { return std::sin(v); }
double fCos(double v) { return std::cos(v); }
double fTan(double v) { return std::tan(v); }
double fAsin(double v) { return std::asin(v); }
double fAcos(double v) { return std::acos(v); }
double fAtan(double v) { return std::atan(v); }
double fAbs(double v) { return std::fabs(v); }
// The difference of the two comparisons is 1, 0 or -1: for -3 it is 0 - 1 = -1. NaN compares false
// both times and would come out as 0, hence its own case.
double fSign(double v) { return std::isnan(v) ? v : static_cast<double>((v > 0) - (v < 0)); }
double fFloor(double v) { return std::floor(v); }
double fCeil(double v) { return std::ceil(v); }
double fRound(double v) { return std::round(v); }
double fTrunc(double v) { return std::trunc(v); }
// 2 for NaN, 1 for either infinity, 0 for a finite number.
double fNumtype(double v) { return std::isnan(v) ? 2 : (std::isinf(v) ? 1 : 0); }

using Fn1Ptr = double (*)(double);
// Indexed by the fn number in kBuiltins: "floor" carries 12, and kFn1[12] is fFloor. A new entry
// in the middle shifts the numbers after it, so this table, kBuiltins and the range
// kFirstVecFn..kLastVecFn have to change together.
const Fn1Ptr kFn1[] = {fSqrt, fExp,  fLn,   fLog,  fSin,   fCos,   fTan,   fAsin,   fAcos,
                       fAtan, fAbs,  fSign, fFloor, fCeil, fRound, fTrunc, fNumtype};
// exp .. atan have array forms in the vector math library, in VecFn order.
constexpr int kFirstVecFn = 1, kLastVecFn = 9;

// mod follows fmod: the result takes the sign of a, so mod(-7, 3) is -1, and a zero divisor gives
// NaN.
double fn2(int id, double a, double b) {
    switch (id) {
        case 0: return std::atan2(a, b);
        case 1: return std::fmod(a, b);
        default: return std::hypot(a, b);
    }
}

// Stored in the fn field of a WaveFn node. waveFn handles kSum and kMean together in its default
// branch.
enum WaveFnId { kNumpnts, kDimSize, kDimDelta, kDimOffset, kWaveType, kSum, kMean };

// Argument shapes: 'n' number, 's' string, 'w' wave (numeric), 'W' wave (any).
struct Builtin {
    const char* name;
    Op op;
    // Which function of the op's family is meant: an index into kFn1, a case of fn2, 0 for min and
    // 1 for max, or a WaveFnId.
    int fn;
    // One letter per required argument. A wave letter may stand only in first place, because a
    // node holds a single wave; call() refuses it elsewhere.
    const char* args;
    // More numbers may follow the listed arguments, so min and max need two and accept further
    // ones.
    bool variadic;
};

const Builtin kBuiltins[] = {
    {"sqrt", Op::Fn1, 0, "n", false},   {"exp", Op::Fn1, 1, "n", false},
    {"ln", Op::Fn1, 2, "n", false},     {"log", Op::Fn1, 3, "n", false},
    {"sin", Op::Fn1, 4, "n", false},    {"cos", Op::Fn1, 5, "n", false},
    {"tan", Op::Fn1, 6, "n", false},    {"asin", Op::Fn1, 7, "n", false},
    {"acos", Op::Fn1, 8, "n", false},   {"atan", Op::Fn1, 9, "n", false},
    {"abs", Op::Fn1, 10, "n", false},   {"sign", Op::Fn1, 11, "n", false},
    {"floor", Op::Fn1, 12, "n", false}, {"ceil", Op::Fn1, 13, "n", false},
    {"round", Op::Fn1, 14, "n", false}, {"trunc", Op::Fn1, 15, "n", false},
    {"numtype", Op::Fn1, 16, "n", false},
    {"atan2", Op::Fn2, 0, "nn", false}, {"mod", Op::Fn2, 1, "nn", false},
    {"hypot", Op::Fn2, 2, "nn", false},
    {"min", Op::MinMax, 0, "nn", true}, {"max", Op::MinMax, 1, "nn", true},
    {"numpnts", Op::WaveFn, kNumpnts, "W", false},
    {"DimSize", Op::WaveFn, kDimSize, "Wn", false},
    {"DimDelta", Op::WaveFn, kDimDelta, "Wn", false},
    {"DimOffset", Op::WaveFn, kDimOffset, "Wn", false},
    {"WaveType", Op::WaveFn, kWaveType, "W", false},
    {"sum", Op::WaveFn, kSum, "w", false},
    {"mean", Op::WaveFn, kMean, "w", false},
    {"num2str", Op::Num2Str, 0, "n", false},
    {"strlen", Op::Strlen, 0, "s", false},
    {"str2num", Op::Str2Num, 0, "s", false},
    {"NameOfWave", Op::NameOfWave, 0, "W", false},
    {"WaveUnits", Op::WaveUnits, 0, "Wn", false},
    {"GetDimLabel", Op::DimLabel, 0, "Wnn", false},
};

// Compares without regard to case. call() asks here before it looks at the external functions, so
// a built-in hides an external function of the same name.
const Builtin* findBuiltin(std::string_view name) {
    for (const Builtin& b : kBuiltins)
        if (equalNoCase(name, b.name)) return &b;
    return nullptr;
}

const char* const kHostCommands[] = {
    "Variable", "String", "Make", "Duplicate", "Redimension", "SetScale", "SetDimLabel",
    "KillWaves", "NewDataFolder", "SetDataFolder", "KillDataFolder", "print", "printf", "help",
};

const char* const kDimNames[] = {"rows", "columns", "layers", "chunks"};

// Gives the kind of a built-in call's node. Elem, SelfPoint and Cond can be of either kind and are
// absent here: their isStr is set where the node is made.
bool isStringOp(Op op) {
    switch (op) {
        case Op::StrConst: case Op::Concat: case Op::Num2Str: case Op::NameOfWave:
        case Op::WaveUnits: case Op::DimLabel:
            return true;
        default:
            return false;
    }
}

NodeP mk(Op op, bool isStr = false) {
    auto n = std::make_unique<Node>();
    n->op = op;
    n->isStr = isStr;
    return n;
}

NodeP constant(double v) {
    NodeP n = mk(Op::Const);
    n->num = v;
    return n;
}

const char* opText(Op op) {
    switch (op) {
        case Op::Add: return "+";
        case Op::Sub: return "-";
        case Op::Mul: return "*";
        case Op::Div: return "/";
        case Op::Pow: return "^";
        case Op::Eq: return "==";
        case Op::Ne: return "!=";
        case Op::Lt: return "<";
        case Op::Le: return "<=";
        case Op::Gt: return ">";
        case Op::Ge: return ">=";
        case Op::And: return "&&";
        case Op::Or: return "||";
        default: return "?";
    }
}

// ---- parser ------------------------------------------------------------------

// Limits that keep recursion on the stack: nesting of the text, and the
// height of the tree evaluation walks.
constexpr int kMaxNesting = 256;
// The longest string an expression may make (64 MiB).
constexpr size_t kMaxStringBytes = size_t(1) << 26;
// Operator chains are parsed in loops, so a + b + c + ... does not nest in the text, yet each
// operator makes the tree one level taller. num() and fold() recurse over that height, which is
// why it needs a limit besides kMaxNesting.
constexpr int kMaxHeight = 4000;

// Recursive descent with one method per precedence level, from ternary(), the loosest, through
// logicOr, logicAnd, compare, additive, multiplicative and unary to power() and primary(). A
// method returns a finished subtree, or null once fail() has recorded the error. Null passes
// straight up and ends the parse, so nothing reads depth or nesting after an early return.
struct Parser {
    Scanner& sc;
    const ExprEnv& env;
    Fail& f;
    // Counts the parentheses, index brackets and middle parts of ?: that enclose the scanner. With
    // env.stopAtSlash set, a '/' at depth 0 is left for the caller: 4/2 stops after the 4, while
    // (4/2) gives 2.
    int depth = 0;
    // Current recursion through unary() and ternary(), checked against kMaxNesting.
    int nesting = 0;

    // Sets a node's height from its kids; a tree too tall is refused.
    NodeP grown(NodeP n) {
        if (!n) return n;
        int h = 0;
        for (const NodeP& k : n->kids) h = std::max(h, k->height);
        n->height = h + 1;
        if (n->height > kMaxHeight) return fail(HOST_SYNTAX_ERROR, "expression too long or nested too deeply");
        return n;
    }

    // Returns null so that a method can record the error and leave in one statement.
    NodeP fail(int code, const std::string& msg) {
        f.set(code, msg);
        return nullptr;
    }
    NodeP syntax(const std::string& what) { return fail(HOST_SYNTAX_ERROR, what + " " + sc.near()); }

    // Joins two operands after checking their kinds. Two strings turn + into Concat, == into StrEq
    // and != into StrNe, so "a" + "b" is "ab"; other operators on strings and a string mixed with
    // a number are refused. A null operand means that its own parser has already recorded the
    // error.
    NodeP binary(Op op, NodeP a, NodeP b) {
        if (!a || !b) return nullptr;
        if (a->isStr || b->isStr) {
            if (a->isStr && b->isStr) {
                if (op == Op::Add) op = Op::Concat;
                else if (op == Op::Eq) op = Op::StrEq;
                else if (op == Op::Ne) op = Op::StrNe;
                else return fail(HOST_WRONG_KIND, std::string("operator ") + opText(op) + " does not take strings");
            } else {
                return fail(HOST_WRONG_KIND, std::string("operator ") + opText(op) + " mixes a string and a number");
            }
        }
        // Concat alone yields a string; StrEq and StrNe compare strings but give the number 1 or
        // 0.
        NodeP n = mk(op, op == Op::Concat);
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return grown(std::move(n));
    }

    NodeP expr() { return ternary(); }

    // Groups from the right, because the last branch is parsed by ternary() again: a ? b : c ? d :
    // e means a ? b : (c ? d : e). Both branches must be of one kind, since the node's isStr is
    // fixed before the condition has a value.
    NodeP ternary() {
        NodeP c = logicOr();
        if (!c) return nullptr;
        if (!sc.accept('?')) return c;
        if (c->isStr) return fail(HOST_WRONG_KIND, "the condition of ?: must be a number");
        // Both branches recurse here without passing through unary(): they
        // count towards the nesting limit themselves, or a long chain of
        // conditionals would exhaust the stack.
        if (++nesting > kMaxNesting) return fail(HOST_SYNTAX_ERROR, "expression nested too deeply");
        ++depth;    // ':' and '/' inside a conditional belong to it
        NodeP a = ternary();
        --depth;
        if (!a) return nullptr;
        if (!sc.accept(':')) return syntax("expected ':' of ?:");
        NodeP b = ternary();
        --nesting;
        if (!b) return nullptr;
        if (a->isStr != b->isStr) return fail(HOST_WRONG_KIND, "the branches of ?: must both be numbers or strings");
        NodeP n = mk(Op::Cond, a->isStr);
        n->kids.push_back(std::move(c));
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return grown(std::move(n));
    }

    // Looser than &&, so a || b && c becomes a || (b && c).
    NodeP logicOr() {
        NodeP a = logicAnd();
        while (a && sc.acceptOp("||")) a = binary(Op::Or, std::move(a), logicAnd());
        return a;
    }

    NodeP logicAnd() {
        NodeP a = compare();
        while (a && sc.acceptOp("&&")) a = binary(Op::And, std::move(a), compare());
        return a;
    }

    // The six comparisons share one level and group from the left: 3 > 2 > 1 is (3 > 2) > 1, that
    // is 1 > 1, which gives 0.
    NodeP compare() {
        NodeP a = additive();
        while (a) {
            Op op;
            // The two-character operators are tried before < and >, so that <= is not split into <
            // and a stray =.
            if (sc.acceptOp("==")) op = Op::Eq;
            else if (sc.acceptOp("!=")) op = Op::Ne;
            else if (sc.acceptOp("<=")) op = Op::Le;
            else if (sc.acceptOp(">=")) op = Op::Ge;
            else if (sc.acceptOp("<")) op = Op::Lt;
            else if (sc.acceptOp(">")) op = Op::Gt;
            else break;
            a = binary(op, std::move(a), additive());
        }
        return a;
    }

    NodeP additive() {
        NodeP a = multiplicative();
        while (a) {
            char c = sc.peek();
            // A sign directly before = is not consumed: += and -= end the expression and stay for
            // the caller to read.
            if (c == '+' && sc.raw(1) != '=') {
                ++sc.pos;
                a = binary(Op::Add, std::move(a), multiplicative());
            } else if (c == '-' && sc.raw(1) != '=') {
                ++sc.pos;
                a = binary(Op::Sub, std::move(a), multiplicative());
            } else {
                break;
            }
        }
        return a;
    }

    NodeP multiplicative() {
        NodeP a = unary();
        while (a) {
            char c = sc.peek();
            if (c == '*' && sc.raw(1) != '=') {
                ++sc.pos;
                a = binary(Op::Mul, std::move(a), unary());
            } else if (c == '/' && sc.raw(1) != '=' && !(env.stopAtSlash && depth == 0)) {
                ++sc.pos;
                a = binary(Op::Div, std::move(a), unary());
            } else {
                break;
            }
        }
        return a;
    }

    // Each operand passes through here, including those inside parentheses, indices and call
    // arguments, so counting in this one place bounds the recursion of all of them.
    NodeP unary() {
        if (++nesting > kMaxNesting) return fail(HOST_SYNTAX_ERROR, "expression nested too deeply");
        NodeP n = unaryBody();
        --nesting;
        return n;
    }

    NodeP unaryBody() {
        char c = sc.peek();
        if (c == '-') {
            ++sc.pos;
            NodeP a = unary();
            if (!a) return nullptr;
            if (a->isStr) return fail(HOST_WRONG_KIND, "unary '-' does not take a string");
            NodeP n = mk(Op::Neg);
            n->kids.push_back(std::move(a));
            return grown(std::move(n));
        }
        // A leading plus makes no node and, unlike minus, lets a string through.
        if (c == '+') {
            ++sc.pos;
            return unary();
        }
        if (c == '!' && sc.raw(1) != '=') {
            ++sc.pos;
            NodeP a = unary();
            if (!a) return nullptr;
            if (a->isStr) return fail(HOST_WRONG_KIND, "'!' does not take a string");
            NodeP n = mk(Op::Not);
            n->kids.push_back(std::move(a));
            return grown(std::move(n));
        }
        return power();
    }

    // The exponent is read by unary(), which makes ^ group from the right and lets it carry a
    // sign: 2^3^2 is 2^9 = 512, and 2^-1 is 0.5. The base comes from primary(), below the unary
    // minus, so -2^2 is -(2^2) = -4.
    NodeP power() {
        NodeP a = primary();
        if (a && sc.accept('^')) return binary(Op::Pow, std::move(a), unary());
        return a;
    }

    // Finds the end of the number itself and gives the library just that text. Accepted forms
    // include 3., .5, 1.5e3 and 0x1F, which is 31.
    NodeP number() {
        size_t start = sc.pos;
        std::string_view s = sc.s;
        size_t i = start;
        double v;
        if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            i += 2;
            size_t d0 = i;
            while (i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i == d0) return syntax("expected hexadecimal digits");
            // strtoull stops at its largest value on overflow, so anything longer than 16
            // significant digits becomes 2^64; above 2^53 the conversion to double may round.
            v = static_cast<double>(std::strtoull(std::string(s.substr(d0, i - d0)).c_str(), nullptr, 16));
        } else {
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            if (i < s.size() && s[i] == '.') {
                ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                // An exponent is taken only if a digit follows the e or its sign. In 2e+ the scan
                // stops at the e, which the name-character test below then rejects.
                size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
                }
            }
            v = std::strtod(std::string(s.substr(start, i - start)).c_str(), nullptr);
        }
        // A letter attached to the digits, as in 3abc, is an error and not a number followed by a
        // name. The position goes back first, so the message refers to the start of the number.
        if (i < s.size() && isNameChar(s[i])) {
            sc.pos = start;
            return syntax("malformed number");
        }
        sc.pos = i;
        return constant(v);
    }

    // Copies the text up to the closing quote. The five known escapes are translated; any other
    // keeps its backslash, so \q stays two characters. Reaching the end of the text first is an
    // error, also when the last quote was an escaped one.
    NodeP stringLiteral() {
        ++sc.pos;  // opening quote
        std::string out;
        while (sc.pos < sc.s.size() && sc.s[sc.pos] != '"') {
            char c = sc.s[sc.pos++];
            if (c == '\\' && sc.pos < sc.s.size()) {
                char e = sc.s[sc.pos++];
                switch (e) {
                    case 'r': out += '\r'; break;
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    default: out += '\\'; out += e; break;
                }
            } else {
                out += c;
            }
        }
        if (sc.pos >= sc.s.size()) return fail(HOST_SYNTAX_ERROR, "unterminated string");
        ++sc.pos;
        NodeP n = mk(Op::StrConst, true);
        n->str = std::move(out);
        return n;
    }

    // The value of $strexpr: a literal, a string variable or a parenthesised expression.
    bool dollarText(std::string& text) {
        // The string is computed during parsing, so the name it yields is fixed before the
        // finished expression is evaluated.
        ++sc.pos;   // '$'
        NodeP n;
        if (sc.raw() == '"') {
            n = stringLiteral();
        } else if (sc.raw() == '(') {
            ++sc.pos;
            ++depth;
            n = expr();
            --depth;
            if (n && !sc.accept(')')) n = syntax("expected ')'");
        } else {
            std::string name;
            if (!pathRun(name, true)) return false;
            // The false argument makes $pi or $p refer to a string variable of that name, not to
            // the constant or the row index.
            n = reference(name, false);
        }
        if (!n) return false;
        if (!n->isStr) {
            fail(HOST_WRONG_KIND, "$ must be followed by a string");
            return false;
        }
        return evalString(*env.hs, *n, text, f) == 0;
    }

    // Reads a name or path run at the scanner (no spaces inside).
    bool pathRun(std::string& text, bool expressionContext) {
        sc.skip();
        size_t start = sc.pos;
        const std::string_view s = sc.s;
        auto run = [&](size_t i) {
            while (i < s.size() && (isNameChar(s[i]) || s[i] == ':')) ++i;
            return i;
        };
        size_t end;
        if (sc.raw() == ':') {
            end = run(start);
        } else if (isNameStart(sc.raw())) {
            size_t i = start;
            while (i < s.size() && isNameChar(s[i])) ++i;
            bool root = i - start == 4 && equalNoCase(s.substr(start, 4), "root");
            // In an expression a colon may belong to ?:, so c ? $a:b must stop after the a; there
            // only root followed by a colon goes on as a path. Outside expressions a run such as
            // df:w is read whole.
            end = (!expressionContext || (root && i < s.size() && s[i] == ':')) ? run(i) : i;
        } else {
            f.set(HOST_SYNTAX_ERROR, "expected a name " + sc.near());
            return false;
        }
        text = std::string(s.substr(start, end - start));
        sc.pos = end;
        return true;
    }

    bool pathText(std::string& text, bool expressionContext) {
        sc.skip();
        if (sc.raw() == '$') return dollarText(text);
        return pathRun(text, expressionContext);
    }

    // Looks the wave up at once. The tree keeps the bare pointer, so the wave has to outlive the
    // tree.
    Wave* waveArg(const char* fn) {
        std::string text;
        if (!pathText(text, false)) return nullptr;
        Wave* w = resolveWavePath(*env.hs, text);
        if (!w) f.set(NOWAV, std::string(fn) + ": '" + text + "' is not a wave");
        return w;
    }

    // With indices the value is one element, as in w[3] or w[1][2]. Without them, inside an
    // assignment, the wave is read at the element being assigned: the destination becomes
    // SelfPoint, and another 2-D wave becomes w[p][q]. Anywhere else a bare wave has no single
    // value and is refused.
    NodeP waveReference(Wave* w) {
        bool text = w->type == TEXT_WAVE_TYPE;
        if (sc.peek() == '[') {
            NodeP n = mk(Op::Elem, text);
            n->wave = w;
            while (sc.accept('[')) {
                if (n->kids.size() == MAX_DIMENSIONS)
                    return fail(HOST_SYNTAX_ERROR, "wave '" + w->name + "' has at most 4 indices");
                ++depth;
                NodeP i = expr();
                --depth;
                if (!i) return nullptr;
                if (i->isStr) return fail(HOST_WRONG_KIND, "an index of '" + w->name + "' is a string");
                if (!sc.accept(']')) return syntax("expected ']'");
                n->kids.push_back(std::move(i));
            }
            return grown(std::move(n));
        }
        if (env.dest) {
            if (w == env.dest) {
                NodeP n = mk(Op::SelfPoint, text);
                n->wave = w;
                return n;
            }
            NodeP n = mk(Op::Elem, text);
            n->wave = w;
            int nd = dimensionCount(*w);
            // Relies on P, Q, R and S being consecutive in Op: dimension 0 gets P, dimension 1
            // gets Q.
            for (int d = 0; d < nd; ++d) n->kids.push_back(mk(static_cast<Op>(static_cast<int>(Op::P) + d)));
            return n;
        }
        return fail(HOST_WRONG_KIND, "wave '" + w->name + "' used where a value is expected (write " + w->name + "[i])");
    }

    // Turns a name into a node. The order of the tests decides what hides what: constants first,
    // then the point letters during an assignment, then objects in the data folders. Paths and
    // results of $ come with plain false and go straight to the folders.
    NodeP reference(const std::string& text, bool plain) {
        if (plain) {
            if (equalNoCase(text, "pi")) return constant(M_PI);
            if (equalNoCase(text, "inf")) return constant(std::numeric_limits<double>::infinity());
            if (equalNoCase(text, "nan")) return constant(std::numeric_limits<double>::quiet_NaN());
            if (env.dest && text.size() == 1) {
                static const char kPoint[] = "pqrsxyzt";
                // Setting bit 0x20 makes the letter lower case. Y is found at position 5, and
                // Op::P + 5 has to be Op::Y, so this list must keep the order of the enumerators.
                const char* at = std::strchr(kPoint, text[0] | 0x20);
                if (at) return mk(static_cast<Op>(static_cast<int>(Op::P) + (at - kPoint)));
            }
        }
        Path p;
        if (!parsePath(text, p)) return fail(HOST_BAD_NAME, "'" + text + "' is not a valid name or path");
        if (p.folderOnly || p.parts.empty() || p.parts.back().empty())
            return fail(HOST_WRONG_KIND, "'" + text + "' is a data folder, not a value");
        Folder* folder = resolveParentFolder(*env.hs, p);
        if (!folder) return fail(HOST_NO_SUCH_FOLDER, "no data folder for '" + text + "'");
        const Folder::Entry* e = findEntry(folder, p.parts.back());
        if (!e) return fail(HOST_UNKNOWN_NAME, "unknown name '" + text + "'");
        switch (e->kind) {
            // The value is copied into the tree, so an expression already parsed does not follow
            // later changes of the variable.
            case VAR_OBJECT: return constant(static_cast<Variable*>(e->object)->num);
            case STR_OBJECT: {
                auto* v = static_cast<Variable*>(e->object);
                if (v->isNull) return fail(HOST_BAD_ARGUMENT, "string variable '" + v->name + "' is null");
                NodeP n = mk(Op::StrConst, true);
                n->str = v->str;
                return n;
            }
            case WAVE_OBJECT: return waveReference(static_cast<Wave*>(e->object));
            default: return fail(HOST_WRONG_KIND, "'" + text + "' is a data folder, not a value");
        }
    }

    // Parses the arguments and builds the node. Numbers and strings become kids in order, while a
    // wave goes into the wave field and takes no kid, so in DimSize(w, 1) the 1 is kids[0].
    // Arguments of a built-in are checked one by one against its letters; those of an external
    // function must all be numbers, and their count is compared at the end.
    NodeP call(std::string_view name) {
        const Builtin* b = findBuiltin(name);
        sc.accept('(');
        ++depth;
        NodeP n;
        if (b) {
            n = mk(b->op, isStringOp(b->op));
            n->fn = b->fn;
            size_t nargs = std::strlen(b->args);
            size_t k = 0;
            if (sc.peek() != ')') {
                do {
                    // Past the listed letters a variadic function expects more numbers: in min(1,
                    // 2, 3) the third is checked as 'n'. A shape of 0 means one argument too many.
                    char shape = k < nargs ? b->args[k] : (b->variadic ? 'n' : 0);
                    if (!shape) {
                        --depth;
                        return fail(HOST_SYNTAX_ERROR, std::string(b->name) + " takes " + std::to_string(nargs) +
                                                           " argument" + (nargs == 1 ? "" : "s"));
                    }
                    if (shape == 'w' || shape == 'W') {
                        if (k != 0) return fail(HOST_SYNTAX_ERROR, "internal: wave argument not first");
                        Wave* w = waveArg(b->name);
                        if (!w) return nullptr;
                        if (shape == 'w' && w->type == TEXT_WAVE_TYPE)
                            return fail(HOST_WRONG_WAVE_TYPE, std::string(b->name) + " needs a numeric wave");
                        n->wave = w;
                    } else {
                        NodeP a = expr();
                        if (!a) return nullptr;
                        if (a->isStr != (shape == 's'))
                            return fail(HOST_WRONG_KIND, std::string(b->name) + ": argument " + std::to_string(k + 1) +
                                                             (shape == 's' ? " must be a string" : " must be a number"));
                        n->kids.push_back(std::move(a));
                    }
                    ++k;
                } while (sc.accept(','));
            }
            if (k < nargs)
                return fail(HOST_SYNTAX_ERROR, std::string(b->name) + " takes " + std::to_string(nargs) + " argument" +
                                                   (nargs == 1 ? "" : "s") + (b->variadic ? " or more" : ""));
        } else {
            // The index is keyed by lower-case names, which makes the lookup ignore case. The node
            // stores the position in functions, which callExternal receives later.
            auto it = env.hs->functionIndex.find(lower(name));
            if (it == env.hs->functionIndex.end()) {
                --depth;
                return fail(HOST_UNKNOWN_NAME, "unknown function '" + std::string(name) + "'");
            }
            const ExternalFunction& ef = env.hs->functions[it->second];
            n = mk(Op::Ext);
            n->fn = static_cast<int>(it->second);
            if (sc.peek() != ')') {
                do {
                    NodeP a = expr();
                    if (!a) return nullptr;
                    if (a->isStr) return fail(HOST_WRONG_KIND, ef.name + " takes numbers only");
                    n->kids.push_back(std::move(a));
                } while (sc.accept(','));
            }
            if (static_cast<int>(n->kids.size()) != ef.numArgs)
                return fail(HOST_SYNTAX_ERROR, ef.name + " takes " + std::to_string(ef.numArgs) + " argument" +
                                                   (ef.numArgs == 1 ? "" : "s"));
        }
        --depth;
        if (!sc.accept(')')) return syntax("expected ')' after the arguments of " + std::string(name));
        return grown(std::move(n));
    }

    NodeP primary() {
        char c = sc.peek();
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && std::isdigit(static_cast<unsigned char>(sc.raw(1)))))
            return number();
        if (c == '"') return stringLiteral();
        if (c == '(') {
            ++sc.pos;
            ++depth;
            NodeP n = expr();
            --depth;
            if (n && !sc.accept(')')) return syntax("expected ')'");
            return n;
        }
        if (c == '$') {
            std::string text;
            if (!dollarText(text)) return nullptr;
            return reference(text, false);
        }
        if (c == ':') {
            std::string text;
            if (!pathRun(text, true)) return nullptr;
            return reference(text, false);
        }
        if (isNameStart(c)) {
            size_t start = sc.pos;
            std::string_view name = sc.name();
            // Here the name begins a path, so the scanner goes back and reads it again together
            // with its colons. Without the colon, root is an ordinary name.
            if (equalNoCase(name, "root") && sc.raw() == ':') {
                sc.pos = start;
                std::string text;
                if (!pathRun(text, true)) return nullptr;
                return reference(text, false);
            }
            if (sc.peek() == '(') return call(name);
            return reference(std::string(name), true);
        }
        if (c == 0) return fail(HOST_SYNTAX_ERROR, "expected a value at the end of the command");
        return syntax("expected a value");
    }
};

// ---- evaluation, one value at a time ---------------------------------------------

struct Eval {
    HostState& hs;
    Fail& f;
    // Stays null outside an assignment; SelfPoint reads the current element through it.
    const Wave* dest = nullptr;
    CountInt idx[MAX_DIMENSIONS] = {0, 0, 0, 0};
    // Offset plus delta times index for each dimension. assignPoints sets these together with idx
    // and flat for each element, and the three have to describe the same one.
    double xs[MAX_DIMENSIONS] = {0, 0, 0, 0};
    CountInt flat = 0;
};

double nan() { return std::numeric_limits<double>::quiet_NaN(); }

double num(const Node& n, Eval& e);
std::string str(const Node& n, Eval& e);

// NaN differs from 0 and so counts as true: !NaN is 0, and NaN ? a : b takes a.
bool truth(double v) { return v != 0; }

double waveFn(const Node& n, Eval& e) {
    const Wave& w = *n.wave;
    auto dim = [&]() -> int {
        double d = num(*n.kids[0], e);
        // Written as a negation so that NaN is caught too. A fraction is cut off, so 1.9 asks for
        // dimension 1. Outside 0..3 the three dimension functions answer NaN instead of raising an
        // error.
        if (!(d >= 0 && d < kDimCount)) return -1;
        return static_cast<int>(d);
    };
    switch (n.fn) {
        case kNumpnts: return static_cast<double>(pointCount(w));
        case kDimSize: { int d = dim(); return d < 0 ? nan() : static_cast<double>(w.dims[d]); }
        case kDimDelta: { int d = dim(); return d < 0 ? nan() : w.delta[d]; }
        case kDimOffset: { int d = dim(); return d < 0 ? nan() : w.offset[d]; }
        case kWaveType: return w.type;
        default: {
            CountInt np = pointCount(w);
            double s = 0;
            for (CountInt i = 0; i < np; ++i) s += readReal(w, i);
            // An empty wave has the sum 0 but no mean, hence NaN. A single NaN element makes
            // either result NaN.
            if (n.fn == kMean) return np ? s / static_cast<double>(np) : nan();
            return s;
        }
    }
}

bool elemFlat(const Node& n, Eval& e, CountInt& flat) {
    double idx[MAX_DIMENSIONS];
    int count = static_cast<int>(n.kids.size());
    for (int d = 0; d < count; ++d) idx[d] = num(*n.kids[d], e);
    // A failed index has come back as NaN. Leaving here avoids adding a range error for that NaN
    // to the error that caused it.
    if (e.f.code) return false;
    return elementIndex(*n.wave, idx, count, flat, e.f) == 0;
}

// Evaluates a numeric tree for one element by recursion. After an error the returned number means
// nothing and the reason is in e.f, so callers test the code and not the value.
double num(const Node& n, Eval& e) {
    switch (n.op) {
        case Op::Const: return n.num;
        case Op::P: case Op::Q: case Op::R: case Op::S:
            return static_cast<double>(e.idx[static_cast<int>(n.op) - static_cast<int>(Op::P)]);
        case Op::X: case Op::Y: case Op::Z: case Op::T:
            return e.xs[static_cast<int>(n.op) - static_cast<int>(Op::X)];
        case Op::SelfPoint: return readReal(*e.dest, e.flat);
        case Op::Neg: return -num(*n.kids[0], e);
        case Op::Not: return truth(num(*n.kids[0], e)) ? 0 : 1;
        case Op::Add: return num(*n.kids[0], e) + num(*n.kids[1], e);
        case Op::Sub: return num(*n.kids[0], e) - num(*n.kids[1], e);
        case Op::Mul: return num(*n.kids[0], e) * num(*n.kids[1], e);
        case Op::Div: return num(*n.kids[0], e) / num(*n.kids[1], e);
        case Op::Pow: return std::pow(num(*n.kids[0], e), num(*n.kids[1], e));
        case Op::Eq: return num(*n.kids[0], e) == num(*n.kids[1], e);
        case Op::Ne: return num(*n.kids[0], e) != num(*n.kids[1], e);
        case Op::Lt: return num(*n.kids[0], e) < num(*n.kids[1], e);
        case Op::Le: return num(*n.kids[0], e) <= num(*n.kids[1], e);
        case Op::Gt: return num(*n.kids[0], e) > num(*n.kids[1], e);
        case Op::Ge: return num(*n.kids[0], e) >= num(*n.kids[1], e);
        // The right side is evaluated only when the left leaves the result open, so p > 0 &&
        // src[p-1] > 2 does not look up src[-1] at p = 0. blockSafe keeps such trees away from
        // evalBlock, which computes both sides.
        case Op::And: return truth(num(*n.kids[0], e)) && truth(num(*n.kids[1], e));
        case Op::Or: return truth(num(*n.kids[0], e)) || truth(num(*n.kids[1], e));
        case Op::Cond: return truth(num(*n.kids[0], e)) ? num(*n.kids[1], e) : num(*n.kids[2], e);
        case Op::Fn1: return kFn1[n.fn](num(*n.kids[0], e));
        case Op::Fn2: return fn2(n.fn, num(*n.kids[0], e), num(*n.kids[1], e));
        case Op::MinMax: {
            double r = num(*n.kids[0], e);
            for (size_t k = 1; k < n.kids.size(); ++k) {
                double v = num(*n.kids[k], e);
                // NaN in any argument decides the result: once r is NaN, the second test keeps it
                // so through the remaining arguments.
                if (std::isnan(v) || std::isnan(r)) r = nan();
                else if (n.fn == 0 ? v < r : v > r) r = v;
            }
            return r;
        }
        case Op::Elem: {
            CountInt flat;
            if (!elemFlat(n, e, flat)) return nan();
            return readReal(*n.wave, flat);
        }
        case Op::WaveFn: return waveFn(n, e);
        case Op::Ext: {
            double args[64];
            int na = static_cast<int>(n.kids.size());
            if (na > 64) {
                e.f.set(HOST_BAD_ARGUMENT, "too many arguments");
                return nan();
            }
            for (int k = 0; k < na; ++k) args[k] = num(*n.kids[k], e);
            // An argument that failed holds no usable value, so the external function is not
            // called at all.
            if (e.f.code) return nan();
            double result = nan();
            std::string err;
            if (int rc = callExternal(e.hs, static_cast<size_t>(n.fn), args, na, &result, err)) {
                e.f.set(rc, err);
                return nan();
            }
            return result;
        }
        case Op::StrEq: return str(*n.kids[0], e) == str(*n.kids[1], e);
        case Op::StrNe: return str(*n.kids[0], e) != str(*n.kids[1], e);
        case Op::Strlen: return static_cast<double>(str(*n.kids[0], e).size());
        case Op::Str2Num: {
            std::string s = str(*n.kids[0], e);
            char* end = nullptr;
            double v = std::strtod(s.c_str(), &end);
            // strtod reads a leading number, so "12 Hz" gives 12. Text that does not begin with
            // one leaves end at the start and gives NaN.
            return end == s.c_str() ? nan() : v;
        }
        default:
            e.f.set(HOST_WRONG_KIND, "a string used where a number is expected");
            return nan();
    }
}

// The counterpart of num() for string trees. A failure returns an empty string with the reason in
// e.f, and an empty string alone is a valid result, so the code has to be tested here too.
std::string str(const Node& n, Eval& e) {
    switch (n.op) {
        case Op::StrConst: return n.str;
        case Op::Concat: {
            std::string a = str(*n.kids[0], e);
            const std::string b = str(*n.kids[1], e);
            // A string doubled line after line would otherwise grow until the
            // process runs out of memory.
            if (a.size() + b.size() > kMaxStringBytes) {
                e.f.set(NOMEM, "a string of " + std::to_string(a.size() + b.size()) + " bytes is longer than the " +
                                   std::to_string(kMaxStringBytes) + " a string may hold");
                return {};
            }
            return a += b;
        }
        case Op::Cond: return truth(num(*n.kids[0], e)) ? str(*n.kids[1], e) : str(*n.kids[2], e);
        case Op::Num2Str: return formatNumber(num(*n.kids[0], e));
        case Op::NameOfWave: return n.wave->name;
        case Op::SelfPoint: return e.dest->text[static_cast<size_t>(e.flat)];
        case Op::Elem: {
            CountInt flat;
            if (!elemFlat(n, e, flat)) return {};
            return n.wave->text[static_cast<size_t>(flat)];
        }
        case Op::WaveUnits: {
            double d = num(*n.kids[0], e);
            // -1 asks for the units of the data values, 0 to 3 for those of a dimension.
            if (d == -1) return n.wave->dataUnits;
            if (d >= 0 && d < kDimCount) return n.wave->units[static_cast<int>(d)];
            e.f.set(HOST_INDEX_OUT_OF_RANGE, "WaveUnits: dimension " + formatNumber(d) + " is not -1..3");
            return {};
        }
        case Op::DimLabel: {
            double d = num(*n.kids[0], e), i = num(*n.kids[1], e);
            if (!(d >= 0 && d < kDimCount)) {
                e.f.set(HOST_INDEX_OUT_OF_RANGE, "GetDimLabel: dimension " + formatNumber(d) + " is not 0..3");
                return {};
            }
            int dd = static_cast<int>(d);
            // -1 asks for the label of the dimension as a whole instead of one element's.
            if (i == -1) return n.wave->dimLabel[dd];
            if (!(i >= 0 && i < static_cast<double>(n.wave->dims[dd]))) {
                e.f.set(HOST_INDEX_OUT_OF_RANGE, "GetDimLabel: element " + formatNumber(i) + " is out of range for '" +
                                                     n.wave->name + "'");
                return {};
            }
            size_t k = static_cast<size_t>(i);
            const auto& labels = n.wave->labels[dd];
            // The list may be shorter than the dimension; an element beyond its end has an empty
            // label, which is no error.
            return k < labels.size() ? labels[k] : std::string();
        }
        default:
            e.f.set(HOST_WRONG_KIND, "a number used where a string is expected");
            return {};
    }
}

// ---- compiling a whole-wave assignment ---------------------------------------------

bool dependsOnElement(const Node& n, const Wave* dest) {
    // Tells fold() which subtrees may have a different value at another element of the assignment.
    switch (n.op) {
        case Op::P: case Op::Q: case Op::R: case Op::S:
        case Op::X: case Op::Y: case Op::Z: case Op::T:
        case Op::SelfPoint:
            return true;
        default: break;
    }
    // Even a fixed element or a sum of the destination counts. The walk point by point changes the
    // destination while it runs, so such a value must not be computed beforehand.
    if (n.wave && n.wave == dest) return true;
    for (const NodeP& k : n.kids)
        if (dependsOnElement(*k, dest)) return true;
    return false;
}

// Folds every subtree that does not depend on the element; a subtree that
// fails (an index out of range inside an untaken branch) stays as it is.
void fold(NodeP& n, HostState& hs, const Wave* dest) {
    // Children come first, so constant parts inside a varying expression are replaced as well: in
    // p * sqrt(4 + 5) the sum becomes 9 and the root 3, which leaves p * 3.
    for (NodeP& k : n->kids) fold(k, hs, dest);
    if (n->op == Op::Const || n->op == Op::StrConst || dependsOnElement(*n, dest)) return;
    // A Fail of its own lets a failed trial be forgotten. The subtree left in place raises the
    // error again if evaluation really reaches it.
    Fail f;
    Eval e{hs, f};
    if (n->isStr) {
        std::string s = str(*n, e);
        if (f.code) return;
        NodeP c = mk(Op::StrConst, true);
        c->str = std::move(s);
        n = std::move(c);
    } else {
        // An external function with constant arguments is folded like any other subtree; when the
        // call succeeds, it runs once for the whole wave and not once per element.
        double v = num(*n, e);
        if (f.code) return;
        n = constant(v);
    }
}

// Tells whether evalBlock may take the tree. That evaluator computes both branches of ?: and both
// sides of && and || for all elements of a block, so lazy marks the parts num() might have
// skipped. Reads of other elements of the destination are refused too, since their values depend
// on the order of the assignment.
bool blockSafe(const Node& n, const Wave* dest, bool lazy) {
    if (n.isStr) return false;
    switch (n.op) {
        // Keeps the calls on one thread and in element order, as assignPoints makes them.
        case Op::Ext: return false;
        case Op::Elem:
            // With a src of 3 points, p < 3 ? src[p] : 0 would look up src[3] in a longer
            // destination, so lookups in a lazy part are refused. And p == 0 ? 1 : w[p-1] * 2
            // assigned to w must see the elements already stored to give 1, 2, 4, 8.
            if (n.wave == dest || lazy) return false;
            break;
        case Op::WaveFn:
            if (n.wave == dest) return false;
            break;
        case Op::StrEq: case Op::StrNe: case Op::Strlen: case Op::Str2Num:
            return false;
        case Op::Cond:
            return blockSafe(*n.kids[0], dest, lazy) && blockSafe(*n.kids[1], dest, true) &&
                   blockSafe(*n.kids[2], dest, true);
        case Op::And: case Op::Or:
            return blockSafe(*n.kids[0], dest, lazy) && blockSafe(*n.kids[1], dest, true);
        default: break;
    }
    for (const NodeP& k : n.kids)
        if (!blockSafe(*k, dest, lazy)) return false;
    return true;
}

// ---- evaluation, a block of elements at a time ---------------------------------------

struct Vec {
    // Points into a node's buffer, an index array or a constant inside the tree, and owns nothing.
    const double* v;
    // When true, only v[0] may be read, and it stands for all elements of the block.
    bool scalar;
};

// Working memory for one thread. The threads share the tree and only read it; the buffers its
// nodes refer to by number lie in mem, so each thread needs a Block of its own.
struct Block {
    HostState& hs;
    Fail& f;
    Wave& dest;
    // Must not be resized once idx and xs are set, because they point into it.
    std::vector<double> mem{};
    int n = 0;                  // elements in this block
    CountInt k0 = 0;            // flat index of its first element
    bool useIdx[MAX_DIMENSIONS] = {false, false, false, false};
    bool useX[MAX_DIMENSIONS] = {false, false, false, false};
    double* idx[MAX_DIMENSIONS] = {};
    double* xs[MAX_DIMENSIONS] = {};
    double* buf(int i) { return mem.data() + static_cast<size_t>(i) * kBlock; }
};

// Numbers the buffers from the root downwards and notes which index arrays the tree uses. Each
// node except a constant gets its own, so the first operand stays intact while the second is
// computed. In 3 * p + 1 the sum gets 0, the product 1 and p 2.
void assignBuffers(Node& n, int& next, Block& b) {
    int d = static_cast<int>(n.op) - static_cast<int>(Op::P);
    if (d >= 0 && d < 4) b.useIdx[d] = true;
    int x = static_cast<int>(n.op) - static_cast<int>(Op::X);
    // assignRange derives the scaled value from the index, so a tree that uses only x still needs
    // the row indices filled.
    if (x >= 0 && x < 4) b.useIdx[x] = b.useX[x] = true;
    if (n.op != Op::Const) n.buf = next++;
    for (NodeP& k : n.kids) assignBuffers(*k, next, b);
}

// Combines two operands element by element. If both are scalar the result is scalar as well, so a
// constant part costs one operation per block.
template <class F>
Vec binaryBlock(Vec a, Vec c, double* out, int n, F op) {
    if (a.scalar && c.scalar) {
        out[0] = op(a.v[0], c.v[0]);
        return {out, true};
    }
    if (a.scalar) {
        // Copied before the loop because the operand may lie in out itself: in min(1, 2, p) the
        // first step leaves 1 in out[0], and the second overwrites that place while it still needs
        // the 1.
        double av = a.v[0];
        for (int i = 0; i < n; ++i) out[i] = op(av, c.v[i]);
    } else if (c.scalar) {
        double cv = c.v[0];
        for (int i = 0; i < n; ++i) out[i] = op(a.v[i], cv);
    } else {
        for (int i = 0; i < n; ++i) out[i] = op(a.v[i], c.v[i]);
    }
    return {out, false};
}

// The counterpart of num() for b.n elements at once. Constants and index nodes return memory that
// already exists; the other nodes fill their own buffer. The tree must have passed blockSafe, and
// planBlocks must have numbered its buffers.
Vec evalBlock(const Node& n, Block& b) {
    double* out = n.buf >= 0 ? b.buf(n.buf) : nullptr;
    const int cnt = b.n;
    switch (n.op) {
        case Op::Const: return {&n.num, true};
        case Op::P: case Op::Q: case Op::R: case Op::S:
            return {b.idx[static_cast<int>(n.op) - static_cast<int>(Op::P)], false};
        case Op::X: case Op::Y: case Op::Z: case Op::T:
            return {b.xs[static_cast<int>(n.op) - static_cast<int>(Op::X)], false};
        case Op::SelfPoint:
            // These are still the old values, because assignRange stores a block only after its
            // whole tree has been evaluated.
            for (int i = 0; i < cnt; ++i) out[i] = readReal(b.dest, b.k0 + i);
            return {out, false};
        case Op::Neg: {
            Vec a = evalBlock(*n.kids[0], b);
            if (a.scalar) { out[0] = -a.v[0]; return {out, true}; }
            for (int i = 0; i < cnt; ++i) out[i] = -a.v[i];
            return {out, false};
        }
        case Op::Not: {
            Vec a = evalBlock(*n.kids[0], b);
            if (a.scalar) { out[0] = truth(a.v[0]) ? 0 : 1; return {out, true}; }
            for (int i = 0; i < cnt; ++i) out[i] = truth(a.v[i]) ? 0 : 1;
            return {out, false};
        }
        case Op::Fn1: {
            Vec a = evalBlock(*n.kids[0], b);
            Fn1Ptr fp = kFn1[n.fn];
            if (a.scalar) { out[0] = fp(a.v[0]); return {out, true}; }
            // Numbers 1 to 9 map to VecFn 0 to 8, so sin, number 4, is VecFn 3. sqrt and
            // everything from abs on use the plain loop.
            if (n.fn >= kFirstVecFn && n.fn <= kLastVecFn) {
                applyVecFn(static_cast<VecFn>(n.fn - kFirstVecFn), a.v, out, cnt);
                return {out, false};
            }
            for (int i = 0; i < cnt; ++i) out[i] = fp(a.v[i]);
            return {out, false};
        }
        case Op::Cond: {
            Vec c = evalBlock(*n.kids[0], b);
            Vec x = evalBlock(*n.kids[1], b);
            Vec y = evalBlock(*n.kids[2], b);
            // The result is scalar only if the condition and both branches are. A scalar condition
            // with a varying branch still has to fill the whole block.
            if (c.scalar && x.scalar && y.scalar) { out[0] = truth(c.v[0]) ? x.v[0] : y.v[0]; return {out, true}; }
            for (int i = 0; i < cnt; ++i) {
                double cv = c.scalar ? c.v[0] : c.v[i];
                out[i] = truth(cv) ? (x.scalar ? x.v[0] : x.v[i]) : (y.scalar ? y.v[0] : y.v[i]);
            }
            return {out, false};
        }
        case Op::MinMax: {
            Vec r = evalBlock(*n.kids[0], b);
            for (size_t k = 1; k < n.kids.size(); ++k) {
                Vec v = evalBlock(*n.kids[k], b);
                bool isMin = n.fn == 0;
                r = binaryBlock(r, v, out, cnt, [isMin](double a, double c) {
                    if (std::isnan(a) || std::isnan(c)) return std::numeric_limits<double>::quiet_NaN();
                    return (isMin ? c < a : c > a) ? c : a;
                });
            }
            return r;
        }
        case Op::Elem: {
            Vec iv[MAX_DIMENSIONS];
            int count = static_cast<int>(n.kids.size());
            for (int d = 0; d < count; ++d) iv[d] = evalBlock(*n.kids[d], b);
            const Wave& w = *n.wave;
            for (int i = 0; i < cnt; ++i) {
                double idx[MAX_DIMENSIONS];
                for (int d = 0; d < count; ++d) idx[d] = iv[d].scalar ? iv[d].v[0] : iv[d].v[i];
                CountInt flat;
                // One bad index ends the block. The half-filled buffer is not used, since
                // assignRange tests the failure before it stores anything.
                if (elementIndex(w, idx, count, flat, b.f)) return {out, false};
                out[i] = readReal(w, flat);
            }
            return {out, false};
        }
        case Op::WaveFn: {
            Eval e{b.hs, b.f, &b.dest};
            out[0] = waveFn(n, e);
            return {out, true};
        }
        default: break;
    }
    // The ops handled from here on take two operands, so both are evaluated once for the whole
    // second switch.
    Vec a = evalBlock(*n.kids[0], b);
    Vec c = evalBlock(*n.kids[1], b);
    switch (n.op) {
        case Op::Add: return binaryBlock(a, c, out, cnt, [](double x, double y) { return x + y; });
        case Op::Sub: return binaryBlock(a, c, out, cnt, [](double x, double y) { return x - y; });
        case Op::Mul: return binaryBlock(a, c, out, cnt, [](double x, double y) { return x * y; });
        case Op::Div: return binaryBlock(a, c, out, cnt, [](double x, double y) { return x / y; });
        case Op::Pow: return binaryBlock(a, c, out, cnt, [](double x, double y) { return std::pow(x, y); });
        case Op::Eq: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x == y); });
        case Op::Ne: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x != y); });
        case Op::Lt: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x < y); });
        case Op::Le: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x <= y); });
        case Op::Gt: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x > y); });
        case Op::Ge: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x >= y); });
        // Both sides are already computed, but the result equals that of num(): blockSafe has kept
        // out right sides that look up an element. NaN counts as true here as well.
        case Op::And: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x != 0 && y != 0); });
        case Op::Or: return binaryBlock(a, c, out, cnt, [](double x, double y) { return double(x != 0 || y != 0); });
        case Op::Fn2: {
            int id = n.fn;
            return binaryBlock(a, c, out, cnt, [id](double x, double y) { return fn2(id, x, y); });
        }
        default:
            b.f.set(HOST_WRONG_KIND, "internal: node not evaluable block-wise");
            return {out, false};
    }
}

// Other types than the two float ones are stored by writeReal, into the
// wave's own block only.
void storeBlock(Wave& w, char* data, CountInt k0, Vec v, int n) {
    // data has to be laid out like the wave's own values, because k0 counts elements from its
    // start and not from the start of a thread's piece.
    switch (w.type) {
        case NT_FP32: {
            float* d = reinterpret_cast<float*>(data) + k0;
            if (v.scalar) { float x = static_cast<float>(v.v[0]); for (int i = 0; i < n; ++i) d[i] = x; }
            else for (int i = 0; i < n; ++i) d[i] = static_cast<float>(v.v[i]);
            return;
        }
        case NT_FP64: {
            double* d = reinterpret_cast<double*>(data) + k0;
            if (v.scalar) { for (int i = 0; i < n; ++i) d[i] = v.v[0]; }
            else std::memcpy(d, v.v, sizeof(double) * static_cast<size_t>(n));
            return;
        }
        default:
            for (int i = 0; i < n; ++i) writeReal(w, k0 + i, v.scalar ? v.v[0] : v.v[i]);
            return;
    }
}

// Walks flat indices with their (p, q, r, s) and scaled values.
struct PointWalker {
    // Extents with an unused dimension counted as 1. The row count keeps its 0, so an empty wave
    // stays empty.
    CountInt n[MAX_DIMENSIONS];
    CountInt c[MAX_DIMENSIONS] = {0, 0, 0, 0};
    explicit PointWalker(const Wave& w) {
        for (int d = 0; d < kDimCount; ++d) n[d] = (d == 0 || w.dims[d] > 0) ? w.dims[d] : 1;
    }
    // Counts like an odometer with the rows turning fastest: a dimension that is full returns to 0
    // and carries into the next.
    void next() {
        for (int d = 0; d < kDimCount; ++d) {
            if (++c[d] < n[d]) return;
            c[d] = 0;
        }
    }
    // Splits a flat index by repeated division: in a wave of 4 rows and 3 columns, index 9 has row
    // 9 % 4 = 1 and column 9 / 4 = 2. The zero tests avoid a division by an extent of 0.
    void seek(CountInt flat) {
        for (int d = 0; d < kDimCount; ++d) {
            c[d] = n[d] ? flat % n[d] : 0;
            flat = n[d] ? flat / n[d] : 0;
        }
    }
    // Moves k rows on, at most to the end of the current run of rows.
    void advance(int k) {
        // k must not exceed n[0] - c[0]. A single carry is made and the row is set to 0, so a
        // longer step would lose rows.
        c[0] += k;
        if (c[0] < n[0]) return;
        c[0] = 0;
        for (int d = 1; d < kDimCount; ++d) {
            if (++c[d] < n[d]) return;
            c[d] = 0;
        }
    }
};

// The destination's contents before an assignment that writes in place, so that a failure or abort
// halfway can be undone.
struct Backup {
    std::unique_ptr<char[]> data;   // not cleared: it is overwritten at once
    size_t bytes = 0;
    std::vector<std::string> text;
    // Set after the copy is complete; restoreWave does nothing without it.
    bool ok = false;
};

int backupWave(const Wave& w, Backup& bk) {
    if (w.type == TEXT_WAVE_TYPE) {
        bk.text = w.text;
    } else {
        bk.bytes = static_cast<size_t>(pointCount(w)) * static_cast<size_t>(elementSize(w.type));
        bk.data.reset(new char[bk.bytes ? bk.bytes : 1]);
        if (bk.bytes) std::memcpy(bk.data.get(), dataOf(w), bk.bytes);
    }
    bk.ok = true;
    return 0;
}

void restoreWave(Wave& w, Backup& bk) {
    if (!bk.ok) return;
    // Text is swapped and not copied, so the backup can be used for one restore only.
    if (w.type == TEXT_WAVE_TYPE) w.text.swap(bk.text);
    else if (bk.bytes) std::memcpy(dataOf(w), bk.data.get(), bk.bytes);
}

int abortCheck(HostState& hs, Fail& f) {
    // Relaxed order suffices, since the flag is just a request to stop and no other data is read
    // on the strength of it.
    if (hs.abortFlag.load(std::memory_order_relaxed)) return f.set(HOST_ABORTED, "aborted during a wave assignment");
    return 0;
}

// Buffer layout common to all threads of one assignment: the nodes' buffers first, then 4 index
// arrays and 4 arrays of scaled values.
struct BlockPlan {
    int bufs = 0;
    int first = 0;              // the index and scaled-value arrays follow the nodes' own
    bool useIdx[MAX_DIMENSIONS] = {false, false, false, false};
    bool useX[MAX_DIMENSIONS] = {false, false, false, false};
};

// Writes the buffer numbers into the tree, so it has to run before the threads start. For 3 * p +
// 1 the nodes take 3 buffers, which makes first 3 and bufs 3 + 8 = 11, or 11 * 4096 = 45056 bytes
// per thread.
BlockPlan planBlocks(HostState& hs, Wave& dest, Node& root) {
    Fail unused;
    Block probe{hs, unused, dest};
    int bufs = 0;
    assignBuffers(root, bufs, probe);
    if (root.buf < 0) root.buf = bufs++;
    BlockPlan plan;
    plan.first = bufs;
    plan.bufs = bufs + 2 * MAX_DIMENSIONS;
    for (int d = 0; d < kDimCount; ++d) {
        plan.useIdx[d] = probe.useIdx[d];
        plan.useX[d] = probe.useX[d];
    }
    return plan;
}

// Elements begin..end-1 block by block, stored into the data at into (the
// destination's own, or a block that will replace it); stop is raised by a
// failing neighbour.
int assignRange(HostState& hs, Wave& dest, char* into, const Node& root, const BlockPlan& plan, CountInt begin,
                CountInt end, Fail& f, const std::atomic<bool>& stop) {
    Block b{hs, f, dest};
    b.mem.assign(static_cast<size_t>(plan.bufs) * kBlock, 0.0);
    for (int d = 0; d < kDimCount; ++d) {
        b.useIdx[d] = plan.useIdx[d];
        b.useX[d] = plan.useX[d];
        b.idx[d] = b.buf(plan.first + d);
        b.xs[d] = b.buf(plan.first + MAX_DIMENSIONS + d);
    }
    PointWalker pw(dest);
    // A piece can begin in the middle of a column, so the walker has to be placed before the first
    // block.
    pw.seek(begin);
    CountInt sinceCheck = 0;
    for (CountInt k0 = begin; k0 < end; k0 += kBlock) {
        int cnt = static_cast<int>(std::min<CountInt>(kBlock, end - k0));
        b.n = cnt;
        b.k0 = k0;
        // Indices in runs along the rows: the higher ones stay fixed over a run.
        for (int i = 0; i < cnt;) {
            // A run ends with the block or with the column, whichever comes first. With 300 rows
            // and several columns the first block of 512 has runs of 300 and 212, and the next
            // block starts at row 212 of the second column.
            int run = static_cast<int>(std::min<CountInt>(cnt - i, pw.n[0] - pw.c[0]));
            double row0 = static_cast<double>(pw.c[0]);
            if (b.useIdx[0])
                for (int r = 0; r < run; ++r) b.idx[0][i + r] = row0 + r;
            for (int d = 1; d < kDimCount; ++d) {
                if (!b.useIdx[d]) continue;
                double v = static_cast<double>(pw.c[d]);
                for (int r = 0; r < run; ++r) b.idx[d][i + r] = v;
            }
            pw.advance(run);
            i += run;
        }
        for (int d = 0; d < kDimCount; ++d) {
            if (!b.useX[d]) continue;
            double off = dest.offset[d], del = dest.delta[d];
            for (int i = 0; i < cnt; ++i) b.xs[d][i] = off + del * b.idx[d][i];
        }
        Vec v = evalBlock(root, b);
        // Tested before storing, so a block with a failed element is not written at all.
        if (f.code) return f.code;
        storeBlock(dest, into, k0, v, cnt);
        if ((sinceCheck += cnt) >= kAbortStride) {
            sinceCheck = 0;
            if (abortCheck(hs, f)) return f.code;
            // Returns 0 with f unset: the piece that raised stop holds the error, and assignBlocks
            // finds it there.
            if (stop.load(std::memory_order_relaxed)) return 0;
        }
    }
    return 0;
}

// The cores this process may run on (its CPU affinity, as a scheduler or
// taskset set it), at most OMP_NUM_THREADS when that is set, unless the host
// was given a number (orvo --threads): the plug-in's parallel loops obey the
// same limits.
int assignmentThreads(const HostState& hs) {
    if (hs.options.threads > 0) return hs.options.threads;
    // Worked out once per process, so later changes of affinity or environment are not seen. The
    // host's own option above is read on each call.
    static const int n = [] {
        int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#ifdef __linux__
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = std::max(1, CPU_COUNT(&set));
#endif
        if (const char* v = std::getenv("OMP_NUM_THREADS")) {
            char* end = nullptr;
            long k = std::strtol(v, &end, 10);
            // The variable can lower the number but not raise it: 16 cores with a value of 4 give
            // 4, and 8 cores with 32 give 8. strtol reads just the first number of a list such as
            // 4,2; a value that does not start with a positive number is ignored.
            if (end != v && k > 0) cores = static_cast<int>(std::min<long>(cores, k));
        }
        return cores;
    }();
    return n;
}

// Large waves are split into contiguous pieces evaluated on their own
// threads: block-wise evaluation reads only inputs and the destination at
// the element itself, and every piece writes only its own elements.
int assignBlocks(HostState& hs, Wave& dest, char* into, Node& root, Fail& f) {
    BlockPlan plan = planBlocks(hs, dest, root);
    CountInt total = pointCount(dest);
    // 131072 elements. At least two such pieces are needed before threads are started, so an
    // assignment under 262144 elements stays on the calling thread.
    constexpr CountInt kPieceMin = CountInt(1) << 17;
    int threads = assignmentThreads(hs);
    int pieces = static_cast<int>(std::min<CountInt>(threads, total / kPieceMin));
    std::atomic<bool> stop{false};
    if (pieces <= 1) return assignRange(hs, dest, into, root, plan, 0, total, f, stop);
    CountInt per = (total + pieces - 1) / pieces;
    // Rounding up to whole blocks keeps each block full except the last of the wave. 300000
    // elements on 8 threads make 2 pieces; 150000 becomes 293 * 512 = 150016, so they cover
    // 0..150015 and 150016..299999.
    per = (per + kBlock - 1) / kBlock * kBlock;
    // Each thread reports into its own Fail, so no two of them write the same record.
    std::vector<Fail> fails(static_cast<size_t>(pieces));
    std::vector<std::thread> pool;
    for (int i = 0; i < pieces; ++i) {
        CountInt begin = i * per, end = std::min(total, begin + per);
        // With many pieces the rounding can use up the elements before the last piece is reached.
        if (begin >= end) break;
        pool.emplace_back([&, i, begin, end] {
            if (assignRange(hs, dest, into, root, plan, begin, end, fails[static_cast<size_t>(i)], stop))
                stop.store(true, std::memory_order_relaxed);
        });
    }
    for (std::thread& t : pool) t.join();
    // The failure of the earliest piece is the first in element order.
    for (Fail& pf : fails)
        if (pf.code) return f.set(pf.code, pf.msg);
    return 0;
}

// Stores each element before it computes the next, in flat order on one thread. Expressions that
// read other elements of the destination rely on this, and text waves and external functions take
// this path too.
int assignPoints(HostState& hs, Wave& dest, const Node& root, Fail& f) {
    Eval e{hs, f, &dest};
    PointWalker pw(dest);
    CountInt total = pointCount(dest);
    bool text = dest.type == TEXT_WAVE_TYPE;
    for (CountInt k = 0; k < total; ++k) {
        e.flat = k;
        for (int d = 0; d < kDimCount; ++d) {
            e.idx[d] = pw.c[d];
            e.xs[d] = dest.offset[d] + dest.delta[d] * static_cast<double>(pw.c[d]);
        }
        if (text) {
            std::string s = str(root, e);
            if (f.code) return f.code;
            dest.text[static_cast<size_t>(k)] = std::move(s);
        } else {
            double v = num(root, e);
            if (f.code) return f.code;
            writeReal(dest, k, v);
        }
        pw.next();
        if ((k + 1) % kAbortStride == 0 && abortCheck(hs, f)) return f.code;
    }
    return 0;
}

// Large assignments evaluated block-wise store into a second block and swap
// it with the wave's own, which is kept as the spare for the next assignment
// of the same byte count: a failure leaves the wave's block untouched, so no
// backup copy is needed, and a repeated assignment writes into pages that are
// already mapped. Smaller ones, and blocks above kLargestSpare, take the
// backup path, as does an assignment when no second block can be had.
constexpr BCInt kSmallestSpare = BCInt(1) << 20;
constexpr BCInt kLargestSpare = BCInt(1) << 30;
// Sends assignWave on to the backup path. It has to differ from 0 and from the error codes,
// because both of those are final results.
constexpr int kNoSpare = -1;

int assignIntoSpare(HostState& hs, Wave& dest, Node& root, Fail& f) {
    if (dest.type != NT_FP32 && dest.type != NT_FP64) return kNoSpare;
    const BCInt bytes = BCInt(pointCount(dest)) * elementSize(dest.type);
    // Both limits are included: 1 MiB to 1 GiB, which is 131072 to 134217728 doubles or twice as
    // many floats.
    if (bytes < kSmallestSpare || bytes > kLargestSpare) return kNoSpare;
    SpareBlock& spare = hs.spareBlock;
    // The spare belongs to the host and not to one wave: any wave with the same byte count may use
    // it, and another size replaces it.
    if (spare.block && spare.bytes != bytes) {
        freeBlock(spare.block);
        spare.block = nullptr;
    }
    if (!spare.block) {
        spare.block = newBlock(bytes, false);
        if (!spare.block) return kNoSpare;
        spare.bytes = bytes;
    }
    OrvoWaveRec* into = spare.block;
    // After a failure the partly filled block simply remains the spare; the wave has not been
    // touched.
    if (int rc = assignBlocks(hs, dest, reinterpret_cast<char*>(into) + kWaveDataOffset, root, f)) return rc;
    // The two blocks change places. Pointers into the wave's data taken before the assignment now
    // refer to the spare, and the new block's back pointer has to name its owner.
    spare.block = dest.block;
    dest.block = into;
    dest.block->wave = &dest;
    ++dest.modified;
    return 0;
}

}  // namespace

// ---- public ------------------------------------------------------------------

std::string formatNumber(double v) {
    // 1000000 prints in full, where %g would give 1e+06. Fractions get six significant digits, so
    // 2.0000001 prints as 2. NaN and the infinities fail the test below and go to %g as well.
    char buf[64];
    // Whole numbers up to 2^53 (every one exactly representable) print in full.
    if (v == std::trunc(v) && std::fabs(v) <= 9007199254740992.0 && !(v == 0 && std::signbit(v)))
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Rounds each index to the nearest whole number and combines them with the rows varying fastest:
// [1][2] in a wave of 4 rows and 3 columns is 1 + 2 * 4 = 9. On an error flat keeps its old value.
int elementIndex(const Wave& w, const double* idx, int count, CountInt& flat, Fail& f) {
    auto bad = [&](int d, double v, CountInt n) {
        std::string what = count == 1 ? "point " + formatNumber(v) + " is out of range for wave '" + w.name + "' (" +
                                            std::to_string(n) + " points)"
                                      : "index " + formatNumber(v) + " of dimension " + std::to_string(d) +
                                            " is out of range for wave '" + w.name + "' (" + std::to_string(n) + " " +
                                            kDimNames[d] + ")";
        return f.set(HOST_INDEX_OUT_OF_RANGE, what);
    };
    // A single index runs over all points whatever the dimensions, so w[9] in that wave is the
    // same element as w[1][2].
    if (count == 1) {
        CountInt n = pointCount(w);
        double v = idx[0];
        // Rejects what would round to -1 or n, and NaN, which fails both comparisons. With 3
        // points 2.4 means point 2, while 2.5 is out of range. An empty wave accepts nothing.
        if (!(v > -0.5 && v < static_cast<double>(n) - 0.5)) return bad(0, v, n);
        flat = std::llround(v);
        return 0;
    }
    CountInt f0 = 0, stride = 1;
    for (int d = 0; d < count; ++d) {
        // An unused dimension counts as one element, so w[5][0] is valid for a wave that has rows
        // only.
        CountInt n = (d == 0 || w.dims[d] > 0) ? w.dims[d] : 1;
        double v = idx[d];
        if (!(v > -0.5 && v < static_cast<double>(n) - 0.5)) return bad(d, v, n);
        f0 += std::llround(v) * stride;
        stride *= n;
    }
    flat = f0;
    return 0;
}

// Leaves the scanner behind the expression without judging the text that follows; that is up to
// the caller. A null result comes with a code in f.
std::unique_ptr<Node> parseExpression(Scanner& sc, const ExprEnv& env, Fail& f) {
    Parser p{sc, env, f};
    NodeP n = p.expr();
    if (!n && !f.code) f.set(HOST_SYNTAX_ERROR, "expected an expression " + sc.near());
    return f.code ? nullptr : std::move(n);
}

// out may be overwritten even on failure, so the return code alone tells whether it holds a
// result.
int evalNumber(HostState& hs, const Node& n, double& out, Fail& f) {
    if (n.isStr) return f.set(HOST_WRONG_KIND, "a string used where a number is expected");
    Eval e{hs, f};
    out = num(n, e);
    return f.code;
}

int evalString(HostState& hs, const Node& n, std::string& out, Fail& f) {
    if (!n.isStr) return f.set(HOST_WRONG_KIND, "a number used where a string is expected");
    Eval e{hs, f};
    out = str(n, e);
    return f.code;
}

// Takes ownership of the tree, because folding changes it. The kind is checked before the wave is
// touched. Success raises dest.modified once on either path; after a reported failure dest holds
// its former values.
int assignWave(HostState& hs, Wave& dest, std::unique_ptr<Node> expr, Fail& f) {
    bool text = dest.type == TEXT_WAVE_TYPE;
    if (expr->isStr != text)
        return f.set(HOST_WRONG_KIND, text ? "text wave '" + dest.name + "' needs a string expression"
                                           : "numeric wave '" + dest.name + "' needs a numeric expression");
    fold(expr, hs, &dest);
    // Decided after folding, which can turn a lookup such as src[2] inside a branch into a
    // constant and so make the tree fit for blocks.
    const bool blocks = !text && blockSafe(*expr, &dest, false);
    if (blocks) {
        if (int rc = assignIntoSpare(hs, dest, *expr, f); rc != kNoSpare) return rc;
    }
    Backup bk;
    backupWave(dest, bk);
    int rc = blocks ? assignBlocks(hs, dest, dataOf(dest), *expr, f) : assignPoints(hs, dest, *expr, f);
    if (rc) {
        restoreWave(dest, bk);
        return rc;
    }
    ++dest.modified;
    return 0;
}

// Borrows the parser for its path rules alone, so commands read names and $ the same way
// expressions do.
bool readPathText(Scanner& sc, const ExprEnv& env, std::string& text, Fail& f, bool expressionContext) {
    Parser p{sc, env, f};
    return p.pathText(text, expressionContext);
}

std::vector<std::string> hostCommandNames() { return {std::begin(kHostCommands), std::end(kHostCommands)}; }

// True for a name the host already gives a meaning, compared without regard to case. Point letters
// such as p and x are not in these lists; as plain names they hide an object only inside a wave
// assignment.
bool isReservedName(const HostState& hs, std::string_view name) {
    if (findBuiltin(name)) return true;
    for (const char* c : kHostCommands)
        if (equalNoCase(name, c)) return true;
    if (equalNoCase(name, "pi") || equalNoCase(name, "inf") || equalNoCase(name, "nan")) return true;
    static const char* const kBlockWords[] = {"for", "endfor", "if", "elseif", "else", "endif", "do",
                                              "while", "break", "continue", "quit", "exit"};
    for (const char* w : kBlockWords)
        if (equalNoCase(name, w)) return true;
    std::string key = lower(name);
    return hs.operationIndex.count(key) || hs.functionIndex.count(key);
}

}  // namespace orvo::host
