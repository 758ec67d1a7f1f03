// The debugger's packets about data structures.
#include "Files/Debug/VMDebugStructures.h"

#include "Files/Debug/VMDebugValues.h"
#include "Files/Code/Script.h"
#include "Files/DS/DsMutex.h"
#include "Files/Debug/DebugPacket.h"

#include <memory>

namespace {

// Answers the debugger's requests about data structures and overwrites single elements, reaching
// the structures only through the access object from DS_GetDebugAccess. A page request or a store
// first checks the kind, then takes the map lock where needed, then asks for the size, and only
// then touches entries. The lock is held from the size query to the last entry, so a map's bounds
// and contents belong together. Grids go out column by column, the other kinds as one page of
// entries.
bool IsKnownKind(DSDebugKind kind)
{
    return kind >= 0 && kind < DSDEBUG_KIND_COUNT;
}

// Maps are filled off the game thread too: their reads and stores hold "DsMutex".
std::unique_ptr<DsMutexGuard> LockFor(DSDebugKind kind)
{
    // The guard lives as long as the caller's variable, so the caller must keep the result; for
    // other kinds the pointer is null and nothing is locked.
    return kind == DSDEBUG_MAP ? std::make_unique<DsMutexGuard>() : nullptr;
}

// An entry that went missing between the size and the read still keeps the packet's shape.
void WriteEntryValue(IBuffer* buffer, const RValue* value)
{
    const RValue undefined = RValue_MakeUndefined();
    VM_DebugWriteValue(value != nullptr ? value : &undefined, buffer);
}

void WriteGrid(IBuffer* buffer, DSDebugAccess* access, int32_t index, int32_t width, int32_t height, int32_t start)
{
    int32_t columns = 0;
    if (start < 0) {
        // The product is taken in 64 bits so that large dimensions cannot overflow. A 20 x 20 grid
        // has 400 cells and shows all 20 columns; 21 x 20 has 420 and shows none.
        columns = static_cast<int64_t>(width) * height <= VM_DEBUG_GRID_ALL_CELLS ? width : 0;
        start = 0;
    } else {
        columns = start < width ? 1 : 0;
    }
    Debug_WriteU32(buffer, static_cast<uint32_t>(width));
    Debug_WriteU32(buffer, static_cast<uint32_t>(height));
    Debug_WriteU32(buffer, static_cast<uint32_t>(columns));
    for (int32_t x = start; x < start + columns; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            DSDebugEntry entry{nullptr, nullptr};
            access->Entry(DSDEBUG_GRID, index, x, y, &entry);
            WriteEntryValue(buffer, entry.value);
        }
    }
}

void WritePage(IBuffer* buffer, DSDebugAccess* access, DSDebugKind kind, int32_t index, int32_t size, int32_t start)
{
    // A negative start comes back as 0, so the loop below must use start only after this call.
    const int32_t page = VM_DebugWritePage(buffer, size, &start);
    for (int32_t position = start; position < start + page; ++position) {
        DSDebugEntry entry{nullptr, nullptr};
        access->Entry(kind, index, position, 0, &entry);
        if (kind == DSDEBUG_MAP) {
            WriteEntryValue(buffer, entry.key);
        }
        WriteEntryValue(buffer, entry.value);
        // A priority entry sends its value first and its key, the priority, second, the reverse of
        // a map entry.
        if (kind == DSDEBUG_PRIORITY) {
            WriteEntryValue(buffer, entry.key);
        }
    }
}

}  // namespace

void VM_DebugWriteDsCounts(IBuffer* buffer)
{
    DSDebugAccess* access = DS_GetDebugAccess();
    // The numeric order of the kinds is the order of the counts in the packet.
    for (int32_t kind = 0; kind < DSDEBUG_KIND_COUNT; ++kind) {
        Debug_WriteU32(buffer, static_cast<uint32_t>(access->SlotCount(static_cast<DSDebugKind>(kind))));
    }
}

void VM_DebugWriteDataStructure(IBuffer* buffer, DSDebugKind kind, int32_t index, int32_t start)
{
    if (!IsKnownKind(kind)) {
        Debug_WriteU32(buffer, VM_DEBUG_NONE);
        return;
    }
    DSDebugAccess* access = DS_GetDebugAccess();
    auto lock = LockFor(kind);
    int32_t width = 0;
    int32_t height = 0;
    const int32_t size = access->Size(kind, index, &width, &height);
    // Nothing has been written yet, so the marker stands alone in place of a grid or page header.
    if (size < 0 || (kind == DSDEBUG_GRID && (width < 0 || height < 0))) {
        Debug_WriteU32(buffer, VM_DEBUG_NONE);
        return;
    }
    if (kind == DSDEBUG_GRID) {
        WriteGrid(buffer, access, index, width, height, start);
    } else {
        WritePage(buffer, access, kind, index, size, start);
    }
}

bool VM_DebugSetDataStructureValue(DSDebugKind kind, int32_t index, int32_t x, int32_t y, const RValue* value)
{
    if (!IsKnownKind(kind) || value == nullptr) {
        return false;
    }
    DSDebugAccess* access = DS_GetDebugAccess();
    auto lock = LockFor(kind);
    int32_t width = 0;
    int32_t height = 0;
    const int32_t size = access->Size(kind, index, &width, &height);
    if (size < 0 || x < 0) {
        return false;
    }
    // Only grids check y; a negative x was already turned away above.
    const bool inside = kind == DSDEBUG_GRID ? x < width && y >= 0 && y < height : x < size;
    return inside && access->Store(kind, index, x, y, value);
}
