// The vector-DSP layer against independent references: direct O(N^2) DFT
// sums, numpy's FFT, scipy's sosfilt and window functions, and hand values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "numeric/parallel.h"
#include "numeric/vdsp.h"
#include "tests/support/reference.h"

using namespace orvo;
using orvo::test::pyList;
using orvo::test::python;
using orvo::test::pythonValues;

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The seed is fixed, so a call with the same n and seed gives the same samples again. Some tests
// rely on this to build an input twice, once for a serial run and once for a parallel one.
std::vector<float> randomFloats(int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = dist(gen);
    return v;
}

// Widening a float to a double is exact, so a float64 reference works on precisely the samples
// that the single-precision code saw.
std::vector<double> toDouble(const std::vector<float>& v) { return {v.begin(), v.end()}; }

// e^(sign 2 pi i k n / N) with the exponent reduced mod N first, so the
// reference itself carries no large-argument rounding.
cd twiddle(int64_t k, int64_t n, int64_t N, int sign) {
    // The product k * n is formed in 64 bits before the reduction. With N = 16, k = 5 and n = 7 it
    // is 35, which reduces to 3, so the angle is 3/16 of a turn.
    const double a = sign * 2.0 * kPi * double((k * n) % N) / double(N);
    return {std::cos(a), std::sin(a)};
}

// Sign -1 gives the forward sum and +1 the inverse one, with no scaling in either direction. The
// cost grows with N squared, so the tests use it for lengths up to 256 and turn to numpy or a pure
// tone for larger ones.
std::vector<cd> directDFT(const std::vector<cd>& x, int sign) {
    const int64_t N = int64_t(x.size());
    std::vector<cd> X(static_cast<size_t>(N));
    for (int64_t k = 0; k < N; ++k) {
        cd s = 0;
        for (int64_t n = 0; n < N; ++n) s += x[size_t(n)] * twiddle(k, n, N, sign);
        X[size_t(k)] = s;
    }
    return X;
}

// Gives the peak magnitude, 0 for an empty vector. Tests multiply their tolerance by it, so that
// the allowed error follows the size of the reference.
double maxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Runs `expr` in numpy on the float32 samples x (as float64 array `x`) and
// returns the float64 array it evaluates to; complex results are passed as
// `.view(np.float64)` (interleaved re, im). Data travels through binary files.
std::vector<double> numpy(const std::vector<float>& x, const std::string& expr) {
    // The samples go out as raw bytes rather than decimal text, so numpy reads back exactly the
    // same float32 values.
    std::string bytes(reinterpret_cast<const char*>(x.data()), x.size() * sizeof(float));
    const std::string in = orvo::test::tempFile("x.f32", bytes);
    const std::string out = in + ".out";
    python("import numpy as np\nx = np.fromfile('" + in + "', dtype=np.float32).astype(np.float64)\n" +
           "np.ascontiguousarray(" + expr + ", dtype=np.float64).tofile('" + out + "')\n");
    std::ifstream f(out, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A missing or empty output file gives an empty vector here rather than an error. Callers
    // therefore compare the size with the expected count before they index into the result.
    std::vector<double> r(data.size() / sizeof(double));
    std::memcpy(r.data(), data.data(), r.size() * sizeof(double));
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return r;
}

// Forward real DFT of x through the layer; returns the packed split output.
void forwardReal(const std::vector<float>& x, std::vector<float>& re, std::vector<float>& im) {
    // A real signal of N samples is handled as N/2 complex pairs: ctoz puts sample 2m in re[m] and
    // sample 2m + 1 in im[m]. N must be even.
    const int64_t half = int64_t(x.size()) / 2;
    re.assign(static_cast<size_t>(half), 0);
    im.assign(static_cast<size_t>(half), 0);
    ctoz(x.data(), SplitComplex{re.data(), im.data()}, half);
    DFTSetupPtr s(dftSetupCreateReal(int64_t(x.size()), kDFTForward));
    ASSERT_TRUE(s);
    // The transform runs in place, with the same two arrays as input and output. The ASSERT macros
    // need a function returning void, which is why the spectrum comes back through the reference
    // parameters.
    ASSERT_EQ(dftExecute(s.get(), re.data(), im.data(), re.data(), im.data()), 0);
}

// Each length is f times 16, and short enough for the direct sums to stay cheap.
const int64_t kSmallSizes[] = {16, 48, 80, 240};  // f = 1, 3, 5, 15

}  // namespace

// ---------------------------------------------------------------------------
// DFTs

TEST(RealDFT, ForwardPacksTwiceTheSpectrumWithNyquistInElementZero) {
    for (int64_t N : kSmallSizes) {
        SCOPED_TRACE(N);
        const auto x = randomFloats(N, unsigned(N));
        std::vector<float> re, im;
        forwardReal(x, re, im);
        std::vector<cd> xc(x.begin(), x.end());
        const auto X = directDFT(xc, -1);
        // The bins of a DFT of unit-variance noise grow like sqrt(N), and so does the tolerance.
        // It is 3.2e-5 for N = 16 and about 1.2e-4 for N = 240.
        const double tol = 2e-6 * std::sqrt(double(N)) * 4;
        // Bins 0 and N/2 of a real signal have no imaginary part, so both fit in element 0: bin 0
        // in re[0] and bin N/2 in im[0]. They are checked apart because the loop below reads re
        // and im as two halves of one bin.
        EXPECT_NEAR(re[0], 2 * X[0].real(), tol);
        EXPECT_NEAR(im[0], 2 * X[size_t(N / 2)].real(), tol);
        for (int64_t k = 1; k < N / 2; ++k) {
            EXPECT_NEAR(re[size_t(k)], 2 * X[size_t(k)].real(), tol) << k;
            EXPECT_NEAR(im[size_t(k)], 2 * X[size_t(k)].imag(), tol) << k;
        }
    }
}

TEST(RealDFT, InverseIsTheUnscaledSumOverTheHermitianSpectrum) {
    for (int64_t N : kSmallSizes) {
        SCOPED_TRACE(N);
        const int64_t half = N / 2;
        // Any random values form a valid packed half spectrum, because element 0 holds two
        // independent real numbers and the other elements are ordinary complex bins.
        auto re = randomFloats(half, 7), im = randomFloats(half, 8);
        // Full spectrum: Y[0] = re[0], Y[N/2] = im[0], Y[N-k] = conj Y[k].
        std::vector<cd> Y(static_cast<size_t>(N));
        Y[0] = re[0];
        Y[size_t(half)] = im[0];
        // For N = 16 the loop fills bins 1 to 7 and mirrors them into 15 down to 9. Bins 0 and 8
        // were set above, so the spectrum is complete.
        for (int64_t k = 1; k < half; ++k) {
            Y[size_t(k)] = cd(re[size_t(k)], im[size_t(k)]);
            Y[size_t(N - k)] = std::conj(Y[size_t(k)]);
        }
        // The Hermitian symmetry makes this sum real up to rounding, so the checks below compare
        // just its real part.
        const auto y = directDFT(Y, +1);
        DFTSetupPtr s(dftSetupCreateReal(N, kDFTInverse));
        ASSERT_TRUE(s);
        std::vector<float> outRe(static_cast<size_t>(half)), outIm(static_cast<size_t>(half));
        ASSERT_EQ(dftExecute(s.get(), re.data(), im.data(), outRe.data(), outIm.data()), 0);
        const double tol = 1e-5 * std::sqrt(double(N));
        for (int64_t m = 0; m < half; ++m) {
            // The inverse returns time samples in the split form that ctoz produces, even-numbered
            // ones in the real array and odd-numbered ones in the imaginary array.
            EXPECT_NEAR(outRe[size_t(m)], y[size_t(2 * m)].real(), tol) << m;
            EXPECT_NEAR(outIm[size_t(m)], y[size_t(2 * m + 1)].real(), tol) << m;
        }
    }
}

TEST(RealDFT, ForwardThenInverseMultipliesByTwoN) {
    const int64_t N = 960;
    const auto x = randomFloats(N, 3);
    std::vector<float> re, im;
    forwardReal(x, re, im);
    DFTSetupPtr inv(dftSetupCreateReal(N, kDFTInverse));
    ASSERT_TRUE(inv);
    // The inverse takes the packed output of the forward transform as it stands, with no repacking
    // or halving in between.
    ASSERT_EQ(dftExecute(inv.get(), re.data(), im.data(), re.data(), im.data()), 0);
    std::vector<float> back(static_cast<size_t>(N));
    ztoc(SplitComplex{re.data(), im.data()}, back.data(), N / 2);
    // The forward pass contributes a factor of 2 and the unscaled inverse a factor of N, so for N
    // = 960 the samples come back 1920 times too large and are divided by that.
    for (int64_t n = 0; n < N; ++n) EXPECT_NEAR(back[size_t(n)] / (2.0 * N), x[size_t(n)], 2e-6) << n;
}

// FFTW's own layout gives the split layout's values bit for bit (halved in
// the forward direction), on aligned or unaligned arrays, in place or not,
// for a length planned out of place and one planned in place (above 2^20).
TEST(RealDFT, InterleavedLayoutEqualsTheSplitOneOnAnyArrays) {
    // 240 lies below the 2^20 limit and 2^21 above it, so both ways of planning are exercised.
    for (int64_t N : {int64_t(240), int64_t(1) << 21}) {
        SCOPED_TRACE(N);
        const int64_t half = N / 2;
        const auto x = randomFloats(N, 9);
        std::vector<float> re, im;
        forwardReal(x, re, im);
        DFTSetupPtr fwd(dftSetupCreateReal(N, kDFTForward)), inv(dftSetupCreateReal(N, kDFTInverse));
        ASSERT_TRUE(fwd && inv);
        // The interleaved spectrum holds N/2 + 1 complex bins, that is N + 2 floats. The third
        // extra float leaves room for the layout that starts one element into the buffer.
        float* a = dftAllocate(N + 3);
        float* b = dftAllocate(N + 3);
        ASSERT_TRUE(a && b);
        // Aligned and apart, unaligned, and in place.
        const std::pair<float*, float*> layouts[] = {{a, b}, {a + 1, b + 1}, {a, a}};
        for (auto [in, out] : layouts) {
            // The input is copied afresh for each layout, since the previous pass has overwritten
            // the buffers with its spectrum and its inverse.
            std::copy(x.begin(), x.end(), in);
            ASSERT_EQ(dftExecuteRealInterleaved(fwd.get(), in, out), 0);
            // Bin 0 has its own imaginary slot in this layout, and it must be exactly zero.
            ASSERT_EQ(out[1], 0.0f);
            // Doubling a float is exact, so the factor of 2 between the two layouts still allows a
            // test for equality. The bin at N/2 sits at out[N], past the last regular pair, where
            // the split layout has it in im[0].
            ASSERT_EQ(2 * out[0], re[0]);
            ASSERT_EQ(2 * out[N], im[0]);
            for (int64_t k = 1; k < half; ++k) {
                ASSERT_EQ(2 * out[2 * k], re[size_t(k)]) << k;
                ASSERT_EQ(2 * out[2 * k + 1], im[size_t(k)]) << k;
            }
            // Back: the split inverse of the same half spectrum.
            std::vector<float> sre(re.size()), sim(im.size());
            // This copies the spectrum before the interleaved inverse runs, which in the in-place
            // layout writes over it. The loop first puts out[1], a zero, into sim[0]; the next
            // line replaces it with the bin at N/2, so the order matters.
            for (int64_t k = 0; k < half; ++k) sre[size_t(k)] = out[2 * k], sim[size_t(k)] = out[2 * k + 1];
            sim[0] = out[N];
            std::vector<float> yre(static_cast<size_t>(half)), yim(static_cast<size_t>(half));
            ASSERT_EQ(dftExecute(inv.get(), sre.data(), sim.data(), yre.data(), yim.data()), 0);
            // The roles of the buffers are swapped: the spectrum in out is the input and the time
            // samples go to in.
            ASSERT_EQ(dftExecuteRealInterleaved(inv.get(), out, in), 0);
            for (int64_t m = 0; m < half; ++m) {
                // The interleaved inverse has no factor of its own: fed the same spectrum values,
                // it equals the split inverse exactly. Its output is in plain time order, so
                // in[2m] pairs with yre[m] and in[2m + 1] with yim[m].
                ASSERT_EQ(in[2 * m], yre[size_t(m)]) << m;
                ASSERT_EQ(in[2 * m + 1], yim[size_t(m)]) << m;
            }
        }
        // A null setup is reported through the return code and does not crash.
        EXPECT_NE(dftExecuteRealInterleaved(nullptr, a, b), 0);
        // Memory from dftAllocate goes back through dftFree, with the original pointers and not
        // the shifted ones used as a layout.
        dftFree(a);
        dftFree(b);
    }
}

TEST(ComplexDFT, ForwardAndInverseMatchDirectSums) {
    for (int64_t N : kSmallSizes) {
        for (int dir : {kDFTForward, kDFTInverse}) {
            SCOPED_TRACE(testing::Message() << N << " dir " << dir);
            auto re = randomFloats(N, 11), im = randomFloats(N, 12);
            std::vector<cd> x(static_cast<size_t>(N));
            // The input is saved as complex doubles first, because the transform below overwrites
            // re and im with its result.
            for (int64_t n = 0; n < N; ++n) x[size_t(n)] = cd(re[size_t(n)], im[size_t(n)]);
            // The direction picks the sign of the exponent. Neither direction scales its result,
            // so the direct sum is compared without a factor, unlike the forward real transform
            // with its factor of 2.
            const auto X = directDFT(x, dir == kDFTForward ? -1 : +1);
            DFTSetupPtr s(dftSetupCreateComplex(N, dir));
            ASSERT_TRUE(s);
            ASSERT_EQ(dftExecute(s.get(), re.data(), im.data(), re.data(), im.data()), 0);
            const double tol = 1e-5 * std::sqrt(double(N));
            for (int64_t k = 0; k < N; ++k) {
                EXPECT_NEAR(re[size_t(k)], X[size_t(k)].real(), tol);
                EXPECT_NEAR(im[size_t(k)], X[size_t(k)].imag(), tol);
            }
        }
    }
}

TEST(RealDFT, LargeSizesMatchNumpyToSinglePrecision) {
    // Up to 2^20 points and above it the layer uses different FFTW layouts.
    for (int64_t N : {int64_t(61440), int64_t(65536), int64_t(491520), int64_t(15) << 17}) {
        SCOPED_TRACE(N);
        const auto x = randomFloats(N, 5);
        std::vector<float> re, im;
        forwardReal(x, re, im);
        const auto X = numpy(x, "np.fft.rfft(x).view(np.float64)");  // N/2 + 1 bins
        // Here rfft returns N/2 + 1 complex bins, seen as N + 2 doubles. The check also catches a
        // Python run that left no output.
        ASSERT_EQ(int64_t(X.size()), N + 2);
        const double scale = maxAbs(X);
        double err2 = 0, ref2 = 0, worst = 0;
        // Collects the squared error, the squared reference and the largest single deviation in
        // one pass over the packed spectrum.
        auto acc = [&](double ours, double ref) {
            err2 += (ours - ref) * (ours - ref);
            ref2 += ref * ref;
            worst = std::max(worst, std::fabs(ours - ref));
        };
        // The factor 0.5 undoes the doubling of the forward transform. Bin N/2 starts at position
        // 2 * (N/2) = N of the interleaved reference, which is why im[0] is compared with X[N].
        acc(re[0] * 0.5, X[0]);
        acc(im[0] * 0.5, X[size_t(N)]);
        for (int64_t k = 1; k < N / 2; ++k) {
            acc(re[size_t(k)] * 0.5, X[size_t(2 * k)]);
            acc(im[size_t(k)] * 0.5, X[size_t(2 * k + 1)]);
        }
        // Two limits work together: the root-mean-square error relative to the signal bounds the
        // overall precision, and the worst value relative to the peak catches a single wrong bin
        // that the average would hide.
        EXPECT_LT(std::sqrt(err2 / ref2), 2e-6);
        EXPECT_LT(worst, 2e-5 * scale);
    }
}

TEST(ComplexDFT, LargeSizeMatchesNumpy) {
    const int64_t N = 3 << 16;
    // The array holds N complex points as 2N floats. The layer gets them split by ctoz, and numpy
    // rebuilds the same points from the even and odd positions.
    const auto inter = randomFloats(2 * N, 9);  // interleaved re, im
    std::vector<float> re(static_cast<size_t>(N)), im(static_cast<size_t>(N));
    ctoz(inter.data(), SplitComplex{re.data(), im.data()}, N);
    DFTSetupPtr s(dftSetupCreateComplex(N, kDFTForward));
    ASSERT_TRUE(s);
    ASSERT_EQ(dftExecute(s.get(), re.data(), im.data(), re.data(), im.data()), 0);
    const auto X = numpy(inter, "np.fft.fft(x[0::2] + 1j * x[1::2]).view(np.float64)");
    ASSERT_EQ(int64_t(X.size()), 2 * N);
    double err2 = 0, ref2 = 0;
    for (int64_t k = 0; k < N; ++k) {
        const double dr = re[size_t(k)] - X[size_t(2 * k)], di = im[size_t(k)] - X[size_t(2 * k + 1)];
        err2 += dr * dr + di * di;
        ref2 += X[size_t(2 * k)] * X[size_t(2 * k)] + X[size_t(2 * k + 1)] * X[size_t(2 * k + 1)];
    }
    EXPECT_LT(std::sqrt(err2 / ref2), 2e-6);
}

// A tone has a known spectrum, so lengths too big for the direct sums can be checked without an
// outside program.
TEST(DFTSetup, LargeLengthsRoundTripAndPlaceATone) {
    // Above 2^20 points: a complex tone lands in one bin with weight N, and
    // both round trips return the input scaled by N (complex) and 2N (real).
    const int64_t N = int64_t(1) << 21, k0 = 12345;
    std::vector<float> re(static_cast<size_t>(N)), im(static_cast<size_t>(N));
    for (int64_t n = 0; n < N; ++n) {
        // The tone is e^(+2 pi i k0 n / N). The forward kernel cancels it at bin k0, where N ones
        // add up, while at other bins the terms sum to zero.
        const auto w = twiddle(k0, n, N, +1);
        re[size_t(n)] = float(w.real());
        im[size_t(n)] = float(w.imag());
    }
    // The transforms below run in place, so the round trip needs a copy of the input to compare
    // with.
    const std::vector<float> re0 = re, im0 = im;
    DFTSetupPtr f(dftSetupCreateComplex(N, kDFTForward)), b(dftSetupCreateComplex(N, kDFTInverse));
    ASSERT_EQ(dftExecute(f.get(), re.data(), im.data(), re.data(), im.data()), 0);
    double offPeak = 0;
    for (int64_t k = 0; k < N; ++k)
        if (k != k0) offPeak = std::max(offPeak, std::hypot(double(re[size_t(k)]), double(im[size_t(k)])));
    // The tolerance is relative to the peak N: for 2^21 points it allows an absolute error of
    // about 21.
    EXPECT_NEAR(re[size_t(k0)], double(N), 1e-5 * N);
    EXPECT_NEAR(im[size_t(k0)], 0.0, 1e-5 * N);
    EXPECT_LT(offPeak, 1e-5 * N);
    ASSERT_EQ(dftExecute(b.get(), re.data(), im.data(), re.data(), im.data()), 0);
    // The step of 997 is coprime to the power-of-two length, so the roughly 2100 samples checked
    // fall on varying positions within any power-of-two block.
    for (int64_t n = 0; n < N; n += 997) {
        ASSERT_NEAR(re[size_t(n)] / N, re0[size_t(n)], 1e-5) << n;
        ASSERT_NEAR(im[size_t(n)] / N, im0[size_t(n)], 1e-5) << n;
    }
    const auto x = randomFloats(N, 13);
    std::vector<float> zr, zi;
    forwardReal(x, zr, zi);
    DFTSetupPtr ri(dftSetupCreateReal(N, kDFTInverse));
    ASSERT_EQ(dftExecute(ri.get(), zr.data(), zi.data(), zr.data(), zi.data()), 0);
    for (int64_t m = 0; m < N / 2; ++m) {
        // For real data the forward factor of 2 and the inverse factor of N combine, so the result
        // is divided by 2N, and the even and odd samples sit in zr and zi.
        ASSERT_NEAR(zr[size_t(m)] / (2.0 * N), x[size_t(2 * m)], 2e-5) << m;
        ASSERT_NEAR(zi[size_t(m)] / (2.0 * N), x[size_t(2 * m + 1)], 2e-5) << m;
    }
}

// The accepted lengths are f * 2^n with f in 1, 3, 5, 15 and n at least 4. So 24 = 3 * 8 fails for
// its small power of two, 112 = 7 * 16 for its factor 7, and 2^26 for being too long.
TEST(DFTSetup, OnlyCompatibleLengthsAndKnownDirectionsGetASetup) {
    struct Case {
        int64_t n;
        int direction;
        bool ok;
    };
    const Case cases[] = {
        {16, kDFTForward, true},    {48, kDFTInverse, true},     {80, kDFTForward, true},
        {240, kDFTForward, true},   {1 << 20, kDFTForward, true}, {0, kDFTForward, false},
        {-16, kDFTForward, false},  {8, kDFTForward, false},     {24, kDFTForward, false},
        {100, kDFTForward, false},  {7 * 16, kDFTForward, false}, {int64_t(1) << 26, kDFTForward, false},
        {16, 0, false},             {16, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " dir " << c.direction);
        DFTSetupPtr r(dftSetupCreateReal(c.n, c.direction));
        DFTSetupPtr z(dftSetupCreateComplex(c.n, c.direction));
        DFTSetupDPtr rd(dftSetupCreateRealD(c.n, c.direction));
        // Real, complex and double-precision setups must accept exactly the same lengths and
        // directions.
        EXPECT_EQ(bool(r), c.ok);
        EXPECT_EQ(bool(z), c.ok);
        EXPECT_EQ(bool(rd), c.ok);
        // A rejected request leaves a null setup, whose length reads as 0, so callers can query it
        // without a check of their own.
        EXPECT_EQ(dftSetupLength(r.get()), c.ok ? c.n : 0);
    }
    float v[8] = {};
    // Executing without a setup returns the error code 1.
    EXPECT_EQ(dftExecute(nullptr, v, v, v, v), 1);
}

TEST(DFTSetup, AnyAlignmentAndInPlaceGiveIdenticalResults) {
    const int64_t N = 480, half = N / 2;
    const auto x = randomFloats(N, 21);
    std::vector<float> re, im;
    forwardReal(x, re, im);  // in place, vector-aligned
    DFTSetupPtr s(dftSetupCreateReal(N, kDFTForward));
    // Odd float offsets break every SIMD alignment.
    std::vector<float> buf(static_cast<size_t>(4 * half + 8));
    // With half = 240 the four arrays start at offsets 1, 242, 483 and 724. The last ends at 964,
    // inside the 968 floats of the buffer, and the one-element gaps keep them from overlapping.
    float* inRe = buf.data() + 1;
    float* inIm = inRe + half + 1;
    float* outRe = inIm + half + 1;
    float* outIm = outRe + half + 1;
    ctoz(x.data(), SplitComplex{inRe, inIm}, half);
    ASSERT_EQ(dftExecute(s.get(), inRe, inIm, outRe, outIm), 0);
    for (int64_t k = 0; k < half; ++k) {
        // Equality is exact: moving the arrays or separating input from output must not change
        // even the last bit.
        EXPECT_EQ(outRe[k], re[size_t(k)]);
        EXPECT_EQ(outIm[k], im[size_t(k)]);
    }
}

TEST(DFTSetup, SharedSetupAndPerIterationSetupsWorkInParallelLoops) {
    const int64_t sizes[] = {256, 240, 1920};
    const int iterations = 48;
    std::vector<std::vector<float>> inputs, expected;
    for (int i = 0; i < iterations; ++i) {
        inputs.push_back(randomFloats(sizes[i % 3], unsigned(100 + i)));
        std::vector<float> re, im;
        forwardReal(inputs.back(), re, im);
        // Joins the halves into one vector, real part first, to match the layout of z in the
        // parallel loop.
        re.insert(re.end(), im.begin(), im.end());
        expected.push_back(re);
    }
    // One setup for length 240 is executed by several iterations at once, so executing must not
    // change state that other callers of the setup see.
    DFTSetupPtr shared(dftSetupCreateReal(240, kDFTForward));
    std::vector<std::vector<float>> got(static_cast<size_t>(iterations));
    // The status starts at -1, so an iteration that did not run cannot pass for a successful one.
    std::vector<int> status(static_cast<size_t>(iterations), -1);
    parallelFor(iterations, [&](int64_t i) {
        const int64_t N = sizes[i % 3], half = N / 2;
        std::vector<float> z(static_cast<size_t>(N));
        ctoz(inputs[size_t(i)].data(), SplitComplex{z.data(), z.data() + half}, half);
        if (N == 240) {
            status[size_t(i)] = dftExecute(shared.get(), z.data(), z.data() + half, z.data(), z.data() + half);
        } else {
            // Creating and destroying setups inside the loop makes planning and releasing run
            // alongside transforms on other threads.
            DFTSetup* own = dftSetupCreateReal(N, kDFTForward);
            status[size_t(i)] = dftExecute(own, z.data(), z.data() + half, z.data(), z.data() + half);
            dftSetupDestroy(own);
        }
        // An iteration writes only to the slots at its own index, so the loop needs no lock. The
        // comparisons wait until the loop has finished.
        got[size_t(i)] = z;
    });
    for (int i = 0; i < iterations; ++i) {
        EXPECT_EQ(status[size_t(i)], 0);
        EXPECT_EQ(got[size_t(i)], expected[size_t(i)]) << i;
    }
}

TEST(DFTSetup, SetupsOfOneLengthAreIndependentlyReleased) {
    const int64_t N = 64;
    const auto x = randomFloats(N, 4);
    std::vector<float> re, im;
    forwardReal(x, re, im);
    DFTSetup* a = dftSetupCreateReal(N, kDFTForward);
    DFTSetup* b = dftSetupCreateReal(N, kDFTForward);
    DFTSetup* inv = dftSetupCreateReal(N, kDFTInverse);
    // The first setup is released while another one for the same length and direction is still
    // alive. The execution of b below shows that this does not take away what b needs.
    dftSetupDestroy(a);
    std::vector<float> zr(static_cast<size_t>(N / 2)), zi(static_cast<size_t>(N / 2));
    ctoz(x.data(), SplitComplex{zr.data(), zi.data()}, N / 2);
    ASSERT_EQ(dftExecute(b, zr.data(), zi.data(), zr.data(), zi.data()), 0);
    EXPECT_EQ(zr, re);
    EXPECT_EQ(zi, im);
    dftSetupDestroy(b);
    dftSetupDestroy(inv);
    // Destroying a null setup is allowed and does nothing visible.
    dftSetupDestroy(nullptr);
}

TEST(DFTSetupD, DoublePrecisionMatchesDirectSums) {
    const int64_t N = 240, half = N / 2;
    std::vector<double> x = toDouble(randomFloats(N, 31));
    std::vector<double> re(static_cast<size_t>(half)), im(static_cast<size_t>(half));
    // ctozD writes to separate arrays and leaves x untouched, so the direct sum can still be taken
    // from x after the transform.
    ctozD(x.data(), SplitComplexD{re.data(), im.data()}, half);
    DFTSetupDPtr f(dftSetupCreateRealD(N, kDFTForward));
    ASSERT_TRUE(f);
    ASSERT_EQ(dftExecuteD(f.get(), re.data(), im.data(), re.data(), im.data()), 0);
    const auto X = directDFT(std::vector<cd>(x.begin(), x.end()), -1);
    EXPECT_NEAR(re[0], 2 * X[0].real(), 1e-11);
    EXPECT_NEAR(im[0], 2 * X[size_t(half)].real(), 1e-11);
    for (int64_t k = 1; k < half; ++k) {
        EXPECT_NEAR(re[size_t(k)], 2 * X[size_t(k)].real(), 1e-11);
        EXPECT_NEAR(im[size_t(k)], 2 * X[size_t(k)].imag(), 1e-11);
    }
    std::vector<double> zr = toDouble(randomFloats(N, 32)), zi = toDouble(randomFloats(N, 33));
    std::vector<cd> z(static_cast<size_t>(N));
    for (int64_t n = 0; n < N; ++n) z[size_t(n)] = cd(zr[size_t(n)], zi[size_t(n)]);
    // Here the direct sum comes from z, a copy made before the in-place inverse overwrites zr and
    // zi.
    const auto Z = directDFT(z, +1);
    DFTSetupDPtr c(dftSetupCreateComplexD(N, kDFTInverse));
    ASSERT_EQ(dftExecuteD(c.get(), zr.data(), zi.data(), zr.data(), zi.data()), 0);
    for (int64_t k = 0; k < N; ++k) {
        EXPECT_NEAR(zr[size_t(k)], Z[size_t(k)].real(), 1e-11);
        EXPECT_NEAR(zi[size_t(k)], Z[size_t(k)].imag(), 1e-11);
    }
}

// ---------------------------------------------------------------------------
// Biquad cascades

namespace {

// A 4-section band-pass from scipy, as rows (b0, b1, b2, a1, a2) with a0 = 1,
// and scipy's sosfilt of x through it in float64.
struct SosReference {
    // Holds 20 numbers, five for each of the four sections, in the order in which the sections are
    // applied.
    std::vector<double> coefs;
    std::vector<double> y;
};

// One scipy run per program serves every biquad test.
const std::vector<float>& sosInput() {
    // The static keeps one copy of the samples for the whole program, so the filter under test and
    // scipy are given the same input.
    static const std::vector<float> x = randomFloats(3000, 41);
    return x;
}

const SosReference& scipySos() {
    // The lambda runs on the first call and its result is kept, so later calls do not start Python
    // again.
    static const SosReference ref = [] {
    const auto& x = sosInput();
    // The script divides each row by its a0 and then drops a0, which leaves five numbers per
    // section. Printing with repr gives enough digits for the float64 values to survive the trip
    // through text.
    const auto v = pythonValues(
        "import numpy as np\nfrom scipy import signal\n"
        "sos = signal.butter(4, [0.05, 0.2], btype='band', output='sos')\n"
        "x = np.array(" + pyList(toDouble(x)) + ")\n"
        "y = signal.sosfilt(sos, x)\n"
        "c = np.concatenate([np.r_[r[0:3] / r[3], r[4:6] / r[3]] for r in sos])\n"
        "print(' '.join(repr(float(t)) for t in np.concatenate([c, y])))\n");
    SosReference r;
    // With fewer than 20 numbers, as after a failed run, both vectors stay empty. The tests assert
    // their sizes before they use the coefficients.
    if (v.size() >= 20) {
        r.coefs.assign(v.begin(), v.begin() + 20);
        r.y.assign(v.begin() + 20, v.end());
    }
    return r;
    }();
    return ref;
}

}  // namespace

TEST(Biquad, CascadeMatchesScipySosfilt) {
    const auto& x = sosInput();
    const auto& ref = scipySos();
    // This has to come before the setup is created, since biquadSetupCreate reads 20 coefficients
    // through a bare pointer.
    ASSERT_EQ(ref.y.size(), x.size());
    BiquadSetup* s = biquadSetupCreate(ref.coefs.data(), 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(biquadSetupSections(s), 4);
    // The state holds two values per section plus two more: 10 for four sections, and 4 for the
    // single section used further down. Zeros mean that the filter starts from silence.
    std::vector<float> delay(10, 0.0f), y(x.size());
    biquad(s, delay.data(), x.data(), y.data(), int64_t(x.size()));
    const double scale = maxAbs(ref.y);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], ref.y[i], 2e-5 * scale) << i;

    // The same setup also serves the double version, which has its own state array and must come
    // much closer to scipy than the float one.
    std::vector<double> xd = toDouble(x), yd(x.size()), delayD(10, 0.0);
    biquadD(s, delayD.data(), xd.data(), yd.data(), int64_t(x.size()));
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(yd[i], ref.y[i], 1e-12 * scale) << i;
    biquadSetupDestroy(s);
}

TEST(Biquad, FilteringInPiecesWithTheCarriedStateEqualsFilteringWhole) {
    const auto x = randomFloats(2000, 42);
    const auto& ref = scipySos();
    ASSERT_EQ(ref.coefs.size(), 20u);
    BiquadSetup* s = biquadSetupCreate(ref.coefs.data(), 4);
    std::vector<float> whole(x.size()), pieces(x.size());
    std::vector<float> delay(10, 0.0f);
    biquad(s, delay.data(), x.data(), whole.data(), int64_t(x.size()));
    std::vector<float> carried(10, 0.0f);
    // The cuts give pieces of 1, 1, 5, 493, 1499 and 1 samples. Pieces shorter than the two-sample
    // history check that the state then keeps its older value instead of reading before the piece.
    const int64_t cuts[] = {0, 1, 2, 7, 500, 1999, 2000};
    for (size_t c = 0; c + 1 < std::size(cuts); ++c)
        biquad(s, carried.data(), x.data() + cuts[c], pieces.data() + cuts[c], cuts[c + 1] - cuts[c]);
    // The samples and the final state must match bit for bit, so a stream may be cut anywhere
    // without a trace in the output.
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(carried, delay);
    // The documented layout: cascade input history first, the last
    // section's output history (the cascade output) at the end.
    const size_t n = x.size();
    // Within each pair the newest sample comes first.
    EXPECT_EQ(delay[0], x[n - 1]);
    EXPECT_EQ(delay[1], x[n - 2]);
    EXPECT_EQ(delay[8], whole[n - 1]);
    EXPECT_EQ(delay[9], whole[n - 2]);
    // In place, from the same state, gives the same output.
    std::vector<float> inPlace = x, zero(10, 0.0f);
    // The output overwrites the input here, so the filter has to keep its own copy of the past
    // input samples it still needs.
    biquad(s, zero.data(), inPlace.data(), inPlace.data(), int64_t(n));
    EXPECT_EQ(inPlace, whole);
    biquadSetupDestroy(s);
}

TEST(Biquad, SingleSectionFollowsTheDifferenceEquation) {
    // y[n] = 0.5 x[n] + 0.25 x[n-1] - 0.5 y[n-1] for an impulse, by hand.
    const double c[5] = {0.5, 0.25, 0.0, 0.5, 0.0};
    BiquadSetup* s = biquadSetupCreate(c, 1);
    float x[5] = {1, 0, 0, 0, 0}, y[5], d[4] = {0, 0, 0, 0};
    biquad(s, d, x, y, 5);
    // The first output is 0.5 * 1 = 0.5. The second is 0.25 * 1 - 0.5 * 0.5 = 0, and from then on
    // both the input and the feedback are zero.
    const float expect[5] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(y[i], expect[i]) << i;
    // The a coefficients are subtracted in the recursion, so a1 = -0.5 adds half of the previous
    // output. The impulse then decays as 1, 0.5, 0.25 and so on.
    const double c2[5] = {1.0, 0.0, 0.0, -0.5, 0.0};  // y[n] = x[n] + 0.5 y[n-1]
    BiquadSetup* s2 = biquadSetupCreate(c2, 1);
    float d2[4] = {0, 0, 0, 0};
    biquad(s2, d2, x, y, 5);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(y[i], std::ldexp(1.0f, -i)) << i;
    biquadSetupDestroy(s);
    biquadSetupDestroy(s2);
    // Zero sections or a null coefficient pointer yield no setup at all.
    EXPECT_EQ(biquadSetupCreate(c, 0), nullptr);
    EXPECT_EQ(biquadSetupCreate(nullptr, 1), nullptr);
}

// ---------------------------------------------------------------------------
// Element-wise, fill and generate

TEST(VectorOps, OperandOrderAndHandValues) {
    const float a[4] = {1, -2, 4, 0.5f}, b[4] = {3, 5, -8, 2};
    float c[4];
    // A table row pairs an operation with its expected result, so that one loop can run functions
    // sharing a signature.
    struct Case {
        const char* name;
        void (*op)(const float*, const float*, float*, int64_t);
        float expect[4];
    };
    // Subtraction and division take the second argument as the left operand: vsub gives 3 - 1 = 2
    // and vdiv gives 3 / 1 = 3 for the first element. The distance there is sqrt(1 + 9).
    const Case cases[] = {
        {"vadd", vadd, {4, 3, -4, 2.5f}},
        {"vsub is b - a", vsub, {2, 7, -12, 1.5f}},
        {"vmul", vmul, {3, -10, -32, 1}},
        {"vdiv is b / a", vdiv, {3, -2.5f, -2, 4}},
        {"vdist", vdist, {std::sqrt(10.0f), std::sqrt(29.0f), std::sqrt(80.0f), std::sqrt(4.25f)}},
    };
    for (const auto& k : cases) {
        k.op(a, b, c, 4);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[i], k.expect[i]) << k.name << " " << i;
    }
    struct ScalarCase {
        const char* name;
        void (*op)(const float*, float, float*, int64_t);
        float expect[4];
    };
    // The scalar is 2 in each row. For vthres it acts as a floor: 1, -2 and 0.5 rise to 2, while 4
    // stays.
    const ScalarCase scalars[] = {
        {"vsadd", vsadd, {3, 0, 6, 2.5f}},
        {"vsmul", vsmul, {2, -4, 8, 1}},
        {"vsdiv", vsdiv, {0.5f, -1, 2, 0.25f}},
        {"vthres", vthres, {2, 2, 4, 2}},
    };
    for (const auto& k : scalars) {
        k.op(a, 2.0f, c, 4);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[i], k.expect[i]) << k.name << " " << i;
    }
    vsmsma(a, 2.0f, b, -1.0f, c, 4);  // a*2 + b*(-1)
    const float sm[4] = {-1, -9, 16, -1};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[i], sm[i]);
    // Clipping to the range -1 to 4 lowers 5 to 4, raises -8 to -1, and leaves 3 and 2 alone.
    vclip(b, -1.0f, 4.0f, c, 4);
    const float cl[4] = {3, 4, -1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c[i], cl[i]);
    vneg(a, c, 4);
    EXPECT_EQ(c[1], 2.0f);
    vabs(a, c, 4);
    EXPECT_EQ(c[1], 2.0f);
    vsq(a, c, 4);
    EXPECT_EQ(c[2], 16.0f);
    // In place: the output may be an input.
    float inPlace[4] = {1, 2, 3, 4};
    // The second operand is also the output. The last element becomes 4 - 0.5 = 3.5, which again
    // shows the order b - a.
    vsub(a, inPlace, inPlace, 4);
    EXPECT_FLOAT_EQ(inPlace[3], 3.5f);
}

// The inputs are chosen so that the results are exact in binary, which permits equality checks.
// For example, vsmsmaD gives -2 * 2 + 4 * 3 = 8 in element 1.
TEST(VectorOps, DoubleTwinsAgreeWithFloat) {
    const double a[3] = {1.5, -2, 8}, b[3] = {3, 4, 2};
    double c[3];
    vsubD(a, b, c, 3);
    EXPECT_EQ(c[0], 1.5);
    vdivD(a, b, c, 3);
    EXPECT_EQ(c[2], 0.25);
    vsmsmaD(a, 2, b, 3, c, 3);
    EXPECT_EQ(c[1], 8);
    vthresD(a, 0, c, 3);
    EXPECT_EQ(c[1], 0);
    vclipD(a, 0, 2, c, 3);
    EXPECT_EQ(c[2], 2);
}

TEST(VectorOps, SlidingWindowSumMatchesNumpy) {
    // A window of 25 samples needs 24 more inputs than outputs, so 1024 samples give 1000 sums.
    const auto x = randomFloats(1000 + 24, 51);
    std::vector<float> c(1000);
    vswsum(x.data(), c.data(), 1000, 25);
    // Convolving with ones in valid mode gives the plain sum under each full window. The reversal
    // of the kernel in a convolution has no effect, since the ones are symmetric.
    const auto ref = pythonValues("import numpy as np\nx = np.array(" + pyList(toDouble(x)) +
                                  ")\nprint(' '.join(repr(float(v)) for v in np.convolve(x, np.ones(25), 'valid')))\n");
    ASSERT_EQ(ref.size(), c.size());
    for (size_t i = 0; i < c.size(); ++i) ASSERT_NEAR(c[i], ref[i], 1e-5) << i;
}

TEST(ComplexOps, ProductConjugationMagnitudeAndPhase) {
    float ar[2] = {1, 0}, ai[2] = {2, -1}, br[2] = {3, 2}, bi[2] = {4, 2};
    float cr[2], ci[2];
    zvmul({ar, ai}, {br, bi}, {cr, ci}, 2, 1);  // (1+2i)(3+4i) = -5+10i; (-i)(2+2i) = 2-2i
    EXPECT_FLOAT_EQ(cr[0], -5);
    EXPECT_FLOAT_EQ(ci[0], 10);
    EXPECT_FLOAT_EQ(cr[1], 2);
    EXPECT_FLOAT_EQ(ci[1], -2);
    // The flag -1 conjugates the first operand, not the second, which is why 1+2i turns into 1-2i.
    zvmul({ar, ai}, {br, bi}, {cr, ci}, 2, -1);  // (1-2i)(3+4i) = 11-2i; (i)(2+2i) = -2+2i
    EXPECT_FLOAT_EQ(cr[0], 11);
    EXPECT_FLOAT_EQ(ci[0], -2);
    EXPECT_FLOAT_EQ(cr[1], -2);
    EXPECT_FLOAT_EQ(ci[1], 2);
    float mag[2], ph[2];
    zvabs({br, bi}, mag, 2);
    zvphas({ar, ai}, ph, 2);
    EXPECT_FLOAT_EQ(mag[0], 5);
    EXPECT_FLOAT_EQ(mag[1], std::sqrt(8.0f));
    EXPECT_FLOAT_EQ(ph[0], std::atan2(2.0f, 1.0f));
    EXPECT_FLOAT_EQ(ph[1], float(-kPi / 2));
    // polar and rect on interleaved pairs, each the other's inverse.
    const float r[6] = {3, 4, -1, 0, 0, -2};
    float p[6], back[6];
    polar(r, p, 3);
    EXPECT_FLOAT_EQ(p[0], 5);
    EXPECT_FLOAT_EQ(p[1], std::atan2(4.0f, 3.0f));
    EXPECT_FLOAT_EQ(p[3], float(kPi));
    EXPECT_FLOAT_EQ(p[5], float(-kPi / 2));
    // rect turns the magnitude and phase pairs back into real and imaginary parts. The check uses
    // an absolute tolerance because a sine or cosine near zero does not come back as an exact
    // zero.
    rect(p, back, 3);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], r[i], 1e-6) << i;
}

TEST(FillOps, RampsPiecewiseLinesQuadraticInterpolationAndBlockCopy) {
    float c[6];
    vramp(1.0f, 0.5f, c, 6);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c[i], 1.0f + 0.5f * float(i));
    vfill(7.0f, c, 6);
    EXPECT_EQ(c[5], 7.0f);
    vclr(c, 6);
    EXPECT_EQ(c[0], 0.0f);

    // Break points (1, 10), (3, 30), (4, 0): flat before the first and
    // after the last, straight lines between.
    const float values[3] = {10, 30, 0}, positions[3] = {1, 3, 4};
    float g[7];
    vgenp(values, positions, 3, g, 7);
    // Position 2 lies halfway between (1, 10) and (3, 30), which gives 20. Position 0 takes the
    // first value, and positions 5 and 6 the last.
    const float expect[7] = {10, 10, 20, 30, 0, 0, 0};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(g[i], expect[i]) << i;

    // Quadratic interpolation reproduces a parabola exactly, extrapolating
    // from the first or last inner centre beyond the ends.
    const float sq[5] = {1, 4, 9, 16, 25};  // (i + 1)^2
    // The positions are fractional indices into sq. At 1.5 the result is 2.5^2 = 6.25; 0.2 and 4.0
    // lie beyond the inner centres and test the extrapolation.
    const float at[5] = {1.5f, 2.25f, 0.2f, 3.5f, 4.0f};
    float q[5];
    vqint(sq, at, q, 5, 5);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(q[i], (at[i] + 1) * (at[i] + 1)) << i;

    float rv[5] = {1, 2, 3, 4, 5};
    vrvrs(rv, 5);
    EXPECT_EQ(rv[0], 5.0f);
    EXPECT_EQ(rv[4], 1.0f);

    // Runs of 3 with source stride 5 and target stride 10.
    std::vector<float> src(20), dst(100, 0.0f);
    for (int i = 0; i < 20; ++i) src[size_t(i)] = float(i);
    mmov(src.data(), dst.data(), 3, 2, 5, 10);
    for (int i = 0; i < 100; ++i) {
        // The first run lands at 0 to 2. The second is read from 5 to 7 and written to 10 to 12,
        // so its value is i - 5. The other elements must keep their zeros.
        const float want = i < 3 ? float(i) : (i >= 10 && i < 13 ? float(i - 5) : 0.0f);
        EXPECT_EQ(dst[size_t(i)], want) << i;
    }
}

TEST(HannWindow, FlagsMatchScipyPeriodicWindow) {
    const int64_t sizes[] = {16, 15, 1000};
    const auto ref = pythonValues("import numpy as np\nfrom scipy import signal\nout = []\n"
                                  "for n in (16, 15, 1000):\n"
                                  "    w = signal.get_window('hann', n, fftbins=True)\n"
                                  "    out += list(w) + list(w / np.sqrt(np.mean(w * w)))\n"
                                  "print(' '.join(repr(float(v)) for v in out))\n");
    // For each length the script lists n plain values followed by n normalized ones, which
    // explains the factor of 2. The running base below steps through the list in the same way.
    ASSERT_EQ(ref.size(), size_t(2 * (16 + 15 + 1000)));
    size_t base = 0;
    for (int64_t n : sizes) {
        SCOPED_TRACE(n);
        const double* plain = ref.data() + base;
        const double* norm = plain + n;
        base += size_t(2 * n);
        // The window values lie between 0 and 1, so the fill of -1 marks elements that were not
        // written.
        std::vector<float> w(static_cast<size_t>(n), -1.0f);
        hannWindow(w.data(), n, kHannDenorm);
        for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(w[size_t(i)], plain[i], 1e-7) << i;
        // The normalized window is divided by its root mean square, which makes its mean square 1.
        hannWindow(w.data(), n, kHannNorm);
        for (int64_t i = 0; i < n; ++i) EXPECT_NEAR(w[size_t(i)], norm[i], 2e-7) << i;
        std::vector<float> h(static_cast<size_t>(n), -1.0f);
        hannWindow(h.data(), n, kHannHalf);
        // Half a window is rounded up: 8 values for both n = 16 and n = 15.
        const int64_t half = (n + 1) / 2;
        for (int64_t i = 0; i < half; ++i) EXPECT_NEAR(h[size_t(i)], plain[i], 1e-7) << i;
        // A half window must leave the rest of the array alone, so a caller may pass a buffer with
        // room for just the half.
        for (int64_t i = half; i < n; ++i) EXPECT_EQ(h[size_t(i)], -1.0f) << "half window wrote " << i;
    }
    // The ramp of length m that the onset ramps use: first half of a 2m window.
    std::vector<double> r(5);
    // The length passed is that of the full window, 10, while r has room for the 5 values that a
    // half window writes.
    hannWindowD(r.data(), 10, kHannHalf);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(r[size_t(i)], 0.5 * (1 - std::cos(kPi * i / 5)), 1e-15);
}

// ---------------------------------------------------------------------------
// Reductions, sorts, decibels

TEST(Reductions, ExtremesSumsAndMomentsMatchNumpy) {
    // The odd length leaves a remainder after vectors of any even width, so leftover elements are
    // covered too.
    auto x = randomFloats(4097, 61);
    x[100] = 9.0f;
    x[3000] = 9.0f;  // tie: the first index wins
    // The most negative value has a larger magnitude than the maximum, so maxmgv must return 9.5
    // and not 9.
    x[200] = -9.5f;
    const auto ref = pythonValues("import numpy as np\nx = np.array(" + pyList(toDouble(x)) +
                                  ", dtype=np.float32).astype(np.float64)\n"
                                  "print(x.sum(), x.mean(), np.sqrt(np.mean(x*x)), x.std(), np.abs(x).min())\n");
    ASSERT_EQ(ref.size(), 5u);
    const int64_t n = int64_t(x.size());
    // Starts at a value that is neither a valid index nor the -1 used for empty input, so a call
    // that failed to store the index would show.
    int64_t at = -2;
    EXPECT_EQ(maxvi(x.data(), n, &at), 9.0f);
    EXPECT_EQ(at, 100);
    EXPECT_EQ(minvi(x.data(), n, &at), -9.5f);
    EXPECT_EQ(at, 200);
    EXPECT_EQ(maxv(x.data(), n), 9.0f);
    EXPECT_EQ(minv(x.data(), n), -9.5f);
    EXPECT_EQ(maxmgv(x.data(), n), 9.5f);
    EXPECT_FLOAT_EQ(minmgv(x.data(), n), float(ref[4]));
    EXPECT_NEAR(sve(x.data(), n), ref[0], 1e-3);
    EXPECT_NEAR(meanv(x.data(), n), ref[1], 1e-7);
    EXPECT_NEAR(rmsqv(x.data(), n), ref[2], 1e-6);
    float mean = 0, sd = 0;
    std::vector<float> z(x.size());
    normalize(x.data(), z.data(), n, &mean, &sd);
    EXPECT_NEAR(mean, ref[1], 1e-7);
    EXPECT_NEAR(sd, ref[3], 1e-6);  // population sd, divisor n
    float zm = 0, zs = 0;
    // A null output asks for the mean and deviation alone. Run on the normalized data, this must
    // give 0 and 1.
    normalize(z.data(), nullptr, n, &zm, &zs);
    EXPECT_NEAR(zm, 0.0, 1e-6);
    EXPECT_NEAR(zs, 1.0, 1e-6);

    const std::vector<double> xd = toDouble(x);
    EXPECT_EQ(maxviD(xd.data(), n, &at), 9.0);
    EXPECT_EQ(at, 100);
    EXPECT_NEAR(sveD(xd.data(), n), ref[0], 1e-9);
    EXPECT_NEAR(rmsqvD(xd.data(), n), ref[2], 1e-12);
    double dm = 0, ds = 0;
    normalizeD(xd.data(), nullptr, n, &dm, &ds);
    EXPECT_NEAR(ds, ref[3], 1e-12);
}

TEST(Reductions, EmptyInputAndNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int64_t at = 5;
    // Empty input gives the neutral element of the operation: minus infinity for a maximum, plus
    // infinity for a minimum and 0 for a sum. The mean has no such value and is NaN, and the index
    // is set to -1.
    EXPECT_EQ(maxvi(nullptr, 0, &at), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(at, -1);
    EXPECT_EQ(minv(nullptr, 0), std::numeric_limits<float>::infinity());
    EXPECT_EQ(sve(nullptr, 0), 0.0f);
    EXPECT_TRUE(std::isnan(meanv(nullptr, 0)));
    EXPECT_TRUE(std::isnan(rmsqv(nullptr, 0)));
    const float x[4] = {nan, 2, nan, -1};
    // Extremes skip NaN and the index still counts the skipped elements, so the maximum 2 is at 1.
    // A sum, in contrast, passes NaN on.
    EXPECT_EQ(maxvi(x, 4, &at), 2.0f);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(minvi(x, 4, &at), -1.0f);
    EXPECT_EQ(at, 3);
    EXPECT_TRUE(std::isnan(sve(x, 4)));
}

TEST(Sorts, BothOrdersIndexSortAndNaNLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float up[6] = {3, nan, -1, 2, nan, 0};
    vsort(up, 6, 1);
    const float upWant[4] = {-1, 0, 2, 3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(up[i], upWant[i]);
    // NaN goes to the end in both orders, so the valid numbers form an unbroken run at the front.
    // NaN differs from itself, so it needs isnan rather than an equality check.
    EXPECT_TRUE(std::isnan(up[4]) && std::isnan(up[5]));
    float down[5] = {3, nan, -1, 2, 0};
    vsort(down, 5, -1);
    const float downWant[4] = {3, 2, 0, -1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(down[i], downWant[i]);
    EXPECT_TRUE(std::isnan(down[4]));

    const float v[6] = {5, 1, 5, nan, 0, 1};
    // The index array starts as 0 to 5, and vsorti rearranges it while the values in v stay where
    // they are.
    int64_t idx[6] = {0, 1, 2, 3, 4, 5};
    vsorti(v, idx, 6, 1);
    const int64_t ascWant[6] = {4, 1, 5, 0, 2, 3};  // ties keep their order
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], ascWant[i]) << i;
    int64_t idx2[6] = {0, 1, 2, 3, 4, 5};
    vsorti(v, idx2, 6, -1);
    // This is not the ascending result reversed: the two fives keep the order 0, 2, the two ones
    // the order 1, 5, and the NaN at 3 stays last.
    const int64_t descWant[6] = {0, 2, 1, 5, 4, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx2[i], descWant[i]) << i;

    double d[4] = {2, -3, 8, 0};
    vsortD(d, 4, -1);
    EXPECT_EQ(d[0], 8);
    EXPECT_EQ(d[3], -3);
}

TEST(Decibels, PowerAndAmplitudeFlags) {
    const float x[3] = {2e-5f, 2e-4f, 2.0f};
    float c[3];
    // With flag 1 the result is 20 log10(x / reference), for amplitudes: a ratio of 10 gives 20 dB
    // and 100000 gives 100 dB. With flag 0 the factor is 10, for powers, and the same ratios give
    // 10 and 50.
    vdbcon(x, 2e-5f, c, 3, 1);
    EXPECT_NEAR(c[0], 0.0, 1e-5);
    EXPECT_NEAR(c[1], 20.0, 1e-5);
    EXPECT_NEAR(c[2], 100.0, 1e-5);
    vdbcon(x, 2e-5f, c, 3, 0);
    EXPECT_NEAR(c[1], 10.0, 1e-5);
    EXPECT_NEAR(c[2], 50.0, 1e-5);
    const double xd[2] = {1.0, 1e-3};
    double cd2[2];
    vdbconD(xd, 1.0, cd2, 2, 1);
    EXPECT_NEAR(cd2[1], -60.0, 1e-12);
}

// ---------------------------------------------------------------------------
// Kept plans, per-thread scratch and stored wisdom

TEST(DFTSetup, APlanOutlivesItsSetupsAndIdlePlansAreBounded) {
    // Other tests of this process may have left plans: count from here on.
    { DFTSetupPtr s(dftSetupCreateReal(61440, kDFTForward)); ASSERT_TRUE(s); }
    // This is read after a setup for the transform has been made and released, so its plan is
    // already counted. Making the same setup again must reuse that plan and leave the count
    // unchanged.
    const int64_t kept = dftKeptPlans();
    { DFTSetupPtr s(dftSetupCreateReal(61440, kDFTForward)); ASSERT_TRUE(s); EXPECT_EQ(dftKeptPlans(), kept); }
    EXPECT_EQ(dftKeptPlans(), kept);
    // Forty more transforms (f * 2^n, f in 1, 3, 5, 15), all released: no
    // more than 32 unused ones stay.
    auto forty = [](int direction) {
        // Four factors times the ten exponents 4 to 13 give the forty lengths. Each setup is
        // released at the end of its pass, so its plan falls idle before the next one is made.
        for (int64_t f : {1, 3, 5, 15})
            for (int64_t n = 4; n < 14; ++n) {
                DFTSetupPtr s(dftSetupCreateComplex(f << n, direction));
                EXPECT_TRUE(s) << (f << n);
            }
    };
    forty(kDFTForward);
    EXPECT_LE(dftKeptPlans(false), 32);
    // A plan still in use is never dropped.
    DFTSetupPtr held(dftSetupCreateReal(48, kDFTInverse));
    // The other direction needs forty different plans, which puts the limit on idle plans under
    // pressure again while held is in use.
    forty(kDFTInverse);
    // The bound is 32 idle plans plus the one that held keeps in use.
    EXPECT_LE(dftKeptPlans(false), 33);
    EXPECT_EQ(dftSetupLength(held.get()), 48);
    // A real transform of length 48 takes 24 split pairs. Running it shows that the plan itself
    // survived, not just the recorded length.
    std::vector<float> re(24, 1.0f), im(24, 0.0f);
    EXPECT_EQ(dftExecute(held.get(), re.data(), im.data(), re.data(), im.data()), 0);
}

TEST(DFTSetup, ThreadsSwitchingBetweenLengthsGiveTheSerialResults) {
    // Each thread's kept scratch is reused across lengths small and large.
    const int64_t sizes[] = {256, 65536, 480, 16, 1 << 17};
    const int64_t jobs = 40;
    std::vector<std::vector<float>> serial(jobs), parallel(jobs);
    // Makes the input from the job number, transforms it and stores both halves in out. On failure
    // out stays empty, because the test is judged after the parallel loop.
    auto run = [&](int64_t j, std::vector<float>& out) {
        const int64_t n = sizes[j % 5], half = n / 2;
        const auto x = randomFloats(n, unsigned(j + 1));
        std::vector<float> re(static_cast<size_t>(half)), im(static_cast<size_t>(half));
        ctoz(x.data(), SplitComplex{re.data(), im.data()}, half);
        DFTSetupPtr s(dftSetupCreateReal(n, kDFTForward));
        if (!s || dftExecute(s.get(), re.data(), im.data(), re.data(), im.data()) != 0) return;
        out = re;
        out.insert(out.end(), im.begin(), im.end());
    };
    // The serial results come first, from the same function and seeds, and serve as the reference
    // for the parallel run.
    for (int64_t j = 0; j < jobs; ++j) run(j, serial[size_t(j)]);
    parallelFor(jobs, [&](int64_t j) { run(j, parallel[size_t(j)]); });
    for (int64_t j = 0; j < jobs; ++j) {
        // The size is asserted first because two failed jobs would leave two empty vectors, which
        // compare equal.
        ASSERT_EQ(serial[size_t(j)].size(), size_t(sizes[j % 5])) << j;
        EXPECT_EQ(serial[size_t(j)], parallel[size_t(j)]) << j;
    }
}

TEST(DFTWisdom, TunedPlansAreStoredAndGiveTheTransform) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("orvo-wisdom-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ::setenv("ORVO_DFT_WISDOM", folder.c_str(), 1);
    // The environment variable takes effect without a restart: the test changes it twice more
    // below and sees the new setting each time.
    EXPECT_EQ(dftWisdomFolder(), folder.string());
    const int64_t lengths[] = {96, 256, 100 /* not compatible: skipped */};
    // An incompatible length in the list does not make the tuning fail.
    ASSERT_EQ(dftTune(lengths, 3, 0.5), 0);
    // FFTW keeps separate wisdom for single and double precision, hence the two files. The fftwf
    // name belongs to the single-precision library.
    EXPECT_GT(std::filesystem::file_size(folder / "fftwf-wisdom"), 0u);
    EXPECT_GT(std::filesystem::file_size(folder / "fftw-wisdom"), 0u);
    // No partial file may remain once the tuning has succeeded.
    EXPECT_FALSE(std::filesystem::exists(folder / "fftwf-wisdom.part"));
    // These setups are the first of their transforms in this process, so they
    // are planned from the wisdom just stored.
    for (int64_t N : {int64_t(96), int64_t(256)}) {
        SCOPED_TRACE(N);
        const auto x = randomFloats(N, 5);
        std::vector<float> re, im;
        forwardReal(x, re, im);
        const auto X = directDFT(std::vector<cd>(x.begin(), x.end()), -1);
        // The tolerance is the same as for the untuned transforms, so a tuned plan may not be less
        // accurate.
        const double tol = 2e-6 * std::sqrt(double(N)) * 4;
        EXPECT_NEAR(re[0], 2 * X[0].real(), tol);
        EXPECT_NEAR(im[0], 2 * X[size_t(N / 2)].real(), tol);
        for (int64_t k = 1; k < N / 2; ++k) EXPECT_NEAR(im[size_t(k)], 2 * X[size_t(k)].imag(), tol) << k;
    }
    ::setenv("ORVO_DFT_WISDOM", "/proc/orvo-cannot-write-here", 1);
    // A folder cannot be created under /proc, so the wisdom cannot be stored, and the tuning
    // reports this with 1.
    EXPECT_EQ(dftTune(lengths, 1, 0.1), 1);
    ::setenv("ORVO_DFT_WISDOM", "off", 1);
    EXPECT_EQ(dftWisdomFolder(), "");
    // The word off is a switch and not a folder name. With nowhere to store its plans, the tuning
    // returns 1 here too.
    EXPECT_EQ(dftTune(lengths, 1, 0.1), 1);
    std::filesystem::remove_all(folder);
}
