// The main-thread marker: the thread block of the thread that runs the game.
#include "Files/Support/MainThread.h"

#include <atomic>
#include <cstdint>

#include "Platform/Console.h"

namespace {

// The marked thread's thread block, read through the segment register (no call, no lock): the
// check runs on every reference store the collector's write barrier sees. Null before the mark.
// Other threads ask too (the collector's worker), so it is read atomically.
std::atomic<void*> g_MainThreadBlock{nullptr};

// Offset of the thread block's pointer to itself in the block the gs segment addresses (x64).
constexpr uintptr_t kThreadBlockSelf = 0x30;

void* CurrentThreadBlock()
{
    void* block;
    asm("movq %%gs:(%1), %0" : "=r"(block) : "r"(kThreadBlockSelf));
    return block;
}

}  // namespace

void Runner_MarkMainThread()
{
    g_MainThreadBlock.store(CurrentThreadBlock(), std::memory_order_relaxed);
}

bool Runner_IsMainThread()
{
    void* marked = g_MainThreadBlock.load(std::memory_order_relaxed);
    return marked != nullptr && CurrentThreadBlock() == marked;
}

void Runner_CheckMainThread(const char* text)
{
    if (!Runner_IsMainThread()) {
        ErrorConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text);
    }
}
