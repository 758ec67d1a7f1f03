// The runner's main window: creation, sizing, wallpaper parenting, the handle and the quick quit.
#include "Win32/MainWindow.h"

#include "Files/Debug/InputQuery.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/IO/InputDevices.h"
#include "Files/IO/Window/WindowState.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_MessageBox.h"
#include "Platform/Console.h"
#include "Win32/HookedInput.h"
#include "Win32/WindowProc.h"

#include <dwmapi.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Class styles: redraw on any size change; the wallpaper window also draws into its parent's DC.
constexpr UINT CLASS_STYLE = CS_HREDRAW | CS_VREDRAW;
constexpr UINT CLASS_STYLE_WALLPAPER = CS_HREDRAW | CS_VREDRAW | CS_PARENTDC;
// The shell's private message that makes it create the wallpaper layer (sent with lParam 0, then 1).
constexpr UINT SHELL_SPAWN_WORKER = 0x052C;
// Goes with both shell messages FindWallpaperParent sends; only lParam differs between the two.
constexpr WPARAM SHELL_SPAWN_WORKER_WPARAM = 13;
// DWMWA_CLOAK.
constexpr DWORD DWM_CLOAK_ATTRIBUTE = 13;
// Room for the system's text of an error and for the whole failure report.
constexpr DWORD kSystemTextChars = 256;
constexpr size_t kFailureTextBytes = 640;
// State of the one main window, kept between the creation steps and across runs in the same
// process. Only the handle is atomic, since it is read from any thread; the other fields have no
// such protection.
struct MainWindowState {
    std::atomic<HWND> window{nullptr};
    // Set by Win32_DestroyMainWindow only when there was a window to destroy, and cleared by the
    // next successful creation.
    bool destroyed = false;
    // True only after the cloaking call succeeded, so the uncloaking knows whether there is
    // anything to undo.
    bool cloaked = false;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // Live-wallpaper mode: the shell's window, the parent found for the wallpaper, the monitors and
    // the origin of the chosen area.
    HWND shellWindow = nullptr;
    // Stays null when no shell view or worker window was found; the wallpaper then keeps screen
    // coordinates and is not reparented.
    HWND wallpaperParent = nullptr;
    std::vector<RECT> monitors;
    // An index into monitors, not a display number: displays that are not usable are left out of
    // the list.
    int primaryMonitor = 0;
    POINT origin = {0, 0};
};

MainWindowState g_Main;

// EnumWindows callback that looks for the top-level window holding the shell's icon view. TRUE
// continues with the next window, FALSE ends the enumeration.
BOOL CALLBACK FindShellView(HWND topLevel, LPARAM found)
{
    if (FindWindowExW(topLevel, nullptr, L"SHELLDLL_DefView", nullptr) == nullptr) {
        return TRUE;
    }
    auto* parent = reinterpret_cast<HWND*>(found);
    *parent = FindWindowExW(nullptr, topLevel, L"WorkerW", nullptr);
    // The first search takes a top-level worker window that follows this one in the enumeration
    // order; if there is none, the worker may be a child of this very window.
    if (*parent == nullptr) {
        *parent = FindWindowExW(topLevel, nullptr, L"WorkerW", nullptr);
    }
    return FALSE;
}

// The shell has to be asked for the wallpaper layer before the windows are enumerated, otherwise
// the worker window may not exist yet.
void FindWallpaperParent()
{
    g_Main.shellWindow = FindWindowW(L"Progman", nullptr);
    if (g_Main.shellWindow != nullptr) {
        DWORD_PTR result = 0;
        // The timeout limits the wait to 1000 ms per message, so a shell that does not answer
        // cannot block the start for good.
        SendMessageTimeoutW(g_Main.shellWindow, SHELL_SPAWN_WORKER, SHELL_SPAWN_WORKER_WPARAM, 0,
                            SMTO_NORMAL, 1000, &result);
        SendMessageTimeoutW(g_Main.shellWindow, SHELL_SPAWN_WORKER, SHELL_SPAWN_WORKER_WPARAM, 1,
                            SMTO_NORMAL, 1000, &result);
    }
    // The callback writes only when it finds the icon view, so the parent of an earlier run must
    // be cleared first.
    g_Main.wallpaperParent = nullptr;
    EnumWindows(&FindShellView, reinterpret_cast<LPARAM>(&g_Main.wallpaperParent));
}

// Rebuilds the list on each wallpaper start. With displays 0 and 2 usable and 1 not, the list has
// two entries, and display 2 gets index 1.
void ListMonitors()
{
    g_Main.monitors.clear();
    g_Main.primaryMonitor = 0;
    WindowDisplay display = {};
    for (DWORD index = 0; Window_ReadDisplay(index, &display); ++index) {
        if (!display.usable) {
            continue;
        }
        if (display.primary) {
            // Taken before the push, so the current size is the index this monitor is about to
            // get.
            g_Main.primaryMonitor = static_cast<int>(g_Main.monitors.size());
        }
        g_Main.monitors.push_back(display.monitor);
    }
}

// The wallpaper's area: all monitors spanned, the chosen one, or the primary one.
RECT WallpaperArea(const WindowState* settings)
{
    // Fallback for an empty list: the primary screen's size at the origin. It also keeps the
    // indexing below from reaching into an empty vector.
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (g_Main.monitors.empty()) {
        return area;
    }
    if (settings->monitorMode == MONITOR_MODE_SPAN) {
        area = g_Main.monitors[0];
        // The union is the bounding rectangle: (0, 0, 1920, 1080) and (1920, 0, 4480, 1440) give
        // (0, 0, 4480, 1440). Monitors left of or above the primary one make left or top negative.
        for (const RECT& monitor : g_Main.monitors) {
            UnionRect(&area, &area, &monitor);
        }
        return area;
    }
    // An index outside the list, such as 2 with two monitors, falls back to the primary monitor,
    // as does any mode other than the index mode.
    int index = settings->monitorMode == MONITOR_MODE_INDEX && settings->monitorIndex >= 0 &&
                        settings->monitorIndex < static_cast<int>(g_Main.monitors.size())
                    ? settings->monitorIndex
                    : g_Main.primaryMonitor;
    return g_Main.monitors[static_cast<size_t>(index)];
}

// Asks for the icon at the size the system metrics give, so the big and the small icon each get
// their own image. Returns null on failure.
HICON LoadProgramIcon(int sizeMetricX, int sizeMetricY)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MAIN_WINDOW_ICON),
                                         IMAGE_ICON, GetSystemMetrics(sizeMetricX),
                                         GetSystemMetrics(sizeMetricY), 0));
}

// Must run before RegisterWindowClass, which copies both handles into the class. A missing icon is
// logged and leaves a null handle; the start goes on.
void LoadIcons()
{
    g_Main.bigIcon = LoadProgramIcon(SM_CXICON, SM_CYICON);
    if (g_Main.bigIcon == nullptr) {
        ReleaseConsole->Output("Unable to load icon\n");
    }
    g_Main.smallIcon = LoadProgramIcon(SM_CXSMICON, SM_CYSMICON);
    if (g_Main.smallIcon == nullptr) {
        ReleaseConsole->Output("Unable to load small icon\n");
    }
}

void RegisterWindowClass(bool wallpaper)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = wallpaper ? CLASS_STYLE_WALLPAPER : CLASS_STYLE;
    windowClass.lpfnWndProc = &Win32_WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = g_Main.bigIcon;
    windowClass.hIconSm = g_Main.smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A stock brush is owned by the system and needs no release; parts of the window not drawn yet
    // are erased to black.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = MAIN_WINDOW_CLASS;
    DebugConsole->Output("RegisterClassEx\n");
    // A second run in the same process finds the class still registered: that is fine.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        ReleaseConsole->Output("RegisterClassEx failed\n");
    }
}

void SetIcons(HWND window)
{
    // The console gets the same icons as the window. GetConsoleWindow returns null when the
    // process has no console, so each target is checked.
    for (HWND target : {GetConsoleWindow(), window}) {
        if (target != nullptr) {
            SendMessageW(target, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_Main.bigIcon));
            SendMessageW(target, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_Main.smallIcon));
        }
    }
}

// Fills the style fields of the shared settings block. It has to run before the creation style is
// picked, because that choice reads fullscreen and currentStyle back from the block.
void ChooseStyles(const WindowState* settings, WindowSettings* block)
{
    bool borderless = (settings->headerFlags & WINDOW_FLAG_BORDERLESS) != 0;
    block->borderedStyle = (settings->headerFlags & WINDOW_FLAG_SIZEABLE) != 0 ? WINDOW_STYLE_SIZEABLE
                                                                                : WINDOW_STYLE_FIXED;
    block->osStyle = WINDOW_STYLE_FULLSCREEN;
    block->borderlessStyle = WINDOW_STYLE_BORDERLESS;
    // Wallpaper mode counts as borderless whatever the header flags say. The bordered style is
    // stored all the same.
    block->currentStyle = borderless || settings->wallpaperMode ? block->borderlessStyle : block->borderedStyle;
    block->fullscreen = (settings->headerFlags & WINDOW_FLAG_FULLSCREEN) != 0 ? 1 : 0;
}

// The window's size and place on the screen (or over the wallpaper's area).
RECT PlaceWindow(const WindowState* settings, WindowSettings* block, int width, int height, DWORD style)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    g_Main.origin = {0, 0};
    WindowSize size = {width, height};
    // The wallpaper ignores the game's size and fills its whole area. As the screen size is set to
    // that area too, the centring below adds 0 and only the origin moves the window.
    if (settings->wallpaperMode) {
        RECT area = WallpaperArea(settings);
        size = {area.right - area.left, area.bottom - area.top};
        screenWidth = size.width;
        screenHeight = size.height;
        g_Main.origin = {area.left, area.top};
    } else {
        bool borderless = (settings->headerFlags & WINDOW_FLAG_BORDERLESS) != 0;
        // Height lost to the top and bottom frame and the caption: with a frame of 4 and a caption
        // of 23 that is 31 pixels.
        int frame = borderless ? 0 : 2 * GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION);
        size = Win32_FitWindowSize(width, height, settings->headerFlags, screenWidth, screenHeight, frame);
    }
    // These are client sizes, stored before the rectangle grows by the frame.
    block->backBufferWidth = size.width;
    block->backBufferHeight = size.height;
    block->clientWidth = size.width;
    block->clientHeight = size.height;
    RECT rect = {0, 0, size.width, size.height};
    // Centres the client area: 1280x720 on a 1920x1080 screen becomes (320, 180, 1600, 900).
    OffsetRect(&rect, (screenWidth - size.width) / 2 + g_Main.origin.x, (screenHeight - size.height) / 2 + g_Main.origin.y);
    DebugConsole->Output("AdjustWindowRectEx\n");
    // Grows the rectangle outwards by the borders and caption of the style, so the client area
    // keeps the size computed above. The style must be the one the window is created with.
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    if (settings->wallpaperMode && g_Main.wallpaperParent != nullptr) {
        // Converts the two corners from screen coordinates to the parent's client coordinates.
        // With the parent's client area starting at x = -1920, screen x 0 becomes 1920.
        MapWindowPoints(nullptr, g_Main.wallpaperParent, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

// Runs after the window exists and is shown; it relies on FindWallpaperParent having filled the
// shell window and the parent.
void AttachToWallpaper(HWND window)
{
    if (g_Main.wallpaperParent != nullptr) {
        SetParent(window, g_Main.wallpaperParent);
    }
    // A window created with WS_EX_LAYERED does not appear until its attributes are set; alpha 255
    // makes it fully opaque.
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    if (g_Main.shellWindow != nullptr) {
        DWORD_PTR result = 0;
        // Notifies the shell and then invalidates its window so that it repaints, again with a
        // limited wait.
        SendMessageTimeoutW(g_Main.shellWindow, WM_SETTINGCHANGE, 0, 0, SMTO_NORMAL, 1000, &result);
        InvalidateRect(g_Main.shellWindow, nullptr, TRUE);
    }
}

// The failed creation and its cause, in the log and the message box. Without a display (the X
// server of a Wine session not reachable) the system gives no error code at all: that is said too.
void ReportCreationFailure(DWORD error)
{
    char cause[kFailureTextBytes];
    if (error == ERROR_SUCCESS) {
        std::snprintf(cause, sizeof cause, "CreateWindowEx gave no reason: no display could be opened for the window");
    } else {
        wchar_t systemText[kSystemTextChars] = {};
        // Inserts are ignored because no arguments are passed for placeholders in the system's
        // text. If no text is found, length is 0 and the report still carries the error number.
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      systemText, kSystemTextChars, nullptr);
        // System messages end in a line break: "Access is denied." comes back with 19 characters
        // and is cut to 17.
        while (length > 0 && (systemText[length - 1] == L'\r' || systemText[length - 1] == L'\n')) {
            systemText[--length] = L'\0';
        }
        std::snprintf(cause, sizeof cause, "CreateWindowEx error %lu: %ls", static_cast<unsigned long>(error), systemText);
    }
    ReleaseConsole->Output("Failed to create mainwindow\n%s\n", cause);
    // The heading and its two line breaks take 29 characters, so the extra 32 bytes hold them
    // beside the longest possible cause.
    char report[kFailureTextBytes + 32];
    std::snprintf(report, sizeof report, "Failed to create mainwindow\n\n%s", cause);
    Support_MessageBox(report);
}

}  // namespace

// Shrinks the width first, then the height, and never enlarges. With keep-aspect, 2560x1440 on a
// 1920x1080 screen with a frame of 31 first becomes 1920x1080, then 1864x1049; without it the
// result is 1920x1049.
WindowSize Win32_FitWindowSize(int width, int height, uint32_t flags, int screenWidth, int screenHeight,
                               int frameHeight)
{
    bool keepAspect = (flags & WINDOW_FLAG_KEEP_ASPECT) != 0;
    if (width > screenWidth) {
        if (keepAspect) {
            // Uses the old width for the ratio, so it must come before width is overwritten.
            height = static_cast<int>(static_cast<float>(screenWidth) / static_cast<float>(width) *
                                      static_cast<float>(height));
        }
        width = screenWidth;
    }
    // Only the height gives way to the frame; the width is compared with the full screen width.
    int room = screenHeight - frameHeight;
    if (height > room) {
        if (keepAspect) {
            width = static_cast<int>(static_cast<float>(room) / static_cast<float>(height) *
                                     static_cast<float>(width));
        }
        height = room;
    }
    return {width, height};
}

// The steps build on each other: wallpaper parent and monitors, styles, placement, icons, class,
// window. The handle is published only after creation succeeded, so other threads never get a
// half-made one.
void Win32_CreateMainWindow(int width, int height, bool showSplash)
{
    const WindowState* settings = WindowState_Get();
    WindowSettings* block = SharedRunnerBlock_Get();
    Gamepad_CreateDeviceSlots();
    if (settings->wallpaperMode) {
        FindWallpaperParent();
        ListMonitors();
    }
    ChooseStyles(settings, block);
    Window_SetBaseSize(width, height);
    // Fullscreen and wallpaper windows are created as plain popups without a frame, whatever
    // currentStyle holds.
    DWORD createStyle = block->fullscreen != 0 || settings->wallpaperMode ? WS_POPUP : block->currentStyle;
    RECT rect = PlaceWindow(settings, block, width, height, createStyle);
    LoadIcons();
    RegisterWindowClass(settings->wallpaperMode);
    DebugConsole->Output("CreateWindowEx\n");
    // A failure that sets no error must not report an older one.
    SetLastError(ERROR_SUCCESS);
    HWND window = CreateWindowExW(settings->wallpaperMode ? WS_EX_LAYERED : 0, MAIN_WINDOW_CLASS, L"",
                                  createStyle, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, settings->wallpaperMode ? g_Main.wallpaperParent : nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        // The error is read before any other call can replace it.
        ReportCreationFailure(GetLastError());
        return;
    }
    block->clientX = rect.left;
    block->clientY = rect.top;
    g_Main.destroyed = false;
    // Cloaking comes before ShowWindow, so the window is shown to the system but not visible on
    // the screen during the splash. Fullscreen and wallpaper windows are not cloaked.
    if (block->fullscreen == 0 && !settings->wallpaperMode && showSplash) {
        BOOL cloak = TRUE;
        g_Main.cloaked = SUCCEEDED(DwmSetWindowAttribute(window, DWM_CLOAK_ATTRIBUTE, &cloak, sizeof cloak));
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    Win32_SetMainWindow(window);
    block->mainWindow = reinterpret_cast<uint64_t>(window);
    Window_SetCaption(settings->caption, true);
    if (settings->wallpaperMode) {
        AttachToWallpaper(window);
    }
    SetIcons(window);
    Window_InitCursors();
}

void Win32_UncloakMainWindow()
{
    HWND window = Win32_GetMainWindow();
    if (g_Main.cloaked && window != nullptr) {
        BOOL cloak = FALSE;
        DwmSetWindowAttribute(window, DWM_CLOAK_ATTRIBUTE, &cloak, sizeof cloak);
    }
    // Cleared even without a window, so a repeated call does nothing and the flag does not carry
    // over to a later window.
    g_Main.cloaked = false;
}

// Can be called without a window: the hook is still switched off, and the handle and the shared
// block are cleared. DestroyWindow works only on the thread that created the window.
void Win32_DestroyMainWindow()
{
    HWND window = Win32_GetMainWindow();
    Win32_HookMouseInput(false);
    if (window != nullptr) {
        DestroyWindow(window);
        g_Main.destroyed = true;
    }
    Win32_SetMainWindow(nullptr);
    SharedRunnerBlock_Get()->mainWindow = 0;
    // The window's WM_DESTROY posted a quit meant for the old window's loop; the next run must not see it.
    MSG stale;
    // The filter takes only WM_QUIT, so other queued messages stay; the loop removes further ones
    // until none is left.
    while (PeekMessageW(&stale, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

bool Win32_WasMainWindowDestroyed()
{
    return g_Main.destroyed;
}

// The value set by the last PlaceWindow, in screen coordinates even when the window itself was
// placed relative to the wallpaper parent.
POINT Win32_GetAreaOrigin()
{
    return g_Main.origin;
}

HCURSOR Win32_GetCurrentCursor()
{
    return Window_GetCursorHandle();
}

void Win32_BringWindowToFront()
{
    HWND window = Win32_GetMainWindow();
    if (window == nullptr) {
        return;
    }
    ShowWindow(window, SW_SHOWDEFAULT);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    // Going topmost and back lifts the window above the other normal windows without keeping it
    // there. The zero position and size are ignored because of the two flags.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

HWND Win32_GetMainWindow()
{
    return g_Main.window.load(std::memory_order_acquire);
}

// The release store pairs with the acquire load in Win32_GetMainWindow. The shared block gets the
// same handle as an integer, 0 for null.
void Win32_SetMainWindow(HWND window)
{
    // Set on the main thread; read by services that may run on any thread (a fatal report posts the
    // quit message, a message box reads the caption).
    g_Main.window.store(window, std::memory_order_release);
    SharedRunnerBlock_Get()->mainWindow = reinterpret_cast<uintptr_t>(window);
    // The asynchronous dialogs stay over the game's window.
    Dialog_SetOwnerWindow(window);
}

void Win32_QuitGame()
{
    // The audio stops even when there is no window to post to.
    Audio_Quit();
    // PostQuitMessage would only reach the calling thread's queue; a report may come from any thread,
    // so the message goes to the window, whose thread runs the message loop.
    if (HWND window = Win32_GetMainWindow()) {
        PostMessageW(window, WM_QUIT, 0, 0);
    }
}
