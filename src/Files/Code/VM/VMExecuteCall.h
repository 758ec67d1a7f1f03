// VMExecuteCall: script_execute calls of a script opened in the caller's frame, and the built-in's state each holds while it runs.
//
// A call of the script_execute built-in whose first argument is a script id opens the script as a
// script call (no nested entry), but keeps what the built-in's own entry would show: the built-in as
// the current one, its stack-trace frame, a null collector context, the construction permit, a
// cleared pending-error flag, and at its end the script's name in front of an error it raised. Each
// such call is a boundary: closing it puts that state back, an execution fault inside it ends only
// it (the caller goes on with undefined, as after the nested entry), and code that ends without a
// return gives what an entry's run gives. Boundaries nest in a fixed table; a call deeper than it
// takes the built-in.
#pragma once

#include "Files/Code/Builtin/BuiltinFunction.h"
#include "Files/Code/VM/VMFrame.h"

#include <cstdint>

struct VMThreadedStep;

// Open boundaries now (game thread only); read inline by every call's close.
extern int32_t g_VMExecuteDepth;

// The built-in whose calls may open in the frame; installed by its family when it registers.
void VM_SetScriptExecuteBuiltin(BuiltinFunction function);

// Whether the step is a call.i (with at least one argument) of that built-in.
bool VM_IsScriptExecuteStep(const VMThreadedStep& step);

// Whether another boundary fits the table, and opens without an allocation.
bool VM_ExecuteBoundaryFits();

// Makes the call just opened in the frame (its record the frame's) a boundary: the script slot's
// call made by the built-in of that registry index.
void VM_OpenExecuteBoundary(const VMFrame* frame, int32_t builtin, int32_t scriptIndex);

// Whether the record is the innermost boundary's (see below).
bool VM_MatchesExecuteBoundary(const VMFrame* frame, const VMCallRecord* record);

// Whether closing the record closes a boundary. Inline: every close asks.
[[gnu::always_inline]] inline bool VM_IsExecuteBoundary(const VMFrame* frame, const VMCallRecord* record)
{
    return g_VMExecuteDepth > 0 && VM_MatchesExecuteBoundary(frame, record);
}

// Puts back the innermost boundary's state once its call has closed; with noteError, an error raised
// while errors were held back gets the script's name in front (an exception passing through gets none).
void VM_CloseExecuteBoundary(bool noteError);

// While on, closed boundaries keep their state until VM_SettleExecuteBoundaries: an exception's
// handler closes the calls above it while the built-ins, entries and scopes the exception came out
// of still live, and those put back what they saw when they began (the boundary's state) as they
// unwind. On while a handler closes calls.
void VM_DeferExecuteBoundaryCloses(bool on);

// Puts back the state of the boundaries closed while deferring, innermost first: once the frame
// resumes at the handler, or its entry ends.
void VM_SettleExecuteBoundaries();
