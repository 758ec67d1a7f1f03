// The error reports' switches and record.
#include "Files/Code/Error/ErrorState.h"

#include <atomic>
#include <cstring>

#include "Files/Code/CCode.h"
#include "Files/Code/Value/RefString.h"
#include "Platform/Mutex.h"

namespace {

// Read by crash and overflow handlers and by reports raised on any thread.
std::atomic<bool> g_headless{false};
std::atomic<bool> g_dialogsEnabled{true};
std::atomic<bool> g_allFatal{false};
std::atomic<bool> g_suppressed{false};
std::atomic<bool> g_suppressedErrorRaised{false};
std::atomic<bool> g_occurred{false};
std::atomic<bool> g_aborting{false};

// The last text is replaced by reports on any thread and read by the game.
Mutex& LastTextLock()
{
    // Built on the first call, so a report raised while other static objects are still being
    // constructed already finds a working lock.
    static Mutex lock("ErrorLastText");
    return lock;
}
// Holds one reference to its record, and is null until a text is stored and again after a reset.
// Read and replaced only under LastTextLock.
RefString* g_lastText = nullptr;

}  // namespace

void Error_SetHeadless(bool headless)
{
    g_headless.store(headless, std::memory_order_relaxed);
}

bool Error_IsHeadless()
{
    return g_headless.load(std::memory_order_relaxed);
}

void Error_SetDialogsEnabled(bool enabled)
{
    g_dialogsEnabled.store(enabled, std::memory_order_relaxed);
}

bool Error_AreDialogsEnabled()
{
    return g_dialogsEnabled.load(std::memory_order_relaxed);
}

void Error_SetAllFatal(bool allFatal)
{
    g_allFatal.store(allFatal, std::memory_order_relaxed);
}

bool Error_IsAllFatal()
{
    return g_allFatal.load(std::memory_order_relaxed);
}

void Error_SetSuppressed(bool suppressed)
{
    g_suppressed.store(suppressed, std::memory_order_relaxed);
}

bool Error_IsSuppressed()
{
    return g_suppressed.load(std::memory_order_relaxed);
}

void Error_NoteSuppressedError()
{
    // This flag stays set until Error_ClearSuppressedError or a run reset, apart from the
    // pending-error flag that the next line sets for the running code.
    g_suppressedErrorRaised.store(true, std::memory_order_relaxed);
    Code_SetPendingError(true);
}

bool Error_WasSuppressedErrorRaised()
{
    return g_suppressedErrorRaised.load(std::memory_order_relaxed);
}

void Error_ClearSuppressedError()
{
    g_suppressedErrorRaised.store(false, std::memory_order_relaxed);
}

bool Error_HasOccurred()
{
    return g_occurred.load(std::memory_order_relaxed);
}

void Error_SetOccurred(bool occurred)
{
    g_occurred.store(occurred, std::memory_order_relaxed);
}

bool Error_IsAborting()
{
    // Pairs with the release store in Error_SetAborting: a thread that reads true here also sees
    // what the aborting thread wrote before setting it.
    return g_aborting.load(std::memory_order_acquire);
}

void Error_SetAborting()
{
    g_aborting.store(true, std::memory_order_release);
}

void Error_GetLastText(RValue* out)
{
    MutexGuard guard(LastTextLock());
    if (g_lastText == nullptr) {
        RValue_SetStringConst(out, "");
        return;
    }
    // Done with the lock still held: once it is released, another thread's Error_SetLastText may
    // drop the reference that keeps this record alive.
    RValue_SetStringRecord(out, g_lastText);
}

void Error_SetLastText(const char* text)
{
    // The copy is made before the lock is taken, so other threads wait only for the pointer swap.
    // A null text becomes a record of length 0.
    RefString* record = RefString_Create(text, text != nullptr ? std::strlen(text) : 0);
    RefString* old = nullptr;
    {
        MutexGuard guard(LastTextLock());
        old = g_lastText;
        g_lastText = record;
        // Error_SetOccurred(false) can later clear this flag while the text stays readable.
        g_occurred.store(true, std::memory_order_relaxed);
    }
    if (old != nullptr) {
        // The reference is dropped outside the lock, so freeing the old record never holds up
        // another report.
        RefString::DecRef(old);
    }
}

void Error_ResetRunState()
{
    RefString* old = nullptr;
    {
        MutexGuard guard(LastTextLock());
        old = g_lastText;
        // Null makes Error_GetLastText answer with the empty string until the next report.
        g_lastText = nullptr;
    }
    if (old != nullptr) {
        RefString::DecRef(old);
    }
    g_occurred.store(false, std::memory_order_relaxed);
    g_aborting.store(false, std::memory_order_release);
    g_suppressed.store(false, std::memory_order_relaxed);
    g_suppressedErrorRaised.store(false, std::memory_order_relaxed);
}
