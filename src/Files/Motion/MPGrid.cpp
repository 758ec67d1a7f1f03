// The table of motion-planning grids and its back ends: ids, cells, rectangles, instances, paths and ds_grid copies.
#include "Files/Motion/MPGrid.h"

#include <vector>

#include "Files/Code/Script.h"
#include "Files/DS/CDS_Grid.h"
#include "Files/DS/DsStore.h"
#include "Files/Motion/CGrid.h"
#include "Files/Motion/Motion_Grid.h"
#include "Platform/MemoryManager.h"

namespace {

// The table: a grid's index is its id; empty slots are reused.
std::vector<CGrid*> g_Grids;
// Numbers every grid made, so a slot that holds another grid is told apart.
uint64_t g_NextSerial = 1;

}  // namespace

// Returns the new grid's id, or -1 when the sizes are refused or memory runs out. The size checks
// match what the CGrid constructor asserts.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight)
{
    if (h < 1 || v < 1 || cellWidth < 1 || cellHeight < 1) {
        VM_Warning("mp_grid_create: cell counts and cell sizes must be at least 1");
        return -1;
    }
    // Counted in 64 bits because CGrid multiplies in 32: 50000 by 50000 is 2500000000, above
    // INT32_MAX, and is refused here.
    const int64_t cellCount = static_cast<int64_t>(h) * v;
    if (cellCount > INT32_MAX) {
        MemoryManager_RaiseAllocFailure("mp_grid_create: too many cells");
        return -1;
    }
    // Cleared memory is zero, which equals kFree, so the grid starts with all cells free as its
    // constructor requires.
    auto* cells = static_cast<int32_t*>(MEMORY_ALLOC_CLEAR(sizeof(int32_t) * static_cast<uint64_t>(cellCount)));
    if (cells == nullptr) {
        return -1;  // the allocation failure was raised
    }
    auto* grid = new CGrid(left, top, h, v, cellWidth, cellHeight, cells, g_NextSerial++);
    // The lowest empty slot is taken first: after grids 0, 1 and 2 are made and 1 is destroyed,
    // the next grid gets id 1.
    for (size_t i = 0; i < g_Grids.size(); ++i) {
        if (g_Grids[i] == nullptr) {
            g_Grids[i] = grid;
            return static_cast<int32_t>(i);
        }
    }
    g_Grids.push_back(grid);
    return static_cast<int32_t>(g_Grids.size() - 1);
}

// Gives nullptr for a negative id, one past the table or an emptied slot; the other functions here
// rely on that to ignore stale ids. The table keeps ownership of the grid.
CGrid* MPGrid_Get(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < g_Grids.size() ? g_Grids[static_cast<size_t>(id)] : nullptr;
}

void MPGrid_Destroy(int32_t id)
{
    if (CGrid* grid = MPGrid_Get(id)) {
        // The slot is emptied, not erased, so the ids of later grids stay valid. Destroying the
        // same id again then does nothing.
        g_Grids[static_cast<size_t>(id)] = nullptr;
        delete grid;
    }
}

void MPGrid_ClearAll(int32_t id)
{
    if (CGrid* grid = MPGrid_Get(id)) {
        grid->ClearAll();
    }
}

namespace {

// Unknown grids and cells outside are ignored. The Holds test belongs here because CGrid::SetCell
// only asserts it.
void SetCell(int32_t id, int32_t h, int32_t v, int32_t value)
{
    CGrid* grid = MPGrid_Get(id);
    if (grid != nullptr && grid->Holds(h, v)) {
        grid->SetCell(h, v, value);
    }
}

}  // namespace

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v)
{
    SetCell(id, h, v, CGrid::kFree);
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v)
{
    SetCell(id, h, v, CGrid::kBlocked);
}

// An unknown grid or an outside cell gives -1, the same value as a blocked cell, so callers cannot
// tell these apart.
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v)
{
    const CGrid* grid = MPGrid_Get(id);
    return grid != nullptr && grid->Holds(h, v) ? grid->Cell(h, v) : -1;
}

// Takes room coordinates, unlike MPGrid_ClearCell, which takes a column and a row.
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = MPGrid_Get(id)) {
        grid->FillRectangle(x1, y1, x2, y2, CGrid::kFree);
    }
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = MPGrid_Get(id)) {
        grid->FillRectangle(x1, y1, x2, y2, CGrid::kBlocked);
    }
}

// The instance must not be null, as CGrid::AddInstance uses it at once.
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise)
{
    if (CGrid* grid = MPGrid_Get(id)) {
        grid->AddInstance(instance, precise);
    }
}

// False covers an unknown grid, a null path, an end that is outside or blocked, and no route
// between the ends.
bool MPGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal)
{
    CGrid* grid = MPGrid_Get(id);
    return grid != nullptr && path != nullptr && grid->FindPath(path, xstart, ystart, xgoal, ygoal, diagonal);
}

void MPGrid_ToDSGrid(int32_t id, int32_t dsGrid)
{
    const CGrid* grid = MPGrid_Get(id);
    CDS_Grid* destination = DS_FindGrid(dsGrid);
    if (grid == nullptr || destination == nullptr) {
        VM_Error("Invalid source or destination grid");
        return;
    }
    // Both checks come before the first write, so a refused copy leaves the destination unchanged.
    if (destination->Width() != grid->Columns() || destination->Height() != grid->Rows()) {
        VM_Error("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t x = 0; x < grid->Columns(); ++x) {
        for (int32_t y = 0; y < grid->Rows(); ++y) {
            const RValue value = RValue_MakeReal(grid->Cell(x, y));
            destination->SetCell(x, y, &value);
        }
    }
}

// Counts live grids, which can be fewer than the table's slots after a destroy.
int32_t MPGrid_Count()
{
    int32_t live = 0;
    for (const CGrid* grid : g_Grids) {
        live += grid != nullptr ? 1 : 0;
    }
    return live;
}

void MPGrid_DestroyAll()
{
    for (CGrid* grid : g_Grids) {
        delete grid;
    }
    // Swapping with an empty vector drops the slots as well, so ids start at 0 again. The serial
    // counter carries on, so new grids do not repeat old serials.
    std::vector<CGrid*>().swap(g_Grids);
}

// The outputs are written only when the result is true.
bool Motion_MPGridSize(int32_t mpGrid, int32_t* width, int32_t* height)
{
    const CGrid* grid = MPGrid_Get(mpGrid);
    if (grid == nullptr) {
        return false;
    }
    *width = grid->Columns();
    *height = grid->Rows();
    return true;
}

void Motion_MPGridSetCell(int32_t mpGrid, int32_t x, int32_t y, bool blocked)
{
    SetCell(mpGrid, x, y, blocked ? CGrid::kBlocked : CGrid::kFree);
}

// Serials start at 1, leaving 0 to mean no grid. If grid 3 is destroyed and its slot refilled, the
// id is the same but the serial differs, so data kept for the old grid can be recognised as stale.
uint64_t Motion_MPGridSerial(int32_t mpGrid)
{
    const CGrid* grid = MPGrid_Get(mpGrid);
    return grid != nullptr ? grid->Serial() : 0;
}
