// The video's sound track output over the audio interface's play queues.
#include "Files/Video/VideoAudioOutput.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Assert.h"

#include <algorithm>
#include <cstring>

namespace {

// Buffer kind "fast" with 2-byte alignment (16-bit samples).
constexpr int32_t kFastBufferKind = 3;
constexpr int32_t kSampleAlignment = 2;
// The queue's sample format (buffer_s16) and channel layouts (audio_mono, audio_stereo).
constexpr int32_t kSigned16Format = 4;
constexpr int32_t kMonoLayout = 0;
constexpr int32_t kStereoLayout = 1;
// Video sound outranks ordinary sounds when voices run out.
constexpr double kVideoVoicePriority = 100.0;

}  // namespace

VideoAudioOutput::VideoAudioOutput()
{
    for (int32_t i = 0; i < kVideoAudioBuffers; ++i) {
        buffers[i] = Buffer_Create(kVideoAudioBufferBytes, kFastBufferKind, kSampleAlignment);
        IBuffer* buffer = Buffer_Get(buffers[i]);
        data[i] = buffer != nullptr ? buffer->data : nullptr;
        // Queued ranges must lie in written bytes: the ring's blocks count as written whole.
        if (buffer != nullptr) {
            buffer->usedSize = buffer->size;
        }
    }
}

VideoAudioOutput::~VideoAudioOutput()
{
    if (VoicePlaying()) {
        Audio_SoundStop(voice);
    }
    if (queue >= 0) {
        Audio_QueueFree(queue);
    }
    for (int32_t index : buffers) {
        Buffer_Delete(index);
    }
}

bool VideoAudioOutput::VoicePlaying() const
{
    return voice >= 0 && Audio_SoundIsPlaying(voice);
}

void VideoAudioOutput::SetGain(double value)
{
    gain = value;
    if (VoicePlaying()) {
        Audio_SoundSetGain(voice, static_cast<float>(value), 0);
    }
}

int32_t VideoAudioOutput::Queue(const uint8_t* bytes, int32_t length, int32_t sampleRate, int32_t channels)
{
    SUPPORT_ASSERT(length >= 0);
    if (queue >= 0) {
        free = kVideoAudioBuffers - Audio_QueueGetNumBuffers(queue);
        if (free < 1) {
            return 0;
        }
    } else {
        queue = Audio_QueueCreate(kSigned16Format, sampleRate, channels == 1 ? kMonoLayout : kStereoLayout, false);
        if (queue < 0) {
            return 0;
        }
    }
    int32_t queued = 0;
    while (queued < length && free > 0 && data[next] != nullptr) {
        const int32_t part = std::min(kVideoAudioBufferBytes, length - queued);
        std::memcpy(data[next], bytes + queued, static_cast<size_t>(part));
        Audio_QueueBuffer(queue, buffers[next], 0, part);
        queued += part;
        --free;
        next = (next + 1) % kVideoAudioBuffers;
    }
    Start();
    return queued;
}

void VideoAudioOutput::Start()
{
    if (VoicePlaying()) {
        return;
    }
    AudioPlaySoundParams params;
    params.sound = queue;
    params.priority = kVideoVoicePriority;
    params.gain = gain;
    voice = Audio_SoundPlay(&params);
}
