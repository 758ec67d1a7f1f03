// The video's sound track output: a play queue fed from a ring of 16 byte buffers, and the voice that plays it.
#pragma once

#include <cstdint>

// Buffers in the ring and the bytes of each.
constexpr int32_t kVideoAudioBuffers = 16;
constexpr int32_t kVideoAudioBufferBytes = 4096;

class VideoAudioOutput {
public:
    // The 16 buffers made (fast byte buffers).
    VideoAudioOutput();
    // The voice stopped, the queue freed and the buffers deleted.
    ~VideoAudioOutput();
    VideoAudioOutput(const VideoAudioOutput&) = delete;
    VideoAudioOutput& operator=(const VideoAudioOutput&) = delete;

    // Queues decoded bytes over as many free buffers as they need (what finds none is dropped);
    // the queue is made on first use and started when its voice is not playing. Returns the bytes queued.
    int32_t Queue(const uint8_t* data, int32_t length, int32_t sampleRate, int32_t channels);
    // The gain, passed on to a playing voice.
    void SetGain(double value);
    bool VoicePlaying() const;

    int32_t queue = -1;
    int32_t voice = -1;
    double gain = 1.0;
    int32_t buffers[kVideoAudioBuffers] = {};
    uint8_t* data[kVideoAudioBuffers] = {};
    int32_t next = 0;
    int32_t free = kVideoAudioBuffers;

private:
    void Start();
};
