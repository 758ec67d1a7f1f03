// Sprite_GCProxy: the collected object through which the collector keeps a sprite's nine-slice settings alive.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

class CSprite;

// While its sprite holds settings the proxy is a permanent root; marking it marks the settings. A
// proxy whose sprite let it go is an ordinary unreachable object that the collector frees.
class Sprite_GCProxy : public KVObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* owner);

    // The base mark, then (when newly marked) the sprite's nine-slice settings.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    CSprite* sprite;
};
