// A plain gain, smoothed per frame; also every bus's own gain stage.
#pragma once

#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"
#include "KVAL/src/Effects/OnePoleSmoother.h"

class GainEffect : public AudioEffect {
public:
    static constexpr uint32_t kParamGain = 1;
    static constexpr double kDefaultGain = 0.5;

    // A bus's gain stage: unity gain.
    GainEffect();
    explicit GainEffect(const EffectParams& params);

    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::Gain; }

    // Sets target and current together: a new gain applies from the next frame, with no glide.
    void SetGain(double gain);
    double GetGain() const { return m_Gain.GetTarget(); }

private:
    OnePoleSmoother m_Gain;
};
