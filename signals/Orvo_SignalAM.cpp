// Orvo_SignalAM: a sine, cosine or sawtooth amplitude envelope imposed in
// place on a one- or two-channel signal, with unmodulated stretches,
// crossfade ramps and an interaural delay of the envelope; the envelope can
// be written to a wave.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/destination_plan.h"
#include "frame/operation_frame.h"
#include "frame/operations.h"
#include "numeric/parallel.h"
#include "numeric/vdsp.h"
#include "signals/signal_steps.h"

// Laid out by the host from the template, in template order: per flag and
// parameter an encountered indicator, its values, one parameter-set
// indicator per value.
struct Orvo_SignalAMParams {
    // /TYPE
    int TYPEFlagEncountered;
    Handle AMTypeStr;
    // A nonzero value makes the sawtooth fall instead of rise; the sine and cosine shapes ignore
    // it.
    double TypeMod;
    double TypeMod2;
    int TYPEFlagParamsSet[3];
    // /Env
    int EnvFlagEncountered;
    DataFolderAndName EnvDest;
    int EnvFlagParamsSet[1];
    // /F
    int FFlagEncountered;
    double AMFreq;
    double AMFreq2;
    int FFlagParamsSet[2];
    // /FWC
    int FWCFlagEncountered;
    // Works as a switch, not as a count: a bare /FWC or a value that truncates to nonzero turns
    // the rounding on, so 0.5 leaves it off.
    double wholeCycles;
    int FWCFlagParamsSet[1];
    // /D
    int DFlagEncountered;
    // Depth in percent, limited to 0 to 100 before it becomes the fraction Channel::m.
    double AMDepth;
    double AMDepth2;
    int DFlagParamsSet[2];
    // /P
    int PFlagEncountered;
    double phase;
    double phase2;
    int PFlagParamsSet[2];
    // /A
    int AFlagEncountered;
    // Peak of the envelope, not its mean. Without /A the peak is derived from the depth so that
    // the envelope's middle value is 1.
    double AMamp;
    double AMamp2;
    int AFlagParamsSet[2];
    // /BA
    int BAFlagEncountered;
    // Envelope value outside the modulated stretch, which is also the value the ramps blend with;
    // 1 if not given.
    double bufferAmp;
    double bufferAmp2;
    int BAFlagParamsSet[2];
    // /BUFF
    int BUFFFlagEncountered;
    double frontBuff_ms;
    double backBuff_ms;
    int BUFFFlagParamsSet[2];
    // /RAMP
    int RAMPFlagEncountered;
    double frontRamp_ms;
    double backRamp_ms;
    int RAMPFlagParamsSet[2];
    // /ITD
    int ITDFlagEncountered;
    double ITDms;
    // Also a switch: a value that truncates to nonzero delays the envelope by moving whole
    // samples; otherwise the delay is made by shifting the phases.
    double ITDinsertPoints;
    int ITDFlagParamsSet[2];
    int waveformEncountered;
    waveHndl waveform;
    int waveformParamsSet[1];
    int calledFromFunction;
    int calledFromMacro;
};

namespace {

using namespace orvo;

constexpr const char* kTitle = "Orvo_SignalAM Warning";
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

enum class Shape { Sine, Cosine, Saw };

// A flag's first and second value as 32-bit floats; one that is not finite
// counts as not given. The second defaults to the first.
struct Pair {
    // a and b hold whatever was passed, even if it was rejected, so callers have to test first and
    // second before they use them.
    bool first = false, second = false;
    float a = 0, b = 0;
};
Pair readPair(int encountered, const int set[2], double v1, double v2) {
    Pair p;
    if (!encountered) return p;
    const float a = static_cast<float>(v1), b = static_cast<float>(v2);
    // Finiteness is tested after the narrowing, so a double too large for a float also counts as
    // not given.
    p.first = set[0] && std::isfinite(a);
    p.second = set[1] && std::isfinite(b);
    p.a = a;
    p.b = b;
    return p;
}

// One channel's modulation.
struct Channel {
    // f is in Hz, m is the depth as a fraction from 0 to 1, phase is in radians, A is the
    // envelope's peak and B its value outside the stretch.
    double f = 50, m = 0.5, phase = 0, A = 0, B = 1;
    int64_t start = 0, end = 0;   // the modulated stretch [start, end)
};

// e (rows) of one channel: B outside the stretch, the shape inside, blended
// with B by the ramp window r when there is one; blocks of rows in parallel.
void getEnvelope(const Channel& c, Shape shape, bool falling, double delta, int64_t rows, const std::vector<float>& r,
                 float* e) {
    // The shape swings by M around base, that is from A * (1 - m) up to A. With A = 1 and m = 0.5,
    // M is 0.25 and base is 0.75, so e runs from 0.5 to 1.
    const double M = c.m * 0.5 * c.A, base = c.A - M;
    const int64_t from = std::max<int64_t>(c.start, 0), to = std::min(c.end, rows);
    constexpr int64_t kBlock = 16384;
    parallelFor((rows + kBlock - 1) / kBlock, [&](int64_t blk) {
        const int64_t b0 = blk * kBlock, b1 = std::min(rows, b0 + kBlock);
        // Clamping to the block, and s1 to at least s0, turns a stretch that misses this block or
        // ends before it starts into an empty one. Buffers that together exceed the wave therefore
        // give B in each row. The two fills and the shape between them cover the block without a
        // gap.
        const int64_t s0 = std::clamp(from, b0, b1), s1 = std::clamp(to, s0, b1);   // the stretch's part
        std::fill(e + b0, e + s0, static_cast<float>(c.B));
        std::fill(e + s1, e + b1, static_cast<float>(c.B));
        if (shape == Shape::Saw) {
            // atan(cos x / sin x) falls linearly from pi/2 to -pi/2 over each period.
            const double k = falling ? 0.6366197546520227 * M : -0.6366197546520227 * M;
            for (int64_t n = s0; n < s1; ++n) {
                // The argument advances by pi per modulation cycle, not 2 pi, because the
                // cotangent repeats every pi. At x = 0 the quotient is infinite and atan gives
                // pi/2, so a falling sawtooth starts at its peak and a rising one at its lowest
                // value.
                const double x = static_cast<double>(n - c.start) * delta * kPi * c.f + c.phase;
                e[n] = static_cast<float>(base + k * std::atan(std::cos(x) / std::sin(x)));
            }
        } else if (s1 > s0) {
            // Sine and cosine by rotating phasors that start exactly at the
            // part's first rows, so rounding cannot build up along the wave;
            // four interleaved phasors, each turned by four rows' phase, keep
            // the rotations independent of one another.
            constexpr int kLanes = 4;
            const double w = delta * kTwoPi * c.f;
            double sn[kLanes], cs[kLanes];
            for (int j = 0; j < kLanes; ++j) {
                // Phase is counted from the stretch's start, not from the block's, so neighbouring
                // blocks join without a jump and a moved stretch carries its whole pattern along.
                const double x = static_cast<double>(s0 + j - c.start) * w + c.phase;
                sn[j] = std::sin(x);
                cs[j] = std::cos(x);
            }
            const double sw = std::sin(kLanes * w), cw = std::cos(kLanes * w);
            const bool sine = shape == Shape::Sine;
            for (int64_t n = s0; n < s1; n += kLanes) {
                for (int j = 0; j < kLanes; ++j) {
                    // The last group of four may reach past s1; the test drops the surplus lanes,
                    // which would otherwise overwrite rows already set to B or rows of the next
                    // block.
                    if (n + j < s1) e[n + j] = static_cast<float>(M * (sine ? sn[j] : cs[j]) + base);
                    // Both new values need the old sine and cosine, so the new sine waits in next
                    // until the cosine has been turned.
                    const double next = sn[j] * cw + cs[j] * sw;
                    cs[j] = cs[j] * cw - sn[j] * sw;
                    sn[j] = next;
                }
            }
        }
        if (!r.empty())
            for (int64_t n = b0; n < b1; ++n) {
                // The window spans the whole wave, not the stretch: 0 gives B and 1 gives the
                // shape. Rows outside the stretch already hold B, so blending them changes nothing
                // beyond rounding.
                const double v = r[static_cast<size_t>(n)];
                e[n] = static_cast<float>((1 - v) * c.B + v * e[n]);
            }
    });
}

}  // namespace

// Settings are resolved in order of dependence: the frequencies need the wave's length, the delay
// needs the final frequencies, and the stretches need the delay. The waveform's samples are first
// written by the multiplication near the end, so each earlier return leaves them as they were.
int ExecuteOrvo_SignalAM(Orvo_SignalAMParams* p) {
    // 1. Type.
    Shape shape = Shape::Sine;
    if (p->TYPEFlagEncountered && p->TYPEFlagParamsSet[0]) {
        char text[MAX_OBJ_NAME + 1] = {};
        if (int err = getStringParam(p->AMTypeStr, text)) return err;
        std::string t(text);
        // The cast to unsigned char is required because tolower is undefined for negative char
        // values.
        for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // A text shorter than two characters is ignored and leaves the sine.
        if (t.size() >= 2) {
            // "cosine" contains "sin", so it has to be tested before "sin"; moving this test down
            // would turn a cosine into a sine.
            if (t.find("cosine") != std::string::npos) shape = Shape::Cosine;
            else if (t.find("sin") != std::string::npos) shape = Shape::Sine;
            else if (t.find("cos") != std::string::npos) shape = Shape::Cosine;
            else if (t.find("saw") != std::string::npos) shape = Shape::Saw;
            else {
                alert(kTitle, "/Type=\"envelopeStr\", envelopeStr must be one of sine/sin, cosine/cos, or sawtooth/saw");
                // The user has already seen the alert, so the operation ends without a host error
                // and without touching the waveform.
                return 0;
            }
        }
    }
    const bool falling = p->TYPEFlagEncountered && p->TYPEFlagParamsSet[1] && p->TypeMod != 0;

    // 2. Phases.
    constexpr float kFourPi = 12.566371f;
    Channel ch[2];
    const Pair phase = readPair(p->PFlagEncountered, p->PFlagParamsSet, p->phase, p->phase2);
    ch[0].phase = phase.first ? phase.a : 0.0f;
    // Only a hint that degrees may have been passed; the value is used unchanged.
    if (phase.first && std::fabs(phase.a) > kFourPi)
        notice("%s, /P={%f, } passed value should be in radians. Warning because passed value > %f\r", kTitle,
               static_cast<double>(phase.a), static_cast<double>(kFourPi));
    ch[1].phase = ch[0].phase;
    if (phase.second) {
        ch[1].phase = phase.b;
        if (std::fabs(phase.b) > kFourPi)
            notice("%s, /P={ , %f} passed value should be in radians. Warning because passed value > %f\r", kTitle,
                   static_cast<double>(phase.b), static_cast<double>(kFourPi));
    }

    // 3. The waveform: 32-bit floats with a positive finite row delta.
    InputWave in;
    if (int err = getInputWave(p->waveform, NT_FP32, in)) return err;
    if (!(in.delta > 0) || !std::isfinite(in.delta)) return ORVO_BAD_X_SCALING;
    const int64_t rows = in.rows(), columns = in.dims[1];
    const double delta = in.delta;

    // 4. Frequencies.
    const Pair freq = readPair(p->FFlagEncountered, p->FFlagParamsSet, p->AMFreq, p->AMFreq2);
    // Values out of range raise an alert and are limited, and the operation goes on. NaN cannot
    // arrive here because readPair has rejected it.
    auto clampFreq = [](float f, const char* high, const char* low) {
        if (f > 20000) {
            alert(kTitle, "%s", high);
            return 20000.0f;
        }
        if (f < 1) {
            alert(kTitle, "%s", low);
            return 1.0f;
        }
        return f;
    };
    ch[0].f = freq.first ? clampFreq(freq.a, "/F=freq, freq cannot exceed 20,000 Hz", "/F=freq, freq cannot be less than 1 Hz")
                         : 50.0f;
    ch[1].f = freq.second ? clampFreq(freq.b, "/F={freq,freq2} freq2 cannot exceed 20,000 Hz",
                                      "/F={freq,freq2} freq2 cannot be less than 1 Hz")
                          : ch[0].f;
    if (p->FWCFlagEncountered &&
        (!p->FWCFlagParamsSet[0] || (std::isfinite(p->wholeCycles) && std::trunc(p->wholeCycles) != 0))) {
        // Each frequency is moved to the nearest one that fits whole cycles into the wave's
        // duration T. For 0.505 s at 50 Hz there are 25.25 cycles, rounded to 25, which gives
        // about 49.505 Hz. Channels with equal frequencies stay equal, as the /ITD test below
        // needs.
        const float T = static_cast<float>(static_cast<double>(rows) * delta);
        for (Channel& c : ch) {
            const float cycles = static_cast<float>(static_cast<double>(T) / (1.0 / c.f));
            c.f = std::round(cycles) / T;
        }
    }

    // 5. Depths.
    const Pair depth = readPair(p->DFlagEncountered, p->DFlagParamsSet, p->AMDepth, p->AMDepth2);
    auto clampDepth = [](float d, const char* high, const char* low) {
        if (d > 100) {
            alert(kTitle, "%s", high);
            return 100.0f;
        }
        if (d < 0) {
            alert(kTitle, "%s", low);
            return 0.0f;
        }
        return d;
    };
    const float d0 = depth.first ? clampDepth(depth.a, "/D=depth, depth cannot exceed 100 %",
                                              "/D=depth, depth cannot be less than 0 %")
                                 : 50.0f;
    const float d1 = depth.second ? clampDepth(depth.b, "/D={depth,depth2} depth2 cannot exceed 100 %",
                                               "/D={depth,depth2} depth2 cannot be less than 0 %")
                                  : d0;
    ch[0].m = d0 * 0.01;
    ch[1].m = d1 * 0.01;
    const Pair amp = readPair(p->AFlagEncountered, p->AFlagParamsSet, p->AMamp, p->AMamp2);
    const Pair bufferAmp = readPair(p->BAFlagEncountered, p->BAFlagParamsSet, p->bufferAmp, p->bufferAmp2);
    for (int c = 0; c < 2; ++c) {
        // This default puts the middle of the envelope at 1: for m = 0.5, A is 1.333 and the
        // envelope runs from 0.667 to 1.333.
        ch[c].A = 1.0 / (1.0 - 0.5 * ch[c].m);
        // A second value counts only along with a valid first one, and only for channel 1.
        if (amp.first) ch[c].A = c == 1 && amp.second ? amp.b : amp.a;
        ch[c].B = 1;
        if (bufferAmp.first) ch[c].B = c == 1 && bufferAmp.second ? bufferAmp.b : bufferAmp.a;
    }

    // 6. Interaural delay: a positive ITD delays channel 0 (the left ear) in
    // both modes, as everywhere in the system.
    int64_t shift = 0;   // samples per channel, insertion mode; sign as the ITD
    if (p->ITDFlagEncountered) {
        if (columns != 2) {
            notice("%s,  Cannot impose an ITD on a monophonic signal).\r", kTitle);
        } else {
            // One time delay equals one phase shift only if both channels share a frequency, so
            // channel 1 is set to that of channel 0.
            if (ch[0].f != ch[1].f) {
                alert(kTitle, "When using the /ITD flag, both channels must be modulated at the same frequency: use "
                              "/F=frequency and not /F={frequency,frequency2} where frequency != frequency2.");
                ch[1].f = ch[0].f;
            }
            const double itd = p->ITDFlagParamsSet[0] && std::isfinite(p->ITDms) ? p->ITDms * 0.001 : 0.0;
            // Each ear takes half of the delay, in opposite directions. An ITD of 0.7 ms at 48 kHz
            // is 33.6 samples, so sd is 16 and the ears end up 32 samples apart.
            const double sd = std::trunc(((1.0 / delta) * itd) * 0.5);
            const double theta = static_cast<float>((ch[0].f * itd * kTwoPi) * 0.5);
            // This limit also keeps 2 * u within the rows when the stretches are set, and makes
            // the cast of sd to an integer fit.
            if (std::fabs(sd) > static_cast<double>(rows) * 0.5) {
                // The sample count is printed from the double: a huge ITD does
                // not fit an integer.
                notice("%s,  Ignoring the /ITD flag because the ITD passed is over half the length of the source (%.0f > "
                       "%.1f).\r",
                       kTitle, std::fabs(sd), static_cast<double>(rows) * 0.5);
            } else if (p->ITDFlagParamsSet[1] && std::trunc(p->ITDinsertPoints) != 0) {
                shift = static_cast<int64_t>(sd);
            } else {
                // For a sine or cosine, a smaller phase comes later in time. At 50 Hz and 0.7 ms
                // theta is 0.11 rad, and the difference of 0.22 rad is the 0.035 cycles of the
                // delay. shift stays 0, so the stretches do not move.
                ch[0].phase -= theta;
                ch[1].phase += theta;
            }
        }
    }

    // 7. Modulated stretches.
    const bool buffers = p->BUFFFlagEncountered != 0;
    // The comparison is made in double before the cast, so a huge or infinite time becomes rows.
    // Callers pass only positive times.
    auto samplesOf = [&](double ms) -> int64_t {
        const double v = std::trunc(ms * 0.001 / delta);
        return v < static_cast<double>(rows) ? static_cast<int64_t>(v) : rows;
    };
    int64_t F = 0, K = 0;
    if (buffers) {
        F = p->BUFFFlagParamsSet[0] && p->frontBuff_ms > 0 ? samplesOf(p->frontBuff_ms) : 0;
        // A back buffer that is missing or not positive takes the front's length.
        K = p->BUFFFlagParamsSet[1] && p->backBuff_ms > 0 ? samplesOf(p->backBuff_ms) : F;
    }
    const int64_t u = shift < 0 ? -shift : shift;
    // The later stretch goes to the delayed ear: channel 0 for a positive ITD.
    Channel& late = shift >= 0 ? ch[0] : ch[1];
    Channel& early = shift >= 0 ? ch[1] : ch[0];
    if (u == 0) {
        for (Channel& c : ch) {
            c.start = F;
            c.end = rows - K;
        }
    } else if (buffers && u < F && u < K) {
        // Both buffers are longer than the shift, so the stretches slide inside them and keep
        // their length. With 1000 rows, F = K = 100 and u = 16, late is [116, 916) and early is
        // [84, 884).
        late.start = F + u;
        late.end = rows - K + u;
        early.start = F - u;
        early.end = rows - K - u;
    } else {
        // Without enough buffer the shift is cut from the stretches, and F and K are not used.
        // With 1000 rows and u = 16, late is [32, 1000) and early is [0, 968), both 968 rows long.
        late.start = 2 * u;
        late.end = rows;
        early.start = 0;
        early.end = rows - 2 * u;
    }

    // 8. The ramp window, bounded to the wave.
    std::vector<float> r;
    if (p->RAMPFlagEncountered) {
        int64_t on = p->RAMPFlagParamsSet[0] && p->frontRamp_ms > 0 ? samplesOf(p->frontRamp_ms) : 0;
        int64_t off = p->RAMPFlagParamsSet[1] && p->backRamp_ms > 0 ? samplesOf(p->backRamp_ms) : on;
        // Both ramps need at least one sample; otherwise r stays empty, which getEnvelope takes as
        // no blending.
        if (on >= 1 && off >= 1) {
            if (on >= rows || off >= rows)
                notice("%s, ramps shortened to the length of the waveform (%lld rows).\r", kTitle,
                       static_cast<long long>(rows));
            on = std::min(on, rows);
            off = std::min(off, rows);
            // Starting from ones lets each call shape its own end. Each ramp is at most the wave's
            // length, but their sum may exceed it, and the two then act on the same rows.
            r.assign(static_cast<size_t>(rows), 1.0f);
            applySignalRamps(r.data(), rows, on, 0);
            applySignalRamps(r.data(), rows, 0, off);
        }
    }

    // 9, 10. The envelope wave is named first; it may not replace the waveform.
    if (columns >= 3) alert(kTitle, "Ignoring waveform columns beyond source[][0] and source[][1]");
    const int formed = columns >= 2 ? 2 : 1;
    DestinationPlan plan("Orvo_SignalAM");
    PlannedDest& env = plan.add(p->EnvFlagEncountered != 0, destFlag(p->EnvFlagEncountered, p->EnvDest, p->EnvFlagParamsSet[0]),
                                "SignalEnvelope");
    if (env.wanted && env.dest.refId == 0) {
        // A default-named envelope goes to the waveform's own folder.
        DataFolderHandle folder = nullptr;
        if (int err = GetWavesDataFolder(in.wave, &folder)) return err;
        env.dest.folder = folder;
    }
    env.sized(rows, columns).keepingInputs("the envelope may not replace the waveform");
    // The waveform is declared as an input before make, so that the plan knows which wave the
    // envelope may not replace.
    if (int err = plan.input(in.wave)) return err;
    if (int err = plan.make()) return err;

    // The array is not initialized: getEnvelope writes each row of a formed channel, and the
    // second half is not read for a mono wave.
    std::unique_ptr<float[]> e(new float[static_cast<size_t>(2 * rows)]);
    for (int c = 0; c < formed; ++c) getEnvelope(ch[c], shape, falling, delta, rows, r, e.get() + c * rows);
    if (env.wanted) {
        float* out = env.data<float>();
        // The copy comes from the same array that multiplies the waveform, so the written envelope
        // holds exactly the factors applied.
        std::copy(e.get(), e.get() + formed * rows, out);
        if (int err = setDimScaling(env.wave(), 0, in.delta, in.offset)) return err;
        if (setUnits(env.wave(), 0, "s") || setUnits(env.wave(), -1, "Pa")) return UNITS_ERR;
    }

    // 11. The waveform times its envelopes.
    float* x = nullptr;
    if (int err = getWaveData(in.wave, &x)) return err;
    constexpr int64_t kBlock = 65536;
    parallelFor(formed * ((rows + kBlock - 1) / kBlock), [&](int64_t t) {
        // Tasks number the blocks of channel 0 first, then those of channel 1. With 100000 rows
        // there are two blocks per channel, so task 3 is channel 1 from row 65536 with 34464
        // samples.
        const int64_t blocks = (rows + kBlock - 1) / kBlock, c = t / blocks, b0 = (t % blocks) * kBlock;
        const int64_t n = std::min(kBlock, rows - b0);
        vmul(x + c * rows + b0, e.get() + c * rows + b0, x + c * rows + b0, n);
    });
    WaveHandleModified(in.wave);
    if (int err = plan.finish()) return err;
    // These are the frequencies really used, after limiting, rounding to whole cycles and matching
    // for /ITD.
    return setNumVars({{"V_AMFreq", ch[0].f}, {"V_AMFreq2", ch[1].f}});
}

int RegisterOrvo_SignalAM() {
    // A flag added or moved here needs the same change in Orvo_SignalAMParams. /F, for example,
    // lays out FFlagEncountered, AMFreq, AMFreq2 and the two entries of FFlagParamsSet.
    static const char kTemplate[] =
        "Orvo_SignalAM "
        "/TYPE={string:AMTypeStr [, number:TypeMod, number:TypeMod2]} "
        "/Env[= DataFolderAndName:{EnvDest,real}] "
        "/F= {number:AMFreq [, number:AMFreq2]} "
        "/FWC[= number:wholeCycles] "
        "/D= {number:AMDepth [, number:AMDepth2]} "
        "/P= {number:phase [, number:phase2]} "
        "/A={number:AMamp [, number:AMamp2]} "
        "/BA={number:bufferAmp [, number:bufferAmp2]} "
        "/BUFF={number:frontBuff_ms[,number:backBuff_ms]} "
        "/RAMP={number:frontRamp_ms[,number:backRamp_ms]} "
        "/ITD={number:ITDms [, number:ITDinsertPoints]} wave:waveform";
    return RegisterOperation(kTemplate, kOperationVars_SignalAM.numVars, kOperationVars_SignalAM.strVars,
                             static_cast<int>(sizeof(Orvo_SignalAMParams)),
                             orvo::executeEntry<Orvo_SignalAMParams, ExecuteOrvo_SignalAM>(), 0);
}
