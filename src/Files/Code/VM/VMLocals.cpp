// The locals of running byte code: slot arrays of calls, their look-up, and the "Locals" objects made from them.
#include "Files/Code/VM/VMLocals.h"

#include "Files/Code/CCode.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/GC/GCWriteBarrier.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMLocalSlots.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Support/Support_Assert.h"

namespace {

// The slot of local id in the running call's slots, or null when no instruction of the code names it.
RValue* SlotOf(const VMFrame* frame, int32_t id)
{
    const int32_t k = frame->form != nullptr ? frame->form->LocalIndex(id) : -1;
    SUPPORT_ASSERT(k < frame->slotCount);
    return k >= 0 ? frame->slots + k : nullptr;
}

}  // namespace

KVObjectBase* VM_CreateLocals(int32_t count)
{
    if (count < 1) {
        return nullptr;
    }
    // A new object may take the address of a freed one: cached slots of the old one must not be used.
    ++g_VMLocalsEpoch;
    KVObjectBase* locals = KVObjectBase_Create(count, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    if (locals != nullptr) {
        locals->className = VM_LOCALS_CLASS_NAME;
    }
    return locals;
}

void VM_FreeLocals(KVObjectBase* locals)
{
    if (locals != nullptr) {
        ++g_VMLocalsEpoch;
        // GC_FreeObject also takes the object out of every generation set that may hold it.
        GC_FreeObject(locals, false);
    }
}

void VM_SetLocalsOwner(KVObjectBase* locals, KVObjectBase* owner)
{
    if (locals != nullptr) {
        locals->prototype = owner;
        GC_WriteBarrier(locals, owner);
    }
}

KVObjectBase* VM_GetLocalsOwner(const KVObjectBase* locals)
{
    return locals != nullptr ? locals->prototype : nullptr;
}

int32_t VM_LocalSlotCount(const CCode* code, const VMThreadedCode* form)
{
    constexpr uint32_t kObjectFlags = CODE_FLAG_NO_LOCALS | CODE_FLAG_BUILDS_ARGUMENTS;
    if (code == nullptr || form == nullptr || code->locals <= 0 || (code->flags & kObjectFlags) != 0) {
        return -1;
    }
    return form->localCount;
}

void VM_ClearLocalSlots(RValue* slots, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        slots[k].kind = KIND_UNSET;
    }
}

void VM_ReleaseLocalSlots(RValue* slots, int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        // Numbers are the rule: only kinds that hold something are released.
        if (!slots[k].IsScalar() && slots[k].kind != KIND_UNSET) {
            RValue_Free(&slots[k]);
        }
        slots[k].kind = KIND_UNSET;
    }
}

bool VM_HasLocals(const VMFrame* frame)
{
    return frame->slots != nullptr || (frame->locals != nullptr && frame->locals->slotCount > 0);
}

RValue* VM_FindLocal(VMFrame* frame, int32_t id)
{
    if (frame->slots != nullptr) {
        if (RValue* slot = SlotOf(frame, id)) {
            return slot->kind != KIND_UNSET ? slot : nullptr;
        }
        // No instruction names it: no store can have made it yet.
        return nullptr;
    }
    KVObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slotCount <= 0) {
        return nullptr;
    }
    return frame->localSlots.Find(locals, id);
}

RValue* VM_FindOrCreateLocal(VMFrame* frame, int32_t id)
{
    if (frame->slots != nullptr) {
        if (RValue* slot = SlotOf(frame, id)) {
            if (slot->kind == KIND_UNSET) {
                *slot = RValue_MakeUndefined();
            }
            return slot;
        }
        // A local only a scope taken from the stack names: it lives in the object from now on.
        VM_LocalsObject(frame);
    }
    KVObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slotCount <= 0) {
        return nullptr;
    }
    return frame->localSlots.FindOrCreate(locals, id);
}

KVObjectBase* VM_LocalsObject(VMFrame* frame)
{
    if (frame->slots == nullptr) {
        return frame->locals;
    }
    KVObjectBase* locals = VM_CreateLocals(frame->code != nullptr && frame->code->locals > 0 ? frame->code->locals : 1);
    if (locals == nullptr) {
        return nullptr;
    }
    for (int32_t k = 0; k < frame->slotCount; ++k) {
        RValue* slot = &frame->slots[k];
        if (slot->kind == KIND_UNSET) {
            continue;
        }
        // The value moves: its references go with it, and the slot holds nothing any more.
        if (RValue* variable = locals->GetOrCreateVarById(frame->form->localIds[k])) {
            *variable = *slot;
        } else {
            RValue_Free(slot);
        }
        slot->kind = KIND_UNSET;
    }
    frame->locals = locals;
    // A call that keeps its locals after it ends leaves the object to the collector.
    frame->localsGiven = frame->code != nullptr && (frame->code->flags & CODE_FLAG_KEEPS_LOCALS) != 0 ? 1 : 0;
    frame->slots = nullptr;
    return locals;
}

VMLocalsView VM_FrameLocalsView(const VMFrame* frame)
{
    VMLocalsView view;
    view.object = frame->locals;
    if (frame->slots != nullptr) {
        view.slots = frame->slots;
        view.form = frame->form;
        view.count = frame->slotCount;
    }
    return view;
}

VMLocalsView VM_RecordLocalsView(const VMFrame* frame, const VMCallRecord* record)
{
    VMLocalsView view;
    view.object = record->locals;
    if (record->slotsLive != 0 && record->previous != VM_CALL_RECORD_NONE && record->code != nullptr &&
        record->code->buffer != nullptr) {
        auto* callerRecord = reinterpret_cast<VMCallRecord*>(frame->AtDistance(record->previous));
        view.slots = reinterpret_cast<const RValue*>(VMFrame::FloorOf(callerRecord, record->slotCount));
        view.form = record->code->buffer->threaded;
        view.count = view.form != nullptr ? record->slotCount : 0;
    }
    return view;
}
