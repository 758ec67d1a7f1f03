// One playable sound of any kind (asset, buffer sound, queue, stream): its data, flags, gain and
// loop defaults, and how an asset's data becomes a playable buffer.
#pragma once

#include "KVAL/src/GainRamp.h"

#include <cstdint>
#include <string>

class AudioNoise;

// What the engine tells the library of a new sound asset.
struct SoundDescription {
    const char* Name = nullptr;
    const char* FileName = nullptr;
    int32_t Type = 0;
    float Gain = 1.0f;
    int32_t GroupId = 0;
    int32_t IndexInGroup = 0;
    double Duration = -1.0;
};

// The flags a description type gives, by type range.
struct SoundTypeFlags {
    bool Streamed;
    bool Compressed;
    bool DecodeOnLoad;
    bool Placeholder;
};
SoundTypeFlags SoundAsset_FlagsForType(int32_t type);

class SoundAsset {
public:
    SoundAsset() = default;
    ~SoundAsset();
    SoundAsset(const SoundAsset&) = delete;
    SoundAsset& operator=(const SoundAsset&) = delete;

    bool Describe(const SoundDescription& description);
    // Makes the data playable: one decoded buffer, compressed bytes kept for a task, or a WAVE image's
    // buffer (only for a sound with data that is not streamed).
    void Prepare();
    void FreeALBuffer();
    void ReadDuration();
    bool IsStreamedOrCompressed() const { return Streamed || Compressed; }
    // The data block's bytes and length (a 32-bit length heads the block); null and 0 without data.
    const uint8_t* DataBytes() const;
    uint32_t DataLength() const;

    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    double GetLoopStart() const { return LoopStart; }
    double GetLoopEnd() const { return LoopEnd; }
    double GetEffectiveLoopEnd() const;

    std::string Name;
    GainRamp Gain;
    float Pitch = 1.0f;
    double LoopStart = 0.0;
    double LoopEnd = 0.0;
    const uint8_t* Data = nullptr;
    int32_t EngineBufferId = 0;
    int32_t IndexInGroup = 0;
    int32_t BufferName = -1;
    bool Streamed = false;
    bool Compressed = false;
    bool DecodeOnLoad = false;
    bool Placeholder = false;
    const uint8_t* CompressedData = nullptr;
    uint32_t CompressedSize = 0;
    std::string FilePath;
    double Duration = -1.0;
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    float DefaultOffset = 0.0f;
    int32_t GroupId = 0;
    int32_t QueueFormat = 0;
    int32_t QueueChannels = 0;
    AudioNoise* CurrentVoice = nullptr;
    bool IsQueue = false;
    bool QueueEvents = false;
    // A buffer sound a queue made for one of its buffers: the queue frees it, never the caller.
    bool QueueOwned = false;
};

// Decodes an in-memory compressed sound into one buffer that owns its samples; 0 on a failure.
uint32_t DecodeMemoryStream(SoundAsset* sound);
