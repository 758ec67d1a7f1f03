// CSkeletonSkin: a collected script object wrapping a skin combined at run time from a skeleton's skins.
#pragma once

#include "Files/Code/Script.h"

#include <cstdint>

struct spSkin;

class CSkeletonSkin : public KVObjectBase {
public:
    // Takes the skin (disposed with the object when owns is set).
    CSkeletonSkin(spSkin* skin, bool owns);
    ~CSkeletonSkin() override;
    CSkeletonSkin(const CSkeletonSkin&) = delete;
    CSkeletonSkin& operator=(const CSkeletonSkin&) = delete;

    // A skeleton state shows the skin: while any does, the object is a collector root.
    void AddInstanceRef();
    void ReleaseInstanceRef();

    void Free(bool keepSmallMap) override;
    // On a worker the deletion (and the skin's disposal) is parked for the main thread.
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    spSkin* spineSkin = nullptr;
    uint8_t ownsSkin = 1;
    int32_t instanceRefs = 0;
};
