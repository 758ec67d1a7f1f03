// The event and alarm built-ins: results, user events, inherited events from the parent, exceptions, structs as self, alarms.
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Builtins/EventBuiltins.h"
#include "Files/Code/Script.h"
#include "Files/Object/CObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Packs each double into a real RValue and hands the built-in a contiguous array with its length,
// so an empty list gives an argument count of 0. The result starts as -1.0, which lets a caller
// tell an answer of 0.0 from a result the built-in left alone.
RValue CallOn(Builtin builtin, CInstance* self, CInstance* other, std::vector<double> numbers)
{
    std::vector<RValue> args;
    for (double d : numbers) {
        args.push_back(RValue_MakeReal(d));
    }
    RValue result = RValue_MakeReal(-1.0);
    builtin(result, self, other, static_cast<int>(args.size()), args.data());
    return result;
}

// Object 1 inherits from object 0 and object 2 has no parent. The kid is an instance of object 1
// and the other of object 2, so a test can tell inherited handlers from absent ones. Handlers are
// added by each test, which then calls Object_LinkAll before it dispatches.
class EventBuiltinsTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_parent = AddObject(0, "obj_parent");
        m_child = AddObject(1, "obj_child", OBJECT_FLAGS_INITIAL, -1, m_parent);
        m_orphan = AddObject(2, "obj_orphan");
        m_kid = MakeInstance(0, 0, 1);
        m_other = MakeInstance(0, 0, 2);
        m_struct = KVObjectBase_Create(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    }

    // The built-ins take a CInstance pointer as self, so the struct has to be passed as one to
    // reach their own kind check.
    CInstance* StructSelf() const { return Object_AsInstance(m_struct); }

    CObject* m_parent = nullptr;
    CObject* m_child = nullptr;
    CObject* m_orphan = nullptr;
    CInstance* m_kid = nullptr;
    CInstance* m_other = nullptr;
    KVObjectBase* m_struct = nullptr;
};

TEST_F(EventBuiltinsTest, PerformedEventsAnswerTrueAndRunWithTheCallersOther)
{
    AddHandler(m_child, EVENT_OTHER, 10);
    // Subtypes 10 and 25 are the ends of the user event range: event_user adds 10 to its argument,
    // so 0 gives 10 and 15 gives 25.
    AddHandler(m_child, EVENT_OTHER, 25);
    Object_LinkAll();
    struct Case {
        Builtin builtin;
        std::vector<double> args;
        int32_t subtype;  // of the note the call leaves; -1 none
        bool performed;
    };
    const Case cases[] = {
        {&F_EventPerform, {EVENT_OTHER, 10}, 10, true},
        {&F_EventPerform, {EVENT_OTHER, 12}, -1, true},  // no handler: nothing suppressed it
        {&F_EventUser, {0}, 10, false},
        {&F_EventUser, {15}, 25, false},
        {&F_EventUser, {3}, -1, false},
        {&F_EventPerformObject, {1, EVENT_OTHER, 25}, 25, true},
        {&F_EventPerformObject, {2, EVENT_OTHER, 25}, -1, true},  // as the orphan defines it: nothing
    };
    for (const Case& c : cases) {
        g_eventNotes.clear();
        const RValue result = CallOn(c.builtin, m_kid, m_other, c.args);
        // event_user is left out of the result check, so the performed column means nothing in its
        // rows; only the notes are compared there.
        if (c.builtin != &F_EventUser) {
            EXPECT_EQ(result.Kind(), static_cast<uint32_t>(KIND_BOOL));
            EXPECT_EQ(result.real != 0.0, c.performed);
        }
        // This has to be an ASSERT, because the checks below read element 0 of the notes.
        ASSERT_EQ(g_eventNotes.size(), c.subtype < 0 ? 0u : 1u) << c.args[0];
        if (c.subtype >= 0) {
            EXPECT_EQ(g_eventNotes[0].event.type, EVENT_OTHER);
            EXPECT_EQ(g_eventNotes[0].event.subtype, c.subtype);
            EXPECT_EQ(g_eventNotes[0].self, m_kid);
            EXPECT_EQ(g_eventNotes[0].other, m_other);
        }
    }
}

TEST_F(EventBuiltinsTest, AStructAsSelfPerformsNothing)
{
    AddHandler(m_child, EVENT_OTHER, 10);
    Object_LinkAll();
    // event_inherited takes no arguments and works from the current event, so one has to be set
    // before it is called.
    Event_SetCurrent({EVENT_OTHER, 10, 1});
    EXPECT_EQ(CallOn(&F_EventPerform, StructSelf(), m_other, {EVENT_OTHER, 10}).real, 0.0);
    EXPECT_EQ(CallOn(&F_EventPerformObject, StructSelf(), m_other, {1, EVENT_OTHER, 10}).real, 0.0);
    CallOn(&F_EventUser, StructSelf(), m_other, {0});
    CallOn(&F_EventInherited, StructSelf(), m_other, {});
    EXPECT_TRUE(g_eventNotes.empty());
}

TEST_F(EventBuiltinsTest, InheritedRunsTheParentsHandlerOnlyWhenThereIsAParent)
{
    // Parent and child both handle the step, so the object index in the note tells which of the
    // two ran.
    AddHandler(m_parent, EVENT_STEP, 0);
    AddHandler(m_child, EVENT_STEP, 0);
    Object_LinkAll();
    // Inside the child's step handler.
    Event_SetCurrent({EVENT_STEP, 0, 1});
    CallOn(&F_EventInherited, m_kid, m_other, {});
    ASSERT_EQ(g_eventNotes.size(), 1u);
    EXPECT_EQ(g_eventNotes[0].event.objectIndex, 0);
    EXPECT_EQ(g_eventNotes[0].other, m_other);
    // Inside the parent's own handler, or an orphan's: no parent, nothing runs.
    for (int32_t holder : {0, 2}) {
        g_eventNotes.clear();
        Event_SetCurrent({EVENT_STEP, 0, holder});
        CallOn(&F_EventInherited, m_kid, m_other, {});
        EXPECT_TRUE(g_eventNotes.empty()) << holder;
    }
    ScriptErrorCapture errors;
    // Neither -1 nor 77 is a defined object, so this raises an error, unlike a defined holder
    // without a parent, which is silently skipped.
    for (int32_t holder : {-1, 77}) {
        errors.Clear();
        Event_SetCurrent({EVENT_STEP, 0, holder});
        CallOn(&F_EventInherited, m_kid, m_other, {});
        EXPECT_EQ(errors.LastError(), "Attempt to dispatch event on non-instance object") << holder;
    }
}

TEST_F(EventBuiltinsTest, AHandlersErrorLeavesThroughEventPerformObject)
{
    CEvent* failing = AddHandler(m_child, EVENT_OTHER, 11);
    // The handler's code is replaced with bytecode that calls ev_fail, which raises a script
    // error.
    failing->code = DispatchTest_MakeCode("call.i ev_fail 0\npopz.v\nexit.i\n");
    Object_LinkAll();
    // In this mode the capture turns the script error into a C++ exception, which then has to pass
    // through both the dispatcher and the built-in to reach the test.
    ScriptErrorCapture errors(ScriptErrorCapture::kThrow);
    EXPECT_THROW(CallOn(&F_EventPerformObject, m_kid, m_other, {1, EVENT_OTHER, 11}), ScriptErrorThrown);
}

TEST_F(EventBuiltinsTest, AlarmsOfTheInstanceOnly)
{
    CallOn(&F_AlarmSet, m_kid, m_other, {3, 40});
    // Indexes 12 and -1 lie outside the alarm array. Setting them is ignored, and reading them
    // back below gives -1, the same as alarm 0, which was never set.
    CallOn(&F_AlarmSet, m_kid, m_other, {12, 5});
    CallOn(&F_AlarmSet, m_kid, m_other, {-1, 5});
    struct Case {
        double index;
        double value;
    };
    for (const Case& c : {Case{3, 40}, Case{0, -1}, Case{12, -1}, Case{-1, -1}}) {
        EXPECT_EQ(CallOn(&F_AlarmGet, m_kid, m_other, {c.index}).real, c.value) << c.index;
    }
    ScriptErrorCapture errors;
    const RValue got = CallOn(&F_AlarmGet, StructSelf(), m_other, {3});
    EXPECT_EQ(errors.LastError(), "alarm_get() can only be called from an instance\n");
    EXPECT_EQ(got.real, -1.0);
    // A null self is refused with the same kind of message as a struct, so the check has to come
    // before any access through the pointer.
    CallOn(&F_AlarmSet, nullptr, m_other, {3, 1});
    EXPECT_EQ(errors.LastError(), "alarm_set() can only be called from an instance\n");
}

}  // namespace
