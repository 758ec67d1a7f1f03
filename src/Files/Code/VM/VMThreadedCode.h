// VMThreadedCode: the threaded form of an array of instruction words, shared by the buffers over it.
//
// The threaded form holds one handler per instruction, in instruction order, and an offset map from
// every 4-byte word offset of the code to the index of the instruction that starts there (-1 for
// operand words, and the instruction count for the offset just past the end). Code whose size is no
// multiple of 4 ends in a part word: it counts as one more instruction, which reports the cut code
// when it is reached. A process-wide cache
// keyed by the words address lets every buffer over the same words share one form. Each form counts
// its users, so a form lives as long as any buffer still runs it, whichever buffer goes first.
//
// The form also holds the local layout of its words: every local variable id an instruction names
// (in the order they first appear), each with its slot in the slot array a call of this code
// keeps, the call bindings of its script calls (see VMCallBinding) and the caches of its struct
// member instructions and method calls (VMMemberCache, VMMethodCache).
//
// And the check of its stack layouts (VMStackCheck): a step runs only once the check passed its
// instruction. Until then (and for good when the check refused it) its need is larger than any
// stack, so that both loops stop before it; a fused routine only covers passed instructions.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMMemberCache.h"
#include "Files/Code/VM/VMMethodCache.h"
#include "Files/Code/VM/VMStackCheck.h"
#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

class CCode;
class VMThreadedCode;

// What a call of a script id found when it last looked the id up: the code block with byte code
// it names and that code's first step, when the threaded loop opens that call itself (a call of
// byte code that needs no construction, arguments object, padding or locals object). Valid only while the binding generation it was made under
// is the current one: anything that can change what an id names (a script replaced or unbound, a
// code block or threaded form freed, a data file loaded) moves the generation on, so a stale
// binding is never used.
struct VMCallBinding {
    CCode* code = nullptr;                  // null: the general call runs (no byte code, or a call it must make)
    VMThreadedCode* form = nullptr;         // the callee's threaded form
    const VMThreadedStep* entry = nullptr;  // the callee's first step
    uint32_t generation = 0;                // 0: never bound
    int32_t slotCount = -1;                 // the local slots a call opens (below 0: none, see the call routine)
};

// The current binding generation (starts at 1).
extern uint32_t g_VMBindingGeneration;
// Moves the generation on: every call binding is looked up again at its next use.
void VM_InvalidateCallBindings();

class VMThreadedCode {
public:
    // The form of words[0 .. size): the cached one for these words when it covers the same size,
    // else a new one (entered in the cache when the words have none yet). Null without memory.
    static VMThreadedCode* Acquire(const uint32_t* words, int32_t size);

    // The form the cache holds for a words address, or null.
    static VMThreadedCode* FindCached(const uint32_t* words);

    // The handler the threaded form runs for the instruction at byte offset of words[0 .. size); a
    // fused run may cover the words up to fuseBytes only.
    static VMHandler HandlerFor(const uint32_t* words, int32_t size, int32_t offset, int32_t fuseBytes);

    // The step of the instruction at byte offset (its need worked out from the word there now), its
    // routine covering words up to fuseBytes at most; a branch's target and the local slot are left
    // unresolved (-1).
    static VMThreadedStep StepFor(const uint32_t* words, int32_t size, int32_t offset, int32_t fuseBytes);

    // Decodes step k again from the word there now (after a breakpoint wrote over it or took its
    // word back): the branch target and the local slot resolved, a call's binding kept.
    void RefreshStep(int32_t k);

    // The slot of local id in this form's layout, or -1 when no instruction of the form names it.
    int32_t LocalIndex(int32_t id) const;

    // Whether code may start at byte offset with an empty stack (see VMStackCheck::Enter); the steps
    // the check passes on the way are made runnable. An offset that is no instruction start passes
    // (the loops report the jump there). Inline for the start the check entered before: every
    // call that opens through the general call asks it.
    bool Enter(int32_t offset)
    {
        const bool start = offset >= 0 && offset < size && (offset & 3) == 0;
        const int32_t index = start ? offsetMap[offset / 4] : -1;
        if (index < 0 || index >= count || check.StartsEmpty(index)) {
            return true;
        }
        return EnterFirst(index);
    }
    // Whether an exception handler at handlerOffset may resume (see VMStackCheck::Resume).
    bool Resume(int32_t liveIndex, int64_t resumeBytes, int32_t handlerOffset, bool fromTry);
    // Whether instruction index may start a call: the check reached it with an empty stack (cheap:
    // the calls that open without the general call ask it).
    bool IsEntry(int32_t index) const { return check.StartsEmpty(index); }

    VMCodeView View() const { return VMCodeView{words, size, offsetMap, count}; }

    // Drops one user; the last one takes the form out of the cache and frees it.
    void Release();

    VMHandler* handlers = nullptr;  // count + 1 entries; the last is null
    int32_t* offsetMap = nullptr;   // size / 4 + 1 entries
    // count + 1 entries: each instruction decoded, then one for the end of the code. The threaded
    // loop takes an instruction's word and offsets from here rather than from the code and the pc.
    VMThreadedStep* steps = nullptr;
    int32_t count = 0;              // instructions
    int32_t size = 0;
    int32_t users = 0;
    const uint32_t* words = nullptr;
    bool cached = false;
    // The local layout: localCount ids, slot k holding localIds[k].
    int32_t localCount = 0;
    int32_t* localIds = nullptr;
    // The script calls' bindings, one per call.i of a script id (the step's target names it).
    VMCallBinding* bindings = nullptr;
    int32_t bindingCount = 0;
    // The struct member pushes' and pops' caches and the method calls' caches, one per such step
    // (the step's target names it).
    VMMemberCache* memberCaches = nullptr;
    int32_t memberCacheCount = 0;
    VMMethodCache* methodCaches = nullptr;
    int32_t methodCacheCount = 0;
    VMStackCheck check;

private:
    VMThreadedCode() = default;
    ~VMThreadedCode();
    bool Build();
    bool BuildLocalLayout(int32_t wordBytes);
    bool BuildBindings();
    bool BuildStepCaches();
    VMThreadedStep ResolvedStep(int32_t offset) const;
    bool EnterFirst(int32_t index);
    int32_t CheckedEnd(int32_t index) const;
    int32_t LengthAt(int32_t offset) const;
    void RefreshChecked();

    // Open addressing over the layout: entries of {id, slot}, id -1 empty; localMask + 1 entries.
    int32_t* localTable = nullptr;
    uint32_t localMask = 0;
};
