// Unpacking of flattened names: a file "A@B@F" beside the program becomes A\B\F.
#pragma once

#include <string>

// Names longer than this (in UTF-8 bytes) are left alone.
constexpr size_t FLAT_NAME_MAX_BYTES = 2047;

// Moves every plain file of the folder (not read-only, hidden, system or a folder) whose name holds
// '@' into the folder tree its parts name, creating the folders. A name with an empty part, a "." or
// ".." part, or a ':' is left alone, so nothing lands outside the folder. Returns the files moved.
int Win32_UnpackFlattenedNames(const std::wstring& folder);

// Whether a flattened name may be unpacked (the rule above).
bool Win32_IsUnpackableName(const std::wstring& name);
