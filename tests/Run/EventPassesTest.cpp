// The event passes of the update: alarms, step events, timelines, outside-room and boundary events, path ends and animation ends, with the pass stamps that keep new instances out.
#include "Files/Run/RunEvents.h"

#include <gtest/gtest.h>

#include "Files/AssetModel/Path/CPath.h"
#include "Files/AssetModel/Sprite/CSprite.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/CameraViews.h"
#include "Files/Object/CObject.h"
#include "Files/Object/CTimeLine.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Object/TimeLine.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RunFrame.h"
#include "Files/Room/RoomServices.h"
#include "Files/Run/SpriteServices.h"
#include "Files/Run/RunInstances.h"
#include "Harness/DispatchTestSupport.h"
#include "RunTestClock.h"

namespace {

// Index of the internal object: after every definition the tests make.
constexpr int32_t kInternalObject = 4;

// Fixture for calling a pass directly and reading which instances it reached. Definitions and
// handlers go in first, BuildLists follows where a pass works from the event lists, and instances
// come after. The handlers append to g_eventNotes as they run, and Notes filters that record.
class EventPassesTest : public DispatchTest {
public:
    // For actions that make instances while a pass runs.
    CInstance* Make(float x, float y, int32_t objectIndex) { return MakeInstance(x, y, objectIndex); }

protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        RunTest_ResetAll();
        Run_SetCurrentRoom(m_room);
        m_object = AddObject(0, "obj_probe");
    }
    void TearDown() override
    {
        RunTest_Finish();
        ObjectLists_Free();
        TimeLine_Free();
        DispatchTest::TearDown();
    }

    // Links the definitions, counts them with the internal object after them, and builds the lists.
    static void BuildLists()
    {
        // Handlers must be in place before this call, as the lists are built from the definitions
        // at this moment. The internal object takes index 4, which leaves 0 to 3 for the tests'
        // own objects.
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
    }

    // The notes of one event (type, subtype) in order, by instance.
    std::vector<CInstance*> Notes(int32_t type, int32_t subtype) const
    {
        // Notes pile up across passes, so an instance noted twice stands in the result twice, and
        // an event without receivers gives an empty vector. Comparing the vector checks receivers,
        // order and count together.
        std::vector<CInstance*> selves;
        for (const EventNote& note : g_eventNotes) {
            if (note.event.type == type && note.event.subtype == subtype) {
                selves.push_back(note.self);
            }
        }
        return selves;
    }

    CObject* m_object = nullptr;
};

TEST_F(EventPassesTest, AlarmsFireWhenTheyReachZeroAndNotForInstancesMadeInThePass)
{
    // The action is a lambda without captures, so it reaches the test through statics. They are
    // set afresh on entry because they outlive the test when it is repeated in one process.
    static CInstance* s_made = nullptr;
    s_made = nullptr;
    static EventPassesTest* s_test = nullptr;
    s_test = this;
    const int32_t make = AddAction([](CInstance*, CInstance*) {
        // The new instance has the same object and runs this action too when its own alarm fires
        // in the second pass; the check stops it from making another.
        if (s_made == nullptr) {
            s_made = s_test->Make(5, 5, 0);
            // A count of 1 would run out in the current pass if the pass reached the new instance,
            // so a value still at 1 afterwards proves it was left out.
            s_made->alarm[0] = 1;
        }
    });
    AddHandler(m_object, EVENT_ALARM, 0, make);
    BuildLists();
    CInstance* one = MakeInstance(0, 0, 0);
    CInstance* zero = MakeInstance(0, 0, 0);
    CInstance* off = MakeInstance(0, 0, 0);
    // Three starting values: 1 drops to 0 and fires, 0 drops to -1 silently, and the untouched -1
    // stays where it is.
    one->alarm[0] = 1;
    zero->alarm[0] = 0;
    Run_ProcessAlarms();
    EXPECT_EQ(Notes(EVENT_ALARM, 0), std::vector<CInstance*>{one});
    EXPECT_EQ(one->alarm[0], 0);
    EXPECT_EQ(zero->alarm[0], -1);
    EXPECT_EQ(off->alarm[0], -1);
    ASSERT_NE(s_made, nullptr);
    EXPECT_EQ(s_made->alarm[0], 1);
    // In this pass the first instance's alarm is already at 0 and brings no event, while the made
    // instance's 1 reaches 0, so it joins the notes.
    Run_ProcessAlarms();
    EXPECT_EQ(Notes(EVENT_ALARM, 0), (std::vector<CInstance*>{one, s_made}));
}

TEST_F(EventPassesTest, StepPassesReachTheListedObjectsAndNotInstancesMadeInThePass)
{
    AddObject(1, "obj_quiet");
    static EventPassesTest* s_test = nullptr;
    static int s_made = 0;
    s_test = this;
    s_made = 0;
    const int32_t make = AddAction([](CInstance*, CInstance*) {
        if (s_made++ == 0) {
            s_test->Make(5, 5, 0);
        }
    });
    for (int32_t subtype : {EVENT_STEP_NORMAL, EVENT_STEP_BEGIN, EVENT_STEP_END}) {
        // All three handlers note their event; -1 adds no further action, so an instance is made
        // in the begin step alone.
        AddHandler(m_object, EVENT_STEP, subtype, subtype == EVENT_STEP_BEGIN ? make : -1);
    }
    BuildLists();
    CInstance* stepper = MakeInstance(0, 0, 0);
    MakeInstance(0, 0, 1);
    Run_PerformStep(EVENT_STEP_BEGIN);
    EXPECT_EQ(Notes(EVENT_STEP, EVENT_STEP_BEGIN), std::vector<CInstance*>{stepper});
    Run_PerformStep(EVENT_STEP_NORMAL);
    Run_PerformStep(EVENT_STEP_END);
    // The stepper and the instance made during the begin step, now both included; the quiet
    // object's instance would make it 3.
    EXPECT_EQ(Notes(EVENT_STEP, EVENT_STEP_NORMAL).size(), 2u);
    EXPECT_EQ(Notes(EVENT_STEP, EVENT_STEP_END).size(), 2u);
}

// Puts an instance on a running timeline with moments at steps 0, 1 and 2, each of which notes
// itself when performed. Subclasses override MomentOneAction to let moment 1 interfere with the
// timeline while the pass is performing it.
class TimeLinePassTest : public EventPassesTest {
protected:
    // The action moment 1 runs (none here).
    virtual int32_t MomentOneAction() { return -1; }

    void SetUp() override
    {
        EventPassesTest::SetUp();
        // Called from SetUp rather than a constructor, so a subclass's override is the one that
        // runs. It follows the base SetUp because an override registers its action with the
        // fixture.
        m_rewind = MomentOneAction();
        auto* timeline = new CTimeLine();
        for (int32_t step : {0, 1, 2}) {
            auto* event = new CEvent(0);
            event->code = DispatchTest_MakeCode(DispatchTest_NoteProgram(step == 1 ? m_rewind : -1));
            timeline->AppendEvent(step, event);
        }
        timeline->Sort();
        m_index = TimeLine_Append(timeline, "tl_probe");
        m_runner = MakeInstance(0, 0, 0);
        m_runner->SetTimelineIndex(m_index);
        m_runner->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
    }

    std::vector<int32_t> Moments() const
    {
        std::vector<int32_t> steps;
        for (const EventNote& note : g_eventNotes) {
            if (note.event.type == EVENT_TYPE_TIMELINE) {
                steps.push_back(note.event.subtype);
            }
        }
        return steps;
    }

    int32_t m_rewind = -1;
    int32_t m_index = -1;
    CInstance* m_runner = nullptr;
};

TEST_F(TimeLinePassTest, SpeedOnePerformsOneMomentPerFrameAndLoops)
{
    m_runner->instanceFlags |= INSTANCE_FLAG_TIMELINE_LOOP;
    // Frames 1 to 3 perform moments 0, 1 and 2. The loop flag takes the fourth back to moment 0,
    // after which the position stands at 1.
    for (int i = 0; i < 4; ++i) {
        Run_ProcessTimeLines();
    }
    EXPECT_EQ(Moments(), (std::vector<int32_t>{0, 1, 2, 0}));
    EXPECT_EQ(m_runner->pathState->timelinePosition, 1.0f);
}

TEST_F(TimeLinePassTest, NegativeSpeedPerformsTheMomentsDownwards)
{
    // Going from 2 to 0 performs the moment at the start and the one passed, 2 and 1. The moment
    // at the arrival point, 0, is not performed in this pass.
    m_runner->SetTimelinePosition(2.0f);
    m_runner->SetTimelineSpeed(-2.0f);
    Run_ProcessTimeLines();
    EXPECT_EQ(Moments(), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(m_runner->pathState->timelinePosition, 0.0f);
}

TEST_F(TimeLinePassTest, SpeedZeroPerformsTheMomentsAScriptSkipped)
{
    // Speed 0 gives no advance, so the moments come from the jump from 0 to 2: 0 and 1, without
    // the one landed on. The second pass finds no further jump and adds nothing.
    m_runner->SetTimelineSpeed(0.0f);
    m_runner->SetTimelinePosition(2.0f);
    Run_ProcessTimeLines();
    EXPECT_EQ(Moments(), (std::vector<int32_t>{0, 1}));
    Run_ProcessTimeLines();
    EXPECT_EQ(Moments(), (std::vector<int32_t>{0, 1}));
}

class TimeLineRewindTest : public TimeLinePassTest {
protected:
    int32_t MomentOneAction() override
    {
        return AddAction([](CInstance* self, CInstance*) { self->SetTimelinePosition(0.0f); });
    }
};

TEST_F(TimeLineRewindTest, AMomentThatMovesThePositionStopsTheAdvanceForThatFrame)
{
    // The first pass performs moment 0 and moves to 1. In the second, moment 1 sets the position
    // to 0 and the pass must leave it there; adding the speed would give 1 and skip the repeat of
    // moment 0.
    Run_ProcessTimeLines();
    Run_ProcessTimeLines();
    EXPECT_EQ(m_runner->pathState->timelinePosition, 0.0f);
    Run_ProcessTimeLines();
    EXPECT_EQ(Moments(), (std::vector<int32_t>{0, 1, 0}));
}

class TimeLineChangeTest : public TimeLinePassTest {
protected:
    int32_t MomentOneAction() override
    {
        return AddAction([](CInstance* self, CInstance*) { self->SetTimelineIndex(-1); });
    }
};

TEST_F(TimeLineChangeTest, AMomentThatLeavesItsTimelineEndsTheMomentsOfThatFrame)
{
    // A speed of 3 covers moments 0, 1 and 2 in one frame, so moment 2 is due right after moment 1
    // has taken the instance off the timeline.
    m_runner->SetTimelineSpeed(3.0f);
    Run_ProcessTimeLines();
    EXPECT_EQ(Moments(), (std::vector<int32_t>{0, 1})) << "moment 2 is not read after the timeline changed";
    Run_ProcessTimeLines();
    EXPECT_EQ(Moments(), (std::vector<int32_t>{0, 1}));
}

TEST_F(EventPassesTest, OutsideRoomFiresOnLeavingAndBoundaryEveryFrameOutside)
{
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM);
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_BOUNDARY);
    BuildLists();
    CInstance* walker = MakeInstance(10, 10, 0);
    // Inside, out on the left for two frames, back in, out on the right for two frames. The counts
    // below are running totals: outside-room grows at the two exits, boundary on all four frames
    // outside.
    const float path[] = {10, -5, -5, 20, 700, 700};
    std::vector<size_t> outside;
    std::vector<size_t> boundary;
    for (float x : path) {
        walker->SetPosition(x, 10);
        Run_CheckOutsideRoom();
        outside.push_back(Notes(EVENT_OTHER, EVENT_OTHER_OUTSIDE_ROOM).size());
        boundary.push_back(Notes(EVENT_OTHER, EVENT_OTHER_BOUNDARY).size());
    }
    EXPECT_EQ(outside, (std::vector<size_t>{0, 1, 1, 1, 2, 2}));
    EXPECT_EQ(boundary, (std::vector<size_t>{0, 1, 2, 2, 3, 4}));
}

TEST_F(EventPassesTest, OutsideAViewFiresEveryFrameForTheVisibleViewsOnly)
{
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0);
    // The view number is added to the subtype. View 1 has a handler too, so its silence comes from
    // the view and not from a lack of listeners.
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + 1);
    BuildLists();
    const RoomServiceHooks saved = Room_GetServiceHooks();
    RoomServiceHooks hooks{};
    // View 0 shows 0..100 x 0..100; view 1 is not visible.
    hooks.viewRectangle = [](CRoom*, int32_t view, float* bounds) {
        if (view != 0) {
            return false;
        }
        bounds[0] = 0.0f;
        bounds[1] = 0.0f;
        bounds[2] = 100.0f;
        bounds[3] = 100.0f;
        return true;
    };
    Room_SetServiceHooks(hooks);
    MakeInstance(50, 50, 0);
    CInstance* outside = MakeInstance(150, 50, 0);
    Run_CheckOutsideRoom();
    Run_CheckOutsideRoom();
    Room_SetServiceHooks(saved);
    EXPECT_EQ(Notes(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0), (std::vector<CInstance*>{outside, outside}));
    EXPECT_TRUE(Notes(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + 1).empty());
}

TEST_F(EventPassesTest, TheViewRectangleComesFromTheViewsCameraBroughtUpToDateFirst)
{
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + 2);
    BuildLists();
    Camera_ResetManager();
    const RoomServiceHooks saved = Room_GetServiceHooks();
    RoomServiceHooks hooks{};
    hooks.viewRectangle = Camera_ViewRectangle;
    Room_SetServiceHooks(hooks);
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewWidth(100.0f);
    camera->SetViewHeight(100.0f);
    camera->RebuildMatrices();
    m_room->viewsEnabled = true;
    m_room->views[2]->visible = true;
    m_room->views[2]->cameraId = camera->GetID();
    CInstance* left = MakeInstance(50, 50, 0);
    CInstance* right = MakeInstance(150, 50, 0);
    Run_CheckOutsideRoom();
    EXPECT_EQ(Notes(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + 2), (std::vector<CInstance*>{right}));
    // Moved by a script and only marked: the pass rebuilds the camera before reading its rectangle.
    camera->SetViewX(100.0f);
    // The rectangle moves from 0..100 to 100..200 once rebuilt, so the two instances swap roles:
    // 50 is now outside and 150 inside. With the old rectangle the pass would note the right one
    // again.
    camera->MarkForRebuild();
    Run_CheckOutsideRoom();
    EXPECT_EQ(Notes(EVENT_OTHER, EVENT_OTHER_OUTSIDE_VIEW_0 + 2), (std::vector<CInstance*>{right, left}));
    m_room->views[2]->cameraId = -1;
    m_room->viewsEnabled = false;
    Room_SetServiceHooks(saved);
    Camera_ResetManager();
}

TEST_F(EventPassesTest, APathEndMadeInTheMotionPassGetsNoPathEndInIt)
{
    const int32_t pathIndex = Path_Add();
    CPath* path = Path_Get(pathIndex);
    path->AddPoint(0, 0, 100);
    path->AddPoint(10, 0, 100);
    static EventPassesTest* s_test = nullptr;
    static int32_t s_path = -1;
    static CInstance* s_made = nullptr;
    s_test = this;
    s_path = pathIndex;
    s_made = nullptr;
    const int32_t make = AddAction([](CInstance*, CInstance*) {
        if (s_made == nullptr) {
            s_made = s_test->Make(0, 0, 0);
            s_made->StartPath(s_path, 1000.0f, 1.0f, 0.0f, false, PATH_END_STOP);
        }
    });
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_PATH_END, make);
    BuildLists();
    CInstance* runner = MakeInstance(0, 0, 0);
    // The path is 10 long against a speed of 1000, so it ends within a single update.
    runner->StartPath(pathIndex, 1000.0f, 1.0f, 0.0f, false, PATH_END_STOP);
    // The walk takes each successor before the events run: with an instance after the runner, the
    // new one (appended behind it) is reached in the same pass.
    MakeInstance(50, 50, 0);
    Run_Update();
    EXPECT_EQ(Notes(EVENT_OTHER, EVENT_OTHER_PATH_END), std::vector<CInstance*>{runner});
    ASSERT_NE(s_made, nullptr);
    // Its path ended in that same pass, unannounced.
    EXPECT_EQ(s_made->GetPathPosition(), 1.0f);
}

TEST_F(EventPassesTest, AnimationEndEveryFrameWithoutASpriteAndOnWrapsBothWays)
{
    AddHandler(m_object, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
    BuildLists();
    SpriteServiceHooks hooks{};
    hooks.animation = [](int32_t index, RunSpriteAnimation* out) {
        if (!Sprite_Exists(index)) {
            return false;
        }
        *out = RunSpriteAnimation{};
        out->playbackSpeed = 1.0f;
        out->speedType = 1;
        return true;
    };
    Run_SetSpriteServices(hooks);
    CInstance* plain = MakeInstance(0, 0, 0);
    plain->imageSpeed = 0.5f;
    // Four frames, so stepping back from 0 wraps to 3 in the first update, with an event, and
    // reaches 2 in the second, without one. The plain instance is noted both times, while its
    // index grows by 0.5 per update to 1.
    const int32_t sprite = AddSprite(0, 0, 7, 7, 0, 0, SPRITE_COLLISION_RECTANGLE, 4);
    CInstance* backwards = MakeInstance(0, 0, 0);
    backwards->SetSpriteIndex(sprite);
    backwards->imageSpeed = -1.0f;
    Run_Update();
    Run_Update();
    EXPECT_EQ(Notes(EVENT_OTHER, EVENT_OTHER_ANIMATION_END),
              (std::vector<CInstance*>{plain, backwards, plain}));
    EXPECT_EQ(plain->imageIndex, 1.0f);
    EXPECT_EQ(backwards->imageIndex, 2.0f);
}

}  // namespace
