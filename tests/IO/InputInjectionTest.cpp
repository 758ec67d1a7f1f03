// Input through the real window: keys and clicks injected by the system or posted to the window, then frames of the input update and the event passes.
#include "Files/Builtins/InteractionFamily.h"
#include "Files/Code/Script.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/Builtins/InputBuiltins.h"
#include "Files/IO/GestureEvents.h"
#include "Files/IO/Gestures.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputPasses.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Run/RunInstances.h"
#include "Files/Support/Support_Time.h"
#include "Harness/DispatchTestSupport.h"
#include "Win32/MainWindow.h"
#include "Win32/Win32Messages.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

// Handle passes this index to Object_AddInternal once the test's own object, added at index 0, is
// in place.
constexpr int32_t kInternalObject = 4;
// The coordinates the tests use, up to x 410 and y 400, have to stay inside this client area, or
// clicks would miss the window.
constexpr int kClientWidth = 640;
constexpr int kClientHeight = 480;
// Injected input reaches the queue through the system: wait for it at most this long.
constexpr DWORD kDeliveryLimitMs = 3000;
// The repeat bit of a key message's lParam (the key was already down).
constexpr LPARAM kKeyRepeatBit = LPARAM(1) << 30;

using Ran = std::tuple<int32_t, int32_t, CInstance*>;

// The gesture test's clock: each frame sets it.
int64_t g_gestureNow = 0;
// Times are in microseconds: the gesture test multiplies each step's milliseconds by 1000, so 16
// ms is read here as 16000.
int64_t GestureNow()
{
    return g_gestureNow;
}
// Does nothing, so code that sleeps through the hook neither waits in real time nor moves the
// test's clock.
void GestureSleep(int64_t, bool) {}
const TimeTestHook kGestureClock = {&GestureNow, &GestureSleep};

// Pumps the window's messages until the condition holds (or the delivery limit passes).
template <class Condition>
bool PumpUntil(Condition condition)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Pumping comes before the check, so a message already in the queue counts at once, and
        // the condition is tested at least once however late it is.
        Win32_ProcessMessages();
        if (condition()) {
            return true;
        }
        // The unsigned difference stays right when the tick counter wraps: a start of 0xFFFFFFF0
        // and a current count of 0x10 give 32 ms.
        if (GetTickCount() - start > kDeliveryLimitMs) {
            return false;
        }
        Sleep(1);
    }
}

// Absolute mouse input takes positions from 0 to 65535 across the primary screen, so pixels are
// scaled with the last pixel at 65535. On a screen 1920 wide, x 200 becomes 200 * 65535 / 1919,
// which MulDiv rounds to 6830.
void SendMouse(DWORD flags, int screenX, int screenY)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screenX, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(screenY, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    // Without MOUSEEVENTF_ABSOLUTE the system would take dx and dy as distances from the current
    // pointer position.
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

// All tests share one real window, made once for the suite, while the input state, the object and
// its handlers are built anew for each test. Input goes from the system or the posted queue into
// the window state when messages are pumped, into the frame state at IO_Update, and from there to
// the events when a pass runs.
class InputInjectionTest : public DispatchTest {
protected:
    // The shared block and the window state are reset before the window exists, so what its
    // creation writes is kept. The last pump handles the messages raised by creating it and
    // bringing it to the front.
    static void SetUpTestSuite()
    {
        SharedRunnerBlock_ResetForTest();
        WindowState_Reset();
        Win32_CreateMainWindow(kClientWidth, kClientHeight, false);
        SetForegroundWindow(Win32_GetMainWindow());
        Win32_ProcessMessages();
    }

    static void TearDownTestSuite()
    {
        Win32_DestroyMainWindow();
        // Comes after the window is destroyed, so a quit raised by that cannot carry over into
        // suites that run later in the same process.
        Win32_ClearQuit();
    }

    void SetUp() override
    {
        DispatchTest::SetUp();
        m_window = Win32_GetMainWindow();
        ASSERT_NE(m_window, nullptr);
        // On top and in front, so injected input is ours.
        SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(m_window);
        Run_SetCurrentRoom(m_room);
        int32_t id = -1;
        // Registration may have been done by an earlier test in this process, so one name is
        // looked up first and the family is registered only when it is not found.
        if (!Function_Find("keyboard_key_press", &id)) {
            Function_Interaction_Register();
        }
        // The reset comes before IO_Init so that each test starts with no keys, buttons or
        // injected marks from the one before.
        IO_ResetForTest();
        IO_Init();
        IO_ResetInputBuiltinsForTest();
        Window_ResetViewPortsForTest();
        // Raising the window can queue messages of its own. They are pumped and used up by one
        // update here, so they do not show up in the test's first frame.
        Win32_ProcessMessages();
        IO_Update();
        // The sprite gives the instances an area the mouse can be over. Events do not run for the
        // object until Handle has added the handlers.
        m_object = AddObject(0, "obj_input", OBJECT_FLAGS_INITIAL, AddSquareSprite());
    }

    // IO_End releases injected keys that are still down, and the pump lets those releases reach
    // the window before the state is reset. The object lists are freed before the base class takes
    // down what it set up.
    void TearDown() override
    {
        IO_End();
        Win32_ProcessMessages();
        ObjectLists_Free();
        IO_ResetForTest();
        DispatchTest::TearDown();
    }

    // Call this once, before making instances. Handlers are added first because linking and the
    // object lists work from the finished set of handlers.
    void Handle(const std::vector<std::pair<int32_t, int32_t>>& events)
    {
        for (const auto& [type, subtype] : events) {
            AddHandler(m_object, type, subtype);
        }
        Object_LinkAll();
        Object_AddInternal(kInternalObject);
        ObjectLists_Init();
    }

    // Runs one frame and returns what ran, in order. The update must come before the pass, which
    // works on the state that update produced. The notes are cleared in between, so events from
    // earlier frames are not counted.
    std::vector<Ran> Frame(void (*pass)())
    {
        IO_Update();
        g_eventNotes.clear();
        pass();
        std::vector<Ran> ran;
        for (const EventNote& note : g_eventNotes) {
            ran.emplace_back(note.event.type, note.event.subtype, note.self);
        }
        return ran;
    }

    // Calls a builtin by its script name through the function table, with every argument passed as
    // a real and no self or other instance. The result is read as a real, so the return value
    // means something only for functions that give a number; the tests ignore it for the others.
    static double Call(const char* name, std::vector<double> numbers)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        std::vector<RValue> args;
        for (double d : numbers) {
            args.push_back(RValue_MakeReal(d));
        }
        RValue result = RValue_MakeUndefined();
        Function_GetRecord(id)->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result.real;
    }

    HWND m_window = nullptr;
    CObject* m_object = nullptr;
};

// Follows one key through three stages: the injected mark set by the call itself, the window state
// set once the message is pumped, and the events of the next frame.
TEST_F(InputInjectionTest, InjectedKeysReachTheKeyEventsAndTheDirectTest)
{
    Handle({{EVENT_KEYBOARD, 'A'}, {EVENT_KEY_PRESS, 'A'}, {EVENT_KEY_RELEASE, 'A'}});
    CInstance* self = MakeInstance(0, 0, 0);

    Call("keyboard_key_press", {'A'});
    EXPECT_TRUE(IO_IsKeyInjected('A'));
    ASSERT_TRUE(PumpUntil([] { return IO_WindowKeyDown('A'); }));
    EXPECT_EQ(Call("keyboard_check_direct", {'A'}), 1.0);
    // Key 1 asks for any key, so it is also true while A is held.
    EXPECT_EQ(Call("keyboard_check_direct", {1}), 1.0);
    EXPECT_EQ(Frame(&IO_KeyboardEventPass), (std::vector<Ran>{{EVENT_KEYBOARD, 'A', self}, {EVENT_KEY_PRESS, 'A', self}}));
    // A second frame with the key still down repeats the keyboard event but not the press.
    EXPECT_EQ(Frame(&IO_KeyboardEventPass), (std::vector<Ran>{{EVENT_KEYBOARD, 'A', self}}));

    Call("keyboard_key_release", {'A'});
    EXPECT_FALSE(IO_IsKeyInjected('A'));
    ASSERT_TRUE(PumpUntil([] { return !IO_WindowKeyDown('A'); }));
    EXPECT_EQ(Call("keyboard_check_direct", {'A'}), 0.0);
    // The frame of the release no longer counts the key as held, so the keyboard event is absent
    // and only the release runs.
    EXPECT_EQ(Frame(&IO_KeyboardEventPass), (std::vector<Ran>{{EVENT_KEY_RELEASE, 'A', self}}));
}

// Left shift follows the system while shift is held, and its release reaches the game in the frame
// after the key goes up (the system is asked only while a shift or a side is down). Wine's injected
// right shift reads as the left side, so only the left side is injected here.
TEST_F(InputInjectionTest, ShiftSideFollowsTheSystemUntilReleased)
{
    Call("keyboard_key_press", {VK_LSHIFT});
    // The window's key messages name the general shift key, not its side, so the wait is on
    // VK_SHIFT. The side shows up only after the update.
    ASSERT_TRUE(PumpUntil([] { return IO_WindowKeyDown(VK_SHIFT); }));
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(VK_LSHIFT));
    EXPECT_TRUE(IO_KeyPressed(VK_LSHIFT));
    EXPECT_FALSE(IO_KeyDown(VK_RSHIFT));
    // A second update with no new input keeps the key down but ends the press, which lasts one
    // frame.
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(VK_LSHIFT));
    EXPECT_FALSE(IO_KeyPressed(VK_LSHIFT));

    Call("keyboard_key_release", {VK_LSHIFT});
    ASSERT_TRUE(PumpUntil([] { return !IO_WindowKeyDown(VK_SHIFT); }));
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(VK_LSHIFT));
    EXPECT_TRUE(IO_KeyReleased(VK_LSHIFT));
    // The release also lasts one update, and the right side must not report one, as it was never
    // down.
    IO_Update();
    EXPECT_FALSE(IO_KeyReleased(VK_LSHIFT));
    EXPECT_FALSE(IO_KeyReleased(VK_RSHIFT));
}

// A key injected into the system stays down there until something releases it, so IO_End has to
// send the release for keys the game left pressed.
TEST_F(InputInjectionTest, TheEndOfInputReleasesKeysLeftDown)
{
    Call("keyboard_key_press", {'B'});
    ASSERT_TRUE(PumpUntil([] { return IO_WindowKeyDown('B'); }));
    IO_End();
    EXPECT_FALSE(IO_IsKeyInjected('B'));
    ASSERT_TRUE(PumpUntil([] { return !IO_WindowKeyDown('B'); }));
    // Asks the system itself, not the program's own record. The high bit of the result is set
    // while the key is down.
    EXPECT_EQ(GetAsyncKeyState('B') & 0x8000, 0);
}

TEST_F(InputInjectionTest, NumLockTogglesThroughTheSystem)
{
    // The toggle belongs to the whole system, so its first state is kept and put back at the end.
    // If it starts at 0, the test asks for 1, asks for 1 again, then returns it to 0.
    const double before = Call("keyboard_get_numlock", {});
    Call("keyboard_set_numlock", {before == 0.0 ? 1.0 : 0.0});
    ASSERT_TRUE(PumpUntil([&] { return Call("keyboard_get_numlock", {}) != before; }));
    // Asking for the state it already has sends nothing.
    Call("keyboard_set_numlock", {before == 0.0 ? 1.0 : 0.0});
    // Pumps so that a second toggle, had one been sent, would get the chance to undo the first
    // before the check.
    Win32_ProcessMessages();
    EXPECT_NE(Call("keyboard_get_numlock", {}), before);
    Call("keyboard_set_numlock", {before});
    EXPECT_TRUE(PumpUntil([&] { return Call("keyboard_get_numlock", {}) == before; }));
}

TEST_F(InputInjectionTest, InjectedClicksReachTheInstanceUnderTheMouse)
{
    Handle({{EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED}, {EVENT_MOUSE, IO_MOUSE_EVENT_RELEASED},
            {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED}});
    CInstance* under = MakeInstance(200, 150, 0);
    CInstance* away = MakeInstance(400, 300, 0);
    POINT screen = {200, 150};
    // Injected input uses screen pixels while instances are placed in client pixels, so the point
    // is converted first.
    ClientToScreen(m_window, &screen);
    // The system gives a click to whatever window lies at the point. Stopping here keeps the test
    // from clicking on another window that covers ours.
    ASSERT_EQ(WindowFromPoint(screen), m_window);
    // The move is an event of its own because the button events below carry no move flag and so
    // leave the pointer where it is.
    SendMouse(MOUSEEVENTF_MOVE, screen.x, screen.y);
    SendMouse(MOUSEEVENTF_LEFTDOWN, screen.x, screen.y);
    ASSERT_TRUE(PumpUntil([] { return IO_WindowMouseDown(1); }));
    EXPECT_EQ(Call("mouse_check_button", {1}), 0.0);  // not before the frame's update
    // The plain press goes only to the instance under the mouse; the global press goes to both, in
    // the order they were made.
    EXPECT_EQ(Frame(&IO_MouseEventPass),
              (std::vector<Ran>{{EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED, under},
                                {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, under},
                                {EVENT_MOUSE, IO_MOUSE_EVENT_GLOBAL_PRESSED, away}}));
    EXPECT_EQ(Call("mouse_check_button", {1}), 1.0);
    // Button -1 stands for any button.
    EXPECT_EQ(Call("mouse_check_button_pressed", {-1}), 1.0);
    // The raw position is in client pixels, so the 200, 150 given before the conversion to the
    // screen comes back.
    EXPECT_EQ(IO_GetRawMouseX(0), 200);
    EXPECT_EQ(IO_GetRawMouseY(0), 150);
    SendMouse(MOUSEEVENTF_LEFTUP, screen.x, screen.y);
    ASSERT_TRUE(PumpUntil([] { return !IO_WindowMouseDown(1); }));
    EXPECT_EQ(Frame(&IO_MouseEventPass), (std::vector<Ran>{{EVENT_MOUSE, IO_MOUSE_EVENT_RELEASED, under}}));
    EXPECT_EQ(Call("mouse_check_button_released", {1}), 1.0);
}

// Posted messages reach only this window and leave the system's own key state alone, so the test
// controls exactly what arrives between two frames.
TEST_F(InputInjectionTest, PostedMessagesBetweenFramesAgainstTheEvents)
{
    Handle({{EVENT_KEY_PRESS, VK_SPACE}, {EVENT_KEY_RELEASE, VK_SPACE}, {EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED + 1},
            {EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_DOWN}});
    CInstance* self = MakeInstance(100, 100, 0);
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Step {
        const char* what;
        std::vector<Message> posted;
        void (*pass)();
        std::vector<Ran> ran;
    };
    // The steps share state and must stay in order: the repeat needs the space key already down. A
    // right click posted whole between two frames still gives its press. For the wheel, -120 in
    // the high word is 0xFF88, which makes wParam 0xFF880000.
    const Step steps[] = {
        {"space down", {{WM_KEYDOWN, VK_SPACE, 1}}, &IO_KeyboardEventPass, {{EVENT_KEY_PRESS, VK_SPACE, self}}},
        {"auto-repeat presses nothing", {{WM_KEYDOWN, VK_SPACE, 1 | kKeyRepeatBit}}, &IO_KeyboardEventPass, {}},
        {"space up", {{WM_KEYUP, VK_SPACE, 1 | kKeyRepeatBit | (LPARAM(1) << 31)}}, &IO_KeyboardEventPass,
         {{EVENT_KEY_RELEASE, VK_SPACE, self}}},
        {"right click on the instance",
         {{WM_MOUSEMOVE, 0, MAKELPARAM(100, 100)}, {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100)},
          {WM_RBUTTONUP, 0, MAKELPARAM(100, 100)}},
         &IO_MouseEventPass, {{EVENT_MOUSE, IO_MOUSE_EVENT_PRESSED + 1, self}}},
        {"right click elsewhere",
         {{WM_MOUSEMOVE, 0, MAKELPARAM(300, 300)}, {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 300)},
          {WM_RBUTTONUP, 0, MAKELPARAM(300, 300)}},
         &IO_MouseEventPass, {}},
        {"wheel down", {{WM_MOUSEWHEEL, static_cast<WPARAM>(MAKEWPARAM(0, -WHEEL_DELTA) & 0xFFFFFFFF), 0}},
         &IO_MouseEventPass, {{EVENT_MOUSE, IO_MOUSE_EVENT_WHEEL_DOWN, self}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const Message& m : step.posted) {
            // Posting only queues the message, so the whole step is queued first and then pumped
            // together, and one frame sees all of it.
            PostMessageW(m_window, m.message, m.wParam, m.lParam);
        }
        Win32_ProcessMessages();
        EXPECT_EQ(Frame(step.pass), step.ran);
    }
}

TEST_F(InputInjectionTest, PostedTouchAndMouseMessagesBecomeGestureEvents)
{
    const int32_t global = GESTURE_GLOBAL_SUBTYPE_BASE;
    Handle({{EVENT_GESTURE, GESTURE_EVENT_TAP}, {EVENT_GESTURE, global + GESTURE_EVENT_TAP},
            {EVENT_GESTURE, GESTURE_EVENT_DRAG_START}, {EVENT_GESTURE, global + GESTURE_EVENT_PINCH_START},
            {EVENT_GESTURE, global + GESTURE_EVENT_PINCH_OUT}, {EVENT_GESTURE, global + GESTURE_EVENT_PINCH_END}});
    CInstance* self = MakeInstance(100, 100, 0);
    CInstance* away = MakeInstance(300, 300, 0);
    // The clock is replaced for the whole process, so the earlier hook is kept and put back at the
    // end.
    const TimeTestHook* previousClock = Time_SetTestHook(&kGestureClock);
    // Clears the gesture state after the clock changes, so no time taken from the real clock is
    // compared with the test's small ones.
    Gesture_ClearAll();
    POINT origin = {0, 0};
    ClientToScreen(m_window, &origin);
    struct Message {
        UINT message;
        WPARAM wParam;
        int x, y;  // client pixels; screen pixels are posted for the pointer messages
    };
    // The pointer id is the low word of wParam. It ties the later moves and the lift to the same
    // finger; the flags in the high word stay 0.
    const auto down = [](WPARAM id, int x, int y) { return Message{WM_POINTERDOWN, MAKEWPARAM(id, 0), x, y}; };
    const auto move = [](WPARAM id, int x, int y) { return Message{WM_POINTERUPDATE, MAKEWPARAM(id, 0), x, y}; };
    const auto up = [](WPARAM id, int x, int y) { return Message{WM_POINTERUP, MAKEWPARAM(id, 0), x, y}; };
    struct Step {
        const char* what;
        int64_t ms;
        std::vector<Message> posted;
        std::vector<Ran> ran;
    };
    // The steps form one run on a clock of about 16 ms a frame. The drag begins with the pointer
    // at x 160, outside the instance, and still belongs to it. The two fingers are 100, 140, 180
    // and then 220 pixels apart, always centred on x 300: the pinch starts at 180 and moves
    // outward at 220. Both instances get the global pinch events although neither is under a
    // finger.
    const Step steps[] = {
        {"a touch on the instance", 0, {down(7, 100, 100)}, {}},
        {"lifted: a tap for it and the global tap for both", 16, {up(7, 100, 100)},
         {{EVENT_GESTURE, GESTURE_EVENT_TAP, self}, {EVENT_GESTURE, global, self}, {EVENT_GESTURE, global, away}}},
        {"the mouse pressed on the instance after the double-tap time", 500,
         {{WM_MOUSEMOVE, 0, 100, 100}, {WM_LBUTTONDOWN, MK_LBUTTON, 100, 100}}, {}},
        {"dragged away: the drag starts on the instance it started on", 516, {{WM_MOUSEMOVE, MK_LBUTTON, 160, 100}},
         {{EVENT_GESTURE, GESTURE_EVENT_DRAG_START, self}}},
        {"released", 532, {{WM_LBUTTONUP, 0, 160, 100}}, {}},
        {"two touches below the instances", 548, {down(8, 250, 400), down(9, 350, 400)}, {}},
        {"moving apart along their line", 564, {move(8, 230, 400), move(9, 370, 400)}, {}},
        {"the pinch starts", 580, {move(8, 210, 400), move(9, 390, 400)},
         {{EVENT_GESTURE, global + GESTURE_EVENT_PINCH_START, self}, {EVENT_GESTURE, global + GESTURE_EVENT_PINCH_START, away}}},
        {"wider", 596, {move(8, 190, 400), move(9, 410, 400)},
         {{EVENT_GESTURE, global + GESTURE_EVENT_PINCH_OUT, self}, {EVENT_GESTURE, global + GESTURE_EVENT_PINCH_OUT, away}}},
        {"one finger lifted ends the pinch", 612, {up(9, 410, 400)},
         {{EVENT_GESTURE, global + GESTURE_EVENT_PINCH_END, self}, {EVENT_GESTURE, global + GESTURE_EVENT_PINCH_END, away}}},
        {"the other lifted", 628, {up(8, 190, 400)}, {}},
        // Touch records go a frame after their finger lifts.
        {"a frame later", 644, {}, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const Message& m : step.posted) {
            const bool pointer = m.message == WM_POINTERDOWN || m.message == WM_POINTERUPDATE || m.message == WM_POINTERUP;
            // Pointer messages carry screen positions and mouse messages carry client ones. With
            // the client area at 8, 31 on the screen, a touch at 100, 100 is posted as 108, 131.
            const LPARAM at = pointer ? MAKELPARAM(origin.x + m.x, origin.y + m.y) : MAKELPARAM(m.x, m.y);
            PostMessageW(m_window, m.message, m.wParam, at);
        }
        Win32_ProcessMessages();
        // Set after the pump and before the frame, so the update and the pass both see this step's
        // time.
        g_gestureNow = step.ms * 1000;
        EXPECT_EQ(Frame(&IO_MouseEventPass), step.ran);
    }
    EXPECT_EQ(Gesture_GetTouchCount(), 0);
    Gesture_ClearAll();
    Time_SetTestHook(previousClock);
}

}  // namespace
