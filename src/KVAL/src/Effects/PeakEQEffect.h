// A peaking band: a bell of the given linear gain around its frequency.
#pragma once

#include "KVAL/src/Effects/BiquadEffect.h"

class PeakEQEffect : public BiquadEffect {
public:
    static constexpr double kDefaultFrequency = 1500.0;
    static constexpr double kDefaultQ = 1.0;
    static constexpr double kDefaultGain = 0.01;

    PeakEQEffect(const EffectParams& params, const DeviceFormat& format);

    AudioEffectType GetType() const override { return AudioEffectType::PeakEQ; }
};
