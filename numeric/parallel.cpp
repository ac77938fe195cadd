#include "numeric/parallel.h"

#include <omp.h>

#include <atomic>

namespace orvo {

static std::atomic<int> gThreadLimit{0};

int parallelThreads() {
    int n = gThreadLimit.load(std::memory_order_relaxed);
    return n > 0 ? n : omp_get_max_threads();
}

void setParallelThreads(int n) { gThreadLimit.store(n > 0 ? n : 0, std::memory_order_relaxed); }

}  // namespace orvo
