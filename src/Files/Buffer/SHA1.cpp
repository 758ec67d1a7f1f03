// SHA-1 message digest: the FIPS 180-1 compression, padding and hex text.
#include "Files/Buffer/SHA1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Turns a byte stream into five 32-bit words. SHA1Reset has to come first; SHA1Input then copies
// bytes into messageBlock and calls SHA1ProcessMessageBlock whenever 64 are there, which mixes
// them into digestWords and empties the block. SHA1Result pads once through PadMessage, after
// which digestWords is the digest that SHA1_DigestText prints. The context carries all state
// between calls, and its computed and corrupted flags reject input that arrives too late or
// overflows the 64-bit length.
constexpr int32_t kBlockBytes = 64;
// Where the two length words start inside the last block.
constexpr int32_t kLengthOffset = 56;
// The round constants of the four groups of 20 steps.
constexpr uint32_t kRoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

uint32_t RotateLeft(uint32_t value, uint32_t bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void StoreBigEndian(uint8_t* out, uint32_t word)
{
    out[0] = static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
}

void PadMessage(SHA1Context* context)
{
    context->messageBlock[context->blockIndex++] = 0x80;
    // With 55 bytes waiting the marker makes 56 and the length fits; with 56 it makes 57, so the
    // block is zero-filled and processed, which sets blockIndex to 0 for the loop below.
    if (context->blockIndex > kLengthOffset) {
        while (context->blockIndex < kBlockBytes) {
            context->messageBlock[context->blockIndex++] = 0;
        }
        SHA1ProcessMessageBlock(context);
    }
    while (context->blockIndex < kLengthOffset) {
        context->messageBlock[context->blockIndex++] = 0;
    }
    StoreBigEndian(context->messageBlock + kLengthOffset, context->lengthHigh);
    StoreBigEndian(context->messageBlock + kLengthOffset + 4, context->lengthLow);
    SHA1ProcessMessageBlock(context);
}

}  // namespace

void SHA1Reset(SHA1Context* context)
{
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->blockIndex = 0;
    context->computed = 0;
    context->corrupted = 0;
    context->digestWords[0] = 0x67452301;
    context->digestWords[1] = 0xEFCDAB89;
    context->digestWords[2] = 0x98BADCFE;
    context->digestWords[3] = 0x10325476;
    context->digestWords[4] = 0xC3D2E1F0;
}

void SHA1ProcessMessageBlock(SHA1Context* context)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* b = context->messageBlock + 4 * t;
        // Only b[0] needs the cast: shifted by 24 as an int, 0x80 or more would reach the sign
        // bit.
        w[t] = (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    }
    for (int t = 16; t < 80; ++t) {
        w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    uint32_t a = context->digestWords[0], b = context->digestWords[1], c = context->digestWords[2];
    uint32_t d = context->digestWords[3], e = context->digestWords[4];
    // One loop per group of 20 steps: no choice of function inside the hot loop.
    auto step = [&](int t, uint32_t f) {
        // Computed before the shuffle, which overwrites the a, b and e it depends on; t / 20 picks
        // the group's constant, so step 40 uses the third.
        uint32_t next = RotateLeft(a, 5) + f + e + w[t] + kRoundConstants[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    };
    for (int t = 0; t < 20; ++t) {
        step(t, (b & c) | (~b & d));
    }
    for (int t = 20; t < 40; ++t) {
        step(t, b ^ c ^ d);
    }
    for (int t = 40; t < 60; ++t) {
        step(t, (b & c) | (b & d) | (c & d));
    }
    for (int t = 60; t < 80; ++t) {
        step(t, b ^ c ^ d);
    }
    context->digestWords[0] += a;
    context->digestWords[1] += b;
    context->digestWords[2] += c;
    context->digestWords[3] += d;
    context->digestWords[4] += e;
    // Emptying the block here lets SHA1Input and PadMessage go on filling without resetting the
    // index themselves.
    context->blockIndex = 0;
}

void SHA1Input(SHA1Context* context, const uint8_t* bytes, int32_t count)
{
    // An empty input returns before the flags are looked at, so it does not corrupt a finished
    // context.
    if (count <= 0) {
        return;
    }
    if (context->computed || context->corrupted) {
        context->corrupted = 1;
        return;
    }
    while (count > 0) {
        int32_t take = std::min(count, kBlockBytes - context->blockIndex);
        uint64_t bits = ((static_cast<uint64_t>(context->lengthHigh) << 32) | context->lengthLow);
        uint64_t added = bits + 8 * static_cast<uint64_t>(take);
        // The unsigned sum wraps past 2^64 - 1. The test comes before the copy, so this piece is
        // not taken, but earlier blocks of the same call are already in the digest words.
        if (added < bits) {
            context->corrupted = 1;
            return;
        }
        context->lengthLow = static_cast<uint32_t>(added);
        context->lengthHigh = static_cast<uint32_t>(added >> 32);
        std::memcpy(context->messageBlock + context->blockIndex, bytes, static_cast<size_t>(take));
        context->blockIndex += take;
        bytes += take;
        count -= take;
        if (context->blockIndex == kBlockBytes) {
            SHA1ProcessMessageBlock(context);
        }
    }
}

int32_t SHA1Result(SHA1Context* context)
{
    if (context->corrupted) {
        return 0;
    }
    // Padding again would change the digest, so later calls just answer 1.
    if (!context->computed) {
        PadMessage(context);
        context->computed = 1;
    }
    return 1;
}

void SHA1_DigestText(const SHA1Context* context, char* out)
{
    for (int i = 0; i < 5; ++i) {
        std::snprintf(out + 8 * i, 9, "%08x", context->digestWords[i]);
    }
}
