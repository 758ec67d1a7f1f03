// A bus of the bus graph.
#include "KVAL/src/MixBus.h"
#include "KVAL/src/KVALScopedLock.h"

#include <utility>

// Holds one bus's effects and runs them over its buffer, with slot access guarded by the graph's
// shared mutex.
MixBus::MixBus(uint32_t id, KVALMutexHolder& graphLock) : m_Id(id), m_GraphLock(graphLock) {}

std::shared_ptr<AudioEffect> MixBus::GetEffect(int32_t slot) const
{
    if (slot < 0 || slot >= kMixBusSlots) {
        return nullptr;
    }
    KVALScopedLock lock(m_GraphLock);
    return m_Slots[slot];
}

void MixBus::SetEffect(int32_t slot, std::shared_ptr<AudioEffect> effect)
{
    if (slot < 0 || slot >= kMixBusSlots) {
        return;
    }
    // Declared outside the locked block so that the old effect's reference is dropped, and its
    // destructor possibly run, after the mutex is released.
    std::shared_ptr<AudioEffect> previous;
    {
        KVALScopedLock lock(m_GraphLock);
        previous = std::exchange(m_Slots[slot], std::move(effect));
    }
}

void MixBus::Process(int32_t channels, int32_t frames)
{
    float* samples = m_Buffer.Data();
    // Effects work in place, each on the previous one's output.
    for (const std::shared_ptr<AudioEffect>& effect : m_Slots) {
        if (effect) {
            effect->Process(samples, channels, frames);
        }
    }
    m_GainStage.Process(samples, channels, frames);
}
