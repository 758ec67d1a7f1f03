// The interpreter's entry, the decode loop, the threaded loop and the closing of script calls.
#include "Files/Code/VM/VMInterpreter.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/VM/DebugInfo.h"
#include "Files/Code/VM/VMArithmetic.h"
#include "Files/Code/VM/VMBreak.h"
#include "Files/Code/VM/VMBreakpoints.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMConvert.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMMethodCall.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMTryRecord.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMFastLoop.h"
#include "Files/Code/VM/VMFrameSnapshot.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMThreadedCode.h"
#include "Files/Code/VM/VMPushPop.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMStackGuard.h"
#include "Files/Code/VM/VMStackCheck.h"
#include "Files/Code/VM/VMStackNeed.h"
#include "Files/Code/VM/VMStepRoutines.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Support/Support_Assert.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

namespace {

// While the debugger wants service, the decode loop reads the clock only once per this many
// instructions: reading it for every instruction would cost more than the instructions.
constexpr int32_t kDebugServiceCheckInstructions = 20000;
// The debugger is served at most this often from inside running code.
constexpr int64_t kDebugServiceIntervalMicroseconds = 500000;

const char* NameOf(const VMFrame* frame)
{
    return frame->Name() != nullptr ? frame->Name() : "<unknown>";
}

uint8_t* ReportBadJump(VMFrame* frame)
{
    VM_Error("Execution Error - jump to offset %d, which is no instruction of %s", frame->Pc(), NameOf(frame));
    return VM_AbortFrame(frame);
}

uint8_t* PushNumberZero(uint8_t* stackPointer)
{
    return VMStack_Push(stackPointer, RValue_MakeReal(0.0));
}

// Whether the decode loop has debugger work for the next instruction: only while a debugger is
// connected and it wants service, has a step running or has asked for a break.
inline bool HasDebuggerWork(const DebugStepRequest* step)
{
    return Debug_IsConnected() &&
           (Debug_WantsServiceWhileRunning() || g_VMBreakRequested || step->kind != DEBUG_STEP_NONE);
}

// The decode loop's debugger work for one fetched word: the service pass every so often, then a
// stop for a step or a break request, which runs the break word in place of the fetched one.
uint32_t DebuggerWord(VMFrame* frame, uint32_t word)
{
    if (Debug_WantsServiceWhileRunning() && ++g_VMDebugServiceCounter > kDebugServiceCheckInstructions) {
        g_VMDebugServiceCounter = 0;
        if (Time_GetMicroseconds() - Debug_GetLastServiceTime() > kDebugServiceIntervalMicroseconds) {
            Debug_Update();
        }
    }
    bool stop = g_VMBreakRequested;
    DebugStepRequest* step = Debug_GetStepRequest();
    const char* source = frame->Source();
    if (!stop && step->kind != DEBUG_STEP_NONE && source != nullptr && source[0] != '\0') {
        const int32_t line = DebugInfo_LineAt(frame->LineTable(), frame->instructionOffset);
        const bool sameSource = source == step->source;
        const bool sameSelf = frame->self == step->self;
        if (!(sameSource && sameSelf && line == step->line)) {
            const bool notDeeper = frame->CallDepth() <= step->depth;
            switch (step->kind) {
            case DEBUG_STEP_INTO:
                stop = true;
                break;
            case DEBUG_STEP_OVER:
                stop = notDeeper;
                break;
            case DEBUG_STEP_OUT:
                stop = notDeeper && !(sameSource && sameSelf);
                break;
            default:
                break;
            }
        }
    }
    if (!stop) {
        return word;
    }
    g_VMBreakRequested = false;
    step->kind = DEBUG_STEP_NONE;
    return VMI_BREAK_REQUEST_WORD;
}

// Interpreter entries running now (nested ones included). Game thread only, like the frame chain.
int32_t g_EntryDepth = 0;

// An entry's block goes back: kept for the next nested entry while an outer one runs, else to the pool.
void GiveEntryBlock(VMFrame* frame)
{
    if (g_EntryDepth > 1 && frame->stackSize == VM_STACK_BLOCK_SIZE) {
        VMStack_KeepNestedBlock(frame->stackBase);
    } else {
        VMStack_GiveBlock(frame->stackBase);
    }
    frame->stackBase = nullptr;
}

// The entry's own local slots are released with its block (what they held moved out when its
// locals went to an object).
void ReleaseEntrySlots(VMFrame* frame)
{
    if (frame->callRecord != nullptr && frame->slotCount > 0) {
        VM_ReleaseLocalSlots(reinterpret_cast<RValue*>(frame->Floor()), frame->slotCount);
    }
    frame->slots = nullptr;
    frame->slotCount = 0;
}

// Whether the slot on top at the end of a run is a value to take as its result: after the entry's
// ret, or when no way through its code ends with anything else on top.
bool EndsWithValue(const VMFrame* frame)
{
    return frame->returned != 0 || (frame->form != nullptr && !frame->form->check.EndsWithoutValue());
}

// The end of a run: the value the code left on top (if any) becomes the result, and the block goes
// back. Only a slot holding a known kind is taken: a malformed end leaves the result alone.
void FinishRun(VMFrame* frame, uint8_t* stackPointer, RValue* result)
{
    if (result != nullptr && frame->callRecord != nullptr && stackPointer < frame->Floor() && EndsWithValue(frame)) {
        RValue top;
        std::memcpy(&top, stackPointer, sizeof top);
        if (top.Kind() <= KIND_REF) {
            RValue_Free(result);
            *result = top;
        }
    }
    ReleaseEntrySlots(frame);
    GiveEntryBlock(frame);
}

// The code of a finished call ended without a return: the call closes and gives the number 0.
uint8_t* CloseEndedCall(uint8_t* stackPointer, VMFrame* frame)
{
    return PushNumberZero(VM_LeaveFrame(stackPointer, frame));
}

// Both loops' check before an instruction: the block grows once the stack pointer is in the red
// zone. The stack pointer to go on with, or null when no memory could be had. (The loops never
// take the stack pointer's address on their common path, so that it stays in a register.)
[[gnu::noinline]] uint8_t* Grow(VMFrame* frame, uint8_t* stackPointer)
{
    uint8_t* grown = VM_GrowStack(stackPointer, frame, VM_STACK_GROWTH);
    SUPPORT_ASSERT(grown == nullptr || !frame->InRedZone(grown));
    return grown;
}

inline uint8_t* MakeRoom(VMFrame* frame, uint8_t* stackPointer)
{
    return frame->InRedZone(stackPointer) ? Grow(frame, stackPointer) : stackPointer;
}

// Both loops' course when an instruction has started unwinding: the stack pointer to resume with in
// this frame, or null when the handler is in an outer frame (this frame's code is then over).
[[gnu::noinline]] uint8_t* ResumeAfterUnwind(VMFrame* frame, uint8_t* stackPointer)
{
    uint8_t* resumed = stackPointer;
    return Exception_ResumeInFrame(frame, &resumed) ? resumed : nullptr;
}

// Both loops' course once the instructions of the running code have stopped: a branch that left
// the code is reported; code that ended inside an open script call closes the call with the number
// 0 and goes on in the caller (true); otherwise the run is over (false).
bool GoOnAfterEnd(VMFrame* frame, uint8_t** stackPointer)
{
    if (g_VMUnwind.unwinding) {
        return false;
    }
    if (frame->Pc() > frame->codeSize) {
        *stackPointer = ReportBadJump(frame);
        return false;
    }
    if (frame->nestedCalls > 0) {
        *stackPointer = CloseEndedCall(*stackPointer, frame);
        return true;
    }
    return false;
}

// The stack bytes the decode loop's instruction pops at least, from the threaded form (the word
// there may be a break word standing in for the instruction); more than any stack holds until the
// code's check passed the instruction (and for good without a form, whose code was never checked).
int32_t DecodedNeed(const VMFrame* frame, int32_t index)
{
    return frame->form != nullptr ? frame->form->steps[index].need : VM_STEP_STOP_NEED;
}

// The decode loop's instructions, until the code (with every script call opened in it) has ended.
uint8_t* DecodeLoop(VMFrame* frame, uint8_t* stackPointer)
{
    const DebugStepRequest* step = Debug_GetStepRequest();
    for (;;) {
        while (frame->pc < frame->codeSize) {
            stackPointer = MakeRoom(frame, stackPointer);
            if (stackPointer == nullptr) {
                return VM_AbortFrame(frame);
            }
            const int32_t pc = frame->pc;
            const uint32_t wordIndex = static_cast<uint32_t>(pc) / 4;
            const int32_t* offsetMap = frame->OffsetMap();
            if (pc < 0 || (pc & 3) != 0 || (offsetMap != nullptr && offsetMap[wordIndex] < 0)) {
                return ReportBadJump(frame);
            }
            const int32_t index = offsetMap != nullptr ? offsetMap[wordIndex] : 0;
            frame->instructionOffset = pc;
            g_VMCurrentFrame = frame;
            if (frame->codeSize - pc < 4) {
                // The code ends in part of a word.
                stackPointer = VM_TruncatedInstruction(0, stackPointer, nullptr, frame);
                continue;
            }
            uint32_t word = frame->CodeWords()[wordIndex];
            const uint32_t* operand = frame->CodeWords() + wordIndex + 1;
            if (HasDebuggerWork(step)) {
                word = DebuggerWord(frame, word);
            }
            frame->pc = pc + static_cast<int32_t>(VMInstr_Length(word));
            VMHandler handler = VM_GetHandlerForWord(word);
            if (frame->pc > frame->codeSize) {
                handler = &VM_TruncatedInstruction;
            } else if (handler == nullptr) {
                handler = &VM_UnregisteredInstruction;
            } else if (const int32_t need = DecodedNeed(frame, index); !frame->Holds(stackPointer, need)) {
                stackPointer = VM_ReportStoppedStep(frame, stackPointer, index, need);
                continue;
            }
            stackPointer = handler(word, stackPointer, operand, frame);
            g_VMCurrentFrame = frame;
            if (g_VMUnwind.unwinding) [[unlikely]] {
                stackPointer = ResumeAfterUnwind(frame, stackPointer);
                if (stackPointer == nullptr) {
                    return VM_AbortFrame(frame);
                }
            }
        }
        // A copy: the loop's own stack pointer never has its address taken.
        uint8_t* after = stackPointer;
        const bool goOn = GoOnAfterEnd(frame, &after);
        stackPointer = after;
        if (!goOn) {
            return stackPointer;
        }
    }
}

// The threaded loop's course off its common path: a step whose need the stack does not hold is
// the end of the code, a bad jump, a step the code's check did not pass, or an underflow. The stack
// pointer to go on with, or null when the run is over (then *stackPointer is its final one).
[[gnu::noinline]] bool ThreadedStop(VMFrame* frame, uint8_t** stackPointer, const VMThreadedStep* ip)
{
    if (ip == &g_VMRethrowStep) {
        VM_RethrowStepException();
    }
    frame->next = ip;
    if (ip == &g_VMBadJumpStep) {
        *stackPointer = ReportBadJump(frame);
        return false;
    }
    if (ip->handler == nullptr) {
        return GoOnAfterEnd(frame, stackPointer);
    }
    frame->current = ip;
    frame->next = ip + 1;
    *stackPointer = VM_ReportStoppedStep(frame, *stackPointer, static_cast<int32_t>(ip - frame->form->steps), ip->need);
    return true;
}

// The threaded loop's instructions, until the code (with every script call opened in it) has ended.
// The instruction pointer (the step to run) and the stack pointer stay in registers: each step
// routine hands both back (in two registers, see VM_STEP_CONVENTION) and the loop stores only the
// current step, from which the instruction offset is recovered where needed. The frame's next step
// is set by the routines that call out (and read back by them), never by the loop.
// The fast loop runs the steps as long as they need none of the checks' other courses; the step it
// stops at runs here, which takes the course the fast loop does not (growth, the end, an underflow,
// a rethrow, unwinding), and then the fast loop goes on.
uint8_t* ThreadedLoop(VMFrame* frame, uint8_t* stackPointer)
{
    const VMThreadedStep* ip = frame->next;
    for (;;) {
        const VMNext fast = VM_FastLoop(ip, stackPointer, frame);
        stackPointer = fast.stackPointer;
        ip = fast.step;
        if (!g_VMUnwind.unwinding) {
            stackPointer = MakeRoom(frame, stackPointer);
            if (stackPointer == nullptr) {
                return VM_AbortFrame(frame);
            }
            // A running frame always has a call record (at least the entry's own) as its floor. The
            // end of the code and bad jumps fail this test by their need.
            if (ip->need > frame->floor - stackPointer) [[unlikely]] {
                uint8_t* after = stackPointer;  // a copy: the loop's own never has its address taken
                const bool goOn = ThreadedStop(frame, &after, ip);
                stackPointer = after;
                if (!goOn) {
                    return stackPointer;
                }
                ip = frame->next;
            } else {
                frame->current = ip;
                const VMNext next = ip->run(ip, stackPointer, frame);
                stackPointer = next.stackPointer;
                ip = next.step;
            }
        }
        if (g_VMUnwind.unwinding) [[unlikely]] {
            if (ip == &g_VMRethrowStep) {
                VM_RethrowStepException();
            }
            frame->next = ip;
            stackPointer = ResumeAfterUnwind(frame, stackPointer);
            if (stackPointer == nullptr) {
                return VM_AbortFrame(frame);
            }
            ip = frame->next;
        }
    }
}

// When an exception leaves an entry, its open script calls are dropped without switching the frame
// back to their callers (nothing runs in the frame again): their locals, try records and arguments
// are released.
void DiscardNestedCalls(VMFrame* frame)
{
    while (frame->nestedCalls > 0 && frame->callRecord != nullptr && frame->callRecord->code != nullptr) {
        VMCallRecord* record = frame->callRecord;
        // The call's measurement closes with it, or the rest of the frame would nest under it.
        if (g_ProfilerActive) {
            Debug_ProfilerPop();
        }
        frame->ReleaseOwnLocals();
        VM_ReleaseLocalSlots(reinterpret_cast<RValue*>(frame->Floor()), frame->slotCount);
        VMTryRecord_FreeChain(record->tryChain);
        record->tryChain = nullptr;
        for (int32_t i = frame->argumentCount - 1; i >= 0; --i) {
            RValue_Free(&frame->arguments[i]);
        }
        frame->ReturnToCaller(record);
        --frame->nestedCalls;
    }
}

// What an entry restores when it ends, also when an exception passes through it: the frame chain,
// the current self, the stack block and the locals the entry made.
class EntryScope {
public:
    explicit EntryScope(VMFrame* frame) : m_frame(frame), m_self(VM_GetCurrentSelf())
    {
        ++g_EntryDepth;
        frame->outer = g_VMCurrentFrame;
        if (frame->outer != nullptr) {
            frame->outer->inner = frame;
        }
        g_VMCurrentFrame = frame;
    }

    ~EntryScope()
    {
        if (m_frame->stackBase != nullptr) {
            DiscardNestedCalls(m_frame);
            ReleaseEntrySlots(m_frame);
            GiveEntryBlock(m_frame);
        }
        if (m_frame->outer != nullptr) {
            m_frame->outer->inner = nullptr;
        }
        // The snapshot of a failed frame stays current while its exception passes through.
        if (m_finished || !VM_IsFrameSnapshot(g_VMCurrentFrame)) {
            g_VMCurrentFrame = m_frame->outer;
        }
        // A handler in this frame can no longer be reached once the entry has ended.
        if (g_VMUnwind.target == m_frame) {
            g_VMUnwind.unwinding = false;
            g_VMUnwind.target = nullptr;
        }
        VM_SetCurrentSelf(m_self);
        m_frame->ReleaseOwnLocals();
        if (--g_EntryDepth == 0) {
            VMStack_ReleaseKeptBlock();
        }
    }

    // The run ended without an exception passing through the entry.
    void Finish() { m_finished = true; }

    EntryScope(const EntryScope&) = delete;
    EntryScope& operator=(const EntryScope&) = delete;

private:
    VMFrame* m_frame;
    KVObjectBase* m_self;
    bool m_finished = false;
};

// The block an entry starts with: the pool's 32 KB, or a larger one when the arguments, the entry's
// call record, its local slots and the red zone do not fit (then in whole growth steps).
uint8_t* TakeEntryBlock(int32_t slots, int32_t localSlots, int32_t* size)
{
    const int64_t needed = VM_VALUE_SLOT + static_cast<int64_t>(VM_VALUE_SLOT) * slots +
                           static_cast<int64_t>(sizeof(VMCallRecord)) + static_cast<int64_t>(VM_VALUE_SLOT) * localSlots +
                           VM_STACK_RED_ZONE;
    if (needed <= VM_STACK_BLOCK_SIZE) {
        *size = VM_STACK_BLOCK_SIZE;
        return g_EntryDepth > 0 ? VMStack_TakeNestedBlock() : VMStack_TakeBlock(false);
    }
    const int64_t steps = (needed - VM_STACK_BLOCK_SIZE + VM_STACK_GROWTH - 1) / VM_STACK_GROWTH;
    *size = static_cast<int32_t>(VM_STACK_BLOCK_SIZE + steps * VM_STACK_GROWTH);
    return static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<uint64_t>(*size)));
}

void RunByteCode(CCode* code, CInstance* self, CInstance* other, RValue* result, int32_t)
{
    VM_Execute(code, Instance_AsObject(self), Instance_AsObject(other), result, nullptr, 0, nullptr);
}

}  // namespace

void VM_Init()
{
    g_VMDebugServiceCounter = 0;
    VM_RegisterArithmeticHandlers();
    VM_RegisterConvertAndCompareHandlers();
    VM_RegisterStackInstructions();
    VM_RegisterControlFlowHandlers();
    VM_RegisterBreakInstructions();
    VM_ClearAllBreakpoints();
    VM_InstallMethodCallers();
    Code_SetByteCodeRunner(&RunByteCode);
}

void VM_Execute(CCode* code, KVObjectBase* self, KVObjectBase* other, RValue* result, KVObjectBase* locals,
                int32_t argumentCount, const RValue* arguments)
{
    // Nothing runs while an exception unwinds towards an outer frame.
    if (code == nullptr || code->buffer == nullptr || g_VMUnwind.unwinding) {
        return;
    }
    if (g_VMTrace) {
        DebugConsole->Output("script = %s\n", code->name != nullptr ? code->name : "");
    }
    argumentCount = std::max(argumentCount, 0);
    const int32_t slots = std::max(argumentCount, code->arguments);
    VMFrame frame;
    frame.ClearForEntry();
    frame.LoadCode(code);
    // Given locals are the entry's; otherwise its locals open in slots below its record when the
    // code keeps them there.
    const int32_t localSlots = locals == nullptr ? VM_LocalSlotCount(code, frame.form) : -1;
    frame.stackBase = TakeEntryBlock(slots, std::max(0, localSlots), &frame.stackSize);
    if (frame.stackBase == nullptr) {
        return;  // the memory manager has reported it
    }
    // From here on the block, the frame chain and the globals are put back however the entry ends.
    EntryScope scope(&frame);

    // The arguments lie at the top of the block (below one spare slot), the entry's record below them.
    auto* argumentSlots = reinterpret_cast<RValue*>(frame.Top() - VM_VALUE_SLOT - VM_VALUE_SLOT * slots);
    for (int32_t i = 0; i < slots; ++i) {
        argumentSlots[i] = i < argumentCount && arguments != nullptr ? arguments[i] : RValue_MakeUndefined();
    }
    auto* record = reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(argumentSlots) - sizeof(VMCallRecord));
    // The entry's record holds no caller: field by field, as a string store clearing it costs more
    // than the run of a short script.
    record->marker = VM_CALL_RECORD_MARKER;
    record->returnPc = 0;
    record->previous = VM_CALL_RECORD_NONE;
    record->arguments = frame.DistanceFromTop(argumentSlots);
    record->argumentCount = slots;
    record->localsGiven = 0;
    record->slotCount = 0;
    record->slotsLive = 0;
    record->code = nullptr;
    record->returnStep = nullptr;
    record->self = nullptr;
    record->other = nullptr;
    record->locals = nullptr;
    record->tryChain = nullptr;

    frame.self = self;
    frame.other = other;
    frame.arguments = argumentSlots;
    frame.argumentCount = slots;
    frame.callRecord = record;
    frame.JumpTo(code->codeOffset);

    VM_SetCurrentSelf(self);
    if (locals != nullptr) {
        frame.locals = locals;
        frame.localsGiven = 1;
    } else if (localSlots >= 0) {
        frame.slotCount = localSlots;
        frame.slots = reinterpret_cast<RValue*>(VMFrame::FloorOf(record, localSlots));
        VM_ClearLocalSlots(frame.slots, localSlots);
    } else {
        frame.locals = VM_CreateLocals(code->locals);
        frame.localsGiven = 0;
    }
    frame.floor = VMFrame::FloorOf(record, frame.slotCount);
    if (frame.form == nullptr || !frame.form->Enter(code->codeOffset)) {
        VM_RefuseCodeEntry(&frame, code);
    }

    // The entry scope counts this entry: above 1, an outer entry of the game thread holds its guard.
    VMStackGuard guard(g_EntryDepth > 1);
    if (Debug_IsConnected() || frame.form == nullptr) {
        VM_RunLoop(&frame, result, false);
    } else {
        VM_RunThreaded(&frame, result);
    }
    scope.Finish();
}

void VM_RunLoop(VMFrame* frame, RValue* result, bool releaseLocals)
{
    uint8_t* stackPointer = frame->Floor();
    // A KVTDLException out of an instruction is caught here: with a try block active it unwinds
    // (the loop resumes at the handler or ends), otherwise it goes on to the entry's caller.
    for (bool running = true; running;) {
        try {
            stackPointer = DecodeLoop(frame, stackPointer);
            running = false;
        } catch (const KVTDLException& exception) {
            // An inner entry the same exception came out of may have left its failed frame current.
            const bool innerSnapshot = VM_IsFrameSnapshot(g_VMCurrentFrame);
            if (!Exception_CatchInLoop(frame, exception, &stackPointer)) {
                if (Debug_IsConnected()) {
                    if (innerSnapshot) {
                        VM_ReturnToFrameSnapshot();
                    } else {
                        VM_SnapshotFrame(frame);
                    }
                }
                throw;
            }
        }
    }
    FinishRun(frame, stackPointer, result);
    if (releaseLocals && frame->localsGiven > 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_RunThreaded(VMFrame* frame, RValue* result)
{
    g_VMCurrentFrame = frame;
    uint8_t* stackPointer = frame->Floor();
    frame->EnterThreaded();
    for (bool running = true; running;) {
        try {
            stackPointer = ThreadedLoop(frame, stackPointer);
            running = false;
        } catch (const KVTDLException& exception) {
            if (!Exception_CatchInLoop(frame, exception, &stackPointer)) {
                frame->LeaveThreaded();
                throw;
            }
            // The next step follows the pc the unwinding chose.
            g_VMCurrentFrame = frame;
        }
    }
    frame->LeaveThreaded();
    FinishRun(frame, stackPointer, result);
    frame->ReleaseOwnLocals();
}

uint8_t* VM_LeaveFrame(uint8_t*, VMFrame* frame)
{
    if (g_ProfilerActive) {
        Debug_ProfilerPop();
    }
    VMCallRecord* record = frame->callRecord;
    VMCallRecord_CheckMarker(record);
    // The chain: each record lies in the block, and its caller's record above it.
    SUPPORT_ASSERT(frame->InBlock(record));
    SUPPORT_ASSERT(record->previous == VM_CALL_RECORD_NONE ||
                   frame->AtDistance(record->previous) > reinterpret_cast<uint8_t*>(record));
    --frame->nestedCalls;
    if (record->code == nullptr) {
        return reinterpret_cast<uint8_t*>(record + 1);
    }
    frame->ReleaseOwnLocals();
    VM_ReleaseLocalSlots(reinterpret_cast<RValue*>(frame->Floor()), frame->slotCount);
    if (record->tryChain != nullptr) {
        VMTryRecord_FreeChain(record->tryChain);
        record->tryChain = nullptr;
    }
    const int32_t closedCount = frame->argumentCount;
    for (int32_t i = closedCount - 1; i >= 0; --i) {
        // Only the kinds RValue_Free does anything for leave the loop (numbers are the rule).
        if (frame->arguments[i].Kind() != KIND_NUMBER) {
            RValue_Free(&frame->arguments[i]);
        }
        frame->arguments[i] = RValue_MakeUndefined();
    }
    uint8_t* callerStack = reinterpret_cast<uint8_t*>(record + 1) + VM_VALUE_SLOT * closedCount;
    frame->self = record->self;
    frame->other = record->other;
    frame->LoadCode(record->code);
    frame->ReturnToCaller(record);
    if (record->returnStep != nullptr && frame->next != nullptr) {
        frame->pc = record->returnPc;
        frame->next = record->returnStep;
    } else {
        frame->JumpTo(record->returnPc);
    }
    VM_SetCurrentSelf(record->self);
    return callerStack;
}

uint8_t* VM_AbortFrame(VMFrame* frame)
{
    while (frame->nestedCalls > 0) {
        VM_LeaveFrame(nullptr, frame);
    }
    frame->JumpTo(frame->codeSize);
    return frame->Floor();
}
