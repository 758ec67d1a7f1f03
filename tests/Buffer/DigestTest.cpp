// MD5 and SHA-1 against the standards' test suites, fed whole and in odd chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/MD5.h"
#include "Files/Buffer/SHA1.h"

namespace {

// Hashes known messages with MD5 and SHA-1, compares the hex text with expected digests, then
// drives a SHA-1 context into its corrupted state. Md5Of and Sha1Of each take one local context
// through reset, a loop of updates, finish and text, in that order, so the same message can be fed
// in pieces of a chosen size. The two suites loop over messages and piece sizes; the last two
// tests skip the helpers and work on the SHA-1 context's own fields.
std::string Md5Of(const std::string& message, size_t chunk)
{
    MD5Context context;
    MD5Init(&context);
    // An empty message skips the loop, so its digest comes from initialising and finishing alone.
    // The chunk must be above zero, or the position would never advance.
    for (size_t at = 0; at < message.size(); at += chunk) {
        size_t take = std::min(chunk, message.size() - at);
        MD5Update(&context, reinterpret_cast<const uint8_t*>(message.data() + at), static_cast<uint32_t>(take));
    }
    MD5Final(&context);
    // 32 hex digits for the 16 digest bytes, plus the terminator.
    char text[33];
    MD5_DigestText(&context, text);
    return text;
}

std::string Sha1Of(const std::string& message, size_t chunk)
{
    SHA1Context context;
    SHA1Reset(&context);
    for (size_t at = 0; at < message.size(); at += chunk) {
        size_t take = std::min(chunk, message.size() - at);
        SHA1Input(&context, reinterpret_cast<const uint8_t*>(message.data() + at), static_cast<int32_t>(take));
    }
    EXPECT_EQ(SHA1Result(&context), 1);
    char text[41];
    SHA1_DigestText(&context, text);
    return text;
}

struct DigestCase {
    std::string message;
    const char* digest;
};

TEST(MD5, TheRfc1321SuiteWholeAndInOddChunks)
{
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const DigestCase& c : cases) {
        // 63 and 65 sit on either side of the 64-byte block, so updates end just before and just
        // after a block boundary. With 7, the 80-byte message goes in as eleven full pieces and a
        // last one of 3.
        for (size_t chunk : {size_t{1000000}, size_t{7}, size_t{63}, size_t{65}}) {
            EXPECT_EQ(Md5Of(c.message, chunk), c.digest) << c.message.size() << " bytes, chunk " << chunk;
        }
    }
}

TEST(SHA1, TheFipsVectorsWholeAndInOddChunks)
{
    const DigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const DigestCase& c : cases) {
        for (size_t chunk : {size_t{1000000}, size_t{1}, size_t{63}, size_t{97}}) {
            EXPECT_EQ(Sha1Of(c.message, chunk), c.digest) << c.message.size() << " bytes, chunk " << chunk;
        }
    }
}

TEST(SHA1, InputAfterTheResultCorruptsTheContext)
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>("abc"), 3);
    ASSERT_EQ(SHA1Result(&context), 1);
    // Kept to show that asking for the result a second time does not pad and hash again.
    uint32_t first = context.digestWords[0];
    EXPECT_EQ(SHA1Result(&context), 1);  // a finished context is left alone
    EXPECT_EQ(context.digestWords[0], first);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>("d"), 0);  // an empty input changes nothing
    EXPECT_EQ(context.corrupted, 0);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>("d"), 1);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(SHA1Result(&context), 0);
}

TEST(SHA1, ALengthPastTwoToTheSixtyFourBitsCorruptsTheContext)
{
    SHA1Context context;
    SHA1Reset(&context);
    // Setting both halves of the bit count by hand reaches the limit without feeding 2^61 bytes.
    context.lengthHigh = 0xFFFFFFFF;
    context.lengthLow = 0xFFFFFFF8;  // one more byte fits exactly
    SHA1Input(&context, reinterpret_cast<const uint8_t*>("ab"), 2);
    EXPECT_EQ(context.corrupted, 1);
    EXPECT_EQ(SHA1Result(&context), 0);
}

}  // namespace
