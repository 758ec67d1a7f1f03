// File-access layer on Win32: UTF-8 names resolved into the bundle or the save area, read through the wide-character runtime.
#include "Files/IO/Win32/LoadSave.h"

#include "Files/Platform/PlatformPaths.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <string>

namespace {

// Stream buffer of whole-file reads.
constexpr size_t READ_STREAM_BUFFER = 32768;
// UTF-16 characters of a combined save path, terminator included.
constexpr size_t SAVE_PATH_CHARACTERS = 260;
// Appended to a save file's name for the temporary written before it replaces the file.
constexpr const char* SAVE_TEMPORARY_SUFFIX = ".tmp";

// Both directories come from LoadSave_SetGamePath. bundleDirectory then ends in a backslash, while
// workingDirectory keeps the separator of the path it was cut from, or is empty for a bare file
// name. An empty savePrefix means the platform's prefix is used.
struct LoadSaveState {
    std::string bundleDirectory;
    std::string workingDirectory;
    std::string savePrefix;
    bool sandboxOff = false;
};

LoadSaveState s_state;

// The first call, with no buffer, returns the length with the terminator; the second returns it
// without, so the resize drops the spare character.
std::string CurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring wide(length, L'\0');
    const DWORD written = GetCurrentDirectoryW(length, wide.data());
    wide.resize(written);
    return WideText_ToUTF8(wide.c_str());
}

// Resolves the name against the current directory and folds "." and ".." parts without asking
// whether the file exists. Empty on failure.
std::string FullPath(const char* name)
{
    const std::wstring wide = WideText_FromUTF8(name);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return std::string();
    }
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(written);
    return WideText_ToUTF8(full.c_str());
}

// An empty prefix matches nothing, so a directory that has not been set never claims a path. The
// bytes must match exactly, letter case included.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Copies the result whole or not at all, and hands back the given code when it fits. A 3-byte
// result needs size 4; with size 3 the buffer becomes "" and the return is -1. Callers report a
// failure by storing the empty string with code -1.
int32_t Store(char* out, uint32_t size, const std::string& result, int32_t code)
{
    if (out == nullptr || size == 0) {
        return -1;
    }
    if (result.size() + 1 > size) {
        out[0] = 0;
        return -1;
    }
    std::memcpy(out, result.c_str(), result.size() + 1);
    return code;
}

// The save prefix set for the run, else the platform's one for the game's name.
const std::string& SavePrefix()
{
    if (s_state.savePrefix.empty()) {
        // Static because the function returns a reference, which has to outlive the call. It is
        // filled again on every call.
        static std::string platform;
        platform = Win32_GetSavePrePend();
        return platform;
    }
    return s_state.savePrefix;
}

// PathCombineW lets a rooted name replace the prefix and folds ".." parts, so the result can lie
// outside the prefix; LoadSave_GetSaveFileName therefore tests where it landed. Empty when the
// parts cannot be combined, for example when they are too long.
std::string CombineSavePath(const char* name)
{
    const std::wstring prefix = WideText_FromUTF8(SavePrefix().c_str());
    const std::wstring wide = WideText_FromUTF8(name);
    wchar_t combined[SAVE_PATH_CHARACTERS] = {};
    static_assert(SAVE_PATH_CHARACTERS >= MAX_PATH, "PathCombineW writes up to MAX_PATH characters");
    if (PathCombineW(combined, prefix.empty() ? nullptr : prefix.c_str(), wide.c_str()) == nullptr) {
        return std::string();
    }
    return WideText_ToUTF8(combined);
}

}  // namespace

FILE* LoadSave_OpenFileUTF8(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr || *path == 0) {
        return nullptr;
    }
    // The mode is widened too, because _wfopen takes both strings as UTF-16.
    return _wfopen(WideText_FromUTF8(path).c_str(), WideText_FromUTF8(mode).c_str());
}

// "C:\Games\data.win" gives "C:\Games\" for both directories. A bare "data.win" gives ".\" for the
// bundle and an empty working directory, which StartsWith never matches.
void LoadSave_SetGamePath(const char* fullPath)
{
    std::string path = fullPath != nullptr ? fullPath : "";
    const size_t cut = path.find_last_of("/\\");
    const std::string directory = cut != std::string::npos ? path.substr(0, cut) : std::string(".");
    s_state.bundleDirectory = directory + "\\";
    s_state.workingDirectory = cut != std::string::npos ? path.substr(0, cut + 1) : std::string();
}

const char* LoadSave_GetBundleDirectory()
{
    return s_state.bundleDirectory.c_str();
}

const char* LoadSave_GetWorkingDirectory()
{
    return s_state.workingDirectory.c_str();
}

// Null or "" goes back to the platform's prefix.
void LoadSave_SetSavePrefix(const char* prefix)
{
    s_state.savePrefix = prefix != nullptr ? prefix : "";
}

void LoadSave_SetSandboxOff(bool off)
{
    s_state.sandboxOff = off;
}

void LoadSave_Reset()
{
    s_state = LoadSaveState{};
}

// A path under the current or the working directory is moved to the same place under the bundle
// directory, unless it is there already. With current directory "C:\Run" and bundle "D:\Game\",
// the name "a.txt" becomes "C:\Run\a.txt" and then "D:\Game\" plus "\a.txt"; Windows accepts the
// doubled separator.
int32_t LoadSave_GetBundleFileName(char* out, uint32_t size, const char* name)
{
    if (name == nullptr) {
        return Store(out, size, std::string(), -1);
    }
    const std::string full = FullPath(name);
    const std::string current = CurrentDirectory();
    std::string result;
    if (StartsWith(full, current)) {
        result = StartsWith(full, s_state.bundleDirectory) ? full : s_state.bundleDirectory + full.substr(current.size());
    } else if (StartsWith(full, s_state.workingDirectory)) {
        // workingDirectory includes its separator, so the remainder starts with the file or folder
        // name.
        result = s_state.bundleDirectory + full.substr(s_state.workingDirectory.size());
    } else if (s_state.sandboxOff) {
        result = full;
    }
    // A path that fits no case leaves the result empty and still returns 0, so callers have to
    // check for an empty path as well as the code.
    return Store(out, size, result, 0);
}

// With the sandbox on, a path under the current or the working directory is moved onto the save
// prefix, and one already under the prefix is kept. With it off, the combined path is used as it
// is. The rest is reported and returns -1 with an empty path.
int32_t LoadSave_GetSaveFileName(char* out, uint32_t size, const char* name)
{
    if (name == nullptr || *name == 0) {
        return Store(out, size, std::string(), -1);
    }
    const std::string full = CombineSavePath(name);
    if (!s_state.sandboxOff && !full.empty()) {
        const std::string current = CurrentDirectory();
        if (StartsWith(full, current)) {
            size_t rest = current.size();
            // The current directory normally has no trailing separator: for "C:\Run" and
            // "C:\Run\s.ini" rest goes from 6 to 7, leaving "s.ini". The prefix is put in front as
            // it stands, so it must bring its own separator.
            while (rest < full.size() && (full[rest] == '\\' || full[rest] == '/')) {
                ++rest;
            }
            return Store(out, size, SavePrefix() + full.substr(rest), 0);
        }
        if (StartsWith(full, s_state.workingDirectory)) {
            return Store(out, size, SavePrefix() + full.substr(s_state.workingDirectory.size()), 0);
        }
        // StartsWith is false for an empty prefix, so that case needs its own test; without a
        // prefix the combined path is accepted.
        if (SavePrefix().empty() || StartsWith(full, SavePrefix())) {
            return Store(out, size, full, 0);
        }
    }
    if (s_state.sandboxOff && !full.empty()) {
        return Store(out, size, full, 0);
    }
    ErrorConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
    return Store(out, size, std::string(), -1);
}

// The caller owns the returned block. It has one zero byte after the data, not counted in size, so
// text can be used as a C string. An empty file gives size 0 with a block, so failure shows in the
// null pointer and not in the size.
void* LoadSave_ReadWholeFile(const char* resolvedPath, uint32_t* size)
{
    *size = 0;
    FILE* file = LoadSave_OpenFileUTF8(resolvedPath, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // setvbuf has to come before any other operation on the stream.
    setvbuf(file, nullptr, _IOFBF, READ_STREAM_BUFFER);
    _fseeki64(file, 0, SEEK_END);
    const int64_t length = _ftelli64(file);
    _fseeki64(file, 0, SEEK_SET);
    // Keeps the length within the 32-bit size, with room for the extra byte; a failed _ftelli64
    // gives -1 and ends here too.
    if (length < 0 || length >= static_cast<int64_t>(UINT32_MAX)) {
        fclose(file);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<uint64_t>(length) + 1));
    const size_t read = fread(block, 1, static_cast<size_t>(length), file);
    fclose(file);
    // A short read counts as a failure, so no caller sees a partly filled block.
    if (read != static_cast<size_t>(length)) {
        MEMORY_FREE(block);
        return nullptr;
    }
    block[length] = 0;
    *size = static_cast<uint32_t>(length);
    return block;
}

void* LoadSave_ReadBundleFile(const char* name, uint32_t* size)
{
    char path[LOADSAVE_PATH_BUFFER];
    *size = 0;
    if (LoadSave_GetBundleFileName(path, sizeof path, name) != 0 || path[0] == 0) {
        return nullptr;
    }
    return LoadSave_ReadWholeFile(path, size);
}

void* LoadSave_ReadSaveFile(const char* name, uint32_t* size)
{
    char path[LOADSAVE_PATH_BUFFER];
    *size = 0;
    if (LoadSave_GetSaveFileName(path, sizeof path, name) != 0 || path[0] == 0) {
        return nullptr;
    }
    return LoadSave_ReadWholeFile(path, size);
}

bool LoadSave_FileExists(const char* resolvedPath)
{
    if (resolvedPath == nullptr || *resolvedPath == 0) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(WideText_FromUTF8(resolvedPath).c_str());
    // A directory of that name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool LoadSave_BundleFileExists(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    // An unresolved name gives an empty path, which LoadSave_FileExists answers with false.
    return LoadSave_GetBundleFileName(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

bool LoadSave_SaveFileExists(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    return LoadSave_GetSaveFileName(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

// Null bytes are accepted only with length 0, which writes an empty file.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length)
{
    char path[LOADSAVE_PATH_BUFFER];
    if (LoadSave_GetSaveFileName(path, sizeof path, name) != 0 || path[0] == 0 || (bytes == nullptr && length > 0)) {
        return false;
    }
    // A sibling temporary replaces the file only once every byte is written and the close succeeded,
    // so a failed save never leaves a cut-short file in place of the old one.
    const std::string temporary = std::string(path) + SAVE_TEMPORARY_SUFFIX;
    FILE* file = LoadSave_OpenFileUTF8(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = length == 0 || fwrite(bytes, 1, length, file) == length;
    // fclose writes out what is still buffered, so a full disk may show only here. The file must
    // also be closed before it can be renamed.
    const bool closed = fclose(file) == 0;
    const std::wstring wideTemporary = WideText_FromUTF8(temporary.c_str());
    // The temporary lies in the same directory, so the move is a rename within one volume.
    if (written && closed &&
        MoveFileExW(wideTemporary.c_str(), WideText_FromUTF8(path).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // Reached when the write, the close or the move failed; the old save file is still in place.
    _wremove(wideTemporary.c_str());
    return false;
}
