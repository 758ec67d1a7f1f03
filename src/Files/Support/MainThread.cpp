// The main-thread marker: the thread block of the thread that runs the game.
#include "Files/Support/MainThread.h"

#include <atomic>
#include <cstdint>

#include "Platform/Console.h"

std::atomic<void*> g_MainThreadBlock{nullptr};

void Runner_MarkMainThread()
{
    g_MainThreadBlock.store(Runner_CurrentThreadBlock(), std::memory_order_relaxed);
}

void Runner_ReportNotMainThread(const char* text)
{
    ErrorConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text);
}
