// The script execution built-ins: calling scripts and built-ins by id or method value, and naming them.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_ScriptExists);
BUILTIN_FUNCTION(F_ScriptGetName);
BUILTIN_FUNCTION(F_ScriptExecute);
BUILTIN_FUNCTION(F_ScriptExecuteExt);
