// The main window: sizing, creation, and the window procedure fed with synthetic messages.
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/PointerTable.h"
#include "Files/IO/WindowInput.h"
#include "Files/IO/Window/WindowState.h"
#include "Win32/MainWindow.h"
#include "Win32/WindowProc.h"
#include "Win32/Win32Messages.h"
#include "Files/Support/MainThread.h"
#include "Harness/ConsoleCapture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds the window procedure and the thread's message queue with made-up messages and reads the
// effects back from the input state, the pointer table, the device counters and the shared block.
// One real main window serves the whole fixture, and SetUp clears the shared state before each
// test. Most tests call the procedure directly; the queue tests post to the thread and drain it
// with Win32_ProcessMessages. The tests at the end cover the sizing arithmetic and a window
// creation that a hook refuses.
constexpr LPARAM KEY_EXTENDED = LPARAM(1) << 24;
constexpr LPARAM KEY_ALT_CONTEXT = LPARAM(1) << 29;

LPARAM ScreenPoint(int x, int y)
{
    // Packs x into the low word and y into the high word, 16 bits each, as pointer messages carry
    // them.
    return MAKELPARAM(x, y);
}

// Takes everything off the thread's queue; true when WM_QUIT was among it.
bool DrainSawQuit()
{
    bool quit = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            // The loop goes on after a quit, so nothing is left in the queue for the next test.
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quit;
}

std::vector<int> KeysDown()
{
    std::vector<int> keys;
    // Scans upwards, so expected lists must be in ascending key order: VK_MENU before VK_LMENU,
    // for example.
    for (int key = 0; key < IO_KEY_COUNT; ++key) {
        if (IO_WindowKeyDown(key)) {
            keys.push_back(key);
        }
    }
    return keys;
}

// A window of the runner's class for the whole suite: Wine takes seconds to destroy a window when no
// window manager runs. Each test starts from cleared input, pointer and settings state.
class WindowProcTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WindowState_Reset();
        // The flags and the caption have to be in place before the window is created, since
        // creation takes its caption from them.
        WindowState_Get()->headerFlags = WINDOW_FLAG_SHOW_CURSOR;
        std::strcpy(WindowState_Get()->caption, "Proc test \xc3\xa9");
        Win32_CreateMainWindow(320, 200, false);
        DrainSawQuit();
    }

    static void TearDownTestSuite()
    {
        Win32_DestroyMainWindow();
        DrainSawQuit();
    }

    void SetUp() override
    {
        m_window = Win32_GetMainWindow();
        ASSERT_NE(m_window, nullptr);
        WindowProc_Reset();
        PointerTable_Clear();
        IO_Init();
        InputDevices_Reset();
        // Starts without focus, so a test that sees it set knows its own message did it.
        SharedRunnerBlock_Get()->focus = 0;
    }

    void TearDown() override
    {
        // A test that stops between button down and button up would otherwise leave the mouse
        // captured for the next one.
        ReleaseCapture();
        DrainSawQuit();
    }

    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        // Calls the procedure straight away, past the queue and the dispatch, so effects can be
        // checked on the next line.
        return Win32_WindowProc(m_window, message, wParam, lParam);
    }

    HWND m_window = nullptr;
};

TEST_F(WindowProcTest, WindowOfTheRunnerClassWithCaptionAndClientSize)
{
    wchar_t className[64] = L"";
    GetClassNameW(m_window, className, 64);
    EXPECT_STREQ(className, MAIN_WINDOW_CLASS);
    wchar_t caption[64] = L"";
    GetWindowTextW(m_window, caption, 64);
    // The caption was stored as UTF-8, where the two bytes C3 A9 are one character; the window
    // must show that one character.
    EXPECT_STREQ(caption, L"Proc test \u00e9");
    RECT client = {};
    GetClientRect(m_window, &client);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    // Masked, because the system may add style bits of its own; only the fixed style's bits have
    // to be present.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & WINDOW_STYLE_FIXED, WINDOW_STYLE_FIXED);
}

// One key message and the exact set of keys it must leave down; an empty set means the message is
// swallowed.
struct KeyCase {
    UINT message;
    WPARAM key;
    LPARAM flags;
    std::vector<int> down;
};

TEST_F(WindowProcTest, AltAndCtrlReachInputAsGenericAndSidedKeys)
{
    // Windows sends the same code for both Alt or both Ctrl keys, and bit 24 of lParam marks the
    // right one. VK_CONTROL with that bit must therefore give VK_CONTROL and VK_RCONTROL, and
    // without it VK_LCONTROL.
    const KeyCase cases[] = {
        {WM_SYSKEYDOWN, VK_MENU, 0, {VK_MENU, VK_LMENU}},
        {WM_SYSKEYDOWN, VK_MENU, KEY_EXTENDED, {VK_MENU, VK_RMENU}},
        {WM_KEYDOWN, VK_CONTROL, 0, {VK_CONTROL, VK_LCONTROL}},
        {WM_KEYDOWN, VK_CONTROL, KEY_EXTENDED, {VK_CONTROL, VK_RCONTROL}},
        {WM_KEYDOWN, 'A', 0, {'A'}},
        {WM_KEYDOWN, 0xE5, 0, {}},
        {WM_KEYDOWN, 0xF2, 0, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        // Clears the keys and their pressed and released marks, so no case passes on what the one
        // before it left.
        IO_Init();
        EXPECT_EQ(Send(c.message, c.key, c.flags), 0);
        EXPECT_EQ(KeysDown(), c.down);
        for (int key : c.down) {
            EXPECT_TRUE(IO_WindowKeyPressed(key));
        }
        // The matching key up releases the same keys.
        Send(c.message == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP, c.key, c.flags);
        EXPECT_TRUE(KeysDown().empty());
        for (int key : c.down) {
            EXPECT_TRUE(IO_WindowKeyReleased(key));
        }
    }
}

TEST_F(WindowProcTest, AltF4ClosesThroughTheDefaultProcedure)
{
    // Bit 29 says Alt is held. The default procedure turns this into a close command, which ends
    // in a quit message; F4 itself must not be recorded as a key.
    Send(WM_SYSKEYDOWN, VK_F4, KEY_ALT_CONTEXT);
    EXPECT_FALSE(IO_WindowKeyDown(VK_F4));
    EXPECT_TRUE(DrainSawQuit());
}

TEST_F(WindowProcTest, CloseAndDestroyPostQuit)
{
    Send(WM_CLOSE, 0, 0);
    EXPECT_TRUE(DrainSawQuit());
    // The same close arriving as a thread message, with no window attached, must also end in a
    // quit.
    Win32_HandleThreadMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(DrainSawQuit());
}

TEST_F(WindowProcTest, TouchContactsTakeFreeSlotsAndFocusLossFreesThem)
{
    POINT origin = {0, 0};
    // Pointer messages hold screen coordinates while slots hold client ones, so the window's
    // origin is added here and must be gone again in the slot: origin + 10 becomes 10.
    ClientToScreen(m_window, &origin);
    // The contact's id is the low word of wParam. Contact 7 takes slot 0, the first free one, and
    // contact 9 takes slot 1.
    Send(WM_POINTERDOWN, MAKEWPARAM(7, 0), ScreenPoint(origin.x + 10, origin.y + 20));
    Send(WM_POINTERDOWN, MAKEWPARAM(9, 0), ScreenPoint(origin.x + 30, origin.y + 40));
    const PointerSlot* slots = PointerTable_Get();
    EXPECT_EQ(slots[0].state, POINTER_STATE_DOWN);
    EXPECT_EQ(slots[0].pointerId, 7);
    EXPECT_EQ(slots[0].x, 10);
    EXPECT_EQ(slots[0].y, 20);
    EXPECT_EQ(slots[1].pointerId, 9);
    EXPECT_TRUE(IO_DeviceDown(0));
    EXPECT_TRUE(IO_DeviceDown(1));

    // The update finds its slot by id, so it moves slot 1 and leaves slot 0 alone.
    Send(WM_POINTERUPDATE, MAKEWPARAM(9, 0), ScreenPoint(origin.x + 31, origin.y + 41));
    EXPECT_EQ(slots[1].state, POINTER_STATE_MOVED);
    EXPECT_EQ(slots[1].x, 31);

    // Lifting the first frees its slot only.
    Send(WM_POINTERUP, MAKEWPARAM(7, 0), ScreenPoint(origin.x + 10, origin.y + 20));
    EXPECT_EQ(slots[0].state, POINTER_STATE_FREE);
    EXPECT_EQ(slots[0].pointerId, POINTER_ID_NONE);
    EXPECT_FALSE(IO_DeviceDown(0));
    EXPECT_EQ(slots[1].state, POINTER_STATE_MOVED);

    // An unknown contact is left to the default procedure.
    Send(WM_POINTERUP, MAKEWPARAM(42, 0), 0);
    EXPECT_EQ(slots[1].pointerId, 9);

    Send(WM_SETFOCUS, 0, 0);
    EXPECT_NE(SharedRunnerBlock_Get()->focus, 0);
    // Once focus is gone the lifting of a finger may never be reported, so contact 9 must be
    // released here without a WM_POINTERUP.
    Send(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(SharedRunnerBlock_Get()->focus, 0);
    EXPECT_EQ(slots[1].state, POINTER_STATE_FREE);
    EXPECT_EQ(slots[1].pointerId, POINTER_ID_NONE);
    EXPECT_FALSE(IO_DeviceDown(1));
}

TEST_F(WindowProcTest, MouseButtonsCaptureAndWheel)
{
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    EXPECT_TRUE(IO_WindowMouseDown(1));
    EXPECT_EQ(GetCapture(), m_window);
    // Left is button 1 and XBUTTON2 is button 5; which X button it was stands in the high word of
    // wParam.
    Send(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(5, 6));
    EXPECT_TRUE(IO_WindowMouseDown(5));
    Send(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), MAKELPARAM(5, 6));
    // The left button is still down, so letting go of the X button must not end the capture; the
    // last release does.
    EXPECT_EQ(GetCapture(), m_window);
    Send(WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_TRUE(IO_WindowMouseReleased(1));
    EXPECT_EQ(GetCapture(), nullptr);

    // Coordinates are signed 16-bit values: with the mouse captured, -3 travels as 65533 and must
    // come back as -3.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-3), 12));
    EXPECT_EQ(IO_WindowMouseX(), -3);
    EXPECT_EQ(IO_WindowMouseY(), 12);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
    EXPECT_TRUE(IO_WindowWheelUp());
    // One wheel notch is 120, so 240 counts as 2.0.
    EXPECT_FLOAT_EQ(IO_WindowWheelDeltaY(), 2.0f);
    // A delta of zero is no movement and must not be taken for a turn downwards.
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 0), 0);
    EXPECT_FALSE(IO_WindowWheelDown());
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_TRUE(IO_WindowWheelDown());
}

TEST_F(WindowProcTest, DeactivationRaisesPauseAndClearsHeldKeys)
{
    Send(WM_KEYDOWN, 'W', 0);
    // A wParam of 0 means inactive and adds one pause; the activation that follows must not add
    // another.
    Send(WM_ACTIVATE, 0, 0);
    EXPECT_EQ(InputDevices_PauseCount(), 1);
    Send(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(InputDevices_PauseCount(), 1);
    // The key up for W would go to another program, so losing the application must release it.
    Send(WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(IO_WindowKeyDown('W'));
    EXPECT_EQ(SharedRunnerBlock_Get()->focus, 0);
    Send(WM_DEVICECHANGE, 7, 0);
    EXPECT_EQ(InputDevices_RescanCount(), 1);
}

TEST_F(WindowProcTest, ThreadMessagesReachTheHandlerAndQuitEndsTheDrain)
{
    Runner_MarkMainThread();
    Win32_ClearQuit();
    PostThreadMessageW(GetCurrentThreadId(), RUNNER_MSG_KEY_DOWN, 'Q', 0);
    PostThreadMessageW(GetCurrentThreadId(), RUNNER_MSG_MOUSE_DOWN, 2, MAKELPARAM(7, 8));
    // Posted as an ordinary message, the quit keeps its place between Q and Z. PostQuitMessage
    // would deliver it only after the rest of the queue.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), RUNNER_MSG_KEY_DOWN, 'Z', 0);
    Win32_ProcessMessages();
    EXPECT_TRUE(IO_WindowKeyDown('Q'));
    EXPECT_TRUE(IO_WindowMouseDown(2));
    EXPECT_TRUE(Win32_QuitReceived());
    // The drain stops at the quit: later messages wait for the next one.
    EXPECT_FALSE(IO_WindowKeyDown('Z'));
    Win32_ClearQuit();
    Win32_ProcessMessages();
    EXPECT_TRUE(IO_WindowKeyDown('Z'));
}

TEST_F(WindowProcTest, QueueCodesBeyondTheIntRangeAreIgnoredNotTruncated)
{
    Runner_MarkMainThread();
    Win32_ClearQuit();
    // Low 32 bits name 'A' and button 1: a truncating conversion would press them.
    const WPARAM wideKey = (static_cast<WPARAM>(1) << 32) | 'A';
    const WPARAM wideButton = (static_cast<WPARAM>(1) << 40) | 1;
    PostThreadMessageW(GetCurrentThreadId(), RUNNER_MSG_KEY_DOWN, wideKey, 0);
    PostThreadMessageW(GetCurrentThreadId(), RUNNER_MSG_MOUSE_DOWN, wideButton, MAKELPARAM(3, 4));
    Win32_ProcessMessages();
    EXPECT_FALSE(IO_WindowKeyDown('A'));
    EXPECT_FALSE(IO_WindowMouseDown(1));
}

struct FitCase {
    int width, height;
    uint32_t flags;
    int expectedWidth, expectedHeight;
};

TEST(MainWindowSize, FitsTheScreenKeepingTheAspectWhenAsked)
{
    constexpr int kScreenWidth = 1920;
    constexpr int kScreenHeight = 1080;
    constexpr int kFrame = 30;
    // The frame takes 30 of the 1080 rows, so the client area may be 1920 by 1050. Keeping the
    // aspect, 4000 by 3000 shrinks by 1050 / 3000 = 0.35 to 1400 by 1050; without the flag each
    // side is cut on its own to 1920 by 1050. 1920 by 1050 fits exactly and stays.
    const FitCase cases[] = {
        {800, 600, 0, 800, 600},
        {4000, 3000, WINDOW_FLAG_KEEP_ASPECT, 1400, 1050},
        {4000, 3000, 0, 1920, 1050},
        {1000, 2000, WINDOW_FLAG_KEEP_ASPECT, 525, 1050},
        {1920, 1050, WINDOW_FLAG_KEEP_ASPECT, 1920, 1050},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        WindowSize size = Win32_FitWindowSize(c.width, c.height, c.flags, kScreenWidth, kScreenHeight, kFrame);
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
    }
    // A borderless window has no frame to leave room for.
    EXPECT_EQ(Win32_FitWindowSize(800, 1080, WINDOW_FLAG_BORDERLESS, kScreenWidth, kScreenHeight, 0).height, 1080);
}

}  // namespace

namespace {

// Refuses the creation of every window of the thread while installed, as a session without a
// display does for the main window.
LRESULT CALLBACK RefuseWindows(int code, WPARAM wParam, LPARAM lParam)
{
    // A nonzero answer to HCBT_CREATEWND makes the system drop the window, and CreateWindowExW
    // returns null.
    return code == HCBT_CREATEWND ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST(MainWindowCreation, FailureLogsTheCauseShowsItAndLeavesNoWindow)
{
    ConsoleCapture log(&ReleaseConsole);
    ConsoleCapture box(&ErrorConsole);  // test programs turn message boxes into error-console text
    HHOOK hook = SetWindowsHookExW(WH_CBT, &RefuseWindows, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    SetLastError(ERROR_ACCESS_DENIED);  // a stale error the report must not give as the cause
    Win32_CreateMainWindow(320, 200, false);
    // Removed before the checks, because the hook would refuse every later window of this thread
    // as well.
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(Win32_GetMainWindow(), nullptr);
    const std::string logged = log.Text();
    EXPECT_NE(logged.find("Failed to create mainwindow\nCreateWindowEx "), std::string::npos) << logged;
    // Error 5 is ERROR_ACCESS_DENIED, the stale code set above.
    EXPECT_EQ(logged.find("error 5:"), std::string::npos) << logged;
    const std::string shown = box.Text();
    EXPECT_NE(shown.find("Failed to create mainwindow\n\nCreateWindowEx "), std::string::npos) << shown;
}
