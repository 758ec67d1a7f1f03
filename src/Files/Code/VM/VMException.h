// Script exceptions: the unwinding state the interpreter loops obey, the search for a handler, reference errors and the unhandled report.
//
// A throw (the "@@throw@@" built-in, a reference error, or a KVTDLException caught by a loop while
// some try block is active) stores the exception value and calls Exception_Unwind. That searches
// the running frames from the innermost outward for a try record with a catch or finally block:
// the first frame that has one closes its script calls above the try block's level, jumps to the
// handler and becomes the unwinding target. After every instruction a loop whose frame is the
// target resumes there (the exception value on top of the stack); every other loop ends, and the
// native code between them returns, until the target's loop resumes. When no frame has a handler,
// the value leaves as a KVTDLException (exception structs) or as the run-time error "Unable to
// find a handler for exception ...". The runner's outermost catch sites hand a KVTDLException to
// VM_ReportUnhandledException.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RValue.h"
#include "Files/Code/VM/VMTryRecord.h"

class KVTDLException;
struct VMFrame;

// What the loops read after every instruction (game thread only).
struct VMUnwindState {
    RValue exceptionValue;       // owns a reference; replaced by every throw
    bool inThrow;                // set by a throw, cleared when a catch block finishes
    bool unwinding;              // set while the loops unwind towards the target
    VMFrame* target;             // the frame that holds the handler
    uint8_t* resume;             // the handler resumes with the exception value at resume - 16
    int32_t savedArgumentCount;  // the arguments of the try block
    RValue* savedArguments;
    int32_t savedContextDepth;   // collector context depth of the try block
    // The instruction whose stack (below what it takes) the handler resumes on: the call that
    // opened the script calls the unwinding closed; -1 for the target frame's running instruction.
    int32_t liveOffset;
    bool fromTry;                // the resume position is a try record's
};

extern VMUnwindState g_VMUnwind;

// exception value = a copy of value (the old one released).
void Exception_SetValue(const RValue* value);

// Searches a handler from the current frame outward and sets up the unwinding (see above). Without
// a handler the value is raised: this throws on the main thread, or returns after the report.
void Exception_Unwind();

// A KVTDLException caught while a try block is active: its value becomes the exception value, the
// variable-access error flags are cleared, and Exception_Unwind runs.
void Exception_StoreCaught(const RValue* value);

// True when some call level of some running frame has a try record with a catch or finally block.
bool VM_HasActiveTry();

// Raises the catchable reference error: an "Error" struct named "ReferenceError" with the message
// becomes the exception value and unwinds as a throw does.
void JS_ThrowReferenceError(const char* message);

// For the loops, after an instruction while unwinding: when frame is the target, the stack pointer
// moves to the handler's position with a copy of the exception value on top, the try block's
// arguments and collector context depth come back, and the result is true. False otherwise. A
// handler that would resume on a stack its code was not checked for is reported instead (the frame
// ends; still true).
bool Exception_ResumeInFrame(VMFrame* frame, uint8_t** stackPointer);

// pushenv or popenv makes or changes the with record whose highest byte lies below recordEnd: a
// try of the running call level that would resume below that byte (its stack no longer laid out as
// when it was hooked) loses its resume position, and an exception it catches is reported instead.
void Exception_NoteWithRecord(VMFrame* frame, const uint8_t* recordEnd);

// For the loops, when an instruction let a KVTDLException out. With a try block active somewhere
// the exception is stored and unwinds: the loop resumes here when frame holds the handler, else the
// frame is ended (the stack pointer is the abort's) so the loop returns. True when the loop goes on
// this way; false when no try block is active and the loop must let the exception go on.
bool Exception_CatchInLoop(VMFrame* frame, const KVTDLException& exception, uint8_t** stackPointer);

// The handler installed by exception_unhandled_handler (undefined when none). Its object is kept
// alive by the collector for as long as it is installed.
const RValue* Exception_GetUnhandledHandler();
// Installs handler (copied) and writes the previous one into previous (its old content released).
void Exception_SetUnhandledHandler(const RValue* handler, RValue* previous);

// Exit code after an uncaught exception when no handler decides it.
constexpr int VM_UNHANDLED_EXCEPTION_EXIT_CODE = 1;

// The routine the report runs before the process ends (the runner's shutdown); null: none. Anything
// it throws is swallowed.
using VMShutdownRoutine = void (*)();
void VM_SetUnhandledShutdown(VMShutdownRoutine routine);

// Reports an exception nothing caught and ends the process. With a callable handler installed, the
// handler runs with the global object as self and other and the value as its argument, run-time
// errors are suppressed from then on, and its result is the exit code. Otherwise the report text
// (an exception struct's long message between lines of '#', then its stack lines; any other value
// its text) is shown and logged as an aborting error, and the exit code is 1.
[[noreturn]] void VM_ReportUnhandledException(const KVTDLException& exception);
