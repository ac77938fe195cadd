/*
 * Answers processor-feature queries from function-local statics, set thread-safely on first call;
 * builds for other architectures answer false.
 */
#include "numeric/cpu_features.h"

namespace orvo {

#if defined(__x86_64__)

bool cpuHasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return yes;
}

bool cpuHasAvx2Fma() {
    // Going through cpuHasAvx2 makes true here imply true there, so FMA alone is not enough.
    static const bool yes = cpuHasAvx2() && __builtin_cpu_supports("fma");
    return yes;
}

#else

bool cpuHasAvx2() { return false; }
bool cpuHasAvx2Fma() { return false; }

#endif

}  // namespace orvo
