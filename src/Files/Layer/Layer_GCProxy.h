// Layer_GCProxy: the collected stand-in that keeps a layer's script and effect values alive.
#pragma once

#include "Files/Code/Script.h"

class CLayer;

class Layer_GCProxy : public KVObjectBase {
public:
    // Registers the proxy (object kind 7) and makes it a permanent root.
    explicit Layer_GCProxy(CLayer* owner);

    // Marks as the base does and, when newly marked, the layer's scripts and effect.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // The layer goes: the proxy forgets it and stops being a root.
    void DetachLayer();

    CLayer* layer;
};
