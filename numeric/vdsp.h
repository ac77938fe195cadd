// Vector-DSP layer: DFTs on FFTW, biquad cascades, and the element-wise,
// fill, window, reduction, sort and decibel routines the kernels share.
//
// Conventions for every routine here:
// - Lengths are element counts (int64_t); a count of 0 or less does nothing
//   (reductions then return the value documented with them).
// - Arrays are contiguous unless a stride is named. Output may alias an input
//   of the same length (in place) unless a routine says otherwise.
// - Float routines have a double twin with the suffix D and the same shape.
// - Nothing here prints or throws, and every routine may run concurrently
//   with any other on disjoint outputs. The only state kept between calls is
//   the DFT layer's plans and per-thread scratch, which no result depends on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvo {

// ---------------------------------------------------------------------------
// Split-complex arrays: real and imaginary parts in two separate arrays.

struct SplitComplex {
    float* realp;
    float* imagp;
};

struct SplitComplexD {
    double* realp;
    double* imagp;
};

// Interleaved complex (re, im, re, im, ...; n pairs) to split and back. For
// N real samples treated as N/2 pairs this is the real-DFT packing: even
// samples go to realp, odd samples to imagp.
void ctoz(const float* interleaved, SplitComplex z, int64_t n);
void ztoc(SplitComplex z, float* interleaved, int64_t n);
void ctozD(const double* interleaved, SplitComplexD z, int64_t n);
void ztocD(SplitComplexD z, double* interleaved, int64_t n);

// ---------------------------------------------------------------------------
// DFT setups.
//
// A setup fixes a length and a direction (kDFTForward or kDFTInverse). Only
// compatible lengths are accepted, N = f * 2^n with f in {1, 3, 5, 15} and
// n >= 4 (isCompatibleDFTsize); any other length, or no memory, returns
// nullptr, which callers report as failure.
//
// Real DFT of length N (dftSetupCreateReal): input and output are split
// arrays of N/2 values each.
//   forward: input = N real samples packed as by ctoz (x[2m] in realp[m],
//            x[2m+1] in imagp[m]). Output, with X[k] = sum x[n] e^(-2 pi i k n / N):
//              realp[0] = 2 X[0] (DC), imagp[0] = 2 X[N/2] (Nyquist),
//              realp[k] + i imagp[k] = 2 X[k] for 1 <= k < N/2.
//   inverse: reads that packing as the half of a Hermitian spectrum Y
//            (Y[0] = realp[0], Y[N/2] = imagp[0], Y[N-k] = conj Y[k]) and
//            returns the unscaled y[n] = sum_k Y[k] e^(+2 pi i k n / N),
//            packed as by ctoz. Forward then inverse multiplies by 2N.
// Complex DFT of length N (dftSetupCreateComplex): split arrays of N values.
//   forward X[k] = sum x[n] e^(-2 pi i k n / N); inverse the same with +i,
//   unscaled: forward then inverse multiplies by N.
//
// Setups are made and destroyed within one call of a kernel. A setup may be
// shared read-only by the iterations of a parallel loop: dftExecute is safe
// to call concurrently on one setup with different arrays. Creating and
// destroying setups is also safe from any thread (serialised inside). Making
// a setup costs about one to three transforms of its length (FFTW planning),
// except while another setup of the same precision, kind, length and
// direction was made before: plans are kept after their last setup (up to
// 32 unused ones per precision, the least recently used dropped first), so a
// later setup of that transform costs next to nothing. Each thread keeps the
// scratch of its last execution (about 2N values) for the next. Arrays need
// no particular alignment; in place (output == input) is allowed.
//
// Measured plans: dftTune measures the transforms of the given lengths (real
// in both precisions, complex in single, both directions) and stores FFTW's
// wisdom in dftWisdomFolder(): ORVO_DFT_WISDOM, else $XDG_CACHE_HOME/orvo,
// else ~/.cache/orvo (ORVO_DFT_WISDOM=off: none). The stored wisdom is read
// at the first setup of each precision; a setup whose transform it holds
// runs the measured plan (20-40 % faster from about 2^18 points up), any
// other the estimated one.

constexpr int kDFTForward = 1;
constexpr int kDFTInverse = -1;

struct DFTSetup;   // single precision
struct DFTSetupD;  // double precision

DFTSetup* dftSetupCreateReal(int64_t n, int direction);
DFTSetup* dftSetupCreateComplex(int64_t n, int direction);
// Returns 0, or 1 (nothing written) for a null setup or when the transform's
// scratch cannot be allocated.
int dftExecute(const DFTSetup* setup, const float* inRe, const float* inIm, float* outRe, float* outIm);
void dftSetupDestroy(DFTSetup* setup);  // nullptr is ignored
// A real setup's transform in FFTW's own layout, sparing the copies to and
// from split arrays. Forward: in = N samples in natural order, out = the N/2 + 1
// bins X[0 .. N/2] interleaved (re, im), unscaled and not doubled. Inverse: in
// = such N/2 + 1 bins of a Hermitian half spectrum (its contents are
// destroyed), out = the N unscaled samples y[n] = sum_k Y[k] e^(+2 pi i k n / N).
// in holds N + 2 floats either way; out may be in. Arrays from dftAllocate run
// the transform directly, any others through the thread's scratch. Returns 0,
// or 1 for a null or complex setup or without memory.
int dftExecuteRealInterleaved(const DFTSetup* setup, float* in, float* out);
// Floats aligned as the transforms want them (free with dftFree); nullptr
// without memory.
float* dftAllocate(int64_t count);
void dftFree(float* p);
// The length N a setup was made for (0 for nullptr).
int64_t dftSetupLength(const DFTSetup* setup);

DFTSetupD* dftSetupCreateRealD(int64_t n, int direction);
DFTSetupD* dftSetupCreateComplexD(int64_t n, int direction);
int dftExecuteD(const DFTSetupD* setup, const double* inRe, const double* inIm, double* outRe, double* outIm);
void dftSetupDestroyD(DFTSetupD* setup);
int64_t dftSetupLengthD(const DFTSetupD* setup);

// Measures plans for lengths[0 .. count) (incompatible lengths are skipped),
// each for at most secondsPerPlan (0: no limit), and stores the wisdom.
// Returns 0, or 1 when there is no wisdom folder or it cannot be written.
int dftTune(const int64_t* lengths, int64_t count, double secondsPerPlan);
std::string dftWisdomFolder();
// Plans held by the registry, in use or kept: of both precisions, or of
// single precision only.
int64_t dftKeptPlans();
int64_t dftKeptPlans(bool bothPrecisions);

// Owning handles for code that prefers scope-bound release.
struct DFTSetupDeleter {
    void operator()(DFTSetup* s) const { dftSetupDestroy(s); }
    void operator()(DFTSetupD* s) const { dftSetupDestroyD(s); }
};
using DFTSetupPtr = std::unique_ptr<DFTSetup, DFTSetupDeleter>;
using DFTSetupDPtr = std::unique_ptr<DFTSetupD, DFTSetupDeleter>;

// ---------------------------------------------------------------------------
// Biquad cascades.
//
// coefs: 5 doubles per section in cascade order, (b0, b1, b2, a1, a2), a0 = 1:
//   y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// delay: 2*sections + 2 floats, cleared by the caller before the first call
// and carried between calls (direct form I):
//   delay[0], delay[1]           cascade input x[n-1], x[n-2]
//   delay[2+2s], delay[3+2s]     output of section s: y_s[n-1], y_s[n-2]
// Each section sums in double and rounds its output to float, so the stored
// state is exactly the running state: filtering a signal in pieces with the
// carried delay gives bit for bit the output of filtering it whole.

struct BiquadSetup;

// Copies the 5*sections coefficients; nullptr when sections < 1, coefs is
// null or there is no memory.
BiquadSetup* biquadSetupCreate(const double* coefs, int64_t sections);
void biquadSetupDestroy(BiquadSetup* setup);  // nullptr is ignored
int64_t biquadSetupSections(const BiquadSetup* setup);  // 0 for nullptr
// Filters n samples of x into y (y == x allowed), updating delay. A null
// setup leaves y and delay untouched.
void biquad(const BiquadSetup* setup, float* delay, const float* x, float* y, int64_t n);
// Double signal and double delay (2*sections + 2 doubles, same layout).
void biquadD(const BiquadSetup* setup, double* delay, const double* x, double* y, int64_t n);

// ---------------------------------------------------------------------------
// Element-wise. Operand order follows the platform library: in vsub and vdiv
// the first operand is the one subtracted / divided by.

void vadd(const float* a, const float* b, float* c, int64_t n);     // c = a + b
void vsub(const float* a, const float* b, float* c, int64_t n);     // c = b - a
void vmul(const float* a, const float* b, float* c, int64_t n);     // c = a * b
void vdiv(const float* a, const float* b, float* c, int64_t n);     // c = b / a
void vsadd(const float* a, float s, float* c, int64_t n);           // c = a + s
void vsmul(const float* a, float s, float* c, int64_t n);           // c = a * s
void vsdiv(const float* a, float s, float* c, int64_t n);           // c = a / s
void vsmsma(const float* a, float b, const float* c, float d, float* out, int64_t n);  // out = a*b + c*d
void vneg(const float* a, float* c, int64_t n);                     // c = -a
void vabs(const float* a, float* c, int64_t n);                     // c = |a|
void vsq(const float* a, float* c, int64_t n);                      // c = a^2
void vdist(const float* a, const float* b, float* c, int64_t n);    // c = sqrt(a^2 + b^2)
void vclip(const float* a, float lo, float hi, float* c, int64_t n);  // c = min(max(a, lo), hi)
void vthres(const float* a, float threshold, float* c, int64_t n);  // values below threshold become it
// Sliding-window sum: c[i] = a[i] + ... + a[i + window - 1], i < n; a holds
// n + window - 1 values. c must not overlap a.
void vswsum(const float* a, float* c, int64_t n, int64_t window);

void vaddD(const double* a, const double* b, double* c, int64_t n);
void vsubD(const double* a, const double* b, double* c, int64_t n);
void vmulD(const double* a, const double* b, double* c, int64_t n);
void vdivD(const double* a, const double* b, double* c, int64_t n);
void vsaddD(const double* a, double s, double* c, int64_t n);
void vsmulD(const double* a, double s, double* c, int64_t n);
void vsdivD(const double* a, double s, double* c, int64_t n);
void vsmsmaD(const double* a, double b, const double* c, double d, double* out, int64_t n);
void vnegD(const double* a, double* c, int64_t n);
void vabsD(const double* a, double* c, int64_t n);
void vsqD(const double* a, double* c, int64_t n);
void vdistD(const double* a, const double* b, double* c, int64_t n);
void vclipD(const double* a, double lo, double hi, double* c, int64_t n);
void vthresD(const double* a, double threshold, double* c, int64_t n);
void vswsumD(const double* a, double* c, int64_t n, int64_t window);

// Complex element-wise on split arrays of n values.
// zvmul: c = a * b; conjugate = -1 uses conj(a) * b (any other value: a * b).
void zvmul(SplitComplex a, SplitComplex b, SplitComplex c, int64_t n, int conjugate);
void zvabs(SplitComplex a, float* c, int64_t n);   // |a|
void zvphas(SplitComplex a, float* c, int64_t n);  // atan2(imag, real), radians
void zvmulD(SplitComplexD a, SplitComplexD b, SplitComplexD c, int64_t n, int conjugate);
void zvabsD(SplitComplexD a, double* c, int64_t n);
void zvphasD(SplitComplexD a, double* c, int64_t n);

// Interleaved pairs (n pairs, 2n floats): polar turns (re, im) into
// (magnitude, phase in radians), rect turns (magnitude, phase) into (re, im).
void polar(const float* rect, float* polarOut, int64_t n);
void rect(const float* polarIn, float* rectOut, int64_t n);
void polarD(const double* rect, double* polarOut, int64_t n);
void rectD(const double* polarIn, double* rectOut, int64_t n);

// ---------------------------------------------------------------------------
// Fill and generate.

void vclr(float* c, int64_t n);
void vfill(float value, float* c, int64_t n);
void vramp(float a, float b, float* c, int64_t n);  // c[i] = a + i*b (i in double)
// Piecewise linear: m break points (positions[j], values[j]), positions
// ascending in output-index units. c[i] = values[0] for i <= positions[0],
// values[m-1] for i >= positions[m-1], linear between neighbours otherwise.
void vgenp(const float* values, const float* positions, int64_t m, float* c, int64_t n);
// Quadratic interpolation of a (m >= 3 values) at the control positions p[i]:
// centre j = trunc(p[i]) held in 1 .. m-2, d = p[i] - j,
//   c[i] = 0.5 * ((d^2 - d) a[j-1] + 2 (1 - d^2) a[j] + (d^2 + d) a[j+1]).
// Does nothing when m < 3.
void vqint(const float* a, const float* p, float* c, int64_t n, int64_t m);
void vrvrs(float* c, int64_t n);  // reverse in place
// Strided block copy: for run r < runs and k < runLength,
// c[r*strideC + k] = a[r*strideA + k]. The caller keeps all indices in bounds.
void mmov(const float* a, float* c, int64_t runLength, int64_t runs, int64_t strideA, int64_t strideC);

void vclrD(double* c, int64_t n);
void vfillD(double value, double* c, int64_t n);
void vrampD(double a, double b, double* c, int64_t n);
void vgenpD(const double* values, const double* positions, int64_t m, double* c, int64_t n);
void vqintD(const double* a, const double* p, double* c, int64_t n, int64_t m);
void vrvrsD(double* c, int64_t n);
void mmovD(const double* a, double* c, int64_t runLength, int64_t runs, int64_t strideA, int64_t strideC);

// Hann window, w[i] = 0.5 (1 - cos(2 pi i / n)), i = 0 .. n-1, with flags:
//   kHannNorm (2)  scale the window to a mean square of 1
//   kHannHalf (1)  write only the first half, (n + 1) / 2 values
// Flags combine (3: the first half of the normalised window).
constexpr int kHannDenorm = 0;
constexpr int kHannHalf = 1;
constexpr int kHannNorm = 2;
void hannWindow(float* w, int64_t n, int flags);
void hannWindowD(double* w, int64_t n, int flags);

// ---------------------------------------------------------------------------
// Reductions. Sums run in double for float input. NaN: ignored by the
// extreme-value routines (max/min of the other values; the empty-set value
// when all are NaN), propagated by the sums. Empty input (n <= 0): maxv -inf,
// minv +inf, maxmgv 0, minmgv +inf, index routines index -1, sve 0, meanv and
// rmsqv NaN.

float maxv(const float* a, int64_t n);
float minv(const float* a, int64_t n);
float maxmgv(const float* a, int64_t n);  // max |a|
float minmgv(const float* a, int64_t n);  // min |a|
float maxvi(const float* a, int64_t n, int64_t* index);  // value and first index of the maximum
float minvi(const float* a, int64_t n, int64_t* index);
float meanv(const float* a, int64_t n);
float sve(const float* a, int64_t n);    // sum
float rmsqv(const float* a, int64_t n);  // sqrt(sum a^2 / n)
// Mean and population standard deviation (divisor n). When c is not null it
// receives (a - mean) / sd (c == a allowed; not finite when sd is 0). mean
// or sd may be null.
void normalize(const float* a, float* c, int64_t n, float* mean, float* sd);

double maxvD(const double* a, int64_t n);
double minvD(const double* a, int64_t n);
double maxmgvD(const double* a, int64_t n);
double minmgvD(const double* a, int64_t n);
double maxviD(const double* a, int64_t n, int64_t* index);
double minviD(const double* a, int64_t n, int64_t* index);
double meanvD(const double* a, int64_t n);
double sveD(const double* a, int64_t n);
double rmsqvD(const double* a, int64_t n);
void normalizeD(const double* a, double* c, int64_t n, double* mean, double* sd);

// ---------------------------------------------------------------------------
// Sorts. order +1 ascending, -1 descending (any other value: ascending).
// NaN values go to the end in either order.

void vsort(float* c, int64_t n, int order);
// Index sort: index holds n indices into values (usually 0 .. n-1); they are
// reordered so that values[index[0]], values[index[1]], ... follow the order.
// Equal values keep their relative order.
void vsorti(const float* values, int64_t* index, int64_t n, int order);
void vsortD(double* c, int64_t n, int order);
void vsortiD(const double* values, int64_t* index, int64_t n, int order);

// ---------------------------------------------------------------------------
// Decibels re reference: flag 0 gives 10 log10(a / ref) (power ratios),
// flag 1 gives 20 log10(a / ref) (amplitude ratios).

void vdbcon(const float* a, float ref, float* c, int64_t n, int flag);
void vdbconD(const double* a, double ref, double* c, int64_t n, int flag);

}  // namespace orvo
