// The main window's platform operations: size, position, cursor, mouse lock and monitors.
#include "Files/Graphics/Win32/Graphics_WindowM.h"

#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/IO/Window/RawMouse.h"
#include "Files/IO/Window/WindowState.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Cursor values run from 0 down to -22; the table is indexed by -value.
constexpr int kCursorValueCount = 23;
// The display reset request from which Window_SetSize leaves the request alone (a stronger reset
// is already pending).
constexpr int kStrongerResetRequest = 11;

// One row per cursor value: listed (a value the table knows) and the system cursor (null: hidden).
struct CursorRow {
    // A null id with listed true means "hide the cursor", while listed false means the value
    // changes nothing on screen. Both rows hold a null id, so the flag is what tells them apart.
    bool listed;
    LPCWSTR id;
};

// Row order is the lookup: the row at index n serves value -n, so a row can't be inserted or moved
// without renumbering every later value. Values -1 and -5 hide the cursor, and -20 is the one
// unlisted row inside the range.
const CursorRow kCursorRows[kCursorValueCount] = {
    {true, IDC_ARROW},     // 0
    {true, nullptr},       // -1
    {true, IDC_ARROW},     // -2
    {true, IDC_CROSS},     // -3
    {true, IDC_IBEAM},     // -4
    {true, nullptr},       // -5
    {true, IDC_SIZENESW},  // -6
    {true, IDC_SIZENS},    // -7
    {true, IDC_SIZENWSE},  // -8
    {true, IDC_SIZEWE},    // -9
    {true, IDC_UPARROW},   // -10
    {true, IDC_WAIT},      // -11
    {true, IDC_HAND},      // -12
    {true, IDC_NO},        // -13
    {true, IDC_NO},        // -14
    {true, IDC_NO},        // -15
    {true, IDC_NO},        // -16
    {true, IDC_NO},        // -17
    {true, IDC_NO},        // -18
    {true, IDC_APPSTARTING},  // -19
    {false, nullptr},      // -20
    {true, IDC_HAND},      // -21
    {true, IDC_SIZEALL},   // -22
};

// cursorValue is the last value asked for, shown or not; cursorHandle is the last cursor put on
// screen. They differ while the mouse is locked, for unlisted values and when the show-cursor
// option is off.
struct WindowPlatformState {
    uint32_t windowColour = WINDOW_COLOUR_START;
    int baseWidth = 0;
    int baseHeight = 0;
    int cursorValue = 0;
    HCURSOR cursorHandle = nullptr;
    HCURSOR cursors[kCursorValueCount] = {};
    bool cursorsLoaded = false;
    WindowDisplaySource displaySource = nullptr;
};

WindowPlatformState g_WindowM;

// Fills the handle table once; later calls return at once. Rows with a null id keep a null handle,
// which SetCursor takes as "no cursor".
void LoadCursors()
{
    if (g_WindowM.cursorsLoaded) {
        return;
    }
    for (int i = 0; i < kCursorValueCount; ++i) {
        g_WindowM.cursors[i] = kCursorRows[i].id != nullptr ? LoadCursorW(nullptr, kCursorRows[i].id) : nullptr;
    }
    g_WindowM.cursorsLoaded = true;
}

// The cursor of a value; false for values the table does not list.
bool CursorFor(int value, HCURSOR* cursor)
{
    // The range is tested before the table is indexed. With 23 rows, -22 reads row 22, the last
    // one, and -23 is refused.
    if (value > 0 || value <= -kCursorValueCount || !kCursorRows[-value].listed) {
        return false;
    }
    // Loading on demand lets a lookup work even when Window_InitCursors has not run yet.
    LoadCursors();
    *cursor = g_WindowM.cursors[-value];
    return true;
}

// The cursor shown changes only under the show-cursor option.
void ShowCursorHandle(HCURSOR cursor)
{
    // With the option off, neither the stored handle nor the system cursor changes, so the
    // previous one stays in force.
    if (!Window_ShowCursorOption()) {
        return;
    }
    g_WindowM.cursorHandle = cursor;
    SetCursor(cursor);
}

bool ReadClientRect(HWND window, RECT* client)
{
    if (window != nullptr && GetClientRect(window, client)) {
        return true;
    }
    ErrorConsole->Output("GetClientRect failed (%d)\n", static_cast<int>(GetLastError()));
    return false;
}

// All comparisons are strict, so rectangles that only share an edge do not overlap here. A window
// that ends at x = 1920 has no overlap with a monitor starting at 1920, whereas Window_FindMonitor
// does accept such a touch.
bool Overlaps(double left, double top, double right, double bottom, const RECT& monitor)
{
    return right > monitor.left && monitor.right > left && bottom > monitor.top && monitor.bottom > top;
}

// The first four slots are written only when there is an overlap, so the record has to arrive
// zeroed for "no overlap" to read as all 0. A rectangle from x = 1800 to 2200 on a monitor from 0
// to 1920 is cut to 1800 to 1920.
void FillRecord(double* record, double left, double top, double right, double bottom, const RECT& monitor)
{
    if (Overlaps(left, top, right, bottom, monitor)) {
        record[0] = std::max(left, static_cast<double>(monitor.left));
        record[1] = std::max(top, static_cast<double>(monitor.top));
        record[2] = std::min(right, static_cast<double>(monitor.right));
        record[3] = std::min(bottom, static_cast<double>(monitor.bottom));
    }
    record[4] = monitor.left;
    record[5] = monitor.top;
    record[6] = monitor.right;
    record[7] = monitor.bottom;
}

// Distance between a range and another on one axis: 0 when they overlap (touching counts).
double AxisGap(double start, double end, double otherStart, double otherEnd)
{
    // At most one of the two tests can hold. Range 0 to 100 against 150 to 300 gives 50; the
    // second test covers the range lying on the far side.
    if (otherStart > end) {
        return otherStart - end;
    }
    if (start > otherEnd) {
        return start - otherEnd;
    }
    return 0.0;
}

// The window takes a new style and a rectangle that keeps its client area where it was (borderless:
// the old client area; bordered: the old rectangle grown by the new frame).
void ApplyStyle(HWND window, DWORD style)
{
    RECT outer = {};
    RECT client = {};
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) {
        return;
    }
    const WindowSettings* block = SharedRunnerBlock_Get();
    RECT placed = outer;
    // The side frame is half the width difference; the caption sits only at the top, so it is
    // taken out before the remaining height is halved and then added back. With an outer size of
    // 656 x 519 at (100, 100), a client of 640 x 480 and a caption of 23, the new corner is (100 +
    // 8, 100 + 8 + 23) = (108, 131).
    if (style == block->borderlessStyle) {
        const int caption = GetSystemMetrics(SM_CYCAPTION);
        const int width = client.right - client.left;
        const int height = client.bottom - client.top;
        placed.left = outer.left + ((outer.right - outer.left) - width) / 2;
        placed.top = outer.top + ((outer.bottom - outer.top) - height - caption) / 2 + caption;
        placed.right = placed.left + width;
        placed.bottom = placed.top + height;
    } else {
        AdjustWindowRectEx(&placed, style, FALSE, 0);
    }
    // The request is made only after both rectangles were read, so a failed read leaves the window
    // and the pending request as they were.
    WindowState_Get()->displayChangeRequest = DISPLAY_CHANGE_RESET;
    // GWL_STYLE replaces the whole style word, so the visible bit has to be added back. Windows
    // caches the frame, and the new style takes effect on it only through SWP_FRAMECHANGED in the
    // call that follows.
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style | WS_VISIBLE));
    SetWindowPos(window, HWND_NOTOPMOST, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void MoveKeepingSize(HWND window, int left, int top)
{
    // The zero size and the null insert-after window are ignored because of SWP_NOSIZE and
    // SWP_NOZORDER.
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

}  // namespace

void Window_SetBaseSize(int width, int height)
{
    g_WindowM.baseWidth = width;
    g_WindowM.baseHeight = height;
}

int Window_GetRequestedWidth()
{
    return g_WindowM.baseWidth;
}

int Window_GetRequestedHeight()
{
    return g_WindowM.baseHeight;
}

uint32_t Window_GetColour()
{
    return g_WindowM.windowColour & 0xFFFFFFu;
}

void Window_SetColour(uint32_t colour)
{
    // The alpha byte is forced to opaque whatever the caller passes: 0x0000FF is stored as
    // 0xFF0000FF, and Window_GetColour gives back 0x0000FF.
    g_WindowM.windowColour = colour | WINDOW_COLOUR_START;
}

bool Window_GetShowBorder()
{
    const WindowSettings* block = SharedRunnerBlock_Get();
    // Answers from the remembered style, not from the window itself, so a change made by
    // Window_SetShowBorder during fullscreen is already visible here.
    return block->currentStyle == block->borderedStyle;
}

void Window_SetMinWidth(int value)
{
    SharedRunnerBlock_Get()->minWidth = value;
}

void Window_SetMaxWidth(int value)
{
    SharedRunnerBlock_Get()->maxWidth = value;
}

void Window_SetMinHeight(int value)
{
    SharedRunnerBlock_Get()->minHeight = value;
}

void Window_SetMaxHeight(int value)
{
    SharedRunnerBlock_Get()->maxHeight = value;
}

int Window_MouseGetX()
{
    return IO_GetRawMouseX(0);
}

int Window_MouseGetY()
{
    return IO_GetRawMouseY(0);
}

int Window_MouseGetDeltaX()
{
    return IO_GetMouseDeltaX();
}

int Window_MouseGetDeltaY()
{
    return IO_GetMouseDeltaY();
}

bool Window_MouseGetLocked()
{
    return IO_GetMouseLocked();
}

void Window_SetFullscreen(bool on)
{
    WindowSettings* block = SharedRunnerBlock_Get();
    // Asking for the current mode must stop here: a second "on" would otherwise overwrite the
    // remembered windowed size with the fullscreen one.
    if ((block->fullscreen != 0) == on) {
        return;
    }
    if (on) {
        // The back buffer still has its windowed size at this point, and it is kept both in the
        // device and in the settings record.
        GraphicsDevice& device = GR_D3D_Device();
        device.savedWidth = block->windowedWidth = device.backBufferWidth;
        device.savedHeight = block->windowedHeight = device.backBufferHeight;
    }
    block->fullscreen = on ? 1 : 0;
    // Exclusive mode touches no style: it only raises the reset request and the changed flag. The
    // borderless path below gets its reset request from ApplyStyle.
    if (block->borderlessFullscreen == 0) {
        WindowState_Get()->displayChangeRequest = DISPLAY_CHANGE_RESET;
        WindowState_Get()->windowChanged = true;
        return;
    }
    block->currentStyle = on ? block->borderlessStyle : block->borderedStyle;
    // Without a window the new mode and style are still recorded; only the change on screen is
    // skipped.
    if (HWND window = Window_GetHandle()) {
        ApplyStyle(window, block->currentStyle);
    }
}

void Window_SetShowBorder(bool show)
{
    WindowSettings* block = SharedRunnerBlock_Get();
    const uint32_t style = show ? block->borderedStyle : block->borderlessStyle;
    if (style == block->currentStyle) {
        return;
    }
    block->currentStyle = style;
    HWND window = Window_GetHandle();
    if (window != nullptr && block->fullscreen == 0) {
        ApplyStyle(window, style);
    }
}

void Window_SetRectangle(int x, int y, int width, int height)
{
    Window_SetPosition(x, y);
    Window_SetSize(width, height);
    // Set here as well because Window_SetSize returns before its own flag when the size is
    // unchanged or not positive, and the move alone sets none.
    WindowState_Get()->windowChanged = true;
}

void Window_Center()
{
    HWND window = Window_GetHandle();
    RECT outer = {};
    if (window == nullptr || Window_GetFullscreen() || WindowState_Get()->wallpaperMode ||
        !GetWindowRect(window, &outer)) {
        return;
    }
    // Centres the outer rectangle, frame included: a 656 pixel wide window on a 1920 pixel display
    // lands at x = 632. A window larger than the display gets a negative corner and overhangs both
    // sides equally.
    MoveKeepingSize(window, (Display_GetWidth() - (outer.right - outer.left)) / 2,
                    (Display_GetHeight() - (outer.bottom - outer.top)) / 2);
}

void Window_Minimise()
{
    if (HWND window = Window_GetHandle()) {
        ShowWindow(window, SW_MINIMIZE);
    }
}

void Window_Restore()
{
    if (HWND window = Window_GetHandle()) {
        ShowWindow(window, SW_RESTORE);
    }
}

void Window_InitCursors()
{
    LoadCursors();
    g_WindowM.cursorValue = WINDOW_CURSOR_ARROW;
    // Goes around ShowCursorHandle on purpose of the result: with the option off the cursor is set
    // to null here, while ShowCursorHandle would leave the current one alone. The table must be
    // loaded before its row 0 is read.
    g_WindowM.cursorHandle = Window_ShowCursorOption() ? g_WindowM.cursors[0] : nullptr;
    SetCursor(g_WindowM.cursorHandle);
}

HCURSOR Window_GetCursorHandle()
{
    return g_WindowM.cursorHandle;
}

int Window_GetCursor()
{
    return g_WindowM.cursorValue;
}

void Window_SetCursor(int value)
{
    // Recorded before the lookup, so Window_GetCursor returns even an unlisted value, and
    // Window_SetMouseLocked can find the value again when the lock ends.
    g_WindowM.cursorValue = value;
    HCURSOR cursor = nullptr;
    if (!CursorFor(value, &cursor)) {
        return;
    }
    ShowCursorHandle(IO_GetMouseLocked() ? nullptr : cursor);
}

void Window_ShowDefaultCursor()
{
    Window_SetCursor(WINDOW_CURSOR_ARROW);
}

void Window_SetMouseLocked(bool on)
{
    if (IO_GetMouseLocked() == on) {
        return;
    }
    IO_SetMouseLockState(on);
    HCURSOR cursor = nullptr;
    // Locking skips the lookup and shows the null cursor. Unlocking looks up the recorded value,
    // which may have been changed during the lock; an unlisted value leaves the shown cursor
    // alone.
    if (!on && !CursorFor(g_WindowM.cursorValue, &cursor)) {
        return;
    }
    ShowCursorHandle(cursor);
}

int Window_GetClientWidth()
{
    RECT client = {};
    if (!ReadClientRect(Window_GetHandle(), &client)) {
        return 0;
    }
    return client.right - client.left;
}

int Window_GetClientHeight()
{
    RECT client = {};
    HWND window = Window_GetHandle();
    // Fails to 0 like the width does, but writes no error line.
    if (window == nullptr || !GetClientRect(window, &client)) {
        return 0;
    }
    return client.bottom - client.top;
}

int Window_GetX()
{
    POINT corner = {0, 0};
    // ClientToScreen turns the client origin (0, 0) into screen coordinates. Without a window the
    // result stays 0, which is also a valid position, so callers that care must test the handle
    // themselves.
    if (HWND window = Window_GetHandle()) {
        ClientToScreen(window, &corner);
    }
    return corner.x;
}

int Window_GetY()
{
    POINT corner = {0, 0};
    if (HWND window = Window_GetHandle()) {
        ClientToScreen(window, &corner);
    }
    return corner.y;
}

void Window_SetSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    RECT client = {};
    const bool read = ReadClientRect(Window_GetHandle(), &client);
    GraphicsDevice& device = GR_D3D_Device();
    // The wanted size is stored before any of the early returns below, so a request made in
    // fullscreen or at the current size is still remembered.
    device.pendingWidth = width;
    device.pendingHeight = height;
    // When the client area could not be read, the comparison is skipped and the request goes ahead
    // as a change.
    if (read && client.right - client.left == width && client.bottom - client.top == height) {
        return;
    }
    if (Window_GetFullscreen()) {
        return;
    }
    WindowState* settings = WindowState_Get();
    // Below the limit, a pending resize stays a resize and everything else becomes a reset; from
    // 11 upwards the pending request is kept.
    if (settings->displayChangeRequest < kStrongerResetRequest) {
        settings->displayChangeRequest =
            settings->displayChangeRequest == DISPLAY_CHANGE_RESIZE ? DISPLAY_CHANGE_RESIZE : DISPLAY_CHANGE_RESET;
    }
    settings->windowChanged = true;
    Window_ApplyRequestedSize();
}

void Window_SetPosition(int x, int y)
{
    HWND window = Window_GetHandle();
    if (window == nullptr || Window_GetFullscreen() || WindowState_Get()->wallpaperMode) {
        return;
    }
    RECT outer = {};
    RECT client = {};
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) {
        return;
    }
    const WindowSettings* block = SharedRunnerBlock_Get();
    // Windows moves the outer rectangle, so the frame is subtracted from the wanted client corner.
    // For an outer size of 656 x 519, a client of 640 x 480 and a caption of 23, border is 8 and
    // bottomFrame is (39 - 23) / 2 = 8, so (100, 100) places the window at (92, 69). Borderless
    // windows have no caption to subtract.
    const int caption = block->currentStyle == block->borderedStyle ? GetSystemMetrics(SM_CYCAPTION) : 0;
    const int border = ((outer.right - outer.left) - (client.right - client.left)) / 2;
    const int bottomFrame = ((outer.bottom - outer.top) - (client.bottom - client.top) - caption) / 2;
    MoveKeepingSize(window, x - border, y - bottomFrame - caption);
}

bool Window_ReadDisplay(DWORD index, WindowDisplay* display)
{
    DISPLAY_DEVICEW device = {};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) {
        return false;
    }
    *display = {};
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    // Returns true with usable still false, because false means the end of the walk: a detached
    // display in the middle of the list would otherwise hide the ones after it.
    if ((device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0 ||
        !EnumDisplaySettingsW(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode)) {
        return true;
    }
    display->usable = true;
    display->primary = (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0;
    const LONG left = mode.dmPosition.x;
    const LONG top = mode.dmPosition.y;
    // Width and height are added to the desktop position: a 1280 pixel wide display at x = 1920
    // spans 1920 to 3200. Positions can be negative for displays left of or above the primary one.
    display->monitor = {left, top, left + static_cast<LONG>(mode.dmPelsWidth), top + static_cast<LONG>(mode.dmPelsHeight)};
    return true;
}

// Walks the displays twice, first to count the usable ones for the allocation, then to fill the
// records. *list is non-null exactly when the result is above 0, so a caller that gets 0 has
// nothing to free.
int Window_EnumMonitors(double left, double top, double right, double bottom, double** list)
{
    const WindowDisplaySource source = g_WindowM.displaySource != nullptr ? g_WindowM.displaySource : &Window_ReadDisplay;
    *list = nullptr;
    WindowDisplay display = {};
    int count = 0;
    for (DWORD index = 0; source(index, &display); ++index) {
        count += display.usable ? 1 : 0;
    }
    if (count == 0) {
        return 0;
    }
    auto* records = static_cast<double*>(MemoryManager::Alloc(
        sizeof(double) * WINDOW_MONITOR_RECORD_SIZE * static_cast<uint64_t>(count), __FILE__, __LINE__, true));
    if (records == nullptr) {
        return 0;
    }
    // A display attached between the two walks must not be written past the records counted.
    int filled = 0;
    for (DWORD index = 0; filled < count && source(index, &display); ++index) {
        if (display.usable) {
            FillRecord(records + filled * WINDOW_MONITOR_RECORD_SIZE, left, top, right, bottom, display.monitor);
            ++filled;
        }
    }
    // The displays can vanish between the walks; the block is released here so that a result of 0
    // never comes with a list.
    if (filled == 0) {
        MemoryManager::Free(records);
        return 0;
    }
    *list = records;
    return filled;
}

// Reads only the monitor half of each record (slots 4 to 7), so the list may have been built for a
// different rectangle. The result is an index into that list.
int Window_FindMonitor(double x, double y, double width, double height, int count, const double* list, bool nearest)
{
    int best = -1;
    // Starts below zero so that a monitor merely touched, with an area of 0, still counts as a
    // match.
    double bestArea = -1.0;
    int closest = -1;
    double closestGap = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        const double* monitor = list + i * WINDOW_MONITOR_RECORD_SIZE + 4;
        const double l = monitor[0], t = monitor[1], r = monitor[2], b = monitor[3];
        if (!(l > x + width || t > y + height || x > r || y > b)) {
            const double area = (std::min(x + width, r) - std::max(x, l)) * (std::min(y + height, b) - std::max(y, t));
            // Strictly greater, so the first monitor in the list wins a tie; the gap test below
            // works the same way.
            if (area > bestArea) {
                bestArea = area;
                best = i;
            }
            continue;
        }
        // Straight-line distance between the rectangles: gaps of 30 across and 40 down give 50. If
        // they overlap on one axis, only the other axis counts.
        const double gap = std::hypot(AxisGap(x, x + width, l, r), AxisGap(y, y + height, t, b));
        if (gap < closestGap) {
            closestGap = gap;
            closest = i;
        }
    }
    if (best >= 0) {
        return best;
    }
    return nearest ? closest : -1;
}

void Window_KeepOnMonitor()
{
    if (Window_GetHandle() == nullptr) {
        return;
    }
    double x = Window_GetX();
    double y = Window_GetY();
    const WindowSettings* block = SharedRunnerBlock_Get();
    // The position comes from the system, but the size comes from the settings record.
    const double w = block->clientWidth;
    const double h = block->clientHeight;
    double* list = nullptr;
    const int count = Window_EnumMonitors(x, y, x + w, y + h, &list);
    if (count == 0) {
        return;
    }
    bool onSome = false;
    for (int i = 0; i < count && !onSome; ++i) {
        const double* record = list + i * WINDOW_MONITOR_RECORD_SIZE;
        // A positive width and height in the intersection slots means part of the client area is
        // visible there. One such monitor is enough to leave the window where it is.
        onSome = record[2] > record[0] && record[3] > record[1];
    }
    const int index = onSome ? -1 : Window_FindMonitor(x, y, w, h, count, list, true);
    if (index >= 0) {
        const double* monitor = list + index * WINDOW_MONITOR_RECORD_SIZE + 4;
        // Each axis moves only if the window lies wholly beyond the monitor on it, and then by
        // just enough to sit inside that edge. At x = 2000 with a width of 640 and a monitor from
        // 0 to 1920, x becomes 1280; at x = -700 it becomes 0.
        if (monitor[0] > x + w) {
            x = monitor[0];
        } else if (x > monitor[2]) {
            x = monitor[2] - w;
        }
        if (monitor[1] > y + h) {
            y = monitor[1];
        } else if (y > monitor[3]) {
            y = monitor[3] - h;
        }
        Window_SetPosition(static_cast<int>(x), static_cast<int>(y));
        Window_SetSize(static_cast<int>(w), static_cast<int>(h));
        WindowState_Get()->windowChanged = true;
    }
    MemoryManager::Free(list);
}

void Window_SetDisplaySourceForTest(WindowDisplaySource source)
{
    g_WindowM.displaySource = source;
}

void Window_ResetForTest()
{
    // The base size and the loaded cursor table are kept; only the values set here go back.
    g_WindowM.windowColour = WINDOW_COLOUR_START;
    g_WindowM.cursorValue = 0;
    g_WindowM.cursorHandle = nullptr;
    g_WindowM.displaySource = nullptr;
}
