// RunHook_Call: calls an entry of the run loop's hook table when it is installed.
#pragma once

#include "Files/Run/RunHooks.h"

// Calls the entry with the arguments; a missing entry gives the answer type's zero value.
template <class Result, class... Params, class... Args>
Result RunHook_Call(Result (*RunHooks::*entry)(Params...), Args&&... args)
{
    Result (*function)(Params...) = Run_GetHooks().*entry;
    if (function == nullptr) {
        return Result();
    }
    return function(static_cast<Params>(args)...);
}
