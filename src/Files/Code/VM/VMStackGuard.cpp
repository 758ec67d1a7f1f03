// VMStackGuard: the vectored handler for native stack overflows inside the interpreter.
#include "Files/Code/VM/VMStackGuard.h"

#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

// Stack the system keeps for the thread after an overflow, for the exception dispatch and for
// starting the report's thread and waiting for it; the rest is margin for the system's dispatch.
constexpr ULONG kStackGuaranteeBytes = 64 * 1024;

// Written to standard output with its terminating zero (38 bytes).
constexpr char kOverflowText[] = "Stack Overflow detected!!! exiting...";
constexpr char kBoxCaption[] = "Stack overflow...";
// Room for the headless report line: its fixed text and a code name cut to fit.
constexpr int kReportLineBytes = 512;

// Guards not nested in another on the guarded thread: the handler acts while this is above 0.
std::atomic<int32_t> g_depth{0};
// Guards nested in another on the guarded thread: they change nothing for the handler, so they are
// counted apart, by that thread alone, without a locked operation.
int32_t g_nestedOnGuardedThread = 0;
std::atomic<DWORD> g_guardedThread{0};
std::atomic<bool> g_handlerInstalled{false};
thread_local bool t_stackGuaranteed = false;

void WriteStandardOutput(const char* bytes, DWORD length)
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (output != nullptr && output != INVALID_HANDLE_VALUE) {
        WriteFile(output, bytes, length, &written, nullptr);
    }
}

// The report runs on a thread of its own: the overflowed thread has only its reserve left (not
// even that on every system), while the debugger output raises an exception of its own and a
// message box needs far more stack than any reserve. It writes bytes directly, so it needs no lock
// the overflowed thread might hold.
DWORD WINAPI ReportOverflow(void* argument)
{
    const char* name = static_cast<const char*>(argument);
    WriteStandardOutput(kOverflowText, sizeof kOverflowText);
    OutputDebugStringA(kOverflowText);
    if (Error_IsHeadless()) {
        char line[kReportLineBytes];
        const int length = std::snprintf(line, sizeof line, "\nERROR!!! :: Stack overflow detected - %s\n", name);
        if (length > 0) {
            WriteStandardOutput(line, static_cast<DWORD>(length < kReportLineBytes ? length : kReportLineBytes - 1));
        }
    } else {
        MessageBoxA(nullptr, name, kBoxCaption, MB_OK);
    }
    return 0;
}

[[noreturn]] void ReportOverflowAndExit()
{
    const VMFrame* frame = g_VMCurrentFrame;
    const char* name = frame != nullptr && frame->Name() != nullptr ? frame->Name() : "<unknown>";
    // Text printed before the overflow goes out first. This thread may hold the stream's lock (the
    // overflow can strike inside a print), so the flush is done here and not by the report thread,
    // which would wait for that lock for ever.
    std::fflush(stdout);
    HANDLE thread = CreateThread(nullptr, 0, &ReportOverflow, const_cast<char*>(name), 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
    } else {
        WriteStandardOutput(kOverflowText, sizeof kOverflowText);
    }
    // Nothing on this thread can run any more: end the process without unwinding or exit handlers.
    TerminateProcess(GetCurrentProcess(), VM_STACK_OVERFLOW_EXIT_CODE);
    ExitProcess(VM_STACK_OVERFLOW_EXIT_CODE);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW ||
        g_depth.load(std::memory_order_acquire) <= 0 ||
        GetCurrentThreadId() != g_guardedThread.load(std::memory_order_acquire)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    ReportOverflowAndExit();
}

}  // namespace

VMStackGuard::VMStackGuard(bool nestedEntry)
{
    // An entry nested in a guarded one of this thread (a script run from a built-in): the reserve
    // and the handler are in place already, so only the depth changes.
    if (nestedEntry && g_depth.load(std::memory_order_acquire) > 0) {
        m_nested = true;
        ++g_nestedOnGuardedThread;
        return;
    }
    if (!t_stackGuaranteed) {
        ULONG guarantee = kStackGuaranteeBytes;
        SetThreadStackGuarantee(&guarantee);
        t_stackGuaranteed = true;
    }
    if (!g_handlerInstalled.exchange(true)) {
        AddVectoredExceptionHandler(1, &OnException);
    }
    if (g_depth.load(std::memory_order_acquire) == 0) {
        g_guardedThread.store(GetCurrentThreadId(), std::memory_order_release);
    }
    g_depth.fetch_add(1, std::memory_order_acq_rel);
}

VMStackGuard::~VMStackGuard()
{
    if (m_nested) {
        --g_nestedOnGuardedThread;
    } else {
        g_depth.fetch_sub(1, std::memory_order_acq_rel);
    }
}

int32_t VMStackGuard::Depth()
{
    return g_depth.load(std::memory_order_acquire) + g_nestedOnGuardedThread;
}
