// Reference-type tags: the names and tags of the engine resources that "ref" values name.
#pragma once

#include <cstdint>

// The tag of the first entry with that name (byte-for-byte), or -1.
int32_t Ref_FindTypeByName(const char* name);

// The name of the first entry with that tag, or "unknown".
const char* Ref_GetTypeName(int32_t tag);
