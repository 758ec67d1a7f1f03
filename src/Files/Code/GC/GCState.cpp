// The collector's shared state and the queue of objects waiting to be marked.
#include "Files/Code/GC/GCState.h"

#include "Files/Code/Object/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RValue.h"
#include "Platform/MemoryManager.h"

bool g_GCEnabled = true;
uint32_t g_GCCollectionCounter = 1;
bool g_GCMarking = false;
int32_t g_GCCollectedGeneration = 0;
bool g_GCForceFullMark = false;
int32_t g_GCMarkedCount = 0;
int32_t g_GCHighestGenerationWritten = -1;

namespace {

struct MarkQueue {
    KVObjectBase** objects = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

MarkQueue g_MarkQueue;

// The queue starts small and doubles: most passes over young generations queue few objects.
constexpr int32_t kMarkQueueInitialCapacity = 64;

bool GrowQueue()
{
    int32_t capacity = g_MarkQueue.capacity == 0 ? kMarkQueueInitialCapacity : g_MarkQueue.capacity * 2;
    void* block = MEMORY_REALLOC(g_MarkQueue.objects, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    g_MarkQueue.objects = static_cast<KVObjectBase**>(block);
    g_MarkQueue.capacity = capacity;
    return true;
}

}  // namespace

int32_t GC_GetNewObjectGeneration()
{
    return 0;
}

void GC_QueueMark(KVObjectBase* object)
{
    if (object == nullptr || (object->flags & KVOBJECT_FLAG_QUEUED) != 0) {
        return;
    }
    if (g_MarkQueue.count == g_MarkQueue.capacity && !GrowQueue()) {
        return;
    }
    object->flags |= KVOBJECT_FLAG_QUEUED;
    g_MarkQueue.objects[g_MarkQueue.count++] = object;
}

void GC_MarkRValue(const RValue* value)
{
    switch (value->Kind()) {
    case KIND_OBJECT:
    case KIND_ACCESSOR:
        GC_QueueMark(value->obj);
        break;
    case KIND_ARRAY:
        if (value->arr != nullptr) {
            GC_QueueMark(RefArray_HolderObject(value->arr));
        }
        break;
    default:
        break;
    }
}

int32_t GC_ProcessMarkQueue(uint32_t* markBits, int32_t bitCount)
{
    int32_t marked = 0;
    while (g_MarkQueue.count > 0) {
        KVObjectBase* object = g_MarkQueue.objects[--g_MarkQueue.count];
        object->flags &= ~KVOBJECT_FLAG_QUEUED;
        if (object->Mark(markBits, bitCount)) {
            ++marked;
        }
    }
    return marked;
}

void GC_ClearMarkQueue()
{
    for (int32_t i = 0; i < g_MarkQueue.count; ++i) {
        g_MarkQueue.objects[i]->flags &= ~KVOBJECT_FLAG_QUEUED;
    }
    g_MarkQueue.count = 0;
}
