// Faults of the running byte code: a fatal report, or the end of the frame while errors are suppressed.
#include "Files/Code/VM/VMExecutionError.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Files/Code/Error/ErrorReport.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Error/VMError.h"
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
    if (Error_IsSuppressed()) {
        Error_NoteSuppressedError();
        return VM_AbortFrame(frame);
    }
    if (VMMessageHandler hook = VM_GetErrorHandler()) {
        hook(VM_MESSAGE_ERROR, text);
        return VM_AbortFrame(frame);
    }
    Error_ReportFatal(text, true, false);
    std::fflush(nullptr);
    std::_Exit(VM_EXECUTION_ERROR_EXIT_CODE);
}
