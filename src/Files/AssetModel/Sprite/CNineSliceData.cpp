// Nine-slice settings: construction and release.
#include "Files/AssetModel/Sprite/CNineSliceData.h"

#include "Files/Code/Script.h"

CNineSliceData::CNineSliceData() : KVObjectBase(0, KIND_UNSET)
{
    GC_RegisterObject(this, OBJECT_KIND_NINESLICE);
}

void CNineSliceData::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CNineSliceData::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}
