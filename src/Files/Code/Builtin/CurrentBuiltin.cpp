// The record of the built-in function being called.
#include "Files/Code/Builtin/CurrentBuiltin.h"

#include "Files/Code/Builtin/FunctionRegistry.h"

namespace {

// Game-thread state: built-ins are called on the main thread only.
const FunctionRecord* g_CurrentBuiltin = nullptr;

}  // namespace

const char* RFunction_GetName()
{
    if (g_CurrentBuiltin == nullptr || g_CurrentBuiltin->name == nullptr) {
        return "Unknown Function";
    }
    return g_CurrentBuiltin->name;
}

const FunctionRecord* RFunction_GetCurrent()
{
    return g_CurrentBuiltin;
}

const FunctionRecord* RFunction_SetCurrent(const FunctionRecord* record)
{
    const FunctionRecord* previous = g_CurrentBuiltin;
    g_CurrentBuiltin = record;
    return previous;
}
