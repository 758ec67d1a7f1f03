// Motion-planning grids filled from a ds_grid, with the callable re-checked against the store.
#include "Files/Motion/Motion_Grid.h"

#include "Files/DS/CDS_Grid.h"
#include "Files/DS/DsStore.h"

namespace {

// Whether the cell counts as blocked: a non-zero value, or the callable's answer.
bool Blocked(const RValue* cell, int32_t x, int32_t y, RValue* callable)
{
    if (callable == nullptr) {
        return RValue_ToReal(cell) != 0.0;
    }
    RValue args[3] = {*cell, RValue_MakeReal(x), RValue_MakeReal(y)};
    ScopedRValue answer;
    Method_Call(nullptr, nullptr, &answer.value, callable, 3, args);
    return RValue_ToBool(&answer.value);
}

}  // namespace

void Motion_GridFromDsGrid(int32_t mpGrid, int32_t dsGrid, RValue* callable)
{
    int32_t width = 0;
    int32_t height = 0;
    CDS_Grid* grid = DS_FindGrid(dsGrid);
    if (grid == nullptr || !Motion_MPGridSize(mpGrid, &width, &height)) {
        VM_Error("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    if (grid->Width() != width || grid->Height() != height) {
        VM_Error("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    const uint64_t serial = Motion_MPGridSerial(mpGrid);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The callable may have destroyed or resized the grid: look it up again every time.
            grid = DS_FindGrid(dsGrid);
            const RValue* cell = grid != nullptr ? grid->Cell(x, y) : nullptr;
            if (cell == nullptr) {
                return;
            }
            // A counted copy: the callable may free the cell's string or array.
            ScopedRValue value;
            RValue_CopyInit(&value.value, cell);
            const bool blocked = Blocked(&value.value, x, y, callable);
            // The callable may have destroyed the mp grid, or made another in its slot.
            if (Motion_MPGridSerial(mpGrid) != serial) {
                return;
            }
            Motion_MPGridSetCell(mpGrid, x, y, blocked);
        }
    }
}
