// File-access layer on Win32: UTF-8 names resolved into the bundle or the save area, read through the wide-character runtime.
#include "Files/Base/LoadSave.h"

#include "Files/Option/Options.h"
#include "Files/Platform/PlatformPaths.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Support/Win32/Support_PathFold.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"

#include <windows.h>
#include <io.h>

#include <cstring>
#include <string>

namespace {

// Stream buffer of whole-file reads.
constexpr size_t READ_STREAM_BUFFER = 32768;
// UTF-16 characters of a combined save path, terminator included (the system's path limit).
constexpr size_t SAVE_PATH_CHARACTERS = MAX_PATH;
// Appended to a save file's name for the temporary written before it replaces the file; unlikely to
// be a game's own file name.
constexpr const char* SAVE_TEMPORARY_SUFFIX = ".tdsave-tmp";
// Whole files are held in memory and handed on with 32-bit sizes: 2 GiB and more are refused.
constexpr int64_t WHOLE_FILE_LIMIT = INT32_MAX;

struct LoadSaveState {
    std::string bundleDirectory;
    std::string workingDirectory;
    std::string savePrefix;
    bool sandboxOff = false;
    void (*beforeReplace)(const char*) = nullptr;
};

LoadSaveState s_state;

// The game option, or the switch a test set.
bool SandboxOff()
{
    return s_state.sandboxOff || Option_Get().sandboxOff;
}

std::string CurrentDirectory()
{
    char* current = Support_GetCurrentDirectory();
    std::string text = current;
    MEMORY_FREE(current);
    return text;
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The rest of text after prefix, without leading separators.
std::string After(const std::string& text, const std::string& prefix)
{
    size_t rest = prefix.size();
    while (rest < text.size() && (text[rest] == '\\' || text[rest] == '/')) {
        ++rest;
    }
    return text.substr(rest);
}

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
        static std::string platform;
        platform = Win32_GetSavePrePend();
        return platform;
    }
    return s_state.savePrefix;
}

// The save prefix with a relative name below it, or any other name on its own, as the text to fold.
std::string JoinSavePath(const char* name)
{
    const std::string& prefix = SavePrefix();
    return prefix.empty() || !Support_IsRelativePath(name) ? std::string(name) : prefix + name;
}

// The folded full path of a joined save name; empty when it is refused or longer than the system's limit.
std::string FoldSavePath(const std::string& joined)
{
    const std::string full = Support_FoldPath(joined.c_str());
    return WideText_FromUTF8(full.c_str()).size() < SAVE_PATH_CHARACTERS ? full : std::string();
}

// Whether a result made of base and the rest of a path still lies below base once the file system has
// folded it (a doubled separator at the junction, a rest that would fold upwards).
bool StaysBelow(const std::string& result, const std::string& base)
{
    const std::string foldedBase = Support_FoldPath(base.c_str());
    return StartsWith(Support_FoldPath(result.c_str()), foldedBase);
}

bool PassesLinkBelow(const std::string& path, const std::string& base)
{
    return Support_PassesLinkBelow(path.c_str(), base.c_str());
}

// The bundle result of a full path, or the empty text when the sandbox refuses it.
std::string BundleResult(const std::string& full)
{
    const std::string current = CurrentDirectory();
    const std::string& bundle = s_state.bundleDirectory;
    std::string mapped;
    if (StartsWith(full, current)) {
        mapped = StartsWith(full, bundle) ? full : bundle + full.substr(current.size());
    } else if (StartsWith(full, s_state.workingDirectory)) {
        mapped = bundle + full.substr(s_state.workingDirectory.size());
    } else {
        return SandboxOff() || FileAllowList_Contains(FileAllowList_Read(), full.c_str()) ? full : std::string();
    }
    // Without a game there is no bundle folder to stay below.
    return bundle.empty() || StaysBelow(mapped, bundle) ? mapped : std::string();
}

// The save-area result of a combined path under the sandbox, or false when no rule keeps it inside.
bool SandboxedSaveResult(const std::string& full, std::string* result)
{
    const std::string& prefix = SavePrefix();
    // A path already inside the save area stays where it is, so resolving a resolved name again
    // changes nothing, even when the current directory holds the save area.
    if (prefix.empty() || StartsWith(full, prefix)) {
        *result = full;
        return true;
    }
    // The save area's own folder, which folds without its last separator.
    if (full + "\\" == prefix) {
        *result = prefix;
        return true;
    }
    const std::string current = CurrentDirectory();
    if (StartsWith(full, current)) {
        *result = prefix + After(full, current);
    } else if (StartsWith(full, s_state.workingDirectory)) {
        *result = prefix + full.substr(s_state.workingDirectory.size());
    } else {
        return false;
    }
    return StaysBelow(*result, prefix);
}

struct AsyncRead {
    std::string path;
    LoadSaveReadCallback callback;
    void* user;
};

void AsyncReadJob(void* argument)
{
    auto* read = static_cast<AsyncRead*>(argument);
    uint32_t size = 0;
    void* block = read->path.empty() ? nullptr : LoadSave_ReadWholeFile(read->path.c_str(), &size);
    read->callback(block, size, read->user);
    delete read;
}

}  // namespace

FILE* LoadSave_OpenFileUTF8(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr || *path == 0) {
        return nullptr;
    }
    return _wfopen(WideText_FromUTF8(path).c_str(), WideText_FromUTF8(mode).c_str());
}

void LoadSave_SetGamePath(const char* fullPath)
{
    std::string path = fullPath != nullptr ? fullPath : "";
    const size_t cut = path.find_last_of("/\\");
    const std::string directory = cut != std::string::npos ? path.substr(0, cut) : std::string(".");
    s_state.bundleDirectory = directory + "\\";
    // working_directory: through the last '/', or when there is none the last '\\'; a separator
    // in the first place leaves it empty.
    size_t separator = path.rfind('/');
    if (separator == std::string::npos) {
        separator = path.rfind('\\');
    }
    const bool found = separator != std::string::npos && separator > 0;
    s_state.workingDirectory = found ? path.substr(0, separator + 1) : std::string();
}

const char* LoadSave_GetBundleDirectory()
{
    return s_state.bundleDirectory.c_str();
}

const char* LoadSave_GetWorkingDirectory()
{
    return s_state.workingDirectory.c_str();
}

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
    FileAllowList_Reset();
}

int32_t LoadSave_GetBundleFileName(char* out, uint32_t size, const char* name)
{
    if (name == nullptr) {
        return Store(out, size, std::string(), -1);
    }
    const std::string full = Support_FoldPath(name);
    std::string result = full.empty() ? std::string() : BundleResult(full);
    if (!SandboxOff() && PassesLinkBelow(result, s_state.bundleDirectory)) {
        result.clear();
    }
    return Store(out, size, result, 0);
}

int32_t LoadSave_GetSaveFileName(char* out, uint32_t size, const char* name)
{
    if (name == nullptr || *name == 0) {
        return Store(out, size, std::string(), -1);
    }
    const std::string joined = JoinSavePath(name);
    const std::string full = FoldSavePath(joined);
    if (!full.empty()) {
        const bool allowed = FileAllowList_Contains(FileAllowList_Write(), full.c_str());
        std::string result;
        if (!SandboxOff() && SandboxedSaveResult(full, &result)) {
            if (PassesLinkBelow(result, SavePrefix())) {
                ErrorConsole->Output("Error! not allowing file operation with filename '%s'.\n", full.c_str());
                return Store(out, size, std::string(), -1);
            }
            if (allowed) {
                ErrorConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
            }
            return Store(out, size, result, 0);
        }
        if (SandboxOff() || allowed) {
            return Store(out, size, full, 0);
        }
    }
    const std::string& named = full.empty() ? joined : full;
    ErrorConsole->Output("Error! not allowing file operation with filename '%s'.\n", named.c_str());
    return Store(out, size, std::string(), -1);
}

void* LoadSave_ReadWholeFile(const char* resolvedPath, uint32_t* size)
{
    *size = 0;
    FILE* file = LoadSave_OpenFileUTF8(resolvedPath, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    setvbuf(file, nullptr, _IOFBF, READ_STREAM_BUFFER);
    _fseeki64(file, 0, SEEK_END);
    const int64_t length = _ftelli64(file);
    _fseeki64(file, 0, SEEK_SET);
    if (length < 0 || length >= WHOLE_FILE_LIMIT) {
        fclose(file);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<uint64_t>(length) + 1));
    const size_t read = fread(block, 1, static_cast<size_t>(length), file);
    fclose(file);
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
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool LoadSave_BundleFileExists(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    return LoadSave_GetBundleFileName(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

bool LoadSave_SaveFileExists(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    return LoadSave_GetSaveFileName(path, sizeof path, name) == 0 && LoadSave_FileExists(path);
}

bool LoadSave_GetExistingFileName(char* out, uint32_t size, const char* name)
{
    if (out == nullptr || size == 0) {
        return false;
    }
    if (LoadSave_GetSaveFileName(out, size, name) == 0 && LoadSave_FileExists(out)) {
        return true;
    }
    if (LoadSave_GetBundleFileName(out, size, name) == 0 && LoadSave_FileExists(out)) {
        return true;
    }
    out[0] = 0;
    return false;
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, uint32_t length)
{
    char path[LOADSAVE_PATH_BUFFER];
    if (LoadSave_GetSaveFileName(path, sizeof path, name) != 0 || path[0] == 0 || (bytes == nullptr && length > 0)) {
        return false;
    }
    File_CreateParentDirectories(path);
    // A sibling temporary replaces the file only once every byte is written, flushed to the disk and
    // closed, so a full disk or a crash never leaves a cut-short file in place of the old one.
    const std::string temporary = std::string(path) + SAVE_TEMPORARY_SUFFIX;
    FILE* file = LoadSave_OpenFileUTF8(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = length == 0 || fwrite(bytes, 1, length, file) == length;
    const bool flushed = written && fflush(file) == 0 && _commit(_fileno(file)) == 0;
    const bool closed = fclose(file) == 0;
    const std::wstring wideTemporary = WideText_FromUTF8(temporary.c_str());
    if (written && flushed && closed) {
        if (s_state.beforeReplace != nullptr) {
            s_state.beforeReplace(temporary.c_str());
        }
        if (MoveFileExW(wideTemporary.c_str(), WideText_FromUTF8(path).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
    }
    _wremove(wideTemporary.c_str());
    return false;
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    char path[LOADSAVE_PATH_BUFFER];
    return LoadSave_GetSaveFileName(path, sizeof path, name) == 0 && path[0] != 0 &&
           DeleteFileW(WideText_FromUTF8(path).c_str()) != 0;
}

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCallback callback, void* user)
{
    JobManager* jobs = JobManager_Get();
    if (name == nullptr || callback == nullptr || jobs == nullptr) {
        return false;
    }
    char path[LOADSAVE_PATH_BUFFER];
    LoadSave_GetBundleFileName(path, sizeof path, name);
    auto* read = new AsyncRead{path, callback, user};
    if (jobs->SubmitJob(&AsyncReadJob, read, -1, nullptr, 0, false) < 0) {
        delete read;
        return false;
    }
    return true;
}

void LoadSave_ApplyOptions(const IniFile*) {}

void LoadSave_SetBeforeReplaceHookForTest(void (*hook)(const char* temporaryPath))
{
    s_state.beforeReplace = hook;
}
