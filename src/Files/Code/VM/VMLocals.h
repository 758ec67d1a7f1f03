// The locals of running byte code: the slot array of a call, and the "Locals" objects made where a hashed object is asked for.
//
// A call whose code declares locals keeps them in a slot array directly below its call record,
// one slot per local of the threaded form's layout, each unset until the local is written. Every
// reader goes through the same slots: the instructions (the threaded loop by the slot the step
// names, the decode loop and the general accesses by the layout's look-up), the debugger's locals
// view (VMLocalsView) and the error paths. Where a hashed object is asked for (an expression the
// debugger runs over the paused call's locals, an arguments object, a local no instruction of the
// code names) the values move into a "Locals" object and the call goes on over that object.
#pragma once

#include <cstdint>

class CCode;
class KVObjectBase;
class VMThreadedCode;
struct RValue;
struct VMCallRecord;
struct VMFrame;

// Class name of every locals object.
constexpr const char* VM_LOCALS_CLASS_NAME = "Locals";

// A new locals object with count variable slots (default kind undefined), or null for count < 1.
KVObjectBase* VM_CreateLocals(int32_t count);

// Frees a locals object the interpreter made, as soon as its call ends: it is taken out of the
// collector's generation sets and released (null is ignored).
void VM_FreeLocals(KVObjectBase* locals);

// The owner of a locals object: the scope object a method call hands its locals (null when none).
// Argument-scope accesses walk these links outward. The link is the object's prototype, so the
// collector keeps the owner alive while the locals live.
void VM_SetLocalsOwner(KVObjectBase* locals, KVObjectBase* owner);
KVObjectBase* VM_GetLocalsOwner(const KVObjectBase* locals);

// The slots a call of code keeps below its call record: its form's layout, when the call keeps its
// locals in slots (code that declares locals, runs without a given locals object and builds no
// arguments object); -1 when its locals live in an object or it has none.
int32_t VM_LocalSlotCount(const CCode* code, const VMThreadedCode* form);

// Marks count slots unset (nothing written yet).
void VM_ClearLocalSlots(RValue* slots, int32_t count);

// Releases what count slots hold (they are dropped with their call).
void VM_ReleaseLocalSlots(RValue* slots, int32_t count);

// Whether the running call has locals at all: slots, or a locals object with variable slots. Code
// that declares none reads and stores none.
bool VM_HasLocals(const VMFrame* frame);

// Local id of the running call: its variable, or null when it was never written or the call has
// no locals.
RValue* VM_FindLocal(VMFrame* frame, int32_t id);

// The same, made when missing (holding undefined); null when the call has no locals.
RValue* VM_FindOrCreateLocal(VMFrame* frame, int32_t id);

// The object that stands for the running call's locals where one is asked for: the locals object,
// made from the slots on first need (the slots' values move into it; the call then reads and
// stores its locals there). Null when the call has no locals.
KVObjectBase* VM_LocalsObject(VMFrame* frame);

// A read-only view of one call level's locals, for the debugger's call stack: the slots and the
// layout that names them (slot k holds local form->localIds[k]; unset slots were never written),
// or the locals object.
struct VMLocalsView {
    KVObjectBase* object = nullptr;
    const RValue* slots = nullptr;
    const VMThreadedCode* form = nullptr;
    int32_t count = 0;
};

// The running call's view, and the view of the caller a call record saved.
VMLocalsView VM_FrameLocalsView(const VMFrame* frame);
VMLocalsView VM_RecordLocalsView(const VMFrame* frame, const VMCallRecord* record);
