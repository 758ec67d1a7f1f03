// Object containers and the permanent-root container.
#include "Files/Code/GC/GCObjectContainer.h"

#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/GC/GCWriteBarrier.h"

namespace {

// Keeps objects alive through sets: marking a container also queues the members of its set.
// Containers register themselves with the collector when constructed. One of them, made on first
// use and held in g_RootContainer, carries the permanent roots, which GC_AddRoot and GC_RemoveRoot
// change through Add and Remove.
GCObjectContainer* g_RootContainer = nullptr;
GCInstanceRootHook g_InstanceRootHook = nullptr;

}  // namespace

GCObjectContainer::GCObjectContainer()
    : KVObjectBase(0, KIND_UNSET), set(new ObjectSet(kInitialSetCapacity))
{
    GC_RegisterObject(this, OBJECT_KIND_CONTAINER);
}

GCObjectContainer::~GCObjectContainer()
{
    delete set;
    // Without this reset, GC_GetRootContainer would return the deleted container instead of making
    // a new one.
    if (g_RootContainer == this) {
        g_RootContainer = nullptr;
    }
}

bool GCObjectContainer::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    for (auto& entry : *set) {
        GC_QueueMark(entry.key);
    }
    return true;
}

void GCObjectContainer::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    // Must stay last, since no member may be touched afterwards.
    delete this;
}

void GCObjectContainer::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void GCObjectContainer::Add(KVObjectBase* object)
{
    if (object == nullptr) {
        return;
    }
    set->Insert(object, object);
    GC_WriteBarrier(this, object);
}

void GCObjectContainer::Remove(KVObjectBase* object)
{
    if (object != nullptr && set->Remove(object)) {
        set->ShrinkToFit();
    }
}

GCObjectContainer* GC_GetRootContainer()
{
    if (g_RootContainer == nullptr) {
        g_RootContainer = new GCObjectContainer();
    }
    return g_RootContainer;
}

void GC_AddRoot(KVObjectBase* object)
{
    GC_GetRootContainer()->Add(object);
}

void GC_RemoveRoot(KVObjectBase* object)
{
    // Checked before the kind is read below; the null test in Remove would come too late.
    if (object == nullptr) {
        return;
    }
    // The hook runs while the object is still in the set, and also for an instance that was never
    // a root.
    if (object->kind == OBJECT_KIND_INSTANCE && g_InstanceRootHook != nullptr) {
        g_InstanceRootHook(object);
    }
    GC_GetRootContainer()->Remove(object);
}

GCInstanceRootHook GC_SetInstanceRootRemovalHook(GCInstanceRootHook hook)
{
    const GCInstanceRootHook previous = g_InstanceRootHook;
    g_InstanceRootHook = hook;
    return previous;
}

GCInstanceRootHook GC_GetInstanceRootRemovalHook()
{
    return g_InstanceRootHook;
}
