// A feedback delay of up to five seconds per channel with a fractional, gliding delay time.
#pragma once

#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/DelayLine.h"
#include "KVAL/src/Effects/EffectParams.h"
#include "KVAL/src/Effects/LinearRamp.h"

class DelayEffect : public AudioEffect {
public:
    static constexpr uint32_t kParamTime = 1;
    static constexpr uint32_t kParamFeedback = 2;
    static constexpr uint32_t kParamMix = 3;

    DelayEffect(const EffectParams& params, const DeviceFormat& format);

    // Resizes the line for the format, which clears the delayed audio.
    void SetDeviceFormat(const DeviceFormat& format) override;
    // Channels past those the line was prepared for pass through unchanged.
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::Delay; }

    const DelayLine& GetLine() const { return m_Line; }

private:
    void PrepareLine(const DeviceFormat& format);

    LinearRamp m_Time;
    LinearRamp m_Feedback;
    LinearRamp m_Mix;
    DelayLine m_Line;
    uint32_t m_SampleRate = 0;
};
