// The array helpers of the break instruction.
#include "Files/Code/VM/VMArrayHelpers.h"

#include "Files/Code/GC/GCContext.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMVariables.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/Variable/GlobalObject.h"

// Carries out nested array stores and element reads on the VM stack, where an int32 index lies on
// top of the value it applies to. A nested store takes two steps: the first turns the outer
// element into an array and leaves a stamped reference to it in the slot, the second stores
// through that reference. Between them this global keeps the collector context, so the steps must
// run in that order. Missed accesses are recorded by the array layer and reported once the stack
// slots are settled.
KVObjectBase* g_VMArrayWriteContainer = nullptr;
// One saved copy only: a second save before the restore overwrites the first.
KVObjectBase* g_VMSavedArrayWriteContainer = nullptr;

namespace {

// An index takes 4 bytes of stack, less than a value slot, so the value below it starts at this
// offset.
constexpr int32_t kIndexSlot = sizeof(int32_t);

bool IsArrayWithRecord(const RValue* value)
{
    return value != nullptr && value->Kind() == KIND_ARRAY && value->arr != nullptr;
}

// What a stack value stands for: itself, or the element an element reference points at. A stale
// reference is never dereferenced: it stands for the global scope, as in variable access.
RValue* Referenced(RValue* slot, RValue* globalScope)
{
    if (slot->Kind() != KIND_PTR) {
        return slot;
    }
    if (RValue* element = VM_CheckedElement(slot)) {
        return element;
    }
    *globalScope = RValue_MakeUndefined();
    globalScope->obj = g_pGlobalObject;
    globalScope->kind = KIND_OBJECT;
    return globalScope;
}

// Releases a stack value unless it is an element reference (which owns nothing).
void ReleaseSlot(RValue* slot)
{
    if (slot->Kind() != KIND_PTR) {
        RValue_Free(slot);
    }
    // Overwriting the slot keeps a later release of it from freeing the same value twice.
    VMStack_Write(reinterpret_cast<uint8_t*>(slot), RValue_MakeUndefined());
}

// Reports a missed element access that the array layer recorded, and clears the record.
void ReportIndexError()
{
    if (!g_ArrayIndexError.pending) {
        return;
    }
    // Cleared before the report, because an error may unwind from VM_Error and would leave the
    // record pending for the next access.
    g_ArrayIndexError.pending = false;
    VM_Error("Variable Index [%d] out of range [%d]", g_ArrayIndexError.index, g_ArrayIndexError.length);
}

}  // namespace

uint8_t* VM_BreakSetOwner(uint8_t* stackPointer)
{
    const int32_t owner = VMStack_Read<int32_t>(stackPointer);
    // Widened with its sign, so -1 becomes the stamp with all 64 bits set.
    g_CurrentArrayOwner = static_cast<uint64_t>(static_cast<int64_t>(owner));
    return stackPointer + kIndexSlot;
}

uint8_t* VM_BreakSaveArrayRef(uint8_t* stackPointer)
{
    // The current container stays in place; only the restore replaces it and empties the copy.
    g_VMSavedArrayWriteContainer = g_VMArrayWriteContainer;
    return stackPointer;
}

uint8_t* VM_BreakRestoreArrayRef(uint8_t* stackPointer)
{
    g_VMArrayWriteContainer = g_VMSavedArrayWriteContainer;
    g_VMSavedArrayWriteContainer = nullptr;
    return stackPointer;
}

uint8_t* VM_BreakPushArrayContainer(uint8_t* stackPointer, VMFrame*)
{
    const int32_t index = VMStack_Read<int32_t>(stackPointer);
    RValue* slot = VMStack_Value(stackPointer + kIndexSlot);
    RValue globalScope;
    RValue* array = Referenced(slot, &globalScope);
    // On this and the later errors only the index is popped; the value slot stays as it was.
    if (!IsArrayWithRecord(array)) {
        VM_Error("variable is not an array");
        return stackPointer + kIndexSlot;
    }
    RefArray* record = array->arr;
    // Only an array without an owner takes the current stamp; an existing owner is kept.
    if (record->owner == 0) {
        record->owner = g_CurrentArrayOwner;
    }
    if ((record->flags & REFARRAY_FLAG_IMMUTABLE) != 0) {
        VM_Error("Unable to write to immutable array");
        return stackPointer + kIndexSlot;
    }
    if (!RefArray_GrowToInclude(record, index)) {
        VM_Error("Variable Index [%d] out of range [%d]", index, record->length);
        return stackPointer + kIndexSlot;
    }
    // Looked up after the growth, which could move the elements.
    RValue* element = RefArray_ElementAt(record, index);
    // For a[2][0] = v, an a[2] that is already an array is kept, and any other value there is
    // replaced by a new array.
    if (!IsArrayWithRecord(element)) {
        RValue_SetNewArray(element, RefArray_HolderObject(record));
    }
    g_VMArrayWriteContainer = RefArray_HolderObject(record);
    ReleaseSlot(slot);
    RValue reference = RValue_MakePtr(element);
    // Without the current stamp, VM_CheckedElement in popaf would treat the reference as stale.
    reference.flags = g_ArrayElementRefStamp;
    VMStack_Write(stackPointer + kIndexSlot, reference);
    return stackPointer + kIndexSlot;
}

uint8_t* VM_BreakPopArrayElement(uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t index = VMStack_Read<int32_t>(stackPointer);
    RValue* reference = VMStack_Value(stackPointer + kIndexSlot);
    RValue* value = VMStack_Value(stackPointer + kIndexSlot + VM_VALUE_SLOT);
    // All three operands are popped on both paths: the index, the reference and the value.
    uint8_t* const end = stackPointer + kIndexSlot + 2 * VM_VALUE_SLOT;
    // Like every element reference, it is used only while it carries the current stamp.
    RValue* target = reference->Kind() == KIND_PTR ? VM_CheckedElement(reference) : nullptr;
    if (target == nullptr) {
        ReleaseSlot(reference);
        ReleaseSlot(value);
        g_VMArrayWriteContainer = nullptr;
        VM_Error("Array setup incorrect");
        return end;
    }
    // Drops an older record, so that the report at the end concerns this store only.
    g_ArrayIndexError.pending = false;
    if (g_VMArrayWriteContainer != nullptr) {
        GCContextScope context(g_VMArrayWriteContainer);
        RValue_SetIndexed(target, value, frame->self, index);
    } else {
        RValue_SetIndexed(target, value, frame->self, index);
    }
    g_VMArrayWriteContainer = nullptr;
    ReleaseSlot(value);
    // Overwritten without a release, since a reference owns nothing.
    VMStack_Write(reinterpret_cast<uint8_t*>(reference), RValue_MakeUndefined());
    // Reported last, when the slots and the container are already cleared, so an unwinding error
    // leaves nothing half done.
    ReportIndexError();
    return end;
}

uint8_t* VM_BreakPushArrayElement(uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t index = VMStack_Read<int32_t>(stackPointer);
    RValue* slot = VMStack_Value(stackPointer + kIndexSlot);
    RValue globalScope;
    RValue* container = Referenced(slot, &globalScope);
    RValue element = RValue_MakeUndefined();
    g_ArrayIndexError.pending = false;
    const bool found = RValue_ArrayIndex(&element, container, frame->self, index, false, false);
    // The container is released only after the element has been read from it; its slot then takes
    // the result.
    ReleaseSlot(slot);
    VMStack_Write(stackPointer + kIndexSlot, element);
    if (!found) {
        ReportIndexError();
    }
    return stackPointer + kIndexSlot;
}

// The index stays on the stack for the instruction that uses it. 0 and 31999 pass, -1 and 32000
// are refused.
uint8_t* VM_BreakCheckIndex(uint8_t* stackPointer, VMFrame* frame)
{
    const int32_t index = VMStack_Read<int32_t>(stackPointer);
    if (index < 0) {
        return VM_ExecutionError(frame, "Array index must be positive");
    }
    if (index >= VM_ARRAY_INDEX_LIMIT) {
        return VM_ExecutionError(frame, "Array index must be < %d", VM_ARRAY_INDEX_LIMIT);
    }
    return stackPointer;
}
