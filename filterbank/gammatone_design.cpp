/*
 * Designs gammatone channels as four biquad sections each and computes the impulse responses and
 * envelopes that describe them. fillCoefsBank writes a channel's coefficients, and
 * getBiquadFilterImpulses reads them back from the same column, so the bank must be filled first
 * with the same CFs and stride. Filter state is local to each call, so channels do not affect one
 * another.
 */
#include "filterbank/gammatone_design.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "numeric/biquad_bank.h"
#include "numeric/hilbert.h"

namespace orvo {

int calculateFilterCoefs(double* coefs, double fs, double cf, double earQ, double minBW) {
    using cplx = std::complex<double>;
    const double pi = 3.14159265358979323846;
    const double T = 1.0 / fs;
    const double theta = 2.0 * pi * cf * T;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // 1.019 * 2 pi, the bandwidth factor of a fourth-order gammatone.
    const double B = 6.402565828015998 * (cf / earQ + minBW);
    const double E = std::exp(B * T);
    const double r1 = 2.414213562373095;    // sqrt(3 + 2 sqrt 2)
    const double r2 = 0.4142135623730948;   // sqrt(3 - 2 sqrt 2)

    const double A11 = -(2.0 * T * c / E + 2.0 * r1 * T * s / E) / 2.0;
    const double A12 = -(2.0 * T * c / E - 2.0 * r1 * T * s / E) / 2.0;
    const double A13 = -(2.0 * T * c / E + 2.0 * r2 * T * s / E) / 2.0;
    const double A14 = -(2.0 * T * c / E - 2.0 * r2 * T * s / E) / 2.0;

    // Gain of the unnormalised cascade at cf.
    const cplx u = std::exp(cplx(0.0, -2.0 * theta));
    const cplx v = std::exp(cplx(-B * T, -theta));
    auto F = [&](double q) { return 2.0 * T * v * (c + q * s) - 2.0 * T * u; };
    // With z = exp(-i theta), D is -2 (z^2 + a1 z + a2), the denominator shared by all sections,
    // and F(q) is -2 (T z^2 + b1 z) for one section. The four factors of -2 cancel in G.
    const cplx D = -2.0 / (E * E) - 2.0 * u + 2.0 * (1.0 + u) / E;
    const cplx D4 = std::exp(4.0 * std::log(D));
    const cplx G = F(-r2) * F(r2) * F(-r1) * F(r1) / D4;
    const double g = std::fabs(G.real());

    // The poles lie at radius 1/E and angles of plus and minus theta. At 1000 Hz, 44100 Hz and the
    // default ERB values the radius is about 0.981; it stays below 1 while B is positive.
    const double a1 = -2.0 * c / E;
    const double a2 = std::exp(-2.0 * B * T);
    const double b1[kBiquadSections] = {A11 / g, A12, A13, A14};
    for (int k = 0; k < kBiquadSections; ++k) {
        double* sec = coefs + 5 * k;
        // Dividing one section by g scales the whole cascade once; dividing all four would apply
        // the gain four times over.
        sec[0] = k == 0 ? T / g : T;
        sec[1] = b1[k];
        sec[2] = k == 0 ? 0.0 / g : 0.0;
        sec[3] = a1;
        sec[4] = a2;
    }
    return 0;
}

void fillCoefsBank(int64_t k, const double* CFs, double fs, double earQ, double minBW,
                   int64_t stride, double* bank) {
    // getBiquadFilterImpulses makes the same test, so it does not filter with whatever a skipped
    // column holds.
    if (!std::isfinite(CFs[k])) return;
    calculateFilterCoefs(bank + k * stride, fs, CFs[k], earQ, minBW);
}

int getBiquadFilterImpulses(int64_t k, double fs, const double* CFs, int64_t stride,
                            const double* bank, int frontBufferCycles, int64_t length,
                            float* impulses, float* envelopes, const HilbertSetup* envelopeSetup) {
    const double cf = CFs[k];
    if (!std::isfinite(cf) || length <= 0) return 0;
    float* h = impulses + k * length;
    float* env = envelopes ? envelopes + k * length : nullptr;
    std::fill_n(h, length, 0.0f);
    if (env) std::fill_n(env, length, 0.0f);
    double pos = 0.0;
    // Two cycles at 1000 Hz and 44100 Hz give 88.2, so the impulse goes to sample 88.
    if (frontBufferCycles > 0) pos = std::trunc(frontBufferCycles / cf * fs);
    // A channel far below the first one can ask for a delay the impulse
    // cannot hold; it then stays silent rather than writing past its column.
    if (!(pos >= 0.0 && pos < static_cast<double>(length))) return 0;
    h[static_cast<int64_t>(pos)] = 1.0f;
    float state[kBiquadStateFloats] = {};
    BiquadChannel ch;
    ch.coefs = bank + k * stride;
    // The cascade runs in place: h holds the unit impulse on entry and the response on return.
    ch.input = h;
    ch.output = h;
    ch.state = state;
    doBiquadCascade(ch, length);
    if (!env) return 0;
    // Declared outside the branch because envelopeSetup may point to it until the envelope is
    // done.
    HilbertSetup own;
    if (!envelopeSetup) {
        if (makeHilbertSetup(length, own) != 0) return 10005;
        envelopeSetup = &own;
    }
    HilbertScratch scratch;
    return getHilbertEnvelope(*envelopeSetup, h, length, env, scratch) == 0 ? 0 : 10005;
}

// Falls from 2.285 at 0 Hz towards 0.436 at high frequencies.
double getFormulaRMSScale(double cf) {
    return 0.881 * std::exp(-0.00395 * cf) + 0.968 * std::exp(-0.00057 * cf) + 0.436;
}

}  // namespace orvo
