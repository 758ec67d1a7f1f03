// The table of motion-planning grids and its back ends: ids, cells, rectangles, instances, paths and ds_grid copies.
#pragma once

#include <cstdint>

class CGrid;
class CInstance;
class CPath;

// A new grid of free cells in the first empty slot (the table grows by one when none is); its id.
// -1 with a warning for a cell size or count below 1; -1 (raised) when its cells cannot be had.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
// The grid with that id, or null.
CGrid* MPGrid_Get(int32_t id);
void MPGrid_Destroy(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
// The cell's value; -1 for a bad id or cell.
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise);
// The search; false for a bad id, an end outside or blocked, or no route.
bool MPGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool diagonal);
// Copies the cells into a ds_grid of the same size (raising "Invalid source or destination grid" or
// "Error, grid sizes do not match (mp_grid_to_ds_grid) ").
void MPGrid_ToDSGrid(int32_t id, int32_t dsGrid);
// Live grids.
int32_t MPGrid_Count();
// Destroys every grid and frees the table (shutdown, tests).
void MPGrid_DestroyAll();
