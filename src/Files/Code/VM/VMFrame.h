// VMFrame: the interpreter's frame, one per entry into the interpreter, living in the entry's native frame.
#pragma once

#include "Files/Code/CCode.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM/VMCallRecord.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMLocalSlots.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

class KVObjectBase;
struct RValue;

// Size of the value-stack block an entry starts with.
constexpr int32_t VM_STACK_BLOCK_SIZE = 32768;
// Bytes at the base of the block that are never used: one instruction's pushes fit in them, so the
// loops only need to test for growth between instructions.
constexpr int32_t VM_STACK_RED_ZONE = 1024;
// Growth step of the block (the loops and the script calls grow by this much).
constexpr int32_t VM_STACK_GROWTH = 16384;
// Bytes a variable value takes on the value stack.
constexpr int32_t VM_VALUE_SLOT = 16;

// The running code's fields are not copied into the frame on every call: the frame holds the code
// block, its buffer and its threaded form, and everything else (name, source, line table, words,
// steps, offset map) is read from them, so a call or a return switches three pointers.
//
// A call's locals live in a slot array on the value stack, directly below its call record: one
// slot per local of the running form's layout (VMThreadedCode::localIds), unset until written. The
// hashed "Locals" object is made only where one is asked for (the debugger's expressions, an
// arguments object, a local no instruction names): the slots' values move into it and the call
// goes on over the object (locals, with slots then null).
struct VMFrame {
    VMFrame* inner;            // the entry made from this one while it runs, else null
    VMFrame* outer;            // the frame current when this one was entered, null for the outermost
    uint8_t* stackBase;        // lowest address of the value-stack block; null once the block is given back
    uint32_t localsGiven;      // 1: the locals object belongs to the caller; 0: this call made it
    KVObjectBase* locals;      // the running call's "Locals" object, or null (none, or its locals are slots)
    KVObjectBase* self;
    KVObjectBase* other;
    CCode* code;               // the code block running now (changes with script calls)
    RValue* arguments;         // first argument of the running call (arguments ascend in memory)
    int32_t argumentCount;
    int32_t codeSize;
    VMCallRecord* callRecord;  // innermost call record on the value stack
    VMBuffer* buffer;          // the running code's byte code
    VMThreadedCode* form;      // its threaded form, or null when none could be built
    RValue* slots;             // the running call's local slots, or null (no locals, or they moved to the object)
    int32_t slotCount;         // slots the running call keeps below its call record (also after they moved)
    int32_t stackSize;         // bytes of the value-stack block
    uint8_t* floor;            // the running call's floor: its call record, less its local slots (null: the top)
    int32_t pc;                // byte offset of the next instruction word (the decode loop's; see Pc())
    int32_t nestedCalls;       // script calls open inside this frame
    int32_t instructionOffset; // the decode loop's offset of the instruction being run (see InstructionOffset())
    int32_t returned;          // 1 once the entry's own ret ended the run: the value on top is its result
    // The threaded loop's instruction pointers: the step being run and the one to run next. Both
    // are null outside the threaded loop. While they are set, the loop keeps neither pc nor
    // instructionOffset: both are recovered from these when an error, a call or a jump needs them.
    // The loop sets the current step before each step routine; the next step is set only for the
    // table handlers and for what a step routine calls out to (they read and move it), so a step
    // routine that calls nothing leaves it as it was.
    const VMThreadedStep* current;
    const VMThreadedStep* next;
    VMLocalSlots localSlots;   // where the locals object's values live (a cache over the object)

    // What the running code's fields are read from.
    const char* Name() const { return code != nullptr ? code->name : nullptr; }
    const char* Source() const { return code != nullptr ? code->source : nullptr; }
    VMBuffer* LineTable() const { return code != nullptr ? code->lineTable : nullptr; }
    const uint32_t* CodeWords() const { return buffer != nullptr ? buffer->words : nullptr; }
    const VMThreadedStep* Steps() const { return form != nullptr ? form->steps : nullptr; }
    const int32_t* OffsetMap() const { return form != nullptr ? form->offsetMap : nullptr; }
    VMHandler* Handlers() const { return form != nullptr ? form->handlers : nullptr; }

    uint8_t* Top() const { return stackBase + stackSize; }
    // Positions inside the block that must survive growth are kept as distances from its top.
    int32_t DistanceFromTop(const void* p) const { return static_cast<int32_t>(Top() - static_cast<const uint8_t*>(p)); }
    uint8_t* AtDistance(int32_t distance) const { return Top() - distance; }
    bool InBlock(const void* p) const
    {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        return q >= stackBase && q < Top();
    }
    bool InRedZone(const uint8_t* stackPointer) const { return stackPointer < stackBase + VM_STACK_RED_ZONE; }
    // The end of the running call's own part of the stack: its call record and local slots (the top
    // without a record). Nothing the call's code pops may come from at or above it.
    uint8_t* Floor() const { return floor != nullptr ? floor : Top(); }
    // Whether the running call pushed at least bytes above the stack pointer.
    bool Holds(const uint8_t* stackPointer, int64_t bytes) const { return bytes <= Floor() - stackPointer; }
    // The floor of a call whose record lies at record with count local slots below it.
    static uint8_t* FloorOf(VMCallRecord* record, int32_t count)
    {
        return reinterpret_cast<uint8_t*>(record) - static_cast<int64_t>(count) * VM_VALUE_SLOT;
    }

    // Continues at byte offset newPc of the running code. In the threaded loop the next step follows
    // the offset map; an offset outside the code or inside an instruction's operand gives the bad-jump
    // step, which the loop reports instead of running. Inline: every branch, call and return runs it.
    void JumpTo(int32_t newPc)
    {
        pc = newPc;
        if (next != nullptr) {
            next = StepAt(newPc);
        }
    }

    // The step at byte offset of the running code: the end step at its size (also when the code ends
    // in a part word), else the bad-jump step when no instruction starts there.
    const VMThreadedStep* StepAt(int32_t offset) const
    {
        const int32_t* offsetMap = OffsetMap();
        if (offset < 0 || offset > codeSize || offsetMap == nullptr) {
            return &g_VMBadJumpStep;
        }
        if ((offset & 3) != 0) {
            return offset == codeSize ? form->steps + offsetMap[offset / 4] + 1 : &g_VMBadJumpStep;
        }
        const int32_t index = offsetMap[offset / 4];
        return index >= 0 ? form->steps + index : &g_VMBadJumpStep;
    }

    // Byte offset of the next instruction, in either loop.
    int32_t Pc() const { return next != nullptr && next != &g_VMBadJumpStep ? next->offset : pc; }
    // Byte offset of the instruction being run, in either loop.
    int32_t InstructionOffset() const { return current != nullptr ? current->offset : instructionOffset; }
    // Moves past instructions of a run that was done in one step (threaded loop only).
    void SkipSteps(int32_t count) { next += count; }

    // Every field zero and an empty local-slot cache, without writing the cache's entries: an entry
    // into the interpreter clears its frame, and the whole of it is most of what a short call costs.
    void ClearForEntry();

    // The threaded loop takes over at pc, and gives pc and the instruction offset back when it stops.
    void EnterThreaded();
    void LeaveThreaded();

    // Makes code the running code: its buffer and its threaded form (built on first use); the pc,
    // the next step and the locals are left to the caller.
    void LoadCode(CCode* newCode)
    {
        code = newCode;
        buffer = newCode != nullptr ? newCode->buffer : nullptr;
        if (buffer == nullptr) {
            codeSize = 0;
            form = nullptr;
            return;
        }
        // A trailing part word counts: reaching it reports the cut code.
        codeSize = buffer->size > 0 ? buffer->size : 0;
        if (buffer->threaded == nullptr) {
            buffer->BuildThreadedCode();
        }
        form = buffer->threaded;
    }

    // The caller's call level as the record kept it: its record (with its floor and local slots),
    // its locals and its arguments. The code, self, other and where it goes on are the caller's to
    // restore.
    [[gnu::always_inline]] void ReturnToCaller(const VMCallRecord* record)
    {
        callRecord = record->previous == VM_CALL_RECORD_NONE
                         ? nullptr
                         : reinterpret_cast<VMCallRecord*>(AtDistance(record->previous));
        slotCount = record->slotCount;
        floor = callRecord != nullptr ? FloorOf(callRecord, slotCount) : nullptr;
        slots = record->slotsLive != 0 ? reinterpret_cast<RValue*>(floor) : nullptr;
        locals = record->locals;
        localsGiven = record->localsGiven;
        arguments = reinterpret_cast<RValue*>(AtDistance(record->arguments));
        argumentCount = record->argumentCount;
    }

    // Frees the locals object when this call made it (locals given 0) and clears it.
    void ReleaseOwnLocals()
    {
        if (localsGiven == 0 && locals != nullptr) {
            FreeLocals();
        }
    }

    // The debugger's call depth: over this frame and every outer one, 1 + its open script calls.
    int32_t CallDepth() const;

private:
    void FreeLocals();
};
