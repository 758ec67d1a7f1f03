// A low shelf: the given linear gain below its frequency.
#pragma once

#include "KVAL/src/Effects/BiquadEffect.h"

class LoShelfEffect : public BiquadEffect {
public:
    static constexpr double kDefaultFrequency = 500.0;
    static constexpr double kDefaultQ = 1.0;
    static constexpr double kDefaultGain = 0.01;

    LoShelfEffect(const EffectParams& params, const DeviceFormat& format);

    AudioEffectType GetType() const override { return AudioEffectType::LoShelf; }
};
