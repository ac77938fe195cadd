// libFuzzer target for the command parser and the expression evaluator: the
// input is command text, run in a host with the plug-in loaded (so the
// external functions answer) on a small world of waves, folders and
// variables. Operation calls are left to the operation fuzzer (orvo_fuzz):
// an input that calls one is skipped.
//
//     build-libfuzzer/parser_fuzzer -max_total_time=60 build-libfuzzer/corpus tests/fuzz/seeds
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frame/plugin.h"
#include "host/host_api.h"

namespace {

const char kWorld[] =
    "NewDataFolder/O root:f1\n"
    "Variable v = 3, fs = 48000\n"
    "String s = \"left\", nullStr\n"
    "Make/O/N=(16,3) w = p + 10*q; SetScale/P x 0, 1/fs, \"s\", w; SetDimLabel 1, 0, left, w\n"
    "Make/O/D d = {1, NaN, Inf, -Inf, 0}\n"
    "Make/O/T t = {\"a\", \"b\"}\n"
    "Make/O/C/N=4 c = p\n"
    "Make/O/N=0 e\n"
    "Make/O/N=8 root:f1:w = p\n";

std::unique_ptr<orvo::Host> host;
int uses = 0;

// True when a command of the text starts with an operation's name: the
// external functions (Orvo_bitTest(...)) stay, the operations go.
bool callsAnOperation(const std::string& text) {
    for (size_t i = 0; i + 5 <= text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != 'o' || (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')))
            continue;
        std::string head;
        for (size_t j = i; j < text.size() && j < i + 5; ++j) head += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j])));
        if (head != "orvo_") continue;
        size_t j = i + 5;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j >= text.size() || text[j] != '(') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (callsAnOperation(text)) return 0;
    // A fresh world now and then, so memory and names do not pile up.
    if (!host || ++uses % 200 == 0) {
        host.reset();
        orvo::HostOptions options;
        options.waveBytesLimit = 16 << 20;
        host = std::make_unique<orvo::Host>(options);
        if (host->load(OrvoModule()) != 0 || host->execute(kWorld, "world") != 0) __builtin_trap();
    }
    const int rc = host->execute(text, "fuzz", 1, true);
    // Every failure leaves its error line.
    if (rc != 0 && host->errors().empty()) __builtin_trap();
    host->clearHistory();
    return 0;
}
