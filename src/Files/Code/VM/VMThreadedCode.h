// VMThreadedCode: the threaded form of an array of instruction words, shared by the buffers over it.
//
// The threaded form holds one handler per instruction, in instruction order, and an offset map from
// every 4-byte word offset of the code to the index of the instruction that starts there (-1 for
// operand words, and the instruction count for the offset just past the end). Code whose size is no
// multiple of 4 ends in a part word: it counts as one more instruction, which reports the cut code
// when it is reached. A process-wide cache
// keyed by the words address lets every buffer over the same words share one form. Each form counts
// its users, so a form lives as long as any buffer still runs it, whichever buffer goes first.
#pragma once

#include "Files/Code/VM/VMHandlerTable.h"
#include "Files/Code/VM/VMThreadedStep.h"

#include <cstdint>

class VMThreadedCode {
public:
    // The form of words[0 .. size): the cached one for these words when it covers the same size,
    // else a new one (entered in the cache when the words have none yet). Null without memory.
    static VMThreadedCode* Acquire(const uint32_t* words, int32_t size);

    // The form the cache holds for a words address, or null.
    static VMThreadedCode* FindCached(const uint32_t* words);

    // The handler the threaded form runs for the instruction at byte offset of words[0 .. size).
    static VMHandler HandlerFor(const uint32_t* words, int32_t size, int32_t offset);

    // The step of the instruction at byte offset (its need worked out from the word there now); a
    // branch's target is left unresolved (-1).
    static VMThreadedStep StepFor(const uint32_t* words, int32_t size, int32_t offset);

    // The same with a branch's target resolved through this form's offset map.
    VMThreadedStep ResolvedStep(int32_t offset) const;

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

private:
    VMThreadedCode() = default;
    ~VMThreadedCode();
    bool Build();
};
