// Camera_GCProxy: the collected stand-in that keeps the method values in a camera's hooks alive.
#pragma once

#include "Files/Code/Script.h"

class CCamera;

class Camera_GCProxy : public KVObjectBase {
public:
    // Registers the proxy (object kind 7) and makes it a permanent root.
    explicit Camera_GCProxy(CCamera* owner);

    // Marks as the base does and, when newly marked, the camera's three hooks.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // The camera goes: the proxy forgets it and stops being a root; the collector frees it.
    void DetachCamera();

    CCamera* camera;
};
