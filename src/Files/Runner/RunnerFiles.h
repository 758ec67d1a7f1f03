// File services the runner core calls in higher homes: the file layer (Files/IO) and INI files (Files/Base).
#pragma once

#include <cstdint>

class IniFile;

// Resolution buffers hold this many bytes.
constexpr uint32_t LOADSAVE_PATH_BUFFER = 2048;

// File layer: resolution into the bundle and the save area, existence and whole-file reads (a
// memory-manager block of size + 1 bytes ending in 0, or null).
void LoadSave_SetGamePath(const char* fullPath);
const char* LoadSave_GetBundleDirectory();
int32_t LoadSave_GetBundleFileName(char* out, uint32_t size, const char* name);
int32_t LoadSave_GetSaveFileName(char* out, uint32_t size, const char* name);
void* LoadSave_ReadBundleFile(const char* name, uint32_t* size);
void* LoadSave_ReadSaveFile(const char* name, uint32_t* size);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Writes a whole save-area file safely (a temporary replaces it); false leaves the old file.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length);

// INI files: parsed from a file (bundle only, or save area first), looked up, freed.
IniFile* IniFile_Load(const char* path, bool bundleOnly);
void IniFile_Free(IniFile* ini);
const char* IniFile_GetValueText(const IniFile* ini, const char* section, const char* key);
// Sections in the order they first appeared: their count and a key's value in section k.
int32_t IniFile_SectionCount(const IniFile* ini);
const char* IniFile_GetSectionValueText(const IniFile* ini, int32_t section, const char* key);
