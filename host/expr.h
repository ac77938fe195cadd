// Expressions of the command language: parsed once into a tree, then
// evaluated as a number or a string, or over every element of a wave.
//
// A whole-wave assignment is compiled once per command: subtrees that do not
// depend on the element are folded to constants, and when the tree cannot
// fail lazily (no element read inside a ?: branch or && / || operand, no
// external function, no read of the destination at another element) it runs
// block-wise, each node filling an array of up to kBlock values at a time.
// Otherwise it runs element by element, in order, in place (so an element
// may read the ones already assigned). Either way a failure restores the
// wave as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/scanner.h"

namespace orvo::host {

enum class Op : uint8_t {
    Const, StrConst,
    P, Q, R, S, X, Y, Z, T,         // element indices and scaled values
    SelfPoint,                      // the destination at the element being assigned
    Neg, Not, Add, Sub, Mul, Div, Pow,
    Eq, Ne, Lt, Le, Gt, Ge, And, Or, Cond,
    Fn1, Fn2, MinMax,               // mathematical functions
    Elem,                           // wave element; kids are the indices
    WaveFn,                         // numpnts, DimSize, ... of `wave`
    Ext,                            // external function of the plug-in
    Concat, StrEq, StrNe, Num2Str, Strlen, Str2Num, NameOfWave, WaveUnits, DimLabel,
};

struct Node {
    Op op = Op::Const;
    bool isStr = false;
    double num = 0;
    std::string str;
    int fn = 0;                     // function id (Fn1, Fn2, MinMax, WaveFn) or external index
    Wave* wave = nullptr;           // Elem, WaveFn, NameOfWave, WaveUnits, DimLabel
    std::vector<std::unique_ptr<Node>> kids;
    int buf = -1;                   // block evaluation: this node's array
    int height = 1;                 // of the subtree (evaluation recurses this deep)
};

struct ExprEnv {
    HostState* hs = nullptr;
    Wave* dest = nullptr;           // whole-wave assignment target (p..t defined)
    bool stopAtSlash = false;       // flag values: a '/' outside brackets starts the next flag
};

// Parses one expression; null on failure (f says why).
std::unique_ptr<Node> parseExpression(Scanner& sc, const ExprEnv& env, Fail& f);
int evalNumber(HostState& hs, const Node& n, double& out, Fail& f);
int evalString(HostState& hs, const Node& n, std::string& out, Fail& f);
// Assigns the expression to every element of dest (kept unchanged on failure).
int assignWave(HostState& hs, Wave& dest, std::unique_ptr<Node> expr, Fail& f);

// A name or path as written at the scanner ("w", "root:a:w", ":a:", "::w"),
// or $strexpr naming one. In expressions only paths starting with "root:"
// or ':' continue past a name, so "c ? a : b" stays a conditional.
bool readPathText(Scanner& sc, const ExprEnv& env, std::string& text, Fail& f, bool expressionContext = false);

// The host's own command names.
std::vector<std::string> hostCommandNames();

// Names the language reserves (commands, functions, constants).
bool isReservedName(const HostState& hs, std::string_view name);

// Flat element index from up to four indices as written (one index is a
// point number over the whole wave). Returns 0 or HOST_INDEX_OUT_OF_RANGE.
int elementIndex(const Wave& w, const double* idx, int count, CountInt& flat, Fail& f);

// "%g", except that whole numbers up to 2^53 print in full (2880001, not 2.88e+06).
std::string formatNumber(double v);

}  // namespace orvo::host
