// The script core's face for built-ins: values, argument readers, errors, results, instances and family tables.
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
// The field stream values and records are saved to and restored from (the byte buffer implements it).
#include "Files/Code/Value/ValueStream.h"
// Errors and warnings raised to scripts, the switches that suppress or redirect them, the report
// and its hooks; the script stack-trace list.
#include "Files/Code/Error/VMError.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/Error/ErrorReport.h"
#include "Files/Code/VM/StackTrace.h"
// The window-queue drain (the input clears and the loop's start drain it once).
#include "Files/Code/VM/VMMessageDrain.h"
// Built-in functions (their signature and BUILTIN_FUNCTION, which writes it), their families and the
// current call.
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
// Reading members through the objects' property hooks, along the prototype chain.
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/StructPrototypes.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Instance/InstanceIdTable.h"
#include "Files/Code/Instance/CollisionMode.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/RValuePool.h"
#include "Files/Code/Struct/ScriptStaticStructs.h"
#include "Files/Code/Struct/ScriptStructs.h"
// The collector: contexts for new values, roots, the registry and the write barrier.
#include "Files/Code/GC/GC.h"
// The per-frame nursery.
#include "Files/Code/Value/Nursery.h"
// Script exceptions passing through native code.
#include "Files/Code/VM/KVTDLException.h"
// Calling a method or function value from native code (callbacks of timers and asynchronous work).
#include "Files/Code/VM/VMMethodCall.h"
// The constructor-call permit for calls that may reach a constructor without new.
#include "Files/Code/VM/ConstructionScope.h"
// What natively compiled game code calls besides the above: with-blocks, method values of its own
// functions, in-place arithmetic, variables of targets and the rows it hands over.
#include "Files/Code/VM/KVCWith.h"
#include "Files/Code/VM/KVCMethod.h"
#include "Files/Code/Value/ValueOps.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/KVCFunctions.h"
// Element references ("ptr" values made for writing an array element) and their stamp check.
#include "Files/Code/VM/VMVariables.h"

#include <cstdint>

class CInstance;

// Result helpers: each releases what the result held and stores the new value.
void Script_ReturnReal(RValue& result, double value);
void Script_ReturnBool(RValue& result, bool value);
void Script_ReturnString(RValue& result, const char* text);
// A new string of length bytes (which need no terminator).
void Script_ReturnStringBytes(RValue& result, const char* bytes, size_t length);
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
// The current self, and the running frame's other (null outside script code).
KVObjectBase* Script_CurrentSelf();
KVObjectBase* Script_CurrentOther();
