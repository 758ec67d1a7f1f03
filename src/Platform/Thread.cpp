// Thread over Win32 threads, a critical section and a condition variable.
#include "Platform/Thread.h"

#include <windows.h>

struct Thread::SyncBlock {
    CRITICAL_SECTION section;
    CONDITION_VARIABLE condition;
    std::atomic<int> depth{0};  // holds of the current owner of the section
};

namespace {

// Win32 priority for each value of the engine's priority scale.
constexpr int kWin32Priority[] = {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
                                  THREAD_PRIORITY_TIME_CRITICAL};
constexpr int kMicrosecondsPerMillisecond = 1000;

}  // namespace

// The sync block exists from construction, so a thread function may wait or signal at once.
Thread::Thread() : m_sync(new SyncBlock)
{
    InitializeCriticalSection(&m_sync->section);
    InitializeConditionVariable(&m_sync->condition);
}

Thread::~Thread()
{
    if (m_handle != nullptr) {
        CloseHandle(m_handle);
    }
    DeleteCriticalSection(&m_sync->section);
    delete m_sync;
}

unsigned long __stdcall Thread::Trampoline(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    int code = thread->m_function(thread->m_passSelf ? thread : thread->m_argument);
    thread->m_running.store(false, std::memory_order_release);
    return static_cast<unsigned long>(code);
}

bool Thread::Start(Function function, void* argument, const char* /*name*/, int priority)
{
    m_function = function;
    m_argument = argument;
    m_running.store(true, std::memory_order_release);
    m_handle = CreateThread(nullptr, 0, &Thread::Trampoline, this, 0, nullptr);
    if (m_handle == nullptr) {
        m_error = static_cast<int>(GetLastError());
        m_running.store(false, std::memory_order_release);
        return false;
    }
    if (priority >= kPriorityLow && priority <= kPriorityCritical) {
        SetThreadPriority(m_handle, kWin32Priority[priority]);
    }
    return true;
}

void Thread::Lock()
{
    EnterCriticalSection(&m_sync->section);
    m_sync->depth.fetch_add(1);
}

void Thread::Unlock()
{
    m_sync->depth.fetch_sub(1);
    LeaveCriticalSection(&m_sync->section);
}

int Thread::Wait(int timeoutMicroseconds)
{
    Lock();
    // The condition variable releases the section only once, so outer holds are let go first and
    // taken again afterwards: the caller ends up holding exactly what it held before.
    int released = 0;
    while (m_sync->depth.load() > 1) {
        Unlock();
        ++released;
    }
    m_waiting.store(1);
    DWORD limit = timeoutMicroseconds < 0 ? INFINITE
                                          : static_cast<DWORD>(timeoutMicroseconds / kMicrosecondsPerMillisecond);
    BOOL woken = SleepConditionVariableCS(&m_sync->condition, &m_sync->section, limit);
    DWORD error = woken ? ERROR_SUCCESS : GetLastError();
    m_waiting.store(0);
    for (int i = 0; i < released; ++i) {
        Lock();
    }
    Unlock();
    if (woken) {
        return kWaitWoken;
    }
    return error == ERROR_TIMEOUT ? kWaitTimedOut : kWaitFailed;
}

void Thread::Signal()
{
    Lock();
    if (m_waiting.load() != 0) {
        WakeConditionVariable(&m_sync->condition);
        m_waiting.store(0);
    }
    Unlock();
}

void Thread::Join()
{
    if (m_handle != nullptr) {
        WaitForSingleObject(m_handle, INFINITE);
    }
}

void* Thread::DetachHandle()
{
    void* handle = m_handle;
    m_handle = nullptr;
    return handle;
}

void Thread::JoinHandle(void* handle)
{
    if (handle != nullptr) {
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
}

void Thread::Sleep(int milliseconds)
{
    ::Sleep(static_cast<DWORD>(milliseconds));
}

int Thread::GetProcessorCount()
{
    SYSTEM_INFO info;
    GetNativeSystemInfo(&info);
    return static_cast<int>(info.dwNumberOfProcessors);
}
