// The base of the bus effects.
#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"

namespace {
// Ids are the effects' handles in the effect table; atomic so that a stray creation off the script
// thread cannot hand out one id twice.
std::atomic<uint32_t> s_NextEffectId{0};
}  // namespace

AudioEffect::AudioEffect() : m_Id(s_NextEffectId.fetch_add(1, std::memory_order_relaxed)) {}

void AudioEffect::SetBypass(double value)
{
    const double clamped = EffectParam_Clamp(value, 0.0, 1.0, IsBypassed() ? 1.0 : 0.0);
    m_Bypass.store(clamped != 0.0, std::memory_order_relaxed);
}
