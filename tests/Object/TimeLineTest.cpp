// Timelines: moment queries and edits, the table, and performing a moment (also one that edits or deletes its own timeline).
#include "Harness/DispatchTestSupport.h"

#include "Files/Code/CCode.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/TimeLine.h"
#include "Files/Run/RoomChange.h"
#include "Files/Script/CScript.h"
#include "Files/Script/ScriptCode.h"

#include <gtest/gtest.h>

namespace {

// Exercises timelines on their own, in the table that gives them an index, and while one of their
// moments is running. Queries and edits work on a bare CTimeLine, whereas performing a moment
// needs the timeline appended to the table, an instance to run it and code that leaves a note in
// g_eventNotes. The timeline and script tables are global, so SetUp initialises both after the
// base fixture and TearDown frees both before it.
class TimeLineTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        TimeLine_Init();
        Script_Init();
    }
    void TearDown() override
    {
        TimeLine_Free();
        Script_Free();
        DispatchTest::TearDown();
    }

    // A timeline with script moments at these steps (script index = the step).
    static CTimeLine* WithSteps(std::initializer_list<int32_t> steps)
    {
        // The caller owns the result until it passes it to TimeLine_Append, so tests that skip the
        // table hold it in a unique_ptr.
        auto* timeline = new CTimeLine();
        for (int32_t step : steps) {
            timeline->AddScriptMoment(step, step);
        }
        return timeline;
    }

    static std::vector<int32_t> Steps(const CTimeLine& timeline)
    {
        std::vector<int32_t> steps;
        for (int32_t i = 0; i < timeline.GetMomentCount(); ++i) {
            steps.push_back(timeline.GetMomentTime(i));
        }
        return steps;
    }

    // An event entry whose byte code notes the event and runs action k.
    static CEvent* NoteEvent(int32_t owner, int32_t action = -1)
    {
        auto* event = new CEvent(owner);
        event->code = DispatchTest_MakeCode(DispatchTest_NoteProgram(action));
        return event;
    }
};

TEST_F(TimeLineTest, MomentQueries)
{
    std::unique_ptr<CTimeLine> timeline(WithSteps({10, 20}));
    std::unique_ptr<CTimeLine> empty(WithSteps({}));
    struct Case {
        const CTimeLine* timeline;
        double position;
        int32_t first;
        int32_t last;
    };
    // The first value is the index of the first moment at or after the position, the second that
    // of the last moment at or before it. Past the end the first equals the moment count, and
    // before the start the last is -1. Position 15 between steps 10 and 20 gives 1 and 0, so a
    // first above the last means that no moment lies exactly there.
    const Case cases[] = {
        {timeline.get(), 9.5, 0, -1},  {timeline.get(), 10, 0, 0},   {timeline.get(), 15, 1, 0},
        {timeline.get(), 20, 1, 1},    {timeline.get(), 20.5, 2, 1}, {timeline.get(), -3, 0, -1},
        {empty.get(), 0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.timeline->FirstMomentFrom(c.position), c.first) << c.position;
        EXPECT_EQ(c.timeline->LastMomentUpTo(c.position), c.last) << c.position;
    }
    EXPECT_EQ(timeline->FindMoment(20), 1);
    EXPECT_EQ(timeline->FindMoment(15), -1);
    // Index 2 is one past the end. Its time reads as 0, which a moment at step 0 would give as
    // well, so callers have to check the index against the count.
    EXPECT_EQ(timeline->GetMomentTime(2), 0);
    EXPECT_EQ(timeline->GetMomentEntry(-1), 0u);
    EXPECT_EQ(timeline->GetMomentEntry(0), TimeLine_ScriptEntry(10));
}

TEST_F(TimeLineTest, MomentEdits)
{
    using Edit = void (*)(CTimeLine&);
    struct Case {
        std::initializer_list<int32_t> before;
        Edit edit;
        std::vector<int32_t> after;
    };
    // Only the steps are compared here. Adding at 30 when 30 exists makes no second moment,
    // removing 25 finds nothing, and setting a script at 20 does not insert a moment, unlike
    // AddScriptMoment.
    const Case cases[] = {
        {{10, 50}, [](CTimeLine& t) { t.AddScriptMoment(30, 7); }, {10, 30, 50}},
        {{10, 30, 50}, [](CTimeLine& t) { t.AddScriptMoment(30, 7); }, {10, 30, 50}},
        {{}, [](CTimeLine& t) { t.AddScriptMoment(5, 7); }, {5}},
        {{10, 30}, [](CTimeLine& t) { t.RemoveMoment(25); }, {10, 30}},
        {{10, 30}, [](CTimeLine& t) { t.RemoveMoment(30); }, {10}},
        {{10, 30}, [](CTimeLine& t) { t.SetMomentScript(20, 7); }, {10, 30}},
        {{10, 30}, [](CTimeLine& t) { t.Clear(); }, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CTimeLine> timeline(WithSteps(c.before));
        c.edit(*timeline);
        EXPECT_EQ(Steps(*timeline), c.after);
    }
    // An existing step takes the script in place of its entry (an event entry is freed).
    std::unique_ptr<CTimeLine> timeline(WithSteps({}));
    timeline->AppendEvent(10, new CEvent(0));
    timeline->SetMomentScript(10, 4);
    EXPECT_EQ(timeline->GetMomentEntry(0), TimeLine_ScriptEntry(4));
}

TEST_F(TimeLineTest, StepsOutOfOrderAreSortedKeepingTheOrderOfEqualSteps)
{
    CTimeLine timeline;
    CEvent* events[4] = {new CEvent(0), new CEvent(0), new CEvent(0), new CEvent(0)};
    const int32_t steps[4] = {30, 10, 30, -5};
    for (int i = 0; i < 4; ++i) {
        // AppendEvent puts each entry at the end whatever its step, so the list stays unordered
        // until Sort runs.
        timeline.AppendEvent(steps[i], events[i]);
    }
    timeline.Sort();
    EXPECT_EQ(Steps(timeline), (std::vector<int32_t>{-5, 10, 30, 30}));
    // Events 0 and 2 share step 30 and must keep the order in which they were appended, which
    // takes a stable sort.
    EXPECT_EQ(TimeLineEntry_Event(timeline.GetMomentEntry(2)), events[0]);
    EXPECT_EQ(TimeLineEntry_Event(timeline.GetMomentEntry(3)), events[2]);
    // With two moments at step 30, at indices 2 and 3, the lookup gives the first.
    EXPECT_EQ(timeline.FindMoment(30), 2);
}

TEST_F(TimeLineTest, TheTableAddsDeletesAndFindsByName)
{
    for (int i = 0; i < 3; ++i) {
        TimeLine_Append(new CTimeLine(), "tl_loaded");
    }
    TimeLine_Append(nullptr, nullptr);  // an empty slot
    // The empty slot took index 3, so the new timeline gets 4 and its default name is made from
    // that index. The table counts five slots but four existing timelines.
    EXPECT_EQ(TimeLine_Add(), 4);
    EXPECT_STREQ(TimeLine_GetName(4), "__newtimeline4");
    EXPECT_EQ(TimeLine_Count(), 5);
    EXPECT_EQ(TimeLine_CountExisting(), 4);
    EXPECT_EQ(TimeLine_FindByName("tl_loaded"), 0);
    EXPECT_EQ(TimeLine_FindByName("__newtimeline4"), 4);
    // Deleting empties the slot without moving the others, so indices held elsewhere stay valid. A
    // second delete, the slot that was empty from the start and an index past the end all report
    // false.
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(3));
    EXPECT_FALSE(TimeLine_Delete(9));
    // Three timelines share this name. With slot 0 gone the search reaches the next one, at index
    // 1.
    EXPECT_EQ(TimeLine_FindByName("tl_loaded"), 1);
    EXPECT_STREQ(TimeLine_GetName(0), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(-1), "<undefined>");
    EXPECT_EQ(TimeLine_Get(0), nullptr);
    std::vector<int32_t> ids;
    TimeLine_GetIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 4}));
    EXPECT_TRUE(TimeLine_Prepare());
}

TEST_F(TimeLineTest, AMomentRunsAsEventTypeTimelineWithItsStep)
{
    AddObject(0, "obj_runner");
    CInstance* self = MakeInstance(0, 0, 0);
    Script_SetCode(3, DispatchTest_MakeCode(DispatchTest_NoteProgram(), "scr_moment"));
    Script_Get(3)->ownsCode = true;
    CTimeLine* timeline = WithSteps({});
    timeline->AddScriptMoment(25, 3);
    timeline->AppendEvent(40, NoteEvent(2));
    timeline->AppendEvent(50, nullptr);
    // Two timelines come first so that the tested one gets index 2, which differs from both moment
    // indices used below and from the 7 of the surrounding event.
    TimeLine_Append(new CTimeLine(), "tl_other");
    TimeLine_Append(new CTimeLine(), "tl_other");
    const int32_t index = TimeLine_Append(timeline, "tl_main");
    // A step event is set as current beforehand, so the checks below can tell that performing a
    // moment puts the previous event back.
    Event_SetCurrent(CurrentEvent{EVENT_STEP, 0, 7});

    PerformTimeLineMoment(self, self, index, 0);
    PerformTimeLineMoment(self, self, index, 1);
    PerformTimeLineMoment(self, self, index, 2);  // no entry: nothing
    PerformTimeLineMoment(self, self, 9, 0);  // no timeline: nothing
    ASSERT_EQ(g_eventNotes.size(), 2u);
    for (const EventNote& note : g_eventNotes) {
        EXPECT_EQ(note.event.type, EVENT_TYPE_TIMELINE);
        EXPECT_EQ(note.event.objectIndex, index);
        EXPECT_EQ(note.self, self);
    }
    // The subtype is the step of the moment, 25 or 40, and not its index 0 or 1.
    EXPECT_EQ(g_eventNotes[0].event.subtype, 25);
    EXPECT_EQ(g_eventNotes[1].event.subtype, 40);
    EXPECT_EQ(Event_GetCurrent().type, EVENT_STEP);
    EXPECT_EQ(Event_GetCurrent().objectIndex, 7);

    // Once a room change is pending a moment no longer runs, so the number of notes stays at two.
    Run_SetPendingRoom(2);
    PerformTimeLineMoment(self, self, index, 0);
    EXPECT_EQ(g_eventNotes.size(), 2u);
}

TEST_F(TimeLineTest, AMomentThatEditsOrDeletesItsOwnTimelineKeepsRunning)
{
    AddObject(0, "obj_runner");
    CInstance* self = MakeInstance(0, 0, 0);
    using Edit = void (*)(int32_t index);
    const Edit edits[] = {
        [](int32_t index) { TimeLine_Delete(index); },
        [](int32_t index) { TimeLine_Get(index)->Clear(); },
        [](int32_t index) { TimeLine_Get(index)->RemoveMoment(10); },
        [](int32_t index) { TimeLine_Get(index)->SetMomentScript(10, 0); },
    };
    for (Edit edit : edits) {
        g_eventNotes.clear();
        int32_t index = -1;
        int32_t blocksDuring = -1;
        // The action captures index by reference because the timeline gets its index only further
        // down. It is set by the time the moment runs.
        const int32_t action = AddAction([&](CInstance*, CInstance*) {
            const int32_t before = Code_GetChainCount();
            // The edit happens while the moment's own code is executing, and the chain count
            // around it shows whether a code block was freed too early.
            edit(index);
            blocksDuring = Code_GetChainCount() - before;
        });
        // The moment's code goes on after the edit: it notes the event once more.
        auto* event = new CEvent(0);
        std::string program = DispatchTest_NoteProgram(action);
        // The extra call goes in just before the final exit, so it runs after the action has made
        // its edit. The popz drops the call's result, and the second note proves that the code got
        // that far.
        program.insert(program.rfind("exit.i"), "call.i ev_note 0\npopz.v\n");
        event->code = DispatchTest_MakeCode(program);
        auto* timeline = new CTimeLine();
        timeline->AppendEvent(10, event);
        index = TimeLine_Append(timeline, "tl_self");
        // Counted after the moment's code was made, so one block fewer at the end means that
        // exactly this code was freed.
        const int32_t blocks = Code_GetChainCount();

        PerformTimeLineMoment(self, self, index, 0);
        EXPECT_EQ(blocksDuring, 0);  // the running record was not freed
        EXPECT_EQ(g_eventNotes.size(), 2u);
        EXPECT_EQ(Code_GetChainCount(), blocks - 1);  // and is freed once the moment has ended
    }
}

TEST_F(TimeLineTest, AMomentRunsEveryCodeAddedToItInOrderEvenWhenOneClearsTheTimeline)
{
    AddObject(0, "obj_runner");
    CInstance* self = MakeInstance(0, 0, 0);
    std::vector<char> ran;
    int32_t index = -1;
    const int32_t first = AddAction([&](CInstance*, CInstance*) { ran.push_back('a'); });
    // The clearing code sits between two others, so one code runs before the timeline is emptied
    // and one after it.
    const int32_t clearing = AddAction([&](CInstance*, CInstance*) {
        ran.push_back('b');
        TimeLine_Get(index)->Clear();
    });
    Script_SetCode(3, DispatchTest_MakeCode(DispatchTest_NoteProgram(first), "scr_a"));
    Script_Get(3)->ownsCode = true;
    Script_SetCode(4, DispatchTest_MakeCode(DispatchTest_NoteProgram(clearing), "scr_b"));
    Script_Get(4)->ownsCode = true;
    CTimeLine* timeline = WithSteps({});
    timeline->AppendEvent(10, NoteEvent(0, first));
    // A moment can hold several codes. This one runs the event first, then script 4, which clears
    // the timeline, then script 3.
    timeline->AddScriptToMoment(10, 4);
    timeline->AddScriptToMoment(10, 3);
    timeline->AddScriptToMoment(20, 3);  // no moment at that step: nothing
    EXPECT_EQ(timeline->GetMomentCount(), 1);
    ASSERT_EQ(timeline->GetMomentEntries(0).size(), 3u);
    // An index past the last moment gives an empty list of entries.
    EXPECT_EQ(timeline->GetMomentEntries(5).size(), 0u);
    index = TimeLine_Append(timeline, "tl_many");

    PerformTimeLineMoment(self, self, index, 0);
    EXPECT_EQ(ran, (std::vector<char>{'a', 'b', 'a'})) << "the codes listed when the moment began all run";
    EXPECT_EQ(g_eventNotes.size(), 3u);
    EXPECT_EQ(TimeLine_Get(index)->GetMomentCount(), 0);

    // Setting a moment's script replaces every code it held.
    TimeLine_Get(index)->AddScriptMoment(30, 3);
    TimeLine_Get(index)->AddScriptToMoment(30, 4);
    TimeLine_Get(index)->SetMomentScript(30, 4);
    // The moment held scripts 3 and 4 just before, so a single remaining entry shows that both
    // were replaced and nothing was appended.
    ASSERT_EQ(TimeLine_Get(index)->GetMomentEntries(0).size(), 1u);
    EXPECT_EQ(TimeLine_Get(index)->GetMomentEntry(0), TimeLine_ScriptEntry(4));
}

}  // namespace
