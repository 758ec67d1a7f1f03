// The generation records: their object sets, extra-root lists and slot ranges.
#include "Files/Code/GC/GCGeneration.h"

#include "Files/Code/GC/GCState.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Platform/MemoryManager.h"

namespace {

// Each generation has one static record, which callers reach by a clamped index and pass back to
// the functions here. Its set is made by the first insertion and may be deleted by a reset, so a
// set pointer must not be kept across one. The extra-root list is emptied by its count alone and
// keeps its block for later appends. An empty slot range is stored inverted, minimum above
// maximum, so widening needs no special case.
constexpr int32_t kEmptyMinSlot = 0x7FFFFFFF;
constexpr int32_t kEmptyMaxSlot = -1;

// The fifth value is the record's own generation and must equal its index, since unforced appends
// compare objects with it.
GCGeneration g_Generations[GC_GENERATION_COUNT] = {
    {nullptr, nullptr, 0, 0, 0, kEmptyMinSlot, kEmptyMaxSlot, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 1, kEmptyMinSlot, kEmptyMaxSlot, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 2, kEmptyMinSlot, kEmptyMaxSlot, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 3, kEmptyMinSlot, kEmptyMaxSlot, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 4, kEmptyMinSlot, kEmptyMaxSlot, 0, 0, 0},
};

ObjectSet& SetOf(GCGeneration* record)
{
    if (record->set == nullptr) {
        record->set = new ObjectSet(GC_GENERATION_SET_CAPACITY);
    }
    return *record->set;
}

}  // namespace

GCGeneration* GCGeneration_Get(int32_t generation)
{
    if (generation < 0) {
        generation = 0;
    } else if (generation >= GC_GENERATION_COUNT) {
        generation = GC_GENERATION_COUNT - 1;
    }
    return &g_Generations[generation];
}

void GCGeneration_AppendObject(GCGeneration* record, KVObjectBase* object, bool force)
{
    // Null is refused even when forced; force lifts only the generation match.
    if (object == nullptr || (!force && object->generation != record->generation)) {
        return;
    }
    if (record->objectCount == record->objectCapacity) {
        int32_t capacity = record->objectCapacity == 0 ? 1 : record->objectCapacity * 2;
        void* block = MEMORY_REALLOC(record->objects, sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity));
        if (block == nullptr) {
            return;
        }
        record->objects = static_cast<KVObjectBase**>(block);
        record->objectCapacity = capacity;
    }
    record->objects[record->objectCount++] = object;
}

void GCGeneration_NoteSlot(GCGeneration* record, int32_t slot)
{
    if (slot < record->minSlot) {
        record->minSlot = slot;
    }
    // Not an else branch: the first slot after a reset must set both ends, so slot 12 turns
    // 0x7FFFFFFF..-1 into 12..12.
    if (slot > record->maxSlot) {
        record->maxSlot = slot;
    }
}

void GCGeneration_Reset(GCGeneration* record)
{
    // Reset calls the set's release callback on every entry and leaves the same capacity; a set
    // that grew is replaced by one of the start size.
    if (record->set != nullptr) {
        record->set->Reset();
        if (record->set->GetCapacity() != GC_GENERATION_SET_CAPACITY) {
            delete record->set;
            // Null makes the next insertion create a set of the start size.
            record->set = nullptr;
        }
    }
    record->objectCount = 0;
    record->minSlot = kEmptyMinSlot;
    record->maxSlot = kEmptyMaxSlot;
    record->time = 0;
    record->previousTime = 0;
    record->stamp = GC_GetState().collectionCounter;
}

void GCGeneration_ClearList(GCGeneration* record)
{
    record->objectCount = 0;
}

void GenerationSet_AddObject(GCGeneration* record, KVObjectBase* object)
{
    // The object is both key and value. Its remembered flags are not touched here, yet
    // GCGeneration_ForgetObject relies on them, so they have to be set elsewhere.
    SetOf(record).Insert(object, object);
}

void ObjectSet_Remove(GCGeneration* record, KVObjectBase* object)
{
    if (object != nullptr && record->set != nullptr) {
        record->set->Remove(object);
    }
}

void GCGeneration_ForgetObject(KVObjectBase* object)
{
    // With neither flag set the object counts as being in no set, which saves the five lookups.
    if ((object->flags & (KVOBJECT_FLAG_REMEMBERED_TARGET | KVOBJECT_FLAG_REMEMBERED_HOLDER)) == 0) {
        return;
    }
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        ObjectSet_Remove(&g_Generations[g], object);
    }
    // Cleared after the sets are searched, so a repeated call returns at once.
    object->flags &= ~(KVOBJECT_FLAG_REMEMBERED_TARGET | KVOBJECT_FLAG_REMEMBERED_HOLDER);
}
