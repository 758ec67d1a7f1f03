// The parameter array an effect is built from, and the clamps every effect applies to its values.
#pragma once

#include "KVAL/src/DeviceFormat.h"

#include <cstdint>
#include <limits>

constexpr double kEffectParamMax = std::numeric_limits<double>::max();

// A read-only view of the values an effect is constructed with (index 0 is bypass).
class EffectParams {
public:
    EffectParams() = default;
    EffectParams(const double* values, uint32_t count) : m_Values(values), m_Count(count) {}

    // The value at index, or fallback when the array is shorter or the value is NaN.
    double Get(uint32_t index, double fallback) const;

private:
    const double* m_Values = nullptr;
    uint32_t m_Count = 0;
};

// value clamped to [low, high]; a NaN keeps current, so it never reaches an integer conversion or a state.
double EffectParam_Clamp(double value, double low, double high, double current);

// The device's rate in Hz; a format made while no device exists (rate 0) counts as the device default.
int32_t EffectParam_SampleRate(const DeviceFormat& format);
