// The name of the built-in function being called.
#include "Files/Code/Function/CurrentBuiltin.h"

namespace {

// Game-thread state: built-ins are called on the main thread only.
const char* g_CurrentBuiltinName = nullptr;

}  // namespace

const char* RFunction_GetName()
{
    return g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : "Unknown Function";
}

const char* RFunction_SetCurrentName(const char* name)
{
    const char* previous = g_CurrentBuiltinName;
    g_CurrentBuiltinName = name;
    return previous;
}
