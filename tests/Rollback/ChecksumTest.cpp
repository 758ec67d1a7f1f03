// The state checksum against a plain 64-bit model of its sums, over the block folds, signs and odd lengths.
#include "multiplayer/lib/Sync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The checksum summed in 64 bits word by word; each fold keeps the low 32 bits as a signed value,
// which is what 32-bit sums that wrap hold.
uint32_t Reference(const std::vector<uint8_t>& bytes)
{
    auto fold = [](int64_t sum) {
        const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(sum));
        return static_cast<int64_t>((low & 0xFFFF) + (low >> 16));
    };
    int64_t sum1 = 0xFFFF;
    int64_t sum2 = 0xFFFF;
    size_t words = bytes.size() / 2;
    size_t at = 0;
    while (words > 0) {
        const size_t block = words < 360 ? words : 360;
        for (size_t i = 0; i < block; ++i, at += 2) {
            sum1 += static_cast<int16_t>(static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)));
            sum2 += sum1;
        }
        words -= block;
        sum1 = fold(sum1);
        sum2 = fold(sum2);
    }
    if (bytes.size() % 2 != 0) {
        sum1 += bytes.back();
        sum2 += sum1;
    }
    return (static_cast<uint32_t>(fold(sum2)) << 16) | static_cast<uint32_t>(fold(sum1));
}

std::vector<uint8_t> Pattern(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

uint32_t Checksum(const std::vector<uint8_t>& bytes)
{
    return static_cast<uint32_t>(Sync::Checksum(bytes.data(), static_cast<int32_t>(bytes.size())));
}

TEST(Checksum, AnEmptyStateHasEveryBitSet)
{
    EXPECT_EQ(static_cast<uint32_t>(Sync::Checksum(nullptr, 0)), 0xFFFFFFFFu);
    EXPECT_EQ(Checksum({}), 0xFFFFFFFFu);
}

TEST(Checksum, MatchesTheWordByWordSums)
{
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one word", {0x34, 0x12}},
        {"odd length: the last byte counts unsigned", {0x01, 0x00, 0xFF}},
        {"a negative word is sign-extended", {0x00, 0x80, 0xFF, 0xFF}},
        {"720 words: two full blocks, a fold between", Pattern(1440, 7)},
        {"a block and a few words, odd", Pattern(2 * 365 + 1, 11)},
        // Every word at -32768 drives both sums far negative, so the folds shift negative sums.
        {"720 words of the most negative value", [] {
             std::vector<uint8_t> b(1440);
             for (size_t i = 0; i < b.size(); i += 2) b[i + 1] = 0x80;
             return b;
         }()},
        // Every word at 32767 carries sum2 past 32 bits within one block.
        {"720 words of the largest value", [] {
             std::vector<uint8_t> b(1440, 0xFF);
             for (size_t i = 0; i < b.size(); i += 2) b[i + 1] = 0x7F;
             return b;
         }()},
        {"300 KB", Pattern(300 * 1024, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Checksum(c.bytes), Reference(c.bytes));
    }
}

TEST(Checksum, AgreesWithTheModelAtEveryShortLength)
{
    // The summing runs eight words side by side; every length up to past a block and its remainders.
    const std::vector<uint8_t> bytes = Pattern(2 * 400, 5);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length));
        ASSERT_EQ(Checksum(head), Reference(head)) << length;
    }
}

TEST(Checksum, KnownValues)
{
    // One word 0x1234: sum1 = 0xFFFF + 0x1234 = 0x11233 folds to 0x1234; sum2 = 0xFFFF + 0x11233 =
    // 0x21232 folds to 0x1234.
    EXPECT_EQ(Checksum({0x34, 0x12}), 0x12341234u);
    // One byte 0x05: sum1 = 0x10004, sum2 = 0x20003, folded 0x0005 and 0x0005.
    EXPECT_EQ(Checksum({0x05}), 0x00050005u);
}

}  // namespace
