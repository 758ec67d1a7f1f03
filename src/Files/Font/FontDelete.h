// Font_Delete: the font table's delete, named for its callers until the font table exists.
#pragma once

#include <cstdint>

// Deletes the font; false for an index that names none (no font table yet: always false).
bool Font_Delete(int32_t index);
