// MemoryManagerMutex: the process-wide lock under which string references are released.
#pragma once

// Makes the lock; start-up calls it once, the lock calls below make it on first use anyway.
void MemoryManagerMutex_Create();
void MemoryManagerMutex_Lock();
void MemoryManagerMutex_Unlock();

// Holds the memory-manager mutex for one scope.
class MemoryManagerMutexGuard {
public:
    MemoryManagerMutexGuard() { MemoryManagerMutex_Lock(); }
    ~MemoryManagerMutexGuard() { MemoryManagerMutex_Unlock(); }
    MemoryManagerMutexGuard(const MemoryManagerMutexGuard&) = delete;
    MemoryManagerMutexGuard& operator=(const MemoryManagerMutexGuard&) = delete;
};
