// VMFrame: the interpreter's frame, one per entry into the interpreter, living in the entry's native frame.
#pragma once

#include "Files/Code/VM/VMCallRecord.h"
#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMLocalSlots.h"
#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

class CCode;
class KVObjectBase;
class VMBuffer;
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

struct VMFrame {
    VMFrame* inner;            // the entry made from this one while it runs, else null
    VMFrame* outer;            // the frame current when this one was entered, null for the outermost
    uint8_t* stackBase;        // lowest address of the value-stack block; null once the block is given back
    uint32_t localsGiven;      // 1: the locals object belongs to the caller; 0: this call made it
    KVObjectBase* locals;      // the running code's "Locals" object, or null
    KVObjectBase* self;
    KVObjectBase* other;
    CCode* code;               // the code block running now (changes with script calls)
    RValue* arguments;         // first argument of the running call (arguments ascend in memory)
    int32_t argumentCount;
    const uint32_t* codeWords;
    VMCallRecord* callRecord;  // innermost call record on the value stack
    VMBuffer* buffer;
    const char* name;
    VMBuffer* lineTable;
    const char* source;
    int32_t stackSize;         // bytes of the value-stack block
    int32_t pc;                // byte offset of the next instruction word (the decode loop's; see Pc())
    int32_t nestedCalls;       // script calls open inside this frame
    int32_t codeSize;
    int32_t instructionOffset; // the decode loop's offset of the instruction being run (see InstructionOffset())
    VMHandler* handlers;       // threaded form: one handler per instruction
    int32_t* offsetMap;        // instruction index of every word offset
    const VMThreadedStep* steps;  // threaded form: each instruction's word, offset, branch target and stack need
    // The threaded loop's instruction pointers: the step being run and the one to run next. Both
    // are null outside the threaded loop. While they are set, the loop keeps neither pc nor
    // instructionOffset: both are recovered from these when an error, a call or a jump needs them.
    const VMThreadedStep* current;
    const VMThreadedStep* next;
    VMLocalSlots localSlots;   // where the running code's locals live (a cache over the locals object)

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
    // The end of the running call's own part of the stack: its call record (the top without one).
    // Nothing the call's code pops may come from at or above it.
    uint8_t* Floor() const { return callRecord != nullptr ? reinterpret_cast<uint8_t*>(callRecord) : Top(); }
    // Whether the running call pushed at least bytes above the stack pointer.
    bool Holds(const uint8_t* stackPointer, int64_t bytes) const { return bytes <= Floor() - stackPointer; }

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
        if (offset < 0 || offset > codeSize || offsetMap == nullptr) {
            return &g_VMBadJumpStep;
        }
        if ((offset & 3) != 0) {
            return offset == codeSize ? steps + offsetMap[offset / 4] + 1 : &g_VMBadJumpStep;
        }
        const int32_t index = offsetMap[offset / 4];
        return index >= 0 ? steps + index : &g_VMBadJumpStep;
    }

    // Byte offset of the next instruction, in either loop.
    int32_t Pc() const { return next != nullptr && next != &g_VMBadJumpStep ? next->offset : pc; }
    // Byte offset of the instruction being run, in either loop.
    int32_t InstructionOffset() const { return current != nullptr ? current->offset : instructionOffset; }
    // Moves past instructions of a run that was done in one step (threaded loop only).
    void SkipSteps(int32_t count) { next += count; }

    // The threaded loop takes over at pc, and gives pc and the instruction offset back when it stops.
    // Every field zero and an empty local-slot cache, without writing the cache's entries: an entry
    // into the interpreter clears its frame, and the whole of it is most of what a short call costs.
    void ClearForEntry();

    void EnterThreaded();
    void LeaveThreaded();

    // Makes code the running code: words, size, buffer, line table, source, name and its threaded
    // form (built on first use); the pc and the next step are left to the caller.
    void LoadCode(CCode* newCode);
    // The same from the fields a call record keeps.
    void LoadCode(CCode* newCode, VMBuffer* newBuffer, VMBuffer* newLineTable, const char* newSource, const char* newName);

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
