// Sample-rate and bit-depth reduction mixed with the dry signal.
#include "KVAL/src/Effects/BitcrusherEffect.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDefaultGain = 1.0;
constexpr double kDefaultFactor = 20.0;
constexpr double kMinFactor = 1.0;
constexpr double kMaxFactor = 100.0;
constexpr double kDefaultResolution = 8.0;
constexpr double kMinResolution = 2.0;
constexpr double kMaxResolution = 16.0;
constexpr double kDefaultMix = 0.8;
}  // namespace

// Gain and mix are clamped before they reach their smoothers. Factor and resolution go through
// setters that fall back to the member's current value, so the in-class 20 and 8 must match the
// defaults here.
BitcrusherEffect::BitcrusherEffect(const EffectParams& params)
    : m_Gain(EffectParam_Clamp(params.Get(kParamGain, kDefaultGain), 0.0, kEffectParamMax, kDefaultGain)),
      m_Mix(float(EffectParam_Clamp(params.Get(kParamMix, kDefaultMix), 0.0, 1.0, kDefaultMix)))
{
    SetBypass(params.Get(kEffectParamBypass, 0.0));
    SetFactor(params.Get(kParamFactor, kDefaultFactor));
    SetResolution(params.Get(kParamResolution, kDefaultResolution));
}

// Samples every factor-th frame into m_Held and repeats it in between. Gain, mix and the hold
// counter advance while bypassed too, so the hold rhythm carries on. Channels past the eighth stay
// untouched.
void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    const int32_t n = std::min(channels, kMaxChannels);
    const bool bypassed = IsBypassed();
    const int32_t factor = m_Factor;
    // One level fewer above zero, so that +1 lands on the largest positive code.
    const double qNeg = std::ldexp(1.0, m_Resolution - 1);
    // At resolution 8 this gives 128 steps below zero and 127 above: 0.5 becomes round(63.5) / 127
    // = 0.5039, and -0.5 stays -64 / 128.
    const double qPos = qNeg - 1.0;
    for (int32_t f = 0; f < frames; ++f) {
        const double g = m_Gain.Next();
        const double m = m_Mix.Next();
        float* frame = samples + size_t(f) * size_t(channels);
        for (int32_t c = 0; c < n; ++c) {
            const double x = frame[c];
            if (m_Counter == 0) {
                m_Held[c] = std::clamp(x * g, -1.0, 1.0);
            }
            if (!bypassed) {
                const double q = m_Held[c] > 0.0 ? qPos : qNeg;
                // Rounding a held value again gives the same code, so repeating this each frame is
                // harmless; a value taken while bypassed is quantised here once bypass ends.
                m_Held[c] = std::round(m_Held[c] * q) / q;
                // The dry part is the input without the gain: x = 0.5, m = 0.8 and held 0.5039
                // give 0.1 + 0.4031.
                frame[c] = float(double(float((1.0 - m) * x)) + m * m_Held[c]);
            }
        }
        // Advances after all channels, so they sample on the same frame. The modulo also pulls in
        // a counter left over from a larger factor: 14 with a new factor of 4 goes to 3, then 0.
        m_Counter = (m_Counter + 1) % factor;
    }
}

void BitcrusherEffect::UpdateParams(uint32_t index, double value)
{
    switch (index) {
    case kEffectParamBypass: SetBypass(value); break;
    case kParamGain: m_Gain.SetTarget(EffectParam_Clamp(value, 0.0, kEffectParamMax, m_Gain.GetTarget())); break;
    case kParamFactor: SetFactor(value); break;
    case kParamResolution: SetResolution(value); break;
    case kParamMix: m_Mix.SetTarget(float(EffectParam_Clamp(value, 0.0, 1.0, m_Mix.GetTarget()))); break;
    default: break;
    }
}

void BitcrusherEffect::SetFactor(double value)
{
    // Clamped before the cast, which drops the fraction (7.9 gives 7). The minimum of 1 keeps the
    // modulo in Process from dividing by zero.
    m_Factor = int32_t(EffectParam_Clamp(value, kMinFactor, kMaxFactor, m_Factor));
}

void BitcrusherEffect::SetResolution(double value)
{
    // Below 2 the positive scale in Process would be 0, and a positive sample would turn into 0 /
    // 0.
    m_Resolution = int32_t(EffectParam_Clamp(value, kMinResolution, kMaxResolution, m_Resolution));
}
