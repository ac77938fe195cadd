// Orvo_NeuronsILD: tuning curves and labels of a population of ILD-tuned neurons.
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
struct Orvo_NeuronsILDParams {
    // /S
    int SFlagEncountered;
    double scaleMaxContraIpsi;
    // Indicators sit in step with the values of their flag. A flag given bare leaves its value
    // unset, so the encountered indicator alone doesn't make the value readable.
    int SFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    double sigmoidWidth;
    int WFlagParamsSet[1];
    // /L
    int LFlagEncountered;
    double L_maxContraILDLabel;
    double L_minIpsiILDLabel;
    // Element 0 belongs to the contra end and element 1 to the ipsi end. Step 2 tests element 1 to
    // choose between a given lower end and a mirrored one.
    int LFlagParamsSet[2];
    // /SL
    int SLFlagEncountered;
    double shiftLabels;
    int SLFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double NumNeurons;
    double numILDbins;
    int NFlagParamsSet[2];
    // /R
    int RFlagEncountered;
    double maximumLevelDifference;
    int RFlagParamsSet[1];
    // /Max
    int MaxFlagEncountered;
    double maximumSigmoidValue;
    int MaxFlagParamsSet[1];
    // /Q
    int QFlagEncountered;
    double Quiet;
    int QFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    int ILDHalfMaximaEncountered;
    DataFolderAndName ILDHalfMaxima;
    int ILDHalfMaximaParamsSet[1];
    // Zero when the caller names no second wave. The curves are then neither planned nor computed,
    // while labels and variables are still produced.
    int ILDNeuronsEncountered;
    DataFolderAndName ILDNeurons;
    int ILDNeuronsParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

// Returns zero or the first error code met. All numeric settings are resolved before the first
// destination is planned, so steps 1 to 5 touch no wave.
int ExecuteOrvo_NeuronsILD(Orvo_NeuronsILDParams* p) {
    using namespace orvo;
    using namespace orvo::neural;

    // 1. Sigmoid width, rescaling, ceiling.
    const double w = std::fabs(numberOr(p->WFlagEncountered, p->WFlagParamsSet[0], p->sigmoidWidth, 4.0));
    // Leaving out /S means rescaling is on; only a given /S can turn it off. The literal 1 is
    // right because the short circuit reaches switchOn only when the flag was encountered.
    const bool rescale = !p->SFlagEncountered || switchOn(1, p->SFlagParamsSet[0], p->scaleMaxContraIpsi);
    double ceiling = numberOr(p->MaxFlagEncountered, p->MaxFlagParamsSet[0], p->maximumSigmoidValue, 1.0);
    // Written as a negated comparison so that NaN falls back to 1.0 together with zero and
    // negative values; `ceiling <= 0` would let NaN through.
    if (!(ceiling > 0)) ceiling = 1.0;
    const bool quiet = quietOn(p->QFlagEncountered, p->QFlagParamsSet[0], p->Quiet);

    // 2. Label range, in ascending order; a zero range end is only warned about.
    double hi = 6 * w, lo = -6 * w;
    // Without /L the range stays at six sigmoid widths to either side, so w = 4 gives -24 to 24
    // dB.
    if (p->LFlagEncountered) {
        hi = p->L_maxContraILDLabel;
        // A single value gives a symmetric range: /L=20 becomes -20 to 20.
        lo = p->LFlagParamsSet[1] ? p->L_minIpsiILDLabel : -hi;
        if (p->L_maxContraILDLabel == 0) notice("Orvo_NeuronsILD Warning: ILD min/max 'label' cannot equal 0.\r");
        if (p->LFlagParamsSet[1] && p->L_maxContraILDLabel == 0 && p->L_minIpsiILDLabel == 0)
            notice("Orvo_NeuronsILD Warning: ILD min/max 'label' cannot equal 0.\r");
        // Accepts the two ends in either order, and also a lone negative value: /L=-20 first gives
        // hi = -20, lo = 20. Lmax in step 4 depends on lo <= hi.
        if (lo > hi) std::swap(lo, hi);
    }

    // 3. Label shift.
    const double shift = p->SLFlagEncountered ? shiftLabelRange(p->shiftLabels, lo, hi) : reportedLabelShift(lo, hi);

    // 4. Axis: never narrower than the largest label magnitude. A NaN /R
    // counts as absent.
    const double Lmax = std::max(hi, -lo);
    // Since lo <= hi, the larger of hi and -lo is the largest magnitude: -10 to 30 gives Lmax = 30
    // and a default axis of -60 to 60.
    double Rc = 2 * Lmax;
    if (p->RFlagEncountered && !std::isnan(p->maximumLevelDifference)) {
        // The sign of /R is dropped, because the axis is laid out symmetrically from -Rc to Rc.
        const double A = std::fabs(p->maximumLevelDifference);
        // With Lmax = 24, /R=10 is raised to 24, /R=30 is used but draws the notice because 30 <
        // 48, and /R=60 is used silently.
        if (A <= Lmax) {
            Rc = Lmax;
        } else {
            if (A < 2 * Lmax)
                notice("Orvo_NeuronsILD Warning: ILD range (/R=%.1f) is less than twice the maximum 'label' value "
                       "(%.1f < %.1f).\r",
                       A, A, 2 * Lmax);
            Rc = A;
        }
    }

    // 5. Counts and the rescaling constant.
    const int64_t N = oddCount(numberOr(p->NFlagEncountered, p->NFlagParamsSet[0], p->NumNeurons, 501));
    // The bin count is the second value of /N and has its own indicator, so /N may set the neuron
    // count alone.
    const int64_t numBins = binCount(isGiven(p->NFlagEncountered, p->NFlagParamsSet[1]), p->numILDbins, lo, hi);
    // A k of zero is what the curve function receives when rescaling is off.
    const float k = rescale ? ildRescaling(Lmax, w) : 0.0f;

    // 6. Destinations, both named before either is made.
    DestinationPlan plan("Orvo_NeuronsILD");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    // The labels are planned unconditionally, whereas the curves below depend on the second wave
    // being named. The plan keeps both entries, and `made` later tells whether a wave exists.
    PlannedDest& labelWave = plan.add(true, destFlag(p->ILDHalfMaximaEncountered, p->ILDHalfMaxima,
                                                     p->ILDHalfMaximaParamsSet[0]), "ILDHalfMaxima");
    labelWave.sized(N).filled(DestFill::Zero);
    PlannedDest& neurons = plan.add(p->ILDNeuronsEncountered != 0,
                                    destFlag(p->ILDNeuronsEncountered, p->ILDNeurons, p->ILDNeuronsParamsSet[0]),
                                    "ILDNeurons");
    // Rows are ILD bins and columns are neurons, so one neuron's curve is one column.
    neurons.sized(numBins, N).filled(DestFill::Zero);
    // The population, up to 400 MB against the labels' 40 KB, is made
    // first: without memory for it, no other output has replaced a wave.
    if (int err = plan.make(neurons)) return err;
    if (int err = plan.make()) return err;
    if (int err = setUnits(labelWave.wave(), -1, "dB")) return err;
    if (neurons.made) {
        // Dividing by numBins - 1 puts the last row exactly on +Rc: Rc = 48 with 97 bins gives a
        // step of 1 dB from -48 to 48. This needs at least two bins.
        if (int err = setDimScaling(neurons.wave(), 0, 2 * Rc / double(numBins - 1), -Rc)) return err;
        if (int err = setUnits(neurons.wave(), 0, "dB")) return err;
        if (int err = setUnits(neurons.wave(), 1, "N")) return err;
        if (int err = setUnits(neurons.wave(), -1, "activity")) return err;
    }

    // 7. Labels and curves.
    float* labels = labelWave.data<float>();
    float delta = 0;
    int64_t zeroIndex = -1;
    // Must run before the curves, since each curve task is handed this label array.
    get_ILD_NeuronLabels(lo, hi, labels, N, &delta, &zeroIndex);
    if (neurons.made) {
        float* curves = neurons.data<float>();
        // One task per neuron. The lambda captures by reference, so the locals it uses must
        // outlive the loop and must not change while it runs.
        parallelFor(N, [&](int64_t i) {
            ILDcurves_Sigmoidal(i, Rc, labels, curves, numBins, w, static_cast<float>(ceiling), k);
        });
    }

    // 8. Variables, with the /DF folder current.
    if (!(quiet && !p->calledFromFunction)) {
        // Skipped only when quiet is on and the caller is not a function; a call from a function
        // gets its variables even with /Q. The minimum and maximum are simply the first and last
        // labels, with no search.
        int err = setVarsInFolder(p->DFFlagEncountered ? p->DFFolder : nullptr, {{"V_ILDdelta", delta},
                                                                               {"V_HalfMaxima_Min", labels[0]},
                                                                               {"V_HalfMaxima_Max", labels[N - 1]},
                                                                               {"V_ILDLabelShift", shift}});
        if (err) return err;
    }
    // Reached only when every earlier step returned zero.
    return plan.finish();
}

int RegisterOrvo_NeuronsILD() {
    // The order of flags and values here fixes the layout of Orvo_NeuronsILDParams. Adding,
    // removing or moving one means making the same change in the struct.
    static const char kTemplate[] =
        "Orvo_NeuronsILD "
        "/S[=number:scaleMaxContraIpsi] "
        "/W[=number:sigmoidWidth] "
        "/L={number:L_maxContraILDLabel[,number:L_minIpsiILDLabel]} "
        "/SL=number:shiftLabels "
        "/N={number:NumNeurons[,number:numILDbins]} "
        "/R=number:maximumLevelDifference "
        "/Max=number:maximumSigmoidValue "
        "/Q[=number:Quiet] "
        "/DF=dataFolderRef DataFolderAndName:{ILDHalfMaxima,real} [,DataFolderAndName:{ILDNeurons,real}]";
    // The struct size goes to the host with the template, so both must describe the same layout.
    return RegisterOperation(kTemplate, kOperationVars_NeuronsILD.numVars, kOperationVars_NeuronsILD.strVars,
                             static_cast<int>(sizeof(Orvo_NeuronsILDParams)),
                             orvo::executeEntry<Orvo_NeuronsILDParams, ExecuteOrvo_NeuronsILD>(), 0);
}
