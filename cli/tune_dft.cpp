// orvo-tune-dft: measures DFT plans for this machine once and stores FFTW's
// wisdom where every later Orvo run reads it (see numeric/vdsp.h). Measured
// plans run 20-40 % faster than estimated ones from about 2^18 points up, but
// take seconds to minutes each to measure, which no single call can afford.
//
//   orvo-tune-dft [--seconds S] [length ...]
//
// Lengths are rounded up to the next compatible DFT size. Without lengths it
// tunes the sizes that hold 1, 2, 5, 10, 30 and 60 s at 44.1 and 48 kHz.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "numeric/dft_sizes.h"
#include "numeric/vdsp.h"

namespace {

int usage(const char* why) {
    if (why) std::fprintf(stderr, "orvo-tune-dft: %s\n", why);
    std::fprintf(stderr, "usage: orvo-tune-dft [--seconds S] [length ...]\n");
    return 2;
}

bool readNumber(const char* text, double& value) {
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    std::set<int64_t> lengths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double v = 0;
        if (arg == "--help" || arg == "-h") return usage(nullptr), 0;
        if (arg == "--seconds") {
            if (++i >= argc || !readNumber(argv[i], seconds) || seconds <= 0)
                return usage("--seconds needs a positive number");
            continue;
        }
        if (!readNumber(argv[i], v) || v < 1 || v > double(orvo::kLargestDFTsize))
            return usage(("not a length: " + arg).c_str());
        lengths.insert(orvo::getDFTsizeFor(int64_t(std::ceil(v))));
    }
    if (lengths.empty())
        for (double rate : {44100.0, 48000.0})
            for (double s : {1.0, 2.0, 5.0, 10.0, 30.0, 60.0})
                lengths.insert(orvo::getDFTsizeFor(int64_t(rate * s)));
    const std::string folder = orvo::dftWisdomFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "orvo-tune-dft: no wisdom folder (set ORVO_DFT_WISDOM or HOME)\n");
        return 1;
    }
    const std::vector<int64_t> list(lengths.begin(), lengths.end());
    std::printf("measuring %zu lengths, up to %g s per plan, into %s\n", list.size(), seconds, folder.c_str());
    for (int64_t n : list) {
        std::printf("  %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
        if (orvo::dftTune(&n, 1, seconds) != 0) {
            std::fprintf(stderr, "orvo-tune-dft: cannot write the wisdom into %s\n", folder.c_str());
            return 1;
        }
    }
    std::printf("done\n");
    return 0;
}
