// FileDialog: the system's open and save dialogs with the scripts' filter notation, returning the chosen path as UTF-8.
#pragma once

struct tagOFNW;

// Bytes of the chosen path: every UTF-16 unit of the 260-unit name field may take three UTF-8 bytes.
constexpr int FILE_DIALOG_NAME_BYTES = 260 * 3 + 1;

// The chosen path (valid until the next dialog), or null when the player cancelled or no one may be
// asked. Any argument may be null. The filter alternates descriptions and patterns with "|". The
// process's current directory is the same afterwards.
const char* Dialog_GetOpenFileName(const char* filter, const char* defaultName, const char* directory,
                                   const char* caption);
const char* Dialog_GetSaveFileName(const char* filter, const char* defaultName, const char* directory,
                                   const char* caption);

// Runs the filled dialog record: true when a file was chosen.
using FileDialogRunner = bool (*)(tagOFNW* record, bool save);
bool Dialog_RunFileDialog(tagOFNW* record, bool save);
// Installs a runner (null: the system's dialogs) and returns the one it replaces.
FileDialogRunner Dialog_SetFileDialogRunner(FileDialogRunner runner);
