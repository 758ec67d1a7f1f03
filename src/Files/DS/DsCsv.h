// Loading a CSV file into a new ds_grid of strings.
#pragma once

#include <cstdint>

// The index of a new grid (width: the first row's fields, height: the rows) whose cells hold the
// fields as strings, or -1 when the file is in neither the save area nor the bundle or has no rows.
int32_t Csv_LoadGrid(const char* fileName);
