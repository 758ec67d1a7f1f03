// room_get_info: a read-only snapshot of a room as a tree of plain structs and arrays.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_RoomGetInfo);
