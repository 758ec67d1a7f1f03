// SHA-1 message digest (FIPS 180-1): a context on the caller's stack fed in chunks, with misuse marked as corrupted.
#pragma once

#include <cstdint>

struct SHA1Context {
    uint32_t digestWords[5];  // H0 to H4; the digest after SHA1Result
    uint32_t lengthLow;       // message length in bits, low word
    uint32_t lengthHigh;      // message length in bits, high word
    uint8_t messageBlock[64];
    int32_t blockIndex;       // bytes in the message block
    int32_t computed;         // 1 once SHA1Result finished the digest
    int32_t corrupted;        // 1 once the context was misused
};

void SHA1Reset(SHA1Context* context);
// Input after the result, or past 2^64 - 1 bits, marks the context corrupted.
void SHA1Input(SHA1Context* context, const uint8_t* bytes, int32_t count);
// 0 for a corrupted context, else 1 (a finished context is left as it is).
int32_t SHA1Result(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);

// The five digest words, each as "%08x": 40 lowercase hex characters and a zero; out holds 41 bytes.
void SHA1_DigestText(const SHA1Context* context, char* out);
