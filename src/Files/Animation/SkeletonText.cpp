// SkeletonText: the key stream that scrambles skeleton and atlas texts in the data file.
#include "Files/Animation/SkeletonText.h"

void SkeletonText_Scramble(const uint8_t* clear, uint32_t length, uint8_t* out)
{
    uint32_t state = kSkeletonTextSeed;
    for (uint32_t i = 0; i < length; ++i) {
        out[i] = static_cast<uint8_t>(clear[i] + (state & 0xFF));
        state *= state + 1;
    }
}

void SkeletonText_Restore(const uint8_t* stored, uint32_t length, char* out)
{
    uint32_t state = kSkeletonTextSeed;
    for (uint32_t i = 0; i < length; ++i) {
        out[i] = static_cast<char>(static_cast<uint8_t>(stored[i] - (state & 0xFF)));
        state *= state + 1;
    }
    out[length] = 0;
}
