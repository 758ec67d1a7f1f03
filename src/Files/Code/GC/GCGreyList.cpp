// The grey list: a stack of queued objects with a per-entry flag for marks past the generation limit.
#include "Files/Code/GC/GCGreyList.h"

#include <algorithm>

#include "Files/Code/GC/GCPacing.h"
#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/GCArrayThing.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RValue.h"
#include "Platform/MemoryManager.h"

namespace {

struct GreyEntry {
    KVObjectBase* object;  // null once the object was taken out (freed while queued)
    // An array holder's elements still to be queued, from this index on (the holder is marked
    // already); -1 for an object to mark.
    int32_t nextElement;
    uint8_t forced;        // marked without the generation limit
};

// Elements one entry of an array holder queues: a holder of a hundred thousand elements is
// marked over many entries, so that the slice's clock is read between them.
constexpr int32_t kElementsPerEntry = 1024;

struct GreyList {
    GreyEntry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

GreyList g_GreyList;
// The object whose mark operation is queueing its children, and whether its references into
// younger generations are being entered into the generation sets.
KVObjectBase* g_MarkingHolder = nullptr;
bool g_RecordReferences = false;

// The list starts small and doubles: most passes over young generations queue few objects.
constexpr int32_t kGreyListInitialCapacity = 64;

bool Grow()
{
    int32_t capacity = g_GreyList.capacity == 0 ? kGreyListInitialCapacity : g_GreyList.capacity * 2;
    void* block = MEMORY_REALLOC(g_GreyList.entries, sizeof(GreyEntry) * static_cast<uint64_t>(capacity));
    if (block == nullptr) {
        return false;
    }
    g_GreyList.entries = static_cast<GreyEntry*>(block);
    g_GreyList.capacity = capacity;
    return true;
}

void Push(KVObjectBase* object, bool forced)
{
    if (object == nullptr) {
        return;
    }
    if (g_RecordReferences && g_MarkingHolder != nullptr) {
        GC_RememberReference(g_MarkingHolder, object);
    }
    if ((object->flags & KVOBJECT_FLAG_QUEUED) != 0) {
        return;
    }
    if (g_GreyList.count == g_GreyList.capacity && !Grow()) {
        return;
    }
    object->flags |= KVOBJECT_FLAG_QUEUED;
    g_GreyList.entries[g_GreyList.count++] = GreyEntry{object, -1, static_cast<uint8_t>(forced ? 1 : 0)};
}

// The next part of an array holder's elements: the entry for the rest goes in first, under what
// this part queues, so that the list stays shallow. The holder keeps its queued flag until its last
// part (it is marked already: queueing it again would do nothing).
bool MarkElements(GreyEntry entry)
{
    auto* holder = static_cast<GCArrayThing*>(entry.object);
    RefArray* array = holder->array;
    const int32_t length = array != nullptr ? array->length : 0;
    const int32_t end = std::min(length, entry.nextElement + kElementsPerEntry);
    bool restQueued = false;
    if (end < length && (g_GreyList.count < g_GreyList.capacity || Grow())) {
        g_GreyList.entries[g_GreyList.count++] = GreyEntry{holder, end, 0};
        restQueued = true;
    }
    if (!restQueued) {
        holder->flags &= ~KVOBJECT_FLAG_QUEUED;
    }
    // Without room for the rest's entry, the rest is queued now.
    const int32_t last = restQueued ? end : length;
    g_MarkingHolder = holder;
    for (int32_t i = entry.nextElement; i < last; ++i) {
        GC_MarkRValue(&array->elements[i]);
    }
    g_MarkingHolder = nullptr;
    return false;
}

// Marks the top entry; true when it was newly marked.
bool MarkTop(uint32_t* markBits, int32_t bitCount)
{
    GreyEntry entry = g_GreyList.entries[--g_GreyList.count];
    if (entry.object == nullptr) {
        return false;
    }
    if (entry.nextElement >= 0) {
        return MarkElements(entry);
    }
    entry.object->flags &= ~KVOBJECT_FLAG_QUEUED;
    if (entry.forced != 0) {
        GC_GetState().forceFullMark = true;
    }
    g_MarkingHolder = entry.object;
    bool marked = entry.object->Mark(markBits, bitCount);
    g_MarkingHolder = nullptr;
    if (entry.forced != 0) {
        GC_GetState().forceFullMark = false;
    }
    return marked;
}

}  // namespace

void GC_QueueMark(KVObjectBase* object)
{
    Push(object, false);
}

void GC_QueueMarkForced(KVObjectBase* object)
{
    Push(object, true);
}

void GC_QueueElements(GCArrayThing* holder)
{
    if (holder == nullptr || holder->array == nullptr || holder->array->length == 0 ||
        (holder->flags & KVOBJECT_FLAG_QUEUED) != 0) {
        return;
    }
    if (g_GreyList.count == g_GreyList.capacity && !Grow()) {
        // No room for a part entry: the elements are queued at once.
        for (int32_t i = 0; i < holder->array->length; ++i) {
            GC_MarkRValue(&holder->array->elements[i]);
        }
        return;
    }
    holder->flags |= KVOBJECT_FLAG_QUEUED;
    g_GreyList.entries[g_GreyList.count++] = GreyEntry{holder, 0, 0};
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
    while (g_GreyList.count > 0) {
        if (MarkTop(markBits, bitCount)) {
            ++marked;
        }
    }
    return marked;
}

bool GCGreyList_Process(uint32_t* markBits, int32_t bitCount, int64_t minimumEntries, int64_t deadline,
                        int64_t ceiling)
{
    int64_t processed = 0;
    while (g_GreyList.count > 0) {
        MarkTop(markBits, bitCount);
        ++processed;
        if (processed % GC_GREY_CLOCK_INTERVAL == 0 && g_GreyList.count > 0) {
            const int64_t now = GCPacing_Now();
            const bool pastFloor = processed >= std::min<int64_t>(minimumEntries, GC_GREY_ENTRIES_BEFORE_CEILING);
            if ((pastFloor && now >= ceiling) || (processed >= minimumEntries && now >= deadline)) {
                return false;
            }
        }
    }
    return true;
}

void GCGreyList_SetRecordReferences(bool record)
{
    g_RecordReferences = record;
}

bool GCGreyList_IsRecordingReferences()
{
    return g_RecordReferences;
}

int32_t GCGreyList_Count()
{
    return g_GreyList.count;
}

void GC_ClearMarkQueue()
{
    for (int32_t i = 0; i < g_GreyList.count; ++i) {
        if (g_GreyList.entries[i].object != nullptr) {
            g_GreyList.entries[i].object->flags &= ~KVOBJECT_FLAG_QUEUED;
        }
    }
    g_GreyList.count = 0;
}

void GC_UnqueueMark(KVObjectBase* object)
{
    if ((object->flags & KVOBJECT_FLAG_QUEUED) == 0) {
        return;
    }
    for (int32_t i = g_GreyList.count - 1; i >= 0; --i) {
        if (g_GreyList.entries[i].object == object) {
            g_GreyList.entries[i].object = nullptr;
            break;
        }
    }
    object->flags &= ~KVOBJECT_FLAG_QUEUED;
}
