// The mp_grid_ built-ins over the motion-planning grid table, and the grid's drawing.
#pragma once

#include "Files/Code/Script.h"

// One filled rectangle per cell: red for blocked cells, green for free ones.
void MPGrid_Draw(int32_t id);

BUILTIN_FUNCTION(F_MPGridCreate);
BUILTIN_FUNCTION(F_MPGridDestroy);
BUILTIN_FUNCTION(F_MPGridClearAll);
BUILTIN_FUNCTION(F_MPGridClearCell);
BUILTIN_FUNCTION(F_MPGridClearRectangle);
BUILTIN_FUNCTION(F_MPGridAddCell);
BUILTIN_FUNCTION(F_MPGridGetCell);
BUILTIN_FUNCTION(F_MPGridAddRectangle);
BUILTIN_FUNCTION(F_MPGridAddInstances);
BUILTIN_FUNCTION(F_MPGridPath);
BUILTIN_FUNCTION(F_MPGridDraw);
BUILTIN_FUNCTION(F_MPGridToDSGrid);
