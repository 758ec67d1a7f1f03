// One low-pass-feedback comb of the reverb, in single precision; the reverb runs it with the
// processor's denormal flushing on.
#pragma once

#include <cstdint>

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
        const float out = Buffer[Index];
        FilterStore = out * Damp2 + Damp1 * FilterStore;
        Buffer[Index] = FilterStore * Feedback + in;
        if (++Index >= Size) {
            Index = 0;
        }
        return out;
    }
};
