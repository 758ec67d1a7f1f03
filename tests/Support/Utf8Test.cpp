// UTF-8 helpers: lead-byte rule, decoding and encoding, counting, white space, comparisons and search.
#include "Files/Support/UTF8.h"

#include "Platform/MemoryManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Counts characters one byte at a time, the way the word-at-a-time count must agree with.
uint32_t SlowLength(const char* text)
{
    uint32_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        count += (*p & 0xC0) != 0x80;
    }
    return count;
}

}  // namespace

TEST(Utf8, LeadByteRule)
{
    const struct {
        unsigned char lead;
        int length;
    } cases[] = {{0x41, 1}, {0x7F, 1}, {0xC3, 2}, {0xDF, 2}, {0xE2, 3}, {0xEF, 3}, {0xF0, 4},
                 {0xF7, 4}, {0xF8, 3}, {0xFF, 3}, {0x80, 2}, {0x9F, 2}, {0xA0, 3}, {0xBF, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(UTF8_CharByteLength(c.lead), c.length) << int(c.lead);
    }
}

TEST(Utf8, EncodeBoundaries)
{
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
        {0x110000, "\xf4\x90\x80\x80"},
        {0x200000, "\xf0\x80\x80\x80"},  // bits above bit 20 are dropped
    };
    for (const auto& c : cases) {
        unsigned char buffer[4] = {};
        const uint8_t count = UTF8_EncodeChar(buffer, c.codePoint);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), c.bytes) << std::hex << c.codePoint;

        char text[8] = {};
        char* cursor = text;
        UTF8_PutChar(&cursor, c.codePoint);
        EXPECT_EQ(cursor - text, static_cast<ptrdiff_t>(c.bytes.size()));
        if (c.codePoint < 0x200000) {
            const char* read = text;
            EXPECT_EQ(UTF8_GetChar(&read), c.codePoint);
            EXPECT_EQ(read, cursor);
        }
    }
}

TEST(Utf8, DecodingTakesMalformedInputAsWritten)
{
    const struct {
        std::string bytes;
        uint32_t codePoint;
        int advance;
    } cases[] = {
        {"\xc0\x80", 0, 2},  // overlong zero
        {"\xe0\x80\xaf", 0x2F, 3},  // overlong slash
        {"\xed\xa0\x80", 0xD800, 3},  // a surrogate decodes as written
        {"\x80z", (0x00u << 6) | 0x3A, 2},  // a stray continuation byte leads a 2-byte character
        {"\xbf\x81\x82", (0x0Fu << 12) | (0x01u << 6) | 0x02, 3},
        {"\xf8\x81\x82", (0x08u << 12) | (0x01u << 6) | 0x02, 3},
        {"\xc3", 0x03u << 6, 1},  // cut short by the terminator: zero bits, stops on it
        {"\xf0\x9f", (0x1Fu << 12), 2},
        {"", 0, 1},  // the terminator is stepped over like a one-byte character
    };
    for (const auto& c : cases) {
        const char* cursor = c.bytes.c_str();
        EXPECT_EQ(UTF8_PeekChar(cursor), c.codePoint) << c.bytes;
        EXPECT_EQ(UTF8_GetChar(&cursor), c.codePoint) << c.bytes;
        EXPECT_EQ(cursor - c.bytes.c_str(), c.advance) << c.bytes;
    }
    char mutableText[] = "\xc3\xa9x";
    char* cursor = mutableText;
    EXPECT_EQ(UTF8_GetChar(&cursor), 0xE9u);
    EXPECT_EQ(*cursor, 'x');
}

TEST(Utf8, LengthAgreesWithByteCountAtEveryAlignment)
{
    EXPECT_EQ(UTF8_Length("a\xc3\xa9" "b"), 3u);
    EXPECT_EQ(UTF8_Length(""), 0u);
    const std::string samples[] = {"a",         "ab",         "abc",   "\xc3\xa9",       "a\xe2\x82\xac",
                                   "abcdefg",   "\xf0\x9f\x98\x80" "abc", "\x80\x80\x80", "x\xc3\xa9y\xe2\x82\xac"
                                   "z\xf0\x9f\x98\x80" "end of a longer text"};
    alignas(16) char buffer[64];
    for (const std::string& sample : samples) {
        for (int offset = 0; offset < 8; ++offset) {
            std::memcpy(buffer + offset, sample.c_str(), sample.size() + 1);
            EXPECT_EQ(UTF8_Length(buffer + offset), SlowLength(sample.c_str())) << sample << " at " << offset;
        }
    }
}

// Texts that end on the last byte before a page nobody may read: the count stops at the
// terminator's word, so any read past it would fault here.
TEST(Utf8, LengthNeverReadsPastTheTerminatorsWord)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    char* block = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
    const char* const samples[] = {"", "a", "\xc3\xa9", "abc", "ab\xc3\xa9", "\xe2\x82\xac" "abcd", "abcdefghi"};
    for (const char* sample : samples) {
        const size_t size = std::strlen(sample) + 1;
        char* text = block + page - size;
        std::memcpy(text, sample, size);
        EXPECT_EQ(UTF8_Length(text), SlowLength(sample)) << sample;
    }
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST(Utf8, WhiteSpaceSet)
{
    const struct {
        const char* text;
        bool space;
    } cases[] = {
        {"\t", true},  {"\r", true},   {" ", true},  {"\xc2\x85", true},     {"\xc2\xa0", true},
        {"\xe1\x9a\x80", true},        {"\xe2\x81\xa0", true},               {"\xef\xbb\xbf", true},
        {"\xe2\x80\x8d", true},        {"\xe2\x80\x8e", false},              {"\x1f", false},
        {"a", false},  {"", false},    {"\xe3\x80\x80", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF8_IsWhitespace(c.text), c.space) << c.text;
    }
}

TEST(Utf8, Comparisons)
{
    EXPECT_EQ(UTF8_CompareNoCase("\xc3\x80" "BC", "\xc3\xa0" "bc"), 0);  // À B C and à b c
    EXPECT_EQ(UTF8_CompareNoCase("Hello", "hELLO"), 0);
    EXPECT_NE(UTF8_CompareNoCase("abc", "abd"), 0);
    EXPECT_NE(UTF8_CompareNoCase("abc", "ab"), 0);
    EXPECT_NE(UTF8_CompareNoCase("ab", "abc"), 0);
    EXPECT_EQ(UTF8_CompareNoCase("", ""), 0);
    EXPECT_NE(UTF8_CompareNoCase("\xf0\x9f\x98\x80", "\xf0\x9f\x98\x81"), 0);

    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), -1);
    EXPECT_EQ(UTF8_CompareN("xbc", "abc", 0), 'x' - 'a');  // at least one character is compared
    EXPECT_EQ(UTF8_CompareN("ab", "ab", 10), 0);
    EXPECT_EQ(UTF8_CompareN("\xc3\xa9", "\xc3\xa8", 1), 1);
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 5), -'c');
}

TEST(Utf8, FindLastOf)
{
    const char* path = "a/b/c";
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 3);
    const char* windows = "C:\\dir/file\\x";
    EXPECT_EQ(UTF8_FindLastOf(windows, '/', '\\'), windows + 11);
    EXPECT_EQ(UTF8_FindLastOf("plain", '/', '\\'), nullptr);
    EXPECT_EQ(UTF8_FindLastOf("", '/', '\\'), nullptr);
    const char* endsWide = "x\xe2\x80\xaf" "a";
    EXPECT_EQ(UTF8_FindLastOf(endsWide, 'x', 'q'), endsWide);
    // A byte value inside a multi-byte character is never a match position.
    EXPECT_EQ(UTF8_FindLastOf(endsWide, static_cast<char>(0xAF), static_cast<char>(0x80)), nullptr);
    EXPECT_EQ(UTF8_FindLastOf(path, 0, '/'), path + 5);  // the terminator itself can match
    char text[] = "one/two";
    char* found = UTF8_FindLastOf(text, '/', '/');
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found + 1, "two");
}

TEST(Utf8, WideToNarrowKeepsLowBytes)
{
    char* narrow = Common_WideToNarrow(L"AB\u00e9");
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "AB\xe9");
    MemoryManager::Free(narrow);

    char* cut = Common_WideToNarrow(L"\u0100xyz");  // the low byte of U+0100 ends the text
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut[0], 0);
    MemoryManager::Free(cut);
    EXPECT_EQ(Common_WideToNarrow(nullptr), nullptr);
}
