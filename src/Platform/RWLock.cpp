// RWLock over a Win32 slim reader/writer lock.
#include "Platform/RWLock.h"

#include <windows.h>

// The methods cast the address of m_lock to SRWLOCK*, so a larger SRWLOCK would make these calls
// write past the member.
static_assert(sizeof(SRWLOCK) == sizeof(void*), "RWLock embeds an SRWLOCK in one word");

void RWLock::Init()
{
    InitializeSRWLock(reinterpret_cast<SRWLOCK*>(&m_lock));
}

void RWLock::LockExclusive()
{
    AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&m_lock));
}

void RWLock::UnlockExclusive()
{
    ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&m_lock));
}
