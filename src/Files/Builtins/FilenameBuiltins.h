// The filename_ built-ins: names, extensions, drives and folders taken from file names.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_FilenameName);
BUILTIN_FUNCTION(F_FilenameExt);
BUILTIN_FUNCTION(F_FilenameDrive);
BUILTIN_FUNCTION(F_FilenameDir);
BUILTIN_FUNCTION(F_FilenamePath);
BUILTIN_FUNCTION(F_FilenameChangeExt);
