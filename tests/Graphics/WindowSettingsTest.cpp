// The main window's settings on the real window: size, position, cursor, mouse lock and monitors.
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/InputClear.h"
#include "Files/IO/Window/WindowState.h"
#include "Platform/MemoryManager.h"
#include "Win32/MainWindow.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 200;

// Handles what is queued for this thread's windows and returns as soon as nothing is left. Tests
// call it after changing the window, so the window procedure has seen the posted messages before
// anything is checked. WM_QUIT is taken out of the queue and dropped.
void Drain()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) {
            DispatchMessageW(&message);
        }
    }
}

// Measures the corner of the client area on the screen, so the result does not depend on how thick
// the border is.
POINT ClientOrigin(HWND window)
{
    POINT corner = {0, 0};
    ClientToScreen(window, &corner);
    return corner;
}

SIZE ClientSize(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    // GetClientRect reports left and top as 0, so right and bottom are the size.
    return {client.right, client.bottom};
}

// One window for the suite (Wine is slow to destroy windows without a window manager); each test
// puts it back to its size, place and style.
class WindowSettingsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SharedRunnerBlock_ResetForTest();
        WindowState_Reset();
        // Set before the window is created, so that the cursor flag is already there while it is
        // being made.
        WindowState_Get()->headerFlags = WINDOW_FLAG_SHOW_CURSOR;
        Win32_CreateMainWindow(kClientWidth, kClientHeight, false);
        Drain();
    }

    static void TearDownTestSuite()
    {
        // The window goes first and its messages are drained while the records are still filled
        // in; only then are those records reset.
        Win32_DestroyMainWindow();
        Drain();
        GR_D3D_ResetDeviceRecordForTest();
        Window_ResetForTest();
    }

    // Also called by hand for each case of the size test, so it has to bring back the starting
    // state from wherever the previous case left the window.
    void SetUp() override
    {
        m_window = Win32_GetMainWindow();
        ASSERT_NE(m_window, nullptr);
        IO_ResetForTest();
        Window_ResetForTest();
        Window_InitCursors();
        GR_D3D_ResetDeviceRecordForTest();
        // Written after the device record was reset, because the reset would drop the handle
        // again.
        GR_D3D_Device().windowHandle = m_window;
        WindowSettings* block = SharedRunnerBlock_Get();
        // The flags are written directly. Going through Window_SetFullscreen would resize the
        // window and leave a display change request behind.
        block->fullscreen = 0;
        block->borderlessFullscreen = 0;
        block->currentStyle = block->borderedStyle;
        // Setting GWL_STYLE replaces the whole style, so WS_VISIBLE has to be added or the window
        // would lose it.
        SetWindowLongPtrW(m_window, GWL_STYLE, static_cast<LONG_PTR>(block->borderedStyle | WS_VISIBLE));
        WindowState* settings = WindowState_Get();
        settings->wallpaperMode = false;
        settings->displayChangeRequest = DISPLAY_CHANGE_NONE;
        settings->windowChanged = false;
        settings->showCursorOption = true;
        // A minimised window has no normal client area, so it is restored before it is given its
        // size and place.
        if (IsIconic(m_window)) {
            ShowWindow(m_window, SW_RESTORE);
        }
        PlaceClient(100, 80, kClientWidth, kClientHeight, block->borderedStyle);
    }

    // Takes the client rectangle and grows it by the border that belongs to the style. It uses the
    // system calls and not the Window_ functions, so the starting position does not depend on the
    // code under test.
    void PlaceClient(int x, int y, int width, int height, DWORD style)
    {
        RECT rect = {x, y, x + width, y + height};
        AdjustWindowRectEx(&rect, style, FALSE, 0);
        // SWP_FRAMECHANGED makes the system apply a style that was just set with
        // SetWindowLongPtrW; without it the old frame could stay in place.
        SetWindowPos(m_window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        Drain();
        // Written after the messages are drained, so the block ends with exactly the size asked
        // for.
        SharedRunnerBlock_Get()->clientWidth = width;
        SharedRunnerBlock_Get()->clientHeight = height;
    }

    // Borrowed from the suite: the window is created once and destroyed in TearDownTestSuite,
    // never by a single test.
    HWND m_window = nullptr;
};

TEST_F(WindowSettingsTest, SetSizeResizesOrOnlyRecordsTheRequest)
{
    struct Case {
        const char* what;
        int width, height;
        bool fullscreen;
        int requestBefore;
        SIZE client;
        int pendingWidth;
        int requestAfter;
        bool changed;
    };
    // A change of size turns a request of none into a reset, while a request already pending is
    // left alone. The current size and the fullscreen case record the pending width and do nothing
    // else. A zero or negative side is refused altogether, so the pending width stays at the -1
    // that SetUp's reset gives.
    const Case cases[] = {
        {"new size", 400, 300, false, DISPLAY_CHANGE_NONE, {400, 300}, 400, DISPLAY_CHANGE_RESET, true},
        {"pending resize kept", 410, 310, false, DISPLAY_CHANGE_RESIZE, {410, 310}, 410, DISPLAY_CHANGE_RESIZE, true},
        {"stronger reset kept", 420, 320, false, 11, {420, 320}, 420, 11, true},
        {"current size", kClientWidth, kClientHeight, false, DISPLAY_CHANGE_NONE, {kClientWidth, kClientHeight},
         kClientWidth, DISPLAY_CHANGE_NONE, false},
        {"fullscreen", 500, 400, true, DISPLAY_CHANGE_NONE, {kClientWidth, kClientHeight}, 500, DISPLAY_CHANGE_NONE,
         false},
        {"zero width", 0, 300, false, DISPLAY_CHANGE_NONE, {kClientWidth, kClientHeight}, -1, DISPLAY_CHANGE_NONE,
         false},
        {"negative height", 300, -1, false, DISPLAY_CHANGE_NONE, {kClientWidth, kClientHeight}, -1,
         DISPLAY_CHANGE_NONE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts again from 320 x 200 with no pending size, which the -1 and the
        // unchanged client sizes in the table rely on.
        SetUp();
        // Only the flag is set and the real window stays as it is, so a resize carried out by
        // mistake would show in the client size.
        SharedRunnerBlock_Get()->fullscreen = c.fullscreen ? 1 : 0;
        WindowState_Get()->displayChangeRequest = c.requestBefore;
        Window_SetSize(c.width, c.height);
        Drain();
        const SIZE client = ClientSize(m_window);
        EXPECT_EQ(client.cx, c.client.cx);
        EXPECT_EQ(client.cy, c.client.cy);
        EXPECT_EQ(GR_D3D_Device().pendingWidth, c.pendingWidth);
        EXPECT_EQ(WindowState_Get()->displayChangeRequest, c.requestAfter);
        EXPECT_EQ(WindowState_Get()->windowChanged, c.changed);
    }
}

TEST_F(WindowSettingsTest, SetPositionPutsTheClientCornerThereWithAndWithoutBorder)
{
    WindowSettings* block = SharedRunnerBlock_Get();
    // Both styles must give the same client corner, although the outer window starts further up
    // and to the left when it has a border.
    for (DWORD style : {block->borderedStyle, block->borderlessStyle}) {
        SCOPED_TRACE(style);
        // The recorded style and the real one are kept in step, and PlaceClient then puts the
        // client area at its start for this style.
        block->currentStyle = style;
        SetWindowLongPtrW(m_window, GWL_STYLE, static_cast<LONG_PTR>(style | WS_VISIBLE));
        PlaceClient(100, 80, kClientWidth, kClientHeight, style);
        Window_SetPosition(37, 51);
        Drain();
        const POINT corner = ClientOrigin(m_window);
        EXPECT_EQ(corner.x, 37);
        EXPECT_EQ(corner.y, 51);
        EXPECT_EQ(Window_GetX(), 37);
        EXPECT_EQ(Window_GetY(), 51);
        // Moving must not resize: the client width is the same after the border has been accounted
        // for.
        EXPECT_EQ(ClientSize(m_window).cx, kClientWidth);
    }
}

TEST_F(WindowSettingsTest, SetPositionIsIgnoredFullscreenAndInWallpaperMode)
{
    SharedRunnerBlock_Get()->fullscreen = 1;
    Window_SetPosition(10, 10);
    // The fullscreen flag is cleared before wallpaper mode is set, so each of the two has to block
    // the move on its own.
    SharedRunnerBlock_Get()->fullscreen = 0;
    WindowState_Get()->wallpaperMode = true;
    Window_SetPosition(20, 20);
    Drain();
    const POINT corner = ClientOrigin(m_window);
    // The corner where SetUp placed the client area, so neither call moved it.
    EXPECT_EQ(corner.x, 100);
    EXPECT_EQ(corner.y, 80);
}

TEST_F(WindowSettingsTest, CursorValuesChooseTheSystemCursor)
{
    struct Case {
        int value;
        LPCWSTR id;  // null: hidden
    };
    // Several values share a cursor: 0 and -2 are the arrow, -12 and -21 the hand, -13 and -18 the
    // no sign. Both -1 and -5 hide it.
    const Case cases[] = {
        {0, IDC_ARROW},        {-2, IDC_ARROW},       {-1, nullptr},   {-5, nullptr},   {-3, IDC_CROSS},
        {-4, IDC_IBEAM},       {-6, IDC_SIZENESW},    {-7, IDC_SIZENS}, {-8, IDC_SIZENWSE}, {-9, IDC_SIZEWE},
        {-10, IDC_UPARROW},    {-11, IDC_WAIT},       {-12, IDC_HAND}, {-21, IDC_HAND}, {-13, IDC_NO},
        {-18, IDC_NO},         {-19, IDC_APPSTARTING}, {-22, IDC_SIZEALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Window_SetCursor(c.value);
        // System cursors are shared, so loading one again gives the same handle and the handles
        // can be compared directly.
        const HCURSOR expected = c.id != nullptr ? LoadCursorW(nullptr, c.id) : nullptr;
        EXPECT_EQ(Window_GetCursor(), c.value);
        EXPECT_EQ(Window_GetCursorHandle(), expected);
        // The thread's current cursor must have changed as well, without waiting for the next
        // mouse message.
        EXPECT_EQ(GetCursor(), expected);
    }
}

TEST_F(WindowSettingsTest, UnlistedCursorValuesAndNoCursorOptionChangeOnlyTheValue)
{
    const HCURSOR cross = LoadCursorW(nullptr, IDC_CROSS);
    // A cursor other than the arrow is chosen first, so a fallback to the default could not pass
    // as "unchanged".
    Window_SetCursor(-3);
    for (int value : {-20, 1, 5, -23, -100}) {
        SCOPED_TRACE(value);
        Window_SetCursor(value);
        // The value is reported back even though no cursor belongs to it; only the handle stays as
        // it was.
        EXPECT_EQ(Window_GetCursor(), value);
        EXPECT_EQ(Window_GetCursorHandle(), cross);
        EXPECT_EQ(GetCursor(), cross);
    }
    WindowState_Get()->showCursorOption = false;
    // A listed value this time, so it is the missing option and not the value that keeps the
    // cursor from changing.
    Window_SetCursor(-11);
    EXPECT_EQ(Window_GetCursor(), -11);
    EXPECT_EQ(Window_GetCursorHandle(), cross);
}

TEST_F(WindowSettingsTest, LockingHidesTheCursorAndUnlockingRestoresTheLastValue)
{
    const HCURSOR ibeam = LoadCursorW(nullptr, IDC_IBEAM);
    Window_SetCursor(-4);
    // The lock hides the cursor but leaves the chosen value alone, which is how the unlock further
    // down knows what to show.
    Window_SetMouseLocked(true);
    EXPECT_TRUE(IO_GetMouseLocked());
    EXPECT_EQ(Window_GetCursorHandle(), nullptr);
    EXPECT_EQ(GetCursor(), nullptr);
    // A value set while locked is recorded; the cursor stays hidden until the unlock.
    Window_SetCursor(-12);
    EXPECT_EQ(Window_GetCursorHandle(), nullptr);
    // Locking a second time must not bring up the hand that was recorded a moment ago.
    Window_SetMouseLocked(true);
    EXPECT_EQ(Window_GetCursorHandle(), nullptr);
    Window_SetMouseLocked(false);
    EXPECT_FALSE(IO_GetMouseLocked());
    // The unlock goes by the latest value, -12, and not by the I-beam that was showing when the
    // lock began.
    EXPECT_EQ(Window_GetCursorHandle(), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_NE(Window_GetCursorHandle(), ibeam);

    // Unlocking with an unlisted value leaves the hidden cursor as it is.
    Window_SetMouseLocked(true);
    // The unlock looks the recorded value up like any other. There is no cursor for -20, so
    // nothing replaces the hidden one.
    Window_SetCursor(-20);
    Window_SetMouseLocked(false);
    EXPECT_EQ(Window_GetCursorHandle(), nullptr);
}

TEST_F(WindowSettingsTest, EveryLockChangeSettlesForTenFrames)
{
    // The deltas stay 0 for the settle frames even though the pointer is away from the centre.
    Window_SetMouseLocked(true);
    IO_SetWindowMousePosition(5, 5);
    for (int frame = 0; frame < IO_LOCK_SETTLE_FRAMES; ++frame) {
        IO_Update();
        EXPECT_EQ(IO_GetMouseDeltaX(), 0) << frame;
    }
    // Set once more after the settle frames, so the first real delta is measured from a known
    // place.
    IO_SetWindowMousePosition(5, 5);
    IO_Update();
    // The delta is taken from the middle of the client area: 5 - 320 / 2 = -155.
    EXPECT_EQ(IO_GetMouseDeltaX(), 5 - kClientWidth / 2);
    Window_SetMouseLocked(false);
    // A second unlock changes nothing. The lock is a plain state and not a count, so calls need
    // not be paired.
    Window_SetMouseLocked(false);
    EXPECT_FALSE(IO_GetMouseLocked());
}

// Monitor records for the rectangle list tests: only the monitor half matters to the search.
std::vector<double> Monitors(std::initializer_list<RECT> rects)
{
    std::vector<double> list;
    for (const RECT& r : rects) {
        // Eight numbers for each monitor: the intersection, left at zero because the search does
        // not use it, then the monitor's edges at positions 4 to 7.
        list.insert(list.end(), {0, 0, 0, 0, double(r.left), double(r.top), double(r.right), double(r.bottom)});
    }
    return list;
}

TEST(WindowMonitors, FindMonitorTakesTheLargestOverlapThenTheNearest)
{
    const std::vector<double> twoSideBySide = Monitors({{0, 0, 1000, 800}, {1000, 0, 2000, 800}});
    const std::vector<double> apart = Monitors({{0, 0, 100, 100}, {500, 0, 600, 100}, {0, 400, 100, 500}});
    struct Case {
        const char* what;
        const std::vector<double>* list;
        double x, y, w, h;
        bool nearest;
        int expected;
    };
    // At x = 980 a width of 100 puts 20 pixels on the first monitor and 80 on the second; at x =
    // 900 a width of 200 splits evenly and the lower index wins. In the apart list, x = 200 is 100
    // from the first and 250 from the second, while x = 420 is 320 and 30 away. A shared edge
    // already counts as a hit without asking for the nearest.
    const Case cases[] = {
        {"inside the first", &twoSideBySide, 10, 10, 100, 100, false, 0},
        {"mostly on the second", &twoSideBySide, 980, 10, 100, 100, false, 1},
        {"split evenly: the first wins", &twoSideBySide, 900, 10, 200, 100, false, 0},
        {"touching edge counts", &apart, 100, 0, 50, 50, false, 0},
        {"gap without nearest", &apart, 200, 0, 50, 50, false, -1},
        {"gap: nearest horizontally", &apart, 200, 0, 50, 50, true, 0},
        {"gap: nearer the second", &apart, 420, 0, 50, 50, true, 1},
        {"diagonal gap", &apart, 150, 150, 10, 10, true, 0},
        {"below: nearest the third", &apart, 0, 300, 50, 50, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The search takes the number of monitors and not the length of the list, so the length is
        // divided by the record size.
        const int count = static_cast<int>(c.list->size()) / WINDOW_MONITOR_RECORD_SIZE;
        EXPECT_EQ(Window_FindMonitor(c.x, c.y, c.w, c.h, count, c.list->data(), c.nearest), c.expected);
    }
    // With no monitors there is no nearest one either, and the null list must not be read.
    EXPECT_EQ(Window_FindMonitor(0, 0, 10, 10, 0, nullptr, true), -1);
}

// A fake desktop: the displays each walk reports (the second walk may see another set).
struct FakeDesktop {
    std::vector<WindowDisplay> first;
    std::vector<WindowDisplay> later;
    int walks = 0;
};
FakeDesktop g_Desktop;

bool FakeDisplay(DWORD index, WindowDisplay* display)
{
    if (index == 0) {
        // Asking for index 0 marks the start of a walk. The first walk sees one set and every
        // later walk the other, which imitates a display plugged in or pulled out in between.
        ++g_Desktop.walks;
    }
    const std::vector<WindowDisplay>& shown = g_Desktop.walks <= 1 ? g_Desktop.first : g_Desktop.later;
    if (index >= shown.size()) {
        // False ends the walk, as with the real source when the index is past the last display.
        return false;
    }
    *display = shown[index];
    return true;
}

class WindowEnumMonitors : public testing::Test {
protected:
    void SetUp() override
    {
        // Also sets the walk counter back to 0, without which the first set would not be shown
        // again.
        g_Desktop = {};
        Window_SetDisplaySourceForTest(&FakeDisplay);
    }
    // The source is global, so it is removed for the tests that use the system's own monitors.
    void TearDown() override { Window_SetDisplaySourceForTest(nullptr); }
};

TEST_F(WindowEnumMonitors, RecordsHoldTheIntersectionAndTheMonitor)
{
    const WindowDisplay left = {true, true, {0, 0, 800, 600}};
    const WindowDisplay detached = {false, false, {0, 0, 0, 0}};
    const WindowDisplay right = {true, false, {800, -100, 1824, 668}};
    g_Desktop.first = g_Desktop.later = {left, detached, right};
    double* list = nullptr;
    // Two records for three displays, because the detached one is left out.
    ASSERT_EQ(Window_EnumMonitors(700, 500, 900, 700, &list), 2);
    const std::vector<double> records(list, list + 2 * WINDOW_MONITOR_RECORD_SIZE);
    // The rectangle spans 700..900 by 500..700. The left display cuts it to 700..800 by 500..600,
    // the right one to 800..900 by 500..668, since that display ends at 668.
    const std::vector<double> expected = {700, 500, 800, 600, 0, 0, 800, 600, 800, 500, 900, 668, 800, -100, 1824, 668};
    EXPECT_EQ(records, expected);
    // The list belongs to the caller and comes from MemoryManager, so it has to go back there.
    MemoryManager::Free(list);

    // Touching only: no positive area, so no intersection.
    ASSERT_EQ(Window_EnumMonitors(-50, 0, 0, 100, &list), 2);
    EXPECT_EQ(list[0] + list[1] + list[2] + list[3], 0.0);
    MemoryManager::Free(list);

    g_Desktop = {};
    EXPECT_EQ(Window_EnumMonitors(0, 0, 10, 10, &list), 0);
    // The variable still holds the pointer freed above, so the null has to be written by the call.
    EXPECT_EQ(list, nullptr);
}

TEST_F(WindowEnumMonitors, ADisplayAttachedOrRemovedBetweenTheWalksStaysInsideTheRecords)
{
    const WindowDisplay a = {true, true, {0, 0, 100, 100}};
    const WindowDisplay b = {true, false, {100, 0, 200, 100}};
    const WindowDisplay c = {true, false, {200, 0, 300, 100}};
    g_Desktop.first = {a, b};
    g_Desktop.later = {c, a, b};
    double* list = nullptr;
    // The first walk finds two displays, which sets the number of records. The second walk meets
    // c, a and b; c and a fill the records and b is left out.
    ASSERT_EQ(Window_EnumMonitors(0, 0, 10, 10, &list), 2);
    EXPECT_EQ(list[4], 200);
    EXPECT_EQ(list[WINDOW_MONITOR_RECORD_SIZE + 4], 0);
    MemoryManager::Free(list);

    // Clears the walk counter, so the next call sees the first set again and then the smaller one.
    g_Desktop = {};
    g_Desktop.first = {a, b};
    g_Desktop.later = {b};
    // Two displays were counted and only one was still there, so the result is what the second
    // walk really filled in.
    ASSERT_EQ(Window_EnumMonitors(0, 0, 10, 10, &list), 1);
    EXPECT_EQ(list[4], 100);
    MemoryManager::Free(list);
}

TEST_F(WindowSettingsTest, TheSystemListsTheScreenAsAMonitor)
{
    double* list = nullptr;
    const int count = Window_EnumMonitors(0, 0, 10, 10, &list);
    ASSERT_GE(count, 1);
    const double screenWidth = GetSystemMetrics(SM_CXSCREEN);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const double* record = list + i * WINDOW_MONITOR_RECORD_SIZE;
        // The primary screen starts at 0 and is as wide as the system says. The rectangle of 10 x
        // 10 lies inside it, so the intersection must end at 10.
        found = found || (record[4] == 0 && record[6] == screenWidth && record[2] == 10);
    }
    EXPECT_TRUE(found);
    MemoryManager::Free(list);
}

TEST_F(WindowSettingsTest, KeepOnMonitorMovesALostWindowBackAndLeavesAVisibleOne)
{
    // The lost cases put the monitor away from the window (a fake desktop) rather than the window off
    // the screen: Wine waits seconds for a window placed wholly off the X screen.
    struct Case {
        const char* what;
        int x, y;
        RECT monitor;  // empty: the system's desktop
        POINT expected;
    };
    // A window wholly outside is moved by the smallest step that puts it inside: to the left edge
    // at 600, or to 50 - 320 = -270 so that its right edge meets the monitor's, or to 50 - 200 =
    // -150 from below. The axis that already fits is kept. At x = -100 part of the window still
    // shows, so it stays.
    const Case cases[] = {
        {"visible", 100, 80, {}, {100, 80}},
        {"partly off the left", -100, 80, {}, {-100, 80}},
        {"left of every monitor", 100, 80, {600, 0, 1200, 1000}, {600, 80}},
        {"right of every monitor", 100, 80, {0, 0, 50, 1000}, {50 - kClientWidth, 80}},
        {"below every monitor", 100, 80, {0, 0, 1280, 50}, {100, 50 - kClientHeight}},
        {"above and left of every monitor", 100, 80, {600, 400, 1200, 1000}, {600, 400}},
    };
    const DWORD style = SharedRunnerBlock_Get()->borderedStyle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty rectangle in the table means that the case runs on the real desktop.
        const bool fake = c.monitor.right > c.monitor.left;
        // Resets the walk counter, so each case starts with a first walk over its own monitor.
        g_Desktop = {};
        g_Desktop.first = g_Desktop.later = {{true, true, c.monitor}};
        Window_SetDisplaySourceForTest(fake ? &FakeDisplay : nullptr);
        PlaceClient(c.x, c.y, kClientWidth, kClientHeight, style);
        Window_KeepOnMonitor();
        Drain();
        // Removed before the checks, so the fake desktop is in place only around the calls it is
        // meant for.
        Window_SetDisplaySourceForTest(nullptr);
        const POINT corner = ClientOrigin(m_window);
        EXPECT_EQ(corner.x, c.expected.x);
        EXPECT_EQ(corner.y, c.expected.y);
        EXPECT_EQ(ClientSize(m_window).cx, kClientWidth);
    }
}

TEST_F(WindowSettingsTest, ShowBorderSwapsTheStyleKeepingTheClientArea)
{
    Window_SetShowBorder(false);
    Drain();
    EXPECT_FALSE(Window_GetShowBorder());
    // The real style is looked at, so the border must be gone from the window itself and not only
    // from the settings.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & WS_CAPTION, 0u);
    EXPECT_EQ(WindowState_Get()->displayChangeRequest, DISPLAY_CHANGE_RESET);
    // The first round checks the window without its border and then puts it back; the second
    // checks that the return moved nothing. The last call asks for a border that is already there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const POINT corner = ClientOrigin(m_window);
        EXPECT_EQ(corner.x, 100);
        EXPECT_EQ(corner.y, 80);
        EXPECT_EQ(ClientSize(m_window).cx, kClientWidth);
        EXPECT_EQ(ClientSize(m_window).cy, kClientHeight);
        Window_SetShowBorder(true);
        Drain();
    }
    EXPECT_TRUE(Window_GetShowBorder());
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
}

TEST_F(WindowSettingsTest, ShowBorderWhileFullscreenOnlyRemembersTheStyle)
{
    SharedRunnerBlock_Get()->fullscreen = 1;
    Window_SetShowBorder(false);
    EXPECT_FALSE(Window_GetShowBorder());
    // The setting says no border while the real window keeps its caption, so the new style has
    // been noted but not applied.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(WindowState_Get()->displayChangeRequest, DISPLAY_CHANGE_NONE);
}

TEST_F(WindowSettingsTest, FullscreenRemembersTheWindowedSizeOnlyOnEntering)
{
    GraphicsDevice& device = GR_D3D_Device();
    // Filled in by hand, since the reset device record has no real back buffer and entering
    // fullscreen takes the windowed size from these fields.
    device.backBufferWidth = kClientWidth;
    device.backBufferHeight = kClientHeight;
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(device.savedWidth, kClientWidth);
    EXPECT_EQ(SharedRunnerBlock_Get()->windowedHeight, kClientHeight);
    EXPECT_EQ(WindowState_Get()->displayChangeRequest, DISPLAY_CHANGE_RESET);
    EXPECT_TRUE(WindowState_Get()->windowChanged);
    // Changed on purpose: if the second call saved the size again, the saved width would become
    // 1280. The request is cleared for the same reason, so that a new one would show.
    device.backBufferWidth = 1280;
    WindowState_Get()->displayChangeRequest = DISPLAY_CHANGE_NONE;
    Window_SetFullscreen(true);
    EXPECT_EQ(device.savedWidth, kClientWidth);
    EXPECT_EQ(WindowState_Get()->displayChangeRequest, DISPLAY_CHANGE_NONE);
    Window_SetFullscreen(false);
    EXPECT_FALSE(Window_GetFullscreen());
    // Leaving must keep the saved width, as it is the size to return to.
    EXPECT_EQ(device.savedWidth, kClientWidth);
}

TEST_F(WindowSettingsTest, LeavingBorderlessFullscreenAlwaysAppliesTheBorderedStyle)
{
    WindowSettings* block = SharedRunnerBlock_Get();
    block->borderlessFullscreen = 1;
    // The plain style is chosen before entering, so the bordered one that comes back further down
    // cannot simply be the earlier choice restored.
    Window_SetShowBorder(false);
    Window_SetFullscreen(true);
    Drain();
    EXPECT_EQ(block->currentStyle, block->borderlessStyle);
    Window_SetFullscreen(false);
    Drain();
    EXPECT_EQ(block->currentStyle, block->borderedStyle);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(ClientSize(m_window).cx, kClientWidth);
}

TEST_F(WindowSettingsTest, RectangleCentreAndMinimise)
{
    Window_SetRectangle(60, 70, 300, 180);
    Drain();
    EXPECT_EQ(ClientOrigin(m_window).x, 60);
    EXPECT_EQ(ClientOrigin(m_window).y, 70);
    EXPECT_EQ(ClientSize(m_window).cx, 300);
    EXPECT_TRUE(WindowState_Get()->windowChanged);

    const int32_t displayWidth = Display_GetWidth();
    const int32_t displayHeight = Display_GetHeight();
    // An invented screen size makes the expected position independent of the machine. The odd 801
    // also exercises the whole-number halving. The real extent is put back right after the call,
    // since it is global.
    Display_SetExtent(1000, 801);
    Window_Center();
    Display_SetExtent(displayWidth, displayHeight);
    Drain();
    RECT outer = {};
    GetWindowRect(m_window, &outer);
    // The outer window is centred, border included, so the checks use the window rectangle and not
    // the client area.
    EXPECT_EQ(outer.left, (1000 - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (801 - (outer.bottom - outer.top)) / 2);

    Window_Minimise();
    Drain();
    EXPECT_TRUE(IsIconic(m_window));
    Window_Restore();
    Drain();
    EXPECT_FALSE(IsIconic(m_window));
}

TEST_F(WindowSettingsTest, ColourLimitsAndRequestedSize)
{
    EXPECT_EQ(Window_GetColour(), 0u);
    Window_SetColour(0x123456);
    EXPECT_EQ(Window_GetColour(), 0x123456u);
    Window_SetColour(0x7F654321);
    // Only the low 24 bits are a colour; the 0x7F in the top byte is cut off.
    EXPECT_EQ(Window_GetColour(), 0x654321u);
    Window_SetMinWidth(100);
    Window_SetMaxWidth(900);
    // A limit of -1 is stored as it is given and not raised to 0.
    Window_SetMinHeight(-1);
    Window_SetMaxHeight(700);
    const WindowSettings* block = SharedRunnerBlock_Get();
    EXPECT_EQ(std::vector<int>({block->minWidth, block->maxWidth, block->minHeight, block->maxHeight}),
              std::vector<int>({100, 900, -1, 700}));
    // The size the game asked for at creation, whatever the window has now.
    Window_SetSize(400, 300);
    // Still the 320 x 200 passed when the suite created the window, although the line above has
    // just asked for 400 x 300.
    EXPECT_EQ(Window_GetRequestedWidth(), kClientWidth);
    EXPECT_EQ(Window_GetRequestedHeight(), kClientHeight);
}

}  // namespace
