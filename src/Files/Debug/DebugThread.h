// DebugThread: the "Debugger Thread" that serves the debugger while a blocking dialog holds the main thread, and the game's work it leaves to the main thread.
#pragma once

#include "Platform/Mutex.h"
#include "Platform/Thread.h"

#include <vector>

// Work that changes the game (the registry, the interpreter and the collector are the main
// thread's): done at once on the main thread, or, asked for on the debugger thread, in order when
// the thread has stopped and the dialog returns.
using DebugMainThreadAction = void (*)();
void Debug_OnMainThread(DebugMainThreadAction action);

class DebugThread {
public:
    // Serves the server once at its start, then every kServeIntervalMs until stopped.
    static constexpr int kServeIntervalMs = 16;

    DebugThread();
    ~DebugThread();
    DebugThread(const DebugThread&) = delete;
    DebugThread& operator=(const DebugThread&) = delete;

    // False when the thread could not start.
    bool Start();
    // Wakes the thread, tells it to stop under "TermMutex" and joins it.
    void Stop();

    // Keeps work for the main thread (called on this thread only).
    void Defer(DebugMainThreadAction action);
    // The work kept, in the order asked for (after Stop).
    std::vector<DebugMainThreadAction> TakeDeferred();

private:
    static int Body(void* self);
    bool Stopping();

    Thread m_thread;
    Mutex m_term{"TermMutex"};
    bool m_stop = false;
    std::vector<DebugMainThreadAction> m_deferred;
};
