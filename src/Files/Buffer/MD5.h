// MD5 message digest (RFC 1321): a context on the caller's stack fed in chunks.
#pragma once

#include <cstdint>

struct MD5Context {
    uint32_t bitCount[2];  // message length in bits, low word first
    uint32_t state[4];     // A, B, C, D
    uint8_t input[64];     // bytes of the current, incomplete block
    uint8_t digest[16];    // written by MD5Final
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const uint8_t* bytes, uint32_t count);
// Pads, appends the bit count and leaves the 16 digest bytes in the context.
void MD5Final(MD5Context* context);
// One compression round over 16 little-endian words.
void MD5Transform(uint32_t state[4], const uint32_t block[16]);

// The digest as 32 lowercase hex characters and a zero; out holds at least 33 bytes.
void MD5_DigestText(const MD5Context* context, char* out);
