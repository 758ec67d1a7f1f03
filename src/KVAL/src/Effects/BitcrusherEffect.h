// Sample-rate and bit-depth reduction mixed with the dry signal.
#pragma once

#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"
#include "KVAL/src/Effects/LinearRamp.h"
#include "KVAL/src/Effects/OnePoleSmoother.h"

// Holds each channel's sample for a number of frames, rounds it to a reduced set of levels and
// blends it with the input. Parameter changes set smoother targets or whole numbers, which Process
// picks up.
class BitcrusherEffect : public AudioEffect {
public:
    static constexpr uint32_t kParamGain = 1;
    static constexpr uint32_t kParamFactor = 2;
    static constexpr uint32_t kParamResolution = 3;
    static constexpr uint32_t kParamMix = 4;
    static constexpr int32_t kMaxChannels = 8;

    explicit BitcrusherEffect(const EffectParams& params);

    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::Bitcrusher; }

    int32_t GetFactor() const { return m_Factor; }
    int32_t GetResolution() const { return m_Resolution; }

private:
    void SetFactor(double value);
    void SetResolution(double value);

    OnePoleSmoother m_Gain;
    int32_t m_Factor = 20;
    int32_t m_Resolution = 8;
    LinearRamp m_Mix;
    // Outlives the block, as a hold may span several.
    double m_Held[kMaxChannels] = {};
    // Frames into the current hold; 0 makes the next frame take a new sample.
    int32_t m_Counter = 0;
};
