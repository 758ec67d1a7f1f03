// Tests of the Base64 codec: padding, stopping at bad characters, output bounds and the decoded-size rule.
#include "Files/Support/Base64.h"


#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Filler around outputs: any byte written out of bounds shows up as a changed guard.
constexpr unsigned char kGuard = 0xCC;

struct EncodeCase {
    std::string bytes;
    const char* text;
};

TEST(Base64Encode, PadsTheLastGroup)
{
    const EncodeCase cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0", 1), "AA=="},
        {"\xFF\xFE\xFD", "//79"},
        {"\xFB\xEF\xBE", "++++"},
    };
    for (const EncodeCase& c : cases) {
        std::vector<char> out(64, static_cast<char>(kGuard));
        ASSERT_TRUE(Base64_Encode(c.bytes.data(), static_cast<int>(c.bytes.size()), out.data(), 64));
        EXPECT_STREQ(out.data(), c.text);
        EXPECT_EQ(Base64_EncodedSize(static_cast<int>(c.bytes.size())), static_cast<int64_t>(std::strlen(c.text)));
    }
}

// "foobar" needs 8 characters and the zero: 9 bytes fit, 8 do not and nothing is written; the
// caller raises the error, whose text names both sizes.
TEST(Base64EncodeError, TooSmallOutputWritesNothing)
{
    char out[16];
    std::memset(out, kGuard, sizeof out);
    EXPECT_FALSE(Base64_Encode("foobar", 6, out, 8));
    for (unsigned char c : out) {
        ASSERT_EQ(c, kGuard);
    }
    char text[128];
    Base64_FormatSizeError(text, sizeof text, 6, 8);
    EXPECT_STREQ(text, "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 8, buffer size 8\n");

    EXPECT_TRUE(Base64_Encode("foobar", 6, out, 9));
    EXPECT_STREQ(out, "Zm9vYmFy");
}

TEST(Base64EncodeError, EmptyInputStillNeedsTheZero)
{
    char out[1] = {'x'};
    EXPECT_FALSE(Base64_Encode("", 0, out, 0));
    EXPECT_EQ(out[0], 'x');
    EXPECT_TRUE(Base64_Encode("", 0, out, 1));
    EXPECT_EQ(out[0], '\0');
    // Sizes beyond an int are shown at the int limit; a short text buffer cuts the text.
    char text[128];
    Base64_FormatSizeError(text, sizeof text, 0, int64_t{1} << 40);
    EXPECT_STREQ(text, "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 0, buffer size 2147483647\n");
    char shortText[8];
    Base64_FormatSizeError(shortText, sizeof shortText, 6, 8);
    EXPECT_STREQ(shortText, "base64_");
}

struct DecodedSizeCase {
    const char* text;
    int size;
};

// 3 bytes per group before the last; in the last group each alphabet character after the first adds one.
TEST(Base64DecodedSize, CountsTheLastGroup)
{
    const DecodedSizeCase cases[] = {
        {"", 0},          {"Z", 0},        {"Zg", 1},        {"Zg=", 1},         {"Zg==", 1},
        {"Zm8", 2},       {"Zm8=", 2},     {"Zm9v", 3},      {"Zm9vY", 3},       {"Zm9vYg==", 4},
        {"Zm9vYmE=", 5},  {"Zm9vYmFy", 6}, {"Zm!v", 1},      {"Zm9v YmFy", 6},   {"Zm9vYm?y", 4},
    };
    for (const DecodedSizeCase& c : cases) {
        EXPECT_EQ(Base64_DecodedSize(c.text), c.size) << '"' << c.text << '"';
    }
}

struct DecodeCase {
    const char* text;
    uint64_t outputSize;
    bool terminate;
    std::string expected;  // bytes written, terminator included
};

TEST(Base64Decode, StopsAtFillOrBadCharacterAndStaysInBounds)
{
    const DecodeCase cases[] = {
        {"Zm9vYmFy", 32, false, "foobar"},
        {"Zm8=", 32, false, "fo"},
        {"Zg==", 32, false, "f"},
        {"Zg", 32, false, "f"},
        {"Z", 32, false, ""},
        {"Zm9vY", 32, false, "foo"},
        {"Zm!v", 32, false, "f"},                          // third character outside the alphabet
        {"Zm9v YmFy", 32, false, "foo"},                   // text after a space is ignored
        {"Zm9v=Zm9v", 32, false, "foo"},                   // and after a fill character
        {"Zm9vYmFy", 4, false, "foob"},                    // bytes beyond the output are dropped
        {"Zm9vYmFy", 7, true, std::string("foobar\0", 7)}, // exactly decoded length + 1
        {"Zm9vYmFy", 6, true, std::string("fooba\0", 6)},  // the last byte is kept for the zero
        {"Zm9vYmFy", 1, true, std::string("\0", 1)},
        {"", 4, true, std::string("\0", 1)},
        {"", 4, false, ""},
        {"Zm9vYmFy", 0, true, ""},
        {"//79", 8, false, "\xFF\xFE\xFD"},
    };
    for (const DecodeCase& c : cases) {
        std::vector<unsigned char> out(40, kGuard);
        uint64_t written = Base64_Decode(c.text, c.outputSize, out.data(), c.terminate);
        std::string got(reinterpret_cast<const char*>(out.data()), c.expected.size());
        EXPECT_EQ(got, c.expected) << '"' << c.text << "\" size " << c.outputSize;
        EXPECT_EQ(written, c.expected.size() - (c.terminate && !c.expected.empty() ? 1 : 0)) << c.text;
        for (size_t i = c.expected.size(); i < out.size(); ++i) {
            ASSERT_EQ(out[i], kGuard) << '"' << c.text << "\" wrote byte " << i;
        }
    }
}

// Every length from 0 to 40 over bytes of every value survives a round trip, and the decoded size of
// the encoded text is the original length.
TEST(Base64RoundTrip, LengthsZeroToForty)
{
    for (int length = 0; length <= 40; ++length) {
        std::vector<unsigned char> bytes(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 37 + length * 11 + 255 * (i % 2));
        }
        std::vector<char> text(static_cast<size_t>(Base64_EncodedSize(length)) + 1);
        ASSERT_TRUE(Base64_Encode(bytes.data(), length, text.data(), static_cast<int64_t>(text.size())));
        ASSERT_EQ(Base64_DecodedSize(text.data()), length) << text.data();
        std::vector<unsigned char> back(static_cast<size_t>(length) + 1, kGuard);
        EXPECT_EQ(Base64_Decode(text.data(), back.size(), back.data(), true), static_cast<uint64_t>(length));
        EXPECT_EQ(back.back(), 0);
        back.pop_back();
        EXPECT_EQ(back, bytes) << "length " << length;
    }
}

}  // namespace
