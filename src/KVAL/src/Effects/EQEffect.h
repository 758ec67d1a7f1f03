// The equaliser: eight band effects run in slot order, held weakly (the effect table owns them).
#pragma once

#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/Effects/AudioEffect.h"
#include "KVAL/src/Effects/EffectParams.h"

#include <atomic>
#include <memory>

class EQEffect : public AudioEffect {
public:
    static constexpr int32_t kBandCount = 8;

    explicit EQEffect(const EffectParams& params);

    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParams(uint32_t index, double value) override;
    AudioEffectType GetType() const override { return AudioEffectType::EQ; }

    // Refuses an index outside 0-7 and an equaliser as a band (a band chain leading back would
    // recurse for ever on the mixing thread); an empty reference clears the slot.
    bool SetBand(int32_t index, const std::shared_ptr<AudioEffect>& effect);

private:
    // Set from the script thread while the mixing thread reads them.
    std::atomic<std::weak_ptr<AudioEffect>> m_Bands[kBandCount];
    AudioBuffer m_Dry;
};
