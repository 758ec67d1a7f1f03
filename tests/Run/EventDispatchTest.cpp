// Event dispatch: the room-change filter, the nesting limit, the current-event globals on every way out, and the entries.
#include "Harness/DispatchTestSupport.h"
#include "Harness/ChildProcess.h"
#include "Harness/ScriptErrorCapture.h"

#include "Files/Code/CCode.h"
#include "Files/Code/Error/ErrorState.h"
#include "Files/Code/KVCFunctions.h"
#include "Files/Code/Value/RValue.h"
#include "Files/Code/VM/KVTDLException.h"
#include "Files/Object/CObject.h"
#include "Files/Run/EventDispatch.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunInstances.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// A compiled event handler of the fake game: counts its runs and notes the event it saw.
int32_t g_nativeRuns = 0;
CurrentEvent g_nativeEvent;
// Copies the current event while the handler runs, because the dispatcher puts the enclosing event
// back once the handler returns.
void NativeStep(CInstance*, CInstance*)
{
    ++g_nativeRuns;
    g_nativeEvent = Event_GetCurrent();
}
// The table has a single row. An event finds its function by code index, so index 0 is this row
// and index 1 is already past the end.
KVCScriptEntry g_nativeRows[] = {{"tdl_Object_obj_probe_Step_0", reinterpret_cast<void*>(&NativeStep), nullptr}};

// Holds one parentless object at index 0 and one instance of it. Tests needing more objects or
// instances add their own, and those that change global state such as the pending room do so after
// this setup.
class EventDispatchTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        m_object = AddObject(0, "obj_probe");
        m_instance = MakeInstance(0, 0, 0);
    }

    CObject* m_object = nullptr;
    CInstance* m_instance = nullptr;
};

TEST_F(EventDispatchTest, RoomChangeFilter)
{
    // Each type gets a handler, so a missing note in the loop below can only come from the filter
    // and not from an absent handler.
    for (int32_t type : {EVENT_CREATE, EVENT_DESTROY, EVENT_ALARM, EVENT_STEP, EVENT_OTHER, EVENT_DRAW, EVENT_PRE_CREATE}) {
        AddHandler(m_object, type, 0);
    }
    AddHandler(m_object, 20, 0);  // types above 14 exist in no table
    struct Case {
        bool pending;
        bool persistentInstance;
        bool persistentRoom;
        bool uiLayer;
        int32_t type;
        bool performed;
    };
    // Read a row as state, type, outcome. With a room pending and a persistent instance, an alarm
    // runs but a step does not; with the instance on a UI layer, the step runs too.
    const Case cases[] = {
        {false, false, false, false, EVENT_STEP, true},
        {false, false, false, false, 20, true},
        {true, false, false, false, EVENT_STEP, false},  // nothing reaches it
        {true, false, false, false, EVENT_ALARM, false},
        {true, false, false, false, EVENT_CREATE, false},
        {true, true, false, false, EVENT_STEP, false},  // persistent: only the listed types
        {true, true, false, false, EVENT_DRAW, false},
        {true, true, false, false, EVENT_ALARM, true},
        {true, true, false, false, EVENT_CREATE, true},
        {true, true, false, false, EVENT_DESTROY, true},
        {true, true, false, false, EVENT_OTHER, true},
        {true, true, false, false, EVENT_PRE_CREATE, true},
        {true, true, false, false, 20, false},
        {true, false, true, false, EVENT_STEP, false},  // a persistent room alike
        {true, false, true, false, EVENT_ALARM, true},
        {true, false, false, true, EVENT_STEP, true},  // a UI layer takes everything
        {true, false, false, true, 20, true},
    };
    for (const Case& c : cases) {
        g_eventNotes.clear();
        // Only the pending value is set and no room change is carried out. Room 3 stands for a
        // change under way, as the filter tests for anything other than ROOM_PENDING_NONE.
        Run_SetPendingRoom(c.pending ? 3 : ROOM_PENDING_NONE);
        m_room->persistent = c.persistentRoom;
        // The same instance serves every row, so both flags are cleared first. A UI layer flag
        // left from an earlier row would let everything through.
        m_instance->instanceFlags &= ~(INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_UI_LAYER);
        m_instance->instanceFlags |= (c.persistentInstance ? INSTANCE_FLAG_PERSISTENT : 0) |
                                     (c.uiLayer ? INSTANCE_FLAG_ON_UI_LAYER : 0);
        const bool result = PerformEventGuarded(m_instance, m_instance, c.type, 0);
        const std::string what = std::string("pending ") + (c.pending ? "1" : "0") + " persistent " +
                                 (c.persistentInstance ? "1" : "0") + " room " + (c.persistentRoom ? "1" : "0") +
                                 " ui " + (c.uiLayer ? "1" : "0") + " type " + std::to_string(c.type);
        EXPECT_EQ(result, c.performed) << what;
        // Has to be counted before the forced call below, which leaves a further note of its own.
        EXPECT_EQ(g_eventNotes.size(), c.performed ? 1u : 0u) << what;
        // Forcing passes the filter whatever it is.
        EXPECT_TRUE(PerformEvent(m_instance, m_instance, 0, c.type, 0, true)) << what;
    }
}

TEST_F(EventDispatchTest, CleanUpNeedsTheCreateEventAndNoSuppressedError)
{
    AddHandler(m_object, EVENT_CLEAN_UP, 0);
    // The handler exists, but the instance has not finished its create event, so the clean-up is
    // refused.
    EXPECT_FALSE(PerformEventGuarded(m_instance, m_instance, EVENT_CLEAN_UP, 0));
    m_instance->instanceFlags |= INSTANCE_FLAG_CREATE_DONE;
    Run_SetPendingRoom(3);  // not filtered by the room change
    EXPECT_TRUE(PerformEventGuarded(m_instance, m_instance, EVENT_CLEAN_UP, 0));
    EXPECT_EQ(g_eventNotes.size(), 1u);
    // The create flag is still set here, so the refusal that follows comes from the suppressed
    // error alone and the note count stays at 1.
    Error_NoteSuppressedError();
    EXPECT_FALSE(PerformEventGuarded(m_instance, m_instance, EVENT_CLEAN_UP, 0));
    EXPECT_EQ(g_eventNotes.size(), 1u);
}

TEST_F(EventDispatchTest, TheHandlerSeesItsEventAndTheEnclosingOneComesBack)
{
    CObject* child = AddObject(1, "obj_child", OBJECT_FLAGS_INITIAL, -1, m_object);
    CInstance* kid = MakeInstance(0, 0, 1);
    // The parent's user event 0 performs user event 1 on the other instance.
    const int32_t nested = AddAction([kid](CInstance* self, CInstance*) {
        EXPECT_TRUE(PerformEvent(kid, self, 1, EVENT_OTHER, 11, false));
    });
    AddHandler(m_object, EVENT_OTHER, 10, nested);
    AddHandler(child, EVENT_OTHER, 11);
    // The kid's object has no handler of its own for subtype 10, so linking must come after the
    // handlers are added for it to reach the parent's.
    Object_LinkAll();
    // These values match neither dispatched event, so a restore that left any part of an inner
    // event behind would show.
    const CurrentEvent outside{EVENT_DRAW, 64, 42};
    Event_SetCurrent(outside);

    // The depth goes from 0 to 1 for the parent's handler and to 2 for the nested event, then back
    // to 0. The outer note comes first because a handler's note is taken before its action runs.
    EXPECT_TRUE(PerformEventGuarded(kid, m_instance, EVENT_OTHER, 10));
    ASSERT_EQ(g_eventNotes.size(), 2u);
    // Inherited: event_object is the writer's index, the parent.
    EXPECT_EQ(g_eventNotes[0].event.type, EVENT_OTHER);
    EXPECT_EQ(g_eventNotes[0].event.subtype, 10);
    EXPECT_EQ(g_eventNotes[0].event.objectIndex, 0);
    EXPECT_EQ(g_eventNotes[0].self, kid);
    EXPECT_EQ(g_eventNotes[0].other, m_instance);
    EXPECT_EQ(g_eventNotes[0].depth, 1);
    EXPECT_EQ(g_eventNotes[1].event.subtype, 11);
    EXPECT_EQ(g_eventNotes[1].event.objectIndex, 1);
    EXPECT_EQ(g_eventNotes[1].depth, 2);
    EXPECT_EQ(Event_GetCurrent().type, outside.type);
    EXPECT_EQ(Event_GetCurrent().subtype, outside.subtype);
    EXPECT_EQ(Event_GetCurrent().objectIndex, outside.objectIndex);
    EXPECT_EQ(Event_GetDepth(), 0);

    // No handler, no definition: true and nothing runs.
    EXPECT_TRUE(PerformEvent(m_instance, m_instance, 0, EVENT_OTHER, 12, false));
    // Object 77 has no definition. That counts as nothing to run, not as a failure, so the answer
    // is still true.
    EXPECT_TRUE(PerformEvent(m_instance, m_instance, 77, EVENT_OTHER, 10, false));
    EXPECT_EQ(g_eventNotes.size(), 2u);
}

TEST_F(EventDispatchTest, TheThirtyThirdNestedEventIsRefused)
{
    int32_t runs = 0;
    const int32_t recurse = AddAction([&runs](CInstance* self, CInstance* other) {
        ++runs;
        // This expectation also holds for the innermost call, the one refused for depth: it
        // reports the error, runs nothing and still returns true.
        EXPECT_TRUE(PerformEvent(self, other, 0, EVENT_OTHER, 10, false));
    });
    AddHandler(m_object, EVENT_OTHER, 10, recurse);
    ScriptErrorCapture capture;
    EXPECT_TRUE(PerformEventGuarded(m_instance, m_instance, EVENT_OTHER, 10));
    // The outermost event counts towards the limit. With a limit of 32, the handler runs 32 times
    // and its last run makes the refused 33rd call.
    EXPECT_EQ(runs, EVENT_DEPTH_LIMIT);
    // Just one error is expected, so unwinding through the outer levels must not report again.
    ASSERT_EQ(capture.Errors().size(), 1u);
    EXPECT_NE(capture.LastError().find("PerformEvent recursion depth failure"), std::string::npos);
    EXPECT_EQ(Event_GetDepth(), 0);
}

TEST_F(EventDispatchTest, AnExceptionThroughANestedEventRestoresDepthAndGlobals)
{
    CObject* thrower = AddObject(1, "obj_thrower");
    CInstance* victim = MakeInstance(0, 0, 1);
    // Throws a script exception carrying the value 13, which leaves the nested handler without
    // being caught there.
    const int32_t raise = AddAction([](CInstance*, CInstance*) {
        RValue value = RValue_MakeUndefined();
        RValue_SetReal(&value, 13);
        throw KVTDLException(value);
    });
    AddHandler(thrower, EVENT_OTHER, 11, raise);
    // event_perform inside try/catch, many more times than the nesting limit.
    int32_t caught = 0;
    // Saves the depth and current event before the nested call. After the catch it is still inside
    // its own event, so both must match what it saw on entry.
    const int32_t catcher = AddAction([&caught, victim](CInstance* self, CInstance*) {
        const CurrentEvent before = Event_GetCurrent();
        const int32_t depth = Event_GetDepth();
        try {
            PerformEvent(victim, self, 1, EVENT_OTHER, 11, false);
        } catch (const KVTDLException&) {
            ++caught;
        }
        EXPECT_EQ(Event_GetDepth(), depth);
        EXPECT_EQ(Event_GetCurrent().subtype, before.subtype);
        EXPECT_EQ(Event_GetCurrent().objectIndex, before.objectIndex);
    });
    AddHandler(m_object, EVENT_OTHER, 10, catcher);
    // Were each throw to leave the depth one too high, the limit would be reached partway through
    // these passes and later events would be refused.
    for (int32_t i = 0; i < 2 * EVENT_DEPTH_LIMIT; ++i) {
        EXPECT_TRUE(PerformEventGuarded(m_instance, m_instance, EVENT_OTHER, 10));
    }
    EXPECT_EQ(caught, 2 * EVENT_DEPTH_LIMIT);
    EXPECT_EQ(Event_GetDepth(), 0);
    // Each pass leaves two notes, one for the catcher and one for the thrower. With a limit of 32
    // that makes 64 passes and 128 notes.
    EXPECT_EQ(g_eventNotes.size(), 4u * EVENT_DEPTH_LIMIT);  // every later event still ran
}

TEST_F(EventDispatchTest, EntriesRefuseWhatIsNoInstanceOrHasNoRoom)
{
    AddHandler(m_object, EVENT_STEP, 0);
    EXPECT_FALSE(PerformEventGuarded(nullptr, m_instance, EVENT_STEP, 0));
    {
        ScriptErrorCapture capture;
        // A bare base object passed off as an instance. Dispatch has to check its kind before
        // reading any CInstance member, since the memory behind the pointer ends with the base.
        KVObjectBase notAnInstance(2, KIND_UNSET);
        EXPECT_FALSE(PerformEvent(reinterpret_cast<CInstance*>(&notAnInstance), m_instance, 0, EVENT_STEP, 0, false));
        EXPECT_EQ(capture.LastError(), "Attempt to dispatch event on non-instance object");
    }
    // With no current room the guarded entry refuses even a valid instance that has a handler.
    Run_SetCurrentRoom(nullptr);
    EXPECT_FALSE(PerformEventGuarded(m_instance, m_instance, EVENT_STEP, 0));
    // The direct entry skips the instance, room and room-change checks.
    Run_SetPendingRoom(3);
    EXPECT_TRUE(PerformEventDirect(m_instance, m_instance, 0, EVENT_STEP, 0));
    EXPECT_EQ(g_eventNotes.size(), 1u);
    // The current room is global, so the fixture's room is put back before the test ends.
    Run_SetCurrentRoom(m_room);
}

TEST_F(EventDispatchTest, CompiledHandlersRunThroughTheGamesFunctionTable)
{
    // The game mode and the function table are global state. Both are reset at the end of the
    // test, so later tests do not look up their handlers here.
    Code_SetGameMode(CodeGameMode::Native);
    Code_SetNativeTable(g_nativeRows, 1);
    auto* event = new CEvent(0);
    // Code index 0 selects the only row of the table, which is NativeStep.
    event->SetCodeIndex(0);
    m_object->AddEvent(EVENT_STEP, EVENT_STEP_END, event);
    auto* beyond = new CEvent(0);
    beyond->SetCodeIndex(1);  // past the table: a block that runs nothing
    m_object->AddEvent(EVENT_STEP, EVENT_STEP_BEGIN, beyond);
    g_nativeRuns = 0;
    EXPECT_TRUE(PerformEventGuarded(m_instance, m_instance, EVENT_STEP, EVENT_STEP_END));
    EXPECT_TRUE(PerformEventGuarded(m_instance, m_instance, EVENT_STEP, EVENT_STEP_BEGIN));
    // Both dispatches answered true but only one function ran: an event whose index lies past the
    // table counts as performed.
    EXPECT_EQ(g_nativeRuns, 1);
    EXPECT_EQ(g_nativeEvent.type, EVENT_STEP);
    EXPECT_EQ(g_nativeEvent.subtype, EVENT_STEP_END);
    EXPECT_EQ(g_nativeEvent.objectIndex, 0);
    Code_SetNativeTable(nullptr, 0);
    Code_SetGameMode(CodeGameMode::None);
}

TEST_F(EventDispatchTest, PerformEventAllSkipsGoneInstancesAndWaitsOutARoomChange)
{
    AddHandler(m_object, EVENT_OTHER, 4);
    // These join the instance made in SetUp, giving five of the same object. Three are flagged as
    // gone, so two notes are left, from the first and the last.
    CInstance* destroyed = MakeInstance(0, 0, 0);
    CInstance* deactivated = MakeInstance(0, 0, 0);
    CInstance* excluded = MakeInstance(0, 0, 0);
    CInstance* last = MakeInstance(0, 0, 0);
    destroyed->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    deactivated->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    excluded->instanceFlags |= INSTANCE_FLAG_EXCLUDED;
    PerformEventAll(EVENT_OTHER, 4);
    ASSERT_EQ(g_eventNotes.size(), 2u);
    EXPECT_EQ(g_eventNotes[0].self, m_instance);
    EXPECT_EQ(g_eventNotes[1].self, last);
    // Each instance is passed as its own other when an event goes to all of them.
    EXPECT_EQ(g_eventNotes[1].other, last);
    Run_SetPendingRoom(3);
    PerformEventAll(EVENT_OTHER, 4);
    // The count stays at 2, since neither of the live instances is persistent or on a UI layer and
    // the room change holds the event back.
    EXPECT_EQ(g_eventNotes.size(), 2u);
}

}  // namespace

namespace {

// A run-time error raised inside a step handler, with nothing to catch it.
TEST_CHILD(DispatchUncaught)
{
    DispatchTest_Install();
    Object_Init();
    auto* object = new CObject(0);
    object->SetName("obj_probe");
    auto* event = new CEvent(0);
    event->code = DispatchTest_MakeCode("call.i ev_fail 0\npopz.v\nexit.i\n");
    object->AddEvent(EVENT_STEP, EVENT_STEP_NORMAL, event);
    Object_AddDefinition(object);
    // Lives on the stack and is registered as the current room, so it has to outlast the dispatch
    // below.
    CRoom room;
    Run_SetCurrentRoom(&room);
    auto* instance = new CInstance(0, 0, INSTANCE_ID_BASE + 1, 0, true);
    PerformEventGuarded(instance, instance, EVENT_STEP, EVENT_STEP_NORMAL);
    // Reached only if dispatch comes back, so the parent test looks for this text to be absent.
    std::printf("dispatch returned\n");
    return 0;
}

TEST(EventDispatchReport, AnExceptionLeavingAHandlerIsReportedAsUnhandledWithItsEvent)
{
    // The name has to match the TEST_CHILD above. The child's exit code and printed output are all
    // that this test can examine.
    const ChildResult result = TestChild_Run("DispatchUncaught");
    EXPECT_EQ(result.exitCode, 1u) << result.output;
    // Framed while the handler's event was current.
    EXPECT_NE(result.output.find("Step Event"), std::string::npos) << result.output;
    // The object name is in the report only if the failing event is still current when the text is
    // built, so the globals may not be restored before that.
    EXPECT_NE(result.output.find("for object obj_probe:"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("boom"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("dispatch returned"), std::string::npos);
}

}  // namespace
