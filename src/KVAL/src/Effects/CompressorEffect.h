// A feed-forward peak compressor with a hard knee, linked across channels.
#pragma once

#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"
#include "KVAL/src/Effects/EnvelopeFollower.h"
#include "KVAL/src/Effects/OnePoleSmoother.h"

#include <atomic>

class CompressorEffect : public AudioEffect {
public:
    static constexpr uint32_t kParamInGain = 1;
    static constexpr uint32_t kParamThreshold = 2;
    static constexpr uint32_t kParamRatio = 3;
    static constexpr uint32_t kParamAttack = 4;
    static constexpr uint32_t kParamRelease = 5;
    static constexpr uint32_t kParamOutGain = 6;
    static constexpr int32_t kMaxChannels = 8;

    CompressorEffect(const EffectParams& params, const DeviceFormat& format);

    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::Compressor; }

    // dB over the threshold the gain reduction follows.
    double GetEnvelope() const { return m_Envelope; }

private:
    // The detector parameters cross threads as whole doubles.
    static void Store(std::atomic<double>& field, double value, double low, double high);

    OnePoleSmoother m_InGain;
    std::atomic<double> m_Threshold;
    std::atomic<double> m_Ratio;
    std::atomic<double> m_Attack;
    std::atomic<double> m_Release;
    OnePoleSmoother m_OutGain;
    double m_Envelope = 0.0;
    EnvelopeFollower m_Follower;
};
