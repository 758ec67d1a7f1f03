// A bus of the bus graph: its id, bypass switch, gain stage, eight effect slots, the buffer its
// voices are mixed into this pass, and the emitters routed to it.
#pragma once

#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/Effects/GainEffect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AudioEmitter;

constexpr int32_t kMixBusSlots = 8;

class MixBus {
public:
    // graphLock is the graph's mutex: slot changes take it, so the mixing pass never sees half a change.
    MixBus(uint32_t id, KVALMutexHolder& graphLock);
    MixBus(const MixBus&) = delete;
    MixBus& operator=(const MixBus&) = delete;

    uint32_t GetId() const { return m_Id; }
    bool GetBypass() const { return m_Bypass.load(std::memory_order_relaxed); }
    void SetBypass(bool bypass) { m_Bypass.store(bypass, std::memory_order_relaxed); }
    double GetGain() const { return m_GainStage.GetGain(); }
    void SetGain(double gain) { m_GainStage.SetGain(gain); }
    // Empty for a slot outside 0 to 7.
    std::shared_ptr<AudioEffect> GetEffect(int32_t slot) const;
    // A slot outside 0 to 7 only drops the reference; otherwise the slot's previous effect is released.
    void SetEffect(int32_t slot, std::shared_ptr<AudioEffect> effect);
    AudioBuffer& GetBuffer() { return m_Buffer; }
    std::vector<AudioEmitter*>& GetEmitters() { return m_Emitters; }

    // The slots in order, then the gain stage, over the bus buffer (the caller holds the graph mutex).
    void Process(int32_t channels, int32_t frames);

private:
    uint32_t m_Id;
    std::atomic<bool> m_Bypass{false};
    GainEffect m_GainStage;
    std::shared_ptr<AudioEffect> m_Slots[kMixBusSlots];
    AudioBuffer m_Buffer;
    std::vector<AudioEmitter*> m_Emitters;
    KVALMutexHolder& m_GraphLock;
};
