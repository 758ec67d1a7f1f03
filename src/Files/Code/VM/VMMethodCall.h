// Calls of method values and function values from native code: built-ins, scripts, methods and extension functions.
#pragma once

#include <cstdint>

class CCode;
class CInstance;
class CScriptRef;
class KVObjectBase;
struct RValue;

// The reference type of a function reference: its index is a function index.
constexpr uint32_t VM_SCRIPT_REF_TAG = 0x01000005;

// Results of CScriptRef_Invoke and Method_Call.
constexpr int32_t VM_INVOKE_DONE = 0;
constexpr int32_t VM_INVOKE_NOT_A_METHOD = 1;
constexpr int32_t VM_INVOKE_UNWINDING = 2;

// Whether a method call of byte code gives the code a "Locals" object of its own making: when the
// method has a scope object to own it, or the code builds an arguments object or keeps its locals
// after the call. Otherwise the call keeps its locals in slots (code without locals has none).
bool VM_MethodCallNeedsLocalsObject(const CCode* code, const CScriptRef* method);

// Whether a function index names something that can be called: a registered built-in, an existing
// script (100000 + index) or an existing extension function (500000 + index).
bool VM_IsFunctionIndexCallable(int32_t index);

// Whether the value names a function: a number, int32, int64 or bool, or a function reference;
// *index receives the index it names.
bool VM_ValueNamesFunction(const RValue* value, int32_t* index);

// True for a method object, and for a value that names a callable function index.
bool VM_IsCallable(const RValue* value);

// Calls built-in index with argument pointers (the shape natively compiled code uses): the values
// are copied into a contiguous array, the result is released and made undefined, and the built-in
// runs as the current built-in. Returns result.
RValue* KVC_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argumentCount, int32_t index,
                        RValue** arguments);

// Calls a method value, or a value naming a function index (made into an unbound method), with
// argument pointers. A method bound to an object runs with that object as self and, as other, the
// caller's self or other (g_VMMethodOtherIsCallerSelf); an unbound one with the given self and
// other. Anything else is the run-time error "argument is not a method, unable to call". Returns
// result.
RValue* VM_CallMethod(KVObjectBase* self, KVObjectBase* other, RValue* result, int32_t argumentCount,
                      const RValue* method, RValue** arguments);

// Calls a method object with contiguous argument values: byte code through an interpreter entry
// with a new locals object (linked to the method's scope; an "Arguments" object when the code asks
// for one), a native function with the built-in signature, a compiled function, or an extension
// function. The result is released and made undefined first. VM_INVOKE_UNWINDING when an exception
// is unwinding afterwards, else VM_INVOKE_DONE.
int32_t CScriptRef_Invoke(KVObjectBase* self, KVObjectBase* other, RValue* result, CScriptRef* method,
                          int32_t argumentCount, RValue* arguments);

// Calls a method value: a bound one with its object as self and the given self as other, an
// unbound one with the given self and other. VM_INVOKE_NOT_A_METHOD (nothing called) when the
// value is not a method object, else as CScriptRef_Invoke.
int32_t Method_Call(KVObjectBase* self, KVObjectBase* other, RValue* result, const RValue* method,
                    int32_t argumentCount, RValue* arguments);

// Method_Call with other = self.
int32_t Method_CallSelf(KVObjectBase* self, RValue* result, const RValue* method, int32_t argumentCount,
                        RValue* arguments);

// Calls a native function of a method object as a built-in: the current built-in carries the
// method's name while it runs.
void VM_CallNativeMethod(CScriptRef* method, RValue* result, KVObjectBase* self, KVObjectBase* other,
                         int32_t argumentCount, RValue* arguments);

// Calls a compiled function of a method object: argument pointers are made on the native stack.
void VM_CallCompiledMethod(CScriptRef* method, RValue* result, KVObjectBase* self, KVObjectBase* other,
                           int32_t argumentCount, RValue* arguments);

// The declared parameter count of a method (its "length" variable when that holds a number), or -1.
int32_t VM_MethodLength(CScriptRef* method);

// Makes these routines the method callers of the layers below: method calls from value text forms
// (Value_SetMethodCaller) and dispose methods run by the collector (GC_SetDisposeCaller).
void VM_InstallMethodCallers();
