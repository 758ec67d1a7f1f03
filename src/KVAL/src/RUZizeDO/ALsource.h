// The source record (one per voice): state, parameters, queue and sync links, and the steps the mixer
// asks of it each pass.
#pragma once

#include "KVAL/src/RUZizeDO/ALConstants.h"

#include <cfloat>
#include <cstdint>
#include <unordered_set>

struct ALbuffer;
struct ALCcontext;
struct ALCdevice_struct;
class BufferQueue;
class MixBus;


// The gain calculation's result for one block: a gain per output channel, its two further results
// and the Doppler pitch factor.
struct SourceGains {
    float Gains[8] = {};
    float Further[2] = {};
    float DopplerFactor = 1.0f;
};

// The pan table's angle step for a direction: 0 ahead, 128 right, 256 behind, 384 left.
int32_t Pan_AngleIndex(float front, float right);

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
    MixBus* Bus = nullptr;
    // Sync groups: the holder source and the members of a holder.
    ALsource* Holder = nullptr;
    std::unordered_set<ALsource*> Members;
    bool KeepFinishedBuffers = false;

    // Placement and attenuation (the spatialisation's inputs).
    bool Relative = false;
    bool Direct = false;
    float ConeOuterGain = 0.0f;
    float MinGain = 0.0f;
    float MaxGain = 1.0f;
    float ConeInnerAngle = 360.0f;
    float ConeOuterAngle = 360.0f;
    float ReferenceDistance = 1.0f;
    float MaxDistance = FLT_MAX;
    float RolloffFactor = 1.0f;
    float Location[3] = {};
    float Velocity[3] = {};
    float Direction[3] = {};
    uint32_t DistanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    // The AL_DOPPLER_FACTOR setting; DopplerFactor above is the pitch factor it leads to.
    float SourceDopplerFactor = 1.0f;

    // Mixer steps, called under the context lock.
    // Takes newly streamed data, then starts or parks the source (through its leader, if it has one).
    void BufferNewData();
    // Uploads each filled chunk of the stream's queue into its buffer and queues that buffer.
    void TakeStreamedChunks();
    // Unlinks the processed buffers from the head of the queue, reporting them when asked to.
    void UnqueueProcessed();
    // A playing or paused source out of data waits in the pending state.
    void ParkForData();
    // A pending source takes its pending state.
    void ResumeFromPending();
    // A leader and its followers start together once all have data; otherwise they all wait.
    void ResolveSyncStart();
    // The per-channel gains and the Doppler pitch factor of this pass, against the context's listener.
    void CalcParams(const ALCcontext& context, const ALCdevice_struct* device, float gain, SourceGains* out,
                    bool spatialise) const;
};
