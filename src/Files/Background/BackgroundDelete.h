// Background_Delete: the background (tile set) table's delete, named for its callers until that table exists.
#pragma once

#include <cstdint>

// Frees the background's record and name slot; false for an index that names none (always, for now).
bool Background_Delete(int32_t index);
