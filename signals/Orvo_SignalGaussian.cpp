// Orvo_SignalGaussian: one channel of seeded Gaussian noise at an RMS level,
// white or shaped (a 1/f slope, a measured spectrum, high- and low-pass
// slopes), with ramps and silent buffers, optionally added to a signal.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/dft_sizes.h"
#include "signals/frequency_curve.h"
#include "signals/noise.h"
#include "signals/signal_steps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalGaussianParams {
    // /SUM
    int SUMFlagEncountered;
    // Holds a usable value only when SUMFlagParamsSet[0] is nonzero, since the template lets /SUM
    // stand without a number. The same rule covers the other values here: test the encountered and
    // parameter-set indicators before reading one.
    double SumSignals;
    int SUMFlagParamsSet[1];
    // /DFT
    int DFTFlagEncountered;
    double useDFT;
    DataFolderAndName DFTs;
    // Entry 0 belongs to useDFT and entry 1 to DFTs. /DFT={1} therefore sets only entry 0, and no
    // spectrum wave is asked for.
    int DFTFlagParamsSet[2];
    // /ROWS
    int ROWSFlagEncountered;
    double numRows;
    int ROWSFlagParamsSet[1];
    // /PNTS
    int PNTSFlagEncountered;
    double numPnts;
    int PNTSFlagParamsSet[1];
    // /SEC
    int SECFlagEncountered;
    double length_sec;
    int SECFlagParamsSet[1];
    // /MS
    int MSFlagEncountered;
    double length_ms;
    int MSFlagParamsSet[1];
    // /NS
    int NSFlagEncountered;
    double noiseSeed;
    int NSFlagParamsSet[1];
    // /BUFF
    int BUFFFlagEncountered;
    double frontBuff_ms;
    double backBuff_ms;
    int BUFFFlagParamsSet[2];
    // /RAMP
    int RAMPFlagEncountered;
    double on_ms;
    double off_ms;
    int RAMPFlagParamsSet[2];
    // /DB
    int DBFlagEncountered;
    double RMS_dB;
    int DBFlagParamsSet[1];
    // /PA
    int PAFlagEncountered;
    double RMS_Pa;
    int PAFlagParamsSet[1];
    // /HP
    int HPFlagEncountered;
    double highHz;
    double highOrder;
    int HPFlagParamsSet[2];
    // /LP
    int LPFlagEncountered;
    double lowHz;
    double lowOrder;
    int LPFlagParamsSet[2];
    // /SP
    int SPFlagEncountered;
    double Spectrum;
    double Spectrum_units;
    waveHndl SpectrumVals;
    waveHndl SpectrumFreqs;
    int SPFlagParamsSet[4];
    int sampleRateEncountered;
    double sampleRate;
    int sampleRateParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    // These two trailing ints have no counterpart in the template text. They still count toward
    // the structure size handed over at registration, so they must stay at the end.
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;

// Initialised by position, so the order of the strings must follow the fields of SpectrumTexts.
// The conversions are part of the contract too: the three unit warnings take one %d each, the row
// mismatch two %lld, the x range two %f and the length mismatch three %lld.
const SpectrumTexts kSpectrumTexts = {
    "Orvo_SignalGaussian",
    "Orvo_SignalGaussian, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'dB', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalGaussian, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'Pa', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalGaussian, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'V', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalGaussian, /SP={InterpMode,SpectrumUnits,mags[,freqs]}  InterpMode must be 0, 1, 2, or 4 (0 for 1:1, "
    "1 for Linear interpolation, 2 for Cubic spline, 4 for Quadratic interpolation, or -1 to apply no/flat "
    "spectrum\r",
    {
        "Orvo_SignalGaussian, /SP={mode,units,mags,freqs}  freqs wave must be single or double precision\r",
        "Orvo_SignalGaussian, /SP={mode,units,mags,freqs} mags and freqs waves do not have the same number of rows, "
        "%lld vs %lld\r",
        "Orvo_SignalGaussian, /SP={mode,units,mags}  mags left x (%f) > 0 or mags right x (%f) > fs/2.\r",
        "Orvo_SignalGaussian, /SP={mode,units,mags} Need to add Cublic spline interpolation when x values are derived "
        "from a wave's x-scaling \r",
        "Orvo_SignalGaussian, /SP={mode,spectrum} flag: spectrum (%lld points) must have half as many points (%lld) "
        "as the generated noise or the next larger DFT-compatible size (%lld), if not DFT-compatible)\r",
    },
};

}  // namespace

// Settings are gathered into s in dependency order: the sample rate first, then the length, then
// the ramps, DFT size and buffers, then the level and spectrum. A return of 0 does not prove that
// noise was made, because refusals already shown to the user in an alert also return 0 so that no
// second error follows.
int ExecuteOrvo_SignalGaussian(Orvo_SignalGaussianParams* p) {
    static const SignalOp op{"Orvo_SignalGaussian", "Orvo_SignalGaussian Warning"};

    // Every check runs before a wave is made, so a failing call leaves the
    // wave it was to add to (/SUM) as it was.
    DestinationPlan plan(op.name);
    PlannedDest& out = plan.add(true, destFlag(p->destEncountered, p->dest, p->destParamsSet[0]), "SignalGaussian");
    // /SP forces the DFT path even beside /DFT=0. Without /SP the number is truncated first, so
    // 0.9 becomes 0 and leaves the path off, while 1.7 becomes 1 and turns it on.
    const bool useDFT = p->SPFlagEncountered != 0 ||
                        (p->DFTFlagEncountered && p->DFTFlagParamsSet[0] && std::trunc(p->useDFT) >= 1);
    // The spectrum wave holds the shaped spectrum, which only the DFT path has.
    const bool wantSpectra = useDFT && p->DFTFlagEncountered && p->DFTFlagParamsSet[1];
    PlannedDest& spectra = plan.add(wantSpectra, destFlag(p->DFTFlagEncountered, p->DFTs, p->DFTFlagParamsSet[1]), "DFTs");
    const bool sumOn = switchOn(p->SUMFlagEncountered, p->SUMFlagParamsSet[0], p->SumSignals);
    SumTarget sum;
    // The sum target is examined while the existing wave is still untouched. The limit of 1 column
    // matches the single channel generated here.
    if (int err = prepareSum(op, sumOn, out.dest, 1, "Existing wave has > 1 columns.", sum))
        return err == kRefusedAfterAlert ? 0 : err;

    MonauralSignal s;
    s.seed = getSignalSeed(isGiven(p->NSFlagEncountered, p->NSFlagParamsSet[0]), p->noiseSeed);
    if (int err = getSampleRate(p->sampleRate, s.fs)) return err;
    double seconds = 0;
    if (int err = readSignalLength(op, s.fs, p, s.g, seconds))
        return err == kRefusedAfterAlert ? 0 : err;
    getSignalRamps("Orvo_SignalGaussian,", p->RAMPFlagEncountered, p->RAMPFlagParamsSet, p->on_ms, p->off_ms, s.fs,
                   s.g, 0.5, s.onRamp, s.offRamp);
    // The DFT size follows the noise length alone. The silent buffers are left out, so changing
    // /BUFF changes neither the transform size nor the number of spectrum bins.
    s.N = getDFTsizeFor(s.g);
    int64_t front = 0, back = 0;
    getSignalBuffers(p->BUFFFlagEncountered, p->BUFFFlagParamsSet, p->frontBuff_ms, p->backBuff_ms, s.fs, 0.5, front,
                     back);
    // With front = 100, s.g = 1000 and back = 50 the total is 1150 samples: noise starts at index
    // 100, and the last 50 samples are silence.
    const int64_t total = front + s.g + back;
    // The limit applies to noise plus buffers, and a total exactly equal to it is accepted.
    // Testing here keeps an oversized request from reaching the allocation in plan.make().
    if (total > kMaxSignalSamples) {
        alert(op.alertTitle, "Attemping to generate wave with > 500,000,000 points.");
        return 0;
    }
    bool haveLevel = false;
    readSignalLevel(op.name, p, s.rms, haveLevel);
    // There is no default level: without a usable one the call ends in an error before any wave is
    // made.
    if (!haveLevel) return ORVO_NO_LEVEL;
    // Needs s.fs and s.N already set, because a measured spectrum is checked against the sample
    // rate and the DFT size.
    if (int err = readSpectrumShape(kSpectrumTexts, p->SPFlagEncountered, p->SPFlagParamsSet, p->Spectrum,
                                    p->Spectrum_units, p->SpectrumVals, p->SpectrumFreqs, s.fs, s.N, s.shape))
        return err == kCurveRefusedQuietly ? 0 : err;
    if (int err = readSpectrumSlopes(op.name, p->HPFlagEncountered, p->HPFlagParamsSet, p->highHz, p->highOrder,
                                     p->LPFlagEncountered, p->LPFlagParamsSet, p->lowHz, p->lowOrder, s.fs, s.slopes))
        return err;

    // When adding to a signal, the output length depends on the sum target as well as on total, so
    // later steps use outRows for the whole wave.
    const int64_t outRows = summedRows(sum, total);
    const int64_t half = s.N / 2;
    // The zero fill is what makes the buffers silent, as the generators are handed x + front and
    // nothing below writes zeros around the noise.
    out.sized(outRows).filled(DestFill::Zero);
    // One complex single-precision row per bin, half of s.N in all. The loop that fills it relies
    // on this type and length.
    spectra.sized(half, 0, 0, 0, NT_FP32 | NT_CMPLX);
    if (int err = plan.make()) return err;
    // The data pointer can be taken only after plan.make() has succeeded, since the wave is
    // created there.
    float* x = out.data<float>();
    std::vector<float> mag, phase;
    if (useDFT) {
        // Both arrays must hold half elements before the call, because only their raw pointers are
        // passed. They stay empty on the other path, where wantSpectra is false.
        mag.resize(static_cast<size_t>(half));
        phase.resize(static_cast<size_t>(half));
        if (int err = getGaussianSignal_FromDFTs(s, x + front, mag.data(), phase.data())) return err;
    } else {
        if (int err = getGaussianSignal_FromVariables(s, x + front)) return err;
    }
    // Runs after generation because it works on the finished noise in x, buffers included.
    finishSum(sum, x, outRows);
    if (int err = setSignalScaling(out.wave(), s.fs, true)) return err;
    if (wantSpectra) {
        // Magnitude in the real part, phase in the imaginary part.
        float* z = spectra.data<float>();
        for (int64_t i = 0; i < half; ++i) {
            // Complex rows are interleaved floats, so bin 3 fills z[6] with its magnitude and z[7]
            // with its phase.
            z[2 * i] = mag[static_cast<size_t>(i)];
            z[2 * i + 1] = phase[static_cast<size_t>(i)];
        }
        // Dividing by half - 1 steps puts row 0 at 0 Hz and the last row at fs/2. For fs = 48000
        // and half = 513 the step is 24000 / 512 = 46.875 Hz.
        if (int err = setRowScaling(spectra.wave(), (static_cast<double>(s.fs) / 2.0) / static_cast<double>(half - 1),
                                    0.0, "Hz"))
            return err;
    }
    // V_DFT reports the path actually taken, so it is 1 when /SP alone switched the DFT on. V_Seed
    // gives the seed used, which can be passed to /NS to request the same noise again.
    if (int err = setNumVars({{"V_DFT", useDFT ? 1.0 : 0.0}, {"V_Seed", static_cast<double>(s.seed)}})) return err;
    return plan.finish();
}

int RegisterOrvo_SignalGaussian() {
    // The order of flags and values here fixes the layout of Orvo_SignalGaussianParams. Adding,
    // removing or moving one means making the same change in the structure, or later fields are
    // read from the wrong offsets.
    static const char kTemplate[] =
        "Orvo_SignalGaussian "
        "/SUM[=number:SumSignals] "
        "/DFT={number:useDFT[,DataFolderAndName:{DFTs,complex}]} "
        "/ROWS=number:numRows "
        "/PNTS=number:numPnts "
        "/SEC=number:length_sec "
        "/MS=number:length_ms "
        "/NS=number:noiseSeed "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:on_ms[,number:off_ms]} "
        "/DB=number:RMS_dB "
        "/PA=number:RMS_Pa "
        "/HP={number:highHz[,number:highOrder]} "
        "/LP={number:lowHz[,number:lowOrder]} "
        "/SP={number:Spectrum[,number:Spectrum_units, wave:SpectrumVals, wave:SpectrumFreqs]} number:sampleRate [, DataFolderAndName:{dest,real}]";
    // The structure size is passed so that the host and this code agree on the parameter block.
    // The entry wrapper ties that structure to ExecuteOrvo_SignalGaussian.
    return RegisterOperation(kTemplate, kOperationVars_SignalGaussian.numVars, kOperationVars_SignalGaussian.strVars,
                             static_cast<int>(sizeof(Orvo_SignalGaussianParams)),
                             orvo::executeEntry<Orvo_SignalGaussianParams, ExecuteOrvo_SignalGaussian>(), 0);
}
