// The built-in rows of the gamepad mapping database (none until the build step writes the table).
#include "Files/IO/GamepadMappingRows.h"

namespace {

// The generated Windows rows, sorted by name without case, join this list when the table arrives.
constexpr const char* kRows[] = {nullptr};

}  // namespace

const char* const* GamepadMapping_BuiltinRows()
{
    return kRows;
}
