// File-access layer: bundle and save-area resolution with the file sandbox, whole-file reads, UTF-8 names.
#pragma once

#include <cstdint>
#include <cstdio>

class IniFile;

// Resolution buffers hold this many bytes.
constexpr uint32_t LOADSAVE_PATH_BUFFER = 2048;

// Opens the path unchanged (no bundle or save-area resolution) with a UTF-8 name and mode; null on failure.
FILE* LoadSave_OpenFileUTF8(const char* path, const char* mode);

// The data file's full path fixes the bundle folder (its directory and one '\\') and the working
// directory (through its last '/', else its last '\\'; empty without one or when it comes first);
// kept until LoadSave_Reset.
void LoadSave_SetGamePath(const char* fullPath);
const char* LoadSave_GetBundleDirectory();
const char* LoadSave_GetWorkingDirectory();
// The save prefix ("...\\GameName\\"; empty until the game's name is known) and the sandbox switch.
void LoadSave_SetSavePrefix(const char* prefix);
void LoadSave_SetSandboxOff(bool off);
void LoadSave_Reset();

// Resolve a UTF-8 name into out (size bytes): 0, or -1 with an empty result (null name; for save
// names also empty or refused ones). A result that does not fit gives the empty text and -1. A
// refused bundle name gives 0 and the empty text. The name is folded whole first (Support_FoldPath):
// the allow lists and the sandbox test that full path, and a result mapped below the bundle folder or
// the save prefix must still lie there once the file system folds it. What does not fold (device
// names, device namespaces, "..." segments) is refused, and so, with the sandbox on, is a path through
// a link or junction below the bundle folder or save prefix.
int32_t LoadSave_GetBundleFileName(char* out, uint32_t size, const char* name);
int32_t LoadSave_GetSaveFileName(char* out, uint32_t size, const char* name);

// Whole files: a memory-manager block of size + 1 bytes ending in 0, or null. Files of 4 GiB or
// more are not read.
void* LoadSave_ReadWholeFile(const char* resolvedPath, uint32_t* size);
void* LoadSave_ReadBundleFile(const char* name, uint32_t* size);
void* LoadSave_ReadSaveFile(const char* name, uint32_t* size);

bool LoadSave_FileExists(const char* resolvedPath);
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// Resolves the name of an existing file into out: the save area's when the file is there, else the
// bundle's when it is there; false with an empty result when it is in neither.
bool LoadSave_GetExistingFileName(char* out, uint32_t size, const char* name);

// Writes length bytes as the whole file of a save-area name (its missing folders created): through a
// sibling temporary that then replaces the file. False when the name is refused or a write, the flush,
// the close or the replace fails; the old file then stays as it was.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length);
bool LoadSave_DeleteSaveFile(const char* name);

// Reads a bundle file whole on a job-manager worker and hands callback(block or null, size, user) the
// result there (the callback owns the block). False for a null name or callback, or when not submitted.
using LoadSaveReadCallback = void (*)(void* block, uint32_t size, void* user);
bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user);

// Called once "options.ini" is loaded; nothing to apply on this platform.
void LoadSave_ApplyOptions(const IniFile* options);

// Tests: called with the temporary's path just before it replaces the file (null: none).
void LoadSave_SetBeforeReplaceHookForTest(void (*hook)(const char* temporaryPath));
