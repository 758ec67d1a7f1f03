// Calls out of byte code: built-ins by index, scripts by id, and the locals objects of calls.
#include "VM/VMTestSupport.h"

#include "Files/Code/CodeEntryTable.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMLocals.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Harness/ScriptErrorCapture.h"

#include <string>

namespace {

using CallTest = InterpreterTest;

TEST_F(CallTest, CallsOfNothingAreReported)
{
    // An unregistered built-in gives undefined; a missing script is a fault that ends the code.
    struct Case {
        const char* text;
        const char* error;
        double result;
    };
    const Case cases[] = {
        {"push.i.i 1\nconv.i.v\ncall.i 99999 1\ncall.i vm_test_kind 1\nret.v",
         "attempting to call invalid function with script index 99999", KIND_UNDEFINED},
        {"push.i.i 1\nconv.i.v\ncall.i 100042 1\ncall.i vm_test_kind 1\nret.v", "call to non-existent script\n",
         kResultMarker},
    };
    for (const Case& c : cases) {
        CCode* code = Code(c.text);
        for (Loop loop : {Loop::Threaded, Loop::Decode}) {
            ScriptErrorCapture capture;
            RValue result = Run(code, loop);
            EXPECT_DOUBLE_EQ(result.real, c.result) << c.text << " " << LoopName(loop);
            EXPECT_EQ(capture.LastError(), c.error) << LoopName(loop);
        }
    }
}

TEST_F(CallTest, BuiltInRunsAsTheCurrentBuiltIn)
{
    CCode* code = Code("call.i vm_test_probe 0\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_snapshots.clear();
        RValue result = Run(code, loop);
        // The probe's undefined result was pushed one slot below the stack pointer and returned.
        EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << LoopName(loop);
        ASSERT_EQ(g_snapshots.size(), 1u);
        EXPECT_EQ(g_snapshots[0].builtinName, "vm_test_probe");
    }
}

// An entry and a call keep their locals in slots below their records: no object is made for them.
// Where one is asked for (as the debugger's expressions ask), it is made from the slots with what
// they held, the call goes on over it, and it is freed when the call ends.
TEST_F(CallTest, LocalsLiveInSlotsAndAnObjectMadeFromThemGoesWithTheCall)
{
    Script(0, R"(
        push.i.i 7
        conv.i.v
        pop.v.v local 100001
        call.i vm_test_locals_object 0
        popz.v
        push.l.v local 100001
        push.i.i 1
        add.i.v
        pop.v.v local 100001
        push.l.v local 100001
        ret.v)", 2);
    CCode* code = Code("push.i.i 2\nconv.i.v\npop.v.v local 100002\ncall.i vm_test_probe 0\npopz.v\ncall.i 100000 0\nret.v",
                       "test_main", 3);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_snapshots.clear();
        const RValue result = Run(code, loop);
        EXPECT_DOUBLE_EQ(result.real, 8) << LoopName(loop);
        ASSERT_EQ(g_snapshots.size(), 2u);
        const FrameSnapshot& entry = g_snapshots[0];
        const FrameSnapshot& call = g_snapshots[1];
        EXPECT_EQ(entry.locals, nullptr) << LoopName(loop);
        EXPECT_TRUE(entry.slotsLive) << LoopName(loop);
        EXPECT_EQ(entry.slotCount, 1) << "one slot per local the code names";
        ASSERT_NE(call.locals, nullptr) << LoopName(loop);
        EXPECT_FALSE(call.slotsLive) << LoopName(loop);
        EXPECT_EQ(call.localsGiven, 0u);
        EXPECT_DOUBLE_EQ(call.local100001, 7) << "the object holds what the slot held";
        // The object went back to the free list of plain objects when the call ended.
        EXPECT_EQ(g_GCFreeLists[OBJECT_KIND_STRUCT].head, call.locals) << LoopName(loop);
    }
}

TEST_F(CallTest, CodeFlaggedToRunWithoutLocalsGetsNone)
{
    constexpr int32_t kNoLocalsArgumentWord = static_cast<int32_t>(CODE_FLAG_NO_LOCALS << CODE_ARGUMENT_FLAGS_SHIFT);
    Script(0, "call.i vm_test_probe 0\nret.v", 2, kNoLocalsArgumentWord);
    CCode* code = Code("call.i 100000 0\nret.v");
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        g_snapshots.clear();
        Run(code, loop);
        ASSERT_EQ(g_snapshots.size(), 1u);
        EXPECT_EQ(g_snapshots[0].locals, nullptr) << LoopName(loop);
        EXPECT_EQ(g_snapshots[0].localsGiven, 1u) << LoopName(loop);
    }
}

TEST_F(CallTest, GivenLocalsAreUsedAndKept)
{
    CCode* code = Code("push.i.i 6\nconv.i.v\npop.v.v local 100001\npush.l.v local 100001\nret.v", "test_main", 1);
    for (Loop loop : {Loop::Threaded, Loop::Decode}) {
        KVObjectBase* locals = VM_CreateLocals(1);
        ASSERT_NE(locals, nullptr);
        Debug_SetConnected(loop == Loop::Decode);
        RValue result = RValue_MakeUndefined();
        VM_Execute(code, nullptr, nullptr, &result, locals, 0, nullptr);
        Debug_SetConnected(false);
        EXPECT_DOUBLE_EQ(result.real, 6) << LoopName(loop);
        RValue* stored = locals->FindVar(100001);
        ASSERT_NE(stored, nullptr) << LoopName(loop);
        EXPECT_DOUBLE_EQ(stored->real, 6);
        VM_FreeLocals(locals);
    }
}

}  // namespace
