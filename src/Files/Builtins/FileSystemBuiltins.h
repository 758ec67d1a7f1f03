// The file-system built-ins: files and folders in the save area and the bundle, file searches and CSV loading.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FileExists);
BUILTIN_FUNCTION(F_FileDelete);
BUILTIN_FUNCTION(F_FileRename);
BUILTIN_FUNCTION(F_FileCopy);
BUILTIN_FUNCTION(F_DirectoryExists);
BUILTIN_FUNCTION(F_DirectoryCreate);
BUILTIN_FUNCTION(F_DirectoryDestroy);
BUILTIN_FUNCTION(F_FileFindFirst);
BUILTIN_FUNCTION(F_FileFindNext);
BUILTIN_FUNCTION(F_FileFindClose);
BUILTIN_FUNCTION(F_FileAttributes);
BUILTIN_FUNCTION(F_LoadCsv);

// Ends the search of file_find_first (the family's registration, tests).
void FileSearch_End();
