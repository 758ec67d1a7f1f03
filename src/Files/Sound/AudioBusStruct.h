// AudioBusStruct: the collected "AudioBus" script struct mirroring one library bus, its gain, bypass and eight effect slots.
#pragma once

#include "Files/Code/Script.h"
#include "Files/Sound/AudioParamInfo.h"

#include <cstdint>

class AudioEffectStruct;

class AudioBusStruct final : public KVObjectBase {
public:
    static constexpr int32_t kEffectSlots = 8;
    static constexpr int32_t kParamCount = 2;  // bypass, gain

    explicit AudioBusStruct(int32_t handle);
    // Runs the bus-destroy wrapper (the library bus goes at the next tick) unless it is the main bus.
    ~AudioBusStruct() override;

    // Also queues the effects of the slots.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    int32_t GetHandle() const { return m_handle; }
    // The struct in slot 0 to 7; null for an empty slot or any other slot.
    AudioEffectStruct* GetEffect(uint32_t slot) const;
    // Releases the library effect in the slot, stores the struct (or null) and gives the bus a fresh
    // library effect made from it. A slot of 8 or more (so a negative one too) does nothing.
    void SetEffect(uint32_t slot, AudioEffectStruct* effect);
    // Clamped (floored when whole), stored, and sent to the library through the wrapper.
    void SetParam(int32_t index, double value);
    const double* GetParamValues() const { return m_values; }
    // Empties the slots without asking the library (its graph has ended).
    void ForgetEffects();
    // False for a struct made before audio last ended: its handle may name a newer bus.
    bool IsOfCurrentRun() const;

private:
    int32_t m_handle;
    double m_values[kParamCount];
    AudioEffectStruct* m_slots[kEffectSlots] = {};
    uint32_t m_run;
};

// The bus parameter description table (bypass, gain).
const AudioParamInfo* AudioBus_GetParamInfoTable();

// The main bus struct for bus 0, made when audio starts and kept as a permanent root.
void AudioBus_CreateMain();
// Null until audio starts, and again after it ends.
AudioBusStruct* AudioBus_GetMain();
// Forgets the main bus (its slots emptied, unrooted) and every other bus's entry: the library that
// numbered them has ended.
void AudioBus_ForgetAll();
// A new library bus with its struct entered in the handle map; null when the library refuses.
AudioBusStruct* AudioBus_Create();
// The main bus for its handle, else the map entry, else null.
AudioBusStruct* AudioBus_FindByHandle(int32_t handle);
void AudioBus_Unregister(int32_t handle);
