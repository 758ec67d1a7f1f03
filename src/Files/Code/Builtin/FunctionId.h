// Function ids: the one number space that names built-ins, scripts and extension functions.
#pragma once

#include <cstdint>

// Built-ins take the ids 0 .. count - 1 in registration order; scripts and extension functions
// follow at fixed bases far above any built-in count.
constexpr int32_t FUNCTION_ID_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_ID_EXTENSION_BASE = 500000;

// A call of this id runs the script whose id is the call's first argument; it lies inside the
// script range, so call paths test for it before treating an id as a script id.
constexpr int32_t FUNCTION_ID_SCRIPT_FROM_ARGUMENT = 499999;

// True for 100000 <= id < 500000. Every test for "this id names a script" goes through here.
constexpr bool Function_IsScriptId(int32_t id)
{
    return id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE;
}

// True for 500000 and above: extension function id - 500000, counted from 0.
constexpr bool Function_IsExtensionId(int32_t id)
{
    return id >= FUNCTION_ID_EXTENSION_BASE;
}

// True for ids below the script range: candidates for a built-in registry index.
constexpr bool Function_IsBuiltinRange(int32_t id)
{
    return id >= 0 && id < FUNCTION_ID_SCRIPT_BASE;
}

constexpr int32_t Function_ScriptIdFromIndex(int32_t scriptIndex)
{
    return FUNCTION_ID_SCRIPT_BASE + scriptIndex;
}

constexpr int32_t Function_ScriptIndexFromId(int32_t id)
{
    return id - FUNCTION_ID_SCRIPT_BASE;
}

constexpr int32_t Function_ExtensionIdFromIndex(int32_t extensionIndex)
{
    return FUNCTION_ID_EXTENSION_BASE + extensionIndex;
}

constexpr int32_t Function_ExtensionIndexFromId(int32_t id)
{
    return id - FUNCTION_ID_EXTENSION_BASE;
}
