// Orvo_CrossingEnvelopeWeights: the running logistic cue weights of
// envelope series (levels at extrema, their times and counts), with the
// internals of the computation per sample and per column, and the two ears'
// weights averaged.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cues/envelope_weights.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_CrossingEnvelopeWeightsParams {
    // /Lim
    int LimFlagEncountered;
    // Narrowed to float when read; without the flag, the limit passed to getEnvelopeWeights is 5.
    double Limit;
    int LimFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /WTS
    int WTSFlagEncountered;
    DataFolderAndName Wts;
    // Zero when the flag is given bare, which the template's square brackets allow. The wave is
    // still made then, because the request is judged by the encountered field and not by this one.
    int WTSFlagParamsSet[1];
    // /AWTS
    int AWTSFlagEncountered;
    // Needs two layers of Ys that share one column of counts; otherwise the request is dropped
    // with a notice.
    DataFolderAndName AvgWts;
    int AWTSFlagParamsSet[1];
    // /EAC
    int EACFlagEncountered;
    DataFolderAndName ExpAccruals;
    int EACFlagParamsSet[1];
    // /AC
    int ACFlagEncountered;
    DataFolderAndName Accruals;
    int ACFlagParamsSet[1];
    // /SIG
    int SIGFlagEncountered;
    DataFolderAndName SigStats;
    int SIGFlagParamsSet[1];
    // /Avg
    int AvgFlagEncountered;
    DataFolderAndName Averages;
    int AvgFlagParamsSet[1];
    // /Dev
    int DevFlagEncountered;
    DataFolderAndName Deviations;
    int DevFlagParamsSet[1];
    int CFsEncountered;
    // One double-precision frequency per channel, used again for each layer.
    waveHndl CFs;
    int CFsParamsSet[1];
    int Crossings_XYCntsEncountered;
    // How many leading rows of each series column are in use, as floats.
    waveHndl Crossings_XYCnts;
    int Crossings_XYCntsParamsSet[1];
    int Crossings_XsEncountered;
    waveHndl Crossings_Xs;
    int Crossings_XsParamsSet[1];
    int Crossings_YsEncountered;
    waveHndl Crossings_Ys;
    int Crossings_YsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

// Marks rows past a column's count and the rates of skipped columns; the isfinite tests on rates
// and weights below rely on it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Checks all four inputs before any destination is made, then copies them, makes the requested
// waves, fills them column by column in parallel and reduces the results on one thread. Returns 0,
// or the code of the first step that failed.
int ExecuteOrvo_CrossingEnvelopeWeights(Orvo_CrossingEnvelopeWeightsParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_CrossingEnvelopeWeights";

    // 1-4. Values, times, counts, centre frequencies.
    InputWave ys, xs, ns, cf;
    if (int err = getInputWave(p->Crossings_Ys, NT_FP32, ys)) return err;
    const CountInt R = ys.rows();
    const CountInt C = ys.columns();
    const CountInt layers = ys.layers();
    // Layers and chunks are laid end to end as extra columns, so 3 columns in 2 layers of a single
    // chunk give A = 6 and column a starts at element a * R.
    const CountInt A = C * layers * ys.chunks();
    if (int err = getInputWave(p->Crossings_Xs, kAnyWaveType, xs)) return err;
    // Layers are not compared, so two ears of Ys can go with a single layer of Xs. The raw dims[1]
    // is used, which is 0 for a one-dimensional wave on either side.
    if (xs.rows() != R || xs.dims[1] != ys.dims[1]) {
        notice("Orvo_CrossingEnvelopeWeights: Number of rows or columns in Xs wave (%lld and %lld) differ from "
               "those in Ys wave (%lld and %lld).\r",
               static_cast<long long>(xs.rows()), static_cast<long long>(xs.dims[1]),
               static_cast<long long>(R), static_cast<long long>(ys.dims[1]));
        return ORVO_LENGTH_MISMATCH;
    }
    if (xs.type != NT_FP32) return ORVO_NEED_FP32;
    if (int err = getInputWave(p->Crossings_XYCnts, kAnyWaveType, ns)) return err;
    // Series with two columns or none pass whatever the counts' length; a column whose index lies
    // beyond the counts is skipped later, in the parallel loop.
    if (ys.dims[1] != 2 && ys.dims[1] != 0 && ns.rows() != C) {
        notice("Orvo_CrossingEnvelopeWeights: Number of rows in Ns wave (%lld) and columns in Ys wave (%lld) "
               "differ.\r",
               static_cast<long long>(ns.rows()), static_cast<long long>(ys.dims[1]));
        return ORVO_LENGTH_MISMATCH;
    }
    if (ns.type != NT_FP32) return ORVO_NEED_FP32;
    if (int err = getInputWave(p->CFs, kAnyWaveType, cf)) return err;
    // A one-dimensional series is one channel and needs one frequency.
    if ((ys.dims[1] > 0 && cf.rows() != C) || cf.rows() < 1) {
        notice("Orvo_CrossingEnvelopeWeights: Number of CFs rows (%lld) differs from the number of Ys columns "
               "(%lld).\r",
               static_cast<long long>(cf.rows()), static_cast<long long>(ys.dims[1]));
        return ORVO_LENGTH_MISMATCH;
    }
    if (cf.type != NT_FP64) return ORVO_NEED_FP64;
    const float S = isGiven(p->LimFlagEncountered, p->LimFlagParamsSet[0]) ? static_cast<float>(p->Limit) : 5.0f;

    // 5. Two ears share one times layer and one counts column.
    const bool share = ys.dims[2] == 2 && ns.dims[1] <= 1;
    // Withdrawn with a notice instead of an error, so the other requested outputs are still
    // computed.
    bool average = p->AWTSFlagEncountered != 0;
    if (average && !share) {
        notice("Orvo_CrossingEnvelopeWeights: To average weights there must be 2 layers of Y values but only 1 "
               "column of N values, ...\r");
        notice("indicating that both layers use the same X values.\r");
        average = false;
    }

    // The inputs are read into scratch: a destination may replace one.
    std::vector<float> values, times, counts;
    std::vector<double> cfs;
    {
        // The pointers serve the calls alone; everything after this block reads the vectors.
        const float* d = nullptr;
        if (int err = copyInputData(p->Crossings_Ys, values, &d)) return err;
        if (int err = copyInputData(p->Crossings_Xs, times, &d)) return err;
        if (int err = copyInputData(p->Crossings_XYCnts, counts, &d)) return err;
        const double* e = nullptr;
        if (int err = copyInputData(p->CFs, cfs, &e)) return err;
    }

    // 6. Destinations, named first.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    char base[MAX_OBJ_NAME + 1];
    if (isGiven(p->NFlagEncountered, p->NFlagParamsSet[0])) {
        if (int err = getStringParam(p->baseNameStr, base)) return err;
    } else {
        copyName(base, "Envelope");
    }
    // These values index spec, dest and data alike, so the rows of spec must stay in this order.
    enum { WTS, AVGWTS, EAC, AC, SIG, AVG, DEV, kWaves };
    struct Spec {
        // When false, no wave is made and the matching data pointer stays null.
        bool want;
        int encountered;
        const DataFolderAndName* name;
        int paramSet;
        const char* suffix;
    };
    const Spec spec[kWaves] = {
        {p->WTSFlagEncountered != 0, p->WTSFlagEncountered, &p->Wts, p->WTSFlagParamsSet[0], "_Wts"},
        {average, p->AWTSFlagEncountered, &p->AvgWts, p->AWTSFlagParamsSet[0], "_AvgWts"},
        {p->EACFlagEncountered != 0, p->EACFlagEncountered, &p->ExpAccruals, p->EACFlagParamsSet[0], "_ExpAccrual"},
        {p->ACFlagEncountered != 0, p->ACFlagEncountered, &p->Accruals, p->ACFlagParamsSet[0], "_Accrual"},
        {p->SIGFlagEncountered != 0, p->SIGFlagEncountered, &p->SigStats, p->SIGFlagParamsSet[0],
         "_FinalSigmaStats"},
        {p->AvgFlagEncountered != 0, p->AvgFlagEncountered, &p->Averages, p->AvgFlagParamsSet[0], "_Avgs"},
        {p->DevFlagEncountered != 0, p->DevFlagEncountered, &p->Deviations, p->DevFlagParamsSet[0], "_Devs"},
    };
    DestWave dest[kWaves];
    for (int k = 0; k < kWaves; ++k) {
        if (!spec[k].want) continue;
        char name[MAX_OBJ_NAME + 1];
        joinName(name, base, spec[k].suffix);
        resolveDest(dests, spec[k].encountered, *spec[k].name, spec[k].paramSet, name, dest[k]);
    }
    auto d = [&](int k) -> const DestWave* { return spec[k].want ? &dest[k] : nullptr; };
    // Comes before the first wave is made, so a clash between two requested outputs stops the call
    // before this code replaces anything.
    if (int err = refuseSharedDestinations(kOp, {d(0), d(1), d(2), d(3), d(4), d(5), d(6)})) return err;

    HeldWaves held;
    const CountInt* dims = ys.dims;
    void* data[kWaves] = {};
    for (int k = 0; k < kWaves; ++k) {
        if (!spec[k].want) continue;
        int err;
        // The averaged weights lose the layer dimension and the statistics have 4 rows, while the
        // rest take the shape of Ys. For Ys of 100 x 3 x 2 that gives 100 x 3, 4 x 3 x 2 and 100 x
        // 3 x 2. The accruals under EAC are double because the trace writes them through a double
        // pointer.
        if (k == AVGWTS)
            err = makeDestWave(dest[k], kDestReplace, R, dims[1], 0, 0, NT_FP32);
        else if (k == SIG)
            err = makeDestWave(dest[k], kDestReplace, 4, dims[1], dims[2], dims[3], NT_FP32);
        else
            err = makeDestWave(dest[k], kDestReplace, R, dims[1], dims[2], dims[3], k == EAC ? NT_FP64 : NT_FP32);
        if (err) return err;
        if (int e = held.hold(dest[k].wave)) return e;
        if (int e = setUnits(dest[k].wave, 0, "s")) return e;
        if (int e = setUnits(dest[k].wave, 1, "Hz")) return e;
        if (k == WTS || k == AVGWTS)
            if (int e = setUnits(dest[k].wave, -1, "Wt")) return e;
        if (k == SIG) {
            // The order must match out[0] to out[3] in the parallel loop.
            static const char* const kLabels[] = {"avg", "dev", "Wt", "X"};
            for (int r = 0; r < 4; ++r)
                if (int e = MDSetDimensionLabel(dest[k].wave, 0, r, kLabels[r])) return e;
        }
        if (int e = getWaveData(dest[k].wave, &data[k])) return e;
    }
    std::vector<float> weightScratch;
    float* weights = static_cast<float*>(data[WTS]);
    // The weights are computed even when not requested, since getEnvelopeWeights writes to them
    // and the average of the two ears reads them.
    if (!weights) {
        weightScratch.assign(static_cast<size_t>(R * A), 0.0f);
        weights = weightScratch.data();
    }
    float* logW = static_cast<float*>(data[AC]);
    double* memW = static_cast<double*>(data[EAC]);
    float* means = static_cast<float*>(data[AVG]);
    float* devs = static_cast<float*>(data[DEV]);
    float* sig = static_cast<float*>(data[SIG]);

    // 7. Every column, in parallel.
    const CountInt timeColumns = static_cast<CountInt>(times.size()) / std::max<CountInt>(R, 1);
    // Starts as NaN so that a column left early, by an abort or an unusable frequency, drops out
    // of the mean.
    std::vector<float> rates(static_cast<size_t>(A), kNaN);
    // Each call writes just its own column's stretch of the outputs and its own element of rates,
    // so no lock is needed.
    parallelFor(A, [&](int64_t a) {
        if (CheckAbort(0)) return;
        // The remainder gives each layer the same frequencies: with C = 3, column 4 is channel 1
        // of the second layer.
        const float f = static_cast<float>(cfs[static_cast<size_t>(a % C)]);
        if (!std::isfinite(f) || f < 1.0f) return;
        // With shared times, the second ear reads the first ear's column: for C = 3, column 4
        // takes times and count from column 1.
        const int64_t src = share && a >= C ? a - C : a;
        // Times or counts this column would read outside the given waves.
        if (src >= timeColumns || src >= static_cast<int64_t>(counts.size())) return;
        const float count = counts[static_cast<size_t>(src)];
        // A negative or NaN count gives 0. The cap at 9e18 keeps the conversion to a 64-bit
        // integer defined for huge or infinite counts, and the limit R keeps reads inside the
        // column: a count of 250 with 100 rows gives 100, and 3.7 gives 3.
        const int64_t n = count >= 0 ? std::min<int64_t>(static_cast<int64_t>(std::min<float>(count, 9e18f)), R) : 0;
        const float* v = values.data() + a * R;
        const float* t = times.data() + src * R;
        const size_t at = static_cast<size_t>(a * R);
        std::fill(weights + at, weights + at + R, 0.0f);
        for (float* col : {logW, means, devs})
            if (col) std::fill(col + at, col + at + R, kNaN);
        if (memW) std::fill(memW + at, memW + at + R, std::numeric_limits<double>::quiet_NaN());
        EnvelopeWeightTrace trace;
        // Trace pointers stay null for outputs not requested.
        trace.logWeights = logW ? logW + at : nullptr;
        trace.memWeights = memW ? memW + at : nullptr;
        trace.means = means ? means + at : nullptr;
        trace.deviations = devs ? devs + at : nullptr;
        trace.secondPass = true;
        getEnvelopeWeights(S, f, v, t, n, weights + at, &trace);
        // An empty column counts as a rate of 0 in the mean, unlike a skipped one: rates of 2, 0
        // and NaN average to 1.
        rates[static_cast<size_t>(a)] = n < 1 ? 0.0f : trace.rate;
        if (sig) {
            float* out = sig + 4 * a;
            if (n < 1) {
                // Fixed values for an empty column, which has no final statistics and no last
                // time; t[n - 1] would lie before the column.
                out[0] = 0, out[1] = 0, out[2] = 0.5f, out[3] = kNaN;
            } else {
                out[0] = static_cast<float>(trace.finalMean);
                out[1] = static_cast<float>(trace.finalDeviation);
                out[2] = static_cast<float>(trace.finalWeight);
                out[3] = t[n - 1];
            }
        }
        // Runs after the computation and blanks the unused tail: with n = 3 and R = 5, rows 3 and
        // 4 become NaN. When n equals R the range is empty.
        for (float* col : {weights, logW, means, devs})
            if (col) std::fill(col + at + n, col + at + R, kNaN);
        if (memW) std::fill(memW + at + n, memW + at + R, std::numeric_limits<double>::quiet_NaN());
    });

    // 8. The mean of the finite rates.
    double sum = 0;
    int64_t used = 0;
    for (float r : rates)
        if (std::isfinite(r)) sum += r, ++used;
    // With no finite rate the variable is set to NaN, so a value from an earlier call does not
    // linger.
    if (int err = setNumVars({{"V_AvgLimit", used > 0 ? sum / static_cast<double>(used)
                                                      : std::numeric_limits<double>::quiet_NaN()}}))
        return err;

    // 9. Both ears' weights averaged where both are finite.
    if (average) {
        float* avg = static_cast<float*>(data[AVGWTS]);
        // Distance from an element of the first ear to the same one of the second: with R = 100
        // and C = 3, element 5 pairs with 305.
        const int64_t plane = R * C;
        for (int64_t j = 0; j < plane; ++j) {
            const float a = weights[j], b = weights[j + plane];
            // Weights of 0.2 and 0.6 give 0.4. An element with either weight not finite is not
            // written here.
            if (std::isfinite(a) && std::isfinite(b)) avg[j] = 0.5f * (a + b);
        }
    }

    // Left until the parallel loop and the averaging have written their data.
    for (int k = 0; k < kWaves; ++k)
        if (spec[k].want)
            if (int err = finishDest(dest[k])) return err;
    return 0;
}

// Flags and parameters in the template must keep the order and types of the params struct's
// fields, because the host fills that struct by position; a change to one needs the same change in
// the other.
int RegisterOrvo_CrossingEnvelopeWeights() {
    static const char kTemplate[] =
        "Orvo_CrossingEnvelopeWeights "
        "/Lim=number:Limit "
        "/DF=dataFolderRef "
        "/N=string:baseNameStr "
        "/WTS[=DataFolderAndName:{Wts,real}] "
        "/AWTS[=DataFolderAndName:{AvgWts,real}] "
        "/EAC[=DataFolderAndName:{ExpAccruals,real}] "
        "/AC[=DataFolderAndName:{Accruals,real}] "
        "/SIG[=DataFolderAndName:{SigStats,real}] "
        "/Avg[=DataFolderAndName:{Averages,real}] "
        "/Dev[=DataFolderAndName:{Deviations,real}] wave:CFs, wave:Crossings_XYCnts, wave:Crossings_Xs, wave:Crossings_Ys";
    return RegisterOperation(kTemplate, kOperationVars_CrossingEnvelopeWeights.numVars, kOperationVars_CrossingEnvelopeWeights.strVars,
                             static_cast<int>(sizeof(Orvo_CrossingEnvelopeWeightsParams)),
                             orvo::executeEntry<Orvo_CrossingEnvelopeWeightsParams, ExecuteOrvo_CrossingEnvelopeWeights>(), 0);
}
