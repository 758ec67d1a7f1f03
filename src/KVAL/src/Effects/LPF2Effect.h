// A second-order low-pass filter.
#pragma once

#include "KVAL/src/Effects/BiquadEffect.h"

// Gives BiquadEffect its low-pass defaults and type tag; no processing is declared here, so that
// part is inherited.
class LPF2Effect : public BiquadEffect {
public:
    static constexpr double kDefaultFrequency = 500.0;
    static constexpr double kDefaultQ = 1.5;
    static constexpr double kDefaultGain = 0.0;

    LPF2Effect(const EffectParams& params, const DeviceFormat& format);

    AudioEffectType GetType() const override { return AudioEffectType::LPF2; }
};
