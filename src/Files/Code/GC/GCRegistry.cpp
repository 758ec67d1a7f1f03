// The object registry: slot table, free-range list and occupancy bitset.
#include "Files/Code/GC/GCRegistry.h"

#include <bit>

#include "Files/Code/GC/GCState.h"
#include "Files/Code/GC/GCGeneration.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Support/MainThread.h"
#include "Platform/MemoryManager.h"

namespace {

// Gives each collected object a numbered slot and keeps three views of it in step: the object
// table, the occupancy bitset and a stack of free ranges. GC_RegisterObject creates the global
// registry on demand and adds the object; Add takes a slot from the ranges, falls back to a scan
// of the table, and grows only when the count has reached the capacity. Ranges are hints that may
// be stale or incomplete, so the table decides whether a slot is free. Release gives a slot back,
// and RebuildFreeRanges derives the ranges anew from the bitset.
constexpr int32_t kBitsPerWord = 32;

int32_t WordsFor(int32_t capacity)
{
    return (capacity + kBitsPerWord - 1) / kBitsPerWord;
}

void SetBit(GCRegistry* registry, int32_t slot, bool on)
{
    uint32_t mask = 1u << (slot % kBitsPerWord);
    if (on) {
        registry->occupancy[slot / kBitsPerWord] |= mask;
    } else {
        registry->occupancy[slot / kBitsPerWord] &= ~mask;
    }
}

bool Resize(void** block, uint64_t bytes)
{
    void* grown = MEMORY_REALLOC(*block, bytes);
    // A null result for zero bytes counts as success. On failure *block keeps its old pointer, so
    // the registry goes on with the old table.
    if (grown == nullptr && bytes != 0) {
        return false;
    }
    *block = grown;
    return true;
}

bool AppendRange(GCRegistry* registry, uint32_t first, uint32_t last)
{
    if (!registry->freeRanges.Push(GCFreeRange{first, last})) {
        return false;
    }
    ++registry->freeRangeCount;
    return true;
}

// Grows to ((capacity + 1) x 3) / 2 slots, the new ones forming one free range.
bool Grow(GCRegistry* registry)
{
    int32_t oldCapacity = registry->capacity;
    // Computed in 64 bits so the product cannot overflow. A capacity of 100 gives 101 * 3 / 2 =
    // 151, with slots 100 to 150 as the new range; the + 1 lets an empty registry grow to 1.
    int64_t wanted = (static_cast<int64_t>(oldCapacity) + 1) * 3 / 2;
    if (wanted > INT32_MAX / 2) {
        return false;
    }
    int32_t capacity = static_cast<int32_t>(wanted);
    int32_t words = WordsFor(capacity);
    // Realloc clears the grown tails: new table entries are null and new bitset words 0.
    if (!Resize(reinterpret_cast<void**>(&registry->objects), sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity)) ||
        !Resize(reinterpret_cast<void**>(&registry->occupancy), sizeof(uint32_t) * static_cast<uint64_t>(words))) {
        return false;
    }
    // Set only after both blocks have grown, so the capacity never exceeds what either of them
    // holds.
    registry->capacity = capacity;
    registry->occupancyWords = words;
    return AppendRange(registry, static_cast<uint32_t>(oldCapacity), static_cast<uint32_t>(capacity - 1));
}

// A free slot from the most recent free range, skipping slots that were taken meanwhile; -1 when none.
int32_t TakeFromRanges(GCRegistry* registry)
{
    while (registry->freeRangeCount > 0) {
        GCFreeRange& range = registry->freeRanges.Top();
        // Copied out first, because the Pop below ends the life of the range it refers to.
        uint32_t slot = range.first;
        if (range.first == range.last) {
            registry->freeRanges.Pop();
            --registry->freeRangeCount;
        } else {
            ++range.first;
        }
        // A range can still list a slot that MoveObject or ScanFromHint has filled; such a slot is
        // dropped and the loop goes on.
        if (static_cast<int32_t>(slot) < registry->capacity && registry->objects[slot] == nullptr) {
            return static_cast<int32_t>(slot);
        }
    }
    return -1;
}

// The first slot from `from` whose occupancy bit equals occupied, or the capacity; whole words at a time.
int32_t NextSlot(const GCRegistry* registry, int32_t from, bool occupied)
{
    while (from < registry->capacity) {
        uint32_t word = registry->occupancy[from / kBitsPerWord];
        if (!occupied) {
            word = ~word;
        }
        // Drops the slots before `from`: for 35, the low 3 bits of word 1, which stand for slots
        // 32 to 34.
        word &= ~0u << (from % kBitsPerWord);
        if (word != 0) {
            int32_t slot = (from / kBitsPerWord) * kBitsPerWord + std::countr_zero(word);
            // Bits past the capacity in the last word are 0 and look free once inverted, hence the
            // clamp.
            return slot < registry->capacity ? slot : registry->capacity;
        }
        from = (from / kBitsPerWord + 1) * kBitsPerWord;
    }
    return registry->capacity;
}

// Finds free slots that no range lists, such as one vacated by MoveObject or one whose AppendRange
// failed. It wraps around, so the hint affects only the speed and which slot is found first.
int32_t ScanFromHint(GCRegistry* registry)
{
    for (int32_t step = 0; step < registry->capacity; ++step) {
        int32_t slot = (registry->searchHint + step) % registry->capacity;
        if (registry->objects[slot] == nullptr) {
            return slot;
        }
    }
    return -1;
}

}  // namespace

GCRegistry g_GCRegistry{};

void GCRegistry_Init(GCRegistry* registry, int32_t capacity)
{
    *registry = GCRegistry{};
    if (capacity <= 0) {
        return;
    }
    registry->objects = static_cast<KVObjectBase**>(MEMORY_ALLOC_CLEAR(sizeof(KVObjectBase*) * static_cast<uint64_t>(capacity)));
    registry->occupancy = static_cast<uint32_t*>(MEMORY_ALLOC_CLEAR(sizeof(uint32_t) * static_cast<uint64_t>(WordsFor(capacity))));
    if (registry->objects == nullptr || registry->occupancy == nullptr) {
        // Leaves an empty registry with capacity 0, from which the next Add tries to grow.
        GCRegistry_Destroy(registry);
        return;
    }
    registry->capacity = capacity;
    registry->occupancyWords = WordsFor(capacity);
    AppendRange(registry, 0, static_cast<uint32_t>(capacity - 1));
}

void GCRegistry_Destroy(GCRegistry* registry)
{
    MEMORY_FREE(registry->objects);
    registry->freeRanges.Free();
    MEMORY_FREE(registry->occupancy);
    *registry = GCRegistry{};
}

int32_t GCRegistry_Add(GCRegistry* registry, KVObjectBase* object)
{
    Runner_CheckMainThread("GCRegistry_Add");
    if (registry->count == registry->capacity && !Grow(registry)) {
        return -1;
    }
    int32_t slot = TakeFromRanges(registry);
    if (slot < 0) {
        slot = ScanFromHint(registry);
    }
    if (slot < 0) {
        return -1;
    }
    registry->objects[slot] = object;
    registry->searchHint = slot;
    SetBit(registry, slot, true);
    ++registry->count;
    object->registrySlot = slot;
    return slot;
}

void GCRegistry_Release(GCRegistry* registry, KVObjectBase* object)
{
    int32_t slot = object->registrySlot;
    // An object that is not in the slot it names only loses its number, so a second Release
    // changes nothing else.
    if (slot < 0 || slot >= registry->capacity || registry->objects[slot] != object) {
        object->registrySlot = -1;
        return;
    }
    registry->objects[slot] = nullptr;
    // The result can be ignored: if the push fails, ScanFromHint still finds the slot through its
    // null table entry.
    AppendRange(registry, static_cast<uint32_t>(slot), static_cast<uint32_t>(slot));
    if (slot < registry->searchHint) {
        registry->searchHint = slot;
    }
    SetBit(registry, slot, false);
    --registry->count;
    object->registrySlot = -1;
}

// Moves an object to a free slot without touching the count or the free ranges. The old slot is
// not listed as free until RebuildFreeRanges runs, and the new one may still be listed.
bool GCRegistry_MoveObject(GCRegistry* registry, KVObjectBase* object, int32_t slot)
{
    int32_t from = object->registrySlot;
    if (slot < 0 || slot >= registry->capacity || registry->objects[slot] != nullptr || from < 0 ||
        from >= registry->capacity || registry->objects[from] != object) {
        return false;
    }
    registry->objects[from] = nullptr;
    SetBit(registry, from, false);
    registry->objects[slot] = object;
    SetBit(registry, slot, true);
    object->registrySlot = slot;
    return true;
}

// Walks the bitset in alternating free and occupied runs. With capacity 10 and slots 0 to 2 and 5
// taken, it pushes 3 to 4 and 6 to 9 and sets the hint to 3; the last range pushed is used first,
// so the next Add takes slot 6.
void GCRegistry_RebuildFreeRanges(GCRegistry* registry)
{
    registry->freeRanges.Free();
    registry->freeRangeCount = 0;
    int32_t first = NextSlot(registry, 0, false);
    registry->searchHint = first < registry->capacity ? first : 0;
    while (first < registry->capacity) {
        int32_t end = NextSlot(registry, first, true);
        if (!AppendRange(registry, static_cast<uint32_t>(first), static_cast<uint32_t>(end - 1))) {
            return;
        }
        first = NextSlot(registry, end, false);
    }
}

bool GCRegistry_IsOccupied(const GCRegistry* registry, int32_t slot)
{
    if (slot < 0 || slot >= registry->capacity) {
        return false;
    }
    return (registry->occupancy[slot / kBitsPerWord] & (1u << (slot % kBitsPerWord))) != 0;
}

// Compares addresses without dereferencing the argument, so it can be asked about an object that
// is already gone. The cost is a walk over the whole table.
bool GCRegistry_Holds(const GCRegistry* registry, const void* address)
{
    if (address == nullptr) {
        return false;
    }
    for (int32_t slot = 0; slot < registry->capacity; ++slot) {
        if (registry->objects[slot] == address) {
            return true;
        }
    }
    return false;
}

void GC_RegisterObject(KVObjectBase* object, int32_t kind)
{
    if (g_GCRegistry.objects == nullptr && g_GCRegistry.capacity == 0) {
        GCRegistry_Init(&g_GCRegistry, GC_REGISTRY_INITIAL_CAPACITY);
    }
    object->kind = kind;
    object->generation = GC_GetNewObjectGeneration();
    object->creationStamp = GC_GetState().collectionCounter;
    // The generation set records the slot number, so it can be told only after Add has assigned
    // one; when Add fails, nothing is noted.
    if (GCRegistry_Add(&g_GCRegistry, object) >= 0) {
        GCGeneration_NoteSlot(GCGeneration_Get(object->generation), object->registrySlot);
    }
}
