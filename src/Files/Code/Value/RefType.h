// Reference-type tags: the names and tags of the engine resources that "ref" values name.
#pragma once

#include <cstdint>

// The tag of instance references: an instance id in the low 32 bits ("noone" is id -4).
constexpr uint32_t INSTANCE_REF_TAG = 0x04000001;

// The tag of the first entry with that name (byte-for-byte), or -1.
int32_t Ref_FindTypeByName(const char* name);

// The name of the first entry with that tag, or "unknown".
const char* Ref_GetTypeName(int32_t tag);
