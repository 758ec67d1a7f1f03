// KVAL's interleaved f32 sample buffer.
#include "KVAL/src/AudioBuffer.h"
#include "KVAL/src/KVALPlatform.h"

#include <algorithm>
#include <cstring>

AudioBuffer::~AudioBuffer() { KVAL_Free(m_Data); }

void AudioBuffer::Resize(int32_t channels, int32_t frames)
{
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    // Widened first, so the product of two 32-bit counts cannot overflow.
    const int64_t samples = int64_t(channels) * frames;
    // Total samples are compared, not each count: storage made for 2 x 512 also serves 1 x 1024.
    if (!m_Data || samples > int64_t(m_ChannelCapacity) * m_FrameCapacity) {
        // The old samples are not copied, and pointers taken from Data() before this are dead.
        KVAL_Free(m_Data);
        m_Data = static_cast<float*>(KVAL_Alloc(size_t(samples) * sizeof(float)));
        m_ChannelCapacity = channels;
        m_FrameCapacity = frames;
    }
    m_Channels = channels;
    m_Frames = frames;
    memset(m_Data, 0, size_t(samples) * sizeof(float));
}

float AudioBuffer::Get(int32_t channel, int32_t frame) const
{
    if (channel < 0 || frame < 0 || channel >= m_Channels || frame >= m_Frames) {
        return 0.0f;
    }
    // Samples of one frame lie together: with 2 channels, channel 1 of frame 3 is at 2 * 3 + 1 =
    // 7.
    return m_Data[m_Channels * frame + channel];
}

void AudioBuffer::Set(int32_t channel, int32_t frame, float value)
{
    if (channel < 0 || frame < 0 || channel >= m_Channels || frame >= m_Frames) {
        return;
    }
    m_Data[m_Channels * frame + channel] = value;
}
