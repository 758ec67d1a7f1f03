// The run loop's table of subsystem services.
#include "Files/Run/RunHooks.h"

namespace {

RunHooks g_hooks{};

}  // namespace

const RunHooks& Run_GetHooks()
{
    return g_hooks;
}

void Run_SetHooks(const RunHooks& hooks)
{
    g_hooks = hooks;
}
