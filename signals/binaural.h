// Binaural signal synthesis: two ears of noise, tones or a sweep with
// interaural time, phase and level differences, independence and phase
// inversion, from samples (the time path) or bin by bin from polar
// half-spectra and their inverse DFTs (the DFT path).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signals/frequency_curve.h"
#include "signals/sweeps.h"

namespace orvo {

// One interaural setting: off, a constant, or a curve read per bin.
struct InterauralSetting {
    bool active = false;
    double value = 0;          // the constant
    int units = 0;             // the setting's units code
    FrequencyCurve curve;      // mode None: the constant applies to every bin
};

// The setting per bin 0 .. half - 1 (the constant, or the curve evaluated once).
std::vector<float> settingPerBin(const InterauralSetting& s, double binHz, int64_t half);

enum class ITDMode {
    None,
    Samples,          // a whole-sample delay of one ear
    Phase,            // a phase ITD per bin
    PhaseZeroed,      // a phase ITD, the wrapped onset and offset set to 0 over d samples
};

struct BinauralTone {
    float hz;
    float dB;      // level re 20 uPa
    float phase;   // radians
};

// The parameter set of both paths (Orvo_SignalBinaural assembles it).
struct BinauralSignal {
    float fs = 48000;
    int64_t g = 0;               // signal samples per ear
    int64_t N = 0;               // DFT size: g, or the next compatible size
    float rms = 0;               // level in Pa
    int64_t seeds[3] = {1, 2, 3};   // left noise, the two independent sources
    int64_t start = 0;           // both ears' start row (the front buffer)
    int64_t totalRows = 0;       // rows of each output column
    int64_t onRamp = 0, offRamp = 0;

    std::vector<BinauralTone> tones;
    bool sweep = false;
    SweepSpec sweepSpec;

    SpectrumShape spectrum1, spectrum2;
    SpectrumSlopes slopes;

    ITDMode itdMode = ITDMode::None;
    double itdMs = 0;            // constant ITD (ms); positive delays the left ear
    int64_t itdSamples = 0;      // d = trunc(fs |ITD| / 1000)
    InterauralSetting itdCurve;  // per-bin delays; units 0 s, 1 ms, 2 us
    InterauralSetting ipd;       // radians (units 1: cycles)
    InterauralSetting ild;       // dB (units 1: amplitude ratios)
    InterauralSetting independence;
    int magPhase = 0;            // 0 magnitudes and phases, 1 magnitudes, 2 phases
    InterauralSetting inversion;
};

// The tone-list text: "%.1f;" per tone while the text is at most 239
// characters, "..." once when it has reached 240 to 249, never beyond 255.
void appendToneList(std::string& list, double hz);

// Time path into left and right (totalRows each, cleared): returns 0, or
// ORVO_DFT_FAILED when band-limited noise has no DFT. toneList receives the
// tone or sweep text.
int getBinauralSignal_FromVariables(const BinauralSignal& s, float* left, float* right, std::string& toneList);

// DFT path: with spectra non-null the final polar spectra are copied there
// as (magnitude, phase) pairs, N/2 per column: left, right and, with
// independence, the two sources. Returns 0, or ORVO_DFT_FAILED.
int getBinauralSignal_FromDFTs(const BinauralSignal& s, float* left, float* right, float* spectra,
                               std::string& toneList);

// Whether the DFT path mixes two independent sources (and the spectrum wave
// has 4 columns).
bool usesIndependentSources(const BinauralSignal& s);

// The interaural modifiers on polar half-spectra (half bins, bin i at
// i * binHz; bin 0 holds the packed DC and Nyquist pair).
void DFT_IndependenceIndex(const BinauralSignal& s, double binHz, int64_t half, float* magL, float* phL, float* magR,
                           float* phR, const float* magI1, const float* phI1, const float* magI2, const float* phI2);
void DFT_ITD(const BinauralSignal& s, double binHz, int64_t half, float* phL, float* phR);
void DFT_IPD(const BinauralSignal& s, double binHz, int64_t half, float* phL, float* phR);
void DFT_ILD(const BinauralSignal& s, double binHz, int64_t half, float* magL, float* magR);
void DFT_InvertPhase(const BinauralSignal& s, double binHz, int64_t half, float* phR);

}  // namespace orvo
