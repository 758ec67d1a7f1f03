// The debugger's packets about data structures: slot counts, one page of a structure, and storing one element.
//
// The structures are reached through DSDebugAccess (Files/DS/DSDebugAccess.h); until their
// subsystem installs an access, there are none. Indices and positions come from the debugger peer
// and are checked against the structure before anything is read or stored.
#pragma once

#include "Files/DS/DSDebugAccess.h"

#include <cstdint>

class IBuffer;
struct RValue;

// A ds_grid read with a negative start shows all its columns only up to this many cells.
constexpr int64_t VM_DEBUG_GRID_ALL_CELLS = 400;

// Six u32 slot counts: ds_list, ds_stack, ds_map, ds_queue, ds_priority, ds_grid.
void VM_DebugWriteDsCounts(IBuffer* buffer);

// One page of the structure of a kind at index, or u32 0xFFFFFFFF when there is none (or the kind
// is unknown):
// - grid (start = first column): u32 width, u32 height, u32 columns (1 for a start inside the grid,
//   0 for one outside it; for a negative start all columns when width x height is at most
//   VM_DEBUG_GRID_ALL_CELLS, else 0), then per column from the start each row's value;
// - list, stack: a page header (VM_DebugWritePage), then the page's values;
// - queue: a page header over its entries from the head, then the values;
// - map (under "DsMutex"): a page header, then per entry its key and its value;
// - priority: a page header, then per entry its value and its priority.
void VM_DebugWriteDataStructure(IBuffer* buffer, DSDebugKind kind, int32_t index, int32_t start);

// Stores value at position x (grids: cell x, y) of the structure; false when the kind, the index
// or the position is outside.
bool VM_DebugSetDataStructureValue(DSDebugKind kind, int32_t index, int32_t x, int32_t y, const RValue* value);
