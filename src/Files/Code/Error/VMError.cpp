// Run-time errors and warnings: formatting, suppression and the route to the error report.
#include "Files/Code/Error/VMError.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Files/Code/Error/ErrorReport.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/VM/StackTrace.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kUnknownScript = "<unknown>";

std::atomic<VMMessageHandler> g_Hook{nullptr};
std::atomic<bool> g_WarningsAsErrors{false};

// Allocation failures are run-time errors (the memory manager sits below this layer).
void RaiseMemoryFailure(const char* text)
{
    VM_ErrorText(text);
}


void Format(char (&text)[kVMErrorTextBytes], const char* format, va_list args)
{
    // A text of 1024 characters or more keeps its first 1023 and the closing zero. A null format
    // or a formatting failure gives an empty text, so the report still goes out.
    if (format == nullptr || std::vsnprintf(text, sizeof(text), format, args) < 0) {
        text[0] = '\0';
    }
}

void RaiseError(const char* text)
{
    // Tested before the hook, so an installed hook does not receive suppressed errors.
    if (Error_IsSuppressed()) {
        Error_NoteSuppressedError();
        return;
    }
    if (VMMessageHandler hook = g_Hook.load(std::memory_order_acquire)) {
        hook(VM_MESSAGE_ERROR, text);
        return;
    }
    Error_ReportFatal(text, true, false);
}

void RaiseWarning(const char* text)
{
    // A warning raised this way follows the whole error route, suppression included; a plain
    // warning is not held back by suppression.
    if (g_WarningsAsErrors.load(std::memory_order_relaxed)) {
        RaiseError(text);
        return;
    }
    if (VMMessageHandler hook = g_Hook.load(std::memory_order_acquire)) {
        hook(VM_MESSAGE_WARNING, text);
        return;
    }
    const StackTraceFrame* frame = StackTrace_GetHead();
    const char* script = frame != nullptr && frame->name != nullptr ? frame->name : kUnknownScript;
    const int line = frame != nullptr ? frame->line + 1 : 0;
    ReleaseConsole->Output("Warning! - %s(%d) : %s\n", script, line, text);
}

}  // namespace

void VM_Error(const char* format, ...)
{
    char text[kVMErrorTextBytes];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    // Must come before RaiseError, which may leave by an exception and would then skip it.
    va_end(args);
    RaiseError(text);
}

void VM_ErrorText(const char* text)
{
    // The text goes in as an argument, so a "%d" inside it is printed as it stands.
    VM_Error("%s", text != nullptr ? text : "");
}

void VM_Warning(const char* format, ...)
{
    char text[kVMErrorTextBytes];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    RaiseWarning(text);
}

void VM_SetWarningsAsErrors(bool on)
{
    g_WarningsAsErrors.store(on, std::memory_order_relaxed);
}

bool VM_AreWarningsAsErrors()
{
    return g_WarningsAsErrors.load(std::memory_order_relaxed);
}

VMMessageHandler VM_SetErrorHandler(VMMessageHandler handler)
{
    // The swap is one atomic step, so two threads installing handlers at once each get back the
    // one they really replaced.
    return g_Hook.exchange(handler, std::memory_order_acq_rel);
}

VMMessageHandler VM_GetErrorHandler()
{
    return g_Hook.load(std::memory_order_acquire);
}

void VM_RouteMemoryFailures()
{
    MemoryManager_SetAllocFailureHook(&RaiseMemoryFailure);
}
