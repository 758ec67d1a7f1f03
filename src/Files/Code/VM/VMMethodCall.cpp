// Calls of method values and function values from native code.
#include "Files/Code/VM/VMMethodCall.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/GC/GCSweep.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/VM/VMArgumentBuffer.h"
#include "Files/Code/VM/VMArguments.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Extension/ExtensionTable.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/Struct/ScriptStructs.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

namespace {

// A reference keeps its type tag in the high half of the 64-bit payload and its index in the low
// half: 0x0100000500000007 gives tag 0x01000005, and i32 then reads index 7.
uint32_t RefTagOf(const RValue* value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value->i64) >> 32);
}

// Null means the method is unbound. An object value holding a null pointer counts as unbound too,
// so callers need to test only the pointer.
KVObjectBase* BoundSelfOf(const CScriptRef* method)
{
    return method->boundSelf.Kind() == KIND_OBJECT ? method->boundSelf.obj : nullptr;
}

// The byte code a method runs, or null.
CCode* ByteCodeOf(const CScriptRef* method)
{
    CCode* code = method->script != nullptr ? method->script->GetCode() : nullptr;
    // Code without a buffer counts as no byte code, so CScriptRef_Invoke goes on to the method's
    // other forms.
    return code != nullptr && code->buffer != nullptr ? code : nullptr;
}

// Sets up what the entry needs (a locals object or none, arguments filled up to the declared
// length), runs the code, then drops the locals object unless something may still use it.
void InvokeByteCode(CCode* code, KVObjectBase* self, KVObjectBase* other, RValue* result, CScriptRef* method,
                    int32_t argumentCount, RValue* arguments)
{
    // A locals object of the code's own local count where the call's locals must be an object (an
    // owner to link, an arguments object, locals that outlive the call); none for code that runs
    // without locals; otherwise the entry keeps them in slots.
    KVObjectBase* locals = VM_MethodCallNeedsLocalsObject(code, method) ? VM_CreateLocals(code->locals) : nullptr;
    // The owner must be linked before the code runs, since argument-scope accesses walk outward
    // through it.
    if (locals != nullptr && method->scope.Kind() == KIND_OBJECT) {
        VM_SetLocalsOwner(locals, method->scope.obj);
    }
    // Missing declared parameters read as undefined.
    const int32_t length = VM_MethodLength(method);
    // With length 3 and one argument, count is 3 and the buffer holds the argument and two
    // undefined values. An unknown length is -1, which never exceeds argumentCount, so the
    // caller's array is passed as it is.
    const int32_t count = length > argumentCount ? length : argumentCount;
    VMArgumentBuffer<RValue> padded(count > argumentCount ? count : 0);
    RValue* passed = arguments;
    if (count > argumentCount && padded.Data() != nullptr) {
        passed = padded.Data();
        for (int32_t i = 0; i < count; ++i) {
            // Plain assignment, not RValue_CopyInit: the caller's array stays the owner, and
            // nothing is freed here after the call.
            passed[i] = i < argumentCount ? arguments[i] : RValue_MakeUndefined();
        }
    }
    // Goes by the array really passed, not by count: when the buffer has no storage the call falls
    // back to the caller's array, which holds only argumentCount values.
    const int32_t passedCount = passed == arguments ? argumentCount : count;
    if ((code->flags & CODE_FLAG_BUILDS_ARGUMENTS) != 0) {
        Arguments_AttachToLocals(locals, method, passedCount, passed);
    }
    VM_Execute(code, self, other, result, locals, passedCount, passed);
    // An arguments object or kept locals may be used after the call, so those are left to the
    // collector. Locals made only because the method has a scope object are freed at once.
    if (locals != nullptr && (code->flags & (CODE_FLAG_BUILDS_ARGUMENTS | CODE_FLAG_KEEPS_LOCALS)) == 0) {
        VM_FreeLocals(locals);
    }
}

// The value layer's method caller: a method object called as Method_Call does.
void CallMethodObject(RValue* result, KVObjectBase* method, KVObjectBase* self, KVObjectBase* other, int argc,
                      RValue* args)
{
    // The value only borrows the object for the call, so it is not freed afterwards.
    RValue methodValue = RValue_MakeUndefined();
    methodValue.obj = method;
    methodValue.kind = KIND_OBJECT;
    Method_Call(self, other, result, &methodValue, argc, args);
}

// The collector's dispose caller: the method runs with the object as self and other. An exception
// it lets out is not caught by any script; it is reported here rather than unwinding through the
// collector's pass.
void CallDisposeMethod(RValue* method, KVObjectBase* object)
{
    // Method_Call leaves the result untouched when the value is not a method, so it must start as
    // something RValue_Free can take.
    RValue result = RValue_MakeUndefined();
    try {
        // A method bound to another object still runs with that one as self, and sees the object
        // being disposed of as other.
        Method_CallSelf(object, &result, method, 0, nullptr);
    } catch (const KVTDLException& exception) {
        VM_ReportUnhandledException(exception);
    }
    RValue_Free(&result);
}

}  // namespace

void VM_InstallMethodCallers()
{
    Value_SetMethodCaller(&CallMethodObject);
    GC_SetDisposeCaller(&CallDisposeMethod);
}

bool VM_MethodCallNeedsLocalsObject(const CCode* code, const CScriptRef* method)
{
    constexpr uint32_t kObjectFlags = CODE_FLAG_BUILDS_ARGUMENTS | CODE_FLAG_KEEPS_LOCALS;
    // The no-locals flag outweighs the rest: such code gets no object even when the method has a
    // scope.
    return (code->flags & CODE_FLAG_NO_LOCALS) == 0 &&
           ((code->flags & kObjectFlags) != 0 || method->scope.Kind() == KIND_OBJECT);
}

bool VM_IsFunctionIndexCallable(int32_t index)
{
    // An index belongs to at most one of these tests' answers: the first range that claims it
    // decides, so a script id whose script is gone is not tried as an extension id.
    if (index >= 0 && index < Function_Count()) {
        return true;
    }
    if (Function_IsScriptId(index)) {
        return Script_Exists(index);
    }
    if (Function_IsExtensionId(index)) {
        // The name look-up serves as the existence test.
        return Extension_GetFunctionName(Function_ExtensionIndexFromId(index)) != nullptr;
    }
    return false;
}

bool VM_ValueNamesFunction(const RValue* value, int32_t* index)
{
    // The index is written only when the answer is true; callers that read it otherwise see their
    // own starting value.
    if (value->KindIn(KIND_MASK_NUMERIC)) {
        *index = RValue_ToInt32(value);
        return true;
    }
    // References with another tag may carry the same index but do not name a function.
    if (value->Kind() == KIND_REF && RefTagOf(value) == VM_SCRIPT_REF_TAG) {
        *index = value->i32;
        return true;
    }
    return false;
}

bool VM_IsCallable(const RValue* value)
{
    // An object is judged by its kind alone, so a method object with nothing to run still counts
    // as callable.
    if (value->Kind() == KIND_OBJECT) {
        return value->obj != nullptr && value->obj->kind == OBJECT_KIND_METHOD;
    }
    int32_t index = -1;
    return VM_ValueNamesFunction(value, &index) && VM_IsFunctionIndexCallable(index);
}

int32_t VM_MethodLength(CScriptRef* method)
{
    // A method of a script has no variables of its own but its prototype: no name to look up (the
    // look-up by name hashes the text, on every method call).
    const int32_t count = method->VariableCount();
    // A single variable that is not the prototype could be the length itself, so that case still
    // takes the look-up by name.
    if (count == 0 || (count == 1 && method->FindVar(FUNCTION_PROTOTYPE_SLOT) != nullptr)) {
        return -1;
    }
    const RValue* length = method->FindVarByName("length");
    if (length == nullptr || !length->KindIn(KIND_MASK_NUMERIC)) {
        return -1;
    }
    return RValue_ToInt32(length);
}

void VM_CallNativeMethod(CScriptRef* method, RValue* result, KVObjectBase* self, KVObjectBase* other,
                         int32_t argumentCount, RValue* arguments)
{
    // Argument readers name the running built-in in their messages: a record on the stack carries
    // the method's name without a registry search.
    const FunctionRecord record{method->name, method->nativeFunction, argumentCount};
    // The scope is given the address of the stack record, so the record has to be declared first:
    // it is then destroyed after the scope ends.
    CurrentBuiltinScope current(&record);
    Function_Invoke(method->nativeFunction, VM_MethodLength(method), *result, Object_AsInstance(self),
                    Object_AsInstance(other), argumentCount, arguments);
}

void VM_CallCompiledMethod(CScriptRef* method, RValue* result, KVObjectBase* self, KVObjectBase* other,
                           int32_t argumentCount, RValue* arguments)
{
    VMArgumentBuffer<RValue*> pointers(argumentCount);
    // Nothing is called without storage for the pointers; through CScriptRef_Invoke the result is
    // then the undefined set there.
    if (pointers.Data() == nullptr) {
        return;
    }
    for (int32_t i = 0; i < argumentCount; ++i) {
        // The pointers lead into the caller's array, so no value is copied and the array must stay
        // in place during the call.
        pointers.Data()[i] = &arguments[i];
    }
    method->compiledFunction(Object_AsInstance(self), Object_AsInstance(other), *result, argumentCount,
                             pointers.Data());
}

RValue* KVC_CallBuiltin(CInstance* self, CInstance* other, RValue* result, int32_t argumentCount, int32_t index,
                        RValue** arguments)
{
    // The result is cleared before the arguments are read, so it must not be one of them.
    RValue_SetUndefined(result);
    const FunctionRecord* record = Function_GetRecord(index);
    if (record == nullptr || record->function == nullptr) {
        VM_Error("attempting to call invalid function with script index %d", index);
        return result;
    }
    VMArgumentBuffer<RValue> values(argumentCount);
    if (values.Data() == nullptr) {
        return result;
    }
    for (int32_t i = 0; i < argumentCount; ++i) {
        // These copies take no references; the values behind the pointers must stay alive until
        // the built-in returns.
        values.Data()[i] = *arguments[i];
    }
    CurrentBuiltinScope current(record);
    Function_Invoke(record->function, Function_DeclaredForCall(record), *result, self, other, argumentCount,
                    values.Data());
    return result;
}

RValue* VM_CallMethod(KVObjectBase* self, KVObjectBase* other, RValue* result, int32_t argumentCount,
                      const RValue* method, RValue** arguments)
{
    const bool isObject = method->Kind() == KIND_OBJECT;
    int32_t index = -1;
    // On this path the result keeps what it held; it is made undefined only once a method has been
    // found.
    if (!isObject && !VM_ValueNamesFunction(method, &index)) {
        VM_Error("argument is not a method, unable to call");
        return result;
    }
    KVObjectBase* object = isObject ? method->obj : nullptr;
    if (!isObject) {
        RValue made = RValue_MakeUndefined();
        // The callable test comes first so that no method object is made for an index that names
        // nothing.
        if (!VM_IsFunctionIndexCallable(index) || !Method_MakeForFunctionIndex(&made, index, self, other)) {
            VM_Error("attempting to call invalid function with script index %d", index);
            VM_Error("argument is not a method, unable to call");
            return result;
        }
        object = made.obj;
    }
    if (object == nullptr || object->kind != OBJECT_KIND_METHOD) {
        VM_Error("argument is not a method, unable to call");
        return result;
    }
    auto* function = static_cast<CScriptRef*>(object);
    RValue_SetUndefined(result);
    if (KVObjectBase* bound = BoundSelfOf(function)) {
        // Other has to be taken from self before self is replaced. A method made from an index
        // skips this and keeps the given other.
        if (isObject && g_VMMethodOtherIsCallerSelf) {
            other = self;
        }
        self = bound;
    }
    // Compiled functions take argument pointers, so the caller's pass straight through without
    // copies.
    if (function->compiledFunction != nullptr) {
        function->compiledFunction(Object_AsInstance(self), Object_AsInstance(other), *result, argumentCount,
                                   arguments);
        return result;
    }
    VMArgumentBuffer<RValue> copies(argumentCount);
    if (copies.Data() == nullptr) {
        return result;
    }
    // Every slot is set before the guard below exists, because the guard frees all of them, even
    // those not yet copied when an exception leaves the copying loop.
    for (int32_t i = 0; i < argumentCount; ++i) {
        copies.Data()[i] = RValue_MakeUndefined();
    }
    // The copies hold references: they are released however the call ends.
    struct ReleaseCopies {
        RValue* values;
        int32_t count;
        ~ReleaseCopies()
        {
            for (int32_t i = 0; i < count; ++i) {
                RValue_Free(&values[i]);
            }
        }
    } release{copies.Data(), argumentCount};
    for (int32_t i = 0; i < argumentCount; ++i) {
        RValue_CopyInit(&copies.Data()[i], arguments[i]);
    }
    if (function->extensionIndex >= 0) {
        Extension_Call(self, other, function->extensionIndex, argumentCount, copies.Data(), result);
    } else {
        CScriptRef_Invoke(self, other, result, function, argumentCount, copies.Data());
    }
    return result;
}

int32_t CScriptRef_Invoke(KVObjectBase* self, KVObjectBase* other, RValue* result, CScriptRef* method,
                          int32_t argumentCount, RValue* arguments)
{
    RValue_SetUndefined(result);
    // The first form present wins, in the order byte code, native, compiled, extension. A method
    // with none of them calls nothing and leaves the result undefined.
    if (CCode* code = ByteCodeOf(method)) {
        InvokeByteCode(code, self, other, result, method, argumentCount, arguments);
    } else if (method->nativeFunction != nullptr) {
        GCContextScope context(self);
        VM_CallNativeMethod(method, result, self, other, argumentCount, arguments);
    } else if (method->compiledFunction != nullptr) {
        GCContextScope context(self);
        VM_CallCompiledMethod(method, result, self, other, argumentCount, arguments);
    } else if (method->extensionIndex >= 0) {
        Extension_Call(self, other, method->extensionIndex, argumentCount, arguments, result);
    }
    // The unwind state is read after the call, since an exception can be pending although the call
    // returned normally.
    return g_VMUnwind.unwinding ? VM_INVOKE_UNWINDING : VM_INVOKE_DONE;
}

int32_t Method_Call(KVObjectBase* self, KVObjectBase* other, RValue* result, const RValue* method,
                    int32_t argumentCount, RValue* arguments)
{
    // Nothing is touched here, not even the result, so callers must set it beforehand.
    if (method->Kind() != KIND_OBJECT || method->obj == nullptr || method->obj->kind != OBJECT_KIND_METHOD) {
        return VM_INVOKE_NOT_A_METHOD;
    }
    auto* function = static_cast<CScriptRef*>(method->obj);
    // Called with self A on a method bound to B, the code runs with self B and other A; the given
    // other is dropped, whatever g_VMMethodOtherIsCallerSelf says.
    if (KVObjectBase* bound = BoundSelfOf(function)) {
        other = self;
        self = bound;
    }
    return CScriptRef_Invoke(self, other, result, function, argumentCount, arguments);
}

int32_t Method_CallSelf(KVObjectBase* self, RValue* result, const RValue* method, int32_t argumentCount,
                        RValue* arguments)
{
    return Method_Call(self, self, result, method, argumentCount, arguments);
}
