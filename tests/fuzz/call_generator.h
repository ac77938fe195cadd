// Commands for the operation fuzzer: a small world of waves, folders and
// variables built by commands, and operation calls generated from the
// templates the plug-in registered, with random and hostile values.
#pragma once

#include <cstdint>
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
    // One call of the operation its template describes.
    std::string call(const host::OpTemplate& op);
    // A number from [0, n).
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

private:
    std::string number();
    std::string integer(int lo, int hi);
    std::string string();
    std::string wave();
    std::string waveRange();
    std::string destination();
    std::string folder();
    std::string value(const host::TemplateValue& v);
    // The values of an item: every required one, then a random run of the
    // optional ones (optional values come last in a template).
    std::vector<std::string> values(const host::TemplateItem& item);
    std::string mangle(std::string command);

    std::mt19937_64 rng_;
    std::vector<std::string> waves_;    // paths of the world's waves
};

}  // namespace orvo::fuzz
