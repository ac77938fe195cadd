// Orvo_ImageEdges: the R + 1 bin edges an image plot needs for R bin centres
// (the data of each lane, or the source's own x values), after optional
// reversal, negation and scaling of the centres.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/image_edges.h"
#include "records/Orvo_ImageEdges.h"   // Orvo_ImageEdgesParams, written from kTemplate
#include "stats/data_utils.h"

using namespace orvo;

namespace {

// What happens to the centres before their edges are formed, in this order.
struct CentreSteps {
    bool reverse = false;
    bool negate = false;
    bool scale = false;
    double factor = 1;
};

// One lane, float or double: centres holds R scratch values (already
// loaded), edges receives the lane's R + 1 edges.
template <class T>
void doImageEdgesLane(T* centres, int64_t R, const CentreSteps& steps, T* edges) {
    if (steps.reverse) std::reverse(centres, centres + R);
    if (steps.negate)
        for (int64_t k = 0; k < R; ++k) centres[k] = -centres[k];
    if (steps.scale)
        for (int64_t k = 0; k < R; ++k) centres[k] = static_cast<T>(centres[k] * static_cast<T>(steps.factor));
    if constexpr (sizeof(T) == sizeof(float))
        getImageEdges(R, centres, edges);
    else
        getImageEdgesD(R, centres, edges);
}

// Steps 2 to 4 for a source of element type T. The centres the lanes need
// are copied out first: the result may replace the source itself when the
// caller names it as the destination.
template <class T>
int makeImageEdges(const InputWave& in, bool fromX, int64_t onlyLane, const CentreSteps& steps, DestWave& dest) {
    const int64_t R = in.rows();
    const int64_t lanes = onlyLane >= 0 ? 1 : in.columns() * in.layers() * in.chunks();
    std::vector<T> source;
    if (fromX) {
        // x0 in single precision, then k*dx + x0 in double, stored as T.
        const double x0 = static_cast<float>(in.offset);
        source.resize(size_t(R));
        for (int64_t k = 0; k < R; ++k) source[size_t(k)] = static_cast<T>(double(k) * in.delta + x0);
    } else {
        const T* data = nullptr;
        if (int err = getWaveData(in.wave, &data)) return err;
        const T* from = data + (onlyLane >= 0 ? onlyLane * R : 0);
        source.assign(from, from + R * lanes);
    }

    const bool oneLane = onlyLane >= 0;
    if (int err = makeDestWave(dest, kDestReplace, R + 1, oneLane ? 0 : in.dims[1], oneLane ? 0 : in.dims[2],
                               oneLane ? 0 : in.dims[3], in.type))
        return err;
    if (int err = setDimScaling(dest.wave, 0, in.delta, in.offset)) return err;
    T* result = nullptr;
    if (int err = getWaveData(dest.wave, &result)) return err;

    std::vector<T> centres(static_cast<size_t>(R));
    for (int64_t i = 0; i < lanes; ++i) {
        const T* from = source.data() + (fromX ? 0 : i * R);
        std::copy(from, from + R, centres.begin());
        doImageEdgesLane(centres.data(), R, steps, result + i * (R + 1));
    }
    return 0;
}

}  // namespace

int ExecuteOrvo_ImageEdges(Orvo_ImageEdgesParams* p) {
    // Flags, /DF, the source.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    const bool fromX = switchNonZero(p->XFlagEncountered, p->XFlagParamsSet[0], p->useSourceXscale);
    CentreSteps steps;
    steps.reverse = switchNonZero(p->RFlagEncountered, p->RFlagParamsSet[0], p->reverse);
    steps.negate = switchNonZero(p->NFlagEncountered, p->NFlagParamsSet[0], p->negate);
    steps.factor = numberOr(p->SFlagEncountered, p->SFlagParamsSet[0], p->scale, 1.0);
    steps.scale = static_cast<float>(steps.factor) != 1.0f;

    InputWave in;
    if (int err = getInputWave(p->sourceWave, kAnyWaveType, in)) return err;
    if (in.type != NT_FP32 && in.type != NT_FP64) return ORVO_NEED_FLOAT_SOURCE;
    const int64_t R = in.rows();
    if (R <= 0) {
        notice("Orvo_ImageEdges: the source has no rows, so there are no bin centres\r");
        return WAVE_HAS_NO_POINTS;
    }
    const int64_t lanes = in.columns() * in.layers() * in.chunks();
    int64_t onlyLane = -1;
    if (isGiven(p->COLFlagEncountered, p->COLFlagParamsSet[0])) {
        const double c = std::trunc(p->column);
        if (!(c >= 0 && c < double(lanes))) {
            notice("Orvo_ImageEdges: /COL=%g is not a lane of the source (0 to %lld)\r", p->column,
                   static_cast<long long>(lanes - 1));
            return NUMBER_OUT_OF_RANGE;
        }
        onlyLane = static_cast<int64_t>(c);
    }

    // 2-4. The result (R + 1 rows, one lane with /COL, else the source's
    // lanes) and the edges of every lane in order.
    DestWave dest;
    resolveDest(dests, p->destinationSpecEncountered, p->destinationSpec, p->destinationSpecParamsSet[0],
                "W_ImageEdges", dest);
    const int err = in.type == NT_FP32 ? makeImageEdges<float>(in, fromX, onlyLane, steps, dest)
                                       : makeImageEdges<double>(in, fromX, onlyLane, steps, dest);
    if (err) return err;

    // Marked modified; a result the caller named becomes the wave reference.
    return finishDest(dest);
}

int RegisterOrvo_ImageEdges() {
    static const char kTemplate[] =
    "Orvo_ImageEdges "
    "/DF=dataFolderRef "
    "/X[=number:useSourceXscale] "
    "/R[=number:reverse] "
    "/N[=number:negate] "
    "/COL=number:column "
    "/S=number:scale wave:sourceWave [, DataFolderAndName:{destinationSpec,real}]";
    return RegisterOperation(kTemplate, kOperationVars_ImageEdges.numVars, kOperationVars_ImageEdges.strVars,
                             static_cast<int>(sizeof(Orvo_ImageEdgesParams)),
                             orvo::executeEntry<Orvo_ImageEdgesParams, ExecuteOrvo_ImageEdges>(), 0);
}
