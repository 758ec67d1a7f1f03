// The bus graph the device thread mixes into: its mutex, the main bus and the other buses, the
// effects by id, the source scratch and direct mix buffers and the device format the effects follow.
#pragma once

#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/DeviceFormat.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/MixBus.h"
#include "KVAL/src/Effects/AudioEffect.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class BusGraph {
public:
    BusGraph();
    ~BusGraph();
    BusGraph(const BusGraph&) = delete;
    BusGraph& operator=(const BusGraph&) = delete;

    // Re-entrant; held by the mixing thread for a whole pass, always before the context lock.
    KVALMutexHolder& Lock() { return m_Lock; }

    // Bus ids count from 0 in each graph: the main bus, made first, is 0 after every restart too.
    uint32_t CreateBus();
    // Not the main bus; its emitters move to the main bus and sources routed to it fall back to it.
    void DestroyBus(MixBus* bus);
    MixBus* FindBus(uint32_t id);
    // Moves the emitter from its bus's emitter list to bus's, then routes its voices to bus.
    void SetEmitterBus(AudioEmitter* emitter, MixBus* bus);
    void AttachToMainBus(AudioEmitter* emitter) { SetEmitterBus(emitter, GetMainBus()); }
    // Takes the emitter off every bus's list (an emitter that is going away).
    void DetachEmitter(AudioEmitter* emitter);
    MixBus* GetMainBus() { return m_MainBus.get(); }

    // The effect's id, or -1 for an unknown type.
    int64_t CreateEffect(uint32_t type, const double* parameters, uint32_t count);
    // Drops the map's reference only: bus slots holding the effect keep it working.
    void DestroyEffect(uint32_t id);
    std::shared_ptr<AudioEffect> GetEffect(uint32_t id);

    // Every effect the map or any bus slot holds gets the new format, once each.
    void OnDeviceFormatChanged(DeviceFormat format);
    DeviceFormat GetDeviceFormat() const { return m_Format; }

    // Sizes and zero-fills the scratch buffer for the sources and the direct mix and bus buffers for the
    // device (the caller holds the graph mutex).
    void ResizeBuffers(int32_t sourceChannels, int32_t outputChannels, int32_t frames);
    AudioBuffer& GetSourceScratchBuffer() { return m_SourceScratch; }
    AudioBuffer& GetDirectMixBuffer() { return m_DirectMix; }

    // Runs each bus with emitters through its chain and sums every bus into the main bus, then runs the
    // main bus and adds it into output (the caller holds the graph mutex).
    void Mix(float* output, int32_t channels, int32_t frames);

private:
    KVALMutexHolder m_Lock;
    uint32_t m_NextBusId = 0;
    std::unique_ptr<MixBus> m_MainBus;
    std::vector<std::unique_ptr<MixBus>> m_Buses;
    AudioBuffer m_SourceScratch;
    AudioBuffer m_DirectMix;
    std::unordered_map<uint32_t, std::shared_ptr<AudioEffect>> m_Effects;
    DeviceFormat m_Format;
};
