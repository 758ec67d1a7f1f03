// SequenceTable: slots of sequence assets and the resolution of script values to sequences.
#include "Files/Sequence/SequenceTable.h"

#include <cstring>

#include "Files/Sequence/CSequence.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

namespace {

// Keeps sequences in an array where the slot number is also the sequence's index, so finding one
// by index takes a bounds check and one read. Creating or placing a sequence fills an empty slot,
// raises the used count and adds a collector root; removing it undoes all three. Slots must be
// sized before sequences are placed in them. Script values are resolved against the same slots, by
// object, name or reference.
struct SequenceSlots {
    CSequence** slots = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;
};

SequenceSlots g_Sequences;

bool Resize(int32_t capacity)
{
    auto* slots = static_cast<CSequence**>(
        MEMORY_REALLOC(g_Sequences.slots, sizeof(CSequence*) * static_cast<uint64_t>(capacity)));
    if (slots == nullptr) {
        return false;
    }
    // A null slot is what marks it empty, so the new part is cleared: growing from 4 to 8 clears
    // slots 4 to 7.
    for (int32_t i = g_Sequences.capacity; i < capacity; ++i) {
        slots[i] = nullptr;
    }
    g_Sequences.slots = slots;
    g_Sequences.capacity = capacity;
    return true;
}

}  // namespace

CSequence* SequenceTable_Create()
{
    // The table grows only when it has no gap. After a removal the scan below reuses the lowest
    // empty slot instead.
    if (g_Sequences.used == g_Sequences.capacity && !Resize(g_Sequences.capacity == 0 ? 1 : g_Sequences.capacity * 2)) {
        return nullptr;
    }
    for (int32_t i = 0; i < g_Sequences.capacity; ++i) {
        if (g_Sequences.slots[i] == nullptr) {
            auto* sequence = new CSequence();
            sequence->index = i;
            g_Sequences.slots[i] = sequence;
            ++g_Sequences.used;
            GC_AddRoot(sequence);
            return sequence;
        }
    }
    SUPPORT_ASSERT(false && "a table with fewer used slots than its capacity has an empty one");
    return nullptr;
}

bool SequenceTable_SetSlots(int32_t count)
{
    SUPPORT_ASSERT(count >= 0);
    // Clearing sets the capacity back to 0, so the resize nulls every slot and the table ends at
    // exactly count.
    SequenceTable_Clear();
    return count == 0 || Resize(count);
}

void SequenceTable_Place(int32_t slot, CSequence* sequence)
{
    SUPPORT_ASSERT(slot >= 0 && slot < g_Sequences.capacity && g_Sequences.slots[slot] == nullptr);
    sequence->index = slot;
    g_Sequences.slots[slot] = sequence;
    ++g_Sequences.used;
    GC_AddRoot(sequence);
}

CSequence* SequenceTable_Get(int32_t index)
{
    return index >= 0 && index < g_Sequences.capacity ? g_Sequences.slots[index] : nullptr;
}

CSequence* SequenceTable_FindByName(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < g_Sequences.capacity; ++i) {
        const CSequence* sequence = g_Sequences.slots[i];
        if (sequence != nullptr && sequence->name != nullptr && std::strcmp(sequence->name, name) == 0) {
            return g_Sequences.slots[i];
        }
    }
    return nullptr;
}

bool SequenceTable_Contains(const CSequence* sequence)
{
    // The pointer is compared because the index alone proves nothing: a removed sequence keeps its
    // index while another may have taken the slot.
    return sequence != nullptr && SequenceTable_Get(sequence->index) == sequence;
}

void SequenceTable_Remove(CSequence* sequence)
{
    if (!SequenceTable_Contains(sequence)) {
        return;
    }
    g_Sequences.slots[sequence->index] = nullptr;
    --g_Sequences.used;
    SUPPORT_ASSERT(g_Sequences.used >= 0);
    GC_RemoveRoot(sequence);
}

int32_t SequenceTable_Capacity()
{
    return g_Sequences.capacity;
}

int32_t SequenceTable_Count()
{
    return g_Sequences.used;
}

void SequenceTable_Clear()
{
    for (int32_t i = 0; i < g_Sequences.capacity; ++i) {
        if (g_Sequences.slots[i] != nullptr) {
            GC_RemoveRoot(g_Sequences.slots[i]);
        }
    }
    MEMORY_FREE(g_Sequences.slots);
    // Pointer, capacity and count are reset together, so the next creation starts again from one
    // slot.
    g_Sequences = SequenceSlots{};
}

CSequence* Sequence_Resolve(RValue* args, int index)
{
    const RValue& value = args[index];
    if (value.Kind() == KIND_OBJECT) {
        KVObjectBase* object = value.obj;
        return object != nullptr && object->kind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object) : nullptr;
    }
    if (value.Kind() == KIND_STRING) {
        return SequenceTable_FindByName(KVGetString(args, index));
    }
    const int32_t slot = KVGetRef(args, index, SEQUENCE_REF_TAG, g_Sequences.capacity,
                                  reinterpret_cast<void* const*>(g_Sequences.slots), false, false);
    return SequenceTable_Get(slot);
}
