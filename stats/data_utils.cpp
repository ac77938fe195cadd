/*
 * Carries wave units and row-resampled data through the host's wave calls, passing on the first
 * error met. Units have to be read before a destination is made, because making it can replace the
 * wave they come from, and are set on the result afterwards.
 */
#include "stats/data_utils.h"

#include <cstring>

namespace orvo {

int saveUnits(waveHndl wave, SavedUnits& units) {
    if (MDGetWaveUnits(wave, 0, units.x) || MDGetWaveUnits(wave, 1, units.columns) ||
        MDGetWaveUnits(wave, -1, units.data))
        return UNITS_ERR;
    return 0;
}

int applyUnits(waveHndl wave, const SavedUnits& units, bool withData) {
    if (setUnits(wave, 0, units.x) || setUnits(wave, 1, units.columns)) return UNITS_ERR;
    if (withData && setUnits(wave, -1, units.data)) return UNITS_ERR;
    return 0;
}

int putResampledRows(DestinationPlan& plan, bool toDest, DestFlag flag, const char* suffix, const InputWave& in,
                     CountInt rows, const float* values, double delta, double offset, waveHndl* written) {
    *written = nullptr;
    waveHndl target = nullptr;
    if (toDest) {
        char inputName[MAX_OBJ_NAME + 1] = {};
        WaveName(in.wave, inputName);
        PlannedDest& dest = plan.add(true, flag, inputName, suffix);
        dest.sized(rows, in.dims[1], in.dims[2], in.dims[3]);
        if (int err = plan.make()) return err;
        target = dest.wave();
    } else {
        // The 0 ends the list of sizes, and -1 in the next call keeps the wave's data type.
        CountInt sizes[MAX_DIMENSIONS + 1] = {rows, in.dims[1], in.dims[2], in.dims[3], 0};
        if (int err = MDChangeWave(in.wave, -1, sizes)) return err;
        target = in.wave;
    }
    *written = target;
    // Fetched only now, since making or resizing the wave can move its data.
    float* data = nullptr;
    if (int err = getWaveData(target, &data)) return err;
    const CountInt lanes = in.columns() * in.layers() * in.chunks();
    if (rows > 0 && lanes > 0) std::memcpy(data, values, sizeof(float) * size_t(rows) * size_t(lanes));
    return setDimScaling(target, 0, delta, offset);
}

}  // namespace orvo
