// The main window's settings record.
#include "Files/IO/Window/WindowState.h"

#include "Files/Graphics/Win32/SharedRunnerBlock.h"
#include "Files/Support/WideText.h"

#include <windows.h>

#include <cstring>
#include "Files/Option/Options.h"

namespace {

// Everything else starts at zero, false or an empty caption.
WindowState Defaults()
{
    WindowState settings = {};
    settings.showCursorOption = true;
    settings.monitorIndex = -1;
    return settings;
}

WindowState g_Settings = Defaults();

}  // namespace

WindowState* WindowState_Get()
{
    return &g_Settings;
}

void WindowState_Reset()
{
    g_Settings = Defaults();
}

HWND Window_GetHandle()
{
    return reinterpret_cast<HWND>(SharedRunnerBlock_Get()->mainWindow);
}

bool Window_ShowCursorOption()
{
    return (g_Settings.headerFlags & WINDOW_FLAG_SHOW_CURSOR) != 0 && g_Settings.showCursorOption;
}

// Stores the caption first and then shows it, so text set before the window exists is kept; a
// forced call can apply it later.
void Window_SetCaption(const char* text, bool force)
{
    const char* caption = text != nullptr ? text : "";
    if (!force && std::strcmp(caption, g_Settings.caption) == 0) {
        return;
    }
    // Window_GetCaption returns this very buffer. A caller that passes it back must not make
    // strncpy copy the buffer onto itself.
    if (caption != g_Settings.caption) {
        // Text over 255 bytes is cut, and strncpy adds no terminator then, hence the next line.
        std::strncpy(g_Settings.caption, caption, sizeof g_Settings.caption - 1);
        g_Settings.caption[sizeof g_Settings.caption - 1] = '\0';
    }
    if (HWND window = Window_GetHandle()) {
        SetWindowTextW(window, WideText_FromUTF8(g_Settings.caption).c_str());
    }
}

const char* Window_GetCaption()
{
    return g_Settings.caption;
}

void Window_SetMousePosition(int x, int y)
{
    HWND window = Window_GetHandle();
    // Without focus the cursor is left alone, so it is not pulled away from another program.
    if (window == nullptr || SharedRunnerBlock_Get()->focus == 0) {
        return;
    }
    POINT at = {x, y};
    // Clears any older error, so the check below sees only one set by ClientToScreen. On failure
    // the point is taken from the window's outer corner instead.
    SetLastError(0);
    if (!ClientToScreen(window, &at) && GetLastError() != 0) {
        RECT outer = {};
        GetWindowRect(window, &outer);
        at = {outer.left + x, outer.top + y};
    }
    SetCursorPos(at.x, at.y);
}

bool Window_IsForeground()
{
    HWND window = Window_GetHandle();
    return window != nullptr && GetForegroundWindow() == window;
}

bool Window_GameMayRun()
{
    if (!Option_Get().freezeWhenInactive) {
        return true;
    }
    HWND window = Window_GetHandle();
    // GetActiveWindow answers for the calling thread, so this has to run on the window's own
    // thread.
    return window == nullptr || GetActiveWindow() == window;
}

bool Window_GetFullscreen()
{
    return SharedRunnerBlock_Get()->fullscreen != 0;
}

bool Window_GetBorderlessFullscreen()
{
    return SharedRunnerBlock_Get()->borderlessFullscreen != 0;
}

void Window_SetBorderlessFullscreen(bool on)
{
    SharedRunnerBlock_Get()->borderlessFullscreen = on ? 1 : 0;
}
