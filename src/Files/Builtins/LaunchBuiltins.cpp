// parameter_count, parameter_string and environment_get_variable over the kept command line and the process environment.
#include "Files/Builtins/LaunchBuiltins.h"

#include "Files/Runner/CommandLine.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

// Gives scripts the command-line parameters and environment variables the program was started
// with, turning a null answer from the lookups into an empty string.
BUILTIN_FUNCTION(F_ParameterCount)
{
    Script_ReturnReal(result, CommandLine_GetParameterCount());
}

BUILTIN_FUNCTION(F_ParameterString)
{
    BuiltinArguments<1> a(argc, args);
    const char* parameter = CommandLine_GetParameter(KVGetInt32(a.v, 0));
    Script_ReturnString(result, parameter != nullptr ? parameter : "");
}

BUILTIN_FUNCTION(F_EnvironmentGetVariable)
{
    BuiltinArguments<1> a(argc, args);
    char* value = Support_GetEnv(KVGetString(a.v, 0));
    Script_ReturnString(result, value != nullptr ? value : "");
    // The buffer belongs to this function and is freed after result has been set from it; a null
    // value skips the free.
    if (value != nullptr) {
        MEMORY_FREE(value);
    }
}
