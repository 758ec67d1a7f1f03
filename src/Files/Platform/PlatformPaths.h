// Where the program, the game and the save area are, and the display's refresh rate.
#pragma once

#include <string>

// The program's own path (UTF-8), read whole however long it is; computed once.
const char* Win32_GetProgramPath();

// The game file's folder with a trailing backslash ("\" alone when the path has no separator);
// computed once per game file path.
const char* Win32_GetGameDirectory();

// The save area's folder with a trailing backslash: the game name as one folder under the local
// (or, for games that ask for it, the roaming) application-data folder. Empty while the game name
// is empty or no base folder can be found. Cached until the game name changes.
const char* Win32_GetSavePrePend();

// The refresh rate of the current display mode; 0 when it cannot be read.
float Win32_GetDisplayFrequency();

// The game file of the run (UTF-8, null when none): set by start-up once the file is known. Forgets
// the cached game directory.
void Win32_SetGameFilePath(const char* path);
const char* Win32_GetGameFilePath();

// The game name of the data file's header and whether its save area lies under the roaming folder.
// Forgets the cached save prefix.
void Win32_SetGameName(const char* name, bool roamingSaveArea);
const char* Win32_GetGameName();

// The game name with every character that could leave or split one folder name replaced (separators,
// ':', control characters) and the names "." and ".." replaced whole.
void Win32_MakeFolderName(const char* name, char* out, unsigned outSize);

// Before a restart: the save prefix and the game name are computed anew by the next run.
void Win32_ResetSavePrePend();

// The module path read with a first buffer of that many characters, grown until the path fits.
std::string PlatformPaths_ReadModulePath(unsigned firstRead);

// Forgets everything (tests).
void PlatformPaths_Reset();
