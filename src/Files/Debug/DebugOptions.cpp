// The debug options that debug_event switches.
#include "Files/Debug/DebugOptions.h"

#include <atomic>

namespace {

// Read by error reports and the window procedure on any thread.
struct DebugOptionsState {
    std::atomic<bool> breakOnError{false};
    std::atomic<bool> activationLogging{false};
};

DebugOptionsState g_Options;

}  // namespace

bool Debug_BreakOnError()
{
    return g_Options.breakOnError.load(std::memory_order_relaxed);
}

void Debug_SetBreakOnError(bool on)
{
    g_Options.breakOnError.store(on, std::memory_order_relaxed);
}

bool Debug_ActivationLogging()
{
    return g_Options.activationLogging.load(std::memory_order_relaxed);
}

void Debug_SetActivationLogging(bool on)
{
    g_Options.activationLogging.store(on, std::memory_order_relaxed);
}
