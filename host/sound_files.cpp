// LoadSound and SaveSound: sound files through libsndfile.
//
//   LoadSound [/O] [/FS=pa] fileStr, waveName
//   SaveSound [/O] [/FS=pa] [/B=bits] wave, fileStr
//
// A loaded file becomes a 32-bit float wave of rows (frames) x channels (one
// channel: a 1-D wave), x scaling 1/fs in "s", data units "Pa". Full scale
// (a sample of 1.0, or the largest integer code) is /FS Pa, 1 Pa unless
// given; the wave keeps it as its data full-scale range (-pa, pa), which
// SaveSound uses when /FS is not given. SaveSound writes a wave of rows x
// channels at the rate of its x scaling: /B=16 or 24 integer samples, /B=32
// 32-bit float (the default where the format holds floats; FLAC holds 16 or
// 24 bits, 24 by default). Integer samples are round(v / pa * 2^(bits-1))
// limited to the code range; every limited sample is counted in V_clipped
// and reported in the history. Float samples are written as they are.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/file_args.h"
#include "host/file_commands.h"

namespace orvo::host {

namespace {

constexpr sf_count_t kBlockFrames = 1 << 16;

struct SoundFormat {
    const char* extension;
    int major;
    bool holdsFloat;
};

const SoundFormat kFormats[] = {
    {"wav", SF_FORMAT_WAV, true},   {"wave", SF_FORMAT_WAV, true}, {"flac", SF_FORMAT_FLAC, false},
    {"aif", SF_FORMAT_AIFF, true},  {"aiff", SF_FORMAT_AIFF, true}, {"aifc", SF_FORMAT_AIFF, true},
    {"caf", SF_FORMAT_CAF, true},   {"w64", SF_FORMAT_W64, true},  {"au", SF_FORMAT_AU, true},
    {"rf64", SF_FORMAT_RF64, true},
};

struct SndCloser {
    SNDFILE* s;
    ~SndCloser() {
        if (s) sf_close(s);
    }
};

// libsndfile shortens the frame count of a file cut short to what is there
// and says so in its log ("data : 384000 (should be 2912)", "Chunk size 4008
// > file length 2000"): a truncated file is an error here, not a short sound.
bool cutShort(const char* log) {
    for (const char* line = log; line && *line;) {
        const char* next = std::strchr(line, '\n');
        std::string_view l(line, next ? static_cast<size_t>(next - line) : std::strlen(line));
        while (!l.empty() && l.front() == ' ') l.remove_prefix(1);
        bool dataChunk = l.starts_with("data :") || l.starts_with("SSND :") || l.starts_with("data  :");
        if ((dataChunk && l.find("(should be") != std::string_view::npos) || l.find("> file length") != std::string_view::npos)
            return true;
        line = next ? next + 1 : nullptr;
    }
    return false;
}

// Frames of interleaved samples into the columns of a wave of `rows` rows.
void deinterleave(const float* in, float* out, CountInt rows, CountInt channels, CountInt frames) {
    if (channels == 1) {
        std::copy_n(in, frames, out);
    } else if (channels == 2) {
        float *l = out, *r = out + rows;
        for (CountInt i = 0; i < frames; ++i) l[i] = in[2 * i], r[i] = in[2 * i + 1];
    } else {
        for (CountInt i = 0; i < frames; ++i)
            for (CountInt c = 0; c < channels; ++c) out[c * rows + i] = in[i * channels + c];
    }
}

// Rows [r0, r0 + n) of a real wave as interleaved float frames, divided by pa.
void interleave(const Wave& w, CountInt r0, CountInt n, CountInt channels, double pa, float* frames) {
    const CountInt rows = w.dims[0];
    if (w.type == NT_FP32) {
        const float* data = reinterpret_cast<const float*>(dataOf(w)) + r0;
        for (CountInt c = 0; c < channels; ++c) {
            const float* col = data + c * rows;
            if (pa == 1)
                for (CountInt i = 0; i < n; ++i) frames[i * channels + c] = col[i];
            else
                for (CountInt i = 0; i < n; ++i) frames[i * channels + c] = static_cast<float>(col[i] / pa);
        }
        return;
    }
    for (CountInt c = 0; c < channels; ++c)
        for (CountInt i = 0; i < n; ++i) {
            double v = readReal(w, c * rows + r0 + i);
            frames[i * channels + c] = static_cast<float>(pa == 1 ? v : v / pa);
        }
}

int readFullScale(FileArgs& a, double& pa) {
    if (a.needAssign("FS") || a.number(pa, true)) return a.f.code;
    if (!(pa > 0) || !std::isfinite(pa))
        return a.fail(NUMBER_OUT_OF_RANGE, "/FS must be a positive number of Pa, not " + formatNumber(pa));
    return 0;
}

}  // namespace

int cmdLoadSound(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "LoadSound"};
    bool overwrite = false;
    double pa = 1;
    std::string fl;
    while (a.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else if (equalNoCase(fl, "FS")) {
            if (readFullScale(a, pa)) return f.code;
        } else return a.unknownFlag(fl);
    }
    std::string file, text;
    if (a.string(file) || a.comma() || a.path(text) || a.end()) return f.code;
    Folder* folder;
    std::string name;
    if (waveDestination(a, text, folder, name) || checkWaveSlot(a, folder, name, overwrite)) return f.code;

    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SndCloser in{sf_open(file.c_str(), SFM_READ, &info)};
    if (!in.s) {
        const char* why = sf_strerror(nullptr);
        int code = (std::strstr(why, "ormat") || std::strstr(why, "upported")) ? HOST_FILE_BAD_FORMAT : HOST_FILE_NOT_READABLE;
        return a.fail(code, "cannot load " + quoted(file) + ": " + why);
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0)
        return a.fail(HOST_FILE_BAD_FORMAT, "cannot load " + quoted(file) + ": no sound in it");
    char log[4096];
    sf_command(in.s, SFC_GET_LOG_INFO, log, sizeof log);
    if (cutShort(log))
        return a.fail(HOST_FILE_NOT_READABLE, "cannot load " + quoted(file) + ": the file is cut short");

    CountInt rows = info.frames, channels = info.channels;
    CountInt dims[MAX_DIMENSIONS] = {rows, channels > 1 ? channels : 0, 0, 0};
    std::unique_ptr<Wave> w;
    if (int rc = newWave(name, NT_FP32, dims, w))
        return a.fail(rc, "the " + std::to_string(rows) + " frames of " + quoted(file) + " do not fit in memory");
    float* out = reinterpret_cast<float*>(dataOf(*w));
    std::vector<float> block(static_cast<size_t>(std::min<sf_count_t>(rows, kBlockFrames) * channels) + 1);
    float scale = static_cast<float>(pa);
    for (CountInt done = 0; done < rows;) {
        sf_count_t want = std::min<sf_count_t>(kBlockFrames, rows - done);
        sf_count_t got = sf_readf_float(in.s, block.data(), want);
        if (got != want)
            return a.fail(HOST_FILE_NOT_READABLE, "cannot load " + quoted(file) + ": the file ends after " +
                                                      std::to_string(done + std::max<sf_count_t>(got, 0)) + " of " +
                                                      std::to_string(rows) + " frames");
        deinterleave(block.data(), out + done, rows, channels, got);
        done += got;
    }
    if (pa != 1)
        for (CountInt k = 0, n = rows * channels; k < n; ++k) out[k] *= scale;
    w->delta[0] = 1.0 / info.samplerate;
    w->units[0] = "s";
    w->dataUnits = "Pa";
    w->fullScale[0] = -pa;
    w->fullScale[1] = pa;
    installWave(folder, std::move(w));
    return 0;
}

int cmdSaveSound(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "SaveSound"};
    bool overwrite = false, paGiven = false;
    double pa = 1, bitsV = 0;
    std::string fl;
    while (a.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else if (equalNoCase(fl, "FS")) {
            if (readFullScale(a, pa)) return f.code;
            paGiven = true;
        } else if (equalNoCase(fl, "B")) {
            if (a.needAssign("B") || a.number(bitsV, true)) return f.code;
            if (bitsV != 16 && bitsV != 24 && bitsV != 32)
                return a.fail(HOST_BAD_ARGUMENT, "/B must be 16, 24 (integer samples) or 32 (float), not " + formatNumber(bitsV));
        } else return a.unknownFlag(fl);
    }
    Wave* w;
    std::string file;
    if (a.wave(w) || a.comma() || a.string(file) || a.end()) return f.code;

    if (w->type == TEXT_WAVE_TYPE || (w->type & NT_CMPLX))
        return a.fail(HOST_WRONG_WAVE_TYPE, "wave '" + w->name + "' must be real and numeric");
    if (w->dims[2] > 0) return a.fail(HOST_BAD_DIMENSIONS, "wave '" + w->name + "' must be rows x channels (no layers)");
    CountInt rows = w->dims[0], channels = w->dims[1] > 0 ? w->dims[1] : 1;
    if (rows < 1 || w->dims[1] < 0 || (w->dims[1] == 0 && dimensionCount(*w) > 1))
        return a.fail(WAVE_HAS_NO_POINTS, "wave '" + w->name + "' has no samples");
    double rate = 1.0 / w->delta[0];
    if (!std::isfinite(rate) || !(w->delta[0] > 0) || std::round(rate) < 1 || std::round(rate) > 2147483647.0)
        return a.fail(HOST_BAD_ARGUMENT, "the x scaling of '" + w->name + "' (delta " + formatNumber(w->delta[0]) +
                                             ") gives no sampling rate");
    if (!paGiven && w->fullScale[1] > 0 && w->fullScale[0] == -w->fullScale[1]) pa = w->fullScale[1];

    std::string ext = lowerExtension(file);
    const SoundFormat* fmt = nullptr;
    for (const SoundFormat& sf : kFormats)
        if (ext == sf.extension) fmt = &sf;
    if (!fmt) return a.fail(HOST_BAD_ARGUMENT, "cannot tell the sound format of " + quoted(file) +
                                                   " (use .wav, .flac, .aiff, .caf, .w64, .au or .rf64)");
    int bits = bitsV ? static_cast<int>(bitsV) : (fmt->holdsFloat ? 32 : 24);
    if (bits == 32 && !fmt->holdsFloat)
        return a.fail(HOST_BAD_ARGUMENT, "." + ext + " files hold integer samples only: use /B=16 or /B=24");
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = static_cast<int>(std::round(rate));
    info.channels = static_cast<int>(channels);
    info.format = fmt->major | (bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
    if (!sf_format_check(&info))
        return a.fail(HOST_BAD_ARGUMENT, "." + ext + " files cannot hold " + std::to_string(channels) + " channels of " +
                                             std::to_string(bits) + "-bit samples");

    OutputFile outFile;
    std::string err;
    if (int rc = outFile.open(file, overwrite, err)) return a.fail(rc, err);
    SNDFILE* out = sf_open(outFile.tempPath().c_str(), SFM_WRITE, &info);
    if (!out) return a.fail(HOST_FILE_NOT_WRITABLE, "cannot write " + quoted(file) + ": " + sf_strerror(nullptr));
    SndCloser closer{out};
    // Float files keep the data as they are; integer files are converted here
    // (libsndfile's own float-to-integer scale differs from its reading scale).
    sf_command(out, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    sf_command(out, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    const bool isFloat = bits == 32;
    const double codeScale = std::ldexp(1.0, bits - 1), lo = -codeScale, hi = codeScale - 1;
    const int shift = 32 - bits;
    std::vector<float> fblock;
    std::vector<int> iblock;
    CountInt blockFrames = std::min<CountInt>(rows, kBlockFrames);
    if (isFloat) fblock.resize(static_cast<size_t>(blockFrames * channels));
    else iblock.resize(static_cast<size_t>(blockFrames * channels));
    long long clipped = 0;
    for (CountInt done = 0; done < rows;) {
        CountInt n = std::min<CountInt>(blockFrames, rows - done);
        if (isFloat) interleave(*w, done, n, channels, pa, fblock.data());
        for (CountInt c = 0; c < channels && !isFloat; ++c) {
            CountInt base = c * rows + done;
            const float* f32 = w->type == NT_FP32 ? reinterpret_cast<const float*>(dataOf(*w)) + base : nullptr;
            for (CountInt i = 0; i < n; ++i) {
                double v = f32 ? f32[i] : readReal(*w, base + i);
                double q = std::nearbyint(v / pa * codeScale);
                if (!(q >= lo && q <= hi)) {
                    ++clipped;
                    q = q > hi ? hi : (q < lo ? lo : 0);   // NaN writes silence
                }
                iblock[static_cast<size_t>(i * channels + c)] = static_cast<int>(static_cast<unsigned>(static_cast<int>(q)) << shift);
            }
        }
        sf_count_t put = isFloat ? sf_writef_float(out, fblock.data(), n) : sf_writef_int(out, iblock.data(), n);
        if (put != n) return a.fail(HOST_FILE_NOT_WRITABLE, "cannot write " + quoted(file) + ": " + sf_strerror(out));
        done += n;
    }
    closer.s = nullptr;
    if (sf_close(out) != 0) return a.fail(HOST_FILE_NOT_WRITABLE, "cannot write " + quoted(file) + ": " + sf_strerror(nullptr));
    if (int rc = outFile.commit(err)) return a.fail(rc, err);
    setNumVariable(hs.current, "V_clipped", static_cast<double>(clipped));
    if (clipped)
        appendHistory(hs, "SaveSound: " + std::to_string(clipped) + " samples of '" + w->name +
                              "' were beyond full scale (" + formatNumber(pa) + " Pa) and were clipped in " +
                              quoted(file) + "\r");
    return 0;
}

}  // namespace orvo::host
