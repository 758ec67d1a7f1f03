// The script core's face: all that built-in families and later subsystems include of Files/Code/.
#pragma once

// Values, strings and arrays; their text forms and the services values ask of owners above.
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefType.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/ValueCompare.h"
#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/MathEpsilon.h"
#include "Files/Code/Value/RecursionGuard.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/Value/TextBuilder.h"
#include "Files/Code/Value/StringNumbers.h"
// Errors and warnings raised to scripts, the switches that suppress or redirect them, the report
// and its hooks; the script stack-trace list.
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Error/ErrorReport.h"
#include "Files/Code/VM/StackTrace.h"
// The window-queue drain long-running scripts call (installed by the shell).
#include "Files/Code/VM/VMMessageDrain.h"
// Built-in functions, their families and the current call.
#include "Files/Code/Builtin/BuiltinFunction.h"
#include "Files/Code/Builtin/BuiltinFamily.h"
#include "Files/Code/Builtin/BuiltinArguments.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Builtin/CurrentBuiltin.h"
// The script core's own family (the internal "@@" built-ins), one row of the ordered family list.
#include "Files/Code/Struct/InternalBuiltins.h"
// Objects, method values, instances, their ids, box conventions and the instances a target names,
// variables by name and the global object.
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/CWeakRef.h"
#include "Files/Code/Struct/JSConversions.h"
#include "Files/Code/Struct/Property.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/BuiltinVariables.h"
// Code blocks (the byte code of scripts and events, their names and static structs).
#include "Files/Code/CCode.h"
// The collector: contexts for new values, roots, the registry and the write barrier.
#include "Files/Code/GC/GC.h"
// The per-frame nursery.
#include "Files/Code/Value/Nursery.h"
// Code blocks and running them (object events, scripts, timeline moments).
#include "Files/Code/CCode.h"
// Script exceptions passing through native code and the report of one nothing caught.
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMException.h"
// Calling a method or function value from native code (callbacks of timers and asynchronous work).
#include "Files/Code/VM/VMMethodCall.h"
// Element references ("ptr" values made for writing an array element) and their stamp check.
#include "Files/Code/VM/VMVariables.h"
// Loading the game: code blocks and their entries, the variable registry, the game's counts, the
// collector's thread and the error switches the command line sets.
#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/GC/GCThread.h"
#include "Files/Code/Error/ErrorState.h"

#include <cstdint>

class CInstance;

// Result helpers: each releases what the result held and stores the new value.
void Script_ReturnReal(RValue& result, double value);
void Script_ReturnBool(RValue& result, bool value);
void Script_ReturnString(RValue& result, const char* text);
// A new empty array owned by the collector context (or the global object), with room for count.
RefArray* Script_ReturnNewArray(RValue& result, int32_t count = 0);
// A new array of the given texts, element i from texts[i].
void Script_ReturnStringArray(RValue& result, const char* const* texts, int32_t count);
// A new array of the given reals, element i from values[i].
void Script_ReturnRealArray(RValue& result, const double* values, int32_t count);
// A new empty struct.
KVObjectBase* Script_ReturnNewStruct(RValue& result);
// Appends value at the end of the array held by holder (written through the collector's barrier).
void Script_ArrayPush(RValue& holder, const RValue& value);

// The instance with this id, or null when none lives.
CInstance* Script_FindInstance(int32_t id);
// The name of the code block the interpreter runs now, or null. Reads only: safe in a crash report.
const char* Script_RunningCodeName();
// The current self, and the running frame's other (null outside script code).
KVObjectBase* Script_CurrentSelf();
KVObjectBase* Script_CurrentOther();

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
