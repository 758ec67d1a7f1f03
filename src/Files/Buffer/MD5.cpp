// MD5 message digest: the RFC 1321 rounds, padding and hex text.
#include "Files/Buffer/MD5.h"

#include <cstdio>
#include <cstring>

namespace {

// Bytes of one block, and where the bit count starts inside the last one.
constexpr uint32_t kBlockBytes = 64;
constexpr uint32_t kLengthOffset = 56;

// Per-step shift amounts of the four rounds.
constexpr uint32_t kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Additive constants: floor(abs(sin(i + 1)) x 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t RotateLeft(uint32_t value, uint32_t bits)
{
    // bits has to stay between 1 and 31: at 0 the right shift would be by 32, which is undefined
    // for a 32-bit value. kShifts holds 4 to 23.
    return (value << bits) | (value >> (32 - bits));
}

void DecodeWords(uint32_t* words, const uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes + 4 * i;
        // Low byte first, so 01 02 03 04 becomes 0x04030201 whatever the host's byte order. b[3]
        // is cast because as an int a value of 0x80 or more would shift into the sign bit.
        words[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
}

void EncodeWords(uint8_t* bytes, const uint32_t* words, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            bytes[4 * i + j] = static_cast<uint8_t>(words[i] >> (8 * j));
        }
    }
}

void TransformInput(MD5Context* context)
{
    uint32_t words[16];
    DecodeWords(words, context->input, 16);
    MD5Transform(context->state, words);
}

}  // namespace

void MD5Init(MD5Context* context)
{
    context->bitCount[0] = 0;
    context->bitCount[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
}

void MD5Transform(uint32_t state[4], const uint32_t block[16])
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t round = i / 16, f, g;
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        // Step 16 reads word 1 and step 17 word 6 (86 % 16); 5 is odd, so each of the 16 words is
        // used once in the round.
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // Computed before the shuffle below, which overwrites the old a and b it needs.
        uint32_t next = b + RotateLeft(a + f + kSine[i] + block[g], kShifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Update(MD5Context* context, const uint8_t* bytes, uint32_t count)
{
    // The fill of input is not stored but derived, so it has to be read before the count grows:
    // 560 bits are 70 bytes, and 70 & 63 leaves 6 pending.
    uint32_t pending = (context->bitCount[0] >> 3) & (kBlockBytes - 1);
    uint32_t low = context->bitCount[0] + (count << 3);
    if (low < context->bitCount[0]) {
        ++context->bitCount[1];
    }
    context->bitCount[0] = low;
    // count << 3 dropped the top three bits of count; they belong in the high word. A count of
    // 0x20000000 adds 0 to the low word and 1 here.
    context->bitCount[1] += count >> 29;
    while (count > 0) {
        uint32_t take = kBlockBytes - pending < count ? kBlockBytes - pending : count;
        std::memcpy(context->input + pending, bytes, take);
        pending += take;
        bytes += take;
        count -= take;
        // A full block is compressed at once, so pending is 0 to 63 between calls and MD5Final has
        // room for its 0x80.
        if (pending == kBlockBytes) {
            TransformInput(context);
            pending = 0;
        }
    }
}

void MD5Final(MD5Context* context)
{
    uint32_t pending = (context->bitCount[0] >> 3) & (kBlockBytes - 1);
    // Padding is written straight into input, not through MD5Update, which would count it as
    // message.
    context->input[pending++] = 0x80;
    // 55 pending bytes become 56 with the marker and the count still fits; 56 become 57, so this
    // block is zero-filled and compressed and the count goes into a further one.
    if (pending > kLengthOffset) {
        std::memset(context->input + pending, 0, kBlockBytes - pending);
        TransformInput(context);
        pending = 0;
    }
    std::memset(context->input + pending, 0, kLengthOffset - pending);
    EncodeWords(context->input + kLengthOffset, context->bitCount, 2);
    TransformInput(context);
    EncodeWords(context->digest, context->state, 4);
}

void MD5_DigestText(const MD5Context* context, char* out)
{
    for (int i = 0; i < 16; ++i) {
        // Each call writes two digits and a zero that the next call overwrites; the last zero
        // lands at out[32].
        std::snprintf(out + 2 * i, 3, "%02x", context->digest[i]);
    }
}
