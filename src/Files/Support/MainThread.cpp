// The main-thread marker, kept in a thread-local word.
#include "Files/Support/MainThread.h"

#include <cstdint>

#include "Platform/Console.h"

namespace {

// The marker value stored in the main thread's word; any other thread's word stays 0.
constexpr uint32_t kMainThreadMarker = 0x1337C0DE;

thread_local uint32_t t_MainThreadMarker = 0;

}  // namespace

void Runner_MarkMainThread()
{
    t_MainThreadMarker = kMainThreadMarker;
}

bool Runner_IsMainThread()
{
    return t_MainThreadMarker == kMainThreadMarker;
}

void Runner_CheckMainThread(const char* text)
{
    if (!Runner_IsMainThread()) {
        ErrorConsole->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text);
    }
}
