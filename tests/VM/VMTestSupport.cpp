// Test scaffolding for the interpreter: the handlers, the probe built-ins and the fixture.
#include "VM/VMTestSupport.h"

#include "Files/Code/VM/VMFrameSnapshot.h"

#include "Files/Code/Builtin/CurrentBuiltin.h"
#include "Files/Code/Builtin/FunctionRegistry.h"
#include "Files/Code/Struct/InstanceCast.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/DebugInfo.h"
#include "Files/Code/VM/VMCall.h"
#include "Files/Code/VM/VMControlFlow.h"
#include "Files/Code/VM/VMConvert.h"
#include "Files/Code/Error/VMError.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMInstruction.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/VMSpecialHandlers.h"
#include "Files/Code/VM/VMStack.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/Value/RefArray.h"
#include "Files/Code/Value/RefString.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Script/ScriptCode.h"
#include "Harness/Assembler.h"

#include <cmath>
#include <cstring>

// Gives interpreter tests a small set of handlers and built-ins whose effects can be observed.
// VMTest_Install lets VM_Init fill the handler table and then puts the test handlers over it, so
// the order matters. Scripts call the vm_test built-ins to record frames, read arguments, enter
// code again, unwind or set a step. Inputs and observations pass through the globals below: a test
// fills them, runs code through the fixture and reads them afterwards. SetUp clears the run state
// but leaves the string and value tables alone.
HandlerCounts g_handlerCounts;
// Indexed by the operand of a string push. An index past the end throws, and a null entry is
// pushed as a null string.
std::vector<RefString*> g_testStrings;
std::vector<RValue> g_testValues;
// Keeps the figure from the latest ret made at an entry's own level; SetUp does not reset it.
int32_t g_returnStackBytes = 0;
std::vector<FrameSnapshot> g_snapshots;
// Must be set before a script calls vm_test_enter.
CCode* g_enterCode = nullptr;
// Null makes vm_test_unwind aim at the frame that is running.
VMFrame* g_unwindTarget = nullptr;
// Read only when a target is set, which is why resetting the target alone is enough.
uint8_t* g_unwindResume = nullptr;
// A byte offset into the target's code, not a word index.
int32_t g_unwindHandlerOffset = 0;

namespace {

uint32_t FirstType(uint32_t word)
{
    return (word >> VMI_FIRST_TYPE_SHIFT) & VMI_TYPE_MASK;
}

uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame*)
{
    // Operands start on 4-byte words, so a double or int64 may lie at an address that is not a
    // multiple of 8. The wider types are therefore read from bytes and not through a cast pointer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(operand);
    switch (FirstType(word)) {
    case VMTYPE_INT32:
    case VMTYPE_BOOL:
        return VMStack_Push(sp, static_cast<int32_t>(*operand));
    case VMTYPE_DOUBLE:
        return VMStack_Push(sp, VMStack_Read<double>(bytes));
    case VMTYPE_FLOAT:
        return VMStack_Push(sp, VMStack_Read<float>(bytes));
    case VMTYPE_INT64:
        return VMStack_Push(sp, VMStack_Read<int64_t>(bytes));
    case VMTYPE_STRING: {
        // The slot owns one reference of the table's record.
        RefString* record = g_testStrings.at(*operand);
        if (record != nullptr) {
            record->IncRef();
        }
        return VMStack_Push(sp, record);
    }
    case VMTYPE_SPECIAL:
        return VMStack_Push(sp, static_cast<int32_t>(static_cast<int16_t>(word & VMI_SHORT_MASK)));
    default:
        // Marks the test as failed and pushes nothing, so the stack depth no longer fits what the
        // script expects.
        ADD_FAILURE() << "test push handles no type " << FirstType(word);
        return sp;
    }
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame*)
{
    // The low 16 bits are sign-extended: 0xFFFB pushes -5, not 65531.
    return VMStack_Push(sp, static_cast<int32_t>(static_cast<int16_t>(word & VMI_SHORT_MASK)));
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint32_t* operand, VMFrame* frame)
{
    // A local that is not found is pushed as undefined, without an error.
    RValue value = RValue_MakeUndefined();
    if (RValue* found = VM_FindLocal(frame, static_cast<int32_t>(*operand & VMREF_ID_MASK))) {
        RValue_CopyInit(&value, found);
    }
    return VMStack_Push(sp, value);
}

// The table's conv, counted: the threaded form runs its own handler for conv.i.v instead.
uint8_t* CountingConv(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame)
{
    ++g_handlerCounts.generalConv;
    return DoConv(word, sp, operand, frame);
}

// The general pop: only the form the threaded form has a dedicated handler for.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame)
{
    ++g_handlerCounts.generalPop;
    // The check does not stop the handler: a store to another scope fails the test but is still
    // carried out as a local store.
    EXPECT_EQ(static_cast<int16_t>(word & VMI_SHORT_MASK), VMSCOPE_LOCAL) << "test pop only stores locals";
    return VM_PopToLocal(word, sp, operand, frame);
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame*)
{
    // What the slot owns is released first, by type, and then the pointer moves up by the slot's
    // size, since the stack grows downwards.
    const uint32_t type = FirstType(word);
    if (type == VMTYPE_VARIABLE) {
        RValue_Free(VMStack_Value(sp));
    } else if (type == VMTYPE_STRING) {
        RefString::DecRef(VMStack_Read<RefString*>(sp));
    }
    return sp + VM_SLOT_SIZE[type];
}

// ret: the real handler, after noting how many bytes the code left above its entry's call record
// (the width of the result slot at the entry's level).
uint8_t* MeasuringRet(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame)
{
    // Rets from script calls inside the entry are left out. The measure has to be taken before
    // DoRet, which consumes the stack.
    if (frame->nestedCalls == 0) {
        g_returnStackBytes = static_cast<int32_t>(frame->Floor() - sp);
    }
    return DoRet(word, sp, operand, frame);
}

// The break word a debugger stop runs: noted, then the instruction it stood in for runs.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame)
{
    // A word with any other opcode that arrives here is treated as popz.
    if ((word >> VMI_OPCODE_SHIFT) != VMOP_BREAK) {
        return DoPopNull(word, sp, operand, frame);
    }
    ++g_handlerCounts.breaks;
    const int32_t at = frame->InstructionOffset();
    g_handlerCounts.breakOffsets.push_back(at);
    // Offsets are in bytes and code is indexed in words: a break at 12 stands for word 3, with its
    // operand from word 4.
    const uint32_t replaced = frame->CodeWords()[at / 4];
    const uint32_t* replacedOperand = frame->CodeWords() + at / 4 + 1;
    // The position moves past the whole replaced instruction, operands included, before it runs.
    // Done afterwards, this would undo the jump of a replaced branch.
    frame->JumpTo(at + static_cast<int32_t>(VMInstr_Length(replaced)));
    return VM_GetHandlerForWord(replaced)(replaced, sp, replacedOperand, frame);
}

// Built-ins.
void Probe(RValue&, CInstance*, CInstance*, int, RValue*)
{
    FrameSnapshot snapshot;
    VMFrame* frame = g_VMCurrentFrame;
    snapshot.frame = frame;
    // Outside any frame only the built-in's name is filled in and the rest keeps its defaults.
    if (frame != nullptr) {
        snapshot.outer = frame->outer;
        snapshot.outerInner = frame->outer != nullptr ? frame->outer->inner : nullptr;
        snapshot.callRecord = frame->callRecord;
        // The record's fields are copied because the record lives only as long as the call; the
        // pointers in the snapshot are good for comparing, not for reading later.
        snapshot.recordMarker = frame->callRecord->marker;
        snapshot.recordPrevious = frame->callRecord->previous;
        snapshot.recordReturnPc = frame->callRecord->returnPc;
        snapshot.recordDistance = frame->DistanceFromTop(frame->callRecord);
        snapshot.stackSize = frame->stackSize;
        snapshot.nestedCalls = frame->nestedCalls;
        snapshot.argumentCount = VM_CurrentArgumentCount();
        snapshot.callDepth = frame->CallDepth();
        snapshot.locals = frame->locals;
        snapshot.localsGiven = frame->localsGiven;
        snapshot.slotsLive = frame->slots != nullptr;
        snapshot.slotCount = frame->slotCount;
        // Stored only if the local exists and holds a number; otherwise the snapshot keeps its
        // default.
        if (const RValue* local = VM_FindLocal(frame, 100001); local != nullptr && local->Kind() == KIND_NUMBER) {
            snapshot.local100001 = local->real;
        }
        snapshot.name = frame->Name() != nullptr ? frame->Name() : "";
    }
    snapshot.builtinName = RFunction_GetName();
    g_snapshots.push_back(snapshot);
}

// Asks for the running call's locals object (as the debugger's expressions do), then probes.
void LocalsObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (g_VMCurrentFrame != nullptr) {
        // Done before the probe, so that the snapshot shows the frame with its locals object
        // already requested.
        VM_LocalsObject(g_VMCurrentFrame);
    }
    Probe(result, self, other, argc, args);
}

void Argument(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index is this built-in's own argument, but it selects among the arguments of the running
    // script call. With two of them, 0 and 1 give a value, while 2, a negative index or no index
    // gives undefined.
    const int32_t k = argc > 0 ? static_cast<int32_t>(args[0].real) : -1;
    if (k >= 0 && k < VM_CurrentArgumentCount()) {
        RValue_Set(&result, &VM_CurrentArguments()[k]);
    } else {
        RValue_SetUndefined(&result);
    }
}

void ArgumentCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Counts the arguments of the running script call, not those passed to this built-in.
    RValue_SetReal(&result, VM_CurrentArgumentCount());
}

void KindOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_SetReal(&result, argc > 0 ? static_cast<double>(args[0].Kind()) : -1.0);
}

// Runs g_enterCode as a nested entry with the same self and other; its result is the result.
void Enter(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    // Starts a further interpreter level on top of the running one, without arguments.
    VM_Execute(g_enterCode, Instance_AsObject(self), Instance_AsObject(other), &result, nullptr, 0, nullptr);
}

// Starts unwinding towards g_unwindTarget (or the running frame) with the number 99 as exception.
void Unwind(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    VMFrame* target = g_unwindTarget != nullptr ? g_unwindTarget : g_VMCurrentFrame;
    g_VMUnwind.exceptionValue = RValue_MakeReal(99.0);
    g_VMUnwind.unwinding = true;
    g_VMUnwind.target = target;
    // The handler resumes where the marking call's arguments began, or this call's.
    g_VMUnwind.resume = g_unwindTarget != nullptr ? g_unwindResume : reinterpret_cast<uint8_t*>(args + argc);
    // Taken from the target frame, which may be an outer one, not from the frame that raised the
    // exception.
    g_VMUnwind.savedArguments = target->arguments;
    g_VMUnwind.savedArgumentCount = target->argumentCount;
    target->JumpTo(g_unwindHandlerOffset);
}

// Sets a step request of the kind (the argument) from where the running code stands, as the
// debugger does when it is paused there.
void StepFromHere(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Needs a running frame. Line, source, self and depth together describe the place that the
    // step starts from.
    VMFrame* frame = g_VMCurrentFrame;
    DebugStepRequest* step = Debug_GetStepRequest();
    step->kind = argc > 0 ? static_cast<int32_t>(args[0].real) : DEBUG_STEP_NONE;
    step->line = DebugInfo_LineAt(frame->LineTable(), frame->InstructionOffset());
    step->source = frame->Source();
    step->self = frame->self;
    step->depth = frame->CallDepth();
}

// Makes the running frame the target of the next vm_test_unwind, resuming at this call's stack.
void MarkTarget(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both pointers refer to the live stack, so the unwind has to happen while the marked frame is
    // still running.
    g_unwindTarget = g_VMCurrentFrame;
    g_unwindResume = reinterpret_cast<uint8_t*>(args + argc);
}

// A copy of g_testValues[k].
void Value(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without an argument gets the table's size as index, which fails the bounds check and
    // is reported like any other bad index.
    const auto k = argc > 0 ? static_cast<size_t>(args[0].real) : g_testValues.size();
    if (k < g_testValues.size()) {
        RValue_Set(&result, &g_testValues[k]);
    } else {
        ADD_FAILURE() << "no test value " << k;
        RValue_SetUndefined(&result);
    }
}

void RaiseError(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VM_Error("%s", "raised by the test");
}

void RegisterHandlers()
{
    VM_RegisterHandler(VMH_PUSH, &DoPush);
    VM_RegisterHandler(VMH_PUSH_LOCAL, &DoPushLocal);
    VM_RegisterHandler(VMH_PUSH_IMMEDIATE, &DoPushImmediate);
    VM_RegisterHandler(VMH_POP, &DoPop);
    VM_RegisterHandler(VMH_POP_NULL, &DoPopNull);
    VM_RegisterHandler(VMH_BREAK, &DoBreak);
}

void RegisterBuiltins()
{
    Function_Add("vm_test_probe", &Probe, 0);
    Function_Add("vm_test_locals_object", &LocalsObject, 0);
    Function_Add("vm_test_argument", &Argument, 1);
    Function_Add("vm_test_argument_count", &ArgumentCount, 0);
    Function_Add("vm_test_kind", &KindOf, 1);
    Function_Add("vm_test_enter", &Enter, 0);
    Function_Add("vm_test_unwind", &Unwind, 0);
    Function_Add("vm_test_mark_target", &MarkTarget, 0);
    Function_Add("vm_test_step", &StepFromHere, 1);
    Function_Add("vm_test_error", &RaiseError, 0);
    Function_Add("vm_test_value", &Value, 1);
}

}  // namespace

const char* LoopName(Loop loop)
{
    return loop == Loop::Threaded ? "threaded" : "decode";
}

void VMTest_Install()
{
    // Built-ins are registered once per process, whereas the handlers are installed again on each
    // call because VM_Init puts its own back.
    static const bool registered = (RegisterBuiltins(), true);
    (void)registered;
    VM_Init();
    // VM_Init installs the stack family too; these tests keep their own push, pop and popz.
    RegisterHandlers();
    VM_RegisterHandler(VMH_CONV, &CountingConv);
    VM_RegisterHandler(VMH_RET, &MeasuringRet);
}

void InterpreterTest::SetUp()
{
    VMTest_Install();
    g_handlerCounts = HandlerCounts();
    g_snapshots.clear();
    g_enterCode = nullptr;
    g_unwindTarget = nullptr;
    g_unwindHandlerOffset = 0;
    // Unwinding, break and step requests live in globals; left over from a failed test, they would
    // steer the next run.
    g_VMUnwind.unwinding = false;
    g_VMUnwind.target = nullptr;
    g_VMBreakRequested = false;
    *Debug_GetStepRequest() = DebugStepRequest();
    Debug_SetServiceWhileRunning(false);
    Debug_SetConnected(false);
}

void InterpreterTest::TearDown()
{
    VM_DropFrameSnapshot();
    Debug_SetConnected(false);
    Debug_SetServiceWhileRunning(false);
    // The script table holds plain pointers to code that m_codes owns, so it is emptied before the
    // code is destroyed.
    Script_ClearCode();
    m_codes.clear();
}

CCode* InterpreterTest::Code(std::string_view text, const char* name, int32_t locals, int32_t argumentWord)
{
    Assembler assembler;
    EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
    m_codes.emplace_back(assembler.MakeCode(name, locals, argumentWord));
    // The fixture owns the code, and the pointer stays valid until TearDown even when more code is
    // added.
    return m_codes.back().get();
}

CCode* InterpreterTest::Script(int32_t index, std::string_view text, int32_t locals, int32_t argumentWord)
{
    CCode* code = Code(text, "test_script", locals, argumentWord);
    // Calls reach the script by its index plus 100000: script 0 is call.i 100000.
    Script_SetCode(index, code);
    return code;
}

RValue InterpreterTest::Run(CCode* code, Loop loop, int32_t argumentCount, const RValue* arguments)
{
    // A connected debugger selects the decoding loop and a disconnected one the threaded loop. The
    // flag is cleared again after the run.
    Debug_SetConnected(loop == Loop::Decode);
    RValue result = RValue_MakeReal(kResultMarker);
    // Runs without self or other. Code that returns nothing leaves the marker in the result, and a
    // result that owns a string or object has to be freed by the caller.
    VM_Execute(code, nullptr, nullptr, &result, nullptr, argumentCount, arguments);
    Debug_SetConnected(false);
    return result;
}
