// Mutex over a Win32 critical section kept in a block of the C runtime heap.
#include "Platform/Mutex.h"

#include <windows.h>

#include <cstdlib>

namespace {

// Spin 0x400 times before sleeping: the holds are short enough that spinning usually wins.
// The high bit makes Windows allocate the wake-up event at once instead of on first contention.
constexpr DWORD kMutexSpinCount = 0x80000400;

}  // namespace

Mutex::Mutex(const char* name)
{
    Init(name);
}

void Mutex::Init(const char* /*name*/)
{
    // The block comes from the C runtime so a mutex can exist before and inside the memory manager.
    m_section = static_cast<CRITICAL_SECTION*>(std::malloc(sizeof(CRITICAL_SECTION)));
    InitializeCriticalSectionAndSpinCount(m_section, kMutexSpinCount);
}

Mutex::~Mutex()
{
    if (m_section != nullptr) {
        DeleteCriticalSection(m_section);
        std::free(m_section);
        m_section = nullptr;
    }
}

bool Mutex::Lock()
{
    EnterCriticalSection(m_section);
    return true;
}

void Mutex::Unlock()
{
    LeaveCriticalSection(m_section);
}
