// Orvo_FilterCenterFreqs: centre frequencies of an auditory filter bank,
// spaced by ERB rate (the default), logarithmically or linearly, and
// optionally the band edges between them for drawing the bank as an image.
#include <algorithm>
#include <cmath>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/image_edges.h"
#include "records/Orvo_FilterCenterFreqs.h"   // Orvo_FilterCenterFreqsParams, written from kTemplate

namespace {

using namespace orvo;

constexpr double kDefaultEarQ = 9.26449;    // ERB-rate parameters (Glasberg and Moore)
constexpr double kDefaultMinBW = 24.7;      // Hz
constexpr int64_t kMaxCenterFreqs = 2048;

// Each refining pass of the ERB-rate search gives up after this many steps,
// or when a step no longer changes H. Neither happens for audio ranges (a
// 2048-band bank up to 20 kHz needs a few dozen steps); both keep absurd
// limits from running on for ever.
constexpr int64_t kMaxSearchSteps = 10000000;

enum class Spacing { ErbRate, Log, Linear };

struct CenterFreqSpec {
    double lowFreq = 0;         // Hz
    double highFreq = 0;        // Hz
    int64_t numBands = 1;       // 1 .. kMaxCenterFreqs
    double earQ = kDefaultEarQ;
    double minBW = kDefaultMinBW;
    Spacing spacing = Spacing::ErbRate;
    bool round = false;         // to whole Hz, halves away from zero
};

// Clamped to 1 .. 2048, then truncated; NaN gives 1.
int64_t getCenterFreqCount(double numBands) {
    if (std::isnan(numBands)) return 1;
    return static_cast<int64_t>(std::clamp(numBands, 1.0, static_cast<double>(kMaxCenterFreqs)));
}

// /TYPE[=growthType]: below 2 (or /TYPE alone, or no /TYPE) ERB rate, from 2
// up to 3 logarithmic, 3 or more linear.
Spacing getSpacing(int encountered, int paramSet, double growthType) {
    if (!encountered || !paramSet || !(growthType >= 2.0)) return Spacing::ErbRate;
    return growthType < 3.0 ? Spacing::Log : Spacing::Linear;
}

// The ERB-rate band for trial low value H, falling from highFreq:
// c_j = A e^(j (ln(w + H) - ln A) / n) - w for j = 0 .. n-1, A = highFreq + w.
// Returns the lowest value c_{n-1}; band (n doubles) may be null. c_0 is
// highFreq itself, written as such so that the rounding of A - w cannot
// lower the top of the bank.
double getErbRateBand(double highFreq, double w, double H, int64_t n, double* band) {
    const double A = highFreq + w;
    const double slope = (std::log(w + H) - std::log(A)) / static_cast<double>(n);
    if (band) {
        band[0] = highFreq;
        for (int64_t j = 1; j < n; ++j) band[j] = A * std::exp(static_cast<double>(j) * slope) - w;
    }
    return A * std::exp(static_cast<double>(n - 1) * slope) - w;
}

enum class Toward { Down, Up };

// One pass of the search: step H, at least once, while the lowest value lies
// on the far side of lowFreq and inside the pass's bound (1 Hz going down,
// 100 kHz going up).
double refine(double lowFreq, double highFreq, double w, int64_t n, double H, double step,
              Toward toward) {
    for (int64_t k = 0; k < kMaxSearchSteps; ++k) {
        const double next = toward == Toward::Down ? H - step : H + step;
        if (next == H) break;
        H = next;
        const double lowest = getErbRateBand(highFreq, w, H, n, nullptr);
        const bool goOn = toward == Toward::Down ? (lowest > lowFreq && lowest > 1.0)
                                                 : (lowest < lowFreq && lowest < 100000.0);
        if (!goOn) break;
    }
    return H;
}

// n >= 2 values rising from just above lowFreq to highFreq, at most three
// decimals each.
void getErbRateFreqs(double lowFreq, double highFreq, double w, int64_t n, double* cf) {
    double H = lowFreq;
    H = refine(lowFreq, highFreq, w, n, H, 1.0, Toward::Down);
    H = refine(lowFreq, highFreq, w, n, H, 0.1, Toward::Up);
    H = refine(lowFreq, highFreq, w, n, H, 0.01, Toward::Down);
    H = refine(lowFreq, highFreq, w, n, H, 0.001, Toward::Up);
    getErbRateBand(highFreq, w, H, n, cf);
    for (int64_t j = 0; j < n; ++j) cf[j] = std::trunc(cf[j] * 1000.0) / 1000.0;
    std::reverse(cf, cf + n);
}

// Fills cf (spec.numBands doubles), rounded when spec.round.
void getCenterFreqs(const CenterFreqSpec& spec, double* cf) {
    const int64_t n = spec.numBands;
    const double low = spec.lowFreq, high = spec.highFreq;
    if (n == 1) {
        const double v = low != high ? low + (high - low) * 0.5 : low;
        // A single value is rounded in single precision.
        cf[0] = spec.round ? std::round(static_cast<float>(v)) : v;
        return;
    }
    const double span = static_cast<double>(n - 1);
    switch (spec.spacing) {
    case Spacing::ErbRate: {
        const double w = spec.earQ * spec.minBW;
        if (low <= high) {
            getErbRateFreqs(low, high, w, n, cf);
        } else {
            // Limits given high to low: the rising band between them, turned
            // round so that the wave still runs from lowFreq to highFreq.
            getErbRateFreqs(high, low, w, n, cf);
            std::reverse(cf, cf + n);
        }
        break;
    }
    case Spacing::Log: {
        const double l0 = std::log10(low), l1 = std::log10(high);
        for (int64_t k = 0; k < n; ++k)
            cf[k] = std::pow(10.0, l0 + static_cast<double>(k) / span * (l1 - l0));
        break;
    }
    case Spacing::Linear:
        for (int64_t k = 0; k < n; ++k) cf[k] = low + static_cast<double>(k) / span * (high - low);
        break;
    }
    if (spec.round)
        for (int64_t k = 0; k < n; ++k) cf[k] = std::round(cf[k]);
}

}  // namespace

int ExecuteOrvo_FilterCenterFreqs(Orvo_FilterCenterFreqsParams* p) {
    using namespace orvo;

    // Flags and parameters. /T is accepted and ignored: no tick waves.
    CenterFreqSpec spec;
    spec.lowFreq = p->lowFreq;
    spec.highFreq = p->highFreq;
    spec.numBands = getCenterFreqCount(p->numBands);
    spec.earQ = numberOr(p->QFlagEncountered, p->QFlagParamsSet[0], p->earQ, kDefaultEarQ);
    spec.minBW = numberOr(p->BFlagEncountered, p->BFlagParamsSet[0], p->minBW, kDefaultMinBW);
    spec.spacing = getSpacing(p->TYPEFlagEncountered, p->TYPEFlagParamsSet[0], p->growthType);
    spec.round = switchOn(p->RFlagEncountered, p->RFlagParamsSet[0], p->round);
    const bool wantEdges = p->EFlagEncountered != 0 && spec.numBands > 1;

    // Destinations: the centre frequencies, then the edges. Edges named like
    // the centre frequencies would be formed over the values they replace:
    // refused before either wave is made.
    DestinationPlan plan("Orvo_FilterCenterFreqs");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;
    PlannedDest& cfs = plan.add(true, destFlag(p->CFsEncountered, p->CFs, p->CFsParamsSet[0]), "CFs");
    cfs.sized(spec.numBands, 0, 0, 0, NT_FP64);
    PlannedDest& edges =
        plan.add(wantEdges, destFlag(p->EFlagEncountered, p->CFimageEdges, p->EFlagParamsSet[0]), "CFsImageEdges");
    edges.sized(spec.numBands + 1, 0, 0, 0, NT_FP64);
    if (int err = plan.make()) return err;
    if (int err = setUnits(cfs.wave(), -1, "Hz")) return err;
    if (wantEdges) {
        if (int err = setUnits(edges.wave(), 0, "Hz")) return err;
        if (int err = setUnits(edges.wave(), -1, "Hz")) return err;
    }

    // Values, rounded with /R, then the edges from the final values.
    getCenterFreqs(spec, cfs.data<double>());
    if (wantEdges) getImageEdgesDouble(spec.numBands, cfs.data<double>(), edges.data<double>());
    return plan.finish();
}

int RegisterOrvo_FilterCenterFreqs() {
    static const char kTemplate[] =
        "Orvo_FilterCenterFreqs "
        "/DF=dataFolderRef "
        "/T[={DataFolderAndName:{tickVals,real},DataFolderAndName:{tickTxt,text}}] "
        "/E[=DataFolderAndName:{CFimageEdges,real}] "
        "/R[=number:round] "
        "/Q[=number:earQ] "
        "/B[=number:minBW] "
        "/TYPE[=number:growthType] number:lowFreq, number:highFreq, number:numBands, DataFolderAndName:{CFs,real}";
    return RegisterOperation(kTemplate, kOperationVars_FilterCenterFreqs.numVars, kOperationVars_FilterCenterFreqs.strVars,
                             static_cast<int>(sizeof(Orvo_FilterCenterFreqsParams)),
                             orvo::executeEntry<Orvo_FilterCenterFreqsParams, ExecuteOrvo_FilterCenterFreqs>(), 0);
}
