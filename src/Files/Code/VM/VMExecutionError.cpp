// Faults of the running byte code: reported as run-time errors, then the frame ends.
#include "Files/Code/VM/VMExecutionError.h"

#include <cstdarg>
#include <cstdio>

#include "Files/Code/VM/VMError.h"
#include "Files/Code/VM/VMInterpreter.h"

namespace {

// Room for the longest fault text with a variable or script name in it; longer texts are cut.
constexpr int kFaultTextSize = 2200;

}  // namespace

uint8_t* VM_ExecutionError(VMFrame* frame, const char* format, ...)
{
    char text[kFaultTextSize];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(text, sizeof(text), format, args) < 0) {
        text[0] = '\0';
    }
    va_end(args);
    VM_Error("%s", text);
    return VM_AbortFrame(frame);
}
