// VM_ExecutionError: the report of a fault in the running byte code, which ends the frame.
#pragma once

#include <cstdint>

struct VMFrame;

// Reports a fault of the code being run (an instruction that cannot work on its operand types, a
// malformed variable, an integer division by zero) through VM_Error, and ends the frame as
// VM_AbortFrame does. Returns the stack pointer the handler returns: it holds nothing of the frame,
// so no result is taken from it. A handler releases what it popped before calling this, because
// VM_Error may unwind instead of returning.
uint8_t* VM_ExecutionError(VMFrame* frame, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
