// Platform file support: folder trees, renames, name splitters, the temporary and cache folders, and game_change.
#pragma once

#include <cstdint>
#include <string>

// Longest UTF-8 path (bytes, terminator excluded) the folder operations accept.
constexpr uint32_t SUPPORT_PATH_MAX = 2047;

bool Support_CreateDirectory(const char* path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool Support_CreateDirectoryTree(const char* path);
// Creates the folder tree of a file path (up to its last separator); nothing without a separator.
void File_CreateParentDirectories(const char* filePath);
bool Support_DirectoryExists(const char* path);
// Deletes a folder with everything in it; read-only files are made writable first, links are removed
// as links (their targets are never entered).
bool Support_RemoveDirectoryTree(const wchar_t* path);
void Support_RemoveDirectoryUTF8(const char* path);
// The path the system finally reaches for an existing path, links followed (no "\\\\?\\" prefix); empty
// when it cannot be opened.
std::string Support_GetFinalPath(const char* path);
// True when a folder or file below base on the way to path is a link or junction (detected by its
// attributes, or because the system reaches it elsewhere): such a path could lead outside base.
bool Support_PassesLinkBelow(const char* path, const char* base);
// Moves a file, across volumes too, never over an existing file: 0 on success, -1 on failure.
int32_t Support_RenameFile(const char* oldPath, const char* newPath);

// New texts from the memory manager (free with MEMORY_FREE).
char* Support_GetCurrentDirectory();
char* File_GetName(const char* path);
char* File_GetExtension(const char* path);
char* File_GetDrive(const char* path);

// The run's temporary folder ("<temp><game>.<seconds>\\"), made at start-up and deleted at shutdown.
void Support_CreateTempDirectory();
const char* Support_GetTempDirectory();
void Support_DeleteTempDirectory();
// The cache folder ("<temp><game>\\"), made on first use; null while the game's name is empty.
const char* Support_GetCacheDirectory();
// Tests: the folder used in place of the system's temporary path (null: the system's), and a reset
// that forgets both folders without deleting them.
void Support_SetTempPathForTest(const char* path);
void Support_ResetFolders();

// The steps of game_change that belong to the window, the renderer and the game; installed by the shell.
struct GameChangeHooks {
    // Writes the window state into the shared runner block and publishes its handle for the child.
    void (*publishWindowState)();
    void (*clearPublishedBlock)();
    void (*setChildThreadId)(uint32_t threadId);
    uint32_t (*handOverCount)();
    // Leaves exclusive full screen before the window is handed over (nothing otherwise).
    void (*leaveFullscreen)();
    // Audio, graphics objects, buffers, the global scope, data structures and the collector.
    void (*shutdownGame)();
};
void Support_SetGameChangeHooks(const GameChangeHooks& hooks);
const GameChangeHooks& Support_GetGameChangeHooks();

// How the wait for the new runner ended.
enum class GameChangeWait { HandedOver, ChildEnded, TimedOut };
// Polls the hand-over counter until it differs from startCount, the child process ends or timeoutMs pass.
GameChangeWait Support_WaitForHandOver(void* childProcess, uint32_t startCount, uint32_t timeoutMs);

// Starts this program again with the launch parameters in the current directory followed directly by
// workingDirectory, hands it the window and ends this process: exit code 0 once the new runner took
// over, 1 when it ended first or never took over. Returns only when the new process cannot be started.
void Support_GameChange(const char* launchParameters, const char* workingDirectory);
// True while a game change hands the game over (from the window state's publication on; a new
// process that cannot be started ends it): a frame run meanwhile stops the game.
bool Support_IsGameChangePending();
