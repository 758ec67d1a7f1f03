// The process exit code.
#include "Files/Support/ExitCode.h"

#include <atomic>

namespace {

// Keeps one process-wide exit code in a relaxed atomic: any thread may set or read it without a
// lock.
std::atomic<int> g_exitCode{0};

}  // namespace

void GameEnd_SetExitCode(int code)
{
    g_exitCode.store(code, std::memory_order_relaxed);
}

int GameEnd_GetExitCode()
{
    return g_exitCode.load(std::memory_order_relaxed);
}
