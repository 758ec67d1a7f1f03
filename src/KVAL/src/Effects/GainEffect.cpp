// A plain gain, smoothed per frame.
#include "KVAL/src/Effects/GainEffect.h"

// Scales every sample of an interleaved frame by one smoothed gain; construction from parameters
// and later updates both go through SetGain, which clamps the value.
GainEffect::GainEffect() : m_Gain(1.0) {}

GainEffect::GainEffect(const EffectParams& params)
{
    SetBypass(params.Get(kEffectParamBypass, 0.0));
    SetGain(params.Get(kParamGain, kDefaultGain));
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        // Stepped before the bypass test, so the smoother advances once per frame either way.
        const double gain = m_Gain.Next();
        if (bypassed) {
            continue;
        }
        float* frame = samples + size_t(f) * size_t(channels);
        for (int32_t c = 0; c < channels; ++c) {
            frame[c] = float(frame[c] * gain);
        }
    }
}

void GainEffect::UpdateParams(uint32_t index, double value)
{
    if (index == kEffectParamBypass) {
        SetBypass(value);
    } else if (index == kParamGain) {
        SetGain(value);
    }
}

// A negative gain becomes 0, and NaN keeps the present target.
void GainEffect::SetGain(double gain) { m_Gain.SetValue(EffectParam_Clamp(gain, 0.0, kEffectParamMax, m_Gain.GetTarget())); }
