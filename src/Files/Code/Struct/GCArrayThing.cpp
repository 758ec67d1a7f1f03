// Array holders.
#include "Files/Code/Struct/GCArrayThing.h"

#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Value/RefArray.h"
#include "Platform/MemoryManager.h"

// Ties the life of one array record to an object the collector can mark and free. The constructor
// allocates the record and points it back here; marking hands the elements to the grey list.
// Teardown has two routes: Free deletes the holder, whose destructor releases the elements, while
// ThreadFree empties the record first and leaves the holder to DeleteOrPark.
GCArrayThing::GCArrayThing() : KVObjectBase(0, KIND_UNSET)
{
    array = static_cast<RefArray*>(MEMORY_ALLOC_CLEAR(sizeof(RefArray)));
    if (array != nullptr) {
        array->holder = this;
    }
    GC_RegisterObject(this, OBJECT_KIND_ARRAY);
}

GCArrayThing::~GCArrayThing()
{
    if (array == nullptr) {
        return;
    }
    for (int32_t i = 0; i < array->length; ++i) {
        RValue_Free(&array->elements[i]);
    }
    MEMORY_FREE(array->elements);
    MEMORY_FREE(array);
    array = nullptr;
}

bool GCArrayThing::Mark(uint32_t* markBits, int32_t bitCount)
{
    if (!KVObjectBase::Mark(markBits, bitCount)) {
        return false;
    }
    // The elements follow in parts, through the grey list.
    GC_QueueElements(this);
    return true;
}

void GCArrayThing::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void GCArrayThing::ThreadFree(bool keepSmallMap, GCDeferredFreeList* deferred)
{
    ThreadFreeVars(keepSmallMap, deferred);
    if (deferred != nullptr && array != nullptr) {
        for (int32_t i = 0; i < array->length; ++i) {
            RValue* element = &array->elements[i];
            if (RValue_ReleaseTouchesShared(element)) {
                GCDeferredFreeList_AddValue(deferred, element);
            }
            *element = RValue_MakeUndefined();
        }
        // With length 0 the destructor's loop finds nothing, so an element already put on the
        // deferred list is not released twice.
        array->length = 0;
    }
    DeleteOrPark(deferred);
}
