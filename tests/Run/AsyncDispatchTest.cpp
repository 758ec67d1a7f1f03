// The asynchronous dispatch: accepted event numbers reach the instances that have them, others nothing; queued callbacks run once, in order, with their argument.
#include "Files/Run/RunAsync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Files/Object/CObject.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunEvents.h"
#include "Files/Run/RunHooks.h"
#include "Files/Run/RunInstances.h"
#include "Harness/DispatchTestSupport.h"
#include "RunTestClock.h"

namespace {

// Drives the asynchronous event dispatch and the queue of script callbacks. A test adds its
// handlers first, then calls BuildLists, makes its instances and dispatches; Count reads the notes
// the handlers left in g_eventNotes. The callback test bypasses events and registers a native
// function that writes what it receives into a string.
constexpr int32_t kInternalObject = 4;

class AsyncDispatchTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        RunTest_ResetAll();
        // The room is set after the reset so that the reset cannot undo it.
        Run_SetCurrentRoom(m_room);
        m_object = AddObject(0, "obj_async");
    }
    void TearDown() override
    {
        Async_ClearQueuedCallbacks();
        RunTest_Finish();
        ObjectLists_Free();
        DispatchTest::TearDown();
    }
    // Must run after the handlers are added, since the lists are built from the definitions as
    // they stand.
    static void BuildLists()
    {
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
    }
    int Count(int32_t subtype) const
    {
        int n = 0;
        for (const EventNote& note : g_eventNotes) {
            n += note.event.type == EVENT_OTHER && note.event.subtype == subtype ? 1 : 0;
        }
        return n;
    }

    CObject* m_object = nullptr;
};

TEST_F(AsyncDispatchTest, AcceptedNumbersReachEveryInstanceOnce)
{
    // Rejected numbers such as 59 and 81 get handlers too, so a count of 0 proves the dispatch
    // refused them.
    for (int32_t number : {59, 62, 65, 75, 80, 81}) {
        AddHandler(m_object, EVENT_OTHER, number);
    }
    BuildLists();
    MakeInstance(0, 0, 0);
    MakeInstance(1, 1, 0);
    struct Case {
        int32_t number;
        int expected;
    } const cases[] = {{59, 0}, {62, 2}, {65, 0}, {75, 2}, {80, 2}, {81, 0}, {-1, 0}};
    for (const Case& c : cases) {
        g_eventNotes.clear();
        Run_DispatchAsyncEvent(c.number);
        EXPECT_EQ(Count(c.number), c.expected) << c.number;
    }
}

TEST_F(AsyncDispatchTest, QueuedCallbacksRunOnceInOrderWithTheirArgument)
{
    // Static because the callback is a plain function and cannot capture; cleared because it
    // outlives a repeated run of the test.
    static std::string s_seen;
    s_seen.clear();
    int32_t index = -1;
    // The function table outlasts a test, so the name is added only once.
    if (!Function_Find("async_probe_note", &index)) {
        Function_Add("async_probe_note", [](RValue&, CInstance*, CInstance*, int argc, RValue* args) {
        // A callback queued with a null text notes "0" here, as it gets no single string argument.
        s_seen += argc == 1 && args[0].Kind() == KIND_STRING ? RValue_StringText(&args[0]) : std::string("0");
        s_seen += ";";
        }, 1);
    }
    ASSERT_TRUE(Function_Find("async_probe_note", &index));
    const RValue callback = RValue_MakeReal(index);
    Async_QueueCallback(&callback, strdup("first"));
    Async_QueueCallback(&callback, nullptr);
    Async_QueueCallback(&callback, strdup("third"));
    Run_SetHooks(RunHooks{});
    Run_ProcessAsyncHttp();
    EXPECT_EQ(s_seen, "first;0;third;");
    Run_ProcessAsyncHttp();
    EXPECT_EQ(s_seen, "first;0;third;") << "the queue is empty afterwards";
    EXPECT_EQ(*Async_LoadSlot(), -1);
}

}  // namespace
