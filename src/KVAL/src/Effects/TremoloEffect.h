// Amplitude modulation by one LFO per channel, the odd channels offset in phase.
#pragma once

#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"
#include "KVAL/src/Effects/Lfo.h"
#include "KVAL/src/Effects/OnePoleSmoother.h"

class TremoloEffect : public AudioEffect {
public:
    static constexpr uint32_t kParamRate = 1;
    static constexpr uint32_t kParamIntensity = 2;
    static constexpr uint32_t kParamOffset = 3;
    static constexpr uint32_t kParamShape = 4;
    static constexpr int32_t kMaxChannels = 8;

    TremoloEffect(const EffectParams& params, const DeviceFormat& format);

    // New rate for every LFO, then the channels realign to LFO 0 plus their offsets.
    void SetDeviceFormat(const DeviceFormat& format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::Tremolo; }

    const Lfo& GetLfo(int32_t channel) const { return m_Lfos[channel]; }

private:
    void RealignPhases();
    void SetOddOffsets(double offset);

    OnePoleSmoother m_Intensity;
    Lfo m_Lfos[kMaxChannels];
};
