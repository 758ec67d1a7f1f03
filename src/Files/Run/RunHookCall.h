// RunHook_Call: calls an entry of the run loop's hook table, or of another service table, when it is installed.
#pragma once

#include "Files/Run/RunHooks.h"

// Calls the table's entry with the arguments; a missing entry gives the answer type's zero value.
template <class Table, class Result, class... Params, class... Args>
Result HookTable_Call(const Table& table, Result (*Table::*entry)(Params...), Args&&... args)
{
    Result (*function)(Params...) = table.*entry;
    if (function == nullptr) {
        return Result();
    }
    return function(static_cast<Params>(args)...);
}

// The same on the run loop's hook table.
template <class Result, class... Params, class... Args>
Result RunHook_Call(Result (*RunHooks::*entry)(Params...), Args&&... args)
{
    return HookTable_Call(Run_GetHooks(), entry, static_cast<Args&&>(args)...);
}
