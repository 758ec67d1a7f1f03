// The camera and view built-ins: creating, querying and changing cameras by id, and the current room's view slots.
#pragma once

#include "Files/Code/Script.h"

#include <span>

// The family's 48 rows in registration order.
std::span<const BuiltinEntry> Camera_FunctionTable();
// Registers the family; the start-up runs it ahead of every other family.
void Camera_RegisterFunctions();
