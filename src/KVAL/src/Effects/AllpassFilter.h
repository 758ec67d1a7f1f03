// One series allpass of the reverb, in single precision, run like the combs.
#pragma once

#include <cstdint>

struct AllpassFilter {
    float* Buffer = nullptr;
    int32_t Size = 0;
    int32_t Index = 0;
    float Feedback = 0.0f;

    float Process(float v)
    {
        const float bo = Buffer[Index];
        Buffer[Index] = bo * Feedback + v;
        if (++Index >= Size) {
            Index = 0;
        }
        return bo - v;
    }
};
