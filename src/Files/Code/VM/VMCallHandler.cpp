// The call instruction in its two forms.
#include "Files/Code/VM/VMCallHandler.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Builtin/FunctionId.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Struct/CScriptRef.h"
#include "Files/Code/GC/GCRegistry.h"
#include "Files/Code/Value/ArgumentReaders.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Extension/ExtensionCall.h"
#include "Files/Code/Struct/Method.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

namespace {

// call.v keeps the callable and the self value above the arguments.
constexpr int32_t kCallableSlots = 2;

int32_t ArgumentCountOf(uint32_t word)
{
    return static_cast<int32_t>(word & VMI_SHORT_MASK);
}

// call.i 499999: the first argument names the script; the others are its arguments.
uint8_t* CallScriptFromArgument(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    int32_t argumentCount = ArgumentCountOf(word);
    if (argumentCount == 0) {
        return VM_ExecutionError(frame, "call to non-existent script\n");
    }
    const int32_t id = KVGetInt32(VMStack_Value(stackPointer), 0);
    RValue_Free(VMStack_Value(stackPointer));
    *VMStack_Value(stackPointer) = RValue_MakeUndefined();
    CScript* script = Function_IsScriptId(id) ? Script_Get(Function_ScriptIndexFromId(id)) : nullptr;
    return VM_CallScript(script, argumentCount - 1, stackPointer + VM_VALUE_SLOT, frame, nullptr);
}

uint8_t* CallByIndex(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const auto id = static_cast<int32_t>(*operand);
    if (Function_IsBuiltinRange(id)) {
        return VM_CallBuiltin(word, stackPointer, operand, frame);
    }
    if (id == FUNCTION_ID_SCRIPT_FROM_ARGUMENT) {
        return CallScriptFromArgument(word, stackPointer, frame);
    }
    if (Function_IsScriptId(id)) {
        return VM_CallScriptById(word, stackPointer, operand, frame);
    }
    if (Function_IsExtensionId(id)) {
        return VM_CallExtensionById(word, stackPointer, operand, frame);
    }
    // A negative index names nothing: reported as an invalid built-in.
    return VM_CallBuiltin(word, stackPointer, operand, frame);
}

// The callable, the self value and the arguments of a call.v, all released and replaced by result.
uint8_t* FinishCallValue(uint8_t* stackPointer, int32_t argumentCount, const RValue& result)
{
    return VM_ReplaceArgumentsWithResult(stackPointer, argumentCount + kCallableSlots, result);
}

// A call.v that cannot call: its slots are released and undefined takes their place before the
// error is raised, so the stack stays whole whether the error returns or unwinds.
uint8_t* FailCallValue(uint8_t* stackPointer, int32_t argumentCount)
{
    return FinishCallValue(stackPointer, argumentCount, RValue_MakeUndefined());
}

// What a self value names for a method call.
struct SelfChoice {
    bool names = false;  // number, int32, int64, ptr, struct or reference
    bool notFound = false;  // a reference whose target has no instance
    int32_t id = 0;  // the reference's target
    KVObjectBase* object = nullptr;
};

// A number names the frame's self; a ptr or a struct is the object; a reference is the first
// instance of its target. Other kinds name nothing.
SelfChoice ChooseSelf(const RValue* selfValue, VMFrame* frame)
{
    SelfChoice choice;
    switch (selfValue->Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
        choice.names = true;
        choice.object = frame->self;
        break;
    case KIND_PTR:
        // Only a registered object gets here (CallValue refuses any other pointer).
        choice.names = true;
        choice.object = static_cast<KVObjectBase*>(selfValue->ptr);
        break;
    case KIND_OBJECT:
        choice.names = true;
        choice.object = selfValue->obj;
        break;
    case KIND_REF:
        choice.names = true;
        choice.id = selfValue->i32;
        choice.object = Scope_GetFirstInstance(choice.id, frame->self, frame->other);
        choice.notFound = choice.object == nullptr;
        break;
    default:
        break;
    }
    return choice;
}

KVObjectBase* BoundSelfOf(const CScriptRef* method)
{
    return method->boundSelf.Kind() == KIND_OBJECT ? method->boundSelf.obj : nullptr;
}

// A method without byte code runs at once.
uint8_t* CallNative(CScriptRef* method, const RValue* selfValue, uint8_t* stackPointer, int32_t argumentCount,
                    VMFrame* frame)
{
    if (method->nativeFunction == nullptr && method->compiledFunction == nullptr && method->extensionIndex < 0) {
        uint8_t* slot = FailCallValue(stackPointer, argumentCount);
        VM_Error("Invalid callv target #1");
        return slot;
    }
    KVObjectBase* self = frame->self;
    KVObjectBase* other = frame->other;
    if (KVObjectBase* bound = BoundSelfOf(method)) {
        self = bound;
        other = frame->self;
    } else {
        const SelfChoice choice = ChooseSelf(selfValue, frame);
        if (choice.notFound) {
            VM_Error("Unable to get object for index %d\n", choice.id);
        } else if (choice.names && choice.object != nullptr) {
            self = choice.object;
            other = frame->self;
        }
    }
    RValue* arguments = VMStack_Value(stackPointer) + kCallableSlots;
    RValue result = RValue_MakeUndefined();
    {
        GCContextScope context(nullptr);
        if (method->nativeFunction != nullptr) {
            VM_CallNativeMethod(method, &result, self, other, argumentCount, arguments);
        } else if (method->compiledFunction != nullptr) {
            VM_CallCompiledMethod(method, &result, self, other, argumentCount, arguments);
        } else {
            Extension_Call(self, other, method->extensionIndex, argumentCount, arguments, &result);
        }
    }
    g_VMCurrentFrame = frame;
    if (g_VMUnwind.unwinding) {
        RValue_Free(&result);
        return stackPointer;
    }
    return FinishCallValue(stackPointer, argumentCount, result);
}

// A method with byte code opens a script call in this frame.
uint8_t* CallByteCode(CScriptRef* method, CCode* code, bool fromIndex, uint8_t* stackPointer, int32_t argumentCount,
                      VMFrame* frame)
{
    RValue* callable = VMStack_Value(stackPointer);
    RValue* selfValue = callable + 1;
    // A locals object only where the call's locals must be one; otherwise they open in slots.
    KVObjectBase* locals = nullptr;
    if (VM_MethodCallNeedsLocalsObject(code, method)) {
        locals = VM_CreateLocals(code->locals);
        if (locals != nullptr && method->scope.Kind() == KIND_OBJECT) {
            VM_SetLocalsOwner(locals, method->scope.obj);
        }
    }
    // A reference whose target has no instance leaves the frame's self.
    const SelfChoice choice = ChooseSelf(selfValue, frame);
    KVObjectBase* named = choice.notFound ? frame->self : choice.object;
    KVObjectBase* bound = BoundSelfOf(method);
    KVObjectBase* self = bound != nullptr ? bound : named;
    KVObjectBase* other = frame->other;
    if (!fromIndex && g_VMMethodOtherIsCallerSelf) {
        if (bound == nullptr) {
            other = frame->self;
        } else if (choice.names) {
            other = named;
        }
    }
    RValue_Free(callable);
    RValue_Free(selfValue);

    uint8_t* arguments = stackPointer + VM_VALUE_SLOT * kCallableSlots;
    const int32_t length = VM_MethodLength(method);
    arguments = VM_PadArguments(arguments, &argumentCount, length, frame);
    if (arguments == nullptr) {
        return VM_AbortFrame(frame);
    }
    uint8_t* calleeStack = VM_CallScript(method->script, argumentCount, arguments, frame, locals, method);
    if (locals != nullptr && (code->flags & CODE_FLAG_KEEPS_LOCALS) == 0 && frame->locals == locals) {
        frame->localsGiven = 0;
    }
    frame->self = self;
    frame->other = other;
    VM_SetCurrentSelf(self);
    return calleeStack;
}

uint8_t* CallValue(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t argumentCount = ArgumentCountOf(word);
    const RValue* callable = VMStack_Value(stackPointer);
    KVObjectBase* object = nullptr;
    int32_t index = -1;
    const bool fromIndex = VM_ValueNamesFunction(callable, &index);
    if (fromIndex) {
        RValue made = RValue_MakeUndefined();
        if (!VM_IsFunctionIndexCallable(index) || !Method_MakeForFunctionIndex(&made, index, frame->self, frame->other)) {
            uint8_t* slot = FailCallValue(stackPointer, argumentCount);
            VM_Error("attempting to call invalid function with script index %d", index);
            return slot;
        }
        object = made.obj;
    } else if (callable->Kind() == KIND_OBJECT) {
        object = callable->obj;
    } else if (callable->Kind() == KIND_UNSET) {
        uint8_t* slot = FailCallValue(stackPointer, argumentCount);
        JS_ThrowReferenceError("Invalid callv target");
        return slot;
    }
    if (object == nullptr || object->kind != OBJECT_KIND_METHOD) {
        uint8_t* slot = FailCallValue(stackPointer, argumentCount);
        // The bad-references switch silences this one: the call just gives undefined.
        if (!g_VMIgnoreBadReferences) {
            VM_Error("Invalid callv target #2");
        }
        return slot;
    }
    // A ptr self value is used as an object only when it is one the collector knows: a script can
    // hold pointers to anything (an array element, an object freed since).
    const RValue* selfValue = callable + 1;
    if (selfValue->Kind() == KIND_PTR && !GCRegistry_Holds(&g_GCRegistry, selfValue->ptr)) {
        uint8_t* slot = FailCallValue(stackPointer, argumentCount);
        VM_Error("Invalid callv self pointer");
        return slot;
    }
    auto* method = static_cast<CScriptRef*>(object);
    CCode* code = method->script != nullptr ? method->script->GetCode() : nullptr;
    if (code != nullptr && code->buffer != nullptr) {
        return CallByteCode(method, code, fromIndex, stackPointer, argumentCount, frame);
    }
    return CallNative(method, callable + 1, stackPointer, argumentCount, frame);
}

}  // namespace

uint8_t* DoCall(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const uint32_t type = (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
    if (type == VMTYPE_INT32 && (word & VMI_OPERAND_FLAG) != 0) {
        return CallByIndex(word, stackPointer, operand, frame);
    }
    if (type == VMTYPE_VARIABLE) {
        return CallValue(word, stackPointer, frame);
    }
    return VM_ExecutionError(frame, "DoCall :: Execution Engine type error");
}
