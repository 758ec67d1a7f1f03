// A high shelf: the given linear gain above its frequency.
#pragma once

#include "KVAL/src/Effects/BiquadEffect.h"

class HiShelfEffect : public BiquadEffect {
public:
    static constexpr double kDefaultFrequency = 5000.0;
    static constexpr double kDefaultQ = 1.0;
    static constexpr double kDefaultGain = 0.01;

    HiShelfEffect(const EffectParams& params, const DeviceFormat& format);

    AudioEffectType GetType() const override { return AudioEffectType::HiShelf; }
};
