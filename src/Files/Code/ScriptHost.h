// The script core's host face: what the runner and the shell use beyond Script.h to load, start, run and end games.
#pragma once

#include "Files/Code/Script.h"

// Code blocks and running them (object events, scripts, timeline moments, creation code).
#include "Files/Code/CCode.h"
// Loading the game: the byte-code entries and the compiled game's rows.
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/KVCFunctions.h"
// The state of script exceptions and the report of one nothing caught.
#include "Files/Code/VM/VMException.h"
// The window-queue drain long-running scripts call (installed by the shell).
#include "Files/Code/VM/VMMessageDrain.h"
// The collector's thread.
#include "Files/Code/GC/GCThread.h"
// The profiler's measurements, which the runner's frame stages open (implemented by Files/Debug).
#include "Files/Code/VM/ProfilerScope.h"

#include <cstdint>

class KVObjectBase;

// Start and end of a run (the rest through the headers above: Error_SetHeadless and
// Error_ResetRunState, Variable_Global_Init, Function_FreeAll, Instance_ClearIdTable,
// Variable_ReleaseTables, GC_ReleaseGlobalScope, GC_CollectAll, GC_Reset).
// "VM Init": the call layer and the interpreter's break state (VMInterpreter.h).
void VM_Init();
// "-trace" and the options "Trace" key: the interpreter names every script it calls.
void Script_SetCallTrace(bool on);
// Makes the global scope of a new run (the global object) with room for capacity variables, holding
// the object container that keeps engine-made objects alive; starts the collector's thread when it
// runs threaded.
KVObjectBase* Script_CreateGlobalScope(int32_t capacity);
// Game options of the script core: array copy-on-write, strict number parsing, and whether a method
// bound to an object gets the caller's self as other.
void Script_SetCompatibilityOptions(bool arrayCopyOnWrite, bool strictNumbers, bool methodOtherIsCallerSelf);
// The name of the code block the interpreter runs now, or null. Reads only: safe in a crash report.
const char* Script_RunningCodeName();
