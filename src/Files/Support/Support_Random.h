// The process-wide WELL512 random generator: seeding, draws, its saved record and the seed lock.
#pragma once

#include <cstdint>

// Number of 32-bit words of generator state.
constexpr int RANDOM_STATE_WORDS = 16;

// The saved form of the generator (rollback frames, input recordings): 72 bytes.
struct RandomState {
    uint32_t state[RANDOM_STATE_WORDS];
    uint32_t index;
    uint32_t seed;
};
static_assert(sizeof(RandomState) == 72, "RandomState is saved as 72 bytes");

// Stores the seed, fills the state from it, index 0; returns the seed.
uint32_t Random_SetSeed(uint32_t seed);
// The seed last given to Random_SetSeed (0 at start-up).
uint32_t Random_GetSeed();
// The next 32-bit output.
uint32_t Random_NextUInt32();
// A value in [0, |n|), |n| taken as unsigned (n = INT32_MIN gives 2147483648); n must not be 0.
uint32_t Random_NextInt(int32_t n);
// NextUInt32 x 2^-32 x scale; scale exactly 1.0 leaves the last multiply out.
double Random_NextDouble(double scale);
// A 63-bit draw modulo |n|, negated for negative n: [0, n) or (n, 0]; n must not be 0.
int64_t Random_NextInt64(int64_t n);
// A 63-bit draw modulo span, span in 1 .. 2^64 - 1 as unsigned; span 0 stands for 2^64 and, like any
// span past 63 bits, gives the whole 63-bit draw.
uint64_t Random_NextUInt64Below(uint64_t span);

void Random_SaveState(RandomState* out);
void Random_LoadState(const RandomState& in);

// While set (by the rollback layer during a session) scripts may not seed the generator.
bool Random_SeedLocked();
void Random_SetSeedLocked(bool locked);

// An integer in [min(a, b), max(a, b)] as a double; the span is computed in unsigned 64 bits.
double Math_IRandomRange(int64_t a, int64_t b);

// The seed randomize makes from t = start counter + microseconds since start-up.
uint32_t Random_ClockSeed(int64_t t);

// Back to the start-up state (seed 0's state, stored seed 0, unlocked): for tests.
void Random_ResetForTests();
