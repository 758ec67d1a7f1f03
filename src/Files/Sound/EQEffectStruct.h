// EQEffectStruct: the equaliser effect struct, a bypass and eight band effect structs that its library effect carries as children.
#pragma once

#include "Files/Sound/AudioEffectStruct.h"

#include <array>
#include <cstdint>
#include <vector>

class EQEffectStruct final : public AudioEffectStruct {
public:
    static constexpr int32_t kBandCount = 8;

    explicit EQEffectStruct(KVObjectBase* params);

    // Also queues the eight bands.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // The equaliser's library effect, then one per band attached as its children.
    int32_t CreateKVALEffect() override;
    // Also frees the band effects made for that equaliser effect.
    void ReleaseKVALEffect(int32_t handle) override;
    const AudioParamInfo* GetParamInfoTable() const override;

    // locut, loshelf, eq1 to eq4, hishelf, hicut.
    AudioEffectStruct* GetBand(int32_t index) const;

private:
    std::array<AudioEffectStruct*, kBandCount> m_bands{};
    // For each library effect of the equaliser, the band effects made with it.
    struct Children {
        int32_t handle;
        std::array<int32_t, kBandCount> bands;
    };
    std::vector<Children> m_children;
};

// The band member names, in band order.
extern const char* const kEQBandNames[EQEffectStruct::kBandCount];
