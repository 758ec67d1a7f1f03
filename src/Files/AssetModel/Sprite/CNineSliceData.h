// CNineSliceData: a sprite's nine-slice settings (borders, enabled flag, tile modes), a collected object.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CNineSliceData : public KVObjectBase {
public:
    // Tile modes: left edge, top edge, right edge, bottom edge, centre.
    static constexpr int32_t kTileModeCount = 5;

    // All borders 0, not enabled, every tile mode 0, the drawing cache marked dirty; registered
    // with the collector as a "NineSlice" with the properties left, top, right, bottom, enabled and
    // tilemode on its prototype "NineSlicePrototype".
    CNineSliceData();
    // Frees the drawing cache.
    ~CNineSliceData() override;

    // Appends a vertex (position x, y; texture u, v) to the drawing cache, doubling its room when full.
    void AddVertex(float x, float y, float u, float v);

    // Release the variables, then delete the settings.
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint8_t enabled = 0;
    int32_t tilemode[kTileModeCount] = {};
    uint8_t cacheDirty = 1;
    // What the cache was built for: the drawn size, sprite, frame and origin offset, and the frame's
    // size and source (a replaced or re-originated sprite keeps its index and frame).
    float cacheWidth = 0.0f;
    float cacheHeight = 0.0f;
    int32_t cacheSprite = -1;
    int32_t cacheFrame = -1;
    float cacheOffsetX = 0.0f;
    float cacheOffsetY = 0.0f;
    int32_t cacheFrameWidth = 0;
    int32_t cacheFrameHeight = 0;
    int64_t cacheSource = -1;
    int32_t cacheCapacity = 0;
    int32_t cacheCount = 0;
    float* cachePositions = nullptr;  // x, y per vertex
    float* cacheTexCoords = nullptr;  // u, v per vertex
};
