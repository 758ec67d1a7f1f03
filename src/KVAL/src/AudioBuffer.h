// KVAL's interleaved f32 sample buffer, grown in place and zero-filled on every resize.
#pragma once

#include <cstdint>

class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Both counts are raised to at least 1; memory is reallocated only when it must grow.
    virtual void Resize(int32_t channels, int32_t frames);

    float* Data() { return m_Data; }
    const float* Data() const { return m_Data; }
    int32_t GetChannels() const { return m_Channels; }
    int32_t GetFrames() const { return m_Frames; }
    // 0 outside the buffer; Set ignores writes outside it.
    float Get(int32_t channel, int32_t frame) const;
    void Set(int32_t channel, int32_t frame, float value);

private:
    float* m_Data = nullptr;
    int32_t m_ChannelCapacity = 0;
    int32_t m_FrameCapacity = 0;
    int32_t m_Channels = 0;
    int32_t m_Frames = 0;
};
