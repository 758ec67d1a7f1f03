// VMStackCheck: the check of a threaded form's stack layouts, and what it tells the loops and handlers.
//
// Byte code is outside input: nothing but the code itself says what its instructions find on the
// stack. Before code runs from an entry (the start of a code block, an exception handler), the check
// follows every way on from there, with the layout of slot kinds each instruction leaves
// (VMSlotEffect), and requires the ways that meet at an instruction to bring the same layout. An
// instruction is checked when the slots it takes are there and of the kinds it takes; one that would
// find other slots, or that leads on with a layout another way there does not bring, is refused:
// its step stops the loops before it runs, and reports what it found. Code no way reaches is not
// checked and never runs. So every slot an instruction takes was made whole by the instruction that
// pushed it, and a value slot always holds a value: the loops read slots without checking them.
//
// Checks run once per entry of a form (a later entry adds what it reaches and never changes what an
// earlier one found; meeting that with another layout refuses the instruction that leads there). What
// is known only while the code runs is checked where it is read, against what the check noted: a
// scope or with target taken from the stack (a -9 or -10 the code did not push as a constant is
// refused), a try's handler offsets (only those of a @@try_hook@@ call with constant offsets, which
// the check follows on to its handlers) and an exception's resume position (the layout there must be
// one the handler was checked with).
#pragma once

#include "Files/Code/VM/VMSlotEffect.h"
#include "Files/Code/VM/VMSlotStates.h"

#include <cstddef>
#include <cstdint>

struct VMFrame;

// The words a check reads: the code as the threaded form covers it, with its offset map.
struct VMCodeView {
    const uint32_t* words;
    int32_t size;
    const int32_t* offsetMap;
    int32_t count;  // instructions
};

class VMStackCheck {
public:
    VMStackCheck() = default;
    ~VMStackCheck();
    VMStackCheck(const VMStackCheck&) = delete;
    VMStackCheck& operator=(const VMStackCheck&) = delete;

    // Room for the form's instructions; false without memory.
    bool Init(const VMCodeView& code);

    // Whether code may be entered at the instruction with an empty stack: checked from there on the
    // first time, refused when another way reaches it with values on the stack.
    bool Enter(const VMCodeView& code, int32_t index);

    // Whether an exception handler at handlerIndex may resume with its value on top of the part of
    // the stack that is resumeBytes deep, the stack as the instruction at liveIndex left it below
    // what that instruction takes. A try's handler (fromTry) must be one the check followed from its
    // hook; any other resume is checked on from the layout found there when nothing reached it yet.
    bool Resume(const VMCodeView& code, int32_t liveIndex, int64_t resumeBytes, int32_t handlerIndex, bool fromTry);

    bool Checked(int32_t index) const { return (m_marks[index] & kMarkChecked) != 0; }
    // The check reached the instruction with a layout an empty stack fits: code may be entered there.
    bool StartsEmpty(int32_t index) const { return (m_marks[index] & kMarkEntry) != 0; }
    bool Refused(int32_t index) const { return (m_marks[index] & kMarkRefused) != 0; }
    // A scope or with target the instruction takes from the stack was pushed as a constant -9 or -10.
    bool KnowsTarget(int32_t index) const { return (m_marks[index] & kMarkKnowsTarget) != 0; }
    // Some way through the code ends it with something other than a value on top (or an empty
    // stack): the end of a run takes its top as the result only after a ret.
    bool EndsWithoutValue() const { return m_endsWithoutValue; }
    // Whether the instruction is a @@try_hook@@ call with these handler offsets, checked on to them.
    bool HookAt(int32_t index, int32_t catchOffset, int32_t finallyOffset) const;

    // The instructions the last Enter or Resume checked for the first time (the caller may reorder them).
    int32_t* Reached(int32_t* count)
    {
        *count = m_reachedCount;
        return m_reached;
    }

    // The byte offset of an instruction.
    int32_t Offset(int32_t index) const { return m_offsets[index]; }

    // What the check found wrong with the instruction (or that it never reached it), for a report.
    void Describe(int32_t index, char* text, size_t size) const;

private:
    static constexpr uint8_t kMarkReached = 1;
    static constexpr uint8_t kMarkChecked = 2;
    static constexpr uint8_t kMarkRefused = 4;
    static constexpr uint8_t kMarkKnowsTarget = 8;
    static constexpr uint8_t kMarkEntry = 16;
    static constexpr uint8_t kMarkHook = 32;
    static constexpr uint8_t kMarkQueued = 64;
    static constexpr uint8_t kMarkThisRun = 128;
    static constexpr uint8_t kFoundMarks = kMarkChecked | kMarkRefused | kMarkKnowsTarget | kMarkHook;

    struct Refusal {
        int32_t index;
        VMSlotRefusal what;
    };
    struct Hook {
        int32_t index;
        int32_t catchOffset;
        int32_t finallyOffset;
    };
    // Where an instruction leads: an instruction, the end of the code, or nowhere (a bad jump).
    struct Edge {
        int32_t to;  // an instruction index, kToEnd or kToNowhere
        VMSlotLayout layout;
    };
    static constexpr int32_t kToEnd = -1;
    static constexpr int32_t kToNowhere = -2;
    static constexpr int kMostEdges = 4;

    void Run(const VMCodeView& code, int32_t start, VMSlotLayout layout);
    void Reach(int32_t index, VMSlotLayout layout);
    void Queue(int32_t index);
    void Process(const VMCodeView& code, int32_t index);
    Edge EdgeTo(const VMCodeView& code, int64_t offset, VMSlotLayout layout) const;
    VMSlotLayout Meet(const Edge& edge);
    void Refuse(int32_t index, const VMSlotRefusal& what);
    void Accept(int32_t index, const VMSlotStep& step, const Edge* edges, int count);
    int AddHandlers(const VMCodeView& code, int32_t index, const VMSlotStep& step, Edge* edges, int count);
    VMSlotLayout LiveLayout(const VMCodeView& code, int32_t index);
    VMSlotStep StepOf(const VMCodeView& code, int32_t index, VMSlotLayout layout);

    VMSlotStates m_states;
    int32_t m_count = 0;
    int32_t* m_offsets = nullptr;  // each instruction's byte offset
    VMSlotLayout* m_layouts = nullptr;
    uint8_t* m_marks = nullptr;
    int32_t* m_queue = nullptr;  // a ring of count + 1 entries
    int32_t m_queueHead = 0;
    int32_t m_queueTail = 0;
    int32_t* m_reached = nullptr;
    int32_t m_reachedCount = 0;
    Refusal* m_refusals = nullptr;
    int32_t m_refusalCount = 0;
    int64_t m_refusalCapacity = 0;
    Hook* m_hooks = nullptr;
    int32_t m_hookCount = 0;
    int64_t m_hookCapacity = 0;
    bool m_endsWithoutValue = false;
};

// The report of a step the threaded or decode loop stops before (its need above what the stack
// holds): the check's refusal, a step the check never reached, or a stack that runs short of what
// the instruction takes. Ends the frame; the stack pointer to go on with.
uint8_t* VM_ReportStoppedStep(VMFrame* frame, const uint8_t* stackPointer, int32_t index, int64_t need);

// Whether a scope or with target of -9 or -10 that the running instruction read from the stack
// was one the check knew (else the instruction takes values the check did not see).
bool VM_CheckKnowsTarget(const VMFrame* frame);
// Reports such a target; ends the frame.
uint8_t* VM_RefuseUnknownTarget(VMFrame* frame, int32_t scope);

// Whether the running instruction is a @@try_hook@@ call the check followed to these handlers.
bool VM_CheckedTryHook(const VMFrame* frame, int32_t catchOffset, int32_t finallyOffset);
