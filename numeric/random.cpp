#include "numeric/random.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "numeric/abort.h"
#include "numeric/parallel.h"

namespace orvo {

// ---------------------------------------------------------------------------
// MT19937-64, as published by Matsumoto and Nishimura (2004 version).

namespace {

constexpr int NN = 312;
constexpr int MM = 156;
constexpr uint64_t MATRIX_A = 0xB5026F5AA96619E9ULL;
constexpr uint64_t UM = 0xFFFFFFFF80000000ULL;  // most significant 33 bits
constexpr uint64_t LM = 0x7FFFFFFFULL;          // least significant 31 bits

uint64_t mt[NN];
int mti = NN + 1;  // NN + 1: not yet seeded

}  // namespace

void init_genrand64(uint64_t seed) {
    mt[0] = seed;
    for (mti = 1; mti < NN; mti++)
        mt[mti] = 6364136223846793005ULL * (mt[mti - 1] ^ (mt[mti - 1] >> 62)) + uint64_t(mti);
}

void init_by_array64(const uint64_t* init_key, uint64_t key_length) {
    init_genrand64(19650218ULL);
    if (!init_key || key_length == 0) return;
    uint64_t i = 1, j = 0;
    uint64_t k = uint64_t(NN) > key_length ? uint64_t(NN) : key_length;
    for (; k; k--) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 62)) * 3935559000370003845ULL)) + init_key[j] + j;
        i++;
        j++;
        if (i >= uint64_t(NN)) {
            mt[0] = mt[NN - 1];
            i = 1;
        }
        if (j >= key_length) j = 0;
    }
    for (k = NN - 1; k; k--) {
        mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 62)) * 2862933555777941757ULL)) - i;
        i++;
        if (i >= uint64_t(NN)) {
            mt[0] = mt[NN - 1];
            i = 1;
        }
    }
    mt[0] = 1ULL << 63;  // MSB set: the initial array is never all zero
}

uint64_t genrand64_int64() {
    static const uint64_t mag01[2] = {0ULL, MATRIX_A};
    uint64_t x;
    if (mti >= NN) {  // generate NN words at one time
        if (mti == NN + 1) init_genrand64(5489ULL);
        int i;
        for (i = 0; i < NN - MM; i++) {
            x = (mt[i] & UM) | (mt[i + 1] & LM);
            mt[i] = mt[i + MM] ^ (x >> 1) ^ mag01[int(x & 1ULL)];
        }
        for (; i < NN - 1; i++) {
            x = (mt[i] & UM) | (mt[i + 1] & LM);
            mt[i] = mt[i + (MM - NN)] ^ (x >> 1) ^ mag01[int(x & 1ULL)];
        }
        x = (mt[NN - 1] & UM) | (mt[0] & LM);
        mt[NN - 1] = mt[MM - 1] ^ (x >> 1) ^ mag01[int(x & 1ULL)];
        mti = 0;
    }
    x = mt[mti++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    x ^= (x >> 43);
    return x;
}

int64_t genrand64_int63() { return int64_t(genrand64_int64() >> 1); }

double genrand64_real1() { return double(genrand64_int64() >> 11) * (1.0 / 9007199254740991.0); }

double genrand64_real2() { return double(genrand64_int64() >> 11) * (1.0 / 9007199254740992.0); }

double genrand64_real3() { return (double(genrand64_int64() >> 12) + 0.5) * (1.0 / 4503599627370496.0); }

// ---------------------------------------------------------------------------
// System source. Each thread keeps a small block of kernel random bytes so
// that noise of millions of values does not cost a system call per value;
// the bytes are used once each and never shared between threads.

namespace {

struct RandomBlock {
    uint32_t words[64];
    int next = 64;
};

thread_local RandomBlock tBlock;

void refill(RandomBlock& b) {
    auto* p = reinterpret_cast<unsigned char*>(b.words);
    size_t need = sizeof(b.words);
    while (need > 0) {
        const ssize_t got = getrandom(p, need, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // getrandom cannot fail on the kernels we run on once the pool is
            // ready; keep the contract of returning values rather than abort.
            std::memset(p, 0, need);
            break;
        }
        p += got;
        need -= size_t(got);
    }
    b.next = 0;
}

}  // namespace

uint32_t systemRandom() {
    RandomBlock& b = tBlock;
    if (b.next >= 64) refill(b);
    return b.words[b.next++];
}

uint32_t systemRandomUniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the lowest 2^32 mod upperBound values so each residue is equally likely.
    const uint32_t floor = uint32_t(-upperBound) % upperBound;
    for (;;) {
        const uint32_t r = systemRandom();
        if (r >= floor) return r % upperBound;
    }
}

// ---------------------------------------------------------------------------
// Gaussian noise.

float GaussianNoise(int64_t seed) {
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    if (seed >= 0) {
        const double u1 = double(genrand64_int64() >> 11) * (1.0 / 9007199254740992.0);
        const double u2 = double(genrand64_int64() >> 11) * (1.0 / 9007199254740992.0);
        return float(std::cos(kTwoPi * u2) * std::sqrt(-2.0 * std::log(u1)));
    }
    constexpr float kScale31 = 1.0f / 2147483648.0f;
    const float u1 = float((systemRandom() & 0x7fffffffu) + 1u) * kScale31;
    const float r = std::sqrt(-2.0f * std::log(u1));
    const float u2 = float((systemRandom() & 0x7fffffffu) + 1u) * kScale31;
    return float(double(r) * std::cos(kTwoPi * double(u2)));
}

int getGaussianNoise(float* values, int64_t count, int64_t seed, float scale, int64_t* seedUsed) {
    if (seed == 0) {
        const int64_t fresh = int64_t(systemRandom() & 0x7fffffffu);
        init_genrand64(uint64_t(fresh));
        if (seedUsed) *seedUsed = fresh;
    } else {
        if (seed > 0) init_genrand64(uint64_t(seed));
        if (seedUsed) *seedUsed = seed;
    }
    AbortPoll abort;
    if (seed < 0) {
        for (int64_t i = 0; i < count; ++i) {
            if (abort.due()) return 0;
            values[i] = GaussianNoise(seed) * scale;
        }
        return 0;
    }
    // The generator's words are drawn serially, in the order GaussianNoise
    // draws them, block by block; the Box-Muller transform of a block (the
    // costly part) then runs in parallel. The values are those of the serial
    // loop, bit for bit.
    constexpr int64_t kBlock = int64_t(1) << 16, kChunk = 4096;
    constexpr double kTwoPi = 6.283185307179586476925286766559;
    std::vector<uint64_t> words(size_t(2 * std::min(count, kBlock)));
    for (int64_t first = 0; first < count; first += kBlock) {
        const int64_t n = std::min(kBlock, count - first);
        if (abort.due(n)) return 0;
        for (int64_t i = 0; i < 2 * n; ++i) words[size_t(i)] = genrand64_int64();
        parallelFor((n + kChunk - 1) / kChunk, [&](int64_t c) {
            const int64_t end = std::min(n, (c + 1) * kChunk);
            for (int64_t i = c * kChunk; i < end; ++i) {
                const double u1 = double(words[size_t(2 * i)] >> 11) * (1.0 / 9007199254740992.0);
                const double u2 = double(words[size_t(2 * i + 1)] >> 11) * (1.0 / 9007199254740992.0);
                values[first + i] = float(std::cos(kTwoPi * u2) * std::sqrt(-2.0 * std::log(u1))) * scale;
            }
        });
    }
    return 0;
}

}  // namespace orvo
