/*
 * Small helpers around the host's wave calls: typed copies of whole waves, row scaling, NaN fills
 * and two questions about memory put to the operating system. Host error codes are passed on
 * unchanged.
 */
#include "frame/wave_helpers.h"

#include <algorithm>
#include <limits>

#include <unistd.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvo {

namespace {

template <class T>
int copyWave(waveHndl wave, int type, std::vector<T>& out) {
    // Cleared before the checks, so a failed call leaves an empty vector rather than an earlier
    // wave's values.
    out.clear();
    if (!wave) return NOWAV;
    if (WaveType(wave) != type) return type == NT_FP32 ? ORVO_NEED_FP32 : ORVO_NEED_FP64;
    InputWave info;
    if (int err = getInputWave(wave, type, info)) return err;
    const T* data = nullptr;
    if (int err = getWaveData(wave, &data)) return err;
    out.assign(data, data + info.points());
    return 0;
}

}  // namespace

int copyWaveFloats(waveHndl wave, std::vector<float>& out) { return copyWave(wave, NT_FP32, out); }
int copyWaveDoubles(waveHndl wave, std::vector<double>& out) { return copyWave(wave, NT_FP64, out); }

int setRowScaling(waveHndl wave, double delta, double offset, const char* units) {
    if (int err = setDimScaling(wave, 0, delta, offset)) return err;
    return setUnits(wave, 0, units);
}

void fillNaN(float* values, int64_t n) {
    std::fill_n(values, n, std::numeric_limits<float>::quiet_NaN());
}

void fillNaN(double* values, int64_t n) {
    std::fill_n(values, n, std::numeric_limits<double>::quiet_NaN());
}

void adviseSequentialFill(void* data, int64_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Below a few huge pages the advice cannot pay for itself.
    constexpr int64_t kHugePage = 2 << 20;
    if (bytes < 4 * kHugePage) return;
    // Only whole huge pages inside the buffer are advised: the start is rounded up and the end
    // down. A 10 MiB buffer at address 5 MiB gives 6 to 14 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(bytes)) & ~uintptr_t(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

double physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 when it cannot tell; 64 GiB is assumed then.
    return pages > 0 && size > 0 ? double(pages) * double(size) : 68719476736.0;
}

}  // namespace orvo
