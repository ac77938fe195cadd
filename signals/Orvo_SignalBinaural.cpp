// Orvo_SignalBinaural: a two-ear test signal (noise, tones or a sweep) with
// interaural time, phase and level differences, independence and phase
// inversion, spectral shaping per ear, slopes, ramps, buffers, convolution
// with a pair of impulse responses, and summing into an existing signal.
// Rows x 2 columns (left, right) in Pa.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "frame/wave_helpers.h"
#include "numeric/dft_kernels.h"
#include "numeric/dft_sizes.h"
#include "numeric/parallel.h"
#include "signals/binaural.h"
#include "signals/frequency_curve.h"
#include "signals/signal_steps.h"
#include "signals/sweeps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalBinauralParams {
    // /SUM
    int SUMFlagEncountered;
    double SumSignals;
    int SUMFlagParamsSet[1];
    // /DFT
    int DFTFlagEncountered;
    // A value that truncates to 1 or more asks for the DFT path; a smaller one does not forbid it,
    // since other flags can require it.
    double useDFT;
    DataFolderAndName DFTs;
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
    // Seeds are given one by one: each slot has its own set indicator, and the seeds in use are
    // returned in V_Seed, V_Seed2 and V_Seed3.
    double noiseSeed;
    double noiseSeed2;
    double noiseSeed3;
    int NSFlagParamsSet[3];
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
    // /TONE
    int TONEFlagEncountered;
    double toneHz;
    // May carry the levels in its second column and the phases in its third; those columns take
    // precedence over toneAmps and tonePhis.
    waveHndl toneFreqs;
    waveHndl toneAmps;
    waveHndl tonePhis;
    int TONEFlagParamsSet[4];
    // /SWP
    int SWPFlagEncountered;
    double F1;
    double F2;
    Handle sweepType;
    double lowRefHz;
    int SWPFlagParamsSet[4];
    // /SP
    int SPFlagEncountered;
    // An interpolation code, not a level; the magnitudes come from SpectrumVals.
    double Spectrum;
    double Spectrum_units;
    waveHndl SpectrumVals;
    waveHndl SpectrumFreqs;
    int SPFlagParamsSet[4];
    // /SP2
    int SP2FlagEncountered;
    double Spectrum2;
    double Spectrum_units2;
    waveHndl SpectrumVals2;
    waveHndl SpectrumFreqs2;
    int SP2FlagParamsSet[4];
    // /IND
    int INDFlagEncountered;
    // Has two meanings: the interpolation code if a values wave is given, otherwise the
    // independence index itself, from 0 to 1.
    double Independence;
    double MagPhase;
    waveHndl IndependenceVals;
    waveHndl IndependenceFreqs;
    int INDFlagParamsSet[4];
    // /INVP
    int INVPFlagEncountered;
    // Also has two meanings: an interpolation code with a values wave, otherwise 0 or 1 for the
    // whole signal.
    double invertPhase;
    waveHndl invertPhaseVals;
    waveHndl invertPhaseFreqs;
    int INVPFlagParamsSet[3];
    // /ITD
    int ITDFlagEncountered;
    // With a values wave this is the interpolation code; without one it is the delay itself in ms.
    double ITD_interpMode;
    // With a values wave this is the unit (0 for s, 1 for ms, 2 for microseconds); without one it
    // chooses how the delay is made (0 by samples, 1 and 2 by phase).
    double ITD_mode_units;
    waveHndl ITDVals;
    waveHndl ITDFreqs;
    int ITDFlagParamsSet[4];
    // /IPD
    int IPDFlagEncountered;
    // The phase difference itself if no values wave is given, otherwise the interpolation code.
    double IPD_interpMode;
    double IPD_units;
    waveHndl IPDVals;
    waveHndl IPDFreqs;
    int IPDFlagParamsSet[4];
    // /ILD
    int ILDFlagEncountered;
    // The level difference itself if no values wave is given, otherwise the interpolation code.
    double ILD_interpMode;
    double ILD_units;
    waveHndl ILDVals;
    waveHndl ILDFreqs;
    int ILDFlagParamsSet[4];
    // /CONV
    int CONVFlagEncountered;
    waveHndl ConvIRs;
    int CONVFlagParamsSet[1];
    int sampleRateEncountered;
    double sampleRate;
    int sampleRateParamsSet[1];
    int destEncountered;
    DataFolderAndName dest;
    int destParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;

const SignalOp kOp{"Orvo_SignalBinaural", "Orvo_SignalBinaural Warning"};

// These are printf formats whose conversions are filled by position, so an edited text has to keep
// their number, type and order. kSpectrum2Texts has the same shape for /SP2.
const SpectrumTexts kSpectrum1Texts = {
    "Orvo_SignalBinaural",
    "Orvo_SignalBinaural, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'dB', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalBinaural, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'Pa', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalBinaural, /SP={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'V', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalBinaural, /SP={InterpMode,SpectrumUnits,mags[,freqs]}  InterpMode must be 0, 1, 2, or 4 (0 for 1:1, "
    "1 for Linear interpolation, 2 for Cubic spline, 4 for Quadratic interpolation, or -1 to apply no/flat "
    "spectrum\r",
    {
        "Orvo_SignalBinaural, /SP={mode,units,mags,freqs}  freqs wave must be single or double precision\r",
        "Orvo_SignalBinaural, /SP={mode,units,mags,freqs} mags and freqs waves do not have the same number of rows, "
        "%lld vs %lld\r",
        "Orvo_SignalBinaural, /SP={mode,units,mags}  mags left x (%f) > 0 or mags right x (%f) > fs/2.\r",
        "Orvo_SignalBinaural, /SP={mode,units,mags} Need to add Cublic spline interpolation when x values are derived "
        "from a wave's x-scaling \r",
        "Orvo_SignalBinaural, /SP={mode,spectrum} flag: spectrum (%lld points) must have half as many points (%lld) "
        "as the generated noise or the next larger DFT-compatible size (%lld), if not DFT-compatible)\r",
    },
};

const SpectrumTexts kSpectrum2Texts = {
    "Orvo_SignalBinaural",
    "Orvo_SignalBinaural, /SP2={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'dB', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalBinaural, /SP2={InterpMode,SpectrumUnits,units,mags[,freqs]} wave SpectrumMags' units, set to 'Pa', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalBinaural, /SP2={InterpMode,SpectrumUnits,mags[,freqs]} wave SpectrumMags' units, set to 'V', "
    "overridden by SpectrumUnits flag set to %d\r",
    "Orvo_SignalBinaural, /SP2={InterpMode,SpectrumUnits,mags[,freqs]}  InterpMode must be 0, 1, 2, or 4 (0 for 1:1, "
    "1 for Linear interpolation, 2 for Cubic spline, 4 for Quadratic interpolation, or -1 to apply no/flat "
    "spectrum\r",
    {
        "Orvo_SignalBinaural, /SP2={mode,units,mags,freqs}  freqs wave must be single or double precision\r",
        "Orvo_SignalBinaural, /SP2={mode,units,mags,freqs} mags and freqs waves do not have the same number of rows, "
        "%lld vs %lld\r",
        "Orvo_SignalBinaural, /SP2={mode,units,mags}  mags left x (%f) > 0 or mags right x (%f) > fs/2.\r",
        "Orvo_SignalBinaural, /SP2={mode,units,mags}  Need to add Cublic spline interpolation when x values are "
        "derived from a wave's x-scaling \r",
        "Orvo_SignalBinaural, /SP2={mode,spectrum} flag: spectrum (%lld points) must have half as many points (%lld) "
        "as the generated noise or the next larger DFT-compatible size (%lld), if not DFT-compatible)\r",
    },
};

// The notices of one interaural flag's values wave.
struct FlagTexts {
    std::string head;   // "Orvo_SignalBinaural, /ITD={InterpMode,ITDUnits,ITDs[,Freqs]}"
    std::string valuesName;
    std::string freqsType, rows, xScaling, spline, perBin, mode;
    // The result points into this object's strings, so it is valid only while the object lives and
    // its strings are unchanged.
    CurveTexts view() const {
        return {freqsType.c_str(), rows.c_str(), xScaling.c_str(), spline.c_str(), perBin.c_str()};
    }
};

FlagTexts flagTexts(const char* flag, const char* valuesName) {
    FlagTexts t;
    t.head = std::string("Orvo_SignalBinaural, ") + flag;
    t.valuesName = valuesName;
    t.freqsType = t.head + " freqs wave must be single or double precision\r";
    t.rows = t.head + " " + valuesName + " and freqs waves do not have the same number of rows, %lld vs %lld\r";
    t.xScaling = t.head + "  " + valuesName + " wave's left x (%f) > 0 or indicies right x (%f) != fs/2 (%f).\r";
    t.spline = t.head + " Need to add Cublic spline interpolation when x values are derived from a wave's x-scaling \r";
    t.perBin = t.head + " flag: " + valuesName +
               " (%lld points) must have at least half as many points (%lld) as the generated noise or the next "
               "larger DFT-compatible size (%lld), if not DFT-compatible)\r";
    t.mode = t.head + "  InterpMode must be 0, 1, 2, or 4 (0 for 1:1, 1 for Linear interpolation, 2 for Cubic "
                      "spline, 4 for Quadratic interpolation); the setting is not applied\r";
    return t;
}

// The units notice of an interaural values wave whose units disagree with its
// flag: "... wave ITDs' units, set to 's', overridden by ITDUnits flag set to %d".
void unitsNotice(const FlagTexts& t, const char* unitsFlag, const char* named, int units) {
    // Only informs: the flag's unit stays in force and the values are not converted here.
    notice("%s wave %s' units, set to '%s', overridden by %s flag set to %d\r", t.head.c_str(), t.valuesName.c_str(),
           named, unitsFlag, units);
}

// An interpolation code outside 0, 1, 2, 4 gives no setting; 3 and codes
// above 4 say so.
CurveMode interauralMode(const FlagTexts& t, double code) {
    // NaN and negative codes such as -1 switch the setting off without a notice.
    const CurveMode m = curveModeFromCode(code);
    if (m == CurveMode::None && std::isfinite(code) && std::trunc(code) >= 3) notice("%s", t.mode.c_str());
    return m;
}

// A values wave of an interaural flag (with its frequencies) into setting.
int readInterauralCurve(const FlagTexts& t, CurveMode mode, waveHndl values, bool freqsGiven, waveHndl freqs,
                        float fs, int64_t N, bool exactRows, InterauralSetting& setting) {
    // No mode means no setting: the waves are not looked at and setting stays inactive, which is
    // not an error.
    if (mode == CurveMode::None) return 0;
    if (int err = readFrequencyCurve(t.view(), mode, values, freqsGiven, freqs, fs, N, XRule::EndIsNyquist, exactRows,
                                     setting.curve))
        return err;
    // Taken from the curve after reading, not from the mode asked for, so a curve left without a
    // mode does not count as a setting.
    setting.active = setting.curve.mode != CurveMode::None;
    return 0;
}

// Finds a substring and respects case, so a short word also matches inside a longer unit.
bool hasWord(const char* units, const char* word) { return std::strstr(units, word) != nullptr; }

// The tones of /TONE={toneHz[,toneFreqs,toneAmps,tonePhis]}; ownLevels is
// set when the tones carry their own amplitudes (no level flag is needed).
int readTones(const Orvo_SignalBinauralParams* p, std::vector<BinauralTone>& tones, bool& ownLevels) {
    // Both outputs are reset first, so without /TONE the caller sees an empty list and no levels.
    tones.clear();
    ownLevels = false;
    if (!p->TONEFlagEncountered) return 0;
    constexpr float kHalfPi = 1.5707964f;
    if (!p->TONEFlagParamsSet[1]) {
        // The NaN level is a placeholder that the caller replaces with the level from /DB or /PA;
        // the phase defaults to pi/2.
        if (p->TONEFlagParamsSet[0]) tones.push_back({static_cast<float>(p->toneHz), NAN, kHalfPi});
    } else {
        InputWave f;
        if (int err = getInputWave(p->toneFreqs, NT_FP32, f)) return err;
        std::vector<float> table;
        if (int err = copyWaveFloats(p->toneFreqs, table)) return err;
        const int64_t n = f.rows();
        std::vector<float> amps, phis;
        // Columns follow one another in table. For 5 tones, entries 0 to 4 are frequencies, 5 to 9
        // levels and 10 to 14 phases.
        if (f.dims[1] >= 2) amps.assign(table.begin() + n, table.begin() + 2 * n);
        if (f.dims[1] >= 3) phis.assign(table.begin() + 2 * n, table.begin() + 3 * n);
        struct Column {
            int given;
            waveHndl wave;
            const char* label;
            std::vector<float>* out;
        };
        for (const Column& c : {Column{p->TONEFlagParamsSet[2], p->toneAmps, "Amps rows", &amps},
                                Column{p->TONEFlagParamsSet[3], p->tonePhis, "Phis rows", &phis}}) {
            // A separate wave is read only if the frequency wave did not already supply that
            // column.
            if (!c.given || !c.out->empty()) continue;
            InputWave w;
            if (int err = getInputWave(c.wave, NT_FP32, w)) return err;
            // Rows are paired by index, so a different count is an error rather than something to
            // cut or pad.
            if (w.rows() != n) {
                notice("Orvo_SignalBinaural, /Tone={Freqs,[Amps, Phis]} row number mismatch: %s (%lld) != Freqs (%lld)\r",
                       c.label, static_cast<long long>(w.rows()), static_cast<long long>(n));
                return ORVO_ROWS_MISMATCH;
            }
            std::vector<float> v;
            if (int err = copyWaveFloats(c.wave, v)) return err;
            c.out->assign(v.begin(), v.begin() + n);
        }
        // Levels from either source lift the need for /DB or /PA, which the caller checks after
        // this call.
        ownLevels = !amps.empty();
        for (int64_t k = 0; k < n; ++k)
            tones.push_back({table[static_cast<size_t>(k)], amps.empty() ? NAN : amps[static_cast<size_t>(k)],
                             phis.empty() ? kHalfPi : phis[static_cast<size_t>(k)]});
    }
    return 0;
}

// Reads the impulse responses of /CONV aside: column 0 for the left ear and
// column 1 (or 0 again) for the right.
int readImpulseResponses(const Orvo_SignalBinauralParams* p, std::vector<float> irs[2], int64_t& rows) {
    InputWave in;
    if (int err = getInputWave(p->ConvIRs, NT_FP32, in)) return err;
    // Extra columns cause a notice but no error; the first two are still used.
    if (in.dims[1] > 2)
        notice("Orvo_SignalBinaural, /Conv=IRs wave IRs should have 2 columns. Ignoring data in extra columns.\r");
    std::vector<float> all;
    if (int err = copyWaveFloats(p->ConvIRs, all)) return err;
    rows = in.rows();
    irs[0].assign(all.begin(), all.begin() + rows);
    // A wave with one column gives both ears the same response; with two or more the right ear
    // takes column 1.
    const int64_t second = in.dims[1] >= 2 ? 1 : 0;
    irs[1].assign(all.begin() + second * rows, all.begin() + (second + 1) * rows);
    return 0;
}

// Linear convolution of x (n samples) with h, the first n samples kept: the
// DFT is long enough for the whole response, so no tail wraps onto the onset.
int convolveKeepingLength(float* x, int64_t n, const std::vector<float>& h) {
    const int64_t m = static_cast<int64_t>(h.size());
    // An empty response is treated as zero, so the result is silence and the DFT is skipped.
    if (m == 0) {
        std::fill(x, x + n, 0.0f);
        return 0;
    }
    // The full response has n + m - 1 samples, so n + m is enough, and one more is added if that
    // is odd. With n = 1000 and m = 201, full becomes 1202 for the 1201 samples needed at most.
    int64_t full = n + m;
    full += full & 1;
    std::vector<float> y(static_cast<size_t>(full));
    if (int err = ConvolveDFT(0, x, n, h.data(), m, y.data(), full)) return err;
    std::copy(y.begin(), y.begin() + n, x);
    return 0;
}

}  // namespace

int ExecuteOrvo_SignalBinaural(Orvo_SignalBinauralParams* p) {
    // Reads the flags into s, then makes the outputs, generates on one of two paths, convolves,
    // and sums. Sample rate, length and DFT size come early because each curve is read against fs
    // and N. Waves are read and checked before plan.make, so bad input is reported before an
    // output is created.
    BinauralSignal s;

    // Outputs first (named, not made), so /SUM can read the wave it adds to.
    DestinationPlan plan(kOp.name);
    PlannedDest& out = plan.add(true, destFlag(p->destEncountered, p->dest, p->destParamsSet[0]), "SignalBinaural");
    const bool sumOn = switchOn(p->SUMFlagEncountered, p->SUMFlagParamsSet[0], p->SumSignals);
    // prepareSum looks up the existing destination wave, so it needs out.dest from the plan. A
    // refusal that has already raised an alert ends the operation with 0, so that the host adds no
    // second error.
    SumTarget sum;
    if (int err = prepareSum(kOp, sumOn, out.dest, 2,
                             "Existing wave does not have 2 columns as required by the Orvo_SignalBinaural operation.",
                             sum))
        return err == kRefusedAfterAlert ? 0 : err;

    // Seeds, sample rate, length, ramps.
    const double seedValues[3] = {p->noiseSeed, p->noiseSeed2, p->noiseSeed3};
    for (int k = 0; k < 3; ++k)
        s.seeds[k] = getSignalSeed(p->NSFlagEncountered && p->NSFlagParamsSet[k], seedValues[k]);
    // The rate has to be known before the length, the ramps and the buffers, because times in
    // seconds or ms become samples through it.
    if (int err = getSampleRate(p->sampleRate, s.fs)) return err;
    double seconds = 0;
    if (int err = readSignalLength(kOp, s.fs, p, s.g, seconds))
        return err == kRefusedAfterAlert ? 0 : err;
    getSignalRamps("Orvo_SignalBinaural,", p->RAMPFlagEncountered, p->RAMPFlagParamsSet, p->on_ms, p->off_ms, s.fs,
                   s.g, 0.5, s.onRamp, s.offRamp);
    // Noise is shaped in a DFT at least as long as the signal, so N can exceed g. Half of N is the
    // number of frequency rows in the /DFT output.
    s.N = getDFTsizeFor(s.g);
    const int64_t half = s.N / 2;

    // /ITD, then /IPD.
    static const FlagTexts itdTexts = flagTexts("/ITD={InterpMode,ITDUnits,ITDs[,Freqs]}", "ITDs");
    static const FlagTexts ipdTexts = flagTexts("/IPD={InterpMode,IPDUnits,IPDs[,Freqs]}", "IPDs");
    static const FlagTexts ildTexts = flagTexts("/ILD={InterpMode,ILDUnits,ILDs[,Freqs]}", "ILDs");
    static const FlagTexts invTexts = flagTexts("/InvP={InterpMode,InvPs[,Freqs]}", "InvPs");
    static FlagTexts indTexts = [] {
        FlagTexts t = flagTexts("/Ind={mode,MagPhase,indicies[,freqs]}", "indicies");
        // The independence curve is read with exactRows set, so its text says "half as many" where
        // the others say "at least half".
        t.perBin = "Orvo_SignalBinaural, /Ind={mode,indicies} flag: indicies (%lld points) must have half as many "
                   "points (%lld) as the generated noise or the next larger DFT-compatible size (%lld), if not "
                   "DFT-compatible)\r";
        return t;
    }();
    if (p->ITDFlagEncountered) {
        // The presence of the values wave decides how the first two parameters are read, so it is
        // tested before either is used.
        if (p->ITDFlagParamsSet[2]) {
            const CurveMode mode = interauralMode(itdTexts, p->ITD_interpMode);
            const double u = p->ITDFlagParamsSet[1] && std::isfinite(p->ITD_mode_units) ? p->ITD_mode_units : 0;
            // Units are truncated and limited, so 1.7 means ms and 5 means microseconds; a missing
            // or non-finite unit means seconds.
            s.itdCurve.units = static_cast<int>(std::clamp(std::trunc(u), 0.0, 2.0));
            if (int err = readInterauralCurve(itdTexts, mode, p->ITDVals, p->ITDFlagParamsSet[3] != 0, p->ITDFreqs,
                                              s.fs, s.N, false, s.itdCurve))
                return err == kCurveRefusedQuietly ? 0 : err;
            if (s.itdCurve.active) {
                // A delay that varies with frequency cannot be made by one shift in samples, so it
                // is applied as phase.
                s.itdMode = ITDMode::Phase;
                const char* un = s.itdCurve.curve.units;
                const int code = s.itdCurve.units;
                // "ms" is compared as a whole, and microseconds are looked for before seconds, so
                // the shorter names do not catch the longer ones. The notice appears only if the
                // wave's unit contradicts the flag.
                if (std::strcmp(un, "ms") == 0) {
                    if (code != 1) unitsNotice(itdTexts, "ITDUnits", "ms", code);
                } else if (hasWord(un, "\xc2\xb5s") || hasWord(un, "us")) {
                    if (code != 2) unitsNotice(itdTexts, "ITDUnits", hasWord(un, "us") ? "us" : "\xc2\xb5s", code);
                } else if (std::strcmp(un, "s") == 0 || hasWord(un, "sec")) {
                    if (code != 0) unitsNotice(itdTexts, "ITDUnits", "s", code);
                }
            }
        } else if (std::isfinite(p->ITD_interpMode) && p->ITD_interpMode != 0) {
            // The sign is kept here, while itdSamples below holds only the size of the shift.
            s.itdMs = p->ITD_interpMode;
            const double mode = p->ITDFlagParamsSet[1] ? std::trunc(p->ITD_mode_units) : 0.0;
            // At 48 kHz, 0.7 ms is 33.6 samples and is cut to 33.
            const double d = std::trunc(static_cast<double>(s.fs) * std::fabs(s.itdMs) / 1000.0);
            // The limit is applied in double so that the cast fits. In sample mode a delay cut to
            // this limit is then refused by the check on totalRows.
            s.itdSamples = d < static_cast<double>(kMaxSignalSamples) ? static_cast<int64_t>(d) : kMaxSignalSamples;
            // A mode other than 0, 1 or 2 leaves itdMode as it was, so no delay is applied.
            if (mode == 0) s.itdMode = ITDMode::Samples;
            else if (mode == 1) s.itdMode = ITDMode::Phase;
            else if (mode == 2) s.itdMode = ITDMode::PhaseZeroed;
        }
    }
    if (p->IPDFlagEncountered) {
        // Both settings are kept; the notice does not cancel either.
        if (p->ITDFlagEncountered) notice("Orvo_SignalBinaural, Flags /ITD and /IPD are both set\r");
        // 0 stands for radians and 1 for cycles, as the unit checks below show. Any value that
        // truncates above 0 counts as 1.
        s.ipd.units = p->IPDFlagParamsSet[1] && std::trunc(p->IPD_units) > 0 ? 1 : 0;
        if (p->IPDFlagParamsSet[2]) {
            if (int err = readInterauralCurve(ipdTexts, interauralMode(ipdTexts, p->IPD_interpMode), p->IPDVals,
                                              p->IPDFlagParamsSet[3] != 0, p->IPDFreqs, s.fs, s.N, false, s.ipd))
                return err == kCurveRefusedQuietly ? 0 : err;
            const char* un = s.ipd.curve.units;
            if (s.ipd.active && (hasWord(un, "rad")) && s.ipd.units == 1) unitsNotice(ipdTexts, "IPDUnits", "radians", 1);
            if (s.ipd.active && hasWord(un, "cycles") && s.ipd.units == 0) unitsNotice(ipdTexts, "IPDUnits", "cycles", 0);
        } else if (std::isfinite(p->IPD_interpMode)) {
            // A plain number becomes one phase difference for the whole signal. Zero also counts
            // as a setting, and /IPD itself selects the DFT path further down.
            s.ipd.active = true;
            s.ipd.value = p->IPD_interpMode;
        }
    }

    // Buffers, rows, level.
    int64_t front = 0, back = 0;
    getSignalBuffers(p->BUFFFlagEncountered, p->BUFFFlagParamsSet, p->frontBuff_ms, p->backBuff_ms, s.fs, 0.5, front,
                     back);
    // Only the sample mode needs extra rows, since the delayed ear ends later by that amount; the
    // phase modes keep the length.
    const int64_t shift = s.itdMode == ITDMode::Samples ? s.itdSamples : 0;
    s.start = front;
    // With front and back buffers of 480 samples, g = 48000 and a shift of 33, the signal takes
    // 48993 rows. The sum is checked before memory is asked for.
    s.totalRows = front + s.g + shift + back;
    if (s.totalRows > kMaxSignalSamples) {
        alert(kOp.alertTitle, "Attemping to generate wave with > 500,000,000 points.");
        return 0;
    }
    // A missing level is no error yet, because tones may bring their own; the decision falls after
    // readTones.
    bool haveLevel = false;
    readSignalLevel(kOp.name, p, s.rms, haveLevel);

    // /ILD, /SP, /SP2, /IND, /INVP.
    if (p->ILDFlagEncountered) {
        // 0 means that the values are in dB, 1 that they are linear, in Pa or V.
        s.ild.units = p->ILDFlagParamsSet[1] && std::trunc(p->ILD_units) > 0 ? 1 : 0;
        if (p->ILDFlagParamsSet[2]) {
            if (int err = readInterauralCurve(ildTexts, interauralMode(ildTexts, p->ILD_interpMode), p->ILDVals,
                                              p->ILDFlagParamsSet[3] != 0, p->ILDFreqs, s.fs, s.N, false, s.ild))
                return err == kCurveRefusedQuietly ? 0 : err;
            const char* un = s.ild.curve.units;
            if (s.ild.active && hasWord(un, "db") && s.ild.units == 1) unitsNotice(ildTexts, "ILDUnits", "dB", 1);
            if (s.ild.active && !hasWord(un, "db") && (hasWord(un, "pa") || hasWord(un, "v")) && s.ild.units == 0)
                unitsNotice(ildTexts, "ILDUnits", hasWord(un, "pa") ? "Pa" : "V", 0);
        } else if (std::isfinite(p->ILD_interpMode)) {
            s.ild.active = true;
            s.ild.value = p->ILD_interpMode;
        }
    }
    if (int err = readSpectrumShape(kSpectrum1Texts, p->SPFlagEncountered, p->SPFlagParamsSet, p->Spectrum,
                                    p->Spectrum_units, p->SpectrumVals, p->SpectrumFreqs, s.fs, s.N, s.spectrum1))
        return err == kCurveRefusedQuietly ? 0 : err;
    if (int err = readSpectrumShape(kSpectrum2Texts, p->SP2FlagEncountered, p->SP2FlagParamsSet, p->Spectrum2,
                                    p->Spectrum_units2, p->SpectrumVals2, p->SpectrumFreqs2, s.fs, s.N, s.spectrum2))
        return err == kCurveRefusedQuietly ? 0 : err;
    if (p->INDFlagEncountered) {
        // Truncated and limited to 0, 1 or 2; a missing or non-finite value gives 0.
        s.magPhase = p->INDFlagParamsSet[1] && std::isfinite(p->MagPhase)
                         ? static_cast<int>(std::clamp(std::trunc(p->MagPhase), 0.0, 2.0))
                         : 0;
        if (p->INDFlagParamsSet[2]) {
            // 3 gives no independence and codes above 4 quadratic, both with the notice.
            const double code = p->Independence;
            CurveMode mode = curveModeFromCode(code);
            // interauralMode is not used here because codes are treated differently: a code of 5
            // becomes quadratic instead of switching the setting off.
            if (std::isfinite(code) && std::trunc(code) >= 3 && std::trunc(code) != 4) {
                notice("Orvo_SignalBinaural, /Ind={mode,MagPhase,indicies[,freqs]}  mode must be 0, 1, 2, or 4 (0 for "
                       "1:1, 1 for Linear interpolation, 2 for Cubic spline, 4 for Quadratic interpolation\r");
                if (std::trunc(code) > 4) mode = CurveMode::Quadratic;
            }
            if (int err = readInterauralCurve(indTexts, mode, p->IndependenceVals, p->INDFlagParamsSet[3] != 0,
                                              p->IndependenceFreqs, s.fs, s.N, true, s.independence))
                return err == kCurveRefusedQuietly ? 0 : err;
        } else if (p->Independence > 0) {
            // Zero, negative values such as -1, and NaN fail the test above and leave the sources
            // without independence; values above 1 are cut to 1 with a notice.
            double u = p->Independence;
            if (u > 1) {
                notice("Orvo_SignalBinaural, /Ind=index  index (%f) must be between 0 and 1 (or -1 for no "
                       "independence)\r",
                       u);
                u = 1;
            }
            s.independence.active = true;
            s.independence.value = u;
        }
    }
    if (p->INVPFlagEncountered) {
        if (p->INVPFlagParamsSet[1]) {
            if (int err = readInterauralCurve(invTexts, interauralMode(invTexts, p->invertPhase), p->invertPhaseVals,
                                              p->INVPFlagParamsSet[2] != 0, p->invertPhaseFreqs, s.fs, s.N, false,
                                              s.inversion))
                return err == kCurveRefusedQuietly ? 0 : err;
        } else if (std::isfinite(p->invertPhase) && p->invertPhase >= 0) {
            s.inversion.active = true;
            // Truncation comes first, so 0.5 gives 0 and 3 gives 1. Negative values such as -1
            // leave the setting inactive.
            s.inversion.value = std::min(std::trunc(p->invertPhase), 1.0);
        }
    }

    // /HP, /LP, /TONE, /SWP.
    if (int err = readSpectrumSlopes(kOp.name, p->HPFlagEncountered, p->HPFlagParamsSet, p->highHz, p->highOrder,
                                     p->LPFlagEncountered, p->LPFlagParamsSet, p->lowHz, p->lowOrder, s.fs, s.slopes))
        return err;
    bool ownLevels = false;
    if (int err = readTones(p, s.tones, ownLevels)) return err;
    // Can be tested only now: either a level flag or tones with their own levels will do. A single
    // /TONE frequency still needs /DB or /PA.
    if (!haveLevel && !ownLevels) return ORVO_NO_LEVEL;
    // Level in dB relative to 20 micropascals: an rms of 0.02 Pa is a ratio of 1000, hence 60 dB.
    // A missing or zero level gives minus infinity, which stands for a silent tone and avoids the
    // logarithm of zero.
    const float toneDB = haveLevel && s.rms > 0 ? static_cast<float>(20.0 * std::log10(s.rms / 2e-5)) : -INFINITY;
    std::vector<BinauralTone> usable;
    for (size_t k = 0; k < s.tones.size(); ++k) {
        BinauralTone t = s.tones[k];
        // Fills the placeholder from readTones, and also a NaN inside a wave of levels. Minus
        // infinity passes the test below, so silent tones stay in the list.
        if (std::isnan(t.dB)) t.dB = toneDB;
        if (!std::isfinite(t.hz) || !std::isfinite(t.phase) || std::isnan(t.dB)) {
            notice("Orvo_SignalBinaural, /Tone: tone %lld skipped: its frequency, level or phase is not a number\r",
                   static_cast<long long>(k));
            continue;
        }
        usable.push_back(t);
    }
    // The list may now be empty although /TONE was given, which is why wantTones follows the flag
    // and not the list.
    s.tones = usable;
    const bool wantTones = p->TONEFlagEncountered != 0;
    if (p->SWPFlagEncountered) {
        const double nyquist = static_cast<double>(s.fs) / 2.0;
        s.sweep = true;
        SweepSpec& w = s.sweepSpec;
        // The lower bound keeps the start above zero, as an exponential sweep needs.
        w.f1 = p->SWPFlagParamsSet[0] && std::isfinite(p->F1) ? std::max(p->F1, 0.01) : 20.0;
        // An end frequency above half the sample rate is replaced by half the sample rate, without
        // a notice.
        w.f2 = p->SWPFlagParamsSet[1] && std::isfinite(p->F2) && p->F2 <= nyquist ? p->F2 : nyquist;
        // Stays an empty text if no type was given, and parseSweepType still decides the type from
        // it.
        char typeText[MAX_OBJ_NAME + 1] = {};
        if (p->SWPFlagParamsSet[2])
            if (int err = getStringParam(p->sweepType, typeText)) return err;
        w.type = parseSweepType(typeText);
        const double lowRef = p->SWPFlagParamsSet[3] && std::isfinite(p->lowRefHz) ? p->lowRefHz : w.f1;
        w.reference = sweepReference(lowRef, w.f1, w.f2);
        // The sweep lasts for the signal's own length g; buffers and the shift are not part of it.
        w.T = static_cast<double>(s.g) / static_cast<double>(s.fs);
        w.fs = s.fs;
        // An exponential sweep is built on the logarithm of f2 / f1, which is zero for equal
        // frequencies and cannot be divided by.
        if (w.type == SweepType::Exponential && w.f1 == w.f2) {
            notice("Orvo_SignalBinaural, /SWP: an exponential sweep needs two different frequencies (%f Hz)\r", w.f1);
            return ORVO_FREQUENCY_RANGE;
        }
    }
    if (wantTones || s.sweep) {
        // Flags that tones and sweeps do not combine with are named; generation goes on.
        const char* lead = wantTones ? "%s, /Tone flag is incompaible with %s flag\r" : "%s, /SWP flag is incompaible with %s flag\r";
        struct Other {
            bool given;
            const char* flag;
        };
        // A delay in samples is not listed because it only moves finished samples and so works
        // with tones and sweeps. The last entry names the other generator if both /TONE and /SWP
        // were given.
        for (const Other& o : {Other{s.itdMode != ITDMode::None && s.itdMode != ITDMode::Samples, "/ITD"},
                               Other{p->NSFlagEncountered != 0, "/NS"}, Other{p->INVPFlagEncountered != 0, "/InvP"},
                               Other{p->SPFlagEncountered != 0, "/SP"}, Other{p->SP2FlagEncountered != 0, "/SP2"},
                               Other{p->INDFlagEncountered != 0, "/Ind"}, Other{p->DFTFlagEncountered != 0, "/DFT"},
                               Other{p->LPFlagEncountered != 0, "/LP"}, Other{p->HPFlagEncountered != 0, "/HP"},
                               Other{wantTones && s.sweep, wantTones ? "/SWP" : "/Tone"}})
            if (o.given) notice(lead, kOp.alertTitle, o.flag);
    }
    // Independence needs separate noise sources, so it is dropped for a sweep or for any usable
    // tone. If each tone was skipped, it stays as set.
    if (wantTones || s.sweep) s.independence.active = s.independence.active && !s.sweep && s.tones.empty();

    // The path: any spectral setting, a phase ITD, a values wave or /DFT asks
    // for the DFT path; a sweep is always made on the time path.
    const bool askDFT = p->DFTFlagEncountered && p->DFTFlagParamsSet[0] && std::trunc(p->useDFT) >= 1;
    // /IND and /INVP ask for the DFT path only with a values wave; a single number leaves the
    // choice to the other flags. /IPD, /ILD, /SP and /SP2 ask for it by being present, even if
    // their curve ended up inactive.
    const bool useDFT = !s.sweep && (p->IPDFlagEncountered || p->ILDFlagEncountered || p->SPFlagEncountered ||
                                     p->SP2FlagEncountered || s.itdMode == ITDMode::Phase ||
                                     s.itdMode == ITDMode::PhaseZeroed || (p->INDFlagEncountered && p->INDFlagParamsSet[2]) ||
                                     (p->INVPFlagEncountered && p->INVPFlagParamsSet[1]) || askDFT);
    // Phase mode itself asks for the DFT path, so this line is reached with it only for a sweep,
    // which then gets no such delay.
    if (!useDFT && s.itdMode == ITDMode::Phase) s.itdMode = ITDMode::None;
    // Spectra exist only on the DFT path, so a sweep creates no DFTs wave even if one was named.
    const bool wantSpectra = useDFT && p->DFTFlagEncountered && p->DFTFlagParamsSet[1];
    // Independent sources need four columns of spectra, otherwise there are two. This has to be
    // settled before the wave is sized.
    const int spectraColumns = usesIndependentSources(s) && useDFT ? 4 : 2;
    PlannedDest& spectra = plan.add(wantSpectra, destFlag(p->DFTFlagEncountered, p->DFTs, p->DFTFlagParamsSet[1]), "DFTs");

    // The responses are copied into vectors before the outputs are made, so they remain available
    // whatever happens to the wave they came from.
    std::vector<float> irs[2];
    int64_t irRows = 0;
    if (p->CONVFlagEncountered)
        if (int err = readImpulseResponses(p, irs, irRows)) return err;

    // Every check has run: make the outputs.
    const int64_t outRows = summedRows(sum, s.totalRows);
    // When summing, the wave can have more rows than the new signal. The zero fill makes the
    // buffers and rows that the generator does not write silent.
    out.sized(outRows, 2).filled(DestFill::Zero);
    spectra.sized(half, spectraColumns, 0, 0, NT_FP32 | NT_CMPLX);
    if (int err = plan.make()) return err;
    float* left = out.data<float>();
    // The right column starts after outRows, not after s.totalRows; using the signal's length
    // would put it inside the left column of a longer sum.
    float* right = left + outRows;
    std::string toneList;
    if (useDFT) {
        // A null pointer tells the generator that no spectra are wanted. toneList is filled on
        // either path and returned below.
        if (int err = getBinauralSignal_FromDFTs(s, left, right, wantSpectra ? spectra.data<float>() : nullptr, toneList))
            return err;
    } else {
        if (int err = getBinauralSignal_FromVariables(s, left, right, toneList)) return err;
    }
    if (int err = setSignalScaling(out.wave(), s.fs, true)) return err;
    if (wantSpectra) {
        // Dividing by half - 1 puts the last row exactly at half the sample rate. At 48 kHz with
        // 512 rows, the step is 24000 / 511, about 46.97 Hz.
        if (int err = setRowScaling(spectra.wave(), (static_cast<double>(s.fs) / 2.0) / static_cast<double>(half - 1), 0.0,
                                    "Hz"))
            return err;
    }

    if (int err = setNumVars({{"V_DFT", useDFT ? 1.0 : 0.0}})) return err;
    // Tones and sweeps report their frequencies; noise reports its seeds, with which the same
    // signal can be asked for again.
    if (wantTones || s.sweep) {
        if (int err = setStrVars({{"S_ToneFreqs", toneList.c_str()}})) return err;
    } else {
        if (int err = setNumVars({{"V_Seed", static_cast<double>(s.seeds[0])},
                                  {"V_Seed2", static_cast<double>(s.seeds[1])},
                                  {"V_Seed3", static_cast<double>(s.seeds[2])}}))
            return err;
    }

    // Runs before the sum, so the signal already in the destination is not convolved as well.
    if (p->CONVFlagEncountered) {
        int failed = 0;
        parallelFor(2, [&](int64_t e) {
            // Buffers are part of the convolved rows, so a back buffer gives the response room to
            // decay; what would fall after totalRows is cut off.
            if (convolveKeepingLength(left + e * outRows, s.totalRows, irs[e])) failed = 1;
        });
        if (failed) return ORVO_DFT_FAILED;
    }
    // Comes after each change to the new signal, so that what is added to the existing wave is
    // final.
    finishSum(sum, left, outRows);
    return plan.finish();
}

int RegisterOrvo_SignalBinaural() {
    // The order here fixes the layout of Orvo_SignalBinauralParams, and optional parameters have
    // fields too. /SP, for example, has its four values followed by the four entries of
    // SPFlagParamsSet, whose indices are the ones tested in the code above.
    static const char kTemplate[] =
        "Orvo_SignalBinaural "
        "/SUM[=number:SumSignals] "
        "/DFT={number:useDFT[,DataFolderAndName:{DFTs,complex}]} "
        "/ROWS=number:numRows "
        "/PNTS=number:numPnts "
        "/SEC=number:length_sec "
        "/MS=number:length_ms "
        "/NS={number:noiseSeed[,number:noiseSeed2,number:noiseSeed3]} "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:on_ms[,number:off_ms]} "
        "/DB=number:RMS_dB "
        "/PA=number:RMS_Pa "
        "/HP={number:highHz [,number:highOrder]} "
        "/LP={number:lowHz [,number:lowOrder]} "
        "/TONE={number:toneHz [,wave:toneFreqs, wave:toneAmps, wave:tonePhis]} "
        "/SWP[={number:F1, number:F2, string:sweepType, number:lowRefHz}] "
        "/SP={number:Spectrum [,number:Spectrum_units, wave:SpectrumVals, wave:SpectrumFreqs]} "
        "/SP2={number:Spectrum2 [,number:Spectrum_units2, wave:SpectrumVals2, wave:SpectrumFreqs2]} "
        "/IND={number:Independence [,number:MagPhase, wave:IndependenceVals, wave:IndependenceFreqs]} "
        "/INVP={number:invertPhase [,wave:invertPhaseVals, wave:invertPhaseFreqs]} "
        "/ITD={number:ITD_interpMode [,number:ITD_mode_units, wave:ITDVals, wave:ITDFreqs]} "
        "/IPD={number:IPD_interpMode [,number:IPD_units, wave:IPDVals, wave:IPDFreqs]} "
        "/ILD={number:ILD_interpMode [,number:ILD_units, wave:ILDVals, wave:ILDFreqs]} "
        "/CONV={wave:ConvIRs} number:sampleRate [, DataFolderAndName:{dest,real}]";
    return RegisterOperation(kTemplate, kOperationVars_SignalBinaural.numVars, kOperationVars_SignalBinaural.strVars,
                             static_cast<int>(sizeof(Orvo_SignalBinauralParams)),
                             orvo::executeEntry<Orvo_SignalBinauralParams, ExecuteOrvo_SignalBinaural>(), 0);
}
