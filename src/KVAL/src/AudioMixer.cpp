// The bus graph the device thread mixes into.
#include "KVAL/src/AudioMixer.h"
#include "KVAL/src/KVALScopedLock.h"

// Prepare sizes the buffers for a block, and ProcessBuses adds the main bus's input onto whatever
// the output already holds.
AudioMixer::AudioMixer() { KVAL_MutexCreate(&m_Lock); }

AudioMixer::~AudioMixer() { KVAL_MutexDestroy(&m_Lock); }

void AudioMixer::Prepare(int32_t widestSourceChannels, int32_t deviceChannels, int32_t frames)
{
    m_Scratch.Resize(widestSourceChannels, frames);
    m_Output.Resize(deviceChannels, frames);
    m_MainBus.InputBuffer().Resize(deviceChannels, frames);
}

void AudioMixer::ProcessBuses(float* output, int32_t channels, int32_t frames)
{
    AudioBuffer& input = m_MainBus.InputBuffer();
    // An input with another channel count or too few frames contributes nothing, which keeps the
    // loop's reads within what Prepare sized.
    if (input.GetChannels() != channels || input.GetFrames() < frames) {
        return;
    }
    const float* samples = input.Data();
    for (int32_t i = 0; i < channels * frames; ++i) {
        output[i] += samples[i];
    }
}

void AudioMixer::SetDeviceFormat(DeviceFormat format)
{
    KVALScopedLock lock(m_Lock);
    m_Format = format;
}
