// Run-time errors and warnings: formatting and the one routine every message goes through.
#include "Files/Code/VM/VMError.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "Platform/MemoryManager.h"

namespace {

// Errors and warnings are formatted into a fixed stack buffer (no allocation while reporting, also
// not for an allocation failure); longer texts are cut.
constexpr int kMessageBufferSize = 1024;

void DefaultHandler(VMMessageKind kind, const char* text)
{
    if (kind == VM_MESSAGE_ERROR) {
        std::fprintf(stderr, "ERROR!!! :: %s\n", text);
    } else {
        // Without a running script there is no script name or line to show.
        std::fprintf(stderr, "Warning! - %s(%d) : %s\n", "<unknown>", 0, text);
    }
    std::fflush(stderr);
}

std::atomic<VMMessageHandler> g_Handler{&DefaultHandler};

// Allocation failures are run-time errors once this routine is part of the program.
void RaiseMemoryFailure(const char* text)
{
    VM_Error("%s", text);
}

const bool g_MemoryFailuresRouted = (MemoryManager_SetAllocFailureHook(&RaiseMemoryFailure), true);

void Format(char (&text)[kMessageBufferSize], const char* format, va_list args)
{
    if (format == nullptr || std::vsnprintf(text, sizeof(text), format, args) < 0) {
        text[0] = '\0';
    }
}

// The argument list is finished before the handler runs, because the handler may throw.
void Dispatch(VMMessageKind kind, const char* text)
{
    g_Handler.load(std::memory_order_acquire)(kind, text);
}

}  // namespace

void VM_Error(const char* format, ...)
{
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    Dispatch(VM_MESSAGE_ERROR, text);
}

void VM_Warning(const char* format, ...)
{
    char text[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    Dispatch(VM_MESSAGE_WARNING, text);
}

VMMessageHandler VM_SetErrorHandler(VMMessageHandler handler)
{
    return g_Handler.exchange(handler != nullptr ? handler : &DefaultHandler, std::memory_order_acq_rel);
}
