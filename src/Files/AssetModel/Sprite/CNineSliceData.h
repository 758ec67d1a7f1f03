// CNineSliceData: a sprite's nine-slice settings (borders, enabled flag, tile modes), a collected object.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CNineSliceData : public KVObjectBase {
public:
    // Tile modes: left edge, top edge, right edge, bottom edge, centre.
    static constexpr int32_t kTileModeCount = 5;

    // All borders 0, not enabled, every tile mode 0, the drawing cache marked dirty; registered
    // with the collector.
    CNineSliceData();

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
};
