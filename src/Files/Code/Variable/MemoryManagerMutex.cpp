// The memory-manager mutex, made once on first use from any thread.
#include "Files/Code/Variable/MemoryManagerMutex.h"

#include "Platform/Mutex.h"

namespace {

Mutex& TheMutex()
{
    // A function-local static: its construction is thread-safe, so first use may come from any thread.
    static Mutex mutex("MemoryManagerMutex");
    return mutex;
}

}  // namespace

void MemoryManagerMutex_Create()
{
    TheMutex();
}

void MemoryManagerMutex_Lock()
{
    TheMutex().Lock();
}

void MemoryManagerMutex_Unlock()
{
    TheMutex().Unlock();
}
