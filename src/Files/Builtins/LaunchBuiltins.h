// The built-ins that read what the program was started with: command-line parameters and environment variables.
#pragma once

#include "Files/Code/Script.h"

BUILTIN_FUNCTION(F_ParameterCount);
BUILTIN_FUNCTION(F_ParameterString);
BUILTIN_FUNCTION(F_EnvironmentGetVariable);
