// DebugShellHooks: the installed table of the window and input services the debugger link uses.
#include "Files/Debug/DebugShellHooks.h"

namespace {

DebugShellHooks g_hooks{};

}  // namespace

const DebugShellHooks& Debug_GetShellHooks()
{
    return g_hooks;
}

DebugShellHooks Debug_SetShellHooks(const DebugShellHooks& hooks)
{
    const DebugShellHooks previous = g_hooks;
    g_hooks = hooks;
    return previous;
}
