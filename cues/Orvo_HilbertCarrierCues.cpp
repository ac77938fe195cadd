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
#include "numeric/phase.h"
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
    int64_t stride = 0;           // rows per column of the input as read
    int64_t dftSize = 0;          // N
    int64_t transformStart = 0;   // s0
    int64_t offset = 0;           // o: row t inside the transformed stretch
    int64_t cueRows = 0;          // L
    float highPassFreq = 20;
    bool envInDB = false;
    bool dtEnvInDB = false;
    float* out[kOutputs] = {};
};

// The fused pass's plain loops compiled twice, for AVX2 and for any x86-64,
// the one to run chosen at load time.
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define ORVO_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef ORVO_AVX2_CLONES
#define ORVO_AVX2_CLONES
#endif

// Samples per block of the fused pass: every array of a block stays in the
// first-level cache.
constexpr int64_t kBlock = 1024;

// One ear's transformed stretch and the state its pass carries from block to block.
struct Ear {
    const float* x = nullptr;   // N samples, zero-padded
    const float* h = nullptr;   // their Hilbert transform
    bool exact = false;         // phases by std::atan2, unwrapped step by step
    orvo::UnwrapCarry carry;
    float lastUnwrapped = 0;    // the unwrapped phase at the block's first sample - 1
    // This block's values: phases (with one sample ahead), unwrapped phases
    // (from the sample before), phase rates, phase delays, envelopes (from
    // the row before, one row ahead).
    float *phi, *u, *rate, *tau, *env, *envDB;
};

// The per-sample difference of Differentiate at row r of the n rows of s:
// central inside, one-sided at both ends, 0 where a sample used is not finite.
inline float differenceAt(const float* s, int64_t r, int64_t n) {
    const int64_t lo = r > 0 ? r - 1 : 0, hi = r + 1 < n ? r + 1 : n - 1;
    if (!std::isfinite(s[lo]) || !std::isfinite(s[r]) || !std::isfinite(s[hi])) return 0.0f;
    if (r == 0) return s[1] - s[0];
    if (r == n - 1) return s[r] - s[r - 1];
    return ((s[r] - s[r - 1]) + (s[r + 1] - s[r])) * 0.5f;
}

// Both ears of channel a in one pass over blocks of the transformed
// stretch, each sample touched once. The unwrap runs from the stretch's
// first sample; every output takes rows o .. o + L - 1. Returns -1, or the
// ear whose vector unwrap met a step that is no wrap (a non-finite sample:
// the caller then runs that ear in the exact form).
ORVO_AVX2_CLONES int fusedHilbertCues(int64_t a, const orvo::FilterBank& bank, const HilbertCues& hc,
                                        Ear (&ears)[2], float fa) {
    using namespace orvo;
    const int64_t N = hc.dftSize, L = hc.cueRows, o = hc.offset, C = bank.channels;
    float* const* out = hc.out;
    const bool needEnv = out[ENV] || out[DTENV] || out[ILD] || out[ABL];
    const bool needPhase = out[ITD] || out[IPD] || out[FREQ] || out[PHI];
    const bool phaseDelay = out[ITD] && !bank.centerFreqs;
    const bool needRate = out[FREQ] || phaseDelay;
    const bool needDB = out[ENV] ? hc.envInDB || (out[DTENV] && hc.dtEnvInDB) : out[DTENV] && hc.dtEnvInDB;
    const float G = hc.highPassFreq / bank.sampleRate * 6.2831855f;
    const float freqScale = std::roundf(bank.sampleRate) / 6.2831855f;
    const float sampleRate = bank.sampleRate;
    for (Ear& e : ears) {
        e.carry = UnwrapCarry{};
        e.lastUnwrapped = 0;
    }
    // The unwrap needs every sample from 0; the rates one sample past the rows.
    const int64_t first = needRate ? 0 : o;
    const int64_t end = o + L;
    float ipd[kBlock];
    for (int64_t n0 = first; n0 < end; n0 += kBlock) {
        const int64_t n1 = std::min(end, n0 + kBlock), count = n1 - n0;
        const int64_t ahead = needRate && n1 < N ? 1 : 0;
        // Rows r0 .. r1 - 1 of the outputs in this block.
        const int64_t r0 = std::max(n0, o) - o, r1 = n1 - o;
        for (int ear = 0; ear < 2; ++ear) {
            Ear& e = ears[ear];
            const size_t at = static_cast<size_t>((a + ear * C) * L);
            if (needPhase) {
                analyticPhase(e.x + n0, e.h + n0, e.phi, count + ahead, e.exact);
                if (needRate) {
                    e.u[0] = e.lastUnwrapped;
                    if (!unwrapAnalyticPhase(e.x + n0, e.h + n0, e.phi, e.u + 1, count, e.carry, e.exact))
                        return ear;
                    if (ahead) {
                        UnwrapCarry look = e.carry;
                        if (!unwrapAnalyticPhase(e.x + n1, e.h + n1, e.phi + count, e.u + 1 + count, 1, look, e.exact))
                            return ear;
                    }
                    e.lastUnwrapped = e.u[count];
                    // u[j + 1] is sample n0 + j; Differentiate over the N samples.
                    // The vector mode's unwrapped phases are all finite.
                    const float* __restrict v = e.u + 1;
                    float* __restrict rate = e.rate;
                    if (!e.exact) {
                        for (int64_t j = 0; j < count; ++j) rate[j] = ((v[j] - v[j - 1]) + (v[j + 1] - v[j])) * 0.5f;
                    } else {
                        for (int64_t j = 0; j < count; ++j) rate[j] = differenceAt(v + j - 1, 1, 3);
                    }
                    if (n0 == 0) e.rate[0] = differenceAt(v, 0, 2);
                    if (n1 == N) e.rate[count - 1] = differenceAt(v + count - 2, 1, 2);
                }
                const int64_t j0 = r0 + o - n0;   // the block index of row r0
                if (out[PHI]) std::copy(e.phi + j0, e.phi + j0 + (r1 - r0), out[PHI] + at + r0);
                const float* __restrict rate = e.rate + j0;
                const float* __restrict phi = e.phi + j0;
                const int64_t rows = r1 - r0;
                if (out[FREQ]) {
                    float* __restrict f = out[FREQ] + at + r0;
                    for (int64_t k = 0; k < rows; ++k) f[k] = rate[k] * freqScale;
                }
                if (phaseDelay) {
                    float* __restrict tau = e.tau;
                    for (int64_t k = 0; k < rows; ++k) tau[k] = phi[k] / std::max(rate[k], G) / sampleRate;
                }
            }
            if (needEnv && r1 > r0) {
                // Rows r0 - 1 .. r1 within 0 .. L - 1, env[k] being row r0 - 1 + k.
                const int64_t lo = std::max<int64_t>(r0 - 1, 0), hi = std::min<int64_t>(r1 + 1, L);
                float* E = e.env + (lo - (r0 - 1));
                const float* xs = e.x + o + lo;
                const float* hs = e.h + o + lo;
                analyticMagnitude(xs, hs, E, hi - lo);
                float* D = e.envDB + (lo - (r0 - 1));
                if (needDB) decibels20(E, 0.00002f, D, hi - lo);
                if (out[ENV]) {
                    const float* v = hc.envInDB ? e.envDB + 1 : e.env + 1;
                    std::copy(v, v + (r1 - r0), out[ENV] + at + r0);
                }
                if (out[DTENV]) {
                    // differenceAt over the L rows, seen through this block's window.
                    const float* v = (hc.dtEnvInDB ? e.envDB : e.env) + 1 - r0;
                    for (int64_t r = r0; r < r1; ++r) out[DTENV][at + r] = differenceAt(v, r, L);
                }
            }
        }
        if (r1 <= r0) continue;
        const size_t at = static_cast<size_t>(a * L) + static_cast<size_t>(r0);
        const int64_t rows = r1 - r0, j0 = r0 + o - n0;
        if (out[IPD] || (out[ITD] && bank.centerFreqs)) {
            float* __restrict dst = out[IPD] ? out[IPD] + at : ipd;
            const float* __restrict left = ears[0].phi + j0;
            const float* __restrict right = ears[1].phi + j0;
            for (int64_t k = 0; k < rows; ++k) dst[k] = (right[k] - left[k]) / 6.2831855f;
            if (out[ITD] && bank.centerFreqs) {
                float* __restrict itd = out[ITD] + at;
                for (int64_t k = 0; k < rows; ++k) itd[k] = dst[k] / fa;
            }
        }
        if (phaseDelay) {
            float* __restrict itd = out[ITD] + at;
            const float* __restrict left = ears[0].tau;
            const float* __restrict right = ears[1].tau;
            for (int64_t k = 0; k < rows; ++k) itd[k] = right[k] - left[k];
        }
        if (out[ILD]) decibelRatios20(ears[1].env + 1, ears[0].env + 1, out[ILD] + at, rows);
        if (out[ABL]) {
            float* __restrict abl = out[ABL] + at;
            const float* __restrict left = ears[0].env + 1;
            const float* __restrict right = ears[1].env + 1;
            for (int64_t k = 0; k < rows; ++k) abl[k] = (left[k] + right[k]) * 0.5f;
        }
    }
    return -1;
}

// Every output column of channel a (both layers of the two-ear outputs) to NaN.
void fillChannelNaN(int64_t a, int64_t C, const HilbertCues& hc) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const int64_t L = hc.cueRows;
    for (int k = 0; k < kOutputs; ++k) {
        if (!hc.out[k]) continue;
        for (int ear = 0; ear < (k >= FREQ ? 2 : 1); ++ear)
            std::fill_n(hc.out[k] + (a + ear * C) * L, L, kNaN);
    }
}

// Returns whether channel a was computed or skipped (its columns then NaN);
// false after an abort or a failed transform.
bool doHilbertCarrierCues(int64_t a, const orvo::FilterBank& bank, const HilbertCues& hc,
                          const orvo::HilbertSetup& setup, orvo::HilbertScratchPool& pool) {
    using namespace orvo;
    if (CheckAbort(0)) return false;
    float fa = 0;
    if (bank.centerFreqs) {
        fa = static_cast<float>(bank.centerFreqs[a]);
        if (!std::isfinite(fa)) {
            fillChannelNaN(a, bank.channels, hc);
            return true;
        }
    }
    const int64_t N = hc.dftSize, C = bank.channels;
    const int64_t available = std::min<int64_t>(N, hc.stride - hc.transformStart);
    HilbertScratchPool::Lease left(pool), right(pool);
    HilbertScratch* scratch[2] = {&*left, &*right};
    Ear ears[2];
    // Six block arrays per ear, in the left ear's spare scratch.
    constexpr int64_t kWork = 2 * 6 * (kBlock + 2);
    if (!left->work.reserve(kWork)) return false;
    for (int ear = 0; ear < 2; ++ear) {
        const float* in = bank.samples + (a + ear * C) * hc.stride + hc.transformStart;
        // One spectrum serves both transforms.
        if (getHilbertTransform(setup, in, available, scratch[ear]->x, scratch[ear]->h, left->spectrum) != 0)
            return false;
        Ear& e = ears[ear];
        e.x = scratch[ear]->x.data();
        e.h = scratch[ear]->h.data();
        e.exact = !phaseKernelsVectorised();
        float* w = left->work.data() + ear * 6 * (kBlock + 2);
        e.phi = w, e.u = w + (kBlock + 2), e.rate = w + 2 * (kBlock + 2), e.tau = w + 3 * (kBlock + 2);
        e.env = w + 4 * (kBlock + 2), e.envDB = w + 5 * (kBlock + 2);
    }
    // The exact form replaces the vector one for an ear it cannot take,
    // every output of the channel written again.
    for (int bad; (bad = fusedHilbertCues(a, bank, hc, ears, fa)) >= 0;) ears[bad].exact = true;
    return true;
}

}  // namespace

int ExecuteOrvo_HilbertCarrierCues(Orvo_HilbertCarrierCuesParams* p) {
    using namespace orvo;
    static const char kOp[] = "Orvo_HilbertCarrierCues";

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
        // Written whole: every row of every channel, NaN where skipped.
        if (int err = makeDestWave(dest[k], kDestReplace | kOpDestWaveContentsUndefined, L, twoEar ? C : cueColumns,
                                   twoEar ? 2 : 0, 0, NT_FP32))
            return err;
        if (int err = held.hold(dest[k].wave)) return err;
        if (int err = copyRowAndColumnUnits(p->FilterBank.waveH, dest[k].wave)) return err;
        if (int err = setDimScaling(dest[k].wave, 0, info.delta, info.offset + t * info.delta)) return err;
        if (int err = setUnits(dest[k].wave, -1, units[k])) return err;
        if (int err = getWaveData(dest[k].wave, &hc.out[k])) return err;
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
    hc.stride = R;
    hc.dftSize = N;
    hc.transformStart = s0;
    hc.offset = o;
    hc.cueRows = L;
    hc.highPassFreq = isGiven(p->HPFlagEncountered, p->HPFlagParamsSet[0]) ? static_cast<float>(p->ITD_highpass)
                                                                            : 20.0f;
    hc.envInDB = envInDB;
    hc.dtEnvInDB = dtInDB;
    HilbertScratchPool pool;
    std::vector<char> done(static_cast<size_t>(C), 0);
    parallelFor(C, [&](int64_t a) { done[static_cast<size_t>(a)] = doHilbertCarrierCues(a, bank, hc, setup, pool); });
    // Channels not computed (an abort) hold NaN.
    for (int64_t a = 0; a < C; ++a)
        if (!done[static_cast<size_t>(a)]) fillChannelNaN(a, C, hc);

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
