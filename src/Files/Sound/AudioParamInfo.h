// One row of a bus or effect parameter description table: what the sequence player and the script members clamp against.
#pragma once

#include <cmath>
#include <cstdint>

struct AudioParamInfo {
    const char* name;
    double minimum;
    double maximum;
    double defaultValue;
    uint8_t whole;  // 1: floored after clamping

    // The smaller of value and the maximum, then the larger of that and the minimum, floored when
    // whole. A NaN, which both comparisons would let through, becomes the minimum.
    double Clamp(double value) const
    {
        if (std::isnan(value)) {
            value = minimum;
        }
        value = value < maximum ? value : maximum;
        value = value > minimum ? value : minimum;
        return whole != 0 ? std::floor(value) : value;
    }
};
