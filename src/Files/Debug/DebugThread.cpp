// DebugThread: serving the debugger from a thread of its own during blocking dialogs.
#include "Files/Debug/DebugThread.h"

#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/Profiler.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/Console.h"

namespace {

constexpr int kMicrosecondsPerMillisecond = 1000;

// The running thread (null when none). Written by the main thread only.
DebugThread* g_thread = nullptr;
// The thread record on the debugger thread itself (null on every other thread).
thread_local DebugThread* t_self = nullptr;

}  // namespace

DebugThread::DebugThread() = default;

DebugThread::~DebugThread()
{
    SUPPORT_ASSERT(!m_thread.IsRunning());
}

bool DebugThread::Start()
{
    return m_thread.Start(&DebugThread::Body, this, "Debugger Thread", Thread::kPriorityNormal);
}

bool DebugThread::Stopping()
{
    MutexGuard hold(m_term);
    return m_stop;
}

void DebugThread::Stop()
{
    {
        MutexGuard hold(m_term);
        m_stop = true;
    }
    // The thread checks the flag under its own lock before it waits, and Signal takes that lock:
    // the wake-up cannot fall between the check and the wait.
    m_thread.Signal();
    m_thread.Join();
}

void DebugThread::Defer(DebugMainThreadAction action)
{
    MutexGuard hold(m_term);
    m_deferred.push_back(action);
}

std::vector<DebugMainThreadAction> DebugThread::TakeDeferred()
{
    MutexGuard hold(m_term);
    std::vector<DebugMainThreadAction> taken;
    taken.swap(m_deferred);
    return taken;
}

int DebugThread::Body(void* self)
{
    auto* thread = static_cast<DebugThread*>(self);
    t_self = thread;
    Debug_ServeOnce();
    for (;;) {
        thread->m_thread.Lock();
        if (!thread->Stopping()) {
            thread->m_thread.Wait(kServeIntervalMs * kMicrosecondsPerMillisecond);
        }
        thread->m_thread.Unlock();
        if (thread->Stopping()) {
            break;
        }
        Debug_ServeOnce();
    }
    t_self = nullptr;
    return 0;
}

void Debug_OnMainThread(DebugMainThreadAction action)
{
    if (t_self != nullptr) {
        t_self->Defer(action);
        return;
    }
    action();
}

void Debug_StartThread()
{
    g_Profiler.SetPaused(true);
    // Without a server there is nothing to serve.
    if (g_thread != nullptr || !Debug_HasServer()) {
        return;
    }
    auto* thread = new DebugThread();
    if (!thread->Start()) {
        ErrorConsole->Output("Debugger Thread could not start\n");
        delete thread;
        return;
    }
    g_thread = thread;
}

void Debug_StopThread()
{
    g_Profiler.SetPaused(false);
    DebugThread* thread = g_thread;
    if (thread == nullptr) {
        return;
    }
    thread->Stop();
    g_thread = nullptr;
    const std::vector<DebugMainThreadAction> deferred = thread->TakeDeferred();
    delete thread;
    for (DebugMainThreadAction action : deferred) {
        action();
    }
}

bool Debug_OnDebuggerThread()
{
    return t_self != nullptr;
}

bool Debug_IsThreadRunning()
{
    return g_thread != nullptr;
}
