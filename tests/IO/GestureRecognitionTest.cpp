// Touch-gesture recognition driven frame by frame: contact scripts (device, time, position) against the gesture events and their maps.
#include "Files/IO/Gestures.h"

#include "Files/Code/Value/RefString.h"
#include "Files/DS/CDS_Map.h"
#include "Files/DS/DsStore.h"
#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/GestureSettings.h"
#include "Files/IO/InputPasses.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Platform/OSInfo.h"
#include "Files/Run/CurrentEvent.h"
#include "Files/Run/RunEventData.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Time.h"
#include "Harness/DispatchTestSupport.h"
#include "Harness/ScriptErrorCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Index of the internal object: after every definition the tests make.
constexpr int32_t kInternalObject = 4;
constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The test clock: time stands still until a frame sets it.
int64_t g_now = 0;
int64_t Now()
{
    return g_now;
}
void NoSleep(int64_t, bool) {}
const TimeTestHook kClock = {&Now, &NoSleep};

// One gesture event that ran: its subtype, the instance and its map's numbers.
struct Seen {
    int32_t subtype;
    CInstance* self;
    std::map<std::string, double> data;
};
std::vector<Seen> g_seen;

// One contact of a frame: a touch device with its position in inches, down or lifted.
struct Contact {
    int device;
    bool down;
    double x;
    double y;
};

// An expected key of an event map (within the tolerance).
struct Key {
    const char* name;
    double value;
    double tolerance = 1e-4;
};

// An expected event: the subtype and some keys of its map.
struct Expect {
    int32_t subtype;
    std::vector<Key> keys;
};

// A frame of a script: its time, the contacts that changed, the events it gives.
struct Step {
    int64_t ms;
    std::vector<Contact> contacts;
    std::vector<Expect> events;
};

class GestureRecognitionTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Run_SetCurrentRoom(m_room);
        IO_ResetForTest();
        IO_Init();
        Window_ResetViewPortsForTest();
        SharedRunnerBlock_ResetForTest();
        SharedRunnerBlock_Get()->clientWidth = m_room->width;
        SharedRunnerBlock_Get()->clientHeight = m_room->height;
        Gesture_ResetSettings();
        Gesture_ClearAll();
        m_previousClock = Time_SetTestHook(&kClock);
        g_now = 0;
        g_seen.clear();
        m_dpiX = Display_GetDPIX() > 0 ? Display_GetDPIX() : 96;
        m_dpiY = Display_GetDPIY() > 0 ? Display_GetDPIY() : 96;
        m_object = AddObject(0, "obj_gesture", OBJECT_FLAGS_INITIAL, AddSquareSprite());
        m_note = AddAction([](CInstance* self, CInstance*) {
            Seen seen{Event_GetCurrent().subtype, self, {}};
            const CDS_Map* map = DS_GetMap(*Run_EventDataSlot());
            if (map != nullptr) {
                map->ForEach([&seen](const MapEntry& entry) {
                    seen.data[RValue_StringText(&entry.key)] = RValue_AsReal(&entry.value);
                });
            }
            g_seen.push_back(seen);
        });
    }

    void TearDown() override
    {
        Gesture_ClearAll();
        Gesture_ResetSettings();
        Time_SetTestHook(m_previousClock);
        ObjectLists_Free();
        Window_ResetViewPortsForTest();
        IO_End();
        IO_ResetForTest();
        DispatchTest::TearDown();
    }

    // Handlers running the action (by default noting each event into g_seen).
    void Handle(const std::vector<int32_t>& subtypes, int32_t action = -1)
    {
        for (const int32_t subtype : subtypes) {
            AddHandler(m_object, EVENT_GESTURE, subtype, action >= 0 ? action : m_note);
        }
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
    }

    // Whole window pixels of a position in inches.
    double PxX(double inches) const { return std::round(inches * m_dpiX); }
    double PxY(double inches) const { return std::round(inches * m_dpiY); }

    // One frame at a time: the contacts, the input update and the mouse pass; the events that ran.
    std::vector<Seen> Frame(int64_t ms, const std::vector<Contact>& contacts)
    {
        g_now = ms * kMicrosecondsPerMillisecond;
        for (const Contact& contact : contacts) {
            IO_SetDevicePointer(contact.device, static_cast<int>(PxX(contact.x)), static_cast<int>(PxY(contact.y)),
                                contact.down);
        }
        IO_Update();
        g_seen.clear();
        IO_MouseEventPass();
        return g_seen;
    }

    void RunScript(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.ms);
            const std::vector<Seen> seen = Frame(step.ms, step.contacts);
            ASSERT_EQ(seen.size(), step.events.size());
            for (size_t i = 0; i < seen.size(); ++i) {
                EXPECT_EQ(seen[i].subtype, step.events[i].subtype);
                for (const Key& key : step.events[i].keys) {
                    SCOPED_TRACE(key.name);
                    ASSERT_EQ(seen[i].data.count(key.name), 1u);
                    EXPECT_NEAR(seen[i].data.at(key.name), key.value, key.tolerance);
                }
            }
        }
    }

    static int32_t Global(int32_t kind) { return Gesture_GetEventSubtype(kind, true); }

    CObject* m_object = nullptr;
    int32_t m_note = -1;
    int m_dpiX = 96;
    int m_dpiY = 96;
    const TimeTestHook* m_previousClock = nullptr;
};

TEST(GestureEventSubtypeTest, InstanceKindsThenGlobalAt64AndNothingBeyondTwelve)
{
    const struct {
        int32_t kind;
        bool global;
        int32_t subtype;
    } cases[] = {{0, false, 0}, {12, false, 12}, {0, true, 64}, {12, true, 76}, {13, false, -1}, {13, true, -1},
                 {-1, true, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Gesture_GetEventSubtype(c.kind, c.global), c.subtype) << c.kind << " " << c.global;
    }
}

TEST_F(GestureRecognitionTest, CountedTapsThenADoubleTapOnTheSecondRelease)
{
    Handle({Global(GESTURE_EVENT_TAP), Global(GESTURE_EVENT_DOUBLE_TAP)});
    MakeInstance(500, 500, 0);
    const double x = 1.0, y = 1.0;
    RunScript({
        {0, {{1, true, x, y}}, {}},
        {16, {{1, false, x, y}},
         {{Global(GESTURE_EVENT_TAP),
           {{"tapcount", 1}, {"touch", 1}, {"rawposX", PxX(x)}, {"rawposY", PxY(y)}, {"posX", PxX(x)}}}}},
        // Again within 0.1 s and 0.1 inch of the first start.
        {32, {{1, true, x + 0.02, y}}, {}},
        {48, {{1, false, x + 0.02, y}},
         {{Global(GESTURE_EVENT_TAP), {{"tapcount", 2}}}, {Global(GESTURE_EVENT_DOUBLE_TAP), {{"touch", 1}}}}},
        // The double-tap time runs out: the tap gesture ends quietly.
        {300, {}, {}},
        {316, {{1, true, x, y}}, {}},
        {332, {{1, false, x, y}}, {{Global(GESTURE_EVENT_TAP), {{"tapcount", 1}}}}},
    });
    EXPECT_EQ(Gesture_GetGestureCount(), 1);
}

TEST_F(GestureRecognitionTest, WithoutTapCountingATapWaitsOutTheDoubleTapTimeAndADoubleTapIsNoTap)
{
    Handle({Global(GESTURE_EVENT_TAP), Global(GESTURE_EVENT_DOUBLE_TAP)});
    MakeInstance(500, 500, 0);
    Gesture_Settings().tapCount = false;
    RunScript({
        {0, {{1, true, 1.0, 1.0}}, {}},
        {16, {{1, false, 1.0, 1.0}}, {}},
        {90, {}, {}},
        {150, {}, {{Global(GESTURE_EVENT_TAP), {{"tapcount", 1}}}}},
        {200, {{1, true, 1.0, 1.0}}, {}},
        {216, {{1, false, 1.0, 1.0}}, {}},
        {232, {{1, true, 1.02, 1.0}}, {}},
        {248, {{1, false, 1.02, 1.0}}, {{Global(GESTURE_EVENT_DOUBLE_TAP), {{"rawposX", PxX(1.02)}}}}},
        {500, {}, {}},
    });
}

TEST_F(GestureRecognitionTest, HeldStillPastTheDragTimeADragMovesOnlyInFramesWithMovement)
{
    Handle({Global(GESTURE_EVENT_DRAG_START), Global(GESTURE_EVENT_DRAGGING), Global(GESTURE_EVENT_DRAG_END),
            Global(GESTURE_EVENT_FLICK)});
    MakeInstance(500, 500, 0);
    const double dx = PxX(1.1) - PxX(1.0);
    RunScript({
        {0, {{2, true, 1.0, 1.0}}, {}},
        {100, {}, {}},
        {200, {},
         {{Global(GESTURE_EVENT_DRAG_START),
           {{"touch", 2}, {"rawposX", PxX(1.0)}, {"rawstartposX", PxX(1.0)}, {"rawdiffX", 0}}}}},
        {216, {{2, true, 1.1, 1.0}},
         {{Global(GESTURE_EVENT_DRAGGING), {{"rawposX", PxX(1.1)}, {"rawdiffX", dx}, {"diffX", dx}, {"rawstartposX", PxX(1.0)}}}}},
        {232, {}, {}},
        {248, {{2, false, 1.1, 1.0}}, {{Global(GESTURE_EVENT_DRAG_END), {{"isflick", 0}, {"rawposX", PxX(1.1)}}}}},
        {264, {}, {}},
    });
    EXPECT_EQ(Gesture_GetGestureCount(), 0);
}

TEST_F(GestureRecognitionTest, ADragReleasedFastIsAFlick)
{
    Handle({Global(GESTURE_EVENT_DRAG_START), Global(GESTURE_EVENT_DRAGGING), Global(GESTURE_EVENT_DRAG_END),
            Global(GESTURE_EVENT_FLICK)});
    MakeInstance(500, 500, 0);
    RunScript({
        {0, {{1, true, 1.0, 1.0}}, {}},
        // Farther than the drag distance in one frame: a drag at once, from the start position.
        {16, {{1, true, 1.2, 1.0}}, {{Global(GESTURE_EVENT_DRAG_START), {{"rawposX", PxX(1.0)}}}}},
        {32, {{1, true, 1.4, 1.0}}, {{Global(GESTURE_EVENT_DRAGGING), {{"rawposX", PxX(1.4)}}}}},
        {48, {{1, false, 1.4, 1.0}},
         {{Global(GESTURE_EVENT_DRAG_END), {{"isflick", 1}}}, {Global(GESTURE_EVENT_FLICK), {{"rawposX", PxX(1.4)}}}}},
    });
}

TEST_F(GestureRecognitionTest, ASecondTouchThatMovesBecomesADragWithOrWithoutTapCounting)
{
    Handle({Global(GESTURE_EVENT_TAP), Global(GESTURE_EVENT_DOUBLE_TAP), Global(GESTURE_EVENT_DRAG_START),
            Global(GESTURE_EVENT_DRAG_END)});
    MakeInstance(500, 500, 0);
    const double second = 1.02;
    const struct {
        const char* what;
        bool tapCount;
        std::vector<Expect> first;  // at the first release
        std::vector<Expect> moved;  // when the second touch moves away
    } cases[] = {
        // The tap gesture drags from the first touch's start; the double tap ends quietly.
        {"counting", true, {{Global(GESTURE_EVENT_TAP), {{"tapcount", 1}}}},
         {{Global(GESTURE_EVENT_DRAG_START), {{"rawstartposX", PxX(1.0)}, {"rawposX", PxX(1.0)}}}}},
        // The double tap gives the single tap late, at its own start, and drags from there.
        {"not counting", false, {},
         {{Global(GESTURE_EVENT_TAP), {{"tapcount", 1}, {"rawposX", PxX(second)}}},
          {Global(GESTURE_EVENT_DRAG_START), {{"rawstartposX", PxX(second)}}}}},
    };
    int64_t ms = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Gesture_Settings().tapCount = c.tapCount;
        RunScript({
            {ms, {{1, true, 1.0, 1.0}}, {}},
            {ms + 16, {{1, false, 1.0, 1.0}}, c.first},
            {ms + 32, {{1, true, second, 1.0}}, {}},
            {ms + 48, {{1, true, 1.3, 1.0}}, c.moved},
            {ms + 64, {{1, false, 1.3, 1.0}}, {{Global(GESTURE_EVENT_DRAG_END), {}}}},
            {ms + 500, {}, {}},
        });
        EXPECT_EQ(Gesture_GetGestureCount(), 0);
        ms += 1000;
    }
}

TEST_F(GestureRecognitionTest, FingersMovingApartPinchOutUntilOneLifts)
{
    Handle({Global(GESTURE_EVENT_PINCH_START), Global(GESTURE_EVENT_PINCH_IN), Global(GESTURE_EVENT_PINCH_OUT),
            Global(GESTURE_EVENT_PINCH_END)});
    MakeInstance(500, 500, 0);
    const double start = PxX(4.4) - PxX(1.6);
    const double wider = PxX(4.6) - PxX(1.4);
    const double narrower = PxX(4.5) - PxX(1.5);
    RunScript({
        {0, {{1, true, 2.0, 2.0}, {2, true, 4.0, 2.0}}, {}},
        {16, {{1, true, 1.8, 2.0}, {2, true, 4.2, 2.0}}, {}},
        {32, {{1, true, 1.6, 2.0}, {2, true, 4.4, 2.0}},
         {{Global(GESTURE_EVENT_PINCH_START),
           {{"touch1", 1}, {"touch2", 2}, {"relativescale", 1}, {"absolutescale", 1}, {"rawposX1", PxX(1.6)},
            {"rawposX2", PxX(4.4)}, {"rawmidpointX", (PxX(1.6) + PxX(4.4)) / 2.0}, {"rawmidpointY", PxY(2.0)}}}}},
        {48, {{1, true, 1.4, 2.0}, {2, true, 4.6, 2.0}},
         {{Global(GESTURE_EVENT_PINCH_OUT), {{"relativescale", wider / start}, {"absolutescale", wider / start}}}}},
        // Neither finger moved: nothing.
        {64, {}, {}},
        {80, {{1, true, 1.5, 2.0}, {2, true, 4.5, 2.0}},
         {{Global(GESTURE_EVENT_PINCH_IN),
           {{"relativescale", narrower / wider}, {"absolutescale", narrower / start}}}}},
        {96, {{2, false, 4.5, 2.0}}, {{Global(GESTURE_EVENT_PINCH_END), {{"touch2", 2}}}}},
        {112, {}, {}},
    });
}

TEST_F(GestureRecognitionTest, AFingerInAPinchPinchesWithNoOtherFinger)
{
    Handle({Global(GESTURE_EVENT_PINCH_START)});
    MakeInstance(500, 500, 0);
    // Finger 3 stands still on the same line: each of the other two moves along the line to it.
    RunScript({
        {0, {{1, true, 2.0, 2.0}, {2, true, 4.0, 2.0}, {3, true, 0.5, 2.0}}, {}},
        {16, {{1, true, 1.8, 2.0}, {2, true, 4.2, 2.0}}, {}},
        {32, {}, {{Global(GESTURE_EVENT_PINCH_START), {{"touch1", 1}, {"touch2", 2}}}}},
        {48, {}, {}},
    });
}

TEST_F(GestureRecognitionTest, FingersTurningPastTheRotateAngleRotateUntilOneLifts)
{
    Handle({Global(GESTURE_EVENT_ROTATE_START), Global(GESTURE_EVENT_ROTATING), Global(GESTURE_EVENT_ROTATE_END),
            Global(GESTURE_EVENT_PINCH_START)});
    MakeInstance(500, 500, 0);
    // Two fingers an inch either side of (3, 3) at an angle of phi degrees.
    const auto pair = [](double phi, bool down) {
        const double c = std::cos(phi / kDegreesPerRadian);
        const double s = std::sin(phi / kDegreesPerRadian);
        return std::vector<Contact>{{1, down, 3.0 + c, 3.0 + s}, {2, down, 3.0 - c, 3.0 - s}};
    };
    const struct {
        const char* what;
        double from;
        double turn;  // degrees a frame
        double seen;  // the turn in the map's angles (the vector from finger 1 to finger 2)
    } cases[] = {
        {"turning one way", 0.0, 3.0, -3.0},
        // From 271 to 268 degrees the map's angle passes from 359 to 2: a turn of 3, not of -357.
        {"the other way across the zero angle", 280.0, -3.0, 3.0},
    };
    int64_t t = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> steps;
        // Held still past the look-back, then 3 degrees a frame: the second turn passes 5 degrees.
        for (int64_t ms = 0; ms <= 160; ms += 16) {
            steps.push_back({t + ms, pair(c.from, true), {}});
        }
        steps.push_back({t + 176, pair(c.from + c.turn, true), {}});
        steps.push_back({t + 192, pair(c.from + 2 * c.turn, true), {}});
        steps.push_back({t + 208, pair(c.from + 3 * c.turn, true),
                         {{Global(GESTURE_EVENT_ROTATE_START),
                           {{"relativeangle", 0}, {"absoluteangle", 0}, {"rawpivotX", PxX(3.0), 1.0}}}}});
        steps.push_back({t + 224, pair(c.from + 4 * c.turn, true),
                         {{Global(GESTURE_EVENT_ROTATING),
                           {{"relativeangle", c.seen, 0.5}, {"absoluteangle", c.seen, 0.5}}}}});
        steps.push_back({t + 240, pair(c.from + 5 * c.turn, true),
                         {{Global(GESTURE_EVENT_ROTATING),
                           {{"relativeangle", c.seen, 0.5}, {"absoluteangle", 2 * c.seen, 0.5}}}}});
        steps.push_back({t + 256, {{1, false, 0, 0}}, {{Global(GESTURE_EVENT_ROTATE_END), {{"touch1", 1}}}}});
        steps.push_back({t + 272, {{2, false, 0, 0}}, {}});
        steps.push_back({t + 288, {}, {}});
        RunScript(steps);
        t += 1000;
    }
}

TEST_F(GestureRecognitionTest, FingersJitteringAcrossTheZeroAngleDoNotRotate)
{
    Handle({Global(GESTURE_EVENT_ROTATE_START)});
    MakeInstance(500, 500, 0);
    // Finger 2 straight below finger 1, swaying a pixel either side: the angle crosses 0 / 2 pi.
    std::vector<Step> steps;
    for (int64_t frame = 0; frame < 30; ++frame) {
        const double sway = (frame % 2 == 0 ? 1.0 : -1.0) / m_dpiX;
        steps.push_back({frame * 16, {{1, true, 3.0, 2.0}, {2, true, 3.0 + sway, 4.0}}, {}});
    }
    RunScript(steps);
}

TEST_F(GestureRecognitionTest, InstanceEventsGoToTheInstancesUnderTheGesture)
{
    // Instance events only: a drag's list is the one collected at its start.
    Handle({GESTURE_EVENT_TAP, GESTURE_EVENT_DRAG_START, GESTURE_EVENT_DRAGGING, GESTURE_EVENT_DRAG_END});
    CInstance* atStart = MakeInstance(static_cast<float>(PxX(1.0)), static_cast<float>(PxY(1.0)), 0);
    CInstance* atEnd = MakeInstance(static_cast<float>(PxX(3.0)), static_cast<float>(PxY(1.0)), 0);
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, std::vector<Contact>>> frames;
        std::vector<std::pair<int32_t, CInstance*>> ran;
    };
    const Case cases[] = {
        {"a drag from one instance to the other",
         {{0, {{1, true, 1.0, 1.0}}}, {16, {{1, true, 2.0, 1.0}}}, {32, {{1, true, 3.0, 1.0}}}, {48, {{1, false, 3.0, 1.0}}}},
         {{GESTURE_EVENT_DRAG_START, atStart}, {GESTURE_EVENT_DRAGGING, atStart}, {GESTURE_EVENT_DRAG_END, atStart}}},
        {"a tap on the second", {{100, {{1, true, 3.0, 1.0}}}, {116, {{1, false, 3.0, 1.0}}}}, {{GESTURE_EVENT_TAP, atEnd}}},
        {"a tap beside both", {{400, {{1, true, 2.0, 3.0}}}, {416, {{1, false, 2.0, 3.0}}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, CInstance*>> ran;
        for (const auto& [ms, contacts] : c.frames) {
            for (const Seen& seen : Frame(ms, contacts)) {
                ran.emplace_back(seen.subtype, seen.self);
            }
        }
        EXPECT_EQ(ran, c.ran);
    }
}

TEST_F(GestureRecognitionTest, InstancesAreTestedInTheSpaceOfTheirLayer)
{
    Handle({GESTURE_EVENT_TAP});
    ViewRoomFrom(200, 200);
    CInstance* inRoom = MakeInstance(300, 300, 0);
    CInstance* atWindowPoint = MakeInstance(100, 100, 0);
    CInstance* onGUI = MakeInstance(100, 100, 0);
    onGUI->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER_KIND4;
    CInstance* onView = MakeInstance(100, 100, 0);
    onView->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    // Touch and mouse at window (100, 100): room (300, 300) through the camera.
    IO_SetWindowMousePosition(100, 100);
    g_now = 0;
    IO_SetDevicePointer(1, 100, 100, true);
    IO_Update();
    IO_MouseEventPass();
    g_now = 16000;
    IO_SetDevicePointer(1, 100, 100, false);
    IO_Update();
    g_seen.clear();
    IO_MouseEventPass();
    std::vector<CInstance*> ran;
    for (const Seen& seen : g_seen) {
        ran.push_back(seen.self);
        EXPECT_NEAR(seen.data.at("posX"), 300.0, 1e-3);
        EXPECT_NEAR(seen.data.at("rawposX"), 100.0, 1e-3);
        EXPECT_NEAR(seen.data.at("viewstartposY"), 300.0, 1e-3);
    }
    EXPECT_EQ(ran, (std::vector<CInstance*>{inRoom, onGUI, onView}));
    EXPECT_NE(atWindowPoint, nullptr);
    g_CameraManager.Clear();
}

TEST_F(GestureRecognitionTest, WithoutGestureObjectsNoRecordsOrGesturesAreMade)
{
    Handle({});
    MakeInstance(500, 500, 0);
    Frame(0, {{1, true, 1.0, 1.0}, {2, true, 2.0, 1.0}});
    Frame(16, {{1, true, 1.5, 1.0}});
    EXPECT_EQ(Gesture_GetTouchCount(), 0);
    EXPECT_EQ(Gesture_GetGestureCount(), 0);
    EXPECT_EQ(Gesture_GetQueuedCount(), 0);
}

TEST_F(GestureRecognitionTest, EventDataNamesTheMapOnlyDuringTheEventAndAReusedIndexSurvivesTheQueue)
{
    int32_t shown = -1;
    int32_t replacement = -1;
    const int32_t replace = AddAction([&](CInstance*, CInstance*) {
        shown = *Run_EventDataSlot();
        // The handler destroys the event's map; the next map made takes its index.
        DS_DestroyMapIndex(shown, false);
        replacement = CreateDsMap(1, "kept", 1.0, nullptr);
    });
    Handle({Global(GESTURE_EVENT_TAP)}, replace);
    MakeInstance(500, 500, 0);
    Frame(0, {{1, true, 1.0, 1.0}});
    Frame(16, {{1, false, 1.0, 1.0}});
    ASSERT_GE(shown, 0);
    EXPECT_EQ(*Run_EventDataSlot(), -1);
    ASSERT_EQ(replacement, shown);
    // The next update clears the queue: the map the queue made is gone, the handler's map stays.
    Frame(32, {});
    const CDS_Map* kept = DS_GetMap(replacement);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->FindText("kept"), nullptr);
    DS_DestroyMapIndex(replacement, false);
}

TEST_F(GestureRecognitionTest, AnErrorLeavingAHandlerStillPutsEventDataBack)
{
    // The handler leaves by an exception the dispatch does not catch, as a script error does on the
    // main thread under a throwing error handler.
    const int32_t fail = AddAction([](CInstance*, CInstance*) { throw ScriptErrorThrown{"out of the handler"}; });
    Handle({Global(GESTURE_EVENT_TAP)}, fail);
    MakeInstance(500, 500, 0);
    Frame(0, {{1, true, 1.0, 1.0}});
    EXPECT_THROW(Frame(16, {{1, false, 1.0, 1.0}}), ScriptErrorThrown);
    EXPECT_EQ(*Run_EventDataSlot(), -1);
    ASSERT_EQ(Gesture_GetQueuedCount(), 1);
    const int32_t map = Gesture_GetQueuedMap(0);
    EXPECT_NE(DS_GetMap(map), nullptr);
    Frame(32, {});
    EXPECT_EQ(DS_GetMap(map), nullptr);
}

TEST_F(GestureRecognitionTest, QueuedMapsAreFreedByTheNextUpdateAndAtClearAll)
{
    Handle({Global(GESTURE_EVENT_TAP)});
    MakeInstance(500, 500, 0);
    Frame(0, {{1, true, 1.0, 1.0}});
    Frame(16, {{1, false, 1.0, 1.0}});
    ASSERT_EQ(Gesture_GetQueuedCount(), 1);
    const int32_t first = Gesture_GetQueuedMap(0);
    EXPECT_NE(DS_GetMap(first), nullptr);
    // A touch after the double-tap time: a new tap.
    Frame(300, {{1, true, 1.0, 1.0}});
    EXPECT_EQ(Gesture_GetQueuedCount(), 0);
    EXPECT_EQ(DS_GetMap(first), nullptr);
    Frame(316, {{1, false, 1.0, 1.0}});
    ASSERT_EQ(Gesture_GetQueuedCount(), 1);
    const int32_t second = Gesture_GetQueuedMap(0);
    Gesture_ClearAll();
    EXPECT_EQ(DS_GetMap(second), nullptr);
    EXPECT_EQ(Gesture_GetGestureCount(), 0);
    EXPECT_EQ(Gesture_GetTouchCount(), 0);
}

}  // namespace
