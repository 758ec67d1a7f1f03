// The WELL512 generator: seed 0's known state and draws, start-up state, saved records, ranges.
#include "Files/Support/Support_Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Pins the generator to known words and draws, then checks saving, loading, ranges and seeding
// around them. The generator is one shared state behind free functions, so the fixture resets it
// before and after each test and the results do not depend on test order. Tests replay draws by
// saving the state, drawing, and loading it again.
constexpr uint32_t kSeedZeroState[RANDOM_STATE_WORDS] = {38, 162, 567, 1890, 6210, 20317, 849, 2811, 9218, 30140,
                                                         32927, 42028, 6212, 20324, 872, 2886};
constexpr uint32_t kSeedZeroDraws[] = {3473694700u, 3873705934u, 1301109006u};

class RandomTest : public testing::Test {
protected:
    void SetUp() override { Random_ResetForTests(); }
    void TearDown() override { Random_ResetForTests(); }
};

// Needs a generator just reset or seeded with 0. The state is read first because the three draws
// at the end change it, so a second call needs a new seeding.
void ExpectSeedZeroSequence()
{
    RandomState s{};
    Random_SaveState(&s);
    for (int i = 0; i < RANDOM_STATE_WORDS; ++i) {
        EXPECT_EQ(s.state[i], kSeedZeroState[i]) << "word " << i;
    }
    EXPECT_EQ(s.index, 0u);
    EXPECT_EQ(s.seed, 0u);
    for (uint32_t expected : kSeedZeroDraws) {
        EXPECT_EQ(Random_NextUInt32(), expected);
    }
}

TEST_F(RandomTest, StartUpAndSeedZeroGiveTheKnownStateAndDraws)
{
    ExpectSeedZeroSequence();
    // Moves the generator further on, so the second pass succeeds only if seeding restores words
    // and index alike.
    Random_NextUInt32();
    EXPECT_EQ(Random_SetSeed(0), 0u);
    ExpectSeedZeroSequence();
}

TEST_F(RandomTest, SeedIsStoredUnsignedAndRepeatsItsSequence)
{
    EXPECT_EQ(Random_SetSeed(static_cast<uint32_t>(-1)), 4294967295u);
    EXPECT_EQ(Random_GetSeed(), 4294967295u);
    const uint32_t first = Random_NextUInt32();
    Random_SetSeed(static_cast<uint32_t>(-1));
    EXPECT_EQ(Random_NextUInt32(), first);
}

TEST_F(RandomTest, SaveDrawLoadRepeatsTheDrawsAndSeed)
{
    Random_SetSeed(1234);
    // 21 draws go once round the 16 words and 5 beyond, so a load that forgot the index would
    // show.
    for (int i = 0; i < 21; ++i) {
        Random_NextUInt32();  // an index away from 0
    }
    RandomState saved{};
    Random_SaveState(&saved);
    // 40 draws go round the 16 words more than twice, so a wrongly restored word has its chance to
    // show.
    uint32_t draws[40];
    for (uint32_t& d : draws) {
        d = Random_NextUInt32();
    }
    // Replaces state and seed, so the load has to bring both back.
    Random_SetSeed(99);
    Random_LoadState(saved);
    EXPECT_EQ(Random_GetSeed(), 1234u);
    for (uint32_t d : draws) {
        EXPECT_EQ(Random_NextUInt32(), d);
    }
}

TEST_F(RandomTest, LoadedIndexPastTheWordsStaysInside)
{
    RandomState bad{};
    Random_SaveState(&bad);
    bad.index = 0xFFFFFFF0u;
    Random_LoadState(bad);
    RandomState now{};
    Random_SaveState(&now);
    EXPECT_LT(now.index, static_cast<uint32_t>(RANDOM_STATE_WORDS));
    // A draw uses the index to reach the words, so this would read outside them if the load had
    // kept the bad value.
    Random_NextUInt32();
}

TEST_F(RandomTest, BoundedDrawsStayInTheirRangesWithTheirSigns)
{
    struct Case {
        int64_t n;
        int64_t low;
        int64_t high;  // inclusive
    };
    // A bound n gives 0 to n - 1, and a negative one the mirror image: -10 gives -9 to 0. The
    // lowest int64 has no positive counterpart, so its range starts at the minimum plus 1.
    const Case cases[] = {
        {1, 0, 0},
        {10, 0, 9},
        {-10, -9, 0},
        {std::numeric_limits<int64_t>::max(), 0, std::numeric_limits<int64_t>::max() - 1},
        {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::min() + 1, 0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 200; ++i) {
            const int64_t v = Random_NextInt64(c.n);
            EXPECT_GE(v, c.low) << c.n;
            EXPECT_LE(v, c.high) << c.n;
        }
    }
    // The range checks alone would pass if each draw returned 0; this shows that negative bounds
    // do give negative values.
    bool sawNegative = false;
    for (int i = 0; i < 50; ++i) {
        sawNegative |= Random_NextInt64(-1000000) < 0;
        // The int form is limited by the magnitude of its bound, which for the lowest int is
        // 2147483648 and fits only in unsigned.
        EXPECT_LT(Random_NextInt(-2147483647 - 1), 2147483648u);
        EXPECT_LT(Random_NextInt(-7), 7u);
    }
    EXPECT_TRUE(sawNegative);
}

TEST_F(RandomTest, NextDoubleScalesTheSameDraw)
{
    RandomState s{};
    Random_SaveState(&s);
    const double unit = Random_NextDouble(1.0);
    // Going back to the saved state makes the next call use the same draw, so only the scale
    // differs. Multiplying by -8 is exact in binary, which allows a test for equality.
    Random_LoadState(s);
    EXPECT_EQ(Random_NextDouble(-8.0), unit * -8.0);
    Random_LoadState(s);
    // The draw is divided by 2^32: 3473694700 gives about 0.8088. The largest draw, 4294967295,
    // still stays below 1.
    EXPECT_EQ(Random_NextDouble(1.0), static_cast<double>(kSeedZeroDraws[0]) / 4294967296.0);
    EXPECT_GE(unit, 0.0);
    EXPECT_LT(unit, 1.0);
}

TEST_F(RandomTest, IRandomRangeCoversExtremeSpansWithoutOverflow)
{
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(Math_IRandomRange(7, 7), 7.0);
    for (int i = 0; i < 100; ++i) {
        // Limits in the wrong order are accepted and still give values from 2 to 5.
        const double v = Math_IRandomRange(5, 2);
        EXPECT_GE(v, 2.0);
        EXPECT_LE(v, 5.0);
        const double whole = Math_IRandomRange(kMin, kMax);  // span wraps to 2^64: whole 63-bit draw
        EXPECT_GE(whole, static_cast<double>(kMin));
        // As a double the int64 maximum rounds up to 2^63, so this bound allows a result that was
        // rounded the same way.
        EXPECT_LE(whole, static_cast<double>(kMax));
        EXPECT_GE(Math_IRandomRange(0, kMax), 0.0);
        EXPECT_LE(Math_IRandomRange(kMin, -1), 0.0);
    }
}

TEST_F(RandomTest, SeedLockIsAPlainFlag)
{
    EXPECT_FALSE(Random_SeedLocked());
    Random_SetSeedLocked(true);
    EXPECT_TRUE(Random_SeedLocked());
    Random_ResetForTests();
    EXPECT_FALSE(Random_SeedLocked());
}

// The value 0x12345678 folds to 0x444C444C. A counter of 2^32 leaves 1, because only its high half
// reaches the sum. For -1 the sum is -2, and the two xor steps bring 0xFFFFFFFE down to 1 as well,
// so different counters can share a seed.
TEST_F(RandomTest, ClockSeedFoldsTheCounterValue)
{
    struct Case {
        int64_t t;
        uint32_t seed;
    };
    // Worked by hand: low32(t + (t >> 32)) ^ ((t >> 16) & 0xFFFF) ^ low32(t << 16).
    const Case cases[] = {
        {0, 0u},
        {1, 0x00010001u},
        {0x0000000100000000, 0x00000001u},
        {0x0000000012345678, 0x12345678u ^ 0x1234u ^ 0x56780000u},
        {-1, 0xFFFFFFFEu ^ 0xFFFFu ^ 0xFFFF0000u},  // t >> 32 is -1: arithmetic
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Random_ClockSeed(c.t), c.seed) << c.t;
    }
}

}  // namespace
