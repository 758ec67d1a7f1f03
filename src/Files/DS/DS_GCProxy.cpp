// DS_GCProxy: creation as a root, marking through the owning container, detaching and freeing.
#include "Files/DS/DS_GCProxy.h"

#include "Files/DS/CDS_Grid.h"
#include "Files/DS/CDS_List.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/CDS_Priority.h"
#include "Files/DS/CDS_Queue.h"
#include "Files/DS/CDS_Stack.h"

DS_GCProxy::DS_GCProxy(int32_t kind, void* owner) : KVObjectBase(0, KIND_UNSET), containerKind(kind), container(owner)
{
    // The kind and the container are already set by the initialisers, so Mark can follow them as
    // soon as the collector knows the object.
    GC_RegisterObject(this, OBJECT_KIND_CONTAINER);
    GC_AddRoot(this);
}

bool DS_GCProxy::Mark(uint32_t* markBits, int32_t bitCount)
{
    // An object the base does not newly mark ends here, so the container's values are walked once
    // per marking.
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    switch (containerKind) {
    case DS_PROXY_MAP: static_cast<CDS_Map*>(container)->MarkValues(); break;
    case DS_PROXY_LIST: static_cast<CDS_List*>(container)->MarkValues(); break;
    case DS_PROXY_STACK: static_cast<CDS_Stack*>(container)->MarkValues(); break;
    case DS_PROXY_QUEUE: static_cast<CDS_Queue*>(container)->MarkValues(); break;
    case DS_PROXY_GRID: static_cast<CDS_Grid*>(container)->MarkValues(); break;
    case DS_PROXY_PRIORITY: static_cast<CDS_Priority*>(container)->MarkValues(); break;
    // A detached proxy lands here, which keeps its null container from being used.
    default: break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void DS_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

DS_GCProxy* DS_GCProxy::ForStore(DS_GCProxy*& proxy, int32_t kind, void* owner, const RValue* value,
                                 const RValue* second)
{
    // A proxy is made only for the first value of a collected kind, so a container of plain values
    // adds no root. Once made, it is returned for plain values too.
    const bool collected =
        value->KindIn(KIND_MASK_COLLECTED) || (second != nullptr && second->KindIn(KIND_MASK_COLLECTED));
    if (proxy == nullptr && collected) {
        proxy = new DS_GCProxy(kind, owner);
    }
    return proxy;
}

// The source's proxy stands in for a scan of its values. Removing single entries does not detach
// it, so a copy may get a proxy even when no collected value is left.
DS_GCProxy* DS_GCProxy::ForCopy(DS_GCProxy*& proxy, int32_t kind, void* owner, const DS_GCProxy* source)
{
    if (proxy == nullptr && source != nullptr) {
        proxy = new DS_GCProxy(kind, owner);
    }
    return proxy;
}

void DS_GCProxy::Store(DS_GCProxy*& proxy, int32_t kind, void* owner, RValue* slot, const RValue* value)
{
    // Both sides must be scalar: a plain number written over a slot that holds a reference still
    // needs RValue_Set to release the old content.
    if (value->IsScalar() && slot->IsScalar()) {
        *slot = *value;
        return;
    }
    GCContextScope scope(ForStore(proxy, kind, owner, value));
    RValue_Set(slot, value);
}

void DS_GCProxy::Detach(DS_GCProxy*& proxy)
{
    if (proxy == nullptr) {
        return;
    }
    // The proxy is not deleted here, since freeing it is the collector's work. It loses its
    // container first, so a Mark before that finds nothing to follow.
    proxy->containerKind = DS_PROXY_DETACHED;
    proxy->container = nullptr;
    GC_RemoveRoot(proxy);
    proxy = nullptr;
}
