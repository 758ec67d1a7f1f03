// The pointer table and its per-frame copy.
#include "Files/IO/PointerTable.h"

#include <cstring>

namespace {

// Keeps two equal arrays: the live slots, changed through PointerTable_Get, and a copy that
// changes only when a snapshot or clear is made, so its readers see one steady state.
struct PointerTableState {
    PointerSlot live[POINTER_SLOTS];
    PointerSlot previous[POINTER_SLOTS];
};

PointerTableState g_Pointers = {};

}  // namespace

PointerSlot* PointerTable_Get()
{
    return g_Pointers.live;
}

const PointerSlot* PointerTable_GetPrevious()
{
    return g_Pointers.previous;
}

void PointerTable_TakeSnapshot()
{
    std::memcpy(g_Pointers.previous, g_Pointers.live, sizeof g_Pointers.live);
}

void PointerTable_Clear()
{
    // Zero is POINTER_STATE_FREE, so every slot becomes free.
    g_Pointers = {};
}

void PointerTable_ClearSnapshot()
{
    std::memset(g_Pointers.previous, 0, sizeof g_Pointers.previous);
}
