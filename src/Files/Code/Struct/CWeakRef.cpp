// Weak references: registration on the target and the "ref" property.
#include "Files/Code/Struct/CWeakRef.h"

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/Property.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Error/VMError.h"

namespace {

// Getter of "ref": the target as an object value, or undefined once it is gone.
void ReadRef(KVObjectBase* self, KVObjectBase* /*other*/, RValue* result, int /*argc*/, RValue** args)
{
    if (Property_RefuseIndex(args[0])) {
        return;
    }
    auto* weakRef = static_cast<CWeakRef*>(self);
    // A target a sweep in progress found unreachable is gone already, though not yet freed.
    if (weakRef->target != nullptr && !GC_IsDoomed(weakRef->target)) {
        RValue_SetObject(result, weakRef->target);
    } else {
        RValue_SetUndefined(result);
    }
}

}  // namespace

CWeakRef::CWeakRef() : KVObjectBase(1, KIND_UNSET)
{
    GC_RegisterObject(this, OBJECT_KIND_WEAKREF);
    Struct_SetupObject(this);
    className = "WeakRef";
    AddObject("ref", Property_Create(this, &ReadRef, nullptr));
}

CWeakRef::~CWeakRef()
{
    SetTarget(nullptr);
}

void CWeakRef::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void CWeakRef::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    DeleteOrPark(deferred);
}

void CWeakRef::DetachWeakRefs()
{
    KVObjectBase::DetachWeakRefs();
    SetTarget(nullptr);
}

void CWeakRef::SetTarget(KVObjectBase* newTarget)
{
    if (target == newTarget) {
        return;
    }
    if (target != nullptr) {
        target->RemoveWeakRef(this);
    }
    target = newTarget;
    if (newTarget != nullptr) {
        newTarget->AddWeakRef(this);
    }
}
