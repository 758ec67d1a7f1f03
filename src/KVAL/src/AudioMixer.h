// The bus graph the device thread mixes into: its lock, the main bus, the scratch and output buffers
// and the device format its effects were prepared for. Effects and further buses join it later.
#pragma once

#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/DeviceFormat.h"
#include "KVAL/src/KVALPlatform.h"
#include "KVAL/src/MixerBus.h"

class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Re-entrant; held by the mixing thread while it mixes and by device-format changes.
    KVALMutexHolder& Lock() { return m_Lock; }
    MixerBus* MainBus() { return &m_MainBus; }
    AudioBuffer& ScratchBuffer() { return m_Scratch; }
    AudioBuffer& OutputBuffer() { return m_Output; }

    // Sizes and zero-fills the scratch buffer for the sources and the output and bus inputs for the device.
    void Prepare(int32_t widestSourceChannels, int32_t deviceChannels, int32_t frames);
    // Runs the buses into output (the main bus is added in last).
    void ProcessBuses(float* output, int32_t channels, int32_t frames);

    // Set under the lock when the output device has been reopened with a new format.
    void SetDeviceFormat(DeviceFormat format);
    DeviceFormat GetDeviceFormat() const { return m_Format; }

private:
    KVALMutexHolder m_Lock;
    MixerBus m_MainBus;
    AudioBuffer m_Scratch;
    AudioBuffer m_Output;
    DeviceFormat m_Format;
};
