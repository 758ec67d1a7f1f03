// TSCallback_GCProxy: marking the held method through a root, and the proxy's own release.
#include "Files/Run/TimeSource/TSCallback_GCProxy.h"

TSCallback_GCProxy::TSCallback_GCProxy(KVObjectBase* heldMethod) : KVObjectBase(0, KIND_UNSET), method(heldMethod)
{
    GC_RegisterObject(this, OBJECT_KIND_CONTAINER);
    GC_AddRoot(this);
    GC_WriteBarrier(this, heldMethod);
}

bool TSCallback_GCProxy::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    GC_QueueMark(method);
    return true;
}

void TSCallback_GCProxy::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void TSCallback_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void TSCallback_GCProxy::Release()
{
    GC_RemoveRoot(this);
}
