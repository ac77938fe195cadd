// Orvo_DFTSpectrum: magnitude and phase spectra of every column of a signal
// (or of two one-dimensional signals), from one DFT of the whole signal or as
// the mean over Hann-windowed frames, optionally in dB and smoothed over
// fractional-octave bands.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/dft_sizes.h"
#include "numeric/parallel.h"
#include "numeric/vdsp.h"
#include "spectral/octave_smooth.h"
#include "spectral/spectra.h"

namespace {

using namespace orvo;

constexpr double kDefaultDbRef = 2e-5;        // 20 uPa
constexpr double kDefaultOctDenominator = 6;
constexpr double kSmallestOctDenominator = 0.1;

// A count from a user's number: truncated, NaN as 0, kept inside +-1e18.
int64_t wholeCount(double v) { return std::isnan(v) ? 0 : int64_t(std::clamp(std::trunc(v), -1e18, 1e18)); }

// The largest compatible size at or below rows (rows >= 16). The search works
// in single precision and may round onto a size just above rows.
int64_t largestDFTsizeWithin(int64_t rows) {
    int64_t size = isCompatibleDFTsize(rows) == 0 ? rows : nextSmallerDFTsize(rows);
    const float* table = getDFTsizeTable();
    for (int k = kDFTsizeCount - 1; k >= 0 && size > rows; --k)
        if (int64_t(table[k]) < size) size = int64_t(table[k]);
    return size;
}

// Frame length and hop of /F, with the notices of every adjustment.
// ORVO_DFT_FAILED (with a notice) when the signal is shorter than the
// shortest frame.
int getFrames(double pntsValue, int overlapGiven, double overlapValue, int64_t rows, int64_t& pnts,
              int64_t& hop) {
    if (rows < kSmallestDFTsize) {
        notice("Orvo_DFTSpectrum: /F needs at least %lld source points (the source has %lld)\r",
               static_cast<long long>(kSmallestDFTsize), static_cast<long long>(rows));
        return ORVO_DFT_FAILED;
    }
    pnts = wholeCount(pntsValue);
    if (pnts <= 15) {
        notice("Orvo_DFTSpectrum: /F=pnts, value passed for pnts (%lld) increased to 16\r",
               static_cast<long long>(pnts));
        pnts = 16;
    }
    if (isCompatibleDFTsize(pnts) != 0) {
        const int64_t closest = closestDFTsize(double(pnts));
        notice(closest < pnts ? "Orvo_DFTSpectrum: /F=pnts, DFT-incompatible pnts (%lld) decreased to %lld\r"
                              : "Orvo_DFTSpectrum: /F=pnts, DFT-incompatible pnts (%lld) increased to %lld\r",
               static_cast<long long>(pnts), static_cast<long long>(closest));
        pnts = closest;
    }
    double overlap = overlapGiven ? overlapValue : 0;
    if (pnts > rows || pnts == 0) {
        pnts = largestDFTsizeWithin(rows);
        notice("Orvo_DFTSpectrum: /F=pnts, pnts greater than the number of source points. Decreased to %lld\r",
               static_cast<long long>(pnts));
        overlap = 1;
    }
    // 0..1 a fraction of the frame, above 1 a number of points.
    double points = overlap >= 0 && overlap <= 1 ? overlap * double(pnts) : overlap;
    if (std::isnan(points)) points = 1;
    const int64_t kept = int64_t(std::clamp(std::trunc(points), 1.0, double(pnts - 1)));
    hop = pnts - kept;
    return 0;
}

// Spectrum points of the single DFT, with the notices of each step.
int64_t getSpectrumPoints(int given, double value, int64_t half) {
    int64_t points = given ? wholeCount(value) : 0;
    if (points < 9) points = half;
    if (points > half) {
        notice("Orvo_DFTSpectrum: Spectrum points (%lld) reduced to half the length of the input signal (%lld).\r",
               static_cast<long long>(points), static_cast<long long>(half));
        points = half;
    }
    if (points >= 1 && points <= 31) {
        notice("Orvo_DFTSpectrum: Spectrum points (0 < %lld < 32) increased to half the length of the input "
               "signal (%lld).\r",
               static_cast<long long>(points), static_cast<long long>(half));
        points = half;
    }
    if (points < 1) points = half;
    return points;
}

}  // namespace

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_DFTSpectrumParams {
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    double SpectrumPnts;
    int NFlagParamsSet[1];
    // /DB
    int DBFlagEncountered;
    double dBSpectrumRef;
    int DBFlagParamsSet[1];
    // /OCT
    int OCTFlagEncountered;
    double OctSmoothDenominator;
    int OCTFlagParamsSet[1];
    // /W
    int WFlagEncountered;
    double onoffLength_ms;
    int WFlagParamsSet[1];
    // /WI
    int WIFlagEncountered;
    double windowInput;
    int WIFlagParamsSet[1];
    // /F
    int FFlagEncountered;
    double Frames_Points;
    double Frames_Overlap;
    int FFlagParamsSet[2];
    // /PHI
    int PHIFlagEncountered;
    DataFolderAndName Phase;
    int PHIFlagParamsSet[1];
    // /MAG
    int MAGFlagEncountered;
    DataFolderAndName Magnitude;
    int MAGFlagParamsSet[1];
    int InputEncountered;
    waveHndl Input;
    int InputParamsSet[1];
    int Input2Encountered;
    waveHndl Input2;
    int Input2ParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

int ExecuteOrvo_DFTSpectrum(Orvo_DFTSpectrumParams* p) {
    using namespace orvo;

    DestinationPlan plan("Orvo_DFTSpectrum");
    if (int err = plan.begin(p->DFFlagEncountered, p->DFFolder)) return err;

    // 1. Inputs. A non-positive or NaN sampling interval is no time scale.
    InputWave in, in2;
    if (int err = getInputWave(p->Input, NT_FP32, in)) return err;
    if (!(in.delta > 0 && in.delta <= 1)) return ORVO_BAD_X_SCALING;
    const bool two = p->Input2Encountered != 0;
    if (two) {
        if (int err = getInputWave(p->Input2, NT_FP32, in2)) return err;
        if (in2.rows() != in.rows()) return ORVO_ROWS_MISMATCH;
        if (in.numDims != 1 || in2.numDims != 1) return ORVO_DIMENSION_MISMATCH;
        if (!(in2.delta > 0 && in2.delta < 1)) return ORVO_BAD_X_SCALING;
        if (in2.delta != in.delta || in2.offset != in.offset) return ORVO_ROW_SCALING_MISMATCH;
    }
    const int64_t rows = in.rows();
    const double dx = in.delta;
    const int64_t signals = two ? 2 : in.columns() * in.layers() * in.chunks();

    // 2. Flags.
    const double dbRef = p->DBFlagEncountered
                             ? numberOr(1, p->DBFlagParamsSet[0], p->dBSpectrumRef, kDefaultDbRef)
                             : -1;
    const double octB = p->OCTFlagEncountered
                            ? numberOr(1, p->OCTFlagParamsSet[0], p->OctSmoothDenominator, kDefaultOctDenominator)
                            : 0;
    const bool smooth = octB >= kSmallestOctDenominator;
    const bool frames = p->FFlagEncountered != 0;
    const bool wantMag = p->MAGFlagEncountered != 0, wantPhase = p->PHIFlagEncountered != 0;

    SpectrumSpec spec;
    spec.rows = rows;
    spec.dbRef = dbRef > 0 ? dbRef : 0;
    spec.bandFactor = smooth ? getOctaveBandFactor(octB) : 0;
    int64_t outRows = 0;
    bool windowInput = false;
    std::vector<float> window;
    if (frames) {
        if (p->WFlagEncountered || p->NFlagEncountered || p->WIFlagEncountered)
            notice("Orvo_DFTSpectrum: /W, /N or /WI flag overridden by /F flag\r");
        int64_t pnts = 0, hop = 0;
        if (int err = getFrames(p->Frames_Points, p->FFlagParamsSet[1], p->Frames_Overlap, rows, pnts, hop))
            return err;
        spec.dftSize = pnts;
        spec.hop = hop;
        outRows = pnts / 2;
        spec.outDelta = 1.0 / (double(pnts - 2) * dx);
        window.resize(size_t(pnts));
        hannWindow(window.data(), pnts, kHannDenorm);
    } else {
        spec.dftSize = getDFTsizeFor(std::max<int64_t>(rows, 1));
        const double rampMs = p->WFlagEncountered ? numberOr(1, p->WFlagParamsSet[0], p->onoffLength_ms, 0) : -1;
        window.resize(size_t(std::max<int64_t>(rows, 1)));
        if (!getSpectrumWindow(window.data(), rows, rampMs, dx)) window.clear();
        windowInput = !window.empty() && switchOnUntruncated(p->WIFlagEncountered, p->WIFlagParamsSet[0],
                                                             p->windowInput);
        spec.points = getSpectrumPoints(p->NFlagEncountered && p->NFlagParamsSet[0], p->SpectrumPnts,
                                        spec.dftSize / 2);
        outRows = spec.points;
        spec.outDelta = 1.0 / (double(2 * spec.points - 2) * dx);
    }
    DFTSetupPtr setup(dftSetupCreateReal(spec.dftSize, kDFTForward));
    if (!setup) return ORVO_DFT_FAILED;

    // 3. Destinations, all named before any is made. One named like an input
    // replaces it: the input is read aside first.
    char inName[MAX_OBJ_NAME + 1] = {};
    WaveName(in.wave, inName);
    const CountInt c1 = two ? 2 : in.dims[1], c2 = two ? 0 : in.dims[2], c3 = two ? 0 : in.dims[3];
    PlannedDest& phi = plan.add(wantPhase, destFlag(1, p->Phase, p->PHIFlagParamsSet[0]), inName, "_phi");
    PlannedDest& mag = plan.add(wantMag, destFlag(1, p->Magnitude, p->MAGFlagParamsSet[0]), inName, "_mag");
    phi.sized(outRows, c1, c2, c3);
    mag.sized(outRows, c1, c2, c3);
    const float* x1 = nullptr;
    const float* x2 = nullptr;
    float* inData = nullptr;
    if (int err = getWaveData(in.wave, &inData)) return err;
    if (int err = plan.input(in.wave, &x1)) return err;
    if (two)
        if (int err = plan.input(in2.wave, &x2)) return err;
    // The windowed samples go back into Input only while it is still the input.
    float* back = windowInput && !plan.replaces(in.wave) ? inData : nullptr;
    if (int err = plan.make()) return err;
    auto label = [&](PlannedDest& d, const char* units) -> int {
        if (!d.made) return 0;
        if (int err = setRowScaling(d.wave(), spec.outDelta, 0, "Hz")) return err;
        return setUnits(d.wave(), -1, units);
    };
    if (int err = label(phi, "radians")) return err;
    if (int err = label(mag, spec.dbRef > 0 ? "dB" : "Pa")) return err;
    float* magData = mag.data<float>();
    float* phiData = phi.data<float>();

    // 4. Every signal on its own, sharing the one setup. In frame mode each
    // signal's frames are cut into pieces that run in parallel, summed apart
    // and added in piece order.
    const float* w = window.empty() ? nullptr : window.data();
    auto signal = [&](int64_t c) { return two ? (c == 0 ? x1 : x2) : x1 + c * rows; };
    std::atomic<bool> failed{false};
    if (frames) {
        const int64_t count = getFrameCount(spec), half = spec.dftSize / 2;
        const int64_t pieces = std::clamp<int64_t>((2 * parallelThreads() + signals - 1) / signals, 1, count);
        std::vector<double> sums;
        try {
            sums.assign(size_t(signals * pieces * 2 * half), 0.0);
        } catch (const std::bad_alloc&) {
            return NOMEM;
        }
        parallelFor(signals * pieces, [&](int64_t task) {
            const int64_t c = task / pieces, piece = task % pieces;
            if (addFrameSpectra(setup.get(), spec, signal(c), w, count * piece / pieces, count * (piece + 1) / pieces,
                                magData != nullptr, phiData != nullptr, sums.data() + task * 2 * half))
                failed = true;
        });
        if (failed) return ORVO_DFT_FAILED;
        for (int64_t c = 0; c < signals; ++c) {
            double* total = sums.data() + c * pieces * 2 * half;
            for (int64_t piece = 1; piece < pieces; ++piece)
                for (int64_t k = 0; k < 2 * half; ++k) total[k] += total[piece * 2 * half + k];
            finishFrameSpectrum(spec, total, count, magData ? magData + c * outRows : nullptr,
                                phiData ? phiData + c * outRows : nullptr);
        }
    } else {
        const AbortDeferral inPlace(back != nullptr);     // the windowed signal is written back into the input
        parallelFor(signals, [&](int64_t c) {
            float* m = magData ? magData + c * outRows : nullptr;
            float* ph = phiData ? phiData + c * outRows : nullptr;
            float* wb = back && (!two || c == 0) ? back + (two ? 0 : c * rows) : nullptr;
            if (doDFTSpectrum(setup.get(), spec, signal(c), w, wb, m, ph)) failed = true;
        });
        if (failed) return ORVO_DFT_FAILED;
    }

    if (back) WaveHandleModified(in.wave);
    return plan.finish();
}

int RegisterOrvo_DFTSpectrum() {
    static const char kTemplate[] =
        "Orvo_DFTSpectrum "
        "/DF=dataFolderRef "
        "/N[=number:SpectrumPnts] "
        "/DB[=number:dBSpectrumRef] "
        "/OCT[=number:OctSmoothDenominator] "
        "/W[=number:onoffLength_ms] "
        "/WI[=number:windowInput] "
        "/F={number:Frames_Points [, number:Frames_Overlap]} "
        "/PHI[=DataFolderAndName:{Phase,real}] "
        "/MAG[=DataFolderAndName:{Magnitude,real}] wave:Input [, wave:Input2]";
    return RegisterOperation(kTemplate, kOperationVars_DFTSpectrum.numVars, kOperationVars_DFTSpectrum.strVars,
                             static_cast<int>(sizeof(Orvo_DFTSpectrumParams)),
                             orvo::executeEntry<Orvo_DFTSpectrumParams, ExecuteOrvo_DFTSpectrum>(), 0);
}
