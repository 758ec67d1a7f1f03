// Freeing and recycling objects, and the deferred-free list that keeps the collector thread off engine memory.
#include "Files/Code/GC/GCRecycle.h"

#include <cstring>
#include <typeinfo>
#include <utility>

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCGreyList.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Support/Support_Time.h"
#include "Platform/MemoryManager.h"

GCObjectFreeList g_GCFreeLists[OBJECT_KIND_COUNT] = {};
GCObjectFreeList g_GCThreadRecycleLists[OBJECT_KIND_COUNT] = {};

namespace {

// Deferred arrays start small and double: one batch of the collector thread parks few values.
constexpr int32_t kDeferredInitialCapacity = 16;
// Deleting a shell is quick; reading the clock after every one would cost more than the deletions.
constexpr int32_t kDeletionsPerClockRead = 8;

bool ValidKind(int32_t kind)
{
    return kind >= 0 && kind < OBJECT_KIND_COUNT;
}

// A plain base object of a kind that is not recycled (an engine-made prototype, for example) has no
// slot 6 or 7 of its own that deletes it, so the free paths delete it themselves.
bool IsPlainUnrecycled(KVObjectBase* object)
{
    return !GC_IsRecycledKind(object->kind) && typeid(*object) == typeid(KVObjectBase);
}

void PushFront(GCObjectFreeList& list, KVObjectBase* object)
{
    object->freeNext = list.head;
    object->freePrevious = nullptr;
    if (list.head != nullptr) {
        list.head->freePrevious = object;
    } else {
        list.tail = object;
    }
    list.head = object;
}

template <class T>
bool GrowArray(T** items, int32_t* capacity)
{
    int32_t wanted = *capacity == 0 ? kDeferredInitialCapacity : *capacity * 2;
    void* block = MEMORY_REALLOC(*items, sizeof(T) * static_cast<uint64_t>(wanted));
    if (block == nullptr) {
        return false;
    }
    *items = static_cast<T*>(block);
    *capacity = wanted;
    return true;
}

}  // namespace

bool GC_IsRecycledKind(int32_t kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}

void GC_FreeObject(KVObjectBase* object, bool keepSmallMap)
{
    // Freed between two marking slices: no later slice may mark the emptied or deleted object.
    GC_UnqueueMark(object);
    // A shell must not stay in a generation set under its old identity.
    GCGeneration_ForgetObject(object);
    if (object->kind == OBJECT_KIND_METHOD) {
        GCRegistry_Release(&g_GCRegistry, object);
        object->DetachWeakRefs();
        delete object;
        return;
    }
    GCRegistry_Release(&g_GCRegistry, object);
    object->generation = 0;
    object->prototype = nullptr;
    object->className = nullptr;
    object->flags = KVOBJECT_FLAG_EXTENSIBLE;
    if (GC_IsRecycledKind(object->kind)) {
        object->Free(keepSmallMap);
        PushFront(g_GCFreeLists[object->kind], object);
        return;
    }
    bool plain = IsPlainUnrecycled(object);
    // The overriding classes delete themselves here.
    object->Free(keepSmallMap);
    if (plain) {
        delete object;
    }
}

void GC_PrepareThreadRecycle(KVObjectBase* object)
{
    GCGeneration_ForgetObject(object);
    GCRegistry_Release(&g_GCRegistry, object);
    object->DetachWeakRefs();
    object->generation = 0;
    object->prototype = nullptr;
    object->className = nullptr;
    object->flags = KVOBJECT_FLAG_EXTENSIBLE;
}

void GCThread_RecycleObject(KVObjectBase* object, bool keepSmallMap, GCDeferredFreeList* deferred)
{
    if (GC_IsRecycledKind(object->kind)) {
        object->ThreadFree(keepSmallMap, deferred);
        PushFront(g_GCThreadRecycleLists[object->kind], object);
        return;
    }
    bool plain = IsPlainUnrecycled(object);
    object->ThreadFree(keepSmallMap, deferred);
    if (plain) {
        if (deferred != nullptr) {
            GCDeferredFreeList_AddObject(deferred, object);
        } else {
            delete object;
        }
    }
}

void GC_SpliceRecycleLists()
{
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        GCObjectFreeList& thread = g_GCThreadRecycleLists[kind];
        if (thread.head == nullptr) {
            continue;
        }
        GCObjectFreeList& main = g_GCFreeLists[kind];
        thread.tail->freeNext = main.head;
        if (main.head != nullptr) {
            main.head->freePrevious = thread.tail;
        } else {
            main.tail = thread.tail;
        }
        main.head = thread.head;
        thread = GCObjectFreeList{};
    }
}

void GCDeferredFreeList_AddValue(GCDeferredFreeList* deferred, const RValue* value)
{
    if (deferred->valueCount == deferred->valueCapacity && !GrowArray(&deferred->values, &deferred->valueCapacity)) {
        return;
    }
    deferred->values[deferred->valueCount++] = *value;
}

void GCDeferredFreeList_AddObject(GCDeferredFreeList* deferred, KVObjectBase* object)
{
    if (deferred->objectCount == deferred->objectCapacity && !GrowArray(&deferred->objects, &deferred->objectCapacity)) {
        return;
    }
    deferred->objects[deferred->objectCount++] = object;
}

void GCDeferredFreeList_Drain(GCDeferredFreeList* deferred)
{
    for (int32_t i = deferred->valueCount - 1; i >= 0; --i) {
        RValue_Free(&deferred->values[i]);
    }
    deferred->valueCount = 0;
    for (int32_t i = deferred->objectCount - 1; i >= 0; --i) {
        delete deferred->objects[i];
    }
    deferred->objectCount = 0;
    RValuePool_ReturnChain(&deferred->slots);
}

namespace {

// The list being released a slice at a time; its arrays are swapped with the lists handed over.
GCDeferredFreeList g_Releasing{};
// Releases between two clock reads: each takes tens of nanoseconds.
constexpr int32_t kReleasesPerClockRead = 256;

}  // namespace

namespace {

// Appends count items to a growing array; false (nothing appended) without memory.
template <class T>
bool AppendAll(T** items, int32_t* itemCount, int32_t* capacity, const T* more, int32_t count)
{
    while (*capacity - *itemCount < count) {
        if (!GrowArray(items, capacity)) {
            return false;
        }
    }
    std::memcpy(*items + *itemCount, more, sizeof(T) * static_cast<uint64_t>(count));
    *itemCount += count;
    return true;
}

}  // namespace

void GCRelease_TakeOver(GCDeferredFreeList* deferred)
{
    // Both lists come from finished sweeps: their slots may go back to the pool at once, and the
    // smaller list joins the larger so that as little as possible is copied.
    RValuePool_ReturnChain(&deferred->slots);
    if (deferred->valueCount + deferred->objectCount > g_Releasing.valueCount + g_Releasing.objectCount) {
        std::swap(g_Releasing, *deferred);
    }
    const bool joined =
        AppendAll(&g_Releasing.values, &g_Releasing.valueCount, &g_Releasing.valueCapacity, deferred->values,
                  deferred->valueCount) &&
        AppendAll(&g_Releasing.objects, &g_Releasing.objectCount, &g_Releasing.objectCapacity, deferred->objects,
                  deferred->objectCount);
    if (joined) {
        deferred->valueCount = 0;
        deferred->objectCount = 0;
    } else {
        GCDeferredFreeList_Drain(deferred);  // no memory to join them: released now instead
    }
}

bool GCRelease_Some(int64_t deadline)
{
    GCDeferredFreeList& list = g_Releasing;
    int32_t sinceClock = 0;
    const auto timeIsUp = [&] {
        if (++sinceClock < kReleasesPerClockRead) {
            return false;
        }
        sinceClock = 0;
        return GCPacing_Now() > deadline;
    };
    // Values first, then objects, as GCDeferredFreeList_Drain releases them.
    while (list.valueCount > 0) {
        RValue_Free(&list.values[--list.valueCount]);
        if (timeIsUp()) {
            return false;
        }
    }
    while (list.objectCount > 0) {
        delete list.objects[--list.objectCount];
        if (timeIsUp()) {
            return false;
        }
    }
    RValuePool_ReturnChain(&list.slots);
    return true;
}

bool GCRelease_Pending()
{
    return g_Releasing.valueCount > 0 || g_Releasing.objectCount > 0 || g_Releasing.slots.head != nullptr;
}

void GCDeferredFreeList_Destroy(GCDeferredFreeList* deferred)
{
    MEMORY_FREE(deferred->values);
    MEMORY_FREE(deferred->objects);
    *deferred = GCDeferredFreeList{};
}

void GC_DrainObjectFreeLists()
{
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        GCObjectFreeList& list = g_GCFreeLists[kind];
        while (list.head != nullptr) {
            KVObjectBase* shell = list.head;
            list.head = shell->freeNext;
            delete shell;
        }
        list = GCObjectFreeList{};
    }
}

int64_t GC_DeleteQueuedObjects(int64_t budgetMicroseconds)
{
    const int64_t start = Time_GetMicroseconds();
    int64_t spent = 0;
    int32_t deleted = 0;
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        GCObjectFreeList& list = g_GCFreeLists[kind];
        while (list.head != nullptr) {
            KVObjectBase* shell = list.head;
            list.head = shell->freeNext;
            if (list.head != nullptr) {
                list.head->freePrevious = nullptr;
            } else {
                list.tail = nullptr;
            }
            delete shell;
            if (++deleted % kDeletionsPerClockRead == 0) {
                spent = Time_GetMicroseconds() - start;
                if (spent > budgetMicroseconds) {
                    return 0;
                }
            }
        }
    }
    spent = Time_GetMicroseconds() - start;
    return budgetMicroseconds > spent ? budgetMicroseconds - spent : 0;
}

KVObjectBase* GC_TakeFreeShell(int32_t kind)
{
    if (!ValidKind(kind)) {
        return nullptr;
    }
    GCObjectFreeList& list = g_GCFreeLists[kind];
    KVObjectBase* shell = list.head;
    if (shell == nullptr) {
        return nullptr;
    }
    list.head = shell->freeNext;
    if (list.head != nullptr) {
        list.head->freePrevious = nullptr;
    } else {
        list.tail = nullptr;
    }
    shell->freeNext = nullptr;
    shell->freePrevious = nullptr;
    return shell;
}
