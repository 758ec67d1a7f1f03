// CSkeletonSkin: the skin object's collector registration, its roots while skeletons show it, and its disposal.
#include "Files/Animation/CSkeletonSkin.h"

#include "Files/Animation/Runtime/SkeletonRuntime.h"
#include "Files/Support/Support_Assert.h"

CSkeletonSkin::CSkeletonSkin(spSkin* skin, bool owns) : KVObjectBase(0, KIND_UNSET), spineSkin(skin), ownsSkin(owns ? 1 : 0)
{
    GC_RegisterObject(this, OBJECT_KIND_SKELETON_SKIN);
}

CSkeletonSkin::~CSkeletonSkin()
{
    SUPPORT_ASSERT(instanceRefs == 0);
    // Slots showing its attachments hold their own references to them.
    if (ownsSkin != 0)
        spSkin_dispose(spineSkin);
}

void CSkeletonSkin::AddInstanceRef()
{
    if (instanceRefs++ == 0)
        GC_AddRoot(this);
}

void CSkeletonSkin::ReleaseInstanceRef()
{
    SUPPORT_ASSERT(instanceRefs > 0);
    if (--instanceRefs == 0)
        GC_RemoveRoot(this);
}

void CSkeletonSkin::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CSkeletonSkin::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}
