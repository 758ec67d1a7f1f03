// The process-wide WELL512 random generator: seeding, draws, its saved record and the seed lock.
#include "Files/Support/Support_Random.h"

namespace {

// The seeding recurrence's multiplier and increment (a linear congruential step per word).
constexpr uint32_t kSeedMultiplier = 214013;
constexpr uint32_t kSeedIncrement = 2531011;
// WELL512a's tempering mask.
constexpr uint32_t kTemperMask = 0xDA442D24u;
// 2^-32: turns a 32-bit output into [0, 1).
constexpr double kUInt32ToUnit = 1.0 / 4294967296.0;
// Top bit of a 64-bit draw, cleared so draws are 63-bit.
constexpr uint64_t kDraw63Mask = 0x7FFFFFFFFFFFFFFFull;
// This is 2^63, one more than the largest 63-bit draw, so a modulo by a larger span could not
// change the draw.
constexpr uint64_t kDraw63Span = 0x8000000000000000ull;

// The lock sits beside the record, not in it, so saving and loading the generator's state leaves
// the lock as it is.
struct RandomGlobals {
    RandomState record;
    bool seedLocked;
};

constexpr RandomState SeededState(uint32_t seed)
{
    RandomState s{};
    uint32_t x = seed;
    for (uint32_t& word : s.state) {
        // The shifted value feeds the next step, so each word fits in 16 bits. Seed 0 gives
        // 2531011 >> 16 = 38, then (38 * 214013 + 2531011) >> 16 = 162.
        x = (x * kSeedMultiplier + kSeedIncrement) >> 16;
        word = x;
    }
    s.index = 0;
    s.seed = seed;
    return s;
}

// Start-up: seed 0's state, computed at compile time (no initialiser runs at start-up).
constexpr RandomGlobals kStart = {SeededState(0), false};
RandomGlobals g_random = kStart;

}  // namespace

uint32_t Random_SetSeed(uint32_t seed)
{
    g_random.record = SeededState(seed);
    return seed;
}

uint32_t Random_GetSeed()
{
    return g_random.record.seed;
}

uint32_t Random_NextUInt32()
{
    uint32_t* s = g_random.record.state;
    uint32_t i = g_random.record.index;
    uint32_t a = s[i];
    // The mask wraps the offset round the 16 words: with i = 5 this reads word 2.
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    const uint32_t d = a ^ ((a << 5) & kTemperMask);
    // Adding 15 under the mask steps the index back by one, and 0 goes to 15. The old word there
    // must be read before the result replaces it.
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_random.record.index = i;
    return s[i];
}

uint32_t Random_NextInt(int32_t n)
{
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return Random_NextUInt32() % magnitude;
}

double Random_NextDouble(double scale)
{
    const double unit = static_cast<double>(Random_NextUInt32()) * kUInt32ToUnit;
    return scale == 1.0 ? unit : unit * scale;
}

namespace {

uint64_t Draw63()
{
    // Two statements fix which output becomes the low half; inside one expression the order of the
    // calls would be unspecified and the sequence could not be reproduced.
    const uint64_t low = Random_NextUInt32();
    const uint64_t high = Random_NextUInt32();
    return ((high << 32) | low) & kDraw63Mask;
}

}  // namespace

uint64_t Random_NextUInt64Below(uint64_t span)
{
    const uint64_t draw = Draw63();
    // The zero test comes first because it also guards the modulo against a zero divisor.
    return span == 0 || span > kDraw63Span ? draw : draw % span;
}

int64_t Random_NextInt64(int64_t n)
{
    const uint64_t magnitude = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const int64_t value = static_cast<int64_t>(Random_NextUInt64Below(magnitude));
    return n < 0 ? -value : value;
}

void Random_SaveState(RandomState* out)
{
    *out = g_random.record;
}

void Random_LoadState(const RandomState& in)
{
    g_random.record = in;
    g_random.record.index &= RANDOM_STATE_WORDS - 1;  // a loaded record never indexes past the words
}

bool Random_SeedLocked()
{
    return g_random.seedLocked;
}

void Random_SetSeedLocked(bool locked)
{
    g_random.seedLocked = locked;
}

double Math_IRandomRange(int64_t a, int64_t b)
{
    const int64_t low = a < b ? a : b;
    const int64_t high = a < b ? b : a;
    // For -2 and 3 the span is 6. The full 64-bit range wraps to 0, which Random_NextUInt64Below
    // takes as 2^64.
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
    return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + Random_NextUInt64Below(span)));
}

uint32_t Random_ClockSeed(int64_t t)
{
    const uint64_t u = static_cast<uint64_t>(t);
    const uint32_t folded = static_cast<uint32_t>(u + static_cast<uint64_t>(t >> 32));
    // The low 16 bits are also moved to the top, so small clock values still reach the high half:
    // t = 3 gives 0x30003.
    return folded ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ static_cast<uint32_t>(u << 16);
}

void Random_ResetForTests()
{
    g_random = kStart;
}
