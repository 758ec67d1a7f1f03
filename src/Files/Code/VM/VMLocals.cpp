// The "Locals" objects: made for a call that declares locals, freed when the call ends.
#include "Files/Code/VM/VMLocals.h"

#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMLocalSlots.h"

KVObjectBase* VM_CreateLocals(int32_t count)
{
    if (count < 1) {
        return nullptr;
    }
    // A new object may take the address of a freed one: cached slots of the old one must not be used.
    ++g_VMLocalsEpoch;
    KVObjectBase* locals = KVObjectBase_Create(count, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    if (locals != nullptr) {
        locals->className = VM_LOCALS_CLASS_NAME;
    }
    return locals;
}

void VM_FreeLocals(KVObjectBase* locals)
{
    if (locals != nullptr) {
        ++g_VMLocalsEpoch;
        // GC_FreeObject also takes the object out of every generation set that may hold it.
        GC_FreeObject(locals, false);
    }
}

void VM_SetLocalsOwner(KVObjectBase* locals, KVObjectBase* owner)
{
    if (locals != nullptr) {
        locals->prototype = owner;
        GC_WriteBarrier(locals, owner);
    }
}

KVObjectBase* VM_GetLocalsOwner(const KVObjectBase* locals)
{
    return locals != nullptr ? locals->prototype : nullptr;
}
