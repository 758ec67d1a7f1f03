// The debugger's packets about the running interpreter: the call stack, the execution state and the summary.
#pragma once

#include <cstdint>

class IBuffer;
struct DebugStepRequest;
struct VMFrame;

// Bits of the state and summary flags.
constexpr uint32_t VM_DEBUG_STATE_INSTANCES = 1u << 0;
constexpr uint32_t VM_DEBUG_STATE_RENDER = 1u << 1;
constexpr uint32_t VM_DEBUG_STATE_GLOBALS = 1u << 3;
constexpr uint32_t VM_DEBUG_STATE_LOCALS = 1u << 4;
constexpr uint32_t VM_DEBUG_STATE_SELF = 1u << 5;
constexpr uint32_t VM_DEBUG_STATE_CALL_STACK = 1u << 6;

// Call records a frame shows at most; deeper recursion is cut off in the packet.
constexpr int32_t VM_DEBUG_MAX_RECORDS = 100;
// Four-byte values of the render-state section.
constexpr uint32_t VM_DEBUG_RENDER_WORDS = 40;

// The call stack. Without include: u32 0xFFFFFFFF. Otherwise u32 the current argument count and
// each current argument's value, then u32 the number of levels, then the levels, walking from the
// frame outward: every frame but the first as a level of its own, and each frame's call records
// (at most VM_DEBUG_MAX_RECORDS; records that opened no byte-code call are skipped). A level is
// u64 the address of its code words, u32 pc (a record: its return pc), self and other as
// VM_DebugWriteTarget writes them, u32 argument count, the argument values and its locals'
// variables (VM_DebugWriteVariables). Records whose positions do not lie inside the frame's
// value stack end the walk of that frame.
void VM_DebugWriteCallStack(IBuffer* buffer, VMFrame* frame, bool include);

// Sections the debugger link writes into the state packet at its own places (null: none).
struct VMDebugStateSections {
    void (*afterGlobals)(IBuffer* buffer, void* context);
    // The render section (flag RENDER) in place of u32 40 and 40 zeros: u32 40 and the words, or
    // u32 0 when there are none.
    void (*render)(IBuffer* buffer, void* context);
    void (*trailing)(IBuffer* buffer, void* context);
    void* context;
};

// The execution state, with run-time errors kept quiet while it is written (the error flag is left
// as it was):
// 1. With a current frame: u64 its code words' address, u32 its pc, self and other
//    (VM_DebugWriteTarget), its locals' variables (flag LOCALS), u32 1 and the instance dump when
//    flag SELF is set and self is an instance (else u32 0), the call stack (flag CALL_STACK).
//    Without a frame: u64 with all bits set.
// 2. The globals (flag GLOBALS), sections->afterGlobals, the data-structure counts, the instances
//    (flag INSTANCES).
// 3. With flag RENDER: sections->render, or without one u32 40 and 40 zeros; else u32 0.
// 4. sections->trailing.
void VM_DebugWriteState(IBuffer* buffer, uint32_t flags, const VMDebugStateSections* sections = nullptr);

// Where a step asked for now starts: the running frame's line-table line at the instruction being
// run (the line the decode loop compares), its source text, self and call depth. False without a
// running frame; the request then holds line -1, no source, no self and depth 0.
bool VM_DebugStepOrigin(DebugStepRequest* request);

// The summary: the globals (flag GLOBALS), the data-structure counts, the instances (flag INSTANCES).
void VM_DebugWriteSummary(IBuffer* buffer, uint32_t flags);
