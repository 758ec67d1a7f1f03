// Variable references of the stack instructions: decoding, reads, stores and deletes by scope.
#include "Files/Code/VM/VMVariables.h"

#include <cstdio>

#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/JSConversions.h"
#include "Files/Code/Struct/JSProperties.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMStackCheck.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/Conversions.h"
#include "Files/Code/Value/IntegerMath.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Value/TextBuilder.h"
#include "Files/Code/Value/ValueServices.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/GlobalVariables.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Instance/InstanceTargets.h"

namespace {

// Element references ("ptr" values made for writing) carry the stamp current when they were made;
// every use moves the stamp on by this step, so a reference works once and stale ones are refused.
// The low four bits stay clear, so a stamp never looks like the owns-its-object flag.
constexpr uint32_t kElementStampStep = 16;

// The argument-scope id: the slot in bits 0-7, the number of owner links to walk in bits 8-15.
constexpr uint32_t kArgumentSlotMask = 0xFF;
constexpr int kArgumentDepthShift = 8;
constexpr uint32_t kArgumentDepthMask = 0xFF;

// In the object an argument-scope walk reaches, variable 0 holds the arguments object and that
// object's variable 1 the holder of the argument values.
constexpr int32_t kScopeArgumentsVariable = 0;
constexpr int32_t kArgumentsHolderVariable = 1;

// Room for a reference error text with two names in it; longer texts are cut.
constexpr int kMessageSize = 1024;

// Accessor objects hold their setter in variable 1.
constexpr int32_t kAccessorSetterSlot = 1;

// Flag byte of a user variable that lives in the global scope.
constexpr uint8_t kGlobalFlag = 1;

VMAccess Outcome(bool success)
{
    return success ? VMAccess::kDone : VMAccess::kFailed;
}

bool IsGlobalUserVariable(int32_t id)
{
    return id >= VARIABLE_USER_ID_BASE && Variable_IsGlobalFlagged(id) == kGlobalFlag;
}

// Ids from the instance boundary up to the built-in limit are process-wide built-ins, which scope
// -6 reaches through their getter and setter; per-instance ids are read and written on self.
bool IsProcessBuiltin(int32_t id)
{
    return id >= Variable_BuiltIn_InstanceCount() && id < VARIABLE_BUILTIN_ID_LIMIT;
}

bool IsNumericTarget(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// Raises the "cannot be resolved" error of a target: unset values through the reference error,
// other kinds as a run-time error. Silent while the bad-references switch is on.
void ReportUnresolved(const RValue* target, const char* format, const char* first, const char* second, int32_t id,
                      int32_t index)
{
    if (g_VMIgnoreBadReferences) {
        return;
    }
    char text[kMessageSize];
    std::snprintf(text, sizeof text, format, first, second, id, index);
    if (target->Kind() == KIND_UNSET) {
        JS_ThrowReferenceError(text);
    } else {
        VM_Error("%s", text);
    }
}

// The member name a key stands for, by the script-language text rules (a struct key goes through
// its own toString or valueOf). Null when the key has no text: an unset key, a conversion that
// failed, or one that left an exception unwinding.
class KeyText {
public:
    explicit KeyText(const RValue* key)
    {
        if (key->Kind() == KIND_STRING) {
            const char* text = RValue_StringText(key);
            m_text = text != nullptr ? text : "";
            return;
        }
        if (key->Kind() == KIND_UNSET) {
            return;
        }
        const int outcome = F_JS_ToString(&m_converted, key);
        m_unwinding = outcome == JS_CONVERT_UNWINDING;
        if (outcome == JS_CONVERT_DONE && m_converted.Kind() == KIND_STRING) {
            const char* text = RValue_StringText(&m_converted);
            m_text = text != nullptr ? text : "";
        }
    }
    ~KeyText() { RValue_Free(&m_converted); }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;

    const char* Text() const { return m_text; }

    // Raises the conversion error unless an exception already unwinds; for callers without a text.
    void Report() const
    {
        if (!m_unwinding) {
            VM_Error("could not convert array-style access key to a string");
        }
    }

private:
    RValue m_converted = RValue_MakeUnset();
    const char* m_text = nullptr;
    bool m_unwinding = false;
};

// The key as messages show it (no script code runs for it).
class KeyMessageText {
public:
    explicit KeyMessageText(const RValue* key)
    {
        if (key->Kind() != KIND_UNSET) {
            m_builder.AppendValue(key);
            m_text = m_builder.Text();
        } else {
            m_text = RValue_KindName(key);
        }
    }
    const char* Text() const { return m_text; }

private:
    TextBuilder m_builder;
    const char* m_text = nullptr;
};

// The element index a key names on an object whose digit names address elements ("Array" and
// "Arguments"), or -1 for a member.
int32_t ElementIndexOf(KVObjectBase* object, const char* name)
{
    return JS_HasIndexedElements(object) ? static_cast<int32_t>(JS_ElementIndex(name)) : -1;
}

// What a value stands for as the target of scope -9 or the container of scope -10.
struct Resolved {
    KVObjectBase* object = nullptr;  // the object whose variables are reached
    RValue* array = nullptr;         // -10 only: an array value indexed by the key
    VMAccess outcome = VMAccess::kDone;
};

// Resolves a target value for a read (scope -9 semantics; containers pass allowArray).
Resolved ResolveForRead(VMFrame* frame, const VMVariableRef* ref, RValue* value, bool allowArray, bool fromElement)
{
    Resolved resolved;
    const uint32_t kind = value->Kind();
    if (allowArray && kind == KIND_ARRAY) {
        resolved.array = value;
        return resolved;
    }
    if (kind == KIND_OBJECT) {
        resolved.object = value->obj;
        return resolved;
    }
    if (kind == KIND_PTR && !fromElement) {
        if (RValue* element = VM_CheckedElement(value)) {
            return ResolveForRead(frame, ref, element, allowArray, true);
        }
        resolved.object = g_pGlobalObject;
        return resolved;
    }
    if (kind == KIND_STRING && !allowArray) {
        const char* text = RValue_StringText(value);
        VM_Error("Unable to use string \"%s\" as struct", text != nullptr ? text : "");
        resolved.outcome = VMAccess::kReported;
        return resolved;
    }
    if (kind == KIND_UNDEFINED || kind == KIND_UNSET) {
        ReportUnresolved(value, "Variable %s.%s(%d, %d) cannot be resolved.",
                         VM_ScopeTargetName(frame, ref->scope, ref->id), Code_Variable_GetName(nullptr, ref->id),
                         ref->id, ref->index);
        resolved.outcome = VMAccess::kReported;
        return resolved;
    }
    const int32_t target = RValue_ToInt32(value);
    resolved.object = Scope_GetFirstInstance(target, frame->self, frame->other);
    if (resolved.object == nullptr) {
        if (IsNumericTarget(kind) && !allowArray) {
            VM_Error("Unable to find instance for object index %d", target);
        } else {
            VM_Error("Unable to get object for index %d\n", target);
        }
        resolved.outcome = VMAccess::kReported;
    }
    return resolved;
}

// What element reads and array growth of a local take as their self: the locals object while the
// locals live in one, else the running self.
KVObjectBase* LocalOwner(const VMFrame* frame)
{
    return frame->slots != nullptr ? frame->self : frame->locals;
}

VMAccess ReadLocal(const VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    if (!VM_HasLocals(frame)) {
        return VMAccess::kFailed;
    }
    RValue* variable = ref->forWrite ? VM_FindOrCreateLocal(frame, ref->id) : VM_FindLocal(frame, ref->id);
    if (variable == nullptr) {
        // A local never written reads as what a new one would hold.
        RValue fresh{};
        fresh.kind = KIND_UNDEFINED;
        return Outcome(RValue_ArrayIndex(out, &fresh, LocalOwner(frame), ref->index, false, false));
    }
    return Outcome(RValue_ArrayIndex(out, variable, LocalOwner(frame), ref->index, ref->forWrite, ref->grow));
}

VMAccess ReadLocalOrSelf(const VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    if (ref->id >= VARIABLE_USER_ID_BASE && VM_HasLocals(frame)) {
        if (RValue* variable = VM_FindLocal(frame, ref->id)) {
            return Outcome(RValue_ArrayIndex(out, variable, LocalOwner(frame), ref->index, ref->forWrite, ref->grow));
        }
    }
    // Flagged globals are read where this scope's store puts them, so a read sees the last store.
    if (IsGlobalUserVariable(ref->id)) {
        return Outcome(Variable_GetGlobal(ref->id, ref->index, out, ref->forWrite, ref->grow));
    }
    return Outcome(Variable_GetValue(frame->self, ref->id, ref->index, out, ref->forWrite, ref->grow));
}

VMAccess ReadBuiltinScope(const VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    if (IsGlobalUserVariable(ref->id)) {
        return Outcome(Variable_GetGlobal(ref->id, ref->index, out, ref->forWrite, ref->grow));
    }
    if (IsProcessBuiltin(ref->id)) {
        return Outcome(Variable_BuiltIn_Get(VM_FrameSelfInstance(frame), ref->id, ref->index, out));
    }
    return Outcome(Variable_GetValue(frame->self, ref->id, ref->index, out, ref->forWrite, ref->grow));
}

// Scope -15: the argument and the element index the reference selects; false for ids below
// "argument".
bool ArgumentOf(const VMVariableRef* ref, RValue** argument, int32_t* element)
{
    const int32_t base = VM_ArgumentBaseId();
    if (base < 0 || ref->id < base + 1) {
        return false;
    }
    if (ref->id == base + 1) {
        *argument = VM_PassedArgument(ref->index);
        *element = ARRAY_NO_INDEX;
    } else {
        *argument = VM_PassedArgument(ref->id - base - 2);
        *element = ref->index;
    }
    return true;
}

// Scope -13: the argument slot the id names; null (after the error) when the owner chain ends,
// null without error for a slot outside the arguments.
RValue* ArgumentScopeSlot(const VMVariableRef* ref, VMFrame* frame, bool* reported)
{
    const auto slot = static_cast<int32_t>(static_cast<uint32_t>(ref->id) & kArgumentSlotMask);
    const auto depth = static_cast<int32_t>((static_cast<uint32_t>(ref->id) >> kArgumentDepthShift) & kArgumentDepthMask);
    if (depth == 0) {
        return VM_PassedArgument(slot);
    }
    KVObjectBase* scope = frame->locals;
    for (int32_t i = 0; i < depth && scope != nullptr; ++i) {
        scope = VM_GetLocalsOwner(scope);
    }
    RValue* arguments = scope != nullptr ? scope->FindVar(kScopeArgumentsVariable) : nullptr;
    RValue* holder = arguments != nullptr && arguments->Kind() == KIND_OBJECT && arguments->obj != nullptr
                         ? arguments->obj->FindVar(kArgumentsHolderVariable)
                         : nullptr;
    if (holder == nullptr || holder->Kind() != KIND_OBJECT || holder->obj == nullptr) {
        VM_Error("Unable to find any instance for argument scope '%d / %d'", slot, depth);
        *reported = true;
        return nullptr;
    }
    return holder->obj->FindVar(slot);
}

VMAccess ReadArgument(RValue* argument, int32_t element, VMFrame* frame, const VMVariableRef* ref, RValue* out)
{
    if (argument == nullptr) {
        *out = RValue_MakeUndefined();
        return VMAccess::kDone;
    }
    return Outcome(RValue_ArrayIndex(out, argument, frame->self, element, ref->forWrite, ref->grow));
}

VMAccess ReadStackTarget(VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    Resolved resolved = ResolveForRead(frame, ref, &ref->target, false, false);
    if (resolved.outcome != VMAccess::kDone) {
        *out = RValue_MakeUndefined();
        return resolved.outcome;
    }
    return Outcome(Variable_GetValue(resolved.object, ref->id, ref->index, out, ref->forWrite, ref->grow));
}

int32_t KeyIndex(const RValue* key)
{
    return Real_ToInt32Truncated(RValue_ToReal(key));
}

VMAccess ReadContainer(VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    // The container is read in place: a copy-on-write clone made while reading for a write stays
    // with the reference and is released with it.
    Resolved resolved = ResolveForRead(frame, ref, &ref->target, true, false);
    if (resolved.outcome != VMAccess::kDone) {
        *out = RValue_MakeUndefined();
        return resolved.outcome;
    }
    if (resolved.array != nullptr) {
        return Outcome(RValue_ArrayIndex(out, resolved.array, frame->self, KeyIndex(&ref->key), ref->forWrite, ref->grow));
    }
    KeyText name(&ref->key);
    if (name.Text() == nullptr) {
        name.Report();
        *out = RValue_MakeUndefined();
        return VMAccess::kReported;
    }
    if (const int32_t element = ElementIndexOf(resolved.object, name.Text()); element >= 0) {
        JS_GetElement(resolved.object, element, out);
        return VMAccess::kDone;
    }
    const int32_t id = resolved.object != nullptr ? Code_Variable_FindAny(resolved.object, name.Text()) : -1;
    if (id >= 0) {
        Variable_GetValue(resolved.object, id, ARRAY_NO_INDEX, out, ref->forWrite, ref->grow);
    }
    if (out->Kind() == KIND_UNSET) {
        *out = RValue_MakeUndefined();
    }
    return VMAccess::kDone;
}

VMAccess ReadStatic(const VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    KVObjectBase* statics = Code_GetStaticStruct(frame->code);
    if (statics == nullptr) {
        return VMAccess::kFailed;
    }
    return Outcome(Variable_GetValue(statics, ref->id, ref->index, out, ref->forWrite, ref->grow));
}

// Stores into a variable of an object; a read-only built-in is refused by Variable_SetValue, which
// reports it.
VMAccess WriteObject(KVObjectBase* object, int32_t id, int32_t index, RValue* value)
{
    if (object == nullptr) {
        return VMAccess::kFailed;
    }
    if (Variable_IsReadOnlyBuiltIn(object, id)) {
        Variable_SetValue(object, id, index, value);
        return VMAccess::kReported;
    }
    return Outcome(Variable_SetValue(object, id, index, value));
}

// Stores on every instance the target names. The variable services report targets that name no
// instance; writes to destroyed instances quietly do nothing.
VMAccess WriteOnTarget(int32_t target, int32_t id, int32_t index, RValue* value)
{
    return Variable_SetOnTarget(target, id, index, value) ? VMAccess::kDone : VMAccess::kReported;
}

VMAccess WriteBuiltinScope(const VMVariableRef* ref, VMFrame* frame, RValue* value)
{
    if (IsGlobalUserVariable(ref->id)) {
        Variable_SetGlobal(ref->id, ref->index, value);
        return VMAccess::kDone;
    }
    if (!IsProcessBuiltin(ref->id)) {
        return WriteObject(frame->self, ref->id, ref->index, value);
    }
    const BuiltinVariable* entry = Variable_BuiltIn_Get(ref->id);
    if (entry == nullptr || entry->canSet == 0 || entry->setter == nullptr) {
        VM_Error("unable to set built in variable %s\n", Variable_BuiltIn_GetName(ref->id));
        return VMAccess::kReported;
    }
    return Outcome(entry->setter(VM_FrameSelfInstance(frame), ref->index, value));
}

VMAccess WriteLocalOrSelf(const VMVariableRef* ref, VMFrame* frame, RValue* value)
{
    if (IsGlobalUserVariable(ref->id)) {
        Variable_SetGlobal(ref->id, ref->index, value);
        return VMAccess::kDone;
    }
    return WriteObject(frame->self, ref->id, ref->index, value);
}

// Arguments do not own a reference to a string they hold (entry arguments are copied without
// one), so the string gains one before it is overwritten and the caller's copy stays alive.
VMAccess WriteArgument(RValue* argument, int32_t element, VMFrame* frame, RValue* value)
{
    if (argument == nullptr) {
        return VMAccess::kFailed;
    }
    if (argument->Kind() == KIND_STRING && argument->str != nullptr) {
        argument->str->IncRef();
    }
    RValue_SetIndexed(argument, value, frame->self, element);
    return VMAccess::kDone;
}

// A numeric target names self, other, the global scope or instances.
VMAccess WriteNumericTarget(int32_t target, const VMVariableRef* ref, VMFrame* frame, RValue* value)
{
    switch (target) {
    case TARGET_SELF:
        return WriteObject(frame->self, ref->id, ref->index, value);
    case TARGET_OTHER:
        return WriteObject(frame->other, ref->id, ref->index, value);
    case TARGET_GLOBAL:
        Variable_SetGlobal(ref->id, ref->index, value);
        return VMAccess::kDone;
    default:
        return WriteOnTarget(target, ref->id, ref->index, value);
    }
}

VMAccess WriteStackTarget(const VMVariableRef* ref, VMFrame* frame, RValue* target, RValue* value, bool fromElement)
{
    const uint32_t kind = target->Kind();
    if (IsNumericTarget(kind)) {
        return WriteNumericTarget(RValue_ToInt32(target), ref, frame, value);
    }
    if (kind == KIND_OBJECT) {
        return WriteObject(target->obj, ref->id, ref->index, value);
    }
    if (kind == KIND_PTR && !fromElement) {
        if (RValue* element = VM_CheckedElement(target)) {
            return WriteStackTarget(ref, frame, element, value, true);
        }
        return WriteObject(g_pGlobalObject, ref->id, ref->index, value);
    }
    ReportUnresolved(target, "Variable %s.%s(%d, %d) cannot be resolved.", VM_ScopeTargetName(frame, ref->scope, ref->id),
                     Code_Variable_GetName(nullptr, ref->id), ref->id, ref->index);
    return VMAccess::kReported;
}

// A struct member named by a key: an accessor member stores through its setter.
VMAccess WriteMember(KVObjectBase* object, const char* name, RValue* value)
{
    const int32_t id = Code_Variable_FindOrAdd(object, name);
    RValue* member = object->FindVar(id);
    if (member != nullptr && member->Kind() == KIND_ACCESSOR && member->obj != nullptr) {
        RValue* setter = member->obj->FindVar(kAccessorSetterSlot);
        if (setter != nullptr && setter->obj != nullptr &&
            (setter->Kind() == KIND_OBJECT || setter->Kind() == KIND_ACCESSOR)) {
            RValue scratch = RValue_MakeUndefined();
            Value_CallMethod(&scratch, setter->obj, object, object, 1, value);
            RValue_Free(&scratch);
        }
        return VMAccess::kDone;
    }
    return WriteObject(object, id, ARRAY_NO_INDEX, value);
}

VMAccess WriteContainer(const VMVariableRef* ref, VMFrame* frame, RValue* container, RValue* value, bool fromElement)
{
    const uint32_t kind = container->Kind();
    if (kind == KIND_ARRAY) {
        RValue_SetIndexed(container, value, frame->self, KeyIndex(&ref->key));
        return VMAccess::kDone;
    }
    if (kind == KIND_PTR && !fromElement) {
        if (RValue* element = VM_CheckedElement(container)) {
            return WriteContainer(ref, frame, element, value, true);
        }
        RValue global = RValue_MakeUndefined();
        global.obj = g_pGlobalObject;
        global.kind = KIND_OBJECT;
        return WriteContainer(ref, frame, &global, value, true);
    }
    if (kind == KIND_OBJECT && container->obj != nullptr) {
        KeyText name(&ref->key);
        if (name.Text() == nullptr) {
            name.Report();
            return VMAccess::kReported;
        }
        // Element stores follow the same rule as element reads.
        if (const int32_t element = ElementIndexOf(container->obj, name.Text()); element >= 0) {
            JS_PutElement(container->obj, element, value);
            return VMAccess::kDone;
        }
        return WriteMember(container->obj, name.Text(), value);
    }
    KeyMessageText shown(&ref->key);
    ReportUnresolved(container, "Variable %s[%s](%d, %d) cannot be resolved.", RValue_KindName(container),
                     shown.Text(), ref->id, ref->index);
    return VMAccess::kReported;
}

VMAccess WriteStatic(const VMVariableRef* ref, VMFrame* frame, RValue* value)
{
    KVObjectBase* statics = Code_GetStaticStruct(frame->code);
    if (statics == nullptr) {
        return VMAccess::kDone;  // no running code: nothing is stored
    }
    if (RValue* variable = statics->FindVar(ref->id)) {
        GCContextScope context(statics);
        RValue_SetIndexed(variable, value, statics, ref->index);
        return VMAccess::kDone;
    }
    return WriteObject(statics, ref->id, ref->index, value);
}

// The delete hook of the object, given the member name; false without a hook.
void DeleteMember(KVObjectBase* object, const char* name, RValue* result)
{
    if (object != nullptr && object->deleteProperty != nullptr && name != nullptr) {
        object->deleteProperty(object, result, name, false);
    }
}

}  // namespace

uint8_t* VM_TakeReference(uint32_t word, uint32_t reference, uint8_t* stackPointer, bool forPop, const VMFrame* frame,
                          VMVariableRef* ref)
{
    const bool noIndex = (reference & VMREF_NO_INDEX) != 0;
    const bool write = (reference & VMREF_FOR_WRITE) != 0;
    ref->id = static_cast<int32_t>(reference & VMREF_ID_MASK);
    ref->forWrite = write && !forPop;
    ref->grow = write && noIndex && !forPop;
    ref->index = ARRAY_NO_INDEX;
    if (!noIndex || ref->grow) {
        ref->index = VMStack_Read<int32_t>(stackPointer);
        stackPointer += sizeof(int32_t);
    }
    if ((reference & VMREF_SCOPE_IN_WORD) != 0) {
        ref->scope = static_cast<int16_t>(word & VMI_SHORT_MASK);
    } else {
        ref->scope = VMStack_Read<int32_t>(stackPointer);
        stackPointer += sizeof(int32_t);
    }
    if ((reference & VMREF_INSTANCE_SCOPE) != 0) {
        ref->scope += INSTANCE_ID_BASE;
    }
    ref->target = RValue_MakeUnset();
    ref->key = RValue_MakeUnset();
    const int64_t values = ref->scope == VMSCOPE_STACK_TARGET ? 1 : ref->scope == VMSCOPE_CONTAINER_KEY ? 2 : 0;
    if (!frame->Holds(stackPointer, values * VM_VALUE_SLOT)) {
        return nullptr;
    }
    // A scope from the stack takes values only where the code's check knew it would.
    if (values > 0 && (reference & VMREF_SCOPE_IN_WORD) == 0 && !VM_CheckKnowsTarget(frame)) {
        return nullptr;
    }
    if (ref->scope == VMSCOPE_STACK_TARGET) {
        ref->target = VMStack_Read<RValue>(stackPointer);
        stackPointer += VM_VALUE_SLOT;
    } else if (ref->scope == VMSCOPE_CONTAINER_KEY) {
        ref->target = VMStack_Read<RValue>(stackPointer);
        ref->key = VMStack_Read<RValue>(stackPointer + VM_VALUE_SLOT);
        stackPointer += 2 * VM_VALUE_SLOT;
    }
    return stackPointer;
}

void VMVariableRef_Release(VMVariableRef* ref)
{
    // Only scopes -9 and -10 take values off the stack.
    if (ref->target.Kind() != KIND_UNSET || ref->key.Kind() != KIND_UNSET) {
        RValue_Free(&ref->target);
        RValue_Free(&ref->key);
        ref->target = RValue_MakeUnset();
        ref->key = RValue_MakeUnset();
    }
}

VMAccess VM_ReadVariable(VMVariableRef* ref, VMFrame* frame, RValue* out)
{
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    const int32_t scope = ref->scope;
    if (scope >= 0) {
        return Outcome(Variable_GetFromTarget(scope, ref->id, ref->index, out, ref->forWrite, ref->grow));
    }
    switch (scope) {
    case VMSCOPE_SELF:
        return Outcome(Variable_GetValue(frame->self, ref->id, ref->index, out, ref->forWrite, ref->grow));
    case VMSCOPE_OTHER:
        return Outcome(Variable_GetValue(frame->other, ref->id, ref->index, out, ref->forWrite, ref->grow));
    case VMSCOPE_NONE:
        g_VariableTargetNotFound = true;
        return VMAccess::kFailed;
    case VMSCOPE_GLOBAL:
        return Outcome(Variable_GetGlobal(ref->id, ref->index, out, ref->forWrite, ref->grow));
    case VMSCOPE_BUILTIN:
        return ReadBuiltinScope(ref, frame, out);
    case VMSCOPE_LOCAL:
        return ReadLocal(ref, frame, out);
    case VMSCOPE_LOCAL_OR_SELF:
        return ReadLocalOrSelf(ref, frame, out);
    case VMSCOPE_STACK_TARGET:
        return ReadStackTarget(ref, frame, out);
    case VMSCOPE_CONTAINER_KEY:
        return ReadContainer(ref, frame, out);
    case VMSCOPE_ARGUMENT_SCOPE: {
        bool reported = false;
        RValue* slot = ArgumentScopeSlot(ref, frame, &reported);
        if (reported) {
            *out = RValue_MakeUndefined();
            return VMAccess::kReported;
        }
        return ReadArgument(slot, ref->index, frame, ref, out);
    }
    case VMSCOPE_UNSET:
        return VMAccess::kDone;  // the value stays unset
    case VMSCOPE_ARGUMENTS: {
        RValue* argument = nullptr;
        int32_t element = ARRAY_NO_INDEX;
        if (!ArgumentOf(ref, &argument, &element)) {
            return VMAccess::kFailed;
        }
        return ReadArgument(argument, element, frame, ref, out);
    }
    case VMSCOPE_STATIC:
        return ReadStatic(ref, frame, out);
    default:
        // All (-3) and the other negative targets, which name no instance.
        return Outcome(Variable_GetFromTarget(scope, ref->id, ref->index, out, ref->forWrite, ref->grow));
    }
}

VMAccess VM_WriteVariable(VMVariableRef* ref, VMFrame* frame, RValue* value)
{
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    const int32_t scope = ref->scope;
    if (scope >= 0) {
        return WriteOnTarget(scope, ref->id, ref->index, value);
    }
    switch (scope) {
    case VMSCOPE_SELF:
        return WriteObject(frame->self, ref->id, ref->index, value);
    case VMSCOPE_OTHER:
        return WriteObject(frame->other, ref->id, ref->index, value);
    case VMSCOPE_GLOBAL:
        Variable_SetGlobal(ref->id, ref->index, value);
        return VMAccess::kDone;
    case VMSCOPE_BUILTIN:
        return WriteBuiltinScope(ref, frame, value);
    case VMSCOPE_LOCAL:
        VM_StoreLocal(frame, ref->id, ref->index, value);
        return VMAccess::kDone;
    case VMSCOPE_LOCAL_OR_SELF:
        return WriteLocalOrSelf(ref, frame, value);
    case VMSCOPE_STACK_TARGET:
        return WriteStackTarget(ref, frame, &ref->target, value, false);
    case VMSCOPE_CONTAINER_KEY:
        return WriteContainer(ref, frame, &ref->target, value, false);
    case VMSCOPE_ARGUMENT_SCOPE: {
        bool reported = false;
        RValue* slot = ArgumentScopeSlot(ref, frame, &reported);
        return reported ? VMAccess::kReported : WriteArgument(slot, ref->index, frame, value);
    }
    case VMSCOPE_ARGUMENTS: {
        RValue* argument = nullptr;
        int32_t element = ARRAY_NO_INDEX;
        if (!ArgumentOf(ref, &argument, &element)) {
            return VMAccess::kFailed;
        }
        return WriteArgument(argument, element, frame, value);
    }
    case VMSCOPE_STATIC:
        return WriteStatic(ref, frame, value);
    default:
        return VMAccess::kInvalidScope;
    }
}

void VM_DeleteVariable(VMVariableRef* ref, VMFrame* frame, RValue* result)
{
    *result = RValue_MakeBool(false);
    switch (ref->scope) {
    case VMSCOPE_LOCAL: {
        if (frame->slots != nullptr || frame->locals != nullptr) {
            // A local never written holds what a new one would: undefined.
            const RValue* variable = VM_FindLocal(frame, ref->id);
            *result = RValue_MakeBool(variable == nullptr || variable->Kind() == KIND_UNDEFINED);
        }
        return;
    }
    case VMSCOPE_STACK_TARGET:
    case VMSCOPE_CONTAINER_KEY: {
        RValue* target = &ref->target;
        if (target->Kind() == KIND_UNSET) {
            JS_ThrowReferenceError("Cannot find variable to delete");
            return;
        }
        if (target->Kind() != KIND_OBJECT) {
            return;
        }
        if (ref->scope == VMSCOPE_STACK_TARGET) {
            DeleteMember(target->obj, Code_Variable_GetName(nullptr, ref->id), result);
            return;
        }
        KeyText name(&ref->key);
        if (name.Text() == nullptr) {
            name.Report();
            return;
        }
        DeleteMember(target->obj, name.Text(), result);
        return;
    }
    default:
        return;  // nothing else can be deleted
    }
}

void VM_StoreLocal(VMFrame* frame, int32_t id, int32_t index, const RValue* value)
{
    if (!VM_HasLocals(frame)) {
        return;
    }
    RValue* variable = VM_FindOrCreateLocal(frame, id);
    if (variable != nullptr && !RValue_SetIndexedScalar(variable, value, index)) {
        // Slots belong to no collected object: the store reports its references to none.
        GCContextScope context(frame->slots != nullptr ? nullptr : frame->locals);
        RValue_SetIndexed(variable, value, frame->self, index);
    }
}

const char* VM_ScopeTargetName(VMFrame* frame, int32_t scope, int32_t id)
{
    return Variable_GetTargetObjectName(frame->self, frame->other, scope, id);
}

CInstance* VM_FrameSelfInstance(const VMFrame* frame)
{
    KVObjectBase* self = frame->self;
    return self != nullptr && self->kind == OBJECT_KIND_INSTANCE ? Object_AsInstance(self) : nullptr;
}

int32_t g_VMArgumentBase = -1;
int32_t g_VMArgumentBaseCount = -1;

int32_t VM_FindArgumentBaseId()
{
    g_VMArgumentBaseCount = Variable_BuiltIn_Count();
    g_VMArgumentBase = Variable_BuiltIn_Find("argument_relative");
    return g_VMArgumentBase;
}

RValue* VM_CheckedElement(const RValue* reference)
{
    const bool current = reference->flags == g_ArrayElementRefStamp && reference->ptr != nullptr;
    g_ArrayElementRefStamp += kElementStampStep;
    if (g_ArrayElementRefStamp == 0) {
        g_ArrayElementRefStamp = kElementStampStep;
    }
    return current ? static_cast<RValue*>(reference->ptr) : nullptr;
}

RValue* VM_PassedArgument(int32_t n)
{
    RValue* arguments = VM_CurrentArguments();
    return arguments != nullptr && n >= 0 && n < VM_CurrentArgumentCount() ? &arguments[n] : nullptr;
}

int32_t VM_PassedArgumentCount()
{
    return VM_CurrentArgumentCount();
}
