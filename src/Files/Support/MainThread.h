// The main-thread marker: which thread runs the game, and the check that code meant for it runs there.
#pragma once

#include <atomic>
#include <cstdint>

// Marks the calling thread as the main thread (start-up does this on the thread that runs the game).
void Runner_MarkMainThread();

// The marked thread's thread block, null before the mark. Other threads ask too (the collector's
// worker), so it is read atomically.
extern std::atomic<void*> g_MainThreadBlock;

// The calling thread's thread block, read through the segment register (no call, no lock): the
// check runs on every reference store the collector's write barrier sees, so it is inline.
inline void* Runner_CurrentThreadBlock()
{
    // Offset of the thread block's pointer to itself in the block the gs segment addresses (x64).
    constexpr uintptr_t kThreadBlockSelf = 0x30;
    void* block;
    asm("movq %%gs:(%1), %0" : "=r"(block) : "r"(kThreadBlockSelf));
    return block;
}

// True on the marked thread.
inline bool Runner_IsMainThread()
{
    void* marked = g_MainThreadBlock.load(std::memory_order_relaxed);
    return marked != nullptr && Runner_CurrentThreadBlock() == marked;
}

// Reports "THREAD SAFETY ERROR, this code can only be executed on the main thread:" with the text on
// the error console.
void Runner_ReportNotMainThread(const char* text);

// When not on the main thread, reports it (Runner_ReportNotMainThread); execution goes on.
inline void Runner_CheckMainThread(const char* text)
{
    if (!Runner_IsMainThread()) {
        Runner_ReportNotMainThread(text);
    }
}
