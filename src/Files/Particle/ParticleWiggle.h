// ParticleWiggle: the triangle waves a particle's seed and age give its wiggles of direction, speed, angle and size.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// A wave between -1 and 1 of the period (in steps) at the phase age + factor x seed, scaled to 0..4;
// the phase wraps like 32-bit arithmetic and its remainder keeps the sign of the phase.
inline double ParticleWiggle_Wave(int32_t age, int32_t seed, int32_t factor, int32_t period)
{
    const int32_t phase = Int32_Remainder(Int32_WrapAdd(age, Int32_WrapMultiply(factor, seed)), period);
    double value = phase / (period / 4.0);
    if (value > 2.0) {
        value = 4.0 - value;
    }
    return value - 1.0;
}
