// A per-channel reverberator: eight parallel damped combs into four series allpasses, scaled to the rate.
#pragma once

#include "KVAL/src/Effects/AllpassFilter.h"
#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/CombFilter.h"
#include "KVAL/src/Effects/EffectParams.h"
#include "KVAL/src/Effects/LinearRamp.h"

class Reverb1Effect : public AudioEffect {
public:
    static constexpr uint32_t kParamSize = 1;
    static constexpr uint32_t kParamDamp = 2;
    static constexpr uint32_t kParamMix = 3;
    static constexpr int32_t kMaxChannels = 8;
    static constexpr int32_t kCombsPerChannel = 8;
    static constexpr int32_t kAllpassesPerChannel = 4;

    Reverb1Effect(const EffectParams& params, const DeviceFormat& format);
    ~Reverb1Effect() override;

    // A rate change rebuilds every filter; a channel change alone keeps the remaining channels' tails.
    void SetDeviceFormat(const DeviceFormat& format) override;
    // Prepared channels past the block's, or block channels past the prepared ones, pass through.
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::Reverb1; }

    const CombFilter& GetComb(int32_t index) const { return m_Combs[index]; }
    const AllpassFilter& GetAllpass(int32_t index) const { return m_Allpasses[index]; }
    int32_t GetChannelCount() const { return m_ChannelCount; }

private:
    // Frames whose wet values are worked out ahead of the channels; a few KB of stack.
    static constexpr int32_t kChunkFrames = 256;

    // One channel's combs and allpasses over a chunk of its input; the reverberated signal goes to tail.
    void RunFilters(const float* samples, int32_t stride, int32_t frames, int32_t channel, float* tail);
    void SetSize(double size);
    void SetDamp(double damp);
    void ApplyToCombs(int32_t firstChannel, int32_t endChannel);
    void BuildChannel(int32_t channel, double scale);
    void FreeChannel(int32_t channel);

    CombFilter m_Combs[kMaxChannels * kCombsPerChannel];
    AllpassFilter m_Allpasses[kMaxChannels * kAllpassesPerChannel];
    LinearRamp m_Mix;
    float m_RoomFeedback = 0.0f;
    float m_Damping = 0.0f;
    double m_Size = 0.7;
    double m_Damp = 0.1;
    int32_t m_SampleRate = 0;
    int32_t m_ChannelCount = 0;
};
