// A request to play one sound: placement, position and falloff, sound, emitter, priority, loop,
// gain, start offset, pitch and listener mask, with the checks made before a voice is taken.
#pragma once

#include <cstdint>

class AudioEmitter;
class SoundAsset;

// Placements: no position, at a position, on an emitter.
constexpr int32_t kPlaceNone = 0;
constexpr int32_t kPlaceAt = 1;
constexpr int32_t kPlaceOnEmitter = 2;

// The engine's play parameter record, as the play built-ins fill it.
struct SoundPlayParams {
    int32_t Placement = kPlaceNone;
    int32_t SoundIndex = -1;
    int32_t EmitterIndex = -1;
    double Priority = 0.0;
    bool Loop = false;
    double Gain = 1.0;
    double StartOffset = -1.0;
    double Pitch = 1.0;
    uint32_t ListenerMask = 1;
    double X = 0.0, Y = 0.0, Z = 0.0;
    double ReferenceDistance = 0.0;
    double MaxDistance = 1.0;
    double FalloffFactor = 1.0;
};

class AudioPlayRequest {
public:
    // A request made inside the library (sync groups): no placement, max distance 1.0.
    static AudioPlayRequest ForSound(int32_t soundId, float priority, bool loop);
    static AudioPlayRequest FromParams(const SoundPlayParams& params);

    // True when the sound must not play (no sound, its group not loaded, a missing or inactive emitter);
    // all but the first are logged.
    bool IsInvalid() const;

    int32_t Placement = kPlaceNone;
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    float ReferenceDistance = 0.0f;
    float MaxDistance = 1.0f;
    float FalloffFactor = 1.0f;
    SoundAsset* Sound = nullptr;
    int32_t SoundId = -1;
    AudioEmitter* Emitter = nullptr;
    int32_t EmitterIndex = -1;
    float Priority = 0.0f;
    bool Loop = false;
    float Gain = 1.0f;
    float StartOffset = -1.0f;
    float Pitch = 1.0f;
    uint32_t ListenerMask = 1;
};
