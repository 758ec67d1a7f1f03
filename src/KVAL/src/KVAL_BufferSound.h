// The audio library's buffer sounds (sample ranges copied into device buffers), play queues and
// file streams.
#pragma once

#include <cstdint>

// A queue's finished buffer, for the engine's queue events.
struct KVALQueueEvent {
    int32_t QueueId = 0;
    int32_t BufferId = -1;
    uint8_t Freed = 0;
};

// Copies length bytes from data + offset into a new device buffer; sampleFormat 1 is 8-bit unsigned,
// anything else 16-bit; channels 1 is stereo, anything else mono.
int KVAL_BufferSoundCreate(const void* data, int32_t bufferId, int32_t sampleFormat, int32_t sampleRate,
                           int32_t offset, int32_t length, int32_t channels, int32_t* out);
// Refuses the buffer sounds a queue made (the queue frees those itself).
int KVAL_BufferSoundFree(int32_t h, int32_t* outBufferId);
int KVAL_QueueCreate(int32_t sampleFormat, int32_t sampleRate, int32_t channels, bool reportEvents, int32_t* out);
// Appends a copy of the range to the queue's one voice (reserved at priority 10 on first use).
int KVAL_QueueBuffer(int32_t queue, const void* data, int32_t bufferId, int32_t offset, int32_t length,
                     int32_t* outVoice);
int KVAL_QueueFree(int32_t queue);
int KVAL_QueueGetNumBuffers(int32_t queue, int32_t* out);
int KVAL_QueueGetNumEvents(int32_t* out);
// The caller sized out with the count; the list empties.
int KVAL_QueueGetEvents(KVALQueueEvent* out);
// An Ogg Vorbis (compressed) or WAV file played as a stream; its duration is read now.
int KVAL_StreamCreate(const char* path, bool compressed, int32_t* out);
int KVAL_StreamFree(int32_t h);
