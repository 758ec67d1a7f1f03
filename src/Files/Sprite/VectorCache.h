// The vector-sprite cache: device meshes of shapes per colouring under one byte limit, least recently used first out.
#pragma once

#include <cstdint>

struct ID3D11Buffer;
struct VectorShape;

// Bytes every entry is charged besides its vertices.
constexpr int64_t kVectorCacheEntryOverhead = 72;
// Entries used within this many frames are never freed.
constexpr uint64_t kVectorCacheRecentFrames = 3;

// One colouring of a shape: channel products, additive terms (low 16 bits) and the texture flag.
struct VectorCacheKeyValues {
    uint16_t multiply[4];
    uint16_t add[4];
    uint8_t textured;
};

struct VectorCacheEntry;
struct VectorCacheKey;

struct VectorCacheSettings {
    int32_t limit = 0x2000000;  // 32 MB: a few hundred large shapes
    float pruneFraction = 0.01f;  // a hundredth of the limit per frame keeps the per-frame cost small
    int64_t pruneAge = 1800;  // thirty seconds at 60 frames per second
    int64_t used = 0;
    int64_t maxUsed = 0;
    int64_t allowance = 0;
};
VectorCacheSettings& VectorCache_Settings();

VectorCacheKeyValues VectorCache_MakeKey(const int32_t multiply[4], const int32_t add[4], bool textured);
// The 64-bit hash of a key before the map's slot mask.
uint32_t VectorCache_KeyHash(const VectorCacheKeyValues& key);

// A live mesh of the shape for the key at anti-alias scale s (0 without anti-aliasing), marked used
// this frame; null on a miss.
VectorCacheEntry* VectorCache_Find(VectorShape& shape, const VectorCacheKeyValues& key, float scale);
// Room for bytes of vertices (plus the entry charge); false when the limit cannot hold them.
bool VectorCache_MakeRoom(VectorShape& shape, const VectorCacheKeyValues& key, int64_t bytes);
// Takes the buffer into a new entry of the key, used this frame.
VectorCacheEntry* VectorCache_Insert(VectorShape& shape, const VectorCacheKeyValues& key, float scale,
                                     ID3D11Buffer* buffer, int32_t vertexCount, int64_t bytes);
ID3D11Buffer* VectorCache_EntryBuffer(const VectorCacheEntry* entry);
int32_t VectorCache_EntryVertexCount(const VectorCacheEntry* entry);

bool VectorCache_Prune(int64_t needed, VectorCacheKey* keep, bool spareRecent, int64_t ageCut, int64_t maxCount);
// Unlinks the entry from its key (deleting an emptied key when asked); false when the key is not the shape's.
bool VectorCache_RemoveEntry(VectorShape& shape, VectorCacheEntry* entry, bool removeKeyWhenEmpty);
void VectorCache_PruneFrame();
void VectorCache_SetLimit(int32_t limit);
int64_t VectorCache_GetOldestEntryAge();
int32_t VectorCache_EntryCount();
// Detaches the shape's entries (they stay for pruning) and frees its keys.
void VectorCache_ReleaseShape(VectorShape& shape);
// Frees every entry and key with their buffers (device release) and restores the defaults when asked.
void VectorCache_DropAll(bool resetSettings);
// The frame counter the cache ages entries by (the main loop's, installed by the program at start-up).
using VectorCacheClock = uint64_t (*)();
void VectorCache_SetClock(VectorCacheClock clock);
