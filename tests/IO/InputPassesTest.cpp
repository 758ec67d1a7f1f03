// The keyboard and mouse event passes: input between frames against the events that ran, by instance.
#include "Files/IO/InputPasses.h"

#include "Files/Graphics/ApplicationSurface.h"
#include "Files/Graphics/CCameraManager.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunInstances.h"
#include "Harness/DispatchTestSupport.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// Index of the internal object: after every definition the tests make.
constexpr int32_t kInternalObject = 4;
constexpr int kKeyA = 'A';
constexpr int kKeyLow = 3;  // below 8: no key events of its own

// One event that ran: type, subtype and the instance it ran for.
using Ran = std::tuple<int32_t, int32_t, CInstance*>;

// Needs no window: the tests call the input handlers directly, then run an update and a pass, so
// each frame's input is exact.
class InputPassesTest : public DispatchTest {
protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        Run_SetCurrentRoom(m_room);
        IO_ResetForTest();
        IO_Init();
        Window_ResetViewPortsForTest();
        SharedRunnerBlock_ResetForTest();
        // With the client area as large as the room, a window pixel and a room position are the
        // same number, which lets the tests use one set of coordinates for the mouse and the
        // instances.
        SharedRunnerBlock_Get()->clientWidth = m_room->width;
        SharedRunnerBlock_Get()->clientHeight = m_room->height;
        m_object = AddObject(0, "obj_input", OBJECT_FLAGS_INITIAL, AddSquareSprite());
    }

    void TearDown() override
    {
        // The lists go first, while the objects they were built from still exist, since the base
        // class takes those down last.
        ObjectLists_Free();
        Window_ResetViewPortsForTest();
        IO_End();
        IO_ResetForTest();
        DispatchTest::TearDown();
    }

    // Must run before a test makes its instances: the lists are built from handlers that are
    // already added and linked.
    void Handle(const std::vector<std::pair<int32_t, int32_t>>& events)
    {
        for (const auto& [type, subtype] : events) {
            AddHandler(m_object, type, subtype);
        }
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
    }

    // One frame: the input update, then the pass; what ran, in order.
    std::vector<Ran> Frame(void (*pass)())
    {
        // Input handed in since the last frame becomes this frame's state here, so a pass run
        // without it would still see the old frame.
        IO_Update();
        g_eventNotes.clear();
        pass();
        std::vector<Ran> ran;
        for (const EventNote& note : g_eventNotes) {
            ran.emplace_back(note.event.type, note.event.subtype, note.self);
        }
        return ran;
    }

    // Made anew at index 0 in each SetUp; all instances in these tests are of this object.
    CObject* m_object = nullptr;
};

TEST_F(InputPassesTest, KeyboardPassRaisesKeyThenNoKeyOrAnyKeyEvents)
{
    // Subtype 0 means no key and 1 means any key. The low key gets a handler too, so its silence
    // in the last step comes from the pass and not from a missing handler.
    Handle({{EVENT_KEYBOARD, 0}, {EVENT_KEYBOARD, 1}, {EVENT_KEYBOARD, kKeyA}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_PRESS, 1},
            {EVENT_KEY_PRESS, kKeyA}, {EVENT_KEY_RELEASE, 0}, {EVENT_KEY_RELEASE, 1}, {EVENT_KEY_RELEASE, kKeyA},
            {EVENT_KEYBOARD, kKeyLow}});
    CInstance* a = MakeInstance(0, 0, 0);
    CInstance* b = MakeInstance(50, 0, 0);
    struct Step {
        const char* what;
        void (*input)();
        std::vector<std::pair<int32_t, int32_t>> events;  // each for a, then b
    };
    // Each step starts from the state the one before left. Events for single keys come first, then
    // one event each for held, pressed and released, which choose between no key and any key on
    // their own. In the release frame nothing is held or pressed, so those two give 0 while the
    // release gives 1. A key tapped between frames still counts as held for that one frame.
    const Step steps[] = {
        {"nothing held", [] {}, {{EVENT_KEYBOARD, 0}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_RELEASE, 0}}},
        {"tapped between frames",
         [] {
             IO_OnKeyDown(kKeyA, 0, false);
             IO_OnKeyUp(kKeyA, 0);
         },
         {{EVENT_KEYBOARD, kKeyA}, {EVENT_KEY_PRESS, kKeyA}, {EVENT_KEY_RELEASE, kKeyA}, {EVENT_KEYBOARD, 1},
          {EVENT_KEY_PRESS, 1}, {EVENT_KEY_RELEASE, 1}}},
        {"pressed", [] { IO_OnKeyDown(kKeyA, 0, false); },
         {{EVENT_KEYBOARD, kKeyA}, {EVENT_KEY_PRESS, kKeyA}, {EVENT_KEYBOARD, 1}, {EVENT_KEY_PRESS, 1},
          {EVENT_KEY_RELEASE, 0}}},
        {"held: an auto-repeat presses nothing again", [] { IO_OnKeyDown(kKeyA, 0, true); },
         {{EVENT_KEYBOARD, kKeyA}, {EVENT_KEYBOARD, 1}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_RELEASE, 0}}},
        {"released", [] { IO_OnKeyUp(kKeyA, 0); },
         {{EVENT_KEY_RELEASE, kKeyA}, {EVENT_KEYBOARD, 0}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_RELEASE, 1}}},
        {"a key below 8 raises no key events", [] { IO_OnKeyDown(kKeyLow, 0, false); },
         {{EVENT_KEYBOARD, 0}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_RELEASE, 0}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The input arrives before the frame's update, as it would between two real frames.
        step.input();
        std::vector<Ran> expected;
        // An event runs for all instances before the next event starts, so the pair for keyboard 0
        // becomes keyboard 0 for a, then keyboard 0 for b.
        for (const auto& [type, subtype] : step.events) {
            expected.emplace_back(type, subtype, a);
            expected.emplace_back(type, subtype, b);
        }
        EXPECT_EQ(Frame(&IO_KeyboardEventPass), expected);
    }
}

TEST_F(InputPassesTest, DeactivatedAndDestroyedInstancesAreSkipped)
{
    // The three instances share a position and the same handlers, so only their flags can decide
    // which of them runs.
    Handle({{EVENT_KEYBOARD, 0}, {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED}});
    CInstance* live = MakeInstance(0, 0, 0);
    CInstance* off = MakeInstance(0, 0, 0);
    CInstance* gone = MakeInstance(0, 0, 0);
    off->SetDeactivatedFlag(true);
    gone->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_EQ(Frame(&IO_KeyboardEventPass), (std::vector<Ran>{{EVENT_KEYBOARD, 0, live}}));
    // Uses a global press, which does not depend on the position, so a skipped instance cannot be
    // explained by the mouse being elsewhere.
    IO_OnMouseButtonDown(1, 0, 0);
    EXPECT_EQ(Frame(&IO_MouseEventPass), (std::vector<Ran>{{EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, live}}));
    // The mark was set by hand without the instance being destroyed, so it is taken back before
    // the teardown.
    gone->instanceFlags &= ~INSTANCE_FLAG_DESTROYED;
}

TEST_F(InputPassesTest, MousePassOverAFrameSequence)
{
    // Only the left button has held, release and global handlers, and the right has just its
    // press. The right button's other events therefore leave no trace in the steps below.
    Handle({{EVENT_MOUSE, IO_MOUSE_EVENT_BUTTON},
            {EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON},
            {EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED},
            {EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED + 1},
            {EVENT_MOUSE, IO_MOUSE_EVENT_RELEASED},
            {EVENT_MOUSE, IO_MOUSE_EVENT_ENTER},
            {EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE},
            {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON},
            {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED},
            {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_RELEASED},
            {EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_UP},
            {EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_DOWN}});
    // Square sprites 32 x 32 about their origin: near covers 84..115, far 284..315.
    CInstance* near = MakeInstance(100, 100, 0);
    CInstance* far = MakeInstance(300, 300, 0);
    struct Step {
        const char* what;
        int mouseX, mouseY;
        void (*input)();
        std::vector<Ran> ran;
    };
    // The steps build on each other. A click inside one frame gives press, held and release in
    // that order, so a fast click is not lost. The event for no button runs only for an instance
    // under the mouse and only while no button is down: holding the right button silences it over
    // the far one, and so does an empty spot in the last two steps. Wheel events reach both
    // instances wherever the mouse is.
    const Step steps[] = {
        {"created under the mouse: enter", 100, 100, [] {},
         {{EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON, near}, {EVENT_MOUSE, IO_MOUSE_EVENT_ENTER, near}}},
        {"left pressed", 101, 101, [] { IO_OnMouseButtonDown(1, 101, 101); },
         {{EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, far},
          {EVENT_MOUSE, IO_MOUSE_EVENT_BUTTON, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON, far}}},
        {"left released", 101, 101, [] { IO_OnMouseButtonUp(1, 101, 101); },
         {{EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_RELEASED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_RELEASED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_RELEASED, far}}},
        {"a click inside one frame", 101, 101,
         [] {
             IO_OnMouseButtonDown(1, 101, 101);
             IO_OnMouseButtonUp(1, 101, 101);
         },
         {{EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, far},
          {EVENT_MOUSE, IO_MOUSE_EVENT_BUTTON, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_BUTTON, far},
          {EVENT_MOUSE, IO_MOUSE_EVENT_RELEASED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_RELEASED, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_RELEASED, far}}},
        {"right pressed over the far one", 300, 300, [] { IO_OnMouseButtonDown(2, 300, 300); },
         {{EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED + 1, far}, {EVENT_MOUSE, IO_MOUSE_EVENT_ENTER, far},
          {EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE, near}}},
        {"moved away, wheel up", 500, 20,
         [] {
             IO_OnMouseButtonUp(2, 500, 20);
             IO_OnMouseWheelUp();
         },
         {{EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE, far},
          {EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_UP, near},
          {EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_UP, far}}},
        {"nothing under the mouse, wheel down", 500, 20, [] { IO_OnMouseWheelDown(); },
         {{EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_DOWN, near}, {EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_DOWN, far}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The position is set first, so the frame tests the instances against this step's point
        // even when the step has no button input.
        IO_SetWindowMousePosition(step.mouseX, step.mouseY);
        step.input();
        EXPECT_EQ(Frame(&IO_MouseEventPass), step.ran);
    }
}

TEST_F(InputPassesTest, EnterAndLeaveFollowTheUnderMouseState)
{
    Handle({{EVENT_MOUSE, IO_MOUSE_EVENT_ENTER}, {EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE}});
    CInstance* away = MakeInstance(300, 300, 0);
    IO_SetWindowMousePosition(100, 100);
    // Created away from the mouse: nothing until the mouse enters.
    EXPECT_EQ(Frame(&IO_MouseEventPass), std::vector<Ran>{});
    // A fresh instance away from the mouse settles at 2 without a leave event, as the mouse was
    // never over it.
    EXPECT_EQ(away->mouseOverState, 2);
    struct Step {
        int mouseX, mouseY;
        uint16_t state;
        std::vector<Ran> ran;
    };
    // The values show two parts: 1 for over and 2 for away, plus 12 in the frame where that
    // changes. Entering gives 1 + 12 = 13 and the next frame 1; leaving gives 2 + 12 = 14 and the
    // next frame 2.
    const Step steps[] = {
        {300, 300, 13, {{EVENT_MOUSE, IO_MOUSE_EVENT_ENTER, away}}},
        {301, 301, 1, {}},
        {10, 10, 14, {{EVENT_MOUSE, IO_MOUSE_EVENT_LEAVE, away}}},
        {11, 10, 2, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mouseX);
        IO_SetWindowMousePosition(step.mouseX, step.mouseY);
        EXPECT_EQ(Frame(&IO_MouseEventPass), step.ran);
        // Checked after the pass, which is what updates the state.
        EXPECT_EQ(away->mouseOverState, step.state);
    }
}

TEST_F(InputPassesTest, TheMousePointFollowsTheViewCameraOrTheGUIByLayer)
{
    Handle({{EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON}});
    // The view starts at 200, 200 in the room, so the window point 100, 100 falls on the room
    // point 300, 300.
    ViewRoomFrom(200, 200);
    CInstance* inRoom = MakeInstance(300, 300, 0);
    CInstance* atWindowPoint = MakeInstance(100, 100, 0);
    CInstance* onGUI = MakeInstance(100, 100, 0);
    // This instance shares its position with the one above and differs only in this flag, which
    // makes the pass test it against the window point and not the room point.
    onGUI->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER_KIND4;
    IO_SetWindowMousePosition(100, 100);
    // The instance at room position 100, 100 without the flag must be missing here, as the view
    // has moved the mouse away from it.
    EXPECT_EQ(Frame(&IO_MouseEventPass), (std::vector<Ran>{{EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON, inRoom},
                                                           {EVENT_MOUSE, IO_MOUSE_EVENT_NO_BUTTON, onGUI}}));
    EXPECT_NE(atWindowPoint, nullptr);
    // The camera manager is global, so the view's camera is removed before it can shift the mouse
    // in later tests.
    g_CameraManager.Clear();
}

}  // namespace
