// DsMutexGuard: locking "DsMutex".
#include "Files/DS/DsMutex.h"

#include "Platform/Mutex.h"

namespace {

// Locks one process-wide mutex for a guard's lifetime; a function-local static builds it on first
// use.
Mutex& DsMutex()
{
    static Mutex mutex("DsMutex");
    return mutex;
}

}  // namespace

DsMutexGuard::DsMutexGuard()
{
    DsMutex().Lock();
}

DsMutexGuard::~DsMutexGuard()
{
    DsMutex().Unlock();
}
