// The script core's second face, for the debugger: the interpreter's code, frames and state as the debugger reads and runs them.
#pragma once

#include "Files/Code/Script.h"

// Code blocks and their byte code.
#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
// The interpreter's frames, state and entry, which the debugger inspects and runs expressions in.
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMQuietErrors.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMPushPop.h"
// The locals of a call level as the debugger views them (slots with their layout, or an object).
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMThreadedCode.h"
// The breakpoint table, which a closed debugger connection empties.
#include "Files/Code/VM/VMBreakpoints.h"
// The debugger link as the interpreter sees it (implemented by Files/Debug).
#include "Files/Code/VM/DebuggerLink.h"
// The profiler's kinds, engine sections and measured scopes.
#include "Files/Code/VM/ProfilerScope.h"
// Script exceptions caught around evaluated expressions.
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMException.h"
// Property objects, whose values the debugger reads through their getters.
#include "Files/Code/Struct/Property.h"
// Array holders, through which the debugger finds the arrays it is asked about.
#include "Files/Code/Struct/GCArrayThing.h"
// Line tables and source lines, where a step starts.
#include "Files/Code/VM/DebugInfo.h"
// The debugger's own objects, which the collector keeps while it is connected.
#include "Files/Code/GC/GCDebuggerRoots.h"
