// The source record fields the device layer and the mixer read and write (one per voice).
#pragma once

#include <cstdint>
#include <unordered_set>

struct ALbuffer;
class BufferQueue;
class MixerBus;

// The gain calculation's result for one block: a gain per output channel, its two further results
// and the Doppler pitch factor.
struct SourceGains {
    float Gains[8] = {};
    float Further[2] = {};
    float DopplerFactor = 1.0f;
};

struct ALsource {
    uint32_t State = 0x1011;        // AL_INITIAL
    uint32_t TargetState = 0x1011;  // the state a pending start takes
    uint32_t Type = 0x1030;         // AL_UNDETERMINED
    uint32_t ListenerMask = 1;
    uint32_t Name = 0;
    ALbuffer* Buffer = nullptr;  // the current buffer
    ALbuffer* QueueHead = nullptr;
    ALbuffer* QueueTail = nullptr;
    int32_t BuffersQueued = 0;
    int32_t BuffersProcessed = 0;
    BufferQueue* Queue = nullptr;
    bool Looping = false;
    uint32_t Position = 0;  // frames into the current buffer
    uint32_t Fraction = 0;  // 14-bit fraction of a frame
    float Pitch = 1.0f;
    float DopplerFactor = 1.0f;
    float Gain = 1.0f;        // applied
    float TargetGain = 1.0f;  // requested
    bool FirstMix = true;
    float Gains[8] = {};
    float Further[2] = {};
    int64_t StartTime = 0;         // ns, when the source was started
    uint32_t FramesThisBlock = 0;  // frames mixed after a start delay; 0 = the whole block
    uint32_t OffsetRequest = 0;
    MixerBus* Bus = nullptr;
    // Sync groups: the holder source and the members of a holder.
    ALsource* Holder = nullptr;
    std::unordered_set<ALsource*> Members;
    bool KeepFinishedBuffers = false;
};
