// The debug options that debug_event switches.
#include "Files/Debug/DebugOptions.h"

#include <atomic>

namespace {

struct DebugOptionsState {
    // Read by error reports on any thread.
    std::atomic<bool> breakOnError{false};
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
