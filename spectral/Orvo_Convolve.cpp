// Orvo_Convolve: the full linear convolution of every column of one signal
// wave with the matching column of a second (a signal with impulse
// responses), by DFT, into a new wave or in place of the second.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/dft_kernels.h"
#include "numeric/dft_sizes.h"
#include "numeric/parallel.h"
#include "numeric/vdsp.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_ConvolveParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /CX
    int CXFlagEncountered;
    double centerRowScale;
    int CXFlagParamsSet[1];
    // /DEST
    int DESTFlagEncountered;
    DataFolderAndName destSpec;
    int DESTFlagParamsSet[1];
    int Input1Encountered;
    waveHndl Input1;
    int Input1ParamsSet[1];
    int Input2Encountered;
    waveHndl Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_Convolve(Orvo_ConvolveParams* p) {
    using namespace orvo;
    static const char kWarning[] = "Orvo_Convolve Warning";

    DestinationPlan plan("Orvo_Convolve");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // 1. Inputs: equal x deltas, columns, layers and chunks, or a notice and
    // nothing made.
    InputWave in1, in2;
    if (int err = getInputWave(p->Input1, NT_FP32, in1)) return err;
    if (int err = getInputWave(p->Input2, NT_FP32, in2)) return err;
    const char* mismatch = nullptr;
    if (in1.delta != in2.delta)
        mismatch = "X-scales differ for input 1 and input 2";
    else if (in1.columns() != in2.columns())
        mismatch = "Inputs 1 and 2 must have the same number of columns";
    else if (in1.layers() != in2.layers())
        mismatch = "Inputs 1 and 2 must have the same number of layers";
    else if (in1.chunks() != in2.chunks())
        mismatch = "Inputs 1 and 2 must have the same number of chunks";
    if (mismatch) {
        notice("%s. %s.\r", kWarning, mismatch);
        return 0;
    }
    const int64_t r1 = in1.rows(), r2 = in2.rows();
    const int64_t v = std::max(r1, r2), outRows = 2 * v;
    const int64_t columns = in1.columns() * in1.layers() * in1.chunks();
    const double dx = in1.delta;
    const double x0 = switchOn(p->CXFlagEncountered, p->CXFlagParamsSet[0], p->centerRowScale)
                          ? -double(v - 1) * dx
                          : in1.offset;

    // 2. The setups of the one DFT length, shared by every column: long
    // enough for the linear convolution (R1 + R2 - 1 rows), whose rows
    // beyond are 0.
    const int64_t linear = std::max<int64_t>(r1 + r2 - 1, 1);
    const int64_t n = getDFTsizeFor(linear);
    DFTSetupPtr forward(dftSetupCreateReal(n, kDFTForward));
    DFTSetupPtr inverse(dftSetupCreateReal(n, kDFTInverse));
    if (!forward || !inverse) return ORVO_DFT_FAILED;

    // 3. The destination: a new wave, or scratch that replaces Input2 at the
    // end. A /DEST wave named like an input replaces it, so the input is read
    // aside first.
    const bool toDest = p->DESTFlagEncountered != 0;
    const float* a = nullptr;
    const float* b = nullptr;
    if (int err = plan.input(in1.wave, &a)) return err;
    if (int err = plan.input(in2.wave, &b)) return err;
    PlannedDest& dest = plan.add(toDest, destFlag(1, p->destSpec, p->DESTFlagParamsSet[0]), "W_Convolved");
    dest.sized(outRows, in1.dims[1], in1.dims[2], in1.dims[3]);
    if (int err = plan.make()) return err;
    std::vector<float> result;
    float* out = dest.data<float>();
    if (!toDest) {
        try {
            result.resize(size_t(outRows * columns));
        } catch (const std::bad_alloc&) {
            return NOMEM;
        }
        out = result.data();
    }

    // 4. Every column of every layer and chunk on its own.
    std::atomic<int> failure{0};
    parallelFor(outRows > 0 ? columns : 0, [&](int64_t j) {
        float* o = out + j * outRows;
        if (int err = ConvolveDFT(forward.get(), inverse.get(), 0, a + j * r1, r1, b + j * r2, r2, o, linear)) {
            failure = err;
            return;
        }
        std::fill(o + std::min(linear, outRows), o + outRows, 0.0f);
    });
    if (failure) return failure;
    if (int err = abortCode()) return err;    // aborted: Input2 is not replaced by a partial result

    // 5. Scaling; without /DEST the result takes Input2's place.
    if (toDest) {
        if (int err = setRowScaling(dest.wave(), dx, x0, "s")) return err;
        return plan.finish();
    }
    CountInt sizes[MAX_DIMENSIONS + 1] = {outRows, -1, -1, -1, 0};
    if (int err = MDChangeWave(in2.wave, -1, sizes)) return err;
    float* data = nullptr;
    if (int err = getWaveData(in2.wave, &data)) return err;
    if (!result.empty()) memcpy(data, result.data(), result.size() * sizeof(float));
    if (int err = setRowScaling(in2.wave, dx, x0, "s")) return err;
    WaveHandleModified(in2.wave);
    return 0;
}

int RegisterOrvo_Convolve() {
    static const char kTemplate[] =
        "Orvo_Convolve "
        "/DF=dataFolderRef "
        "/CX[=number:centerRowScale] "
        "/DEST[=DataFolderAndName:{destSpec,real}] wave:Input1,  wave:Input2";
    return RegisterOperation(kTemplate, kOperationVars_Convolve.numVars, kOperationVars_Convolve.strVars,
                             static_cast<int>(sizeof(Orvo_ConvolveParams)),
                             orvo::executeEntry<Orvo_ConvolveParams, ExecuteOrvo_Convolve>(), 0);
}
