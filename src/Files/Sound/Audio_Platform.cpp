// The platform callbacks the audio library runs on, its invariant checks, and the queue of texts it logs from its own threads.
#include "Files/Sound/Audio_Platform.h"

#include "Files/Code/Script.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/MainThread.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// A library thread: the engine thread, its stop flag and the lock the flag is read under.
struct AudioPlatformThread {
    Thread thread;
    // The stop flag is written in PlatformThreadJoin and read in PlatformThreadShouldStop, which
    // run on different threads, so both take this lock.
    Mutex termMutex{"TermMutex"};
    bool stop = false;
};

struct AudioThreadStart {
    void (*function)(void*);
    void* argument;
};

// Texts logged off the main thread; script warnings may only be raised on it.
struct PendingLog {
    // Held for each append and for the swap in Audio_FlushPlatformLog, but not while texts are
    // printed.
    std::mutex lock;
    std::vector<std::pair<int32_t, std::string>> lines;
};

PendingLog& Pending()
{
    // Built on the first call; C++ makes that initialisation safe even when two threads log at
    // once.
    static PendingLog pending;
    return pending;
}

void PrintLog(int32_t level, const char* text)
{
    if (level == KVAL_LOG_ERROR || level == KVAL_LOG_WARNING) {
        VM_Warning("%s", text);
    } else {
        ErrorConsole->Output("%s", text);
    }
}

void* PlatformAlloc(size_t size)
{
    return MemoryManager::Alloc(size, __FILE__, __LINE__, true);
}

// The memory manager's aligned blocks are not cleared; the library expects zeroed memory.
void* PlatformAllocAligned(size_t alignment, size_t size)
{
    // The library passes alignment first, the memory manager takes size first, so the two swap
    // places here.
    void* block = MemoryManager::AllocAligned(size, int(alignment), __FILE__, __LINE__);
    if (block) {
        std::memset(block, 0, size);
    }
    return block;
}

void PlatformFree(void* block)
{
    MemoryManager::Free(block);
}

void* PlatformMutexCreate()
{
    // Out of memory gives null instead of an exception; otherwise the library owns the lock until
    // PlatformMutexDestroy.
    return new (std::nothrow) Mutex("");
}

void PlatformMutexDestroy(void* mutex)
{
    delete static_cast<Mutex*>(mutex);
}

void PlatformMutexLock(void* mutex)
{
    static_cast<Mutex*>(mutex)->Lock();
}

void PlatformMutexUnlock(void* mutex)
{
    static_cast<Mutex*>(mutex)->Unlock();
}

int PlatformThreadEntry(void* block)
{
    // Copied out so the block can be freed before the function runs, which may last as long as the
    // thread does.
    const AudioThreadStart start = *static_cast<AudioThreadStart*>(block);
    MemoryManager::Free(block);
    start.function(start.argument);
    return 0;
}

void PlatformThreadCreate(void** out, void (*function)(void*), void* argument)
{
    SUPPORT_ASSERT(out);
    // On the heap because the new thread may read it after this call has returned;
    // PlatformThreadEntry frees it.
    auto* start = static_cast<AudioThreadStart*>(PlatformAlloc(sizeof(AudioThreadStart)));
    auto* thread = new AudioPlatformThread();
    *out = thread;
    if (!start) {
        return;
    }
    *start = {function, argument};
    // The handle is already in *out here, so a function that polls its stop flag at once can find
    // it. When the start fails, PlatformThreadEntry never runs and the record must be freed here.
    if (!thread->thread.Start(PlatformThreadEntry, start, "", Thread::kPriorityNormal)) {
        MemoryManager::Free(start);
    }
}

void PlatformThreadJoin(void* handle)
{
    auto* thread = static_cast<AudioPlatformThread*>(handle);
    if (!thread) {
        return;
    }
    thread->thread.Signal();
    {
        // The inner scope releases the lock before Join. Held any longer, it would block a thread
        // inside PlatformThreadShouldStop, and Join would wait for it forever.
        MutexGuard hold(thread->termMutex);
        thread->stop = true;
    }
    thread->thread.Join();
    // Only after Join, since the running thread may read the flag and its lock until its function
    // returns.
    delete thread;
}

void PlatformThreadSleep(int32_t milliseconds)
{
    Thread::Sleep(milliseconds);
}

bool PlatformThreadShouldStop(void* handle)
{
    auto* thread = static_cast<AudioPlatformThread*>(handle);
    if (!thread) {
        return false;
    }
    MutexGuard hold(thread->termMutex);
    return thread->stop;
}

}  // namespace

const KVALAllocatorFunctions& Audio_PlatformAllocatorFunctions()
{
    static const KVALAllocatorFunctions table = {PlatformAlloc, PlatformAllocAligned, PlatformFree};
    return table;
}

const KVALLoggingFunctions& Audio_PlatformLoggingFunctions()
{
    static const KVALLoggingFunctions table = {Audio_PlatformLog};
    return table;
}

const KVALMutexFunctions& Audio_PlatformMutexFunctions()
{
    static const KVALMutexFunctions table = {PlatformMutexCreate, PlatformMutexDestroy, PlatformMutexLock,
                                             PlatformMutexUnlock};
    return table;
}

const KVALThreadFunctions& Audio_PlatformThreadFunctions()
{
    static const KVALThreadFunctions table = {PlatformThreadCreate, PlatformThreadJoin, PlatformThreadSleep,
                                              PlatformThreadShouldStop};
    return table;
}

void Audio_InstallPlatformAsserts()
{
    // Static, so the pointer given to the library stays valid after this function returns.
    static const KVALAssertFunctions table = {Support_AssertionsActive, Support_AssertionFailed};
    KVAL_SetAssertFunctions(&table);
}

int Audio_PlatformLog(int32_t level, const char* text)
{
    if (!text) {
        return 0;
    }
    if (!Runner_IsMainThread()) {
        PendingLog& pending = Pending();
        std::lock_guard<std::mutex> hold(pending.lock);
        // The pair copies the text into a std::string, so the caller's buffer need not outlive the
        // call.
        pending.lines.emplace_back(level, text);
        return 0;
    }
    PrintLog(level, text);
    return 0;
}

void Audio_FlushPlatformLog()
{
    std::vector<std::pair<int32_t, std::string>> lines;
    {
        PendingLog& pending = Pending();
        std::lock_guard<std::mutex> hold(pending.lock);
        // Taking the whole list leaves the shared one empty and keeps the lock short: library
        // threads can log during the printing, and their new texts wait for the next flush.
        lines.swap(pending.lines);
    }
    // Queued texts keep their order among themselves, but one logged directly on the main thread
    // may have been printed before older queued ones.
    for (const auto& [level, text] : lines) {
        PrintLog(level, text.c_str());
    }
}
