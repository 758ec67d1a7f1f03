// CRC-32, MurmurHash3 and the hash-map key functions against known vectors; radix digits, white space, categories.
#include "Files/Support/CRC32.h"
#include "Files/Support/CharTests.h"
#include "Files/Support/KeyHash.h"
#include "Files/Support/Support_Various.h"
#include "Files/Support/UnicodeCategory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Runs the hash and character functions over literal inputs and compares the results with values
// written out in the tests. The larger tests keep input and expected result side by side in a
// local table and walk it in one loop. They use EXPECT checks that stream the failing input, so
// one bad row does not hide the rows after it. BytesCase serves the MurmurHash3 table and holds a
// std::string rather than a char pointer, so that zero bytes and the exact length survive. The
// tests share no state of their own and can run in any order.
struct BytesCase {
    std::string bytes;
    uint32_t seed;
    uint32_t hash;
};

}  // namespace

TEST(Crc32, KnownVectorsWithoutFinalInversion)
{
    // Called ahead of the first checksum so that this test does not depend on another one having
    // set up the table.
    CRC32_InitTable();
    EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);  // complement of the usual 0x352441C2
    EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
    EXPECT_EQ(CRC32_String("The quick brown fox jumps over the lazy dog"), 0xBEB05CC6u);
    EXPECT_EQ(CRC32_String("a"), 0x174841BCu);
    // No bytes leave the all-ones start value untouched; with the usual final inversion this would
    // be 0. Null text counts as empty.
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    // Buffers run over zero bytes; the string form stops at the first one.
    EXPECT_EQ(CRC32_Buffer("\0\0\0\0", 4), 0xDEBB20E3u);
    // The length of 3 ends the buffer form and the embedded zero ends the string form, so both
    // hash just "abc".
    EXPECT_EQ(CRC32_Buffer("abc\0def", 3), CRC32_String("abc\0def"));
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    // A negative length is treated like 0 and must not turn into a huge unsigned count.
    EXPECT_EQ(CRC32_Buffer("abc", -5), 0xFFFFFFFFu);
}

TEST(MurmurHash3, PublishedVectors)
{
    // Lengths 1 to 3 exercise the tail alone, 4 one whole block, and 13 three blocks plus a tail
    // byte. Rows with zero bytes pass a length to std::string, because a plain literal would end
    // at the first zero. Seed 0x5082EDEE equals the mixed block 0x87654321, so the two cancel to 0
    // and the hash matches four zero bytes under seed 0.
    const BytesCase cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7u},
        {"", 0xFFFFFFFFu, 0x81F16F39u},
        {std::string("\0\0\0\0", 4), 0, 0x2362F9DEu},
        {"\xff\xff\xff\xff", 0, 0x76293B50u},
        {"\x21\x43\x65\x87", 0, 0xF55B516Bu},
        {"\x21\x43\x65\x87", 0x5082EDEEu, 0x2362F9DEu},
        {"a", 0x9747B28Cu, 0x7FA09EA6u},
        {"aa", 0x9747B28Cu, 0x5D211726u},
        {"aaa", 0x9747B28Cu, 0x283E0130u},
        {"aaaa", 0x9747B28Cu, 0x5A97808Au},
        {"abcd", 0x9747B28Cu, 0xF0478627u},
        {"abc", 0, 0xB3DD93FAu},
        {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        {"Hello, world!", 1234, 0xFAF6CDB3u},
        {"\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80\xcf\x80", 0x9747B28Cu, 0xD58063C1u},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0, 0xEE925B90u},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
        {std::string(256, 'a'), 0x9747B28Cu, 0x37405BDCu},
    };
    for (const BytesCase& c : cases) {
        EXPECT_EQ(MurmurHash3_x86_32(c.bytes.data(), static_cast<int>(c.bytes.size()), c.seed), c.hash)
            << c.bytes;
    }
    EXPECT_EQ(MurmurHash3_x86_32("abc", -1, 0), 0u);  // a negative length hashes nothing
}

TEST(KeyHash, FunctionsOfTheHashMaps)
{
    // The hash is key * 0x9E3779B1 + 1 in 32 bits, so key 0 gives 1 and key 1 gives the multiplier
    // plus 1.
    EXPECT_EQ(HashMap_IntHash(0), 1u);
    EXPECT_EQ(HashMap_IntHash(1), 0x9E3779B2u);
    EXPECT_EQ(HashMap_IntHash(-1), 1u - 0x9E3779B1u);  // wraps in 32 bits
    EXPECT_EQ(HashMap_IntHash(100000), uint32_t(1u + 100000u * 0x9E3779B1u));
    EXPECT_TRUE(HashMap_IntKeysEqual(7, 7));
    EXPECT_FALSE(HashMap_IntKeysEqual(7, -7));
    EXPECT_TRUE(HashMap_Int64KeysEqual(int64_t(1) << 40, int64_t(1) << 40));
    // The two keys agree in their low 32 bits, so a comparison narrowed to int would wrongly call
    // them equal.
    EXPECT_FALSE(HashMap_Int64KeysEqual(int64_t(1) << 40, 0));

    // Same value as the "abc" row with seed 0 in the MurmurHash3 table: string keys use that hash
    // with seed 0.
    EXPECT_EQ(HashMap_StringHash("abc"), 0xB3DD93FAu);
    EXPECT_EQ(HashMap_StringHash(""), 0u);
    // Two strings with separate buffers, so equality has to come from the characters and not from
    // the address.
    const std::string a = "x_position";
    const std::string b = "x_position";
    EXPECT_TRUE(HashMap_StringKeysEqual(a.c_str(), b.c_str()));
    EXPECT_FALSE(HashMap_StringKeysEqual("x_position", "x_positio"));

    // The address is shifted right by 8 and 1 is added: 0x12345678 becomes 0x123456, then
    // 0x123457.
    EXPECT_EQ(HashMap_PointerHash(reinterpret_cast<void*>(0x12345678)), 0x123457u);
    // Shifted down, this address is 0xAB << 32, whose low 32 bits are zero, so only the added 1 is
    // left after narrowing.
    EXPECT_EQ(HashMap_PointerHash(reinterpret_cast<void*>(uintptr_t(0xAB) << 40)), uint32_t((0xABull << 32) + 1));
    int x = 0;
    int y = 0;
    EXPECT_TRUE(HashMap_PointerKeysEqual(&x, &x));
    EXPECT_FALSE(HashMap_PointerKeysEqual(&x, &y));
}

TEST(CharTests, RadixDigits)
{
    struct RadixCase {
        int character;
        int radix;
        bool digit;
    };
    // A character counts when its digit value is below the radix, with letters of either case
    // worth 10 to 35: 'f' is 15 and passes for 16, 'g' is 16 and fails. Radix 1 leaves only '0',
    // radix 0 or less leaves nothing, and a radix above 36 adds no further characters.
    const RadixCase cases[] = {
        {'f', 16, true}, {'g', 16, false}, {'Z', 36, true}, {'z', 36, true}, {'F', 16, true},
        {'0', 1, true},  {'1', 1, false},  {'9', 10, true}, {'a', 10, false}, {'7', 8, true},
        {'8', 8, false}, {'0', 0, false},  {'0', -3, false}, {'z', 100, true}, {'_', 36, false},
        {' ', 36, false}, {0, 36, false},
    };
    for (const RadixCase& c : cases) {
        EXPECT_EQ(Char_IsRadixDigit(c.character, c.radix), c.digit)
            << static_cast<char>(c.character) << " radix " << c.radix;
    }
}

TEST(CharTests, WhiteSpace)
{
    struct SpaceCase {
        uint32_t codePoint;
        bool space;
    };
    // The set is wider than the usual notion of white space: a surrogate (0xD800) and private-use
    // code points (0xE000, 0x10FFFD) count, while the control 0x85 does not. Values past 0x10FFFF
    // must give false.
    const SpaceCase cases[] = {
        {0x20, true},     {0x09, true},     {0x0D, true},      {0x0E, false},    {0x85, false},
        {0xA0, true},     {0x2028, true},   {0x3000, true},    {0xFEFF, true},   {0x41, false},
        {0x1680, true},   {0x2029, true},   {0x200B, true},    {0x0903, true},  // Mc counts too
        {0xD800, true},   {0xE000, true},   {0x10FFFD, true},  {0xA1, false},    {0x0378, false},
        {0x1F600, false}, {0x110000, false}, {0xFFFFFFFF, false},
    };
    for (const SpaceCase& c : cases) {
        EXPECT_EQ(Char_IsWhiteSpace(c.codePoint), c.space) << std::hex << c.codePoint;
    }
}

TEST(UnicodeCategory, TableAgreesWithTheUnicodeData)
{
    struct CategoryCase {
        uint32_t codePoint;
        int category;
    };
    // 0xAC01 is one past the first Hangul syllable, so it is right only if the range between the
    // data file's first and last entries was filled in. 0x110000 lies outside Unicode and must
    // read as unassigned, like the noncharacter 0x10FFFF.
    const CategoryCase cases[] = {
        {0x41, kUnicodeCategoryUppercaseLetter},
        {0x61, kUnicodeCategoryLowercaseLetter},
        {0x01C5, kUnicodeCategoryTitlecaseLetter},
        {0x30, kUnicodeCategoryDecimalNumber},
        {0x00, kUnicodeCategoryControl},
        {0x0378, kUnicodeCategoryUnassigned},
        {0x4E00, kUnicodeCategoryOtherLetter},  // inside a ranged entry of the data file
        {0x9FFF, kUnicodeCategoryOtherLetter},
        {0xAC01, kUnicodeCategoryOtherLetter},  // Hangul syllables, also a range
        {0xDB80, kUnicodeCategorySurrogate},
        {0xF0000, kUnicodeCategoryPrivateUse},
        {0x20AC, kUnicodeCategoryCurrencySymbol},
        {0x1F600, kUnicodeCategoryOtherSymbol},
        {0xE0001, kUnicodeCategoryFormat},
        {0x10FFFF, kUnicodeCategoryUnassigned},
        {0x110000, kUnicodeCategoryUnassigned},
    };
    for (const CategoryCase& c : cases) {
        EXPECT_EQ(Unicode_GetCategory(c.codePoint), c.category) << std::hex << c.codePoint;
    }
}
