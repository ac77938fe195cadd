#include "filterbank/filter_waves.h"

#include <algorithm>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orvo {

namespace {

CountInt pointsOf(const CountInt dims[MAX_DIMENSIONS + 1]) {
    CountInt n = dims[0];
    for (int d = 1; d < MAX_DIMENSIONS; ++d) n *= loopCount(dims[d]);
    return n;
}

template <class T>
int copyWave(waveHndl wave, int type, std::vector<T>& out) {
    out.clear();
    if (!wave) return NOWAV;
    if (WaveType(wave) != type) return type == NT_FP32 ? ORVO_NEED_FP32 : ORVO_NEED_FP64;
    int numDims = 0;
    CountInt dims[MAX_DIMENSIONS + 1] = {};
    if (int err = MDGetWaveDimensions(wave, &numDims, dims)) return err;
    const T* data = nullptr;
    if (int err = getWaveData(wave, &data)) return err;
    out.assign(data, data + pointsOf(dims));
    return 0;
}

}  // namespace

int copyWaveFloats(waveHndl wave, std::vector<float>& out) { return copyWave(wave, NT_FP32, out); }
int copyWaveDoubles(waveHndl wave, std::vector<double>& out) { return copyWave(wave, NT_FP64, out); }

int makeDelaysWave(DestWave& dest, CountInt rows, CountInt columns, CountInt layers, CountInt chunks,
                   bool clear) {
    const CountInt want[MAX_DIMENSIONS] = {rows, columns, layers, chunks};
    bool keep = false;
    if (waveHndl existing = FetchWaveFromDataFolder(dest.folder, dest.name)) {
        int numDims = 0;
        CountInt dims[MAX_DIMENSIONS + 1] = {};
        if (WaveType(existing) == NT_FP32 && MDGetWaveDimensions(existing, &numDims, dims) == 0) {
            keep = true;
            for (int d = 0; d < MAX_DIMENSIONS; ++d)
                if (loopCount(dims[d]) != loopCount(want[d])) keep = false;
        }
    }
    // Overwrite-OK alone changes an existing wave without clearing it.
    const int options = keep ? kOpDestWaveOverwriteOK : kDestReplace;
    if (int err = makeDestWave(dest, options, rows, columns, layers, chunks, NT_FP32)) return err;
    if (clear) {
        float* d = nullptr;
        if (int err = getWaveData(dest.wave, &d)) return err;
        std::fill_n(d, WavePoints(dest.wave), 0.0f);
    }
    return 0;
}

int checkStillSized(waveHndl wave, int type, CountInt points) {
    if (!wave || WaveType(wave) != type || WavePoints(wave) != points) return ORVO_EXCLUSIVE_FLAGS;
    return 0;
}

void adviseSequentialFill(void* data, int64_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Below a few huge pages the advice cannot pay for itself.
    constexpr int64_t kHugePage = 2 << 20;
    if (bytes < 4 * kHugePage) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(bytes)) & ~uintptr_t(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

int setRowScaling(waveHndl wave, double delta, double offset, const char* units) {
    if (int err = setDimScaling(wave, 0, delta, offset)) return err;
    return setUnits(wave, 0, units);
}

}  // namespace orvo
