// The failed frame an uncaught exception leaves current for a connected debugger, and only then.
#include "Error/ErrorTestSupport.h"

#include "Files/Code/GC/GCCollector.h"
#include "Files/Code/GC/GCRecycle.h"
#include "Files/Code/Struct/KVObjectBase.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Code/VM/VMException.h"
#include "Files/Code/VM/VMFrame.h"
#include "Files/Code/VM/VMFrameSnapshot.h"
#include "Files/Code/VM/VMInterpreter.h"
#include "Files/Code/VM/VMState.h"
#include "Files/Code/VM/DebuggerLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Harness/Assembler.h"

#include <string>

namespace {

// Assembles small byte code programs whose call to err_raise has no try around it, runs them and
// inspects g_VMCurrentFrame after the exception has left the entry. RunFailing ties the debugger
// to the loop: Loop::Decode runs with one connected and leaves a snapshot, Loop::Threaded runs
// without one and leaves null. The snapshot is global state that outlives the run, so a test that
// frees an object the snapshot names must drop the snapshot first.
class FailedFrameSnapshotTest : public ErrorsTest {
protected:
    // Runs the code through the loop with self; true when an exception came out of the entry.
    static bool RunFailing(CCode* code, Loop loop, KVObjectBase* self)
    {
        // The flag must be set before the entry, and it is cleared again before returning, so
        // callers examine the snapshot with the debugger already marked as disconnected.
        Debug_SetConnected(loop == Loop::Decode);
        RValue result = RValue_MakeUndefined();
        bool thrown = false;
        try {
            // Only KVTDLException counts as the expected failure; an exception of another type
            // would pass through and skip the cleanup below.
            VM_Execute(code, self, nullptr, &result, nullptr, 0, nullptr);
        } catch (const KVTDLException&) {
            thrown = true;
        }
        Debug_SetConnected(false);
        RValue_Free(&result);
        return thrown;
    }

    // Assembles the text afresh just to look up the label, so the offset fits the running code
    // only if the caller passes the same text. It uses EXPECT_TRUE because the ASSERT macros
    // cannot be used in a function that returns a value.
    static int32_t OffsetOf(const std::string& text, const char* label)
    {
        Assembler assembler;
        EXPECT_TRUE(assembler.Assemble(text)) << assembler.Error();
        return assembler.LabelOffset(label);
    }
};

// The three instructions before the label put the failing call at an offset other than zero, so a
// snapshot that never recorded its offset would be noticed.
const std::string kFailing = "push.i.i 1\nconv.i.v\npopz.v\nfails:\n" + Call("err_raise", 0) + "ret.v\n";

TEST_F(FailedFrameSnapshotTest, WithADebuggerTheFailedFrameStaysCurrentWithoutItsStack)
{
    KVObjectBase* self = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    CCode* code = Code(kFailing, "obj_failing");
    ASSERT_TRUE(RunFailing(code, Loop::Decode, self));
    const VMFrame* frame = g_VMCurrentFrame;
    ASSERT_TRUE(VM_IsFrameSnapshot(frame));
    EXPECT_EQ(frame->code, code);
    EXPECT_STREQ(frame->Name(), "obj_failing");
    EXPECT_EQ(frame->instructionOffset, OffsetOf(kFailing, "fails"));
    EXPECT_EQ(frame->self, self);
    // What ended with the entry is not pointed at.
    EXPECT_EQ(frame->stackBase, nullptr);
    EXPECT_EQ(frame->callRecord, nullptr);
    EXPECT_EQ(frame->arguments, nullptr);
    EXPECT_EQ(frame->locals, nullptr);
    EXPECT_EQ(frame->outer, nullptr);
    EXPECT_FALSE(g_VMUnwind.unwinding);

    // While it is held the collector keeps its self; once dropped, there is no current frame.
    GC_CollectAll();
    // A slot of zero or more shows that the object is still registered after the collection,
    // though the snapshot's self is what holds it.
    EXPECT_GE(self->registrySlot, 0);
    VM_DropFrameSnapshot();
    EXPECT_EQ(g_VMCurrentFrame, nullptr);
    // Freed only after the drop, since until then the snapshot still points at this object.
    GC_FreeObject(self, false);
}

TEST_F(FailedFrameSnapshotTest, ANestedEntryKeepsTheInnermostFailedFrame)
{
    // The err_enter builtin runs this code as a second entry, so the exception leaves two entries
    // and the outer one must not replace the snapshot with its own frame.
    g_enterCode = Code(kFailing, "inner_failing");
    CCode* outer = Code(Call("err_count", 0) + "popz.v\n" + Call("err_enter", 0) + "ret.v\n", "outer_code");
    ASSERT_TRUE(RunFailing(outer, Loop::Decode, nullptr));
    ASSERT_TRUE(VM_IsFrameSnapshot(g_VMCurrentFrame));
    EXPECT_STREQ(g_VMCurrentFrame->Name(), "inner_failing");
    EXPECT_EQ(g_VMCurrentFrame->code, g_enterCode);
}

TEST_F(FailedFrameSnapshotTest, WithoutADebuggerNoFrameIsLeftCurrent)
{
    g_enterCode = Code(kFailing, "inner_failing");
    CCode* outer = Code(Call("err_enter", 0) + "ret.v\n", "outer_code");
    // Covers a failure directly in the entry and one that passes through a nested entry.
    for (CCode* code : {Code(kFailing), outer}) {
        ASSERT_TRUE(RunFailing(code, Loop::Threaded, nullptr));
        EXPECT_EQ(g_VMCurrentFrame, nullptr);
    }
}

TEST_F(FailedFrameSnapshotTest, LaterEntriesRunOnTopOfTheSnapshotAndGiveItBack)
{
    ASSERT_TRUE(RunFailing(Code(kFailing, "obj_failing"), Loop::Decode, nullptr));
    VMFrame* snapshot = g_VMCurrentFrame;
    ASSERT_TRUE(VM_IsFrameSnapshot(snapshot));
    RValue result = Run(Code(Call("err_count", 0) + "ret.v\n"), Loop::Decode);
    EXPECT_EQ(result.real, 1);
    // The same pointer must be current again, not merely some snapshot.
    EXPECT_EQ(g_VMCurrentFrame, snapshot);
    // A second failure replaces it with the newer frame.
    ASSERT_TRUE(RunFailing(Code(kFailing, "second_failing"), Loop::Decode, nullptr));
    ASSERT_TRUE(VM_IsFrameSnapshot(g_VMCurrentFrame));
    // Compared by name rather than by address, which holds whether or not the new snapshot reuses
    // the old one's storage.
    EXPECT_STREQ(g_VMCurrentFrame->Name(), "second_failing");
}

}  // namespace
