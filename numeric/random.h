// Random sources: the seeded 64-bit Mersenne Twister (MT19937-64 of
// Matsumoto and Nishimura, as published), the system's cryptographic source,
// and seeded or unseeded Gaussian noise built on them.
//
// The Mersenne Twister state is one process-wide instance, unguarded: draw
// seeded values from one thread at a time, in a fixed order, for a seed to
// reproduce them. A draw before any seeding seeds with 5489. The system
// source is safe to call from any thread.
#pragma once

#include <cstdint>

namespace orvo {

// MT19937-64, the published interface.
void init_genrand64(uint64_t seed);
void init_by_array64(const uint64_t* init_key, uint64_t key_length);
uint64_t genrand64_int64();  // [0, 2^64 - 1]
int64_t genrand64_int63();   // [0, 2^63 - 1]
double genrand64_real1();    // [0, 1], 53-bit resolution
double genrand64_real2();    // [0, 1)
double genrand64_real3();    // (0, 1)

// The system's cryptographic random source (kernel getrandom), standing in
// for arc4random: 32 uniformly distributed bits per call.
uint32_t systemRandom();
// Uniform in [0, upperBound) without modulo bias; 0 when upperBound < 2.
uint32_t systemRandomUniform(uint32_t upperBound);

// One standard-normal value (Box-Muller, cosine branch). seed >= 0 draws two
// uniforms from the Mersenne Twister in 64-bit floats; seed < 0 draws them
// from the system source in 31-bit resolution (never 0). The seed's value
// matters only through its sign: seeding is getGaussianNoise's job.
float GaussianNoise(int64_t seed);

// values[i] = GaussianNoise(seed) * scale, i = 0 .. count - 1, in order, after
// seeding by the seed rule:
//   seed > 0   init_genrand64(seed): the values are reproducible;
//   seed = 0   a fresh seed, the low 31 bits of one systemRandom() value, then
//              as for that positive seed;
//   seed < 0   no seeding; every value from the system source.
// seedUsed, when not null, receives the seed the Mersenne Twister was given
// (the fresh one for seed 0, seed itself otherwise). Stops, with the values
// from there on not written, once an abort is asked (numeric/abort.h).
// Returns 0.
int getGaussianNoise(float* values, int64_t count, int64_t seed, float scale, int64_t* seedUsed = nullptr);

}  // namespace orvo
