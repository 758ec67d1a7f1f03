// SpriteServiceHooks: what the runner core asks the sprite subsystem while it animates instances (installed by the shell).
#pragma once

#include <cstdint>

class CInstance;

// What image animation needs to know of a sprite.
struct RunSpriteAnimation {
    float playbackSpeed;
    int32_t speedType;       // 0 frames per second, 1 frames per game frame
    bool sequenceBacked;     // its frames come from an embedded sequence
    // Of the embedded sequence:
    bool hasFramesTrack;     // a sprite-frames track
    int32_t keyCount;        // keyframes of that track
    bool hasMessageKeys;     // message-event keys
};

// The answers need the sprites' embedded sequences, which live above the runner core. Every entry
// may be null: the core then skips the call (a bool answer counts as false).
struct SpriteServiceHooks {
    // The animation settings; false when the sprite does not exist.
    bool (*animation)(int32_t sprite, RunSpriteAnimation* out) = nullptr;
    // Of the embedded sequence: the frames track's image index at a head, a key's start and length,
    // the loop mode applied to a head (true when it passed an end) and the message events between two
    // heads queued for the instance.
    float (*sequenceImageAt)(int32_t sprite, float head) = nullptr;
    void (*sequenceKey)(int32_t sprite, int32_t key, float* start, float* length) = nullptr;
    bool (*sequenceWrapHead)(int32_t sprite, float* head, float* step) = nullptr;
    void (*queueMessageEvents)(CInstance* instance, float gameSpeed, float playbackSpeed, float step,
                               float previousHead, float head) = nullptr;
};

// The installed table (all null until something is installed).
const SpriteServiceHooks& Run_GetSpriteServices();
// Replaces the table.
void Run_SetSpriteServices(const SpriteServiceHooks& hooks);
