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
    if (deferred->values.Push(*value)) {
        ++deferred->valueCount;
    }
}

void GCDeferredFreeList_AddObject(GCDeferredFreeList* deferred, KVObjectBase* object)
{
    if (deferred->objects.Push(object)) {
        ++deferred->objectCount;
    }
}

void GCDeferredFreeList_Drain(GCDeferredFreeList* deferred)
{
    while (!deferred->values.Empty()) {
        RValue value = deferred->values.Pop();
        RValue_Free(&value);
    }
    deferred->valueCount = 0;
    while (!deferred->objects.Empty()) {
        delete deferred->objects.Pop();
    }
    deferred->objectCount = 0;
    RValuePool_ReturnChain(&deferred->slots);
}

namespace {

// The list being released a slice at a time; the lists handed over join it chunk by chunk.
GCDeferredFreeList g_Releasing{};
// Chunks of emptied batches, given back after the values and objects.
GCChunkStack<KVObjectBase*> g_ReleasingChunks{};
// Releases between two clock reads: each takes tens of nanoseconds.
constexpr int32_t kReleasesPerClockRead = 256;
// Chunks given back between two clock reads: a 16 KB block going back to its pool may go on to the
// system (tens of microseconds under Wine), against a fraction of a microsecond for reading the clock.
constexpr int32_t kChunksPerClockRead = 1;

}  // namespace

void GCRelease_TakeOver(GCDeferredFreeList* deferred)
{
    // Both lists come from finished sweeps: their slots may go back to the pool at once, and their
    // chunks join the list being released without a copy.
    RValuePool_ReturnChain(&deferred->slots);
    g_Releasing.values.TakeAll(deferred->values);
    g_Releasing.valueCount += deferred->valueCount;
    deferred->valueCount = 0;
    g_Releasing.objects.TakeAll(deferred->objects);
    g_Releasing.objectCount += deferred->objectCount;
    deferred->objectCount = 0;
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
    while (!list.values.Empty()) {
        RValue value = list.values.Pop();
        --list.valueCount;
        RValue_Free(&value);
        if (timeIsUp()) {
            return false;
        }
    }
    while (!list.objects.Empty()) {
        --list.objectCount;
        delete list.objects.Pop();
        if (timeIsUp()) {
            return false;
        }
    }
    RValuePool_ReturnChain(&list.slots);
    for (int32_t freed = 1; g_ReleasingChunks.FreeTopChunk(); ++freed) {
        if (freed % kChunksPerClockRead == 0 && GCPacing_Now() > deadline) {
            return g_ReleasingChunks.Empty();
        }
    }
    return true;
}

void GCRelease_TakeOverChunks(GCChunkStack<KVObjectBase*>* batch)
{
    g_ReleasingChunks.TakeAll(*batch);
}

bool GCRelease_Pending()
{
    return g_Releasing.valueCount > 0 || g_Releasing.objectCount > 0 || g_Releasing.slots.head != nullptr ||
           !g_ReleasingChunks.Empty();
}

void GCDeferredFreeList_Destroy(GCDeferredFreeList* deferred)
{
    deferred->values.Free();
    deferred->objects.Free();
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
