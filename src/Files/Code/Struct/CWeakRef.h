// CWeakRef: a weak reference to a collected object, cleared when its target is freed.
#pragma once

#include "Files/Code/Struct/KVObjectBase.h"

class CWeakRef : public KVObjectBase {
public:
    // A plain struct of class "WeakRef" whose "ref" variable is a Property reading the target.
    CWeakRef();
    ~CWeakRef() override;

    // Delete themselves (on the main thread) after releasing their variables.
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred) override;
    // Also unregisters this weak reference from its own target.
    void DetachWeakRefs() override;

    // Moves the weak reference to a new target (null clears it).
    void SetTarget(KVObjectBase* newTarget);

    KVObjectBase* target = nullptr;
};
