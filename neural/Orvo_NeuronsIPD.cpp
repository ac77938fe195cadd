// Orvo_NeuronsIPD: tuning curves and labels of a population of IPD-tuned neurons.
#include <algorithm>
#include <cmath>
#include <utility>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "neural/neuron_populations.h"
#include "numeric/parallel.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_NeuronsIPDParams {
    // /F
    int FFlagEncountered;
    // A string handle, not a C string; step 1 copies it into a local buffer before using it, and
    // only if /F was encountered.
    Handle functionTypeStr;
    int FFlagParamsSet[1];
    // /EC
    int ECFlagEncountered;
    double extraCycles;
    int ECFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double NumNeurons;
    double numIPDbins;
    int NFlagParamsSet[2];
    // /L
    int LFlagEncountered;
    double L_maxContraPhaseLabel;
    double L_minIpsiPhaseLabel;
    // As with /ML and /HML, element 1 tells whether the lower end was given; without it readRange
    // mirrors the first value.
    int LFlagParamsSet[2];
    // /ML
    int MLFlagEncountered;
    double ML_maxContraPhaseLabel;
    double ML_minIpsiPhaseLabel;
    int MLFlagParamsSet[2];
    // /HML
    int HMLFlagEncountered;
    double HML_maxContraPhaseLabel;
    double HML_minIpsiPhaseLabel;
    int HMLFlagParamsSet[2];
    // /SL
    int SLFlagEncountered;
    double shiftLabels;
    int SLFlagParamsSet[1];
    // /R
    int RFlagEncountered;
    double maximumPhase;
    int RFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double Quiet;
    int QFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int IPDHalfMaximaEncountered;
    DataFolderAndName IPDHalfMaxima;
    int IPDHalfMaximaParamsSet[1];
    // This wave and IPDNeurons are optional independently of each other in step 5, each through
    // its own encountered indicator.
    int IPDMaximaEncountered;
    DataFolderAndName IPDMaxima;
    int IPDMaximaParamsSet[1];
    int IPDNeuronsEncountered;
    DataFolderAndName IPDNeurons;
    int IPDNeuronsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

// max = first, min = second or -max, in ascending order.
void readRange(double first, bool secondGiven, double second, double& lo, double& hi) {
    hi = first;
    lo = secondGiven ? second : -first;
    // Makes the order of the arguments irrelevant: first = -0.1 and second = 0.4 end as lo = -0.1,
    // hi = 0.4. A lone -0.3 gives -0.3 to 0.3, just as 0.3 does.
    if (lo > hi) std::swap(lo, hi);
}

}  // namespace

// Returns zero or the first error code met. The choice of tuning function comes first because it
// sets the default label range, the half width used for the labels and the curve routine.
int ExecuteOrvo_NeuronsIPD(Orvo_NeuronsIPDParams* p) {
    using namespace orvo;
    using namespace orvo::neural;

    // 1. The tuning function.
    IPDCurve curve = IPDCurve::LogNormal20;
    if (p->FFlagEncountered) {
        // One character more than the longest object name, for the terminating null.
        char text[MAX_OBJ_NAME + 1];
        // A string that can't be read ends the operation before any destination has been planned.
        if (int err = getStringParam(p->functionTypeStr, text)) return err;
        curve = selectIPDCurve(text);
    }
    const IPDCurveInfo info = ipdCurveInfo(curve);

    // 2. Label range and kind: each flag given overrides the ones before.
    double lo = info.raisedCosine ? 0.0 : -0.2;
    double hi = info.raisedCosine ? 0.26 : 0.2;
    bool maxKind = false;
    if (p->LFlagEncountered) {
        readRange(p->L_maxContraPhaseLabel, p->LFlagParamsSet[1], p->L_minIpsiPhaseLabel, lo, hi);
        // /L doesn't say which kind it means, so symmetry decides. /L=0.2 gives -0.2 to 0.2 and is
        // read as half-maximum labels; /L={0.26,0} is asymmetric and is read as maximum labels.
        // The 1e-5 tolerance keeps rounding in typed values from changing the kind.
        maxKind = !(-lo >= hi - 1e-5 && -lo <= hi + 1e-5);
    }
    // /ML replaces both the range and the kind that /L may have set, with no symmetry test.
    if (p->MLFlagEncountered) {
        readRange(p->ML_maxContraPhaseLabel, p->MLFlagParamsSet[1], p->ML_minIpsiPhaseLabel, lo, hi);
        maxKind = true;
    }
    // Tested last, so /HML wins when several label flags are given, whatever their order on the
    // command line. Moving these blocks changes that precedence.
    if (p->HMLFlagEncountered) {
        readRange(p->HML_maxContraPhaseLabel, p->HMLFlagParamsSet[1], p->HML_minIpsiPhaseLabel, lo, hi);
        maxKind = false;
    }

    // 3. Label shift.
    const double shift = p->SLFlagEncountered ? shiftLabelRange(p->shiftLabels, lo, hi) : reportedLabelShift(lo, hi);

    // 4. Counts.
    const int64_t N = oddCount(numberOr(p->NFlagEncountered, p->NFlagParamsSet[0], p->NumNeurons, 501));
    const int64_t numBins = binCount(isGiven(p->NFlagEncountered, p->NFlagParamsSet[1]), p->numIPDbins, lo, hi);
    // A bare /EC turns extra cycles on. A value is truncated and then clamped to 0 or 1: 0.9 is
    // off, 1.9 and 5 are on, and -1 is off.
    const bool extraCycles = p->ECFlagEncountered &&
                             (!p->ECFlagParamsSet[0] || std::clamp(std::trunc(p->extraCycles), 0.0, 1.0) == 1.0);
    // Half the span of the phase axis, in cycles. It is taken independently of the label range.
    const double R = numberOr(p->RFlagEncountered, p->RFlagParamsSet[0], p->maximumPhase, 1.25);
    const bool quiet = quietOn(p->QFlagEncountered, p->QFlagParamsSet[0], p->Quiet);

    // 5. Destinations, all named before any is made.
    DestinationPlan plan("Orvo_NeuronsIPD");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    PlannedDest& halfMaxima = plan.add(true, destFlag(p->IPDHalfMaximaEncountered, p->IPDHalfMaxima,
                                                      p->IPDHalfMaximaParamsSet[0]), "IPDHalfMaxima");
    // One row per neuron and two columns, which is why the label pointer below spans 2 * N floats.
    halfMaxima.sized(N, 2).filled(DestFill::Zero);
    PlannedDest& maxima = plan.add(p->IPDMaximaEncountered != 0,
                                   destFlag(p->IPDMaximaEncountered, p->IPDMaxima, p->IPDMaximaParamsSet[0]),
                                   "IPDMaxima");
    maxima.sized(N).filled(DestFill::Zero);
    PlannedDest& neurons = plan.add(p->IPDNeuronsEncountered != 0,
                                    destFlag(p->IPDNeuronsEncountered, p->IPDNeurons, p->IPDNeuronsParamsSet[0]),
                                    "IPDNeurons");
    neurons.sized(numBins, N).filled(DestFill::Zero);
    // The population, up to 400 MB against the labels' 80 KB, is made
    // first: without memory for it, no other output has replaced a wave.
    if (int err = plan.make(neurons)) return err;
    if (int err = plan.make()) return err;
    if (int err = setUnits(halfMaxima.wave(), -1, "cycles")) return err;
    if (maxima.made)
        if (int err = setUnits(maxima.wave(), -1, "cycles")) return err;
    if (neurons.made) {
        // The first row lies at -R and the last at +R: R = 1.25 with 251 bins gives steps of 0.01
        // cycles. The division needs at least two bins.
        if (int err = setDimScaling(neurons.wave(), 0, 2 * R / double(numBins - 1), -R)) return err;
        if (int err = setUnits(neurons.wave(), 0, "cycles")) return err;
        if (int err = setUnits(neurons.wave(), 1, "N")) return err;
        if (int err = setUnits(neurons.wave(), -1, "activity")) return err;
    }

    // 6. Labels: half-maximum labels in column 0, maximum labels in column 1.
    float* labels = halfMaxima.data<float>();
    float delta = 0;
    int64_t zeroIndex = -1;
    // Columns are stored one after the other, so labels + N is the start of column 1. The maximum
    // column is passed before the half-maximum column, the reverse of their order in the wave;
    // swapping the two pointers would compile without complaint.
    get_IPD_NeuronLabels(maxKind, info.halfWidth, lo, hi, labels + N, labels, N, &delta, &zeroIndex);
    // The optional wave repeats column 1, so it has to be copied after the labels are filled in.
    if (maxima.made) std::copy(labels + N, labels + 2 * N, maxima.data<float>());

    // 7. Tuning curves, one neuron per task.
    if (neurons.made) {
        float* curves = neurons.data<float>();
        // The shared label array must be complete before this loop starts; the tasks differ only
        // in the neuron index i.
        parallelFor(N, [&](int64_t i) {
            // Both routines take the same arguments, and shapeCode selects the variant within the
            // family, so it must come from the same info record as raisedCosine.
            if (info.raisedCosine)
                IPDcurves_RaisedCosine(i, R, labels, curves, numBins, extraCycles, info.shapeCode);
            else
                IPDcurves_LogNormal(i, R, labels, curves, numBins, extraCycles, info.shapeCode);
        });
    }

    // 8. Variables, with the /DF folder current.
    if (!(quiet && !p->calledFromFunction)) {
        // Indices 0 and N - 1 are the ends of the half-maximum column, N and 2 * N - 1 those of
        // the maximum column. They are read from IPDHalfMaxima, so they are available even when
        // IPDMaxima wasn't requested.
        int err = setVarsInFolder(p->DFFlagEncountered ? p->DFFolder : nullptr,
                                  {{"V_NeuronWidth", info.fullWidth},
                                   {"V_IPDdelta", delta},
                                   {"V_MaxHalfMaxOffset", double(zeroIndex)},
                                   {"V_HalfMaxima_Min", labels[0]},
                                   {"V_HalfMaxima_Max", labels[N - 1]},
                                   {"V_Maxima_Min", labels[N]},
                                   {"V_Maxima_Max", labels[2 * N - 1]},
                                   {"V_IPDLabelShift", shift}});
        if (err) return err;
    }
    return plan.finish();
}

int RegisterOrvo_NeuronsIPD() {
    // The three label flags share one form but fill separate fields, which lets step 2 apply its
    // precedence after parsing. Flag order here must stay that of the struct.
    static const char kTemplate[] =
        "Orvo_NeuronsIPD "
        "/F=string:functionTypeStr "
        "/EC[=number:extraCycles] "
        "/N={number:NumNeurons[,number:numIPDbins]} "
        "/L={number:L_maxContraPhaseLabel[,number:L_minIpsiPhaseLabel]} "
        "/ML={number:ML_maxContraPhaseLabel[,number:ML_minIpsiPhaseLabel]} "
        "/HML={number:HML_maxContraPhaseLabel[,number:HML_minIpsiPhaseLabel]} "
        "/SL=number:shiftLabels "
        "/R=number:maximumPhase "
        "/Q[=number:Quiet] "
        "/DF=dataFolderRef DataFolderAndName:{IPDHalfMaxima,real} [,DataFolderAndName:{IPDMaxima,real} ,DataFolderAndName:{IPDNeurons,real}]";
    // executeEntry ties the parameter struct to its handler at compile time, but nothing here
    // checks the struct against the template text.
    return RegisterOperation(kTemplate, kOperationVars_NeuronsIPD.numVars, kOperationVars_NeuronsIPD.strVars,
                             static_cast<int>(sizeof(Orvo_NeuronsIPDParams)),
                             orvo::executeEntry<Orvo_NeuronsIPDParams, ExecuteOrvo_NeuronsIPD>(), 0);
}
