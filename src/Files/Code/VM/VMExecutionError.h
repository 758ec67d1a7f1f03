// VM_ExecutionError: the fatal report of a fault in the running byte code.
#pragma once

#include <cstdint>

struct VMFrame;

// Exit code of the process after a fatal execution fault that the report did not throw.
constexpr int VM_EXECUTION_ERROR_EXIT_CODE = -1;

// Reports a fault of the code being run (an instruction that cannot work on its operand types, a
// malformed variable, an integer division by zero). The text (cut to 2,200 bytes) goes to the
// error report: on the main thread with the script world running it is thrown as a script
// exception, so a try block of the script can catch it; when the report returns, the process ends
// with VM_EXECUTION_ERROR_EXIT_CODE. While errors are suppressed (or a test hook takes the text)
// the frame ends instead, as VM_AbortFrame does, and the returned stack pointer holds nothing of the
// frame. A handler releases what it popped before calling this.
uint8_t* VM_ExecutionError(VMFrame* frame, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
