// The shared part of the second-order filters.
#include "KVAL/src/Effects/BiquadEffect.h"

#include <algorithm>
#include <cmath>

namespace {
// 2 pi in single precision, as the filters were tuned with it.
constexpr double kTwoPi = 6.2831854820251465;
// Frequencies stay below the Nyquist limit with a margin, and above a floor where q still means something.
constexpr double kMaxFrequencyShare = 0.45;
constexpr double kMinFrequency = 10.0;
constexpr double kMinQ = 1.0;
constexpr double kMaxQ = 100.0;
// A cut of 120 dB.
constexpr double kMinGain = 1e-06;
}  // namespace

BiquadEffect::BiquadEffect(const EffectParams& params, const DeviceFormat& format, const Defaults& defaults,
                           DesignFunction design)
    : m_Design(design),
      m_HasGain(defaults.Gain > 0.0),
      m_SampleRate(EffectParam_SampleRate(format)),
      m_Frequency(defaults.Frequency),
      m_Q(defaults.Q),
      m_Gain(m_HasGain ? defaults.Gain : 1.0)
{
    SetBypass(params.Get(kEffectParamBypass, 0.0));
    SetFrequency(params.Get(kParamFrequency, defaults.Frequency));
    SetQ(params.Get(kParamQ, defaults.Q));
    if (m_HasGain) {
        SetGain(params.Get(kParamGain, defaults.Gain));
    }
    UpdateCoefficients();
    m_Running = GetCoefficients();
}

void BiquadEffect::SetDeviceFormat(const DeviceFormat& format)
{
    m_SampleRate = EffectParam_SampleRate(format);
    UpdateCoefficients();
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, kMaxChannels);
    const bool bypassed = IsBypassed();
    // A set still being written waits for the next block; this one keeps the last whole set.
    TryLoadCoefficients(&m_Running);
    int32_t c = 0;
    for (; c + 2 <= n; c += 2) {
        RunChannels<2>(m_Running, samples, channels, frames, c, bypassed);
    }
    if (c < n) {
        RunChannels<1>(m_Running, samples, channels, frames, c, bypassed);
    }
}

template <int32_t Count>
void BiquadEffect::RunChannels(const BiquadCoefficients& k, float* samples, int32_t stride, int32_t frames,
                               int32_t first, bool bypassed)
{
    // Channels run side by side: their recursions are independent, so one's latency hides the other's.
    double x1[Count], x2[Count], y1[Count], y2[Count];
    for (int32_t i = 0; i < Count; ++i) {
        x1[i] = m_X1[first + i], x2[i] = m_X2[first + i], y1[i] = m_Y1[first + i], y2[i] = m_Y2[first + i];
    }
    float* frame = samples + first;
    for (int32_t f = 0; f < frames; ++f, frame += stride) {
        for (int32_t i = 0; i < Count; ++i) {
            const float x = frame[i];
            // Paired so that a filter whose b equals its a (unity gain) gives its input back exactly.
            const float y = float(k.B0 * x + (k.B1 * x1[i] - k.A1 * y1[i]) + (k.B2 * x2[i] - k.A2 * y2[i]));
            x2[i] = x1[i];
            y2[i] = y1[i];
            x1[i] = x;
            y1[i] = y;
            if (!bypassed) {
                frame[i] = y;
            }
        }
    }
    for (int32_t i = 0; i < Count; ++i) {
        m_X1[first + i] = float(x1[i]), m_X2[first + i] = float(x2[i]);
        m_Y1[first + i] = float(y1[i]), m_Y2[first + i] = float(y2[i]);
    }
}

void BiquadEffect::UpdateParams(uint32_t index, double value)
{
    switch (index) {
    case kEffectParamBypass: SetBypass(value); return;
    case kParamFrequency: SetFrequency(value); break;
    case kParamQ: SetQ(value); break;
    case kParamGain:
        if (!m_HasGain) {
            return;
        }
        SetGain(value);
        break;
    default: return;
    }
    UpdateCoefficients();
}

void BiquadEffect::SetFrequency(double value)
{
    const double upper = kMaxFrequencyShare * m_SampleRate;
    if (!std::isnan(value)) {
        m_Frequency = std::max(std::min(value, upper), kMinFrequency);
    }
}

void BiquadEffect::SetQ(double value) { m_Q = EffectParam_Clamp(value, kMinQ, kMaxQ, m_Q); }

void BiquadEffect::SetGain(double value) { m_Gain = EffectParam_Clamp(value, kMinGain, kEffectParamMax, m_Gain); }

void BiquadEffect::UpdateCoefficients()
{
    // After a change to a lower rate the stored frequency may pass the new limit; beyond pi the
    // poles would leave the unit circle.
    const double frequency = std::min(m_Frequency, kMaxFrequencyShare * m_SampleRate);
    const double w0 = frequency * kTwoPi / m_SampleRate;
    const BiquadDesign design{std::cos(w0), std::sin(w0) / (2.0 * m_Q), std::sqrt(m_Gain)};
    const BiquadCoefficients k = m_Design(design);
    const uint32_t version = m_Version.load(std::memory_order_relaxed);
    m_Version.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const double values[5] = {k.B0, k.B1, k.B2, k.A1, k.A2};
    for (int i = 0; i < 5; ++i) {
        m_Published[i].store(values[i], std::memory_order_relaxed);
    }
    m_Version.store(version + 2, std::memory_order_release);
}

bool BiquadEffect::TryLoadCoefficients(BiquadCoefficients* out) const
{
    const uint32_t before = m_Version.load(std::memory_order_acquire);
    if (before & 1u) {
        return false;
    }
    double values[5];
    for (int i = 0; i < 5; ++i) {
        values[i] = m_Published[i].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m_Version.load(std::memory_order_relaxed) != before) {
        return false;
    }
    *out = {values[0], values[1], values[2], values[3], values[4]};
    return true;
}

BiquadCoefficients BiquadEffect::GetCoefficients() const
{
    BiquadCoefficients k;
    while (!TryLoadCoefficients(&k)) {
    }
    return k;
}
