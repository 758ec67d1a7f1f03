// The first object a with-target names.
#include "Files/Run/ScopeInstance.h"

#include "Files/Code/Instance/CInstance.h"
#include "Files/Run/CInstanceIterator.h"

KVObjectBase* Scope_GetFirstInstance(int32_t target, KVObjectBase* self, KVObjectBase* other)
{
    CInstanceIterator iterator;
    iterator.Init(target, self, other, false);
    // Objects that are not instances, such as structs, are accepted at once. The kind test must
    // precede the cast, since IsGone may only be asked of a real instance.
    for (KVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current()) {
        if (object->kind != OBJECT_KIND_INSTANCE || !static_cast<CInstance*>(object)->IsGone()) {
            return object;
        }
    }
    return nullptr;
}
