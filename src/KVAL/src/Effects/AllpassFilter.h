// One series allpass of the reverb, in single precision.
#pragma once

#include "KVAL/src/Effects/CombFilter.h"

#include <cstdint>

struct AllpassFilter {
    float* Buffer = nullptr;
    int32_t Size = 0;
    int32_t Index = 0;
    float Feedback = 0.0f;

    float Process(float v)
    {
        const float bo = Reverb_Flush(Buffer[Index]);
        Buffer[Index] = bo * Feedback + v;
        if (++Index >= Size) {
            Index = 0;
        }
        return bo - v;
    }
};
