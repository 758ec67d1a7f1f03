// Motion-planning grids as far as other subsystems reach them: filling one from a ds_grid.
#pragma once

#include <cstdint>

#include "Files/Code/Script.h"

// Marks each cell of mp grid mpGrid blocked where the ds grid's value is non-zero (with a callable:
// where callable(value, x, y) answers true) and free elsewhere. Reports "ds_grid_to_mp_grid ::
// Invalid source or destination grid" when either grid is missing and "ds_grid_to_mp_grid :: Error,
// grid sizes do not match" when their sizes differ. The callable runs with no self and no other. The
// ds grid is looked up again after every call of the callable, which may destroy or resize it; the
// walk ends when the callable destroyed the mp grid or its slot now holds another one.
void Motion_GridFromDsGrid(int32_t mpGrid, int32_t dsGrid, RValue* callable);

// The mp grids' side of the copy (the grid table's): a grid's size (false without one), one cell,
// and the number that tells a grid from any later one in its slot (0 without one).
bool Motion_MPGridSize(int32_t mpGrid, int32_t* width, int32_t* height);
void Motion_MPGridSetCell(int32_t mpGrid, int32_t x, int32_t y, bool blocked);
uint64_t Motion_MPGridSerial(int32_t mpGrid);
