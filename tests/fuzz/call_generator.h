// Commands for the operation fuzzer: a small world of waves, folders and
// variables built by commands, and operation calls generated from the
// templates the plug-in registered, with random and hostile values.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "frame/host_interface.h"
#include "host/templates.h"

namespace orvo::fuzz {

class CallGenerator {
public:
    explicit CallGenerator(uint64_t seed) : rng_(seed) {}

    // Commands that build the world; each must succeed.
    std::vector<std::string> worldCommands();
    // One call of the operation its template describes: new, or (once the
    // operation has succeeded) often a succeeded call with one part changed,
    // which reaches past the checks into the computation.
    std::string call(const host::OpTemplate& op);
    // The last call succeeded: keep it for later changes.
    void succeeded();
    // A number from [0, n).
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

private:
    // A flag, main parameter or keyword as written in one call.
    struct Piece {
        size_t item = 0;            // index in the template's items
        std::vector<std::string> values;
        bool bare = false;          // a flag or keyword written without its value
        bool unbraced = false;      // one value of a braced group, written without braces
    };
    struct Call {
        std::string op;
        std::vector<Piece> flags;   // in the order written
        std::vector<Piece> params;  // main parameters and keywords, in the order written
    };

    Call fresh(const host::OpTemplate& op);
    Piece piece(const host::OpTemplate& op, size_t item);
    void change(const host::OpTemplate& op, Call& c);
    std::string render(const host::OpTemplate& op, const Call& c);

    std::string number(const std::string& hint);
    std::string wave(const std::string& hint);
    std::string number() { return number(""); }
    std::string wave() { return wave(""); }
    std::string integer(int lo, int hi);
    std::string string();
    std::string waveRange(const std::string& hint = "");
    std::string destination();
    std::string folder();
    std::string value(const host::TemplateValue& v);
    // The values of an item: every required one, then a random run of the
    // optional ones (optional values come last in a template).
    std::vector<std::string> values(const host::TemplateItem& item);
    std::string mangle(std::string command);

    std::mt19937_64 rng_;
    std::vector<std::string> waves_;    // paths of the world's waves
    Call last_;
    std::map<std::string, std::vector<Call>> succeeded_;   // by operation
};

}  // namespace orvo::fuzz
