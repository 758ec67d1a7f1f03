// The equaliser: eight band effects run in slot order.
#include "KVAL/src/Effects/EQEffect.h"

#include <cstring>

EQEffect::EQEffect(const EffectParams& params) { SetBypass(params.Get(kEffectParamBypass, 0.0)); }

void EQEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames < 1 || channels < 1) {
        return;
    }
    // The bands run while bypassed too, so their states follow the signal; the dry copy is put back.
    m_Dry.Resize(channels, frames);
    const size_t bytes = size_t(channels) * size_t(frames) * sizeof(float);
    memcpy(m_Dry.Data(), samples, bytes);
    for (std::atomic<std::weak_ptr<AudioEffect>>& slot : m_Bands) {
        if (const std::shared_ptr<AudioEffect> band = slot.load().lock()) {
            band->Process(samples, channels, frames);
        }
    }
    if (IsBypassed()) {
        memcpy(samples, m_Dry.Data(), bytes);
    }
}

void EQEffect::UpdateParams(uint32_t index, double value)
{
    if (index == kEffectParamBypass) {
        SetBypass(value);
    }
}

bool EQEffect::SetBand(int32_t index, const std::shared_ptr<AudioEffect>& effect)
{
    if (index < 0 || index >= kBandCount || (effect && effect->GetType() == AudioEffectType::EQ)) {
        return false;
    }
    m_Bands[index].store(effect);
    return true;
}
