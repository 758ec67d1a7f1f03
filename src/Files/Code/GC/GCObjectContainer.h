// GCObjectContainer: a collected object that keeps a set of objects alive (the permanent roots among others).
#pragma once

#include "Files/Code/Struct/KVObjectBase.h"

class GCObjectContainer : public KVObjectBase {
public:
    // Slots of the set of a new container: containers start small and grow with their contents.
    static constexpr int32_t kInitialSetCapacity = 8;

    GCObjectContainer();
    ~GCObjectContainer() override;

    // Also queues every object of the set.
    bool Mark(uint32_t* markBits, int32_t bitCount) override;
    // Release the variables, then delete the container (on the main thread).
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;

    // Adds the object (with the write barrier); removes it and shrinks the set when far oversized.
    void Add(KVObjectBase* object);
    void Remove(KVObjectBase* object);
    bool Contains(KVObjectBase* object) const { return set->Contains(object); }

    ObjectSet* set;
};

// The container of permanent roots, made on first use.
GCObjectContainer* GC_GetRootContainer();

// Permanent roots survive every collection until removed.
void GC_AddRoot(KVObjectBase* object);
void GC_RemoveRoot(KVObjectBase* object);

// Called for an instance before GC_RemoveRoot takes it out (instances destroy their physics body there).
using GCInstanceRootHook = void (*)(KVObjectBase* instance);
// Returns the hook it replaces.
GCInstanceRootHook GC_SetInstanceRootRemovalHook(GCInstanceRootHook hook);
GCInstanceRootHook GC_GetInstanceRootRemovalHook();
