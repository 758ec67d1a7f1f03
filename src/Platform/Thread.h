// Thread: a worker thread with its own lock, a single-waiter condition variable and a fixed priority scale.
#pragma once

#include <atomic>

class Thread {
public:
    using Function = int (*)(void* argument);

    // Priorities accepted by Start; any other value leaves the system default.
    enum Priority { kPriorityLow = 0, kPriorityNormal = 1, kPriorityCritical = 2 };

    // Results of Wait.
    enum WaitResult { kWaitWoken = 0, kWaitTimedOut = 1, kWaitFailed = -1 };

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the function on a new thread; false (with the Win32 error kept) when it could not start.
    bool Start(Function function, void* argument, const char* name, int priority);

    // When set before Start, the function receives this Thread instead of the argument.
    void SetPassSelf(bool passSelf) { m_passSelf = passSelf; }

    void Lock();
    void Unlock();

    // Sleeps until Signal or the timeout (microseconds, negative for none). Every hold the caller
    // has on this thread's lock is released for the wait and taken again before returning.
    int Wait(int timeoutMicroseconds);

    // Wakes a waiter; a signal with nobody waiting is lost.
    void Signal();

    void Join();

    // Lets go of the thread's handle so this record can start another thread; the caller joins the
    // old one with JoinHandle outside its locks. Null when there is no thread.
    void* DetachHandle();
    // Waits for a detached thread to end and closes its handle; nothing for null.
    static void JoinHandle(void* handle);
    static void Sleep(int milliseconds);
    static int GetProcessorCount();

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    int GetError() const { return m_error; }
    void* GetArgument() const { return m_argument; }
    void* GetHandle() const { return m_handle; }

private:
    struct SyncBlock;
    static unsigned long __stdcall Trampoline(void* self);

    void* m_handle = nullptr;
    int m_error = 0;
    std::atomic<bool> m_running{false};
    bool m_passSelf = false;
    void* m_argument = nullptr;
    Function m_function = nullptr;
    std::atomic<int> m_waiting{0};
    SyncBlock* m_sync = nullptr;
};
