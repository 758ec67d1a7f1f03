// The error reports' switches.
#include "Files/Code/Error/ErrorState.h"

#include <atomic>

namespace {

// Read by crash and overflow handlers on whatever thread fails.
std::atomic<bool> g_headless{false};

}  // namespace

void Error_SetHeadless(bool headless)
{
    g_headless.store(headless, std::memory_order_relaxed);
}

bool Error_IsHeadless()
{
    return g_headless.load(std::memory_order_relaxed);
}
