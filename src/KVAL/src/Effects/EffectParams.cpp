// The parameter array an effect is built from, and the clamps every effect applies to its values.
#include "KVAL/src/Effects/EffectParams.h"

#include <algorithm>
#include <cmath>

namespace {
// The rate a device opens with when nothing else is asked for.
constexpr int32_t kDefaultSampleRate = 48000;
}  // namespace

double EffectParams::Get(uint32_t index, double fallback) const
{
    if (!m_Values || index >= m_Count || std::isnan(m_Values[index])) {
        return fallback;
    }
    return m_Values[index];
}

double EffectParam_Clamp(double value, double low, double high, double current)
{
    if (std::isnan(value)) {
        return current;
    }
    return std::max(std::min(value, high), low);
}

int32_t EffectParam_SampleRate(const DeviceFormat& format)
{
    if (format.SampleRate < 1 || format.SampleRate > uint32_t(std::numeric_limits<int32_t>::max())) {
        return kDefaultSampleRate;
    }
    return int32_t(format.SampleRate);
}
