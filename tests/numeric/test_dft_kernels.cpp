// The shared spectral kernels against numpy and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "numeric/dft_kernels.h"
#include "numeric/parallel.h"
#include "numeric/random.h"
#include "tests/support/reference.h"

using namespace orvo;

namespace {

// Noise spectra, inverse DFTs and column convolutions are compared with numpy or with formulas
// worked out by hand. A half-spectrum of a length-N signal has N / 2 elements in each of two
// arrays, magnitude and phase, and element 0 packs the two real bins: DC is mag * cos(phase) and
// Nyquist is mag * sin(phase). The round-trip test feeds the output of the first kernel to the
// second, so both must agree on that packing. Kernels return 0 on success, and the tests check
// this before they trust the arrays.
constexpr double kPi = 3.14159265358979323846;

std::vector<float> randomFloats(int64_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = dist(gen);
    return v;
}

// Evaluates a numpy expression over float32 arrays a and b (given to Python
// as float64 arrays `a`, `b`) and returns the float64 result; binary files
// carry the data both ways.
std::vector<double> numpy(const std::vector<float>& a, const std::vector<float>& b, const std::string& expr) {
    // Writes the raw float bytes without a header, which is the form np.fromfile reads back when
    // told the type.
    auto write = [](const std::vector<float>& v, const char* name) {
        return orvo::test::tempFile(name, std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float)));
    };
    const std::string pa = write(a, "a.f32"), pb = write(b, "b.f32"), out = pa + ".out";
    orvo::test::python("import numpy as np\n"
                       "a = np.fromfile('" + pa + "', dtype=np.float32).astype(np.float64)\n"
                       "b = np.fromfile('" + pb + "', dtype=np.float32).astype(np.float64)\n"
                       "np.ascontiguousarray(" + expr + ", dtype=np.float64).tofile('" + out + "')\n");
    std::ifstream f(out, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A missing or empty result file gives an empty vector, so callers compare the size with what
    // they expect before they index into it.
    std::vector<double> r(data.size() / sizeof(double));
    std::memcpy(r.data(), data.data(), r.size() * sizeof(double));
    for (const auto& path : {pa, pb, out}) std::filesystem::remove(path);
    return r;
}

// Returns 0 for an empty vector. A NaN element is passed over, because std::max keeps its first
// argument when the comparison is false.
double maxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// Polar half-spectrum of noise

TEST(NoiseSpectrum, IsThePolarHalfSpectrumOfTheSeededNoise) {
    for (int64_t N : {int64_t(240), int64_t(1 << 14)}) {
        SCOPED_TRACE(N);
        const int64_t half = N / 2;
        std::vector<float> mag(static_cast<size_t>(half)), phase(static_cast<size_t>(half));
        ASSERT_EQ(getDFTMagPhasePolar_gnoise(mag.data(), phase.data(), N, 31, 0.5f), 0);
        std::vector<float> x(static_cast<size_t>(N));
        // The kernel makes its noise internally, so the same seed, length and deviation are used
        // here to obtain the signal for numpy.
        getGaussianNoise(x.data(), N, 31, 0.5f);
        // |X[k]|, arg X[k]; element 0 from DC and Nyquist.
        const auto ref = numpy(x, x,
                               "np.concatenate([[np.hypot(np.fft.rfft(a)[0].real, np.fft.rfft(a)[-1].real),"
                               " np.arctan2(np.fft.rfft(a)[-1].real, np.fft.rfft(a)[0].real)],"
                               " np.abs(np.fft.rfft(a)[1:-1]), np.angle(np.fft.rfft(a)[1:-1])])");
        // Two values for element 0, then half - 1 magnitudes, then half - 1 phases. The magnitude
        // of bin k is therefore at 1 + k and its phase at half + k: for N = 240, bin 1 is at 2 and
        // 121.
        ASSERT_EQ(int64_t(ref.size()), 2 + 2 * (half - 1));
        // The typical size of a bin for white noise with deviation 0.5. For N = 240 it is about
        // 7.7, so the tolerance on a magnitude is near 8e-5.
        const double scale = std::sqrt(double(N)) * 0.5;
        EXPECT_NEAR(mag[0], ref[0], 1e-5 * scale);
        EXPECT_NEAR(phase[0], ref[1], 1e-4);
        for (int64_t k = 1; k < half; ++k) {
            const double m = ref[size_t(1 + k)];
            EXPECT_NEAR(mag[size_t(k)], m, 1e-5 * scale) << k;
            // Phase error grows as the magnitude shrinks.
            double d = std::remainder(phase[size_t(k)] - ref[size_t(half + k)], 2 * kPi);
            // std::remainder has brought d into -pi to pi, so phases just either side of the cut
            // count as close. Multiplied by the magnitude, d becomes a distance in spectrum units
            // and can share the magnitude's tolerance.
            EXPECT_LT(std::fabs(d) * m, 1e-5 * scale) << k;
        }
    }
}

TEST(NoiseSpectrum, SameSeedSameSpectrumAndIncompatibleLengthFails) {
    const int64_t N = 480;
    std::vector<float> m1(240), p1(240), m2(240), p2(240);
    ASSERT_EQ(getDFTMagPhasePolar_gnoise(m1.data(), p1.data(), N, 5, 1.0f), 0);
    ASSERT_EQ(getDFTMagPhasePolar_gnoise(m2.data(), p2.data(), N, 5, 1.0f), 0);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(p1, p2);
    ASSERT_EQ(getDFTMagPhasePolar_gnoise(m2.data(), p2.data(), N, 6, 1.0f), 0);
    EXPECT_NE(m1, m2);
    // The arrays have the N / 2 = 50 elements that a length of 100 would need. That length is
    // refused with status 1, while 80, 96 and 240 are accepted elsewhere in these tests.
    std::vector<float> m(50, 7.0f), p(50, 7.0f);
    EXPECT_EQ(getDFTMagPhasePolar_gnoise(m.data(), p.data(), 100, 5, 1.0f), 1);
}

// ---------------------------------------------------------------------------
// Inverse DFT from a polar half-spectrum

TEST(InverseDFT, RoundTripsTheNoiseItCameFrom) {
    for (int64_t N : {int64_t(80), int64_t(3 << 12), int64_t(1 << 16)}) {
        SCOPED_TRACE(N);
        const int64_t half = N / 2;
        std::vector<float> mag(static_cast<size_t>(half)), phase(static_cast<size_t>(half)), y(static_cast<size_t>(N));
        ASSERT_EQ(getDFTMagPhasePolar_gnoise(mag.data(), phase.data(), N, 77, 2.0f), 0);
        ASSERT_EQ(getInverseDFT(mag.data(), phase.data(), N, y.data()), 0);
        std::vector<float> x(static_cast<size_t>(N));
        // The signal is made again from its seed, since the spectrum does not keep it. Comparing
        // without any factor also fixes the scaling: the inverse has to divide by N.
        getGaussianNoise(x.data(), N, 77, 2.0f);
        for (int64_t n = 0; n < N; ++n) ASSERT_NEAR(y[size_t(n)], x[size_t(n)], 2e-5) << n;
    }
}

TEST(InverseDFT, ElementZeroCarriesDCAndNyquist) {
    const int64_t N = 96, half = N / 2;
    struct Case {
        float phase;
        double dc, nyquist;  // expected x[n] = dc + nyquist * (-1)^n
    };
    // With N = 96, m / N is 0.125. At phase pi / 4 DC and Nyquist each give about 0.0884, so even
    // samples are about 0.1768 and odd samples cancel to 0.
    const float m = 12.0f;
    const Case cases[] = {
        {0.0f, m / N, 0.0},
        {float(kPi / 2), 0.0, m / N},
        {float(kPi / 4), m * std::cos(kPi / 4) / N, m * std::sin(kPi / 4) / N},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        std::vector<float> mag(static_cast<size_t>(half), 0.0f), phase(static_cast<size_t>(half), 0.0f),
            y(static_cast<size_t>(N));
        mag[0] = m;
        phase[0] = c.phase;
        ASSERT_EQ(getInverseDFT(mag.data(), phase.data(), N, y.data()), 0);
        for (int64_t n = 0; n < N; ++n) EXPECT_NEAR(y[size_t(n)], c.dc + c.nyquist * (n % 2 ? -1 : 1), 1e-6) << n;
        // The input is left holding the rectangular form.
        EXPECT_NEAR(mag[0], m * std::cos(c.phase), 1e-5);
        EXPECT_NEAR(phase[0], m * std::sin(c.phase), 1e-5);
    }
}

TEST(InverseDFT, ACosineBinGivesACosine) {
    // |X[k]| = N/2 with phase phi is the sampled cos(2 pi k n / N + phi).
    const int64_t N = 1024, half = N / 2, k = 37;
    const float phi = 0.7f;
    std::vector<float> mag(static_cast<size_t>(half), 0.0f), phase(static_cast<size_t>(half), 0.0f),
        y(static_cast<size_t>(N));
    // Bin k and its mirror N - k, which the half-spectrum leaves out, each contribute half of the
    // cosine, so a magnitude of N / 2 = 512 gives amplitude 1.
    mag[size_t(k)] = float(half);
    phase[size_t(k)] = phi;
    ASSERT_EQ(getInverseDFT(mag.data(), phase.data(), N, y.data()), 0);
    // The product k * n is reduced modulo N so that the angle stays within one turn and the
    // reference loses no accuracy for large n.
    for (int64_t n = 0; n < N; ++n)
        EXPECT_NEAR(y[size_t(n)], std::cos(2 * kPi * double((k * n) % N) / N + phi), 2e-6) << n;
    std::vector<float> bad(8);
    EXPECT_EQ(getInverseDFT(bad.data(), bad.data(), 8, bad.data()), 1);
}

// ---------------------------------------------------------------------------
// Circular convolution of one column

TEST(ConvolveDFT, UnitImpulseReturnsTheColumnScaledByOne) {
    for (int64_t rows : {int64_t(64), int64_t(240), int64_t(1000)}) {
        SCOPED_TRACE(rows);
        const auto a = randomFloats(2 * rows, 3);  // two columns
        std::vector<float> impulse(static_cast<size_t>(2 * rows), 0.0f), out(static_cast<size_t>(2 * rows), -1.0f);
        // Row 0 of column 1. An impulse there delays nothing, so column 1 must come back
        // unchanged; column 0 of the output keeps its -1 if the call stays within its own column.
        impulse[size_t(rows)] = 1.0f;  // column 1
        ASSERT_EQ(ConvolveDFT(1, a.data(), rows, impulse.data(), rows, out.data(), rows), 0);
        for (int64_t i = 0; i < rows; ++i) ASSERT_NEAR(out[size_t(rows + i)], a[size_t(rows + i)], 2e-6) << i;
        for (int64_t i = 0; i < rows; ++i) ASSERT_EQ(out[size_t(i)], -1.0f) << "column 0 touched at " << i;
    }
}

TEST(ConvolveDFT, LinearConvolutionWhenTheLengthAllowsMatchesNumpy) {
    // Rows 100 and 30 (and an odd 31) into 200 rows: DFT length 240, no wrap.
    struct Case {
        int64_t ra, rb;
    };
    for (const Case& c : {Case{100, 30}, Case{31, 100}, Case{101, 99}}) {
        SCOPED_TRACE(testing::Message() << c.ra << " x " << c.rb);
        // The full result has ra + rb - 1 rows, here 129, 130 and 199, and each fits in the 200 or
        // 202 output rows.
        const int64_t ro = 2 * std::max(c.ra, c.rb);
        const auto a = randomFloats(3 * c.ra, 10), b = randomFloats(3 * c.rb, 11);
        std::vector<float> out(static_cast<size_t>(3 * ro), 0.0f);
        const int64_t col = 2;
        ASSERT_EQ(ConvolveDFT(col, a.data(), c.ra, b.data(), c.rb, out.data(), ro), 0);
        const std::vector<float> ca(a.begin() + col * c.ra, a.begin() + (col + 1) * c.ra);
        const std::vector<float> cb(b.begin() + col * c.rb, b.begin() + (col + 1) * c.rb);
        const auto ref = numpy(ca, cb, "np.convolve(a, b)");
        ASSERT_EQ(int64_t(ref.size()), c.ra + c.rb - 1);
        // Amounts to 2e-5 of the largest reference value, so the tolerance follows the size of the
        // data.
        const double tol = 2e-6 * maxAbs(ref) * 10;
        for (int64_t i = 0; i < ro; ++i) {
            // Rows past the end of the linear convolution, such as 129 to 199 in the first case,
            // must come out as zero up to rounding.
            const double want = i < int64_t(ref.size()) ? ref[size_t(i)] : 0.0;
            ASSERT_NEAR(out[size_t(col * ro + i)], want, tol) << i;
        }
    }
}

TEST(ConvolveDFT, InPlaceOverTheFirstInputIsCircularWithPeriodN) {
    // 256 rows in and out: N = 256, so the tail of the convolution wraps.
    const int64_t rows = 256, rb = 40;
    auto a = randomFloats(rows, 20);
    const auto b = randomFloats(rb, 21);
    // The call overwrites a, so the reference needs this copy of the input.
    const std::vector<float> original = a;
    ASSERT_EQ(ConvolveDFT(0, a.data(), rows, b.data(), rb, a.data(), rows), 0);
    const auto ref =
        numpy(original, b, "np.real(np.fft.ifft(np.fft.fft(a) * np.fft.fft(np.concatenate([b, np.zeros(216)]))))");
    // The linear result would have 256 + 40 - 1 = 295 rows, so its last 39 fold back onto rows 0
    // to 38. numpy does the same once b is padded with 216 zeros to 256.
    ASSERT_EQ(int64_t(ref.size()), rows);
    for (int64_t i = 0; i < rows; ++i) ASSERT_NEAR(a[size_t(i)], ref[size_t(i)], 2e-5) << i;
}

TEST(ConvolveDFT, ParallelColumnsEqualSerialOnesAndBadLengthsFail) {
    const int64_t ra = 500, rb = 120, ro = 1000, cols = 24;
    const auto a = randomFloats(cols * ra, 30), b = randomFloats(cols * rb, 31);
    std::vector<float> serial(static_cast<size_t>(cols * ro)), parallel(static_cast<size_t>(cols * ro));
    for (int64_t j = 0; j < cols; ++j) ASSERT_EQ(ConvolveDFT(j, a.data(), ra, b.data(), rb, serial.data(), ro), 0);
    // Starts at -1 so that a column that was never run does not pass for a success.
    std::vector<int> status(static_cast<size_t>(cols), -1);
    // Each iteration writes only its own 1000 output rows and its own status element, so the
    // columns need no lock. The statuses are checked after the loop, on the calling thread.
    parallelFor(cols, [&](int64_t j) {
        status[size_t(j)] = ConvolveDFT(j, a.data(), ra, b.data(), rb, parallel.data(), ro);
    });
    for (int s : status) EXPECT_EQ(s, 0);
    // Exact equality is meant: a column's result must not depend on the thread that computes it or
    // on what runs beside it.
    EXPECT_EQ(parallel, serial);
    // No compatible size reaches these rows: the setup fails before any
    // array is read or written.
    float one = 1.0f;
    EXPECT_EQ(ConvolveDFT(0, &one, 1, &one, 1, &one, 600000000), 10005);
    EXPECT_EQ(one, 1.0f);
}
