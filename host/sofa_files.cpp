// LoadSOFA: the head-related impulse responses of one direction from a SOFA
// file of the SimpleFreeFieldHRIR convention, through libmysofa.
//
//   LoadSOFA [/O] [/RATE=fs] [/NEAREST] fileStr, azimuth, elevation, distance, waveName
//
// Azimuth and elevation in degrees (azimuth counter-clockwise from the
// front, 90 = left; elevation up from the horizontal plane), distance in
// metres. The wave is 32-bit float, one row per sample and two columns,
// the file's two receivers in their order (left, right), labelled "left"
// and "right"; x scaling 1/fs in "s" at the file's rate, or at /RATE after
// libmysofa's resampling of every response. By default the responses are
// libmysofa's interpolation between the measured directions around the one
// asked for; /NEAREST takes the nearest measured direction as it is. Delays
// the file gives (Data.Delay, in samples) are applied, rounded to whole
// samples, by leading zeros. V_azimuth, V_elevation and V_distance give the
// nearest measured position, V_index its measurement number.
//
// A direction outside the measured grid is refused: one farther from the
// nearest measured direction than the grid's own widest gap (the largest
// angle from a measured direction to its nearest neighbour), or a distance
// outside the measured distances by more than 10%.
#include <mysofa.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/file_args.h"
#include "host/file_commands.h"

namespace orvo::host {

namespace {

struct SofaCloser {
    MYSOFA_HRTF* h = nullptr;
    MYSOFA_LOOKUP* lookup = nullptr;
    MYSOFA_NEIGHBORHOOD* nb = nullptr;
    ~SofaCloser() {
        if (nb) mysofa_neighborhood_free(nb);
        if (lookup) mysofa_lookup_free(lookup);
        if (h) mysofa_free(h);
    }
};

const char* sofaError(int err) {
    switch (err) {
        case MYSOFA_INVALID_FORMAT: return "it is not a SOFA (HDF5) file or it is damaged";
        case MYSOFA_UNSUPPORTED_FORMAT: return "libmysofa cannot read this HDF5 layout";
        case MYSOFA_NO_MEMORY: return "out of memory";
        case MYSOFA_READ_ERROR: return "reading failed (the file is damaged or cut short)";
        case MYSOFA_INVALID_ATTRIBUTES: return "its attributes are not those of SimpleFreeFieldHRIR";
        case MYSOFA_INVALID_DIMENSIONS: return "its dimensions are not those of SimpleFreeFieldHRIR";
        case MYSOFA_INVALID_DIMENSION_LIST: return "its dimension lists are not those of SimpleFreeFieldHRIR";
        case MYSOFA_INVALID_COORDINATE_TYPE: return "a position has an unknown coordinate type";
        case MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED: return "only one emitter position is supported";
        case MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED: return "its delays are neither one per receiver nor one per measurement";
        case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED: return "its measurements have different sampling rates";
        case MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED:
        case MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED:
        case MYSOFA_INVALID_RECEIVER_POSITIONS: return "its receivers are not two ears";
        case MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED: return "its source positions are not one per measurement";
        default: return "libmysofa cannot read it";
    }
}

double angleBetween(const float* a, const float* b) {
    double na = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
    double nb = std::sqrt(double(b[0]) * b[0] + double(b[1]) * b[1] + double(b[2]) * b[2]);
    if (na == 0 || nb == 0) return 0;
    double c = (double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]) / (na * nb);
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / M_PI;
}

}  // namespace

int cmdLoadSOFA(HostState& hs, Scanner& sc, Fail& f) {
    FileArgs a{hs, sc, f, "LoadSOFA"};
    bool overwrite = false, nearestOnly = false;
    double rate = 0;
    std::string fl;
    while (a.flag(fl)) {
        if (equalNoCase(fl, "O")) overwrite = true;
        else if (equalNoCase(fl, "NEAREST")) nearestOnly = true;
        else if (equalNoCase(fl, "RATE")) {
            if (a.needAssign("RATE") || a.number(rate, true)) return f.code;
            if (!(rate >= 1 && rate <= 1e7)) return a.fail(NUMBER_OUT_OF_RANGE, "/RATE must be a sampling rate in Hz, not " + formatNumber(rate));
        } else return a.unknownFlag(fl);
    }
    std::string file, text;
    double az, el, dist;
    if (a.string(file) || a.comma() || a.number(az) || a.comma() || a.number(el) || a.comma() || a.number(dist) ||
        a.comma() || a.path(text) || a.end())
        return f.code;
    Folder* folder;
    std::string name;
    if (waveDestination(a, text, folder, name) || checkWaveSlot(a, folder, name, overwrite)) return f.code;
    if (!std::isfinite(az) || !(el >= -90 && el <= 90) || !(dist > 0) || !std::isfinite(dist))
        return a.fail(NUMBER_OUT_OF_RANGE, "the direction (azimuth " + formatNumber(az) + ", elevation " + formatNumber(el) +
                                               " degrees, distance " + formatNumber(dist) +
                                               " m) is not one: elevation -90 to 90, distance above 0");

    if (FILE* probe = std::fopen(file.c_str(), "rb")) std::fclose(probe);
    else return a.fail(HOST_FILE_NOT_READABLE, "cannot load " + quoted(file) + ": " + std::strerror(errno));
    auto bad = [&](const std::string& why) { return a.fail(HOST_FILE_BAD_FORMAT, "cannot load " + quoted(file) + ": " + why); };
    SofaCloser s;
    int err = 0;
    s.h = mysofa_load(file.c_str(), &err);
    if (!s.h || err != MYSOFA_OK) return bad(sofaError(err));
    char key[] = "SOFAConventions";
    const char* conv = mysofa_getAttribute(s.h->attributes, key);
    if (!conv || std::strcmp(conv, "SimpleFreeFieldHRIR") != 0)
        return bad(std::string("its convention is '") + (conv ? conv : "none") + "', not SimpleFreeFieldHRIR");
    if ((err = mysofa_check(s.h)) != MYSOFA_OK) return bad(sofaError(err));
    if (s.h->R != 2 || s.h->N < 1 || s.h->M < 1) return bad("it must hold two receivers and at least one response");
    double fileRate = s.h->DataSamplingRate.values[0];
    if (rate && rate != fileRate) {
        if (mysofa_resample(s.h, static_cast<float>(rate)) != MYSOFA_OK)
            return a.fail(HOST_BAD_ARGUMENT, "cannot resample " + quoted(file) + " from " + formatNumber(fileRate) + " to " + formatNumber(rate) + " Hz");
        fileRate = rate;
    }

    // Measured positions, in spherical then cartesian coordinates.
    const unsigned M = s.h->M;
    mysofa_tospherical(s.h);
    std::vector<float> sph(s.h->SourcePosition.values, s.h->SourcePosition.values + 3 * M);
    mysofa_tocartesian(s.h);
    const float* cart = s.h->SourcePosition.values;
    s.lookup = mysofa_lookup_init(s.h);
    if (!s.lookup) return bad("its source positions cannot be searched");
    float want[3] = {static_cast<float>(az), static_cast<float>(el), static_cast<float>(dist)};
    mysofa_s2c(want);
    int nearest = mysofa_lookup(s.lookup, want);
    if (nearest < 0 || static_cast<unsigned>(nearest) >= M) return bad("no measured direction is near");

    // The grid's widest gap between neighbouring measured directions.
    double gap = 0, rmin = INFINITY, rmax = 0;
    for (unsigned i = 0; i < M; ++i) {
        double closest = 180;
        for (unsigned j = 0; j < M; ++j)
            if (j != i && angleBetween(cart + 3 * i, cart + 3 * j) > 1e-6)
                closest = std::min(closest, angleBetween(cart + 3 * i, cart + 3 * j));
        if (M > 1) gap = std::max(gap, closest);
        rmin = std::min(rmin, double(sph[3 * i + 2]));
        rmax = std::max(rmax, double(sph[3 * i + 2]));
    }
    double off = angleBetween(want, cart + 3 * nearest);
    const float* at = &sph[3 * static_cast<size_t>(nearest)];
    if (off > gap + 1e-3 || dist < 0.9 * rmin || dist > 1.1 * rmax) {
        char msg[512];
        std::snprintf(msg, sizeof msg,
                      "the direction (azimuth %g, elevation %g degrees, distance %g m) is outside the measured grid of %s: "
                      "the nearest measured one (azimuth %g, elevation %g, distance %g) is %.3g degrees away, "
                      "the grid's widest gap %.3g degrees, its distances %g to %g m",
                      az, el, dist, quoted(file).c_str(), at[0], at[1], at[2], off, gap, rmin, rmax);
        return a.fail(NUMBER_OUT_OF_RANGE, msg);
    }

    const unsigned N = s.h->N;
    std::vector<float> fir(2 * static_cast<size_t>(N));
    float delays[2] = {0, 0};
    if (nearestOnly) {
        std::copy_n(s.h->DataIR.values + static_cast<size_t>(nearest) * 2 * N, 2 * N, fir.begin());
        const MYSOFA_ARRAY& d = s.h->DataDelay;
        size_t base = d.elements >= 2 * M ? static_cast<size_t>(nearest) * 2 : 0;
        for (int r = 0; r < 2; ++r) delays[r] = d.elements > base + r ? d.values[base + r] : 0;
    } else {
        s.nb = mysofa_neighborhood_init(s.h, s.lookup);
        if (!s.nb) return bad("the neighbours of its measured directions cannot be found");
        int* neighbours = mysofa_neighborhood(s.nb, nearest);
        mysofa_interpolate(s.h, want, nearest, neighbours, fir.data(), delays);
    }
    CountInt shift[2];
    for (int r = 0; r < 2; ++r) {
        if (!std::isfinite(delays[r]) || delays[r] < 0 || delays[r] > 1e7) return bad("its delays are not sample counts");
        shift[r] = static_cast<CountInt>(std::lround(delays[r]));
    }
    CountInt rows = N + std::max(shift[0], shift[1]);
    CountInt dims[MAX_DIMENSIONS] = {rows, 2, 0, 0};
    std::unique_ptr<Wave> w;
    if (int rc = newWave(name, NT_FP32, dims, w)) return a.fail(rc, "cannot make wave '" + name + "'");
    float* out = reinterpret_cast<float*>(dataOf(*w));
    for (int r = 0; r < 2; ++r) std::copy_n(fir.begin() + r * N, N, out + r * rows + shift[r]);
    w->delta[0] = 1.0 / fileRate;
    w->units[0] = "s";
    w->labels[1] = {"left", "right"};
    installWave(folder, std::move(w));
    setNumVariable(hs.current, "V_azimuth", at[0]);
    setNumVariable(hs.current, "V_elevation", at[1]);
    setNumVariable(hs.current, "V_distance", at[2]);
    setNumVariable(hs.current, "V_index", nearest);
    return 0;
}

}  // namespace orvo::host
