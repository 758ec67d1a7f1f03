// The stack instructions: push, push.l, push.g, push.b, push.i, pop, popz and dup.
#include "Files/Code/VM/VMPushPop.h"

#include <algorithm>
#include <cstring>

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Instance/CInstance.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocalAccess.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStackCheck.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Code/Variable/BuiltinVariables.h"
#include "Files/Code/Variable/GlobalObject.h"
#include "Files/Code/Variable/VariableAccess.h"
#include "Files/Code/Variable/VariableNames.h"
#include "Files/Code/Instance/InstanceTargets.h"
#include "Files/Support/GameData.h"

namespace {

// The first stamp of element references; see the stamp step in VMVariables.cpp.
constexpr uint32_t kFirstElementStamp = 16;
// Stack offsets of the pop.e swap form count 4-byte units.
constexpr int32_t kSwapUnit = 4;
// dup: types up to string copy entries; the rest copy nothing.
constexpr uint32_t kLastDuplicatedType = VMTYPE_STRING;

// A dup whose entries would reach beyond the stack block (malformed code).
constexpr const char* kDupBeyondStack = "DoDup :: Execution Error - entries beyond the stack";

const char* const* s_watchStrings = nullptr;
int32_t s_watchStringCount = 0;

int32_t ShortImmediate(uint32_t word)
{
    return static_cast<int16_t>(word & VMI_SHORT_MASK);
}

const char* VariableName(int32_t id)
{
    return Code_Variable_GetName(nullptr, id);
}

// Releases a value that was taken off the stack when the scope ends, also when an error unwinds.
class ValueGuard {
public:
    explicit ValueGuard(RValue* value) : m_value(value) {}
    ~ValueGuard()
    {
        if (m_value != nullptr) {
            RValue_Free(m_value);
        }
    }
    ValueGuard(const ValueGuard&) = delete;
    ValueGuard& operator=(const ValueGuard&) = delete;
    void Dismiss() { m_value = nullptr; }

private:
    RValue* m_value;
};

// Releases the target, container and key a reference took off the stack.
class ReferenceGuard {
public:
    explicit ReferenceGuard(VMVariableRef* ref) : m_ref(ref) {}
    ~ReferenceGuard() { VMVariableRef_Release(m_ref); }
    ReferenceGuard(const ReferenceGuard&) = delete;
    ReferenceGuard& operator=(const ReferenceGuard&) = delete;

private:
    VMVariableRef* m_ref;
};

// Whether bytes from a stack position lie in the running call's own part of the stack.
bool InsideOwnStack(const VMFrame* frame, const uint8_t* from, int64_t bytes)
{
    return from >= frame->stackBase && bytes >= 0 && frame->Holds(from, bytes);
}

uint8_t* PushString(uint8_t* stackPointer, uint32_t index, VMFrame* frame)
{
    GCContextScope context(nullptr);
    uint32_t length = 0;
    const char* text = GameData_GetString(index, &length);
    if (text == nullptr) {
        return VM_ExecutionError(frame, "Push :: Execution Error - string %u not in the string table", index);
    }
    return VMStack_Push(stackPointer, RefString_Create(text, length));
}

uint8_t* PushWatchString(uint8_t* stackPointer, uint32_t index)
{
    GCContextScope context(nullptr);
    const char* text = index < static_cast<uint32_t>(s_watchStringCount) ? s_watchStrings[index] : nullptr;
    RefString* record = text != nullptr && text[0] != '\0' ? RefString_Create(text, std::strlen(text)) : nullptr;
    return VMStack_Push(stackPointer, record);
}

uint8_t* PushConstant(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const uint32_t type = VMInstr_FirstType(word);
    if (VM_OPERAND_SIZE[type] > 0 && (word & VMI_OPERAND_FLAG) == 0) {
        return VM_ExecutionError(frame, "Push :: Execution Error - Instruction malformed");
    }
    // Only the string forms allocate, so only they run inside the push's empty collector context.
    const auto* bytes = reinterpret_cast<const uint8_t*>(operand);
    switch (type) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
        return VMStack_Push(stackPointer, VMStack_Read<uint64_t>(bytes));
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        return VMStack_Push(stackPointer, VMStack_Read<uint32_t>(bytes));
    case VMTYPE_STRING:
        return PushString(stackPointer, *operand, frame);
    case VMTYPE_DEBUG_STRING:
        return PushWatchString(stackPointer, *operand);
    case VMTYPE_SPECIAL:
        return VMStack_Push(stackPointer, ShortImmediate(word));
    default:
        return stackPointer;  // types 8 to 14 push nothing
    }
}

// Explains a read that failed or gave nothing. Returns the stack pointer the handler returns.
uint8_t* ReportRead(VMAccess outcome, const VMVariableRef& ref, const RValue& value, uint8_t* stackPointer,
                    VMFrame* frame)
{
    const bool unset = value.Kind() == KIND_UNSET;
    if (outcome == VMAccess::kReported || (outcome == VMAccess::kDone && !unset)) {
        return stackPointer;
    }
    const char* name = VariableName(ref.id);
    if (outcome == VMAccess::kFailed && g_ArrayIndexError.pending) {
        return VM_ExecutionError(frame, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                                 g_ArrayIndexError.index, g_ArrayIndexError.length, ref.scope, name, ref.id, ref.index);
    }
    if (outcome == VMAccess::kFailed && g_VariableTargetNotFound) {
        return VM_ExecutionError(frame, "Unable to find any instance for object index '%d' name '%s'", ref.scope,
                                 Target_ObjectName(ref.scope));
    }
    if (unset) {
        return VM_ExecutionError(frame, "Variable %s.%s(%d, %d) not set before reading it.",
                                 VM_ScopeTargetName(frame, ref.scope, ref.id), name, ref.id, ref.index);
    }
    int32_t shown = ref.scope;
    if (ref.scope == VMSCOPE_SELF && VM_FrameSelfInstance(frame) != nullptr) {
        shown = VM_FrameSelfInstance(frame)->id;
    }
    return VM_ExecutionError(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, name, ref.id,
                             ref.index);
}

// pop.v.v: the handler bits of the opcode and both type fields.
constexpr uint32_t kPopValueMask = (VMI_HANDLER_MASK << VMI_OPCODE_SHIFT) | (0xFFu << VMI_FIRST_TYPE_SHIFT);
constexpr uint32_t kPopValueWord = (uint32_t{VMH_POP} << VMI_OPCODE_SHIFT) |
                                   (uint32_t{VMTYPE_VARIABLE} << VMI_SECOND_TYPE_SHIFT) |
                                   (uint32_t{VMTYPE_VARIABLE} << VMI_FIRST_TYPE_SHIFT);

// The reference bits of a plain read or store of a local: scope -7 in the word, no instance scope,
// no preparation for writing. Whether an index is popped is left open.
constexpr uint32_t kLocalReferenceBits = VMREF_SCOPE_IN_WORD | VMREF_INSTANCE_SCOPE | VMREF_FOR_WRITE;

bool IsPlainLocalReference(uint32_t word, uint32_t reference)
{
    return (word & VMI_OPERAND_FLAG) != 0 && static_cast<int16_t>(word & VMI_SHORT_MASK) == VMSCOPE_LOCAL &&
           (reference & kLocalReferenceBits) == VMREF_SCOPE_IN_WORD;
}

// push.v of a local (or of an element of an array local) that holds a scalar: the general read would
// end in a plain copy, so the copy is made here without the reference decoding and the read
// dispatch. Null when the general read is needed.
uint8_t* PushLocalScalar(uint32_t word, uint8_t* stackPointer, uint32_t reference, VMFrame* frame)
{
    if (!IsPlainLocalReference(word, reference)) {
        return nullptr;
    }
    uint8_t* top = stackPointer;
    int32_t index = ARRAY_NO_INDEX;
    if ((reference & VMREF_NO_INDEX) == 0) {
        index = VMStack_Read<int32_t>(top);
        top += sizeof(int32_t);
    }
    const RValue* value = VM_LocalScalar(frame, static_cast<int32_t>(reference & VMREF_ID_MASK), index);
    if (value == nullptr) {
        return nullptr;
    }
    // What every variable read starts with (VM_ReadVariable).
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return VMStack_Push(top, *value);
}

// push.v of "argument0" .. "argument15" (scope -15 in the word, no index) holding a scalar: the
// general read would copy the argument of the running call as it is. Null when it is needed.
uint8_t* PushArgumentScalar(uint32_t word, uint8_t* stackPointer, uint32_t reference)
{
    constexpr uint32_t kPlainArgumentBits = VMREF_SCOPE_IN_WORD | VMREF_NO_INDEX;
    if (static_cast<int16_t>(word & VMI_SHORT_MASK) != VMSCOPE_ARGUMENTS ||
        (reference & (kLocalReferenceBits | VMREF_NO_INDEX)) != kPlainArgumentBits) {
        return nullptr;
    }
    const int32_t base = VM_ArgumentBaseId();
    // "argument" itself (base + 1) takes its number from an index; "argument0" is base + 2.
    const int32_t k = static_cast<int32_t>(reference & VMREF_ID_MASK) - base - 2;
    const RValue* arguments = VM_CurrentArguments();
    if (base < 0 || arguments == nullptr || k < 0 || k >= VM_CurrentArgumentCount() || !arguments[k].IsScalar()) {
        return nullptr;
    }
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    return VMStack_Push(stackPointer, arguments[k]);
}

// A scope popped from the stack named a target (-9) or a container and key (-10) that the running
// call did not push, or that the code's check did not know the instruction would take.
uint8_t* ReferenceUnderflow(VMFrame* frame, const uint8_t* top, uint32_t word, const uint32_t* operand, int32_t scope)
{
    if (!VM_CheckKnowsTarget(frame)) {
        return VM_RefuseUnknownTarget(frame, scope);
    }
    const int32_t values = scope == VMSCOPE_CONTAINER_KEY ? 2 : 1;
    return VM_StackUnderflow(frame, top, VMInstr_StackNeed(word, operand) + values * VM_VALUE_SLOT);
}

uint8_t* PushVariable(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const bool hasReference = (word & VMI_OPERAND_FLAG) != 0;
    VMVariableRef ref;
    uint8_t* const top = stackPointer;
    stackPointer = VM_TakeReference(word, hasReference ? *operand : VM_SCOPE_ONLY_REFERENCE, stackPointer, false, frame, &ref);
    if (stackPointer == nullptr) {
        return ReferenceUnderflow(frame, top, word, operand, ref.scope);
    }
    if (!hasReference) {
        ref.id = VM_SCOPE_ONLY_ID;
    }
    ReferenceGuard referenceGuard(&ref);
    RValue value = RValue_MakeUnset();
    ValueGuard valueGuard(&value);
    const VMAccess outcome = VM_ReadVariable(&ref, frame, &value);
    // The result takes the place of the consumed entries (a -9 target's or a -10 key's slot).
    stackPointer -= VM_VALUE_SLOT;
    VMStack_Write(stackPointer, value);
    valueGuard.Dismiss();
    return ReportRead(outcome, ref, value, stackPointer, frame);
}

// The value a pop stores, taken from a slot of the second type: numbers for d, i and b (b as a
// bool), l as a number in the i form and as an int64 in the v form, v as itself, and s as a string
// value that takes over the slot's reference.
RValue TakeStoredValue(const uint8_t* slot, uint32_t type, bool valueForm)
{
    switch (type) {
    case VMTYPE_DOUBLE:
        return RValue_MakeReal(VMStack_Read<double>(slot));
    case VMTYPE_INT32:
        return RValue_MakeReal(VMStack_Read<int32_t>(slot));
    case VMTYPE_INT64:
        return valueForm ? RValue_MakeInt64(VMStack_Read<int64_t>(slot))
                         : RValue_MakeReal(static_cast<double>(VMStack_Read<int64_t>(slot)));
    case VMTYPE_BOOL:
        return RValue_MakeBool(VMStack_Read<int32_t>(slot) != 0);
    case VMTYPE_VARIABLE:
        return VMStack_Read<RValue>(slot);
    case VMTYPE_STRING: {
        RValue value = RValue_MakeUndefined();
        value.str = VMStack_Read<RefString*>(slot);
        value.kind = KIND_STRING;
        return value;
    }
    default:
        return RValue_MakeUnset();  // ".u": the unset value, with no slot
    }
}

// The pop forms by second type: the value slots, the delete form and the unset store.
enum class PopForm { kValue, kDelete, kUnset, kMalformed };

PopForm PopFormOf(uint32_t type, bool valueForm)
{
    switch (type) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT32:
    case VMTYPE_INT64:
    case VMTYPE_BOOL:
    case VMTYPE_VARIABLE:
    case VMTYPE_STRING:
        return PopForm::kValue;
    case VMTYPE_TILDE:
        return valueForm ? PopForm::kDelete : PopForm::kMalformed;
    case VMTYPE_U:
        return valueForm ? PopForm::kUnset : PopForm::kMalformed;
    default:
        return PopForm::kMalformed;
    }
}

uint8_t* ReportStore(VMAccess outcome, const VMVariableRef& ref, uint8_t* stackPointer, VMFrame* frame)
{
    if ((outcome == VMAccess::kDone && !g_ArrayIndexError.pending) || outcome == VMAccess::kReported) {
        return stackPointer;
    }
    const char* name = VariableName(ref.id);
    if (g_ArrayIndexError.pending && outcome != VMAccess::kInvalidScope) {
        // A store refused for its index also when the service let it pass silently.
        return VM_ExecutionError(frame, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                                 g_ArrayIndexError.index, g_ArrayIndexError.length, ref.scope, name, ref.id, ref.index);
    }
    switch (outcome) {
    case VMAccess::kFailed:
        if (g_VariableRefusedWrites > 0) {
            return VM_ExecutionError(frame, "Pop :: Execution Error - Variable set failed %s. %s", name,
                                     g_VariableRefusalReason != nullptr ? g_VariableRefusalReason : "");
        }
        return VM_ExecutionError(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?", name);
    case VMAccess::kInvalidScope:
        return VM_ExecutionError(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s", ref.scope,
                                 name);
    default:
        return stackPointer;
    }
}

// pop.e: the top slot (the second type's size) goes below the k 4-byte units under it; with k
// units as large as the slot that is a plain exchange. The stack pointer then moves by the signed
// count of units in bits 8-15.
uint8_t* PopSwap(uint32_t word, uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t slot = static_cast<int32_t>(VM_SLOT_SIZE[VMInstr_SecondType(word)]);
    const int32_t below = static_cast<int8_t>(word & 0xFF) * kSwapUnit;
    const int32_t move = static_cast<int8_t>((word >> 8) & 0xFF) * kSwapUnit;
    if (slot > 0 && below > 0) {
        if (!InsideOwnStack(frame, stackPointer, int64_t{slot} + below)) {
            return VM_ExecutionError(frame, "Pop :: Execution Error - Instruction malformed");
        }
        std::rotate(stackPointer, stackPointer + slot, stackPointer + slot + below);
    }
    uint8_t* moved = stackPointer + move;
    if (!InsideOwnStack(frame, moved, 0)) {
        return VM_ExecutionError(frame, "Pop :: Execution Error - Instruction malformed");
    }
    return moved;
}

// dup in swap mode: the top units go below the units under them (a = bits 0-10 units on top,
// b = bits 11-14 units below, in units of the type's size).
uint8_t* DupSwap(uint32_t word, uint8_t* stackPointer, VMFrame* frame, uint32_t type)
{
    if (type != VMTYPE_INT32 && type != VMTYPE_VARIABLE) {
        VM_Error("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
        return stackPointer;
    }
    const int64_t unit = VM_SLOT_SIZE[type];
    const int64_t top = (word & VMI_DUP_SWAP_TOP_MASK) * unit;
    const int64_t below = ((word >> VMI_DUP_SWAP_BELOW_SHIFT) & VMI_DUP_SWAP_BELOW_MASK) * unit;
    if (!InsideOwnStack(frame, stackPointer, top + below)) {
        return VM_ExecutionError(frame, kDupBeyondStack);
    }
    std::rotate(stackPointer, stackPointer + top, stackPointer + top + below);
    return stackPointer;
}

// Copies count entries of a type from source to destination: values take references, strings are
// copied into new records, the rest bytewise.
void CopyEntries(uint8_t* destination, const uint8_t* source, uint32_t type, int64_t count)
{
    const int64_t size = VM_SLOT_SIZE[type];
    if (type == VMTYPE_VARIABLE) {
        for (int64_t i = 0; i < count; ++i) {
            const RValue original = VMStack_Read<RValue>(source + i * size);
            RValue copy;
            RValue_CopyInit(&copy, &original);
            VMStack_Write(destination + i * size, copy);
        }
    } else if (type == VMTYPE_STRING) {
        for (int64_t i = 0; i < count; ++i) {
            const auto* record = VMStack_Read<RefString*>(source + i * size);
            const bool hasText = record != nullptr && record->text != nullptr;
            VMStack_Write(destination + i * size,
                          RefString_Create(hasText ? record->text : "", hasText ? record->Length() : 0));
        }
    } else {
        std::memcpy(destination, source, static_cast<size_t>(count * size));
    }
}

// pop.v.v of a scalar into a local (or into an element of an array local) that the general store
// would do as a plain move; the decode loop's counterpart of the threaded VM_PopToLocal. Null when
// the general pop is needed.
uint8_t* PopLocalScalar(uint32_t word, uint8_t* stackPointer, uint32_t reference, VMFrame* frame)
{
    if ((word & kPopValueMask) != kPopValueWord || !IsPlainLocalReference(word, reference)) {
        return nullptr;
    }
    uint8_t* slot = stackPointer;
    int32_t index = ARRAY_NO_INDEX;
    if ((reference & VMREF_NO_INDEX) == 0) {
        index = VMStack_Read<int32_t>(slot);
        slot += sizeof(int32_t);
    }
    const RValue value = VMStack_Read<RValue>(slot);
    if (!VM_StoreLocalScalar(frame, static_cast<int32_t>(reference & VMREF_ID_MASK), index, &value)) {
        return nullptr;
    }
    // What every variable store starts with (VM_WriteVariable), and the moved value's empty slot.
    g_VariableTargetNotFound = false;
    g_ArrayIndexError.pending = false;
    VMStack_Write(slot, RValue_MakeUndefined());
    return slot + VM_VALUE_SLOT;
}

// The general courses of the handlers below. They are kept out of line so that the handlers' common
// cases run without saving registers or setting up a frame of their own.
[[gnu::noinline]] uint8_t* PushGeneral(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    if (VMInstr_FirstType(word) == VMTYPE_VARIABLE) {
        return PushVariable(word, stackPointer, operand, frame);
    }
    return PushConstant(word, stackPointer, operand, frame);
}

[[gnu::noinline]] uint8_t* PushLocalGeneral(uint8_t* stackPointer, int32_t id, VMFrame* frame)
{
    const RValue* variable = VM_FindLocal(frame, id);
    RValue value = RValue_MakeUnset();
    if (variable != nullptr) {
        RValue_CopyInit(&value, variable);
    }
    stackPointer = VMStack_Push(stackPointer, value);
    if (value.Kind() == KIND_UNSET) {
        return VM_ExecutionError(frame, "local variable %s(%d) not set before reading it.", VariableName(id), id);
    }
    return stackPointer;
}

[[gnu::noinline]] uint8_t* PopGeneral(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const uint32_t first = VMInstr_FirstType(word);
    if (first == VMTYPE_SPECIAL) {
        return PopSwap(word, stackPointer, frame);
    }
    if (first != VMTYPE_INT32 && first != VMTYPE_VARIABLE) {
        return VM_ExecutionError(frame, "Pop :: Execution Error - Instruction malformed");
    }
    const uint32_t second = VMInstr_SecondType(word);
    const PopForm form = PopFormOf(second, first == VMTYPE_VARIABLE);
    if (form == PopForm::kMalformed) {
        return VM_ExecutionError(frame, "Pop :: Execution Engine");
    }
    const bool hasReference = (word & VMI_OPERAND_FLAG) != 0;
    const uint32_t reference = hasReference ? *operand : VM_SCOPE_ONLY_REFERENCE;
    VMVariableRef ref;
    uint8_t* const top = stackPointer;
    stackPointer = VM_TakeReference(word, reference, stackPointer, true, frame, &ref);
    if (stackPointer == nullptr) {
        return ReferenceUnderflow(frame, top, word, operand, ref.scope);
    }
    if (!hasReference) {
        ref.id = VM_SCOPE_ONLY_ID;
    }
    ReferenceGuard referenceGuard(&ref);
    if (form == PopForm::kDelete) {
        RValue result = RValue_MakeBool(false);
        VM_DeleteVariable(&ref, frame, &result);
        return VMStack_Push(stackPointer, result);
    }
    uint8_t* slot = stackPointer;
    RValue value = TakeStoredValue(slot, second, first == VMTYPE_VARIABLE);
    stackPointer += VM_SLOT_SIZE[second];
    ValueGuard valueGuard(&value);
    if (second == VMTYPE_VARIABLE) {
        // The value moved out of its slot; the slot is left holding nothing.
        VMStack_Write(slot, RValue_MakeUndefined());
    }
    if ((reference & VMREF_FOR_WRITE) != 0) {
        value.flags &= ~VMREF_CLEARED_VALUE_FLAG;
    }
    const VMAccess outcome = VM_WriteVariable(&ref, frame, &value);
    return ReportStore(outcome, ref, stackPointer, frame);
}

[[gnu::noinline]] uint8_t* PopNullGeneral(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    if ((word >> VMI_OPCODE_SHIFT) == VMOP_BREAK) {
        VMHandler breakHandler = VM_GetHandler(VMH_BREAK);
        if (breakHandler == nullptr || breakHandler == &DoPopNull) {
            return VM_UnregisteredInstruction(word, stackPointer, operand, frame);
        }
        return breakHandler(word, stackPointer, operand, frame);
    }
    switch (VMInstr_FirstType(word)) {
    case VMTYPE_DOUBLE:
    case VMTYPE_INT64:
        return stackPointer + sizeof(uint64_t);
    case VMTYPE_FLOAT:
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        return stackPointer + sizeof(uint32_t);
    case VMTYPE_STRING:
        if (auto* record = VMStack_Read<RefString*>(stackPointer)) {
            RefString::DecRef(record);
        }
        return stackPointer + sizeof(RefString*);
    case VMTYPE_VARIABLE: {
        RValue value = VMStack_Read<RValue>(stackPointer);
        if (value.Kind() == KIND_UNSET) {
            JS_ThrowReferenceError("DoPopNull : Could not find variable");
        }
        RValue_Free(&value);
        VMStack_Write(stackPointer, RValue_MakeUndefined());
        return stackPointer + VM_VALUE_SLOT;
    }
    default:
        return stackPointer;  // types above string discard nothing
    }
}

}  // namespace

uint8_t* DoPush(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // Number constants and scalar locals first; everything else (and every malformed push) takes the
    // general course.
    if ((word & VMI_OPERAND_FLAG) != 0) {
        switch (VMInstr_FirstType(word)) {
        case VMTYPE_DOUBLE:
        case VMTYPE_INT64:
            return VMStack_Push(stackPointer, VMStack_Read<uint64_t>(reinterpret_cast<const uint8_t*>(operand)));
        case VMTYPE_FLOAT:
        case VMTYPE_INT32:
        case VMTYPE_BOOL:
            return VMStack_Push(stackPointer, *operand);
        case VMTYPE_VARIABLE:
            if (uint8_t* pushed = PushLocalScalar(word, stackPointer, *operand, frame)) {
                return pushed;
            }
            if (uint8_t* pushed = PushArgumentScalar(word, stackPointer, *operand)) {
                return pushed;
            }
            break;
        default:
            break;
        }
    }
    return PushGeneral(word, stackPointer, operand, frame);
}

uint8_t* DoPushLocal(uint32_t, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const auto id = static_cast<int32_t>(*operand & VMREF_ID_MASK);
    const RValue* variable = VM_KnownLocal(frame, id);
    if (variable != nullptr && variable->IsScalar()) {
        return VMStack_Push(stackPointer, *variable);  // a scalar's copy is its bytes
    }
    return PushLocalGeneral(stackPointer, id, frame);
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const auto id = static_cast<int32_t>(*operand & VMREF_ID_MASK);
    const RValue* variable = g_pGlobalObject != nullptr ? g_pGlobalObject->FindVar(id) : nullptr;
    RValue value = RValue_MakeUnset();
    if (variable != nullptr) {
        RValue_CopyInit(&value, variable);
    }
    stackPointer = VMStack_Push(stackPointer, value);
    if (value.Kind() == KIND_UNSET) {
        return VM_ExecutionError(frame, "global variable name '%s' index (%d) not set before reading it.",
                                 VariableName(id), id);
    }
    return stackPointer;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    const auto id = static_cast<int32_t>(*operand & VMREF_ID_MASK);
    const int32_t count = Variable_BuiltIn_Count();
    RValue value{};  // all zero bytes: the number 0
    if (id >= count) {
        stackPointer = VMStack_Push(stackPointer, value);
        return VM_ExecutionError(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id, count);
    }
    ValueGuard guard(&value);
    const BuiltinVariable* entry = Variable_BuiltIn_Get(id);
    if (entry != nullptr && entry->getter != nullptr) {
        entry->getter(VM_FrameSelfInstance(frame), ARRAY_NO_INDEX, &value);
    }
    guard.Dismiss();
    return VMStack_Push(stackPointer, value);
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame*)
{
    return VMStack_Push(stackPointer, ShortImmediate(word));
}

uint8_t* DoPop(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // Only pop.v.v has its reference read here: the swap form's bit 30 brings no word to read.
    if ((word & VMI_OPERAND_FLAG) != 0 && (word & kPopValueMask) == kPopValueWord) {
        if (uint8_t* popped = PopLocalScalar(word, stackPointer, *operand, frame)) {
            return popped;
        }
    }
    return PopGeneral(word, stackPointer, operand, frame);
}

uint8_t* DoPopNull(uint32_t word, uint8_t* stackPointer, const uint32_t* operand, VMFrame* frame)
{
    // Number slots and scalar values need no release: they are only dropped.
    if ((word >> VMI_OPCODE_SHIFT) != VMOP_BREAK) {
        switch (VMInstr_FirstType(word)) {
        case VMTYPE_DOUBLE:
        case VMTYPE_INT64:
            return stackPointer + sizeof(uint64_t);
        case VMTYPE_FLOAT:
        case VMTYPE_INT32:
        case VMTYPE_BOOL:
            return stackPointer + sizeof(uint32_t);
        case VMTYPE_VARIABLE:
            if (VMStack_Value(stackPointer)->IsScalar()) {
                VMStack_Write(stackPointer, RValue_MakeUndefined());
                return stackPointer + VM_VALUE_SLOT;
            }
            break;
        default:
            break;
        }
    }
    return PopNullGeneral(word, stackPointer, operand, frame);
}

uint8_t* DoDup(uint32_t word, uint8_t* stackPointer, const uint32_t*, VMFrame* frame)
{
    // The type is the whole byte of both type fields: a second type makes it unknown.
    const uint32_t type = (word >> VMI_FIRST_TYPE_SHIFT) & 0xFF;
    if ((word & VMI_DUP_SWAP) != 0) {
        return DupSwap(word, stackPointer, frame, type);
    }
    if (type > kLastDuplicatedType) {
        return stackPointer;
    }
    const int64_t count = (word & VMI_DUP_COUNT_MASK) + 1;
    const int64_t bytes = count * VM_SLOT_SIZE[type];
    if (!InsideOwnStack(frame, stackPointer, bytes)) {
        return VM_ExecutionError(frame, kDupBeyondStack);
    }
    if (stackPointer - frame->stackBase < bytes + VM_STACK_RED_ZONE) {
        // A long run of entries would reach past the red zone the loops keep for one instruction.
        stackPointer = VM_GrowStack(stackPointer, frame, static_cast<int32_t>(bytes) + VM_STACK_GROWTH);
        if (stackPointer == nullptr) {
            return VM_AbortFrame(frame);
        }
    }
    CopyEntries(stackPointer - bytes, stackPointer, type, count);
    return stackPointer - bytes;
}

void VM_SetWatchStrings(const char* const* strings, int32_t count)
{
    s_watchStrings = strings;
    s_watchStringCount = strings != nullptr && count > 0 ? count : 0;
}

void VM_RegisterStackInstructions()
{
    VM_RegisterHandler(VMH_PUSH, &DoPush);
    VM_RegisterHandler(VMH_PUSH_LOCAL, &DoPushLocal);
    VM_RegisterHandler(VMH_PUSH_GLOBAL, &DoPushGlobal);
    VM_RegisterHandler(VMH_PUSH_BUILTIN, &DoPushBuiltin);
    VM_RegisterHandler(VMH_PUSH_IMMEDIATE, &DoPushImmediate);
    VM_RegisterHandler(VMH_POP, &DoPop);
    VM_RegisterHandler(VMH_DUP, &DoDup);
    VM_RegisterHandler(VMH_POP_NULL, &DoPopNull);
    if (g_ArrayElementRefStamp == 0) {
        g_ArrayElementRefStamp = kFirstElementStamp;
    }
}
