// The filter-bank engine: every path against scipy's float64 sosfilt, the
// paths against one another, and state carried across pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "filterbank/gammatone_design.h"
#include "numeric/biquad_bank.h"
#include "numeric/parallel.h"
#include "tests/filterbank/scipy_reference.h"

namespace orvo::test {
namespace {

// The generator is built afresh from the seed, so equal arguments give equal samples within one
// build. A failing test therefore repeats with the same input, and two calls with different seeds
// give different signals.
std::vector<float> noise(int64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> nd(0.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = nd(rng);
    return v;
}

// Root of error energy over reference energy, both summed in double. For a reference {3, 4} and a
// result {3, 4.5} that is sqrt(0.25 / 25) = 0.1. The reference must hold some energy: if it is all
// zero the quotient is NaN or infinite, and an EXPECT_LT on it fails.
double relativeRMS(const float* got, const double* ref, int64_t n) {
    double e = 0, s = 0;
    for (int64_t i = 0; i < n; ++i) {
        e += (got[i] - ref[i]) * (got[i] - ref[i]);
        s += ref[i] * ref[i];
    }
    return std::sqrt(e / s);
}

// Widening float to double is exact, so the double overload then compares the same values.
double relativeRMS(const float* got, const float* ref, int64_t n) {
    std::vector<double> r(ref, ref + n);
    return relativeRMS(got, r.data(), n);
}

// A bank of channels sharing one input, each with its own state and output.
struct Bank {
    int64_t rows = 0;
    std::vector<double> coefs;      // 20 per channel
    std::vector<float> output;      // channel k at k * rows
    std::vector<float> state;       // 10 per channel
    std::vector<BiquadChannel> channels;

    // Each channel holds raw pointers into this object's own vectors. Resizing output, or copying
    // the Bank, leaves those pointers on the old storage until they are set again. The
    // coefficients are copied in, but the input is borrowed and must outlive the bank. The state
    // starts at zero, which is a filter at rest, and the scale at 1.
    Bank(const std::vector<double>& c, const float* input, int64_t n) : rows(n), coefs(c) {
        const int64_t count = static_cast<int64_t>(c.size()) / 20;
        output.assign(static_cast<size_t>(count * n), 0.0f);
        state.assign(static_cast<size_t>(count * 10), 0.0f);
        for (int64_t k = 0; k < count; ++k)
            channels.push_back({coefs.data() + 20 * k, input, output.data() + k * n, state.data() + 10 * k, 1.0f});
    }
    int64_t count() const { return static_cast<int64_t>(channels.size()); }
    // The channel pointers are not advanced here. A second run would start again at the first
    // input sample but with the state the first run left, so a test that continues a signal has to
    // move the pointers itself.
    void run(BiquadPath path) { filterBiquadChannels(channels.data(), count(), rows, path); }
};

std::vector<double> gammatoneCoefs(double fs, const std::vector<double>& cfs) {
    std::vector<double> c(20 * cfs.size());
    for (size_t k = 0; k < cfs.size(); ++k) calculateFilterCoefs(c.data() + 20 * k, fs, cfs[k], kDefaultEarQ, kDefaultMinBW);
    return c;
}

const BiquadPath kPaths[] = {BiquadPath::Automatic, BiquadPath::Portable, BiquadPath::Scalar};
// The automatic path is labelled with the kernel name reported at run time, so a failure message
// tells which kernel was at work on that machine.
const char* pathName(BiquadPath p) {
    return p == BiquadPath::Automatic ? getBiquadLaneKernelName() : p == BiquadPath::Portable ? "portable" : "scalar";
}

TEST(BiquadBank, EveryChannelMatchesScipyFloat64WithinOnePartIn1e5) {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        std::vector<double> cfs = {50, 117, 250, 500, 1000, 2000, 4000, 8000, 12000, 16000};
        const int64_t rows = static_cast<int64_t>(fs / 5);   // 0.2 s: ten cycles of 50 Hz
        auto coefs = gammatoneCoefs(fs, cfs);
        auto x = noise(rows, 11);
        // The scipy helper wants one input column per channel, so the noise is repeated ten times.
        // The bank under test gives all ten channels the same input pointer instead.
        std::vector<float> inputs;
        for (size_t k = 0; k < cfs.size(); ++k) inputs.insert(inputs.end(), x.begin(), x.end());
        auto ref = scipySosfilt(coefs, inputs, rows);
        ASSERT_EQ(ref.size(), cfs.size() * static_cast<size_t>(rows));
        for (BiquadPath path : kPaths) {
            // A new bank for each path starts from zero state, as the reference does. Reusing one
            // would let the history left by the previous path into the comparison.
            Bank bank(coefs, x.data(), rows);
            bank.run(path);
            for (size_t k = 0; k < cfs.size(); ++k)
                EXPECT_LT(relativeRMS(bank.output.data() + k * rows, ref.data() + k * rows, rows), 1e-5)
                    << pathName(path) << " fs " << fs << " cf " << cfs[k];
        }
    }
}

// Channels of uneven count (a lane group and a partial one), one that does
// not fit the lanes (b2 != 0) in between, and a scale on some.
std::vector<double> mixedCoefs() {
    auto c = gammatoneCoefs(48000, {80, 300, 1200, 5000, 150, 700, 9000});
    // Index 62 is the b2 coefficient of channel 3's first section. The value is tiny but not zero,
    // which is enough to keep the channel out of the lanes. Six fitting channels remain, three on
    // either side, and six is not a multiple of four.
    c[20 * 3 + 2] = 1e-9;   // channel 3: a general section
    return c;
}

TEST(BiquadBank, LaneKernelsEqualTheScalarReference) {
    const int64_t rows = 3001;
    auto x = noise(rows, 5);
    auto coefs = mixedCoefs();
    Bank scalar(coefs, x.data(), rows);
    // The scales run from 0.5 to 2.0 in steps of 0.25, a different one for each of the seven
    // channels, so a scale applied to the wrong lane shows up in the output. The lane banks below
    // must be given the same values.
    for (size_t k = 0; k < scalar.channels.size(); ++k) scalar.channels[k].scale = 0.5f + 0.25f * k;
    scalar.run(BiquadPath::Scalar);
    for (BiquadPath path : {BiquadPath::Automatic, BiquadPath::Portable}) {
        Bank lanes(coefs, x.data(), rows);
        for (size_t k = 0; k < lanes.channels.size(); ++k) lanes.channels[k].scale = 0.5f + 0.25f * k;
        lanes.run(path);
        for (int64_t k = 0; k < lanes.count(); ++k) {
            EXPECT_LT(relativeRMS(lanes.output.data() + k * rows, scalar.output.data() + k * rows, rows), 1e-6)
                << pathName(path) << " channel " << k;
            // The state is compared as well because a wrong value written back at the end leaves
            // this output correct and spoils only the next call. The bound is relative to the
            // scalar value, and the 1e-30 keeps it above zero when that value is zero.
            for (int i = 0; i < 10; ++i)
                EXPECT_NEAR(lanes.state[10 * k + i], scalar.state[10 * k + i],
                            1e-6 * (std::fabs(scalar.state[10 * k + i]) + 1e-30))
                    << pathName(path) << " channel " << k << " state " << i;
        }
    }
}

TEST(BiquadBank, EveryStorePathGivesTheSameBits) {
    // Four channels of a lane group stored as they are made (one thread),
    // stored around the cache (several threads, columns on 16-byte
    // boundaries) and one channel at a time must agree bit for bit, over
    // several blocks and a ragged end, from a carried state.
    const int64_t rows = 4096 + 7, stride = 4096 + 16;
    auto x = noise(rows, 17);
    // Nine channels make two groups of four and one left over.
    auto coefs = gammatoneCoefs(48000, {90, 400, 1500, 6000, 11000, 200, 3000, 800, 9000});
    const int64_t count = static_cast<int64_t>(coefs.size()) / 20;
    // Every call builds its own output and state, and shares just the coefficients and the input.
    // Columns lie 4112 floats apart for 4103 rows, so 9 floats of padding follow each one. They
    // are compared too, which shows a write past a column's end that not all three runs make.
    auto run = [&](int threads, bool alone) {
        std::vector<float> out(static_cast<size_t>(count * stride), 0.0f), state(static_cast<size_t>(count * 10));
        // Values cycle through 0 to 0.06 with period 7 while a channel owns 10 of them, so
        // neighbouring channels start from different histories.
        for (size_t i = 0; i < state.size(); ++i) state[i] = 0.01f * static_cast<float>(i % 7);
        std::vector<BiquadChannel> ch;
        for (int64_t k = 0; k < count; ++k)
            ch.push_back({coefs.data() + 20 * k, x.data(), out.data() + k * stride, state.data() + 10 * k, 0.5f});
        setParallelThreads(threads);
        if (alone)
            for (auto& c : ch) filterBiquadChannels(&c, 1, rows);
        else
            filterBiquadChannels(ch.data(), count, rows);
        // The thread count is global, so it is set back before returning and the next run does not
        // inherit this one's choice.
        setParallelThreads(0);
        // Appending the state lets one loop check both. With 9 columns of 4112 floats, a reported
        // index of 37008 or more is a state value, and a lower one divided by 4112 gives the
        // channel.
        out.insert(out.end(), state.begin(), state.end());
        return out;
    };
    const auto direct = run(1, false), streamed = run(4, false), alone = run(1, true);
    ASSERT_EQ(direct.size(), streamed.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        // Comparing bytes is stricter than comparing floats: it tells 0 from -0, which == treats
        // as equal.
        ASSERT_EQ(std::memcmp(&direct[i], &streamed[i], sizeof(float)), 0) << "value " << i;
        ASSERT_EQ(std::memcmp(&direct[i], &alone[i], sizeof(float)), 0) << "value " << i;
    }
}

TEST(BiquadBank, PiecesWithTheCarriedStateEqualTheWhole) {
    // 50 Hz at 96 kHz is where rounding a carried state hurts most.
    for (double fs : {44100.0, 96000.0}) {
        const int64_t rows = static_cast<int64_t>(fs / 2);
        auto x = noise(rows, 3);
        auto coefs = gammatoneCoefs(fs, {50, 70, 117, 200, 400, 1000, 3000, 9000, 15000});
        for (BiquadPath path : kPaths) {
            Bank whole(coefs, x.data(), rows);
            whole.run(path);
            // Pieces of 1, 2 and 3 samples take the short-call road through the lanes.
            const int64_t cuts[] = {0, 1, 3, 6, 777, rows / 3, rows / 2, rows / 2 + 5, rows};
            Bank pieces(coefs, x.data(), rows);
            // Nine cuts bound eight pieces. For 22050 rows their lengths are 1, 2, 3, 771, 6573,
            // 3675, 5 and 11020, so short pieces come both at the start and after long ones.
            for (size_t c = 0; c + 1 < std::size(cuts); ++c) {
                // The copy keeps the bank's own pointers at sample 0, so each cut is an offset
                // from the start and does not add to the previous one. The state pointers are
                // copied unchanged, and that is how one piece hands its state to the next.
                std::vector<BiquadChannel> part = pieces.channels;
                for (auto& ch : part) {
                    ch.input += cuts[c];
                    ch.output += cuts[c];
                }
                filterBiquadChannels(part.data(), static_cast<int64_t>(part.size()), cuts[c + 1] - cuts[c], path);
            }
            for (int64_t k = 0; k < whole.count(); ++k)
                EXPECT_LT(relativeRMS(pieces.output.data() + k * rows, whole.output.data() + k * rows, rows), 1e-6)
                    << pathName(path) << " fs " << fs << " channel " << k;
        }
    }
}

TEST(BiquadBank, StateCarriesBetweenLaneAndScalarPaths) {
    const int64_t rows = 4000, half = 1999;
    auto x = noise(rows, 9);
    auto coefs = gammatoneCoefs(44100, {60, 440, 2500, 7000, 11000});
    Bank whole(coefs, x.data(), rows);
    whole.run(BiquadPath::Scalar);
    for (auto [first, second] : {std::pair{BiquadPath::Automatic, BiquadPath::Scalar},
                                 std::pair{BiquadPath::Scalar, BiquadPath::Portable}}) {
        Bank split(coefs, x.data(), half);
        // The bank was built for 1999 rows and its output must now hold 4000 per channel. Growing
        // the vector may move it, so the next line points each channel at its new column before
        // anything runs.
        split.output.resize(static_cast<size_t>(split.count() * rows));
        for (int64_t k = 0; k < split.count(); ++k) split.channels[k].output = split.output.data() + k * rows;
        split.run(first);
        // Input and output move on together while the state pointers stay, so the second path
        // takes up at sample 1999 with the history the first one stored.
        for (auto& ch : split.channels) {
            ch.input += half;
            ch.output += half;
        }
        filterBiquadChannels(split.channels.data(), split.count(), rows - half, second);
        for (int64_t k = 0; k < whole.count(); ++k)
            EXPECT_LT(relativeRMS(split.output.data() + k * rows, whole.output.data() + k * rows, rows), 1e-6)
                << pathName(first) << " then " << pathName(second) << " channel " << k;
    }
}

TEST(BiquadBank, EachLaneStartsFromItsOwnHistory) {
    // Channels share an input but arrive with different histories (here the
    // states of four different earlier signals).
    const int64_t rows = 500;
    // All five filters are equal and share one input, so their outputs can differ only through
    // their histories. Five is one group of four and a channel left over.
    auto coefs = gammatoneCoefs(48000, {100, 100, 100, 100, 100});
    auto x = noise(rows, 21);
    std::vector<float> prior[5];
    std::vector<float> states(50, 0.0f), scratch(rows);
    // Each channel's history is made by filtering its own noise from rest, one channel at a time
    // on the scalar path. The filtered signal itself goes to scratch and is overwritten by the
    // next.
    for (int k = 0; k < 5; ++k) {
        prior[k] = noise(rows, 100 + k);
        BiquadChannel ch{coefs.data() + 20 * k, prior[k].data(), scratch.data(), states.data() + 10 * k, 1.0f};
        filterBiquadChannels(&ch, 1, rows, BiquadPath::Scalar);
    }
    for (BiquadPath path : {BiquadPath::Automatic, BiquadPath::Portable}) {
        for (int64_t n : {int64_t{2}, rows}) {
            // Filtering updates the state in place, so each run works on a copy and the next path
            // and length start from the same histories.
            std::vector<float> out(5 * rows, 0.0f), st = states;
            std::vector<BiquadChannel> chans;
            for (int k = 0; k < 5; ++k) chans.push_back({coefs.data() + 20 * k, x.data(), out.data() + k * rows, st.data() + 10 * k, 1.0f});
            filterBiquadChannels(chans.data(), 5, n, path);
            for (int k = 0; k < 5; ++k) {
                std::vector<float> ref(rows);
                BiquadChannel ch{coefs.data() + 20 * k, x.data(), ref.data(), nullptr, 1.0f};
                std::vector<float> s0(states.begin() + 10 * k, states.begin() + 10 * k + 10);
                ch.state = s0.data();
                doBiquadCascade(ch, n);
                // Just the first n samples were written, so the comparison stops there.
                EXPECT_LT(relativeRMS(out.data() + k * rows, ref.data(), n), 1e-6)
                    << pathName(path) << " rows " << n << " channel " << k;
            }
        }
    }
}

TEST(BiquadBank, InPlaceChannelsFilterTheirOwnInput) {
    const int64_t rows = 1000;
    auto coefs = gammatoneCoefs(44100, {300, 3000});
    auto a = noise(rows, 1), b = noise(rows, 2);
    std::vector<float> ra(rows), rb(rows), s(20, 0.0f), rs(20, 0.0f);
    BiquadChannel ref[2] = {{coefs.data(), a.data(), ra.data(), rs.data(), 1.0f},
                            {coefs.data() + 20, b.data(), rb.data(), rs.data() + 10, 1.0f}};
    // The reference has to run first, because the in-place run overwrites a and b with its output.
    filterBiquadChannels(ref, 2, rows, BiquadPath::Scalar);
    BiquadChannel inPlace[2] = {{coefs.data(), a.data(), a.data(), s.data(), 1.0f},
                                {coefs.data() + 20, b.data(), b.data(), s.data() + 10, 1.0f}};
    filterBiquadChannels(inPlace, 2, rows);
    for (int64_t i = 0; i < rows; ++i) {
        ASSERT_EQ(a[i], ra[i]) << i;
        ASSERT_EQ(b[i], rb[i]) << i;
    }
}

TEST(BiquadBank, InPlaceShortRunsInEveryKernel) {
    // Gammatone coefficients take the pair kernel; with one zero moved the
    // cascade only fits the general lane kernel. Runs of fewer than four
    // samples take the lanes' short road, which must not read back what it
    // has already written over its input.
    auto pairCoefs = gammatoneCoefs(48000, {1000});
    auto laneCoefs = pairCoefs;
    // The change has to reach the filter's numerator without making the cascade a general section,
    // or the second round would miss the lane kernel.
    laneCoefs[6] *= 1.5;
    for (const auto* coefs : {&pairCoefs, &laneCoefs}) {
        for (int64_t rows : {1, 2, 3, 4, 5, 11}) {
            auto x = noise(rows, 40 + static_cast<unsigned>(rows));
            std::vector<float> ref(rows), refState(10, 0.0f);
            BiquadChannel r{coefs->data(), x.data(), ref.data(), refState.data(), 1.0f};
            doBiquadCascade(r, rows);
            for (BiquadPath path : kPaths) {
                // The reference is made from x, so the in-place run gets a copy to overwrite, and
                // a state at rest.
                std::vector<float> y = x, state(10, 0.0f);
                BiquadChannel ch{coefs->data(), y.data(), y.data(), state.data(), 1.0f};
                filterBiquadChannels(&ch, 1, rows, path);
                const char* kind = coefs == &pairCoefs ? "pair" : "lane";
                for (int64_t i = 0; i < rows; ++i)
                    EXPECT_NEAR(y[i], ref[i], 1e-6 * std::fabs(ref[i]))
                        << kind << " " << pathName(path) << " rows " << rows << " sample " << i;
            }
        }
    }
}

TEST(BiquadBank, ZeroStateIsRestAndZeroInputStaysZero) {
    const int64_t rows = 257;
    std::vector<float> x(rows, 0.0f);
    auto coefs = gammatoneCoefs(48000, {100, 1000, 5000});
    for (BiquadPath path : kPaths) {
        Bank bank(coefs, x.data(), rows);
        // The bank's output starts at zero, so without this fill a kernel that skipped samples
        // would still pass.
        std::fill(bank.output.begin(), bank.output.end(), 1.0f);
        bank.run(path);
        for (float v : bank.output) ASSERT_EQ(v, 0.0f) << pathName(path);
        for (float v : bank.state) ASSERT_EQ(v, 0.0f) << pathName(path);
    }
}

}  // namespace
}  // namespace orvo::test
