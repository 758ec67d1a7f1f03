// SkeletonText: the byte scrambling of skeleton and atlas texts stored in the data file (shared with its writer).
#pragma once

#include <cstdint>

// The key stream's start: the data-file writer scrambles with the same value.
constexpr uint32_t kSkeletonTextSeed = 0x2F6B1D35u;

// Each stored byte is the clear byte plus the low byte of a state that starts at the seed and becomes
// state x (state + 1) after every byte; each text starts from the seed. Header-only, so the host-built
// data-file writer shares it.
inline void SkeletonText_Scramble(const uint8_t* clear, uint32_t length, uint8_t* out)
{
    uint32_t state = kSkeletonTextSeed;
    for (uint32_t i = 0; i < length; ++i) {
        out[i] = static_cast<uint8_t>(clear[i] + (state & 0xFF));
        state *= state + 1;
    }
}

// Restores length stored bytes into out, which gets a terminating zero after them (length + 1 bytes).
inline void SkeletonText_Restore(const uint8_t* stored, uint32_t length, char* out)
{
    uint32_t state = kSkeletonTextSeed;
    for (uint32_t i = 0; i < length; ++i) {
        out[i] = static_cast<char>(static_cast<uint8_t>(stored[i] - (state & 0xFF)));
        state *= state + 1;
    }
    out[length] = 0;
}
