// Frames and call records: their layout, the frame chain, stack growth, unwinding and clean exits.
#include "VM/VMTestSupport.h"

#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMCallRecord.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Debug/Profiler.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Platform/CBucket.h"
#include "Platform/MemoryManager.h"
#include "Harness/Assembler.h"
#include "Harness/ScriptErrorCapture.h"

#include <cstddef>
#include <string>
#include <vector>

namespace {

using FrameTest = InterpreterTest;

// Guards sizes the stack arithmetic depends on: a call record fills whole value slots, and a try
// record's 48 bytes are three slots of 16.
TEST_F(FrameTest, CallRecordKeepsItsLayout)
{
    // Whole 16-byte slots: the local slots below a record stay on value-slot boundaries.
    EXPECT_EQ(sizeof(VMCallRecord) % VM_VALUE_SLOT, 0u);
    EXPECT_EQ(offsetof(VMCallRecord, marker), 0u);
    EXPECT_EQ(sizeof(VMTryRecord), 48u);
}

// The three probes record the outer frame before the nested entry, the inner frame during it, and
// the outer frame after it. The 3 returned by the inner code stays on the outer stack below the
// last probe's result, which popz drops, and becomes the outer result.
TEST_F(FrameTest, NestedEntriesChainTheirFramesAndUnlinkOnReturn)
{
    g_enterCode = Code("call.i vm_test_probe 0\npopz.v\npush.i.i 3\nconv.i.v\nret.v", "test_inner");
    CCode* outer = Code(R"(
        call.i vm_test_probe 0
        popz.v
        call.i vm_test_enter 0
        call.i vm_test_probe 0
        popz.v
        ret.v)", "test_outer");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        // The snapshots are global and probes append to them. Without clearing, the second loop
        // would find six instead of three.
        g_snapshots.clear();
        RValue result = Run(outer, loop);
        EXPECT_DOUBLE_EQ(result.real, 3) << LoopName(loop);
        ASSERT_EQ(g_snapshots.size(), 3u) << LoopName(loop);
        const FrameSnapshot& before = g_snapshots[0];
        const FrameSnapshot& inner = g_snapshots[1];
        const FrameSnapshot& after = g_snapshots[2];
        EXPECT_EQ(before.outer, nullptr);
        EXPECT_EQ(before.name, "test_outer");
        EXPECT_EQ(inner.name, "test_inner");
        EXPECT_EQ(inner.outer, before.frame) << LoopName(loop);
        // The link is checked in both directions: the inner frame points out to its caller, and
        // the caller's frame points in to the running entry.
        EXPECT_EQ(inner.outerInner, inner.frame) << LoopName(loop);
        EXPECT_EQ(inner.callDepth, 2);
        EXPECT_EQ(after.frame, before.frame);
        EXPECT_EQ(after.frame->inner, nullptr) << "the outer frame forgot the finished entry";
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
}

// Unlike a nested entry, a script call adds no frame. It adds a call record on the same stack, so
// the two snapshots share a frame and differ in nested calls, depth and record.
TEST_F(FrameTest, ScriptCallsWriteCallRecordsChainedByDistance)
{
    Script(0, "call.i vm_test_probe 0\npopz.v\npush.i.i 1\nconv.i.v\nret.v");
    CCode* code = Code(R"(
        call.i vm_test_probe 0
        popz.v
        push.i.i 5
        conv.i.v
        call.i 100000 1
        ret.v)");
    // Assembles the program's beginning up to and including the script call to find where the
    // callee must return to: 8 + 4 + 4 + 4 + 8 = 28 bytes, the offset of ret.v.
    const int32_t callEnd = 4 * static_cast<int32_t>(Asm_Words("call.i vm_test_probe 0\npopz.v\npush.i.i 5\nconv.i.v\ncall.i 100000 1").size());
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_snapshots.clear();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 1);
        ASSERT_EQ(g_snapshots.size(), 2u);
        const FrameSnapshot& entry = g_snapshots[0];
        const FrameSnapshot& callee = g_snapshots[1];
        EXPECT_EQ(entry.recordMarker, VM_CALL_RECORD_MARKER);
        // The entry's record ends the chain, so a walk along the previous distances stops here.
        EXPECT_EQ(entry.recordPrevious, VM_CALL_RECORD_NONE);
        EXPECT_EQ(entry.nestedCalls, 0);
        EXPECT_EQ(callee.frame, entry.frame) << "a script call runs in the caller's frame";
        EXPECT_EQ(callee.nestedCalls, 1);
        EXPECT_EQ(callee.callDepth, 2);
        EXPECT_EQ(callee.argumentCount, 1);
        EXPECT_EQ(callee.recordMarker, VM_CALL_RECORD_MARKER);
        EXPECT_EQ(callee.recordReturnPc, callEnd) << LoopName(loop);
        // The record lies below the entry's record, and points back at it by its distance from the top.
        EXPECT_LT(reinterpret_cast<uint8_t*>(callee.callRecord), reinterpret_cast<uint8_t*>(entry.callRecord));
        // A distance from the top keeps its meaning if the stack's memory moves, where a stored
        // address would not.
        EXPECT_EQ(callee.recordPrevious, entry.recordDistance);
        EXPECT_EQ(entry.recordDistance, VM_VALUE_SLOT + static_cast<int32_t>(sizeof(VMCallRecord)))
            << "an entry without arguments has one spare slot above its record";
    }
}

// The probe runs while all 5000 doubles are on the stack, so it sees the grown size. Adding them
// up afterwards gives 5000 x 2 = 10000 only if growth kept every value.
TEST_F(FrameTest, StackGrowsInStepsPastOneBlockAndKeepsItsContents)
{
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text += "push.d 2\n";  // 40000 bytes of doubles
    }
    text += "call.i vm_test_probe 0\npopz.v\n";
    // Starts at 1 because 5000 values need 4999 additions to leave one.
    for (int i = 1; i < 5000; ++i) {
        text += "add.d.d\n";
    }
    text += "conv.d.v\nret.v\n";
    CCode* code = Code(text);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_snapshots.clear();
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 10000) << LoopName(loop);
        ASSERT_EQ(g_snapshots.size(), 1u);
        EXPECT_GT(g_snapshots[0].stackSize, VM_STACK_BLOCK_SIZE) << LoopName(loop);
        // Whatever was added to the first block must be a whole number of growth steps.
        EXPECT_EQ((g_snapshots[0].stackSize - VM_STACK_BLOCK_SIZE) % VM_STACK_GROWTH, 0) << LoopName(loop);
    }
}

// The arguments alone exceed one block, so the stack must be large enough before they are copied
// in. Reading the last one gives 2999, and adding the count 3000 gives 5999, which checks both the
// far end of the copy and the count.
TEST_F(FrameTest, EntryWithMoreArgumentsThanOneBlockHoldsStartsLargeEnough)
{
    constexpr int32_t kCount = 3000;  // 48000 bytes of arguments
    std::vector<RValue> arguments(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        arguments[static_cast<size_t>(i)] = RValue_MakeReal(i);
    }
    CCode* code = Code(R"(
        push.i 2999
        conv.i.v
        call.i vm_test_argument 1
        call.i vm_test_argument_count 0
        add.v.v
        ret.v)");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop, kCount, arguments.data());
        EXPECT_DOUBLE_EQ(result.real, 2999 + kCount) << LoopName(loop);
    }
}

TEST_F(FrameTest, EntryArgumentsAreCopiedWithoutTakingThem)
{
    // A declared count above the given one: the rest read as undefined; the given values are untouched.
    CCode* code = Code("push.i.i 1\nconv.i.v\ncall.i vm_test_argument 1\ncall.i vm_test_kind 1\nret.v", "test_code",
                       0, 2);
    // Both loops are given this same value, so a run that took or changed it would show in the
    // check after it.
    RValue given = RValue_MakeReal(4);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(code, loop, 1, &given);
        EXPECT_DOUBLE_EQ(result.real, KIND_UNDEFINED) << LoopName(loop);
        EXPECT_DOUBLE_EQ(given.real, 4);
    }
}

// The handler is a bare ret.v, so the result is whatever lies on top when it is entered. 99 is the
// exception; 2 would mean that the code after the call had run on, and 1 that the value pushed
// before it was on top.
TEST_F(FrameTest, UnwindingResumesAtTheHandlerWithTheExceptionOnTop)
{
    const char* const text = R"(
        push.i.i 1
        conv.i.v
        call.i vm_test_unwind 0
        push.i.i 2
        conv.i.v
        ret.v
    handler:
        ret.v)";
    CCode* code = Code(text);
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble(text));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        // The label stands after 4 + 4 + 8 + 4 + 4 + 4 = 28 bytes.
        g_unwindHandlerOffset = assembler.LabelOffset("handler");
        RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 99) << LoopName(loop);
        EXPECT_FALSE(g_VMUnwind.unwinding);
    }
}

// A result of 7 would mean that the inner code carried on after the unwind began. The outer code
// calls vm_test_mark_target first, because the target must be known before the inner entry unwinds
// towards it.
TEST_F(FrameTest, UnwindingLeavesANestedEntryAndResumesInTheOuterFrame)
{
    // The inner entry's code starts unwinding towards the outer frame: the inner loop stops, the
    // built-in that entered it leaves the stack alone, and the outer loop resumes at its handler.
    g_enterCode = Code("call.i vm_test_unwind 0\npush.i.i 7\nconv.i.v\nret.v", "test_inner");
    const char* const outerText = R"(
        call.i vm_test_mark_target 0
        popz.v
        call.i vm_test_enter 0
        ret.v
    handler:
        ret.v)";
    CCode* outer = Code(outerText, "test_outer");
    Assembler assembler;
    ASSERT_TRUE(assembler.Assemble(outerText));
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_unwindHandlerOffset = assembler.LabelOffset("handler");
        // Drops the target of the previous run, so that each loop depends on the mark made in its
        // own run.
        g_unwindTarget = nullptr;
        RValue result = Run(outer, loop);
        EXPECT_DOUBLE_EQ(result.real, 99) << LoopName(loop);
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
}

// The error crosses every kind of call: the outer entry, the built-in that enters the inner code,
// the inner script call and the built-in that raises. The inner code sets a local first, so the
// error also leaves an entry that holds one.
TEST_F(FrameTest, AnErrorThrownThroughTheLoopsRestoresTheInterpreter)
{
    Script(0, "call.i vm_test_error 0\nret.v", 1);
    g_enterCode = Code("push.i.i 1\nconv.i.v\npop.v.v local 100001\ncall.i 100000 0\nret.v", "test_inner", 1);
    CCode* outer = Code("call.i vm_test_enter 0\nret.v", "test_outer", 1);
    // Taken once before either loop runs, so a stack block left behind by the first also fails the
    // second's check.
    const int32_t usedBefore = MemoryManager::GetStackPool().GetUsedCount();
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        // In this mode a script error becomes a C++ exception, which is what carries it out
        // through the loops.
        ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
        EXPECT_THROW(Run(outer, loop), ScriptErrorThrown) << LoopName(loop);
        EXPECT_EQ(g_VMCurrentFrame, nullptr) << LoopName(loop);
        // The arguments are the current frame's: with no frame left there are none.
        EXPECT_EQ(VM_CurrentArguments(), nullptr) << LoopName(loop);
        EXPECT_EQ(VM_CurrentArgumentCount(), 0) << LoopName(loop);
        EXPECT_EQ(MemoryManager::GetStackPool().GetUsedCount(), usedBefore) << LoopName(loop);
    }
}

// The error skips the normal return of both calls, so their measurements have to be closed while
// it passes through. An entry left open would make the count of open entries nonzero.
TEST_F(FrameTest, AnErrorThrownThroughProfiledCallsClosesTheirMeasurements)
{
    Script(0, "call.i vm_test_error 0\nret.v", 1);
    CCode* outer = Code("call.i 100000 0\nret.v", "test_outer", 1);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_Profiler.Init(nullptr, 0);
        g_Profiler.SetEnabled(true);
        // Profiling is set up and a frame begun before the run, so that the calls are measured at
        // all; each loop gets a fresh profiler, freed at the end of its round.
        g_Profiler.BeginFrame();
        {
            ScriptErrorCapture capture(ScriptErrorCapture::kThrow);
            EXPECT_THROW(Run(outer, loop), ScriptErrorThrown) << LoopName(loop);
        }
        // The dropped script call and the built-in that raised are closed: what the frame does next
        // is not measured inside them.
        EXPECT_EQ(g_Profiler.OpenEntries(), 0) << LoopName(loop);
        g_Profiler.Free();
    }
}

TEST_F(FrameTest, CurrentSelfComesBackAfterANestedEntry)
{
    KVObjectBase* outerSelf = KVObjectBase_Create(0, KIND_UNDEFINED, OBJECT_KIND_STRUCT);
    g_enterCode = Code("push.i.i 1\nconv.i.v\nret.v", "test_inner");
    CCode* outer = Code("call.i vm_test_enter 0\nret.v", "test_outer");
    RValue result = RValue_MakeUndefined();
    // Sets a known value from before the run. The outer entry runs with outerSelf, so finding null
    // again afterwards shows that the previous self was restored.
    VM_SetCurrentSelf(nullptr);
    // Called directly because the test has to supply its own self object.
    VM_Execute(outer, outerSelf, outerSelf, &result, nullptr, 0, nullptr);
    EXPECT_DOUBLE_EQ(result.real, 1);
    EXPECT_EQ(VM_GetCurrentSelf(), nullptr);
}

}  // namespace

// Entries nested in a running one share a kept block and start with an empty local cache: each
// finds its own local, the outer one still finds its own afterwards, and no block outlives the run.
TEST_F(FrameTest, NestedEntriesKeepTheirLocalsApartAndGiveEveryBlockBack)
{
    // Uses the same local number as the outer code on purpose. If the two shared storage, the
    // outer local would read 7 after the calls and the sum would be 21 instead of 17.
    g_enterCode = Code("push.i.i 7\nconv.i.v\npop.v.v local 100001\npush.l.v local 100001\nret.v", "test_inner", 1);
    CCode* outer = Code(R"(
        push.i.i 3
        conv.i.v
        pop.v.v local 100001
        call.i vm_test_enter 0
        call.i vm_test_enter 0
        add.v.v
        push.l.v local 100001
        add.v.v
        ret.v)", "test_outer", 1);
    const int32_t usedBefore = MemoryManager::GetStackPool().GetUsedCount();
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        RValue result = Run(outer, loop);
        EXPECT_DOUBLE_EQ(result.real, 7 + 7 + 3) << LoopName(loop);
        EXPECT_EQ(MemoryManager::GetStackPool().GetUsedCount(), usedBefore) << LoopName(loop);
    }
}
