/*
 * Prepares a delays wave whose contents may have to survive from one call to the next, and checks
 * a wave's type and size before it is written. The existing wave is compared with the wanted shape
 * before creation, because that decides whether it is kept or replaced.
 */
#include "filterbank/filter_waves.h"

#include <algorithm>
#include <cstring>


namespace orvo {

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
    // A kept wave still holds the previous call's state here, so a requested reset has to zero it
    // explicitly.
    if (clear) {
        float* d = nullptr;
        if (int err = getWaveData(dest.wave, &d)) return err;
        std::fill_n(d, WavePoints(dest.wave), 0.0f);
    }
    return 0;
}

int checkStillSized(waveHndl wave, int type, CountInt points) {
    // The null test comes first so that the other two never query a missing wave.
    if (!wave || WaveType(wave) != type || WavePoints(wave) != points) return ORVO_EXCLUSIVE_FLAGS;
    return 0;
}

}  // namespace orvo
