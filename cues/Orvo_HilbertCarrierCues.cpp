// Orvo_HilbertCarrierCues: interaural cues sample by sample from the
// analytic signal of each ear of every channel of a two-ear filter-bank
// output: ITD, IPD, ILD, ABL, and per ear the instantaneous frequency and
// phase, the Hilbert envelope and its slope.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cues/cue_frame.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/dft_sizes.h"
#include "numeric/hilbert.h"
#include "numeric/parallel.h"
#include "numeric/sample_utils.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_HilbertCarrierCuesParams {
    // /ILD
    int ILDFlagEncountered;
    DataFolderAndName ILD_dest;
    int ILDFlagParamsSet[1];
    // /IPD
    int IPDFlagEncountered;
    DataFolderAndName IPD_dest;
    int IPDFlagParamsSet[1];
    // /ITD
    int ITDFlagEncountered;
    DataFolderAndName ITD_dest;
    int ITDFlagParamsSet[1];
    // /ABL
    int ABLFlagEncountered;
    DataFolderAndName ABL_dest;
    int ABLFlagParamsSet[1];
    // /FREQ
    int FREQFlagEncountered;
    DataFolderAndName Freq_dest;
    int FREQFlagParamsSet[1];
    // /PHI
    int PHIFlagEncountered;
    DataFolderAndName Phi_dest;
    int PHIFlagParamsSet[1];
    // /EN
    int ENFlagEncountered;
    double getdBEnv1;
    DataFolderAndName Env_dest;
    int ENFlagParamsSet[2];
    // /DB
    int DBFlagEncountered;
    double getdBEnv;
    int DBFlagParamsSet[1];
    // /DTEN
    int DTENFlagEncountered;
    double getdBdtEnv1;
    DataFolderAndName dtEnv_dest;
    int DTENFlagParamsSet[2];
    // /DTDB
    int DTDBFlagEncountered;
    double getdBdtEnv;
    int DTDBFlagParamsSet[1];
    // /CUES
    int CUESFlagEncountered;
    double CuesBitMask;
    int CUESFlagParamsSet[1];
    // /DF
    int DFFlagEncountered;
    DataFolderHandle DFFolder;
    int DFFlagParamsSet[1];
    // /N
    int NFlagEncountered;
    Handle baseNameStr;
    int NFlagParamsSet[1];
    // /CFS
    int CFSFlagEncountered;
    waveHndl CFs;
    int CFSFlagParamsSet[1];
    // /HP
    int HPFlagEncountered;
    double ITD_highpass;
    int HPFlagParamsSet[1];
    int FilterBankEncountered;
    WaveRange FilterBank;
    int FilterBankParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

// The outputs in the order they are made, with their mask bits.
enum { ILD, IPD, ITD, ABL, FREQ, PHI, ENV, DTENV, kOutputs };
constexpr int kBit[kOutputs] = {4, 3, 2, 5, 6, 9, 7, 8};

// One channel's columns of every made output (null when not made) and the
// call's settings.
struct HilbertCues {
    int64_t dftSize = 0;          // N
    int64_t transformStart = 0;   // s0
    int64_t offset = 0;           // o: row t inside the transformed stretch
    int64_t cueRows = 0;          // L
    float highPassFreq = 20;
    bool envInDB = false;
    bool dtEnvInDB = false;
    float* out[kOutputs] = {};
};

void doHilbertCarrierCues(int64_t a, const orvo::FilterBank& bank, const HilbertCues& hc,
                          const orvo::HilbertSetup& setup) {
    using namespace orvo;
    if (CheckAbort(0)) return;
    float fa = 0;
    if (bank.centerFreqs) {
        fa = static_cast<float>(bank.centerFreqs[a]);
        if (!std::isfinite(fa)) return;
    }
    const int64_t N = hc.dftSize, L = hc.cueRows, o = hc.offset, C = bank.channels;
    const int64_t available = std::min<int64_t>(N, bank.rows - hc.transformStart);
    float* const* out = hc.out;
    const bool needEnv = out[ENV] || out[DTENV] || out[ILD] || out[ABL];
    const bool needPhase = out[ITD] || out[IPD] || out[FREQ] || out[PHI];
    const bool phaseDelay = out[ITD] && !bank.centerFreqs;
    const bool needRate = out[FREQ] || phaseDelay;
    const float G = hc.highPassFreq / bank.sampleRate * 6.2831855f;
    std::vector<float> x(static_cast<size_t>(N)), E(static_cast<size_t>(N)), h(static_cast<size_t>(N));
    std::vector<float> phi[2], tau[2], env[2], rate(needRate ? N : 0);
    HilbertScratch scratch;
    for (int ear = 0; ear < 2; ++ear) {
        const int64_t column = a + ear * C;
        const float* in = bank.samples + column * bank.rows + hc.transformStart;
        std::fill(x.begin(), x.end(), 0.0f);
        std::copy(in, in + available, x.begin());
        if (getHilbertEnvelope(setup, x.data(), N, E.data(), scratch, h.data()) != 0) return;
        const size_t at = static_cast<size_t>(column * L);
        if (needEnv) {
            float* e = out[ENV] ? out[ENV] + at : nullptr;
            if (!e) {
                env[ear].resize(static_cast<size_t>(L));
                e = env[ear].data();
            }
            std::copy(E.begin() + o, E.begin() + o + L, e);
            if (out[DTENV]) {
                if (hc.dtEnvInDB) {
                    std::vector<float> dB(static_cast<size_t>(L));
                    for (int64_t r = 0; r < L; ++r) dB[r] = 20.0f * std::log10(e[r] / 0.00002f);
                    Differentiate(dB.data(), out[DTENV] + at, L);
                } else {
                    Differentiate(e, out[DTENV] + at, L);
                }
            }
            if (out[ENV]) env[ear].assign(e, e + L);
        }
        if (needPhase) {
            phi[ear].resize(static_cast<size_t>(N));
            for (int64_t n = 0; n < N; ++n) phi[ear][n] = std::atan2(-h[n], x[n]);
            if (out[PHI]) std::copy(phi[ear].begin() + o, phi[ear].begin() + o + L, out[PHI] + at);
            if (needRate) {
                unwrap(phi[ear].data(), rate.data(), static_cast<float>(M_PI), N);
                Differentiate(rate.data(), rate.data(), N);
                if (out[FREQ]) {
                    const float scale = std::roundf(bank.sampleRate) / 6.2831855f;
                    for (int64_t r = 0; r < L; ++r) out[FREQ][at + r] = rate[o + r] * scale;
                }
                if (phaseDelay) {
                    tau[ear].resize(static_cast<size_t>(L));
                    for (int64_t r = 0; r < L; ++r) {
                        const float w = std::max(rate[o + r], G);
                        tau[ear][r] = phi[ear][o + r] / w / bank.sampleRate;
                    }
                }
            }
        }
    }
    const size_t at = static_cast<size_t>(a * L);
    if (out[IPD] || out[ITD]) {
        std::vector<float> own;
        float* ipd = out[IPD] ? out[IPD] + at : nullptr;
        if (!ipd) {
            own.resize(static_cast<size_t>(L));
            ipd = own.data();
        }
        for (int64_t r = 0; r < L; ++r) ipd[r] = (phi[1][o + r] - phi[0][o + r]) / 6.2831855f;
        if (out[ITD]) {
            for (int64_t r = 0; r < L; ++r)
                out[ITD][at + r] = bank.centerFreqs ? ipd[r] / fa : tau[1][r] - tau[0][r];
        }
    }
    if (out[ILD])
        for (int64_t r = 0; r < L; ++r) out[ILD][at + r] = 20.0f * std::log10(env[1][r] / env[0][r]);
    if (out[ABL])
        for (int64_t r = 0; r < L; ++r) out[ABL][at + r] = (env[0][r] + env[1][r]) * 0.5f;
    if (out[ENV] && hc.envInDB)
        for (int ear = 0; ear < 2; ++ear) {
            float* e = out[ENV] + (a + ear * C) * L;
            for (int64_t r = 0; r < L; ++r) e[r] = 20.0f * std::log10(e[r] / 0.00002f);
        }
}

}  // namespace

int ExecuteOrvo_HilbertCarrierCues(Orvo_HilbertCarrierCuesParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_HilbertCarrierCues";
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    // 1-2. The filter bank and its range t .. e - 1.
    if (!isGiven(p->FilterBankEncountered, p->FilterBankParamsSet[0]) || !p->FilterBank.waveH) return NOWAV;
    RowRange range;
    if (int err = getRowRange(p->FilterBank, range)) return err;
    InputWave info;
    if (int err = getInputWave(p->FilterBank.waveH, kAnyWaveType, info)) return err;
    if (info.dims[2] != 2) return ORVO_NEED_TWO_LAYERS;
    if (info.dims[3] > 0) return ORVO_UNSUPPORTED_DIMENSION;
    if (int err = requireCueTimeDomain(info)) return err;
    const CountInt R = info.rows();
    const CountInt C = info.columns();
    const int64_t t = range.first;
    const int64_t e = range.specified ? range.last : R;
    const int64_t L = e - t;

    // 3. Too short to transform.
    if (L <= 15) {
        alert("Orvo_HilbertCarrierCues Warning", "%s",
              range.specified ? "Wave selection must span more than 16 points" : "Wave has must have more than 16 points");
        return 0;
    }
    // 4-5. Type and centre frequencies.
    if (info.type != NT_FP32) return ORVO_NEED_FP32;
    std::vector<double> cfs;
    if (p->CFSFlagEncountered) {
        InputWave cf;
        if (!p->CFs) return NOWAV;
        if (int err = getInputWave(p->CFs, kAnyWaveType, cf)) return err;
        if (cf.rows() < 1) return WAVE_HAS_NO_POINTS;
        if (cf.rows() != C) return ORVO_CF_CHANNELS_MISMATCH;
        if (cf.type != NT_FP64) return ORVO_NEED_FP64;
        const double* d = nullptr;
        if (int err = getWaveData(p->CFs, &d)) return err;
        cfs.assign(d, d + C);
    }

    // 6. Sizes: a transform longer than the rows, centred on them.
    const int64_t N = nextLargerDFTsize(L);
    if (N <= 0) return ORVO_DFT_FAILED;
    const int64_t b = static_cast<int64_t>(std::trunc((N - L) * 0.5));
    const int64_t s0 = t - b > 0 ? t - b : 0;
    const int64_t o = t - s0;

    // 8. What is asked for.
    DestContext dests;
    if (int err = beginDestinations(dests, p->DFFlagEncountered, p->DFFolder)) return err;
    const int64_t mask = isGiven(p->CUESFlagEncountered, p->CUESFlagParamsSet[0]) && std::fabs(p->CuesBitMask) < 0x1p62
                             ? static_cast<int64_t>(std::trunc(p->CuesBitMask))
                             : 0;   // a mask beyond every bit (or NaN) asks for nothing
    const int enc[kOutputs] = {p->ILDFlagEncountered, p->IPDFlagEncountered, p->ITDFlagEncountered,
                               p->ABLFlagEncountered, p->FREQFlagEncountered, p->PHIFlagEncountered,
                               p->ENFlagEncountered, p->DTENFlagEncountered};
    bool any = mask != 0;
    for (int k = 0; k < kOutputs; ++k) any = any || enc[k];
    if (!any) return ORVO_NO_OUTPUT_REQUESTED;
    char base[MAX_OBJ_NAME + 1];
    if (int err = getBaseName(p->NFlagEncountered, p->NFlagParamsSet[0], p->baseNameStr, "CarrierCues",
                              p->FilterBank.waveH, base))
        return err;

    // 9. The outputs, named first.
    bool want[kOutputs];
    for (int k = 0; k < kOutputs; ++k) want[k] = enc[k] || (mask & (int64_t{1} << kBit[k]));
    bool envInDB = switchOn(p->DBFlagEncountered, p->DBFlagParamsSet[0], p->getdBEnv);
    if (isGiven(p->ENFlagEncountered, p->ENFlagParamsSet[0])) {
        const bool v = std::trunc(p->getdBEnv1) != 0;
        if (p->DBFlagEncountered && v != envInDB)
            notice("Orvo_HilbertCarrierCues: /dB flag overridden by first parameter of /En flag\r");
        envInDB = v;
    }
    bool dtInDB = switchOn(p->DTDBFlagEncountered, p->DTDBFlagParamsSet[0], p->getdBdtEnv);
    if (isGiven(p->DTENFlagEncountered, p->DTENFlagParamsSet[0])) {
        const bool v = std::trunc(p->getdBdtEnv1) != 0;
        if (p->DTDBFlagEncountered && v != dtInDB)
            notice("Orvo_HilbertCarrierCues: /dtdB flag overridden by first parameter of /dtEn flag\r");
        dtInDB = v;
    }
    static const char* const kSuffix[kOutputs] = {"_ILDs", "_IPDs", "_ITDs", "_ABLs",
                                                  "_Freqs", "_Phase", "_Envs", "_dtEnvs"};
    const DataFolderAndName* spec[kOutputs] = {&p->ILD_dest, &p->IPD_dest, &p->ITD_dest, &p->ABL_dest,
                                               &p->Freq_dest, &p->Phi_dest, &p->Env_dest, &p->dtEnv_dest};
    const int set[kOutputs] = {p->ILDFlagParamsSet[0], p->IPDFlagParamsSet[0], p->ITDFlagParamsSet[0],
                               p->ABLFlagParamsSet[0], p->FREQFlagParamsSet[0], p->PHIFlagParamsSet[0],
                               p->ENFlagParamsSet[1], p->DTENFlagParamsSet[1]};
    DestWave dest[kOutputs];
    for (int k = 0; k < kOutputs; ++k) {
        if (!want[k]) continue;
        char name[MAX_OBJ_NAME + 1];
        joinName(name, base, kSuffix[k]);
        resolveDest(dests, enc[k], *spec[k], set[k], name, dest[k]);
    }
    auto d = [&](int k) -> const DestWave* { return want[k] ? &dest[k] : nullptr; };
    if (int err = refuseSharedDestinations(kOp, {d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7)})) return err;
    if (int err = refuseDestinationsOnInputs(kOp, {d(0), d(1), d(2), d(3), d(4), d(5), d(6), d(7)},
                                             {p->FilterBank.waveH}))
        return err;

    const char* units[kOutputs] = {"dB", "cycles", "s", "Pa", "Hz", "radians", envInDB ? "dB" : "Pa",
                                   dtInDB ? "dB'" : "Pa'"};
    HilbertCues hc;
    HeldWaves held;
    const CountInt cueColumns = info.dims[1];
    for (int k = 0; k < kOutputs; ++k) {
        if (!want[k]) continue;
        const bool twoEar = k >= FREQ;
        if (int err = makeDestWave(dest[k], kDestReplace, L, twoEar ? C : cueColumns, twoEar ? 2 : 0, 0, NT_FP32))
            return err;
        if (int err = held.hold(dest[k].wave)) return err;
        if (int err = copyRowAndColumnUnits(p->FilterBank.waveH, dest[k].wave)) return err;
        if (int err = setDimScaling(dest[k].wave, 0, info.delta, info.offset + t * info.delta)) return err;
        if (int err = setUnits(dest[k].wave, -1, units[k])) return err;
        if (int err = getWaveData(dest[k].wave, &hc.out[k])) return err;
        std::fill(hc.out[k], hc.out[k] + WavePoints(dest[k].wave), kNaN);
    }
    bool made = false;
    for (bool w : want) made = made || w;
    if (!made) return 0;

    // 10-12. The setups, shared by every channel's transforms.
    HilbertSetup setup;
    if (makeHilbertSetup(N, setup) != 0 || setup.size != N) return ORVO_DFT_FAILED;
    const float* samples = nullptr;
    if (int err = getWaveData(p->FilterBank.waveH, &samples)) return err;
    FilterBank bank;
    bank.samples = samples;
    bank.centerFreqs = cfs.empty() ? nullptr : cfs.data();
    bank.sampleRate = static_cast<float>(1.0 / info.delta);
    bank.rows = R;
    bank.channels = C;
    bank.firstRow = t;
    bank.lastRow = e;
    hc.dftSize = N;
    hc.transformStart = s0;
    hc.offset = o;
    hc.cueRows = L;
    hc.highPassFreq = isGiven(p->HPFlagEncountered, p->HPFlagParamsSet[0]) ? static_cast<float>(p->ITD_highpass)
                                                                            : 20.0f;
    hc.envInDB = envInDB;
    hc.dtEnvInDB = dtInDB;
    parallelFor(C, [&](int64_t a) { doHilbertCarrierCues(a, bank, hc, setup); });

    // 13.
    for (int k = 0; k < kOutputs; ++k)
        if (want[k])
            if (int err = finishDest(dest[k])) return err;
    return 0;
}

int RegisterOrvo_HilbertCarrierCues() {
    static const char kTemplate[] =
        "Orvo_HilbertCarrierCues "
        "/ILD[=DataFolderAndName:{ILD_dest,real}] "
        "/IPD[=DataFolderAndName:{IPD_dest,real}] "
        "/ITD[=DataFolderAndName:{ITD_dest,real}] "
        "/ABL[=DataFolderAndName:{ABL_dest,real}] "
        "/FREQ[=DataFolderAndName:{Freq_dest,real}] "
        "/PHI[=DataFolderAndName:{Phi_dest,real}] "
        "/EN[={number:getdBEnv1,DataFolderAndName:{Env_dest,real}}] "
        "/DB[=number:getdBEnv] "
        "/DTEN[={number:getdBdtEnv1,DataFolderAndName:{dtEnv_dest,real}}] "
        "/DTDB[=number:getdBdtEnv] "
        "/CUES=number:CuesBitMask "
        "/DF=dataFolderRef "
        "/N[=string:baseNameStr] "
        "/CFS=wave:CFs "
        "/HP=number:ITD_highpass waveRange:FilterBank";
    return RegisterOperation(kTemplate, kOperationVars_HilbertCarrierCues.numVars, kOperationVars_HilbertCarrierCues.strVars,
                             static_cast<int>(sizeof(Orvo_HilbertCarrierCuesParams)),
                             orvo::executeEntry<Orvo_HilbertCarrierCuesParams, ExecuteOrvo_HilbertCarrierCues>(), 0);
}
