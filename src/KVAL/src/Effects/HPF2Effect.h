// A second-order high-pass filter.
#pragma once

#include "KVAL/src/Effects/BiquadEffect.h"

// Adds high-pass defaults, a constructor and a type tag to BiquadEffect, and inherits the sample
// processing from it.
class HPF2Effect : public BiquadEffect {
public:
    static constexpr double kDefaultFrequency = 1500.0;
    static constexpr double kDefaultQ = 1.5;
    static constexpr double kDefaultGain = 0.0;

    HPF2Effect(const EffectParams& params, const DeviceFormat& format);

    AudioEffectType GetType() const override { return AudioEffectType::HPF2; }
};
