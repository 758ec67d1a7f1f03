// GCRegistry: the object registry that gives every live collected object a slot, with free ranges and an occupancy bitset.
#pragma once

#include "Files/Code/GC/GCChunkStack.h"

#include <cstdint>

class KVObjectBase;

// A run of free slots, first to last inclusive.
struct GCFreeRange {
    uint32_t first;
    uint32_t last;
};

struct GCRegistry {
    KVObjectBase** objects;   // slot table; null entries are free
    int32_t capacity;
    int32_t count;            // live objects
    int32_t searchHint;       // where the scan for a free slot starts
    // Freed slots, the most recently freed on top; in chunks, as a first pass frees a million slots
    // one by one and no slice may copy them all.
    GCChunkStack<GCFreeRange> freeRanges;
    int32_t freeRangeCount;   // ranges in use
    uint32_t* occupancy;      // one bit per slot
    int32_t occupancyWords;
};

// Slots of the process registry made at start-up: room for the engine's own objects before the game
// starts; it grows by half when full.
constexpr int32_t GC_REGISTRY_INITIAL_CAPACITY = 128;

// The process registry.
extern GCRegistry g_GCRegistry;

// Sets up an empty registry with the given capacity (one free range covering every slot).
void GCRegistry_Init(GCRegistry* registry, int32_t capacity);
// Frees the registry's arrays (objects are not touched).
void GCRegistry_Destroy(GCRegistry* registry);

// Enters the object, growing the registry when full; sets the object's registry slot and returns it
// (-1 when memory ran out). Complains when not on the main thread.
int32_t GCRegistry_Add(GCRegistry* registry, KVObjectBase* object);

// Frees the object's slot (most recently freed slots are reused first); its registry slot becomes -1.
void GCRegistry_Release(GCRegistry* registry, KVObjectBase* object);

// Moves a registered object to a free slot (table entry, occupancy bits and the object's slot follow).
// False when the slot is out of range or taken.
bool GCRegistry_MoveObject(GCRegistry* registry, KVObjectBase* object, int32_t slot);

// Remakes the free-range list from the occupancy bits, one range per run of free slots, so that the
// highest run is taken first; the search hint becomes the lowest free slot.
void GCRegistry_RebuildFreeRanges(GCRegistry* registry);

// Whether the slot's occupancy bit is set.
bool GCRegistry_IsOccupied(const GCRegistry* registry, int32_t slot);

// Whether the address is that of an object the registry holds (a live collected object). It is
// compared, never dereferenced, so any address may be asked about; the check walks the slot table,
// for the rare pointers that come from outside (a "ptr" value a script hands over).
bool GCRegistry_Holds(const GCRegistry* registry, const void* address);

// Registers a new object with the process registry: slot, birth generation, creation stamp and kind;
// the birth generation's record widens its slot range.
void GC_RegisterObject(KVObjectBase* object, int32_t kind);
