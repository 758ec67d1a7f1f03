// The interpreter's globals: the current frame, its arguments and the current self, and its switches.
#pragma once

#include <cstdint>

#include "Files/Code/Value/RefArray.h"
#include "Files/Code/VM/VMFrame.h"

class KVObjectBase;
struct RValue;
struct VMFrame;

// All of these belong to the game thread, which is the only thread that runs byte code.

// The frame of the innermost running entry, or null.
extern VMFrame* g_VMCurrentFrame;
// "-trace": the interpreter prints the name of every code block it enters.
extern bool g_VMTrace;
// Raised by the debugger: the next instruction the decode loop fetches becomes a break.
extern bool g_VMBreakRequested;
// Instructions since the decode loop last looked at the clock for the debugger's service.
extern int32_t g_VMDebugServiceCounter;
// Bad-references switch (debug_event "VMBadRefsIgnore" / "VMBadRefsCrash"): while on, a variable
// target that cannot be resolved gives undefined instead of an error.
extern bool g_VMIgnoreBadReferences;
// Constructions by new now running: a constructor called while none runs is a script mistake.
extern int32_t g_VMConstructionsInProgress;
// The game option "caller's self as method other": a method bound to an object receives the
// caller's self as other (on), or the caller's other (off).
extern bool g_VMMethodOtherIsCallerSelf;

// The arguments of the running call (the argument instructions and the argument readers read
// them): the current frame's, none outside the interpreter.
inline RValue* VM_CurrentArguments()
{
    return g_VMCurrentFrame != nullptr ? g_VMCurrentFrame->arguments : nullptr;
}
inline int32_t VM_CurrentArgumentCount()
{
    return g_VMCurrentFrame != nullptr && g_VMCurrentFrame->arguments != nullptr ? g_VMCurrentFrame->argumentCount : 0;
}

// The running self. It is also the owner stamp of arrays written in place, so it lives there.
inline KVObjectBase* VM_GetCurrentSelf()
{
    return reinterpret_cast<KVObjectBase*>(static_cast<uintptr_t>(g_CurrentArrayOwner));
}
inline void VM_SetCurrentSelf(KVObjectBase* self)
{
    g_CurrentArrayOwner = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(self));
}
