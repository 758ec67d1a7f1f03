// The audio library's engine-wide settings and information, and the registry of sound assets.
#pragma once

#include "KVAL/src/SoundAsset.h"

#include <cstdint>

// One device source as the debug view shows it.
struct KVALSourceDebugInfo {
    uint32_t SourceId = 0;
    int32_t BufferId = -1;
    const char* BufferName = nullptr;  // "none" without a buffer or a name
    int32_t LinkedSourceId = -1;
    uint32_t BuffersQueued = 0;
    uint32_t Gain = 0;  // x 65535, truncated
    uint32_t Cursor = 0;
    float Progress = 0.0f;
    uint32_t State = 0;  // 0 initial, 1 pending, 2 playing, 3 paused, 4 stopping, 5 stopped
};

// The current context's source count: 2 without a context.
int KVAL_EngineGetDebugInfoCount(int32_t* out);
// One record per source in the context's order, under its lock; out sized with the count.
int KVAL_EngineGetDebugInfo(KVALSourceDebugInfo* out);

// 7 for a model outside 0 to 8 (the model stays); otherwise the device's distance model follows.
int KVAL_EngineSetFalloffModel(int32_t model);
// Always true.
int KVAL_EngineIsAvailable(bool* out);
// The largest index of a filled emitter slot (-1 for none), the table's length and the active ones.
int KVAL_EngineGetNumEmitters(int32_t* highest, int32_t* size, int32_t* active);
int KVAL_DbToLin(double decibels, double* out);
int KVAL_LinToDb(double linear, double* out);

// Stores a new asset in the lowest empty slot (1 when that slot still has a name); the first slot
// given a name keeps it.
int KVAL_SoundAdd(const SoundDescription* description, int32_t* out);
// Stops every voice at once and frees the sound assets, their names and the audio groups, so that
// the next game's assets start again at slot 0 and its groups at id 0. Always 0.
int KVAL_SoundAssetsFree();
// Gives the asset with that group and index within it new encoded bytes (null for none); 5 for none.
int KVAL_AssetSetData(int32_t groupId, int32_t indexInGroup, const uint8_t* data);
// 7 for a name no asset has.
int KVAL_Find(const char* name, int32_t* out);
// Assets without placeholders, then buffer sounds, queues and streams.
int KVAL_SoundGetCount(int32_t* out);
// The counted handles in that order; the caller sized out with the count.
int KVAL_SoundList(int32_t* out);
