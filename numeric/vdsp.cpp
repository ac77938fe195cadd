#include "numeric/vdsp.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "numeric/dft_sizes.h"

namespace orvo {

// ---------------------------------------------------------------------------
// Packing.

namespace {

template <class T, class Z>
void ctozT(const T* x, Z z, int64_t n) {
    for (int64_t m = 0; m < n; ++m) {
        z.realp[m] = x[2 * m];
        z.imagp[m] = x[2 * m + 1];
    }
}

template <class T, class Z>
void ztocT(Z z, T* x, int64_t n) {
    for (int64_t m = 0; m < n; ++m) {
        x[2 * m] = z.realp[m];
        x[2 * m + 1] = z.imagp[m];
    }
}

}  // namespace

void ctoz(const float* interleaved, SplitComplex z, int64_t n) { ctozT(interleaved, z, n); }
void ztoc(SplitComplex z, float* interleaved, int64_t n) { ztocT(z, interleaved, n); }
void ctozD(const double* interleaved, SplitComplexD z, int64_t n) { ctozT(interleaved, z, n); }
void ztocD(SplitComplexD z, double* interleaved, int64_t n) { ztocT(z, interleaved, n); }

// ---------------------------------------------------------------------------
// DFT setups on FFTW.
//
// FFTW's planner is not thread-safe, executing a plan is. A setup is a
// reference to a plan shared by all setups of the same precision, kind,
// length and direction: kernels that make their own setups inside a parallel
// loop then plan once instead of once per iteration (planning holds the lock
// and computes the twiddle factors, which costs more than a transform at the
// smaller sizes). A plan outlives its last setup: the registry keeps up to
// kKeptIdlePlans unused plans per precision and drops the least recently used
// beyond that, so a script that calls one operation many times plans once.
// Plans are internal to this file; what a caller can see of a call (its
// outputs) is the same whether its plan was new or kept.
//
// Measured plans: FFTW wisdom written by dftTune is read once, at the first
// setup, from the folder named by ORVO_DFT_WISDOM (or $XDG_CACHE_HOME/orvo,
// or ~/.cache/orvo; ORVO_DFT_WISDOM=off reads none). A setup whose transform
// the wisdom holds gets the measured plan, any other the estimated one.
//
// Scratch: each thread keeps its last execution's scratch block (up to
// kKeptScratchBytes) for the next one, so a transform does not pay for fresh
// pages each time.
//
// Plans are made on FFTW-allocated scratch and executed with the new-array
// interface on fresh FFTW-allocated scratch of the same layout (so of the
// same alignment): callers' split arrays may have any alignment and may be
// used in place. Scratch: the transform's input at offset 0, its output at
// outOffset (0 for in place). Input and output regions each hold N + 2 reals
// for real transforms (N samples, or N/2 + 1 interleaved complex bins) and
// 2N for complex ones. Under the estimating planner FFTW picks out-of-place
// algorithms that plan about twice as fast up to about 2^20 points but run
// up to four times slower above a few million, so the layout switches there.

constexpr int64_t kLargestOutOfPlace = int64_t(1) << 20;
constexpr size_t kKeptIdlePlans = 32;
constexpr size_t kKeptScratchBytes = size_t(64) << 20;

namespace {

// Never destroyed, so setups released during process exit stay safe.
std::mutex& plannerMutex() {
    static auto* m = new std::mutex;
    return *m;
}

struct FloatFFTW {
    using Real = float;
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static void* malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void free(void* p) { fftwf_free(p); }
    static Complex* cx(Real* p) { return reinterpret_cast<Complex*>(p); }
    static Plan planR2C(int n, Real* in, Real* out, unsigned f) { return fftwf_plan_dft_r2c_1d(n, in, cx(out), f); }
    static Plan planC2R(int n, Real* in, Real* out, unsigned f) { return fftwf_plan_dft_c2r_1d(n, cx(in), out, f); }
    static Plan planC2C(int n, Real* in, Real* out, int sign, unsigned f) {
        return fftwf_plan_dft_1d(n, cx(in), cx(out), sign, f);
    }
    static int importWisdom(const char* path) { return fftwf_import_wisdom_from_filename(path); }
    static int exportWisdom(const char* path) { return fftwf_export_wisdom_to_filename(path); }
    static void execR2C(Plan p, Real* in, Real* out) { fftwf_execute_dft_r2c(p, in, cx(out)); }
    static void execC2R(Plan p, Real* in, Real* out) { fftwf_execute_dft_c2r(p, cx(in), out); }
    static void execC2C(Plan p, Real* in, Real* out) { fftwf_execute_dft(p, cx(in), cx(out)); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static constexpr const char* kWisdomFile = "fftwf-wisdom";
};

struct DoubleFFTW {
    using Real = double;
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static void* malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void free(void* p) { fftw_free(p); }
    static Complex* cx(Real* p) { return reinterpret_cast<Complex*>(p); }
    static Plan planR2C(int n, Real* in, Real* out, unsigned f) { return fftw_plan_dft_r2c_1d(n, in, cx(out), f); }
    static Plan planC2R(int n, Real* in, Real* out, unsigned f) { return fftw_plan_dft_c2r_1d(n, cx(in), out, f); }
    static Plan planC2C(int n, Real* in, Real* out, int sign, unsigned f) {
        return fftw_plan_dft_1d(n, cx(in), cx(out), sign, f);
    }
    static int importWisdom(const char* path) { return fftw_import_wisdom_from_filename(path); }
    static int exportWisdom(const char* path) { return fftw_export_wisdom_to_filename(path); }
    static void execR2C(Plan p, Real* in, Real* out) { fftw_execute_dft_r2c(p, in, cx(out)); }
    static void execC2R(Plan p, Real* in, Real* out) { fftw_execute_dft_c2r(p, cx(in), out); }
    static void execC2C(Plan p, Real* in, Real* out) { fftw_execute_dft(p, cx(in), cx(out)); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static constexpr const char* kWisdomFile = "fftw-wisdom";
};

template <class F>
struct SharedPlan {
    typename F::Plan plan;
    int64_t n;
    bool real;
    int direction;
    int64_t users;
    int64_t outOffset;    // reals from the scratch start to the output
    int64_t scratchReals;
    uint64_t lastUse;     // registry clock at the last acquire or release
};

using PlanKey = std::tuple<bool, int64_t, int>;  // real, length, direction

template <class F>
std::map<PlanKey, SharedPlan<F>*>& planRegistry() {
    static auto* r = new std::map<PlanKey, SharedPlan<F>*>;
    return *r;
}

// The scratch layout of a transform: input at 0, output at outOffset.
template <class F>
void setLayout(SharedPlan<F>* s) {
    const int64_t n = s->n;
    const int64_t region = s->real ? n + 2 : 2 * n;
    // A 64-byte step keeps the output region as aligned as the block.
    s->outOffset = n <= kLargestOutOfPlace ? (region + 15) / 16 * 16 : 0;
    s->scratchReals = s->outOffset + region;
}

template <class F>
typename F::Real* allocScratch(const SharedPlan<F>* s) {
    return static_cast<typename F::Real*>(F::malloc(sizeof(typename F::Real) * size_t(s->scratchReals)));
}

// Plans a transform on a block of its own layout. The estimating planner
// neither reads nor writes the arrays; the others may, so the block is scratch.
template <class F>
typename F::Plan planOn(const SharedPlan<F>* s, unsigned flags) {
    auto* buf = allocScratch(s);
    if (!buf) return nullptr;
    const int ni = int(s->n);
    auto* out = buf + s->outOffset;
    typename F::Plan plan;
    if (s->real)
        plan = s->direction == kDFTForward ? F::planR2C(ni, buf, out, flags) : F::planC2R(ni, buf, out, flags);
    else
        plan = F::planC2C(ni, buf, out, s->direction == kDFTForward ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    F::free(buf);
    return plan;
}

// The folder of the stored wisdom, or "" for none.
std::string wisdomFolder() {
    if (const char* v = std::getenv("ORVO_DFT_WISDOM"); v && *v) return std::strcmp(v, "off") == 0 ? "" : v;
    if (const char* v = std::getenv("XDG_CACHE_HOME"); v && *v) return std::string(v) + "/orvo";
    if (const char* v = std::getenv("HOME"); v && *v) return std::string(v) + "/.cache/orvo";
    return "";
}

template <class F>
bool& wisdomLoaded() {
    static bool loaded = false;
    return loaded;
}

// Under the planner lock.
template <class F>
void loadWisdomOnce() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    const std::string folder = wisdomFolder();
    if (folder.empty()) return;
    const std::string path = folder + "/" + F::kWisdomFile;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        std::fclose(f);
        wisdomLoaded<F>() = F::importWisdom(path.c_str()) != 0;
    }
}

template <class F>
uint64_t& registryClock() {
    static uint64_t clock = 0;
    return clock;
}

// Under the planner lock: drops the least recently used unused plans beyond
// the kept number.
template <class F>
void trimIdlePlans() {
    auto& registry = planRegistry<F>();
    for (;;) {
        size_t idle = 0;
        auto oldest = registry.end();
        for (auto it = registry.begin(); it != registry.end(); ++it) {
            if (it->second->users > 0) continue;
            ++idle;
            if (oldest == registry.end() || it->second->lastUse < oldest->second->lastUse) oldest = it;
        }
        if (idle <= kKeptIdlePlans) return;
        F::destroy(oldest->second->plan);
        delete oldest->second;
        registry.erase(oldest);
    }
}

template <class F>
SharedPlan<F>* acquirePlan(int64_t n, bool real, int direction) {
    if (isCompatibleDFTsize(n) != 0) return nullptr;
    if (direction != kDFTForward && direction != kDFTInverse) return nullptr;
    std::lock_guard<std::mutex> lock(plannerMutex());
    loadWisdomOnce<F>();
    auto& registry = planRegistry<F>();
    const PlanKey key{real, n, direction};
    if (auto it = registry.find(key); it != registry.end()) {
        ++it->second->users;
        it->second->lastUse = ++registryClock<F>();
        return it->second;
    }
    auto* s = new (std::nothrow) SharedPlan<F>{nullptr, n, real, direction, 1, 0, 0, ++registryClock<F>()};
    if (!s) return nullptr;
    setLayout(s);
    if (wisdomLoaded<F>()) s->plan = planOn(s, FFTW_MEASURE | FFTW_WISDOM_ONLY);
    if (!s->plan) s->plan = planOn(s, FFTW_ESTIMATE);
    if (!s->plan) {
        delete s;
        return nullptr;
    }
    try {
        registry.emplace(key, s);
    } catch (...) {
        F::destroy(s->plan);
        delete s;
        return nullptr;
    }
    return s;
}

template <class F>
void releasePlan(SharedPlan<F>* s) {
    if (!s) return;
    std::lock_guard<std::mutex> lock(plannerMutex());
    --s->users;
    s->lastUse = ++registryClock<F>();
    if (s->users == 0) trimIdlePlans<F>();
}

// A thread's kept scratch block of one precision.
template <class F>
struct ThreadScratch {
    typename F::Real* block = nullptr;
    int64_t reals = 0;
    bool inUse = false;
    ~ThreadScratch() {
        if (block) F::free(block);
    }
};

template <class F>
ThreadScratch<F>& threadScratch() {
    thread_local ThreadScratch<F> scratch;
    return scratch;
}

// Scratch for one execution: the thread's kept block when it is free and
// large enough, else a new one. Returns nullptr without memory.
template <class F>
typename F::Real* takeScratch(const SharedPlan<F>* s) {
    auto& kept = threadScratch<F>();
    if (!kept.inUse && kept.block && kept.reals >= s->scratchReals) {
        kept.inUse = true;
        return kept.block;
    }
    return allocScratch(s);
}

// Gives back what takeScratch returned; a new block replaces a smaller kept
// one unless it is too large to keep.
template <class F>
void releaseScratch(const SharedPlan<F>* s, typename F::Real* block) {
    auto& kept = threadScratch<F>();
    if (block == kept.block) {
        kept.inUse = false;
        return;
    }
    if (!kept.inUse && sizeof(typename F::Real) * size_t(s->scratchReals) <= kKeptScratchBytes) {
        if (kept.block) F::free(kept.block);
        kept.block = block;
        kept.reals = s->scratchReals;
        return;
    }
    F::free(block);
}

template <class F>
int executePlan(const SharedPlan<F>* s, const typename F::Real* inRe, const typename F::Real* inIm,
                typename F::Real* outRe, typename F::Real* outIm) {
    using R = typename F::Real;
    if (!s) return 1;
    const int64_t n = s->n;
    R* buf = takeScratch(s);
    if (!buf) return 1;
    R* out = buf + s->outOffset;
    if (!s->real) {
        for (int64_t k = 0; k < n; ++k) {
            buf[2 * k] = inRe[k];
            buf[2 * k + 1] = inIm[k];
        }
        F::execC2C(s->plan, buf, out);
        for (int64_t k = 0; k < n; ++k) {
            outRe[k] = out[2 * k];
            outIm[k] = out[2 * k + 1];
        }
    } else if (s->direction == kDFTForward) {
        const int64_t half = n / 2;
        for (int64_t m = 0; m < half; ++m) {
            buf[2 * m] = inRe[m];
            buf[2 * m + 1] = inIm[m];
        }
        F::execR2C(s->plan, buf, out);
        // Bins 0 .. N/2 interleaved; both end bins are real.
        outRe[0] = R(2) * out[0];
        outIm[0] = R(2) * out[n];
        for (int64_t k = 1; k < half; ++k) {
            outRe[k] = R(2) * out[2 * k];
            outIm[k] = R(2) * out[2 * k + 1];
        }
    } else {
        const int64_t half = n / 2;
        buf[0] = inRe[0];
        buf[1] = R(0);
        for (int64_t k = 1; k < half; ++k) {
            buf[2 * k] = inRe[k];
            buf[2 * k + 1] = inIm[k];
        }
        buf[n] = inIm[0];
        buf[n + 1] = R(0);
        F::execC2R(s->plan, buf, out);
        for (int64_t m = 0; m < half; ++m) {
            outRe[m] = out[2 * m];
            outIm[m] = out[2 * m + 1];
        }
    }
    releaseScratch(s, buf);
    return 0;
}

}  // namespace

struct DFTSetup {
    SharedPlan<FloatFFTW>* shared;
};

struct DFTSetupD {
    SharedPlan<DoubleFFTW>* shared;
};

namespace {

template <class Setup, class F>
Setup* createSetup(int64_t n, bool real, int direction) {
    SharedPlan<F>* s = acquirePlan<F>(n, real, direction);
    if (!s) return nullptr;
    auto* setup = new (std::nothrow) Setup{s};
    if (!setup) releasePlan(s);
    return setup;
}

}  // namespace

DFTSetup* dftSetupCreateReal(int64_t n, int direction) {
    return createSetup<DFTSetup, FloatFFTW>(n, true, direction);
}
DFTSetup* dftSetupCreateComplex(int64_t n, int direction) {
    return createSetup<DFTSetup, FloatFFTW>(n, false, direction);
}
int dftExecute(const DFTSetup* setup, const float* inRe, const float* inIm, float* outRe, float* outIm) {
    return setup ? executePlan(setup->shared, inRe, inIm, outRe, outIm) : 1;
}
void dftSetupDestroy(DFTSetup* setup) {
    if (!setup) return;
    releasePlan(setup->shared);
    delete setup;
}
int64_t dftSetupLength(const DFTSetup* setup) { return setup ? setup->shared->n : 0; }

int dftExecuteRealInterleaved(const DFTSetup* setup, float* in, float* out) {
    if (!setup || !setup->shared->real) return 1;
    const SharedPlan<FloatFFTW>* s = setup->shared;
    const bool forward = s->direction == kDFTForward;
    // A plan runs on new arrays of its own placement and alignment.
    const bool inPlacePlan = s->outOffset == 0;
    if ((in == out) == inPlacePlan && fftwf_alignment_of(in) == 0 && fftwf_alignment_of(out) == 0) {
        if (forward) FloatFFTW::execR2C(s->plan, in, out);
        else FloatFFTW::execC2R(s->plan, in, out);
        return 0;
    }
    float* buf = takeScratch(s);
    if (!buf) return 1;
    const size_t n = size_t(s->n);
    float* result = buf + s->outOffset;
    std::memcpy(buf, in, sizeof(float) * (forward ? n : n + 2));
    if (forward) FloatFFTW::execR2C(s->plan, buf, result);
    else FloatFFTW::execC2R(s->plan, buf, result);
    std::memcpy(out, result, sizeof(float) * (forward ? n + 2 : n));
    releaseScratch(s, buf);
    return 0;
}

float* dftAllocate(int64_t count) {
    return count > 0 ? static_cast<float*>(fftwf_malloc(sizeof(float) * size_t(count))) : nullptr;
}
void dftFree(float* p) {
    if (p) fftwf_free(p);
}

DFTSetupD* dftSetupCreateRealD(int64_t n, int direction) {
    return createSetup<DFTSetupD, DoubleFFTW>(n, true, direction);
}
DFTSetupD* dftSetupCreateComplexD(int64_t n, int direction) {
    return createSetup<DFTSetupD, DoubleFFTW>(n, false, direction);
}
int dftExecuteD(const DFTSetupD* setup, const double* inRe, const double* inIm, double* outRe, double* outIm) {
    return setup ? executePlan(setup->shared, inRe, inIm, outRe, outIm) : 1;
}
void dftSetupDestroyD(DFTSetupD* setup) {
    if (!setup) return;
    releasePlan(setup->shared);
    delete setup;
}
int64_t dftSetupLengthD(const DFTSetupD* setup) { return setup ? setup->shared->n : 0; }

namespace {

template <class F>
int64_t keptPlans() {
    std::lock_guard<std::mutex> lock(plannerMutex());
    return int64_t(planRegistry<F>().size());
}

// Measures the plans of one precision for the lengths and writes the
// accumulated wisdom to folder/kWisdomFile through a temporary name, so that
// a stored file is never left half written. Under the planner lock.
template <class F>
int tunePrecision(const int64_t* lengths, int64_t count, bool complexToo, const std::string& folder) {
    loadWisdomOnce<F>();
    for (int64_t i = 0; i < count; ++i) {
        if (isCompatibleDFTsize(lengths[i]) != 0) continue;
        for (bool real : {true, false}) {
            if (!real && !complexToo) continue;
            for (int direction : {kDFTForward, kDFTInverse}) {
                SharedPlan<F> s{nullptr, lengths[i], real, direction, 0, 0, 0, 0};
                setLayout(&s);
                if (auto plan = planOn(&s, FFTW_MEASURE)) F::destroy(plan);
            }
        }
    }
    const std::string path = folder + "/" + F::kWisdomFile;
    const std::string temp = path + ".part";
    if (F::exportWisdom(temp.c_str()) == 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return 1;
    }
    wisdomLoaded<F>() = true;
    return 0;
}

}  // namespace

int64_t dftKeptPlans() { return dftKeptPlans(true); }
int64_t dftKeptPlans(bool bothPrecisions) {
    return keptPlans<FloatFFTW>() + (bothPrecisions ? keptPlans<DoubleFFTW>() : 0);
}

std::string dftWisdomFolder() { return wisdomFolder(); }

int dftTune(const int64_t* lengths, int64_t count, double secondsPerPlan) {
    const std::string folder = wisdomFolder();
    if (folder.empty() || count < 0 || (count > 0 && !lengths)) return 1;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return 1;
    std::lock_guard<std::mutex> lock(plannerMutex());
    const double limit = secondsPerPlan > 0 && std::isfinite(secondsPerPlan) ? secondsPerPlan : FFTW_NO_TIMELIMIT;
    fftwf_set_timelimit(limit);
    fftw_set_timelimit(limit);
    const int rf = tunePrecision<FloatFFTW>(lengths, count, true, folder);
    const int rd = tunePrecision<DoubleFFTW>(lengths, count, false, folder);
    fftwf_set_timelimit(FFTW_NO_TIMELIMIT);
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    return rf != 0 || rd != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Biquad cascades.

struct BiquadSetup {
    std::vector<double> coefs;
    int64_t sections;
};

BiquadSetup* biquadSetupCreate(const double* coefs, int64_t sections) {
    if (!coefs || sections < 1) return nullptr;
    auto* s = new (std::nothrow) BiquadSetup;
    if (!s) return nullptr;
    try {
        s->coefs.assign(coefs, coefs + 5 * sections);
    } catch (...) {
        delete s;
        return nullptr;
    }
    s->sections = sections;
    return s;
}

void biquadSetupDestroy(BiquadSetup* setup) { delete setup; }

int64_t biquadSetupSections(const BiquadSetup* setup) { return setup ? setup->sections : 0; }

namespace {

// The state array doubles as the signal's path through the cascade: section
// s reads its input history at h[2s], h[2s+1] and its output history at
// h[2s+2], h[2s+3], which is the input history of section s + 1. T is the
// signal and state type; sums are in double. NS > 0 fixes the section count
// at compile time so the state lives in registers; NS = 0 takes it at run
// time.
template <class T, int NS>
void cascade(const double* c, int64_t ns, T* h, const T* x, T* y, int64_t n) {
    if constexpr (NS > 0) ns = NS;
    for (int64_t i = 0; i < n; ++i) {
        T in = x[i];
        for (int64_t s = 0; s < ns; ++s) {
            const double* k = c + 5 * s;
            T* hs = h + 2 * s;
            // The last output enters last, so the recurrence's critical
            // path is one multiply and one subtraction (plus conversions).
            const double forward = k[0] * double(in) + k[1] * double(hs[0]) + k[2] * double(hs[1]);
            const T out = T((forward - k[4] * double(hs[3])) - k[3] * double(hs[2]));
            hs[1] = hs[0];
            hs[0] = in;
            in = out;
        }
        h[2 * ns + 1] = h[2 * ns];
        h[2 * ns] = in;
        y[i] = in;
    }
}

template <class T, int NS>
void cascadeFixed(const double* coefs, T* delay, const T* x, T* y, int64_t n) {
    double c[5 * NS];
    T h[2 * NS + 2];
    std::copy(coefs, coefs + 5 * NS, c);
    std::copy(delay, delay + 2 * NS + 2, h);
    cascade<T, NS>(c, NS, h, x, y, n);
    std::copy(h, h + 2 * NS + 2, delay);
}

template <class T>
void biquadT(const BiquadSetup* setup, T* delay, const T* x, T* y, int64_t n) {
    if (!setup || n <= 0) return;
    const double* c = setup->coefs.data();
    switch (setup->sections) {
        case 1: return cascadeFixed<T, 1>(c, delay, x, y, n);
        case 2: return cascadeFixed<T, 2>(c, delay, x, y, n);
        case 3: return cascadeFixed<T, 3>(c, delay, x, y, n);
        case 4: return cascadeFixed<T, 4>(c, delay, x, y, n);
        default: return cascade<T, 0>(c, setup->sections, delay, x, y, n);
    }
}

}  // namespace

void biquad(const BiquadSetup* setup, float* delay, const float* x, float* y, int64_t n) {
    biquadT(setup, delay, x, y, n);
}
void biquadD(const BiquadSetup* setup, double* delay, const double* x, double* y, int64_t n) {
    biquadT(setup, delay, x, y, n);
}

// ---------------------------------------------------------------------------
// Element-wise.

#define ORVO_BINARY(name, T, expr)                                   \
    void name(const T* a, const T* b, T* c, int64_t n) {             \
        for (int64_t i = 0; i < n; ++i) {                            \
            const T x = a[i], y = b[i];                              \
            c[i] = (expr);                                           \
        }                                                            \
    }
#define ORVO_SCALAR(name, T, expr)                                   \
    void name(const T* a, T s, T* c, int64_t n) {                    \
        for (int64_t i = 0; i < n; ++i) {                            \
            const T x = a[i];                                        \
            c[i] = (expr);                                           \
        }                                                            \
    }
#define ORVO_UNARY(name, T, expr)                                    \
    void name(const T* a, T* c, int64_t n) {                         \
        for (int64_t i = 0; i < n; ++i) {                            \
            const T x = a[i];                                        \
            c[i] = (expr);                                           \
        }                                                            \
    }

ORVO_BINARY(vadd, float, x + y)
ORVO_BINARY(vsub, float, y - x)
ORVO_BINARY(vmul, float, x * y)
ORVO_BINARY(vdiv, float, y / x)
ORVO_BINARY(vdist, float, std::sqrt(x * x + y * y))
ORVO_SCALAR(vsadd, float, x + s)
ORVO_SCALAR(vsmul, float, x * s)
ORVO_SCALAR(vsdiv, float, x / s)
ORVO_UNARY(vneg, float, -x)
ORVO_UNARY(vabs, float, std::fabs(x))
ORVO_UNARY(vsq, float, x * x)

ORVO_BINARY(vaddD, double, x + y)
ORVO_BINARY(vsubD, double, y - x)
ORVO_BINARY(vmulD, double, x * y)
ORVO_BINARY(vdivD, double, y / x)
ORVO_BINARY(vdistD, double, std::sqrt(x * x + y * y))
ORVO_SCALAR(vsaddD, double, x + s)
ORVO_SCALAR(vsmulD, double, x * s)
ORVO_SCALAR(vsdivD, double, x / s)
ORVO_UNARY(vnegD, double, -x)
ORVO_UNARY(vabsD, double, std::fabs(x))
ORVO_UNARY(vsqD, double, x * x)

#undef ORVO_BINARY
#undef ORVO_SCALAR
#undef ORVO_UNARY

namespace {

template <class T>
void vsmsmaT(const T* a, T b, const T* c, T d, T* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i) out[i] = a[i] * b + c[i] * d;
}

template <class T>
void vclipT(const T* a, T lo, T hi, T* c, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const T x = a[i];
        c[i] = x < lo ? lo : (x > hi ? hi : x);
    }
}

template <class T>
void vthresT(const T* a, T threshold, T* c, int64_t n) {
    for (int64_t i = 0; i < n; ++i) c[i] = a[i] < threshold ? threshold : a[i];
}

// Each output is summed afresh in double (in blocks of one window), so long
// signals accumulate no running-sum drift.
template <class T>
void vswsumT(const T* a, T* c, int64_t n, int64_t window) {
    if (n <= 0 || window <= 0) return;
    double run = 0;
    for (int64_t k = 0; k < window; ++k) run += double(a[k]);
    c[0] = T(run);
    for (int64_t i = 1; i < n; ++i) {
        if (i % window == 0) {
            run = 0;
            for (int64_t k = 0; k < window; ++k) run += double(a[i + k]);
        } else {
            run += double(a[i + window - 1]) - double(a[i - 1]);
        }
        c[i] = T(run);
    }
}

}  // namespace

void vsmsma(const float* a, float b, const float* c, float d, float* out, int64_t n) {
    vsmsmaT(a, b, c, d, out, n);
}
void vsmsmaD(const double* a, double b, const double* c, double d, double* out, int64_t n) {
    vsmsmaT(a, b, c, d, out, n);
}
void vclip(const float* a, float lo, float hi, float* c, int64_t n) { vclipT(a, lo, hi, c, n); }
void vclipD(const double* a, double lo, double hi, double* c, int64_t n) { vclipT(a, lo, hi, c, n); }
void vthres(const float* a, float threshold, float* c, int64_t n) { vthresT(a, threshold, c, n); }
void vthresD(const double* a, double threshold, double* c, int64_t n) { vthresT(a, threshold, c, n); }
void vswsum(const float* a, float* c, int64_t n, int64_t window) { vswsumT(a, c, n, window); }
void vswsumD(const double* a, double* c, int64_t n, int64_t window) { vswsumT(a, c, n, window); }

namespace {

template <class T, class Z>
void zvmulT(Z a, Z b, Z c, int64_t n, int conjugate) {
    const T sign = conjugate == -1 ? T(-1) : T(1);
    for (int64_t i = 0; i < n; ++i) {
        const T ar = a.realp[i], ai = sign * a.imagp[i];
        const T br = b.realp[i], bi = b.imagp[i];
        c.realp[i] = ar * br - ai * bi;
        c.imagp[i] = ar * bi + ai * br;
    }
}

template <class T, class Z>
void zvabsT(Z a, T* c, int64_t n) {
    for (int64_t i = 0; i < n; ++i) c[i] = std::sqrt(a.realp[i] * a.realp[i] + a.imagp[i] * a.imagp[i]);
}

template <class T, class Z>
void zvphasT(Z a, T* c, int64_t n) {
    for (int64_t i = 0; i < n; ++i) c[i] = std::atan2(a.imagp[i], a.realp[i]);
}

template <class T>
void polarT(const T* r, T* p, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const T re = r[2 * i], im = r[2 * i + 1];
        p[2 * i] = std::sqrt(re * re + im * im);
        p[2 * i + 1] = std::atan2(im, re);
    }
}

template <class T>
void rectT(const T* p, T* r, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const T m = p[2 * i], phi = p[2 * i + 1];
        r[2 * i] = m * std::cos(phi);
        r[2 * i + 1] = m * std::sin(phi);
    }
}

}  // namespace

void zvmul(SplitComplex a, SplitComplex b, SplitComplex c, int64_t n, int conjugate) {
    zvmulT<float>(a, b, c, n, conjugate);
}
void zvabs(SplitComplex a, float* c, int64_t n) { zvabsT(a, c, n); }
void zvphas(SplitComplex a, float* c, int64_t n) { zvphasT(a, c, n); }
void zvmulD(SplitComplexD a, SplitComplexD b, SplitComplexD c, int64_t n, int conjugate) {
    zvmulT<double>(a, b, c, n, conjugate);
}
void zvabsD(SplitComplexD a, double* c, int64_t n) { zvabsT(a, c, n); }
void zvphasD(SplitComplexD a, double* c, int64_t n) { zvphasT(a, c, n); }
void polar(const float* rectIn, float* polarOut, int64_t n) { polarT(rectIn, polarOut, n); }
void rect(const float* polarIn, float* rectOut, int64_t n) { rectT(polarIn, rectOut, n); }
void polarD(const double* rectIn, double* polarOut, int64_t n) { polarT(rectIn, polarOut, n); }
void rectD(const double* polarIn, double* rectOut, int64_t n) { rectT(polarIn, rectOut, n); }

// ---------------------------------------------------------------------------
// Fill and generate.

namespace {

template <class T>
void vrampT(T a, T b, T* c, int64_t n) {
    for (int64_t i = 0; i < n; ++i) c[i] = T(double(a) + double(i) * double(b));
}

template <class T>
void vgenpT(const T* values, const T* positions, int64_t m, T* c, int64_t n) {
    if (n <= 0) return;
    if (m <= 0) {
        std::fill(c, c + n, T(0));
        return;
    }
    int64_t j = 0;  // positions[j] <= i < positions[j + 1] while inside
    for (int64_t i = 0; i < n; ++i) {
        const double x = double(i);
        if (x <= double(positions[0])) {
            c[i] = values[0];
            continue;
        }
        if (x >= double(positions[m - 1])) {
            c[i] = values[m - 1];
            continue;
        }
        while (j + 1 < m - 1 && double(positions[j + 1]) <= x) ++j;
        const double p0 = positions[j], p1 = positions[j + 1];
        const double v0 = values[j], v1 = values[j + 1];
        c[i] = p1 > p0 ? T(v0 + (v1 - v0) * (x - p0) / (p1 - p0)) : T(v1);
    }
}

template <class T>
void vqintT(const T* a, const T* p, T* c, int64_t n, int64_t m) {
    if (m < 3) return;
    for (int64_t i = 0; i < n; ++i) {
        const double pos = double(p[i]);
        double t = std::trunc(pos);
        if (!(t >= 1)) t = 1;  // also catches NaN
        if (t > double(m - 2)) t = double(m - 2);
        const int64_t j = int64_t(t);
        const double d = pos - t;
        c[i] = T(0.5 * ((d * d - d) * a[j - 1] + 2 * (1 - d * d) * a[j] + (d * d + d) * a[j + 1]));
    }
}

template <class T>
void mmovT(const T* a, T* c, int64_t runLength, int64_t runs, int64_t strideA, int64_t strideC) {
    if (runLength <= 0 || runs <= 0) return;
    for (int64_t r = 0; r < runs; ++r) std::memmove(c + r * strideC, a + r * strideA, sizeof(T) * size_t(runLength));
}

template <class T>
void hannT(T* w, int64_t n, int flags) {
    if (n <= 0) return;
    const int64_t count = (flags & kHannHalf) ? (n + 1) / 2 : n;
    const double twoPiOverN = 2.0 * M_PI / double(n);
    double scale = 1.0;
    if (flags & kHannNorm) {
        double ms = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double v = 0.5 * (1.0 - std::cos(twoPiOverN * double(i)));
            ms += v * v;
        }
        ms /= double(n);
        if (ms > 0) scale = 1.0 / std::sqrt(ms);
    }
    for (int64_t i = 0; i < count; ++i) w[i] = T(scale * 0.5 * (1.0 - std::cos(twoPiOverN * double(i))));
}

}  // namespace

void vclr(float* c, int64_t n) {
    if (n > 0) std::fill(c, c + n, 0.0f);
}
void vfill(float value, float* c, int64_t n) {
    if (n > 0) std::fill(c, c + n, value);
}
void vramp(float a, float b, float* c, int64_t n) { vrampT(a, b, c, n); }
void vgenp(const float* values, const float* positions, int64_t m, float* c, int64_t n) {
    vgenpT(values, positions, m, c, n);
}
void vqint(const float* a, const float* p, float* c, int64_t n, int64_t m) { vqintT(a, p, c, n, m); }
void vrvrs(float* c, int64_t n) {
    if (n > 1) std::reverse(c, c + n);
}
void mmov(const float* a, float* c, int64_t runLength, int64_t runs, int64_t strideA, int64_t strideC) {
    mmovT(a, c, runLength, runs, strideA, strideC);
}
void hannWindow(float* w, int64_t n, int flags) { hannT(w, n, flags); }

void vclrD(double* c, int64_t n) {
    if (n > 0) std::fill(c, c + n, 0.0);
}
void vfillD(double value, double* c, int64_t n) {
    if (n > 0) std::fill(c, c + n, value);
}
void vrampD(double a, double b, double* c, int64_t n) { vrampT(a, b, c, n); }
void vgenpD(const double* values, const double* positions, int64_t m, double* c, int64_t n) {
    vgenpT(values, positions, m, c, n);
}
void vqintD(const double* a, const double* p, double* c, int64_t n, int64_t m) { vqintT(a, p, c, n, m); }
void vrvrsD(double* c, int64_t n) {
    if (n > 1) std::reverse(c, c + n);
}
void mmovD(const double* a, double* c, int64_t runLength, int64_t runs, int64_t strideA, int64_t strideC) {
    mmovT(a, c, runLength, runs, strideA, strideC);
}
void hannWindowD(double* w, int64_t n, int flags) { hannT(w, n, flags); }

// ---------------------------------------------------------------------------
// Reductions.

namespace {

// Extremes skip NaN: a comparison with NaN is false, so it never wins.
template <class T, class Key, class Better>
T extremeT(const T* a, int64_t n, int64_t* index, T empty, Key key, Better better) {
    T best = empty;
    int64_t at = -1;
    for (int64_t i = 0; i < n; ++i) {
        const T v = key(a[i]);
        if (better(v, best) || (at < 0 && v == best)) {
            best = v;
            at = i;
        }
    }
    if (index) *index = at;
    return best;
}

template <class T>
T maxvT(const T* a, int64_t n, int64_t* index) {
    return extremeT<T>(
        a, n, index, -std::numeric_limits<T>::infinity(), [](T v) { return v; }, [](T v, T b) { return v > b; });
}
template <class T>
T minvT(const T* a, int64_t n, int64_t* index) {
    return extremeT<T>(
        a, n, index, std::numeric_limits<T>::infinity(), [](T v) { return v; }, [](T v, T b) { return v < b; });
}
template <class T>
T maxmgvT(const T* a, int64_t n) {
    T best = 0;
    for (int64_t i = 0; i < n; ++i) {
        const T v = std::fabs(a[i]);
        if (v > best) best = v;
    }
    return best;
}
template <class T>
T minmgvT(const T* a, int64_t n) {
    T best = std::numeric_limits<T>::infinity();
    for (int64_t i = 0; i < n; ++i) {
        const T v = std::fabs(a[i]);
        if (v < best) best = v;
    }
    return best;
}

template <class T>
double sumT(const T* a, int64_t n) {
    double s = 0;
    for (int64_t i = 0; i < n; ++i) s += double(a[i]);
    return s;
}

template <class T>
double sumSquaresT(const T* a, int64_t n) {
    double s = 0;
    for (int64_t i = 0; i < n; ++i) s += double(a[i]) * double(a[i]);
    return s;
}

// Two passes (mean, then squared deviations) keep the variance accurate for
// signals with a large offset.
template <class T>
void normalizeT(const T* a, T* c, int64_t n, T* meanOut, T* sdOut) {
    double mean = std::numeric_limits<double>::quiet_NaN(), sd = mean;
    if (n > 0) {
        mean = sumT(a, n) / double(n);
        double ss = 0;
        for (int64_t i = 0; i < n; ++i) {
            const double d = double(a[i]) - mean;
            ss += d * d;
        }
        sd = std::sqrt(ss / double(n));
        if (c) {
            const double inv = 1.0 / sd;
            for (int64_t i = 0; i < n; ++i) c[i] = T((double(a[i]) - mean) * inv);
        }
    }
    if (meanOut) *meanOut = T(mean);
    if (sdOut) *sdOut = T(sd);
}

}  // namespace

float maxv(const float* a, int64_t n) { return maxvT(a, n, nullptr); }
float minv(const float* a, int64_t n) { return minvT(a, n, nullptr); }
float maxmgv(const float* a, int64_t n) { return maxmgvT(a, n); }
float minmgv(const float* a, int64_t n) { return minmgvT(a, n); }
float maxvi(const float* a, int64_t n, int64_t* index) { return maxvT(a, n, index); }
float minvi(const float* a, int64_t n, int64_t* index) { return minvT(a, n, index); }
float meanv(const float* a, int64_t n) {
    return n > 0 ? float(sumT(a, n) / double(n)) : std::numeric_limits<float>::quiet_NaN();
}
float sve(const float* a, int64_t n) { return float(sumT(a, n)); }
float rmsqv(const float* a, int64_t n) {
    return n > 0 ? float(std::sqrt(sumSquaresT(a, n) / double(n))) : std::numeric_limits<float>::quiet_NaN();
}
void normalize(const float* a, float* c, int64_t n, float* mean, float* sd) { normalizeT(a, c, n, mean, sd); }

double maxvD(const double* a, int64_t n) { return maxvT(a, n, nullptr); }
double minvD(const double* a, int64_t n) { return minvT(a, n, nullptr); }
double maxmgvD(const double* a, int64_t n) { return maxmgvT(a, n); }
double minmgvD(const double* a, int64_t n) { return minmgvT(a, n); }
double maxviD(const double* a, int64_t n, int64_t* index) { return maxvT(a, n, index); }
double minviD(const double* a, int64_t n, int64_t* index) { return minvT(a, n, index); }
double meanvD(const double* a, int64_t n) {
    return n > 0 ? sumT(a, n) / double(n) : std::numeric_limits<double>::quiet_NaN();
}
double sveD(const double* a, int64_t n) { return sumT(a, n); }
double rmsqvD(const double* a, int64_t n) {
    return n > 0 ? std::sqrt(sumSquaresT(a, n) / double(n)) : std::numeric_limits<double>::quiet_NaN();
}
void normalizeD(const double* a, double* c, int64_t n, double* mean, double* sd) { normalizeT(a, c, n, mean, sd); }

// ---------------------------------------------------------------------------
// Sorts. NaN breaks the strict ordering std::sort needs, so NaNs are moved
// to the end first and the rest is sorted.

namespace {

template <class T>
void vsortT(T* c, int64_t n, int order) {
    if (n <= 1) return;
    T* end = std::stable_partition(c, c + n, [](T v) { return !std::isnan(v); });
    if (order == -1)
        std::sort(c, end, [](T x, T y) { return x > y; });
    else
        std::sort(c, end);
}

template <class T>
void vsortiT(const T* values, int64_t* index, int64_t n, int order) {
    if (n <= 1) return;
    int64_t* end = std::stable_partition(index, index + n, [values](int64_t i) { return !std::isnan(values[i]); });
    if (order == -1)
        std::stable_sort(index, end, [values](int64_t i, int64_t j) { return values[i] > values[j]; });
    else
        std::stable_sort(index, end, [values](int64_t i, int64_t j) { return values[i] < values[j]; });
}

}  // namespace

void vsort(float* c, int64_t n, int order) { vsortT(c, n, order); }
void vsorti(const float* values, int64_t* index, int64_t n, int order) { vsortiT(values, index, n, order); }
void vsortD(double* c, int64_t n, int order) { vsortT(c, n, order); }
void vsortiD(const double* values, int64_t* index, int64_t n, int order) { vsortiT(values, index, n, order); }

// ---------------------------------------------------------------------------
// Decibels.

namespace {

template <class T>
void vdbconT(const T* a, T ref, T* c, int64_t n, int flag) {
    const double factor = flag == 1 ? 20.0 : 10.0;
    for (int64_t i = 0; i < n; ++i) c[i] = T(factor * std::log10(double(a[i]) / double(ref)));
}

}  // namespace

void vdbcon(const float* a, float ref, float* c, int64_t n, int flag) { vdbconT(a, ref, c, n, flag); }
void vdbconD(const double* a, double ref, double* c, int64_t n, int flag) { vdbconT(a, ref, c, n, flag); }

}  // namespace orvo
