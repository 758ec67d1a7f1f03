// VMStackCheck: following the ways through a form's code with their stack layouts, and the checks made while it runs.
#include "Files/Code/VM/VMStackCheck.h"

#include "Files/Code/VM/VMBreakpoints.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMExecutionError.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Files/Support/Support_Assert.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// Layout nodes a check may make: a few per word of code (each push makes one, a way that meets
// another with other constants one more), and a floor for short code that copies many slots.
// Past them an instruction is refused rather than the check growing without bound.
constexpr int64_t kNodesPerWord = 8;
// Init adds the two: 100 words of code get 4096 + 8 * 100 = 4896 nodes.
constexpr int64_t kNodesFloor = 4096;

// Describe sets these texts after "takes" and "the stack holds", which is why they carry their own
// article.
const char* KindText(uint8_t kind)
{
    switch (kind) {
    case VMSLOT_WORD:
        return "a 4-byte int32, float or bool";
    case VMSLOT_LONG:
        return "an 8-byte double or int64";
    case VMSLOT_STRING:
        return "an 8-byte string";
    case VMSLOT_VALUE:
        return "a 16-byte value";
    case VMSLOT_WITH:
        return "a with record";
    case VMSLOT_NUMBER:
        return "a 4- or 8-byte number";
    case VMSLOT_NUMBERS:
        return "numbers of a count other ways there leave different";
    default:
        return "whole slots";
    }
}

bool IsBreakpointWord(uint32_t word)
{
    return (word >> VMI_OPCODE_SHIFT) == VMOP_BREAK && (word & VMI_SHORT_MASK) == VMBREAK_BREAKPOINT;
}

// Gives -1 when the frame has no form, the offset lies outside the code, or no instruction starts
// at that word. Callers take -1 as "not known to the check" and answer false.
int32_t IndexAt(const VMFrame* frame, int32_t offset)
{
    const VMThreadedCode* form = frame->form;
    if (form == nullptr || offset < 0 || offset >= form->size) {
        return -1;
    }
    const int32_t index = form->offsetMap[offset / 4];
    return index >= 0 && index < form->count ? index : -1;
}

}  // namespace

VMStackCheck::~VMStackCheck()
{
    MEMORY_FREE(m_offsets);
    MEMORY_FREE(m_layouts);
    MEMORY_FREE(m_marks);
    MEMORY_FREE(m_queue);
    MEMORY_FREE(m_reached);
    MEMORY_FREE(m_refusals);
    MEMORY_FREE(m_hooks);
}

bool VMStackCheck::Init(const VMCodeView& code)
{
    m_count = code.count;
    // The queue needs the extra entry: with at most count instructions waiting, a ring of count +
    // 1 never fills, so equal head and tail can only mean that it is empty.
    const auto entries = static_cast<uint64_t>(code.count) + 1;
    m_offsets = static_cast<int32_t*>(MEMORY_ALLOC(entries * sizeof(int32_t)));
    m_layouts = static_cast<VMSlotLayout*>(MEMORY_ALLOC(entries * sizeof(VMSlotLayout)));
    // Cleared because the marks tell which layouts have been filled in; the layouts themselves
    // start as raw memory.
    m_marks = static_cast<uint8_t*>(MEMORY_ALLOC_CLEAR(entries));
    m_queue = static_cast<int32_t*>(MEMORY_ALLOC(entries * sizeof(int32_t)));
    m_reached = static_cast<int32_t*>(MEMORY_ALLOC(entries * sizeof(int32_t)));
    const int64_t words = (static_cast<int64_t>(code.size) + 3) / 4;
    if (m_offsets == nullptr || m_layouts == nullptr || m_marks == nullptr || m_queue == nullptr ||
        m_reached == nullptr || !m_states.Init(kNodesFloor + kNodesPerWord * words)) {
        return false;
    }
    // Turns the offset map around, from word to instruction into instruction to byte offset: if
    // word 3 maps to instruction 2, then m_offsets[2] is 12. Words that map to no instruction are
    // passed over.
    for (int32_t w = 0; w < (code.size + 3) / 4; ++w) {
        const int32_t index = code.offsetMap[w];
        if (index >= 0 && index < code.count) {
            m_offsets[index] = w * 4;
        }
    }
    return true;
}

// The queued mark keeps an instruction from standing in the ring twice, which bounds the ring's
// use to one entry per instruction.
void VMStackCheck::Queue(int32_t index)
{
    if ((m_marks[index] & kMarkQueued) != 0) {
        return;
    }
    m_marks[index] |= kMarkQueued;
    m_queue[m_queueTail] = index;
    m_queueTail = (m_queueTail + 1) % (m_count + 1);
}

// Called just once for an instruction over the life of the check, since the reached mark is never
// taken off again. That is why m_reached cannot outgrow its array. A later change of layout goes
// through Queue alone.
void VMStackCheck::Reach(int32_t index, VMSlotLayout layout)
{
    m_layouts[index] = layout;
    m_marks[index] |= kMarkReached | kMarkThisRun;
    m_reached[m_reachedCount++] = index;
    Queue(index);
}

// Works through the queue until no layout changes any more. An instruction comes back into the
// queue when a later way widens the layout it was checked with, so what Process found for it is
// provisional until the loop ends.
void VMStackCheck::Run(const VMCodeView& code, int32_t start, VMSlotLayout layout)
{
    m_reachedCount = 0;
    m_queueHead = m_queueTail = 0;
    Reach(start, layout);
    while (m_queueHead != m_queueTail) {
        const int32_t index = m_queue[m_queueHead];
        m_queueHead = (m_queueHead + 1) % (m_count + 1);
        // Taken off before Process, so that an instruction that changes its own layout through a
        // loop can be queued again.
        m_marks[index] &= static_cast<uint8_t>(~kMarkQueued);
        Process(code, index);
    }
    // Runs after the queue is empty, when the layouts are final. Without the this-run mark Meet no
    // longer joins into them, which fixes them for later runs; the entry mark is also decided on
    // the final layout.
    for (int32_t i = 0; i < m_reachedCount; ++i) {
        const int32_t reached = m_reached[i];
        m_marks[reached] &= static_cast<uint8_t>(~kMarkThisRun);
        if (m_states.Within(VMSLOT_EMPTY, m_layouts[reached])) {
            m_marks[reached] |= kMarkEntry;
        }
    }
}

VMStackCheck::Edge VMStackCheck::EdgeTo(const VMCodeView& code, int64_t offset, VMSlotLayout layout) const
{
    // Tested before the alignment, because the code's size need not be a multiple of 4: an offset
    // of 22 in code of 22 bytes is its end, not a bad jump.
    if (offset == code.size) {
        return {kToEnd, layout};
    }
    // What is no instruction start is a bad jump, which the loops report.
    if (offset < 0 || offset > code.size || (offset & 3) != 0) {
        return {kToNowhere, layout};
    }
    const int32_t index = code.offsetMap[offset / 4];
    return {index >= 0 && index < m_count ? index : kToNowhere, layout};
}

// The layout a way on brings to its instruction, as it stands there after: the edge's own before
// anything reached it; joined with the layouts of this run; within what an earlier run found
// there. VMSLOT_NONE when it does not fit (or the layouts outgrow the check).
VMSlotLayout VMStackCheck::Meet(const Edge& edge)
{
    if (edge.to < 0 || (m_marks[edge.to] & kMarkReached) == 0) {
        return edge.layout;
    }
    const VMSlotLayout there = m_layouts[edge.to];
    if ((m_marks[edge.to] & kMarkThisRun) == 0) {
        // Giving back the layout already there, rather than the edge's own, makes Accept see no
        // change, so an earlier run's instruction is not queued again.
        return m_states.Within(edge.layout, there) ? there : VMSLOT_NONE;
    }
    // The join may differ from what stands there; Accept then stores it and queues the instruction
    // for another look.
    return m_states.Join(there, edge.layout);
}

VMSlotStep VMStackCheck::StepOf(const VMCodeView& code, int32_t index, VMSlotLayout layout)
{
    const int32_t offset = m_offsets[index];
    const int32_t wordBytes = code.size & ~3;
    const uint32_t word = VM_CodeWord(code.words + offset / 4);
    // Counts the whole words left for operands. Code of 22 bytes has 5 whole words, so an
    // instruction at offset 8 has 5 - (2 + 1) = 2 after it.
    const int32_t wordsAfter = wordBytes / 4 - (offset / 4 + 1);
    return VMSlotEffect::Of(word, code.words + offset / 4 + 1, wordsAfter, layout, &m_states);
}

// Works out where one instruction leads and with which layouts, then ends in either Accept or
// Refuse. Layouts of other instructions are changed in Accept alone, after all edges have been
// met, so a refused instruction passes nothing on.
void VMStackCheck::Process(const VMCodeView& code, int32_t index)
{
    const int32_t offset = m_offsets[index];
    const int32_t wordBytes = code.size & ~3;
    const uint32_t word = offset < wordBytes ? VM_CodeWord(code.words + offset / 4) : 0;
    const int64_t end = offset + static_cast<int64_t>(VMInstr_Length(word));
    if (offset >= wordBytes || end > wordBytes) {
        // Cut code: the instruction reports it and ends the frame.
        Accept(index, VMSlotStep{}, nullptr, 0);
        return;
    }
    const int32_t next = index + 1 < m_count ? m_offsets[index + 1] : code.size;
    // Instructions are numbered in code order, so the next index gives the next start. One at
    // offset 8 that is 12 bytes long ends at 20; if the next starts at 16, its operand would also
    // be run as an instruction.
    if (end > next && next < code.size) {
        Refuse(index, VMSlotRefusal{VMSLOTFAULT_WORDS, 0, 0, 0, 0, 0, 0});
        return;
    }
    const VMSlotStep step = StepOf(code, index, m_layouts[index]);
    if (step.refusal.fault != VMSLOTFAULT_NONE) {
        Refuse(index, step.refusal);
        return;
    }
    Edge edges[kMostEdges];
    int count = 0;
    if (step.goesOn) {
        // A break word that stands for no instruction goes on at the word after it.
        edges[count++] = EdgeTo(code, IsBreakpointWord(word) ? offset + 4 : end, step.after);
    }
    if (step.branches) {
        // Branch distances count words from the branch itself: at offset 40 a distance of -3 leads
        // to 40 - 12 = 28.
        edges[count++] = EdgeTo(code, offset + static_cast<int64_t>(VM_BranchOffset(word)) * 4, step.branch);
    }
    if (step.ends) {
        // Carries the layout from before the step, so that Accept can see what lay on top when the
        // code ended.
        edges[count++] = Edge{kToEnd, m_layouts[index]};
    }
    count = AddHandlers(code, index, step, edges, count);
    for (int i = 0; i < count; ++i) {
        const VMSlotLayout met = edges[i].layout == VMSLOT_NONE ? VMSLOT_NONE : Meet(edges[i]);
        if (met == VMSLOT_NONE) {
            // A layout that was VMSLOT_NONE before the meeting is reported as the limit; one that
            // became so in Meet is reported as a join that failed, with the offset it led to.
            const bool limit = edges[i].layout == VMSLOT_NONE;
            const int32_t to = edges[i].to >= 0 ? m_offsets[edges[i].to] : code.size;
            Refuse(index, VMSlotRefusal{limit ? VMSLOTFAULT_LIMIT : VMSLOTFAULT_JOIN, 0, 0, 0, 0, 0, to});
            return;
        }
        edges[i].layout = met;
    }
    Accept(index, step, edges, count);
}

// A hook call's handlers, when each is an instruction start (or -1), are ways on from it with the
// layout below its arguments and the exception value on top; the call is noted as a hook. Any other
// hook is refused when it runs.
int VMStackCheck::AddHandlers(const VMCodeView& code, int32_t index, const VMSlotStep& step, Edge* edges, int count)
{
    // The instruction may be processed again with another layout, under which its handler offsets
    // may no longer be known, so an earlier answer must not linger.
    m_marks[index] &= static_cast<uint8_t>(~kMarkHook);
    if (!step.hook) {
        return count;
    }
    const VMSlotLayout resumed = m_states.Push(step.hookBase, VMSLOT_VALUE);
    int added = count;
    for (const int32_t handler : {step.catchOffset, step.finallyOffset}) {
        if (handler == -1) {
            continue;
        }
        const Edge edge = EdgeTo(code, handler, resumed);
        if (edge.to < 0 || resumed == VMSLOT_NONE) {
            // Returning count instead of added drops a handler edge written in the first round
            // too: a hook is followed to all its handlers or to none.
            return count;
        }
        edges[added++] = edge;
    }
    // A call processed before keeps its place in the list and has its offsets replaced; a new one
    // is appended.
    int32_t at = 0;
    while (at < m_hookCount && m_hooks[at].index != index) {
        ++at;
    }
    if (at == m_hookCount && !VMSlot_Reserve(&m_hooks, &m_hookCapacity, m_hookCount + 1)) {
        return count;
    }
    m_hooks[at] = Hook{index, step.catchOffset, step.finallyOffset};
    m_hookCount = std::max(m_hookCount, at + 1);
    // Set last, so the mark implies that the record HookAt looks for exists.
    m_marks[index] |= kMarkHook;
    return added;
}

void VMStackCheck::Accept(int32_t index, const VMSlotStep& step, const Edge* edges, int count)
{
    // AddHandlers has just decided this mark, so it is carried over while the other findings of an
    // earlier pass are wiped.
    const uint8_t hook = m_marks[index] & kMarkHook;
    m_marks[index] = static_cast<uint8_t>((m_marks[index] & ~kFoundMarks) | kMarkChecked | hook);
    if (step.knowsTarget) {
        m_marks[index] |= kMarkKnowsTarget;
    }
    for (int i = 0; i < count; ++i) {
        const Edge& edge = edges[i];
        if (edge.to == kToEnd) {
            const bool value = edge.layout == VMSLOT_EMPTY || m_states.Kind(edge.layout) == VMSLOT_VALUE;
            // Sticky for the whole form: one way that ends badly is enough, and later runs do not
            // reset it.
            m_endsWithoutValue = m_endsWithoutValue || !value;
        } else if (edge.to >= 0 && (m_marks[edge.to] & kMarkReached) == 0) {
            Reach(edge.to, edge.layout);
        } else if (edge.to >= 0 && edge.layout != m_layouts[edge.to]) {
            // Queued just when the layout really changed. An edge that brings nothing new stops
            // here, which is what lets Run finish on code with loops. A bad jump matches none of
            // these cases and is left to the loops.
            m_layouts[edge.to] = edge.layout;
            Queue(edge.to);
        }
    }
}

void VMStackCheck::Refuse(int32_t index, const VMSlotRefusal& what)
{
    // Wipes the checked, target and hook marks too, so an instruction accepted earlier in the run
    // does not count as checked once a wider layout breaks it.
    m_marks[index] = static_cast<uint8_t>((m_marks[index] & ~kFoundMarks) | kMarkRefused);
    for (int32_t i = 0; i < m_refusalCount; ++i) {
        if (m_refusals[i].index == index) {
            m_refusals[i].what = what;
            return;
        }
    }
    // Without room for the reason the instruction is refused all the same.
    if (VMSlot_Reserve(&m_refusals, &m_refusalCapacity, m_refusalCount + 1)) {
        m_refusals[m_refusalCount++] = Refusal{index, what};
    }
}

bool VMStackCheck::Enter(const VMCodeView& code, int32_t index)
{
    // Reset even when nothing gets checked, so that Reached does not hand the caller the previous
    // run's instructions again.
    m_reachedCount = 0;
    SUPPORT_ASSERT(index >= 0 && index < m_count);
    if ((m_marks[index] & kMarkReached) != 0) {
        return StartsEmpty(index);
    }
    Run(code, index, VMSLOT_EMPTY);
    // True says that the entry was followed, not that its instructions passed: a refused one still
    // stops the loops when its step comes.
    return true;
}

VMSlotLayout VMStackCheck::LiveLayout(const VMCodeView& code, int32_t index)
{
    if (index < 0 || index >= m_count || !Checked(index)) {
        return VMSLOT_NONE;
    }
    const VMSlotStep step = StepOf(code, index, m_layouts[index]);
    // With three slots on the stack and an instruction that takes two, the lowest one is live. The
    // minimum keeps the drop within the slots there are.
    return m_states.Drop(m_layouts[index], std::min(step.taken, m_states.Depth(m_layouts[index])));
}

// Compares the stack as it stands with what the handler expects. A try's handler is matched
// against the layout its hook gave it and is never checked anew here; another handler gets a
// layout built from resumeBytes and may start a run of its own.
bool VMStackCheck::Resume(const VMCodeView& code, int32_t liveIndex, int64_t resumeBytes, int32_t handlerIndex,
                          bool fromTry)
{
    m_reachedCount = 0;
    const VMSlotLayout live = LiveLayout(code, liveIndex);
    if (live == VMSLOT_NONE || handlerIndex < 0 || handlerIndex >= m_count) {
        return false;
    }
    const bool reached = (m_marks[handlerIndex] & kMarkReached) != 0;
    if (fromTry) {
        // The handler's layout, less the exception value, is the hook's: the live stack must still
        // hold it below what was pushed since (with records under it keep their shapes, see
        // Exception_NoteWithRecord).
        const VMSlotLayout handler = m_layouts[handlerIndex];
        if (!reached || handler == VMSLOT_EMPTY || m_states.Kind(handler) != VMSLOT_VALUE) {
            return false;
        }
        const VMSlotLayout hooked = m_states.Below(handler);
        // With five live slots and three at the hook, the top two were pushed since and are
        // dropped. A negative count means the code has popped below the hook's level, and there is
        // nothing to resume on.
        const int32_t above = m_states.Depth(live) - m_states.Depth(hooked);
        if (above < 0) {
            return false;
        }
        const VMSlotLayout kept = m_states.Drop(live, above);
        // The byte count is compared when the layout has an exact size; otherwise the match of the
        // slots has to do.
        return m_states.Within(kept, hooked) && (m_states.Inexact(kept) || m_states.Bytes(kept) == resumeBytes);
    }
    // Any other resume: the part of the live stack that deep, by its bytes (no with record below,
    // whose size only the record tells).
    VMSlotLayout kept = live;
    // With slots of 16, 8 and 4 bytes from the top, a depth of 12 drops the first and fits. A
    // depth of 10 goes on down to 4, which differs, so a position inside a slot is turned down
    // below.
    while (m_states.Bytes(kept) > resumeBytes) {
        kept = m_states.Below(kept);
    }
    if (m_states.Bytes(kept) != resumeBytes || m_states.Inexact(kept)) {
        return false;
    }
    const VMSlotLayout resumed = m_states.Push(kept, VMSLOT_VALUE);
    if (resumed == VMSLOT_NONE) {
        return false;
    }
    if (reached) {
        return m_states.Within(resumed, m_layouts[handlerIndex]);
    }
    Run(code, handlerIndex, resumed);
    return true;
}

bool VMStackCheck::HookAt(int32_t index, int32_t catchOffset, int32_t finallyOffset) const
{
    // A record stays in m_hooks after Refuse has wiped the hook mark, so the marks are asked
    // before the list.
    if ((m_marks[index] & kMarkHook) == 0 || !Checked(index)) {
        return false;
    }
    for (int32_t i = 0; i < m_hookCount; ++i) {
        if (m_hooks[i].index == index) {
            return m_hooks[i].catchOffset == catchOffset && m_hooks[i].finallyOffset == finallyOffset;
        }
    }
    return false;
}

// Writes the end of a sentence that VM_ReportStoppedStep begins with "instruction at offset ... of
// ...", so each text starts with a verb.
void VMStackCheck::Describe(int32_t index, char* text, size_t size) const
{
    const VMSlotRefusal* what = nullptr;
    // A reason may outlast its refusal, when the instruction was processed again and accepted; it
    // counts only while the refused mark stands.
    for (int32_t i = 0; i < m_refusalCount && Refused(index); ++i) {
        if (m_refusals[i].index == index) {
            what = &m_refusals[i].what;
        }
    }
    if (what == nullptr) {
        std::snprintf(text, size, "%s",
                      Refused(index) ? "is refused by the code's check" : "was never reached by the code's check");
        return;
    }
    switch (what->fault) {
    case VMSLOTFAULT_UNDERFLOW:
        std::snprintf(text, size, "takes %lld bytes from a stack that holds %lld", static_cast<long long>(what->need),
                      static_cast<long long>(what->held));
        break;
    case VMSLOTFAULT_KIND:
        std::snprintf(text, size, "takes %s as slot %d from the top, where the stack holds %s", KindText(what->wanted),
                      what->slot, KindText(what->found));
        break;
    case VMSLOTFAULT_SPLIT:
        // The sign of need picks the text: -8 is reported as 8 bytes above the top, 8 as a move or
        // copy of 8 bytes.
        if (what->need < 0) {
            std::snprintf(text, size, "moves the stack pointer %lld bytes above its top, over bytes no instruction pushed",
                          static_cast<long long>(-what->need));
        } else {
            std::snprintf(text, size,
                          "moves or copies %lld bytes of the stack, which end inside a slot or reach over a with record",
                          static_cast<long long>(what->need));
        }
        break;
    case VMSLOTFAULT_OPERAND:
        std::snprintf(text, size, "reads an operand word past the end of the code");
        break;
    case VMSLOTFAULT_JOIN:
        std::snprintf(text, size, "leads to offset %d with another stack layout than another way there brings", what->to);
        break;
    case VMSLOTFAULT_WORDS:
        std::snprintf(text, size, "has operand words that run over the instruction after it");
        break;
    default:
        std::snprintf(text, size, "makes more stack slots than the code's check can follow");
        break;
    }
}

uint8_t* VM_ReportStoppedStep(VMFrame* frame, const uint8_t* stackPointer, int32_t index, int64_t need)
{
    const VMThreadedCode* form = frame->form;
    // A checked instruction was not stopped by the check, so the stack itself must have run short.
    // The range tests come first because an index outside the form has no marks to read.
    if (form != nullptr && (index < 0 || index >= form->count || form->check.Checked(index))) {
        return VM_StackUnderflow(frame, stackPointer, need);
    }
    // Room for the longest of the check's texts.
    char found[160];
    if (form != nullptr) {
        form->check.Describe(index, found, sizeof found);
    } else {
        std::snprintf(found, sizeof found, "runs in code that could not be checked");
    }
    return VM_ExecutionError(frame, "Execution Error - instruction at offset %d of %s %s", frame->InstructionOffset(),
                             frame->Name() != nullptr ? frame->Name() : "<unknown>", found);
}

bool VM_CheckKnowsTarget(const VMFrame* frame)
{
    // An offset that is no instruction start counts as an unknown target, so the answer is false.
    const int32_t index = IndexAt(frame, frame->InstructionOffset());
    return index >= 0 && frame->form->check.KnowsTarget(index);
}

uint8_t* VM_RefuseUnknownTarget(VMFrame* frame, int32_t scope)
{
    return VM_ExecutionError(frame,
                             "Execution Error - instruction at offset %d of %s takes the scope %d from the stack, which "
                             "takes values from the stack where the code's check knew of none",
                             frame->InstructionOffset(), frame->Name() != nullptr ? frame->Name() : "<unknown>", scope);
}

bool VM_CheckedTryHook(const VMFrame* frame, int32_t catchOffset, int32_t finallyOffset)
{
    const int32_t index = IndexAt(frame, frame->InstructionOffset());
    // The offsets passed in are compared with the constants noted during the check, so a pair that
    // differs in either one is turned down.
    return index >= 0 && frame->form->check.HookAt(index, catchOffset, finallyOffset);
}
