// DsMutexGuard: the scoped lock of the data structures' global "DsMutex".
#pragma once

// Holds "DsMutex" (created on first use) for one scope. The ds_map readers and writers take it:
// maps are also touched off the game thread (asynchronous events fill them).
class DsMutexGuard {
public:
    DsMutexGuard();
    ~DsMutexGuard();
    DsMutexGuard(const DsMutexGuard&) = delete;
    DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};
