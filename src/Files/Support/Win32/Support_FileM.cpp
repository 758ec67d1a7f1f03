// Platform file support on Win32: wide-character folder calls, the run's temporary and cache folders, game_change.
#include "Files/Support/Win32/Support_FileM.h"

#include "Files/Platform/PlatformPaths.h"
#include "Files/Support/FileAllowList.h"
#include "Files/Support/Support_Various.h"
#include "Files/Support/UTF8.h"
#include "Files/Support/WideText.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

// The temporary folder's name before the game's name is known.
constexpr const char* TEMP_NAME_BEFORE_GAME = "Tandrel";
// The new runner's window is shown normally (SW_SHOW).
constexpr WORD CHILD_SHOW_STATE = 5;
// Working directory of the new runner: the system's limit for a current directory, terminator excluded.
constexpr size_t GAME_CHANGE_DIRECTORY_MAX = 259;
// How often the old runner looks at the hand-over counter while it waits.
constexpr DWORD HAND_OVER_POLL_MS = 10;
// A new runner that has not shown its first frame in this time is taken as hung: loading a large
// game and creating the device stays well below it.
constexpr uint32_t HAND_OVER_TIMEOUT_MS = 60000;
// A system-defined reparse tag's delete request: tag, data length and a reserved word.
constexpr DWORD MICROSOFT_REPARSE_HEADER_BYTES = 8;

// What the folder and hand-over functions remember between calls. The directory getters return
// pointers into these strings, so such a pointer holds only until the folder is deleted or the
// state reset.
struct FolderState {
    std::string tempDirectory;
    bool tempCreated = false;
    std::string cacheDirectory;
    bool cacheCreated = false;
    std::string tempPathForTest;
    // A flag of its own, because an empty override is still an override.
    bool hasTempPathForTest = false;
    GameChangeHooks gameChange = {};
    // From the start of a hand-over until the new process could not be started.
    bool gameChangePending = false;
};

FolderState g_Folders;

// The length leaves out the terminator, and the source need not end there: File_GetDrive copies
// just the front of a path. The caller frees the copy.
char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The system's temporary path (with its trailing separator) through the wide call, so profile names
// outside the ANSI code page survive. Prints the failure with the caller's wording.
bool TempPath(std::string* out, const char* what)
{
    if (g_Folders.hasTempPathForTest) {
        *out = g_Folders.tempPathForTest;
        return true;
    }
    wchar_t wide[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, wide);
    if (length == 0) {
        ErrorConsole->Output("Unable to create %s directory - GetTempPath() failed with error %u\n", what,
                             static_cast<unsigned>(GetLastError()));
        return false;
    }
    // On success the call returns the length without the terminator, at most MAX_PATH here; a
    // larger value is the size it would have needed, and the buffer is then not usable.
    if (length > MAX_PATH) {
        ErrorConsole->Output("Unable to create %s directory - buffer too short for GetTempPath() path\n", what);
        return false;
    }
    *out = WideText_ToUTF8(wide);
    return true;
}

// The game's name as exactly one folder name: a name from the data file must not lead elsewhere.
std::string GameFolderName(const char* fallback)
{
    const char* name = Win32_GetGameName();
    if (name == nullptr || *name == 0) {
        name = fallback;
    }
    std::string folder(std::strlen(name) + 1, '\0');
    Win32_MakeFolderName(name, folder.data(), static_cast<unsigned>(folder.size()));
    // The buffer was sized for the unchanged name; this cuts off the zero padding left when the
    // folder name is shorter.
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

void AllowEverywhere(const std::string& folder)
{
    FileAllowList_Add(FileAllowList_Read(), folder.c_str(), true);
    FileAllowList_Add(FileAllowList_Write(), folder.c_str(), true);
}

// Removes a link or junction itself. Its reparse data is taken off first, leaving a plain empty entry
// that is then deleted: a system whose delete calls follow links (Wine) refuses the first step, so
// the target is never touched; the link then stays and the removal reports failure.
bool RemoveLink(const std::wstring& path, bool folder)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself and not its target;
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened at all.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    alignas(REPARSE_GUID_DATA_BUFFER) uint8_t data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
    DWORD got = 0;
    bool cleared = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data, sizeof data, &got, nullptr) != 0;
    if (cleared) {
        // The delete request must name the tag found on the entry, with a data length of zero.
        // Tags not owned by Microsoft must repeat their GUID as well, which makes the header 24
        // bytes instead of 8.
        REPARSE_GUID_DATA_BUFFER header = {};
        header.ReparseTag = reinterpret_cast<const REPARSE_GUID_DATA_BUFFER*>(data)->ReparseTag;
        const DWORD headerSize = IsReparseTagMicrosoft(header.ReparseTag) ? MICROSOFT_REPARSE_HEADER_BYTES
                                                                           : REPARSE_GUID_DATA_BUFFER_HEADER_SIZE;
        if (!IsReparseTagMicrosoft(header.ReparseTag)) {
            header.ReparseGuid = reinterpret_cast<const REPARSE_GUID_DATA_BUFFER*>(data)->ReparseGuid;
        }
        cleared = DeviceIoControl(handle, FSCTL_DELETE_REPARSE_POINT, &header, headerSize, nullptr, 0, &got, nullptr) != 0;
    }
    // Must come before the deletion: the handle was opened without FILE_SHARE_DELETE, so the entry
    // could not be removed while it is open.
    CloseHandle(handle);
    if (!cleared) {
        return false;
    }
    return folder ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
}

// The path the system really arrives at after following links, without the "\\?\" prefix, or an
// empty text when it cannot be found out. Access 0 is enough, since the handle only serves to ask
// for the name.
std::string FinalPath(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::string();
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    // A result that does not fit is reported as the size needed, so the call is repeated with a
    // larger buffer. If it still does not fit, the resize below makes the text empty.
    if (length >= final.size()) {
        final.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    CloseHandle(handle);
    final.resize(length < final.size() ? length : 0);
    if (final.compare(0, 4, L"\\\\?\\") == 0) {
        final.erase(0, 4);
    }
    std::string text = WideText_ToUTF8(final.c_str());
    // Stops at three characters so that a drive root such as "C:\" keeps its separator.
    while (text.size() > 3 && IsSeparator(text.back())) {
        text.pop_back();
    }
    return text;
}

// An entry the system reaches somewhere other than its folder's own final path plus its name is a
// link, whatever its attributes say (Wine flags only linked folders).
bool ReachedElsewhere(const std::string& folderFinal, const std::wstring& path, const wchar_t* name)
{
    if (folderFinal.empty()) {
        return false;
    }
    const std::string final = FinalPath(path);
    const std::string expected = folderFinal + "\\" + WideText_ToUTF8(name);
    // Windows file names ignore case, so a difference in case alone is no link. With the folder at
    // "C:\T", an entry "sub" that ends up at "D:\data" differs from "C:\T\sub" and counts as one.
    return !final.empty() && UTF8_CompareNoCase(final.c_str(), expected.c_str()) != 0;
}

// The link test comes before the folder test: a linked folder has the directory attribute too, and
// descending into it would delete the target's contents.
bool RemoveEntry(const std::wstring& path, const WIN32_FIND_DATAW& found, const std::string& folderFinal)
{
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
        ReachedElsewhere(folderFinal, path, found.cFileName)) {
        return RemoveLink(path, folder);
    }
    if (folder) {
        return Support_RemoveDirectoryTree(path.c_str());
    }
    // DeleteFileW refuses read-only files, so the attribute is cleared first.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(path.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return DeleteFileW(path.c_str()) != 0;
}

// The parameters are appended as they are, so any quoting inside them is the caller's: "C:\My
// Games\run.exe" in quotes, a space, then the parameters.
std::string QuotedCommandLine(const std::string& program, const char* parameters)
{
    std::string line = "\"" + program + "\"";
    if (parameters != nullptr && *parameters != 0) {
        line += " ";
        line += parameters;
    }
    return line;
}

// The new runner's working directory, or an empty text when it would not fit.
std::string ChildDirectory(const char* workingDirectory)
{
    char* current = Support_GetCurrentDirectory();
    std::string directory = current;
    MEMORY_FREE(current);
    // Joined without a separator, so the argument must bring its own: "C:\Games" and "\next" give
    // "C:\Games\next". Null keeps the current directory.
    directory += workingDirectory != nullptr ? workingDirectory : "";
    // Measured in UTF-16 units, as the system's limit is, and not in UTF-8 bytes.
    return WideText_FromUTF8(directory.c_str()).size() <= GAME_CHANGE_DIRECTORY_MAX ? directory : std::string();
}

// A hook that is not set yields its result type's zero value, or nothing for void. Without
// handOverCount the count therefore stays 0, and a wait can end only through the child's end or
// the timeout.
template <typename Hook, typename... Args>
auto CallHook(Hook hook, Args... args)
{
    using Result = decltype(hook(args...));
    if (hook == nullptr) {
        return Result();
    }
    return hook(args...);
}

}  // namespace

// Makes one level only, and returns false for a folder that already exists; callers that accept
// that case check for it themselves.
bool Support_CreateDirectory(const char* path)
{
    return path != nullptr && CreateDirectoryW(WideText_FromUTF8(path).c_str(), nullptr) != 0;
}

// Climbs to the nearest existing ancestor, then creates downwards as the recursion returns: for
// "a\b\c" with nothing there, "a", "a\b" and "a\b\c" in that order.
bool Support_CreateDirectoryTree(const char* path)
{
    if (path == nullptr || *path == 0) {
        return false;
    }
    const size_t length = std::strlen(path);
    if (length > SUPPORT_PATH_MAX) {
        return false;
    }
    if (Support_DirectoryExists(path)) {
        return true;
    }
    char* parent = Filename_GetDirectory(path, false);
    const size_t parentLength = std::strlen(parent);
    // A parent that does not shrink (a drive root, "\\\\server") ends the climb instead of looping.
    const bool parentMade = parentLength == 0 || parentLength >= length || Support_CreateDirectoryTree(parent);
    MEMORY_FREE(parent);
    if (!parentMade) {
        return false;
    }
    // The second test accepts a folder that appeared in the meantime. It also covers a trailing
    // separator: for "a\b\" the parent step has already made "a\b", so creating it again fails
    // although the folder is there.
    if (Support_CreateDirectory(path) || Support_DirectoryExists(path)) {
        return true;
    }
    ErrorConsole->Output("Error creating directory %s (error code %u)\n", path, static_cast<unsigned>(GetLastError()));
    return false;
}

void File_CreateParentDirectories(const char* filePath)
{
    if (filePath == nullptr || std::strlen(filePath) > SUPPORT_PATH_MAX) {
        return;
    }
    std::string path = filePath;
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) {
        return;
    }
    path.resize(cut);
    // The result is dropped, so a caller learns of a failure only when it uses the file.
    Support_CreateDirectoryTree(path.c_str());
}

bool Support_DirectoryExists(const char* path)
{
    if (path == nullptr) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(WideText_FromUTF8(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a path that does not
    // exist would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Deletes depth first, with RemoveEntry calling back here for each subfolder. The first entry that
// cannot be removed ends the work with false; what was deleted before it stays deleted.
bool Support_RemoveDirectoryTree(const wchar_t* path)
{
    if (path == nullptr || *path == 0) {
        return false;
    }
    const std::wstring folder = path;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    // When the path itself is a link, only the link goes and its target's contents stay.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return RemoveLink(folder, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    }
    const std::wstring prefix = folder + L"\\";
    // Determined once for the folder, as every entry's own final path is compared with it.
    const std::string folderFinal = FinalPath(folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        // "." and ".." would lead back into this folder and up into its parent. The continue still
        // runs the loop condition, so the search moves on.
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
            continue;
        }
        if (!RemoveEntry(prefix + found.cFileName, found, folderFinal)) {
            FindClose(search);
            return false;
        }
    } while (FindNextFileW(search, &found));
    // Read before FindClose can change the error code. It tells a finished listing from one that
    // broke off, after which the folder must not count as emptied.
    const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return ended && RemoveDirectoryW(folder.c_str()) != 0;
}

void Support_RemoveDirectoryUTF8(const char* path)
{
    if (path != nullptr) {
        Support_RemoveDirectoryTree(WideText_FromUTF8(path).c_str());
    }
}

std::string Support_GetFinalPath(const char* path)
{
    return path != nullptr ? FinalPath(WideText_FromUTF8(path)) : std::string();
}

// Looks for links in two ways: by the attributes of each existing step below the base, then by
// comparing where the deepest step really lies with where it should. The base itself may be
// reached through a link. A path that does not start with the base, compared byte by byte, gives
// false.
bool Support_PassesLinkBelow(const char* pathText, const char* baseText)
{
    if (pathText == nullptr || baseText == nullptr || *baseText == 0 ||
        std::strncmp(pathText, baseText, std::strlen(baseText)) != 0) {
        return false;
    }
    const std::string path = pathText;
    const std::string base = baseText;
    std::string deepest;
    size_t at = base.size();
    while (at < path.size()) {
        size_t end = path.find_first_of("\\/", at);
        end = end == std::string::npos ? path.size() : end;
        // Skips empty steps, which come from doubled separators or from a base without a trailing
        // one. With base "C:\T\" and path "C:\T\a\b.txt" the steps are "C:\T\a" and
        // "C:\T\a\b.txt".
        if (end > at) {
            const std::string step = path.substr(0, end);
            const DWORD attributes = GetFileAttributesW(WideText_FromUTF8(step.c_str()).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                break;  // nothing further exists yet, so nothing further is a link
            }
            if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                return true;
            }
            deepest = step;
        }
        at = end + 1;
    }
    if (deepest.empty()) {
        return false;
    }
    const std::string baseFinal = Support_GetFinalPath(base.c_str());
    const std::string deepestFinal = Support_GetFinalPath(deepest.c_str());
    if (baseFinal.empty() || deepestFinal.empty()) {
        return false;
    }
    std::string below = deepest.substr(base.size());
    while (!below.empty() && IsSeparator(below.front())) {
        below.erase(0, 1);
    }
    // Built on the base's final path, so links above the base cancel out on both sides. Slashes
    // are turned because the system reports final paths with backslashes.
    std::string expected = baseFinal + "\\" + below;
    for (char& c : expected) {
        c = c == '/' ? '\\' : c;
    }
    return UTF8_CompareNoCase(deepestFinal.c_str(), expected.c_str()) != 0;
}

int32_t Support_RenameFile(const char* oldPath, const char* newPath)
{
    if (oldPath == nullptr || newPath == nullptr) {
        return -1;
    }
    // MOVEFILE_COPY_ALLOWED lets a file move to another volume. There is no replace flag, so an
    // existing target makes the call fail with -1.
    const BOOL moved = MoveFileExW(WideText_FromUTF8(oldPath).c_str(), WideText_FromUTF8(newPath).c_str(),
                                   MOVEFILE_COPY_ALLOWED);
    return moved ? 0 : -1;
}

char* Support_GetCurrentDirectory()
{
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    std::wstring wide(length, L'\0');
    // The first call counts the terminator and the second does not: "C:\Games" gives 9, then 8. A
    // failure leaves an empty text.
    wide.resize(length > 0 ? GetCurrentDirectoryW(length, wide.data()) : 0);
    const std::string text = WideText_ToUTF8(wide.c_str());
    return CopyText(text.c_str(), text.size());
}

char* File_GetName(const char* path)
{
    if (path == nullptr) {
        return CopyText("", 0);
    }
    // Without a separator the whole path is the name; a path that ends in one gives an empty name.
    const char* separator = UTF8_FindLastOf(path, '\\', '/');
    const char* name = separator != nullptr ? separator + 1 : path;
    return CopyText(name, std::strlen(name));
}

// The dot belongs to the result: "a.tar.gz" gives ".gz". The search takes two characters, so the
// dot is passed twice.
char* File_GetExtension(const char* path)
{
    const char* dot = path != nullptr ? UTF8_FindLastOf(path, '.', '.') : nullptr;
    return dot != nullptr ? CopyText(dot, std::strlen(dot)) : CopyText("", 0);
}

char* File_GetDrive(const char* path)
{
    if (path == nullptr) {
        return CopyText("", 0);
    }
    // "X:" or the "\\\\server\\share" of a UNC path.
    const size_t length = std::strlen(path);
    if (length >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) {
        return CopyText(path, 2);
    }
    if (length >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t end = 2;
        int components = 0;
        // Ends at the second separator after the leading pair: for "\\srv\share\x" that is
        // position 11, giving "\\srv\share". If the text ends sooner, all of it is taken.
        while (end < length && components < 2) {
            if (IsSeparator(path[end]) && ++components == 2) {
                break;
            }
            ++end;
        }
        return CopyText(path, end);
    }
    return CopyText("", 0);
}

void Support_CreateTempDirectory()
{
    std::string base;
    if (g_Folders.tempCreated || !TempPath(&base, "temporary")) {
        return;
    }
    const std::string name = GameFolderName(TEMP_NAME_BEFORE_GAME);
    // The time is only a starting number; a name already in use moves on to the next one.
    long long number = static_cast<long long>(std::time(nullptr));
    for (;;) {
        char folder[MAX_PATH * 4];
        snprintf(folder, sizeof folder, "%s%s.%lld\\", base.c_str(), name.c_str(), number);
        // Creating the folder is itself the test for a free name, so two runners started in the
        // same second cannot end up with the same folder.
        if (CreateDirectoryW(WideText_FromUTF8(folder).c_str(), nullptr)) {
            g_Folders.tempDirectory = folder;
            g_Folders.tempCreated = true;
            AllowEverywhere(g_Folders.tempDirectory);
            return;
        }
        const DWORD error = GetLastError();
        // Any other error would come back for every number, so retrying would never end.
        if (error != ERROR_ALREADY_EXISTS) {
            ErrorConsole->Output("Unable to create temporary directory %s (%u)\n", folder, static_cast<unsigned>(error));
            return;
        }
        ++number;
    }
}

const char* Support_GetTempDirectory()
{
    return g_Folders.tempCreated ? g_Folders.tempDirectory.c_str() : nullptr;
}

void Support_DeleteTempDirectory()
{
    if (!g_Folders.tempCreated) {
        return;
    }
    std::wstring folder = WideText_FromUTF8(g_Folders.tempDirectory.c_str());
    // Support_RemoveDirectoryTree adds its own separator, so the stored trailing one is taken off.
    while (!folder.empty() && folder.back() == L'\\') {
        folder.pop_back();
    }
    Support_RemoveDirectoryTree(folder.c_str());
    // Forgotten even if the removal failed, so a later Support_CreateTempDirectory starts with a
    // new folder.
    g_Folders.tempCreated = false;
    g_Folders.tempDirectory.clear();
}

const char* Support_GetCacheDirectory()
{
    if (g_Folders.cacheCreated) {
        return g_Folders.cacheDirectory.c_str();
    }
    const char* game = Win32_GetGameName();
    std::string base;
    // Nothing is remembered on failure, so a call made before the game's name is known can succeed
    // later.
    if (game == nullptr || *game == 0 || !TempPath(&base, "cache")) {
        return nullptr;
    }
    const std::string folder = base + GameFolderName(game) + "\\";
    // Unlike the temporary folder, the name carries no number, so later runs find the same folder
    // again and an existing one counts as success.
    if (!CreateDirectoryW(WideText_FromUTF8(folder.c_str()).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        ErrorConsole->Output("Unable to create cache directory %s (%u)\n", folder.c_str(),
                             static_cast<unsigned>(GetLastError()));
        return nullptr;
    }
    g_Folders.cacheDirectory = folder;
    g_Folders.cacheCreated = true;
    AllowEverywhere(folder);
    return g_Folders.cacheDirectory.c_str();
}

// Null returns to the system's path. The folder name is appended directly, so the path must end in
// a separator; folders already created are not affected.
void Support_SetTempPathForTest(const char* path)
{
    g_Folders.hasTempPathForTest = path != nullptr;
    g_Folders.tempPathForTest = path != nullptr ? path : "";
}

// Only forgets the folders; nothing is deleted from disk, and the hooks and the test path stay.
void Support_ResetFolders()
{
    g_Folders.tempDirectory.clear();
    g_Folders.tempCreated = false;
    g_Folders.cacheDirectory.clear();
    g_Folders.cacheCreated = false;
}

bool Support_IsGameChangePending()
{
    return g_Folders.gameChangePending;
}

void Support_SetGameChangeHooks(const GameChangeHooks& hooks)
{
    g_Folders.gameChange = hooks;
}

const GameChangeHooks& Support_GetGameChangeHooks()
{
    return g_Folders.gameChange;
}

// Looks at the counter, then waits up to one poll interval on the process, which serves as the
// pause between looks. Any change from startCount counts as a hand-over, so the caller must read
// startCount before the child can run.
GameChangeWait Support_WaitForHandOver(void* childProcess, uint32_t startCount, uint32_t timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        if (CallHook(g_Folders.gameChange.handOverCount) != startCount) {
            return GameChangeWait::HandedOver;
        }
        if (WaitForSingleObject(static_cast<HANDLE>(childProcess), HAND_OVER_POLL_MS) == WAIT_OBJECT_0) {
            // The child may have handed over just before it ended.
            return CallHook(g_Folders.gameChange.handOverCount) != startCount ? GameChangeWait::HandedOver
                                                                              : GameChangeWait::ChildEnded;
        }
        if (GetTickCount64() - start >= timeoutMs) {
            return GameChangeWait::TimedOut;
        }
    }
}

// Returns only when the change is refused or the new process cannot be started, and the game then
// runs on. Otherwise this process ends here, with code 0 after a hand-over and 1 without one.
void Support_GameChange(const char* launchParameters, const char* workingDirectory)
{
    const GameChangeHooks& hooks = g_Folders.gameChange;
    const std::string program = Win32_GetProgramPath();
    const std::string directory = ChildDirectory(workingDirectory);
    if (program.empty() || directory.empty()) {
        ErrorConsole->Output("game_change() refused: the program path or working directory is too long\n");
        return;
    }
    ErrorConsole->Output("Setting workingdir to %s\n", directory.c_str());
    g_Folders.gameChangePending = true;
    CallHook(hooks.publishWindowState);
    // Read before the child exists, so even a very quick hand-over shows as a change.
    const uint32_t startCount = CallHook(hooks.handOverCount);
    // The program's path goes both as the application name and quoted in the command line, so a path
    // with spaces cannot start some other program.
    std::wstring commandLine = WideText_FromUTF8(QuotedCommandLine(program, launchParameters).c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = CHILD_SHOW_STATE;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, hence the modifiable string. The child
    // starts suspended so that its thread id can be handed on before it runs.
    if (!CreateProcessW(WideText_FromUTF8(program.c_str()).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED, nullptr, WideText_FromUTF8(directory.c_str()).c_str(), &startup,
                        &process)) {
        ErrorConsole->Output("CreateProcess() failed with error code: 0x%x\n", static_cast<unsigned>(GetLastError()));
        // Undoes the publishing from above, after the message has read GetLastError, which a hook
        // could change.
        CallHook(hooks.clearPublishedBlock);
        g_Folders.gameChangePending = false;
        return;
    }
    CallHook(hooks.setChildThreadId, static_cast<uint32_t>(process.dwThreadId));
    CallHook(hooks.leaveFullscreen);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    // The child is already running by now, so it loads while this game shuts down.
    CallHook(hooks.shutdownGame);
    const GameChangeWait wait = Support_WaitForHandOver(process.hProcess, startCount, HAND_OVER_TIMEOUT_MS);
    CloseHandle(process.hProcess);
    if (wait != GameChangeWait::HandedOver) {
        ErrorConsole->Output(wait == GameChangeWait::ChildEnded ? "game_change(): the new runner ended before it took over\n"
                                                                : "game_change(): the new runner did not take over in time\n");
        fflush(nullptr);
        ExitProcess(1);
    }
    // ExitProcess bypasses the C library's normal exit, so buffered output is written out first.
    fflush(nullptr);
    ExitProcess(0);
}
