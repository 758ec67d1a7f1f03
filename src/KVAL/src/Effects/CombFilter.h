// One low-pass-feedback comb of the reverb, in single precision.
#pragma once

#include <cstdint>
#include <cstring>

// Zero and denormal values become 0, so a dying tail never slows the mixing thread.
inline float Reverb_Flush(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7f800000u) == 0 ? 0.0f : value;
}

struct CombFilter {
    float* Buffer = nullptr;
    int32_t Size = 0;
    int32_t Index = 0;
    float Damp1 = 0.0f;
    float Damp2 = 0.0f;
    float Feedback = 0.0f;
    float FilterStore = 0.0f;

    float Process(float in)
    {
        const float out = Reverb_Flush(Buffer[Index]);
        FilterStore = Reverb_Flush(out * Damp2 + Damp1 * FilterStore);
        Buffer[Index] = FilterStore * Feedback + in;
        if (++Index >= Size) {
            Index = 0;
        }
        return out;
    }
};
