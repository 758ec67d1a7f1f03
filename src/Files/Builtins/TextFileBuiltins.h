// The file_text_ built-ins: text files by id, read and written line by line over whole-file handles.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FileTextOpenRead);
BUILTIN_FUNCTION(F_FileTextOpenWrite);
BUILTIN_FUNCTION(F_FileTextOpenAppend);
BUILTIN_FUNCTION(F_FileTextOpenFromString);
BUILTIN_FUNCTION(F_FileTextClose);
BUILTIN_FUNCTION(F_FileTextReadString);
BUILTIN_FUNCTION(F_FileTextReadReal);
BUILTIN_FUNCTION(F_FileTextReadln);
BUILTIN_FUNCTION(F_FileTextEof);
BUILTIN_FUNCTION(F_FileTextEoln);
BUILTIN_FUNCTION(F_FileTextWriteString);
BUILTIN_FUNCTION(F_FileTextWriteReal);
BUILTIN_FUNCTION(F_FileTextWriteln);
