// The file_bin_ built-ins: binary files by id over whole-file handles, written back on close.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FileBinOpen);
BUILTIN_FUNCTION(F_FileBinRewrite);
BUILTIN_FUNCTION(F_FileBinClose);
BUILTIN_FUNCTION(F_FileBinPosition);
BUILTIN_FUNCTION(F_FileBinSize);
BUILTIN_FUNCTION(F_FileBinSeek);
BUILTIN_FUNCTION(F_FileBinReadByte);
BUILTIN_FUNCTION(F_FileBinWriteByte);
