// File-access layer: opening files by UTF-8 name.
#pragma once

#include <cstdio>

// Opens the path unchanged (no bundle or save-area resolution) with a UTF-8 name and mode; null on failure.
FILE* LoadSave_OpenFileUTF8(const char* path, const char* mode);
