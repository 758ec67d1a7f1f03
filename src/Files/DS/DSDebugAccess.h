// DSDebugAccess: what the debugger reads and writes of the data structures, behind one narrow interface.
//
// The data structures (ds_list, ds_stack, ds_map, ds_queue, ds_priority, ds_grid) arrive with their
// own subsystem, which installs its implementation with DS_SetDebugAccess. Until then the default
// access answers as a game without structures: no slots, nothing at any index, nothing stored.
#pragma once

#include <cstdint>

struct RValue;

// Structure kinds, in the order the debugger counts their slots.
enum DSDebugKind : int32_t {
    DSDEBUG_LIST = 0,
    DSDEBUG_STACK = 1,
    DSDEBUG_MAP = 2,
    DSDEBUG_QUEUE = 3,
    DSDEBUG_PRIORITY = 4,
    DSDEBUG_GRID = 5,
};

constexpr int32_t DSDEBUG_KIND_COUNT = 6;

// One entry as the debugger shows it: the value, and the map key or the priority (null for the
// kinds that have neither).
struct DSDebugEntry {
    const RValue* value;
    const RValue* key;
};

class DSDebugAccess {
public:
    virtual ~DSDebugAccess() = default;

    // Slots of the kind's table (free ones included).
    virtual int32_t SlotCount(DSDebugKind kind) = 0;

    // Entries of the structure at index (grids: width x height, with the sizes through width and
    // height); -1 when no structure of the kind lives there.
    virtual int32_t Size(DSDebugKind kind, int32_t index, int32_t* width, int32_t* height) = 0;

    // The entry at position (queues count from the head; grids take column x and row y, the other
    // kinds ignore y). False outside the structure. Entries stay valid until the structure changes.
    virtual bool Entry(DSDebugKind kind, int32_t index, int32_t x, int32_t y, DSDebugEntry* entry) = 0;

    // Stores a copy of value at position (x, y as for Entry) with reference counting and the
    // structure's collector context. False when the index or the position is outside.
    virtual bool Store(DSDebugKind kind, int32_t index, int32_t x, int32_t y, const RValue* value) = 0;
};

// The installed access (null goes back to the default: no structures).
void DS_SetDebugAccess(DSDebugAccess* access);
DSDebugAccess* DS_GetDebugAccess();
