// The main window's state as the window procedure and start-up keep it: sizes, styles, focus, fullscreen, the display reset request.
#pragma once

#include <cstdint>

// Display reset requests that the renderer acts on at the next frame.
constexpr int DISPLAY_CHANGE_NONE = 0;
constexpr int DISPLAY_CHANGE_RESIZE = 1;
constexpr int DISPLAY_CHANGE_RESET = 10;

// Header window flags that the window reads.
constexpr uint32_t WINDOW_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t WINDOW_FLAG_KEEP_ASPECT = 0x10;
constexpr uint32_t WINDOW_FLAG_SHOW_CURSOR = 0x20;
constexpr uint32_t WINDOW_FLAG_SIZEABLE = 0x40;
constexpr uint32_t WINDOW_FLAG_BORDERLESS = 0x4000;

// Monitor choice of "-monitor": the primary one, one by index, or all of them spanned.
constexpr int MONITOR_MODE_PRIMARY = 0;
constexpr int MONITOR_MODE_INDEX = 1;
constexpr int MONITOR_MODE_SPAN = 2;

// What the window keeps beside the shared runner block (sizes, styles, focus, fullscreen, limits and
// the window handle live there, SharedRunnerBlock_Get).
struct WindowState {
    bool fullscreenSwitching;

    // What start-up hands the window: the header's window flags and display name, and the options.
    uint32_t headerFlags;
    char caption[256];
    bool showCursorOption;
    bool altEnterFullscreen;
    bool wallpaperMode;
    int monitorMode;
    int monitorIndex;

    // The display layer's side: whether it is up, the canvas size it should take, the reset request.
    bool displayInitialised;
    int32_t canvasWidth;
    int32_t canvasHeight;
    int displayChangeRequest;
    bool userResized;
    // Set by the window operations; the display reset acts on it at the next frame.
    bool windowChanged;
};

// The one record (main thread).
WindowState* WindowState_Get();
// Back to the start values (tests and a new run).
void WindowState_Reset();

// The main window from the settings record (null before it exists).
struct HWND__;
HWND__* Window_GetHandle();
// True under the game's show-cursor option (header flag and the runner's option).
bool Window_ShowCursorOption();

// Sets the window's caption from UTF-8 (force: even when it did not change).
void Window_SetCaption(const char* text, bool force);
// The caption text as last set (the dialogs' title).
const char* Window_GetCaption();
// Moves the system cursor to a point of the window's client area.
void Window_SetMousePosition(int x, int y);
bool Window_GetFullscreen();
// True when the system's foreground window is the main window.
bool Window_IsForeground();
// Whether the game runs this frame: not when the game's option freezes it while its window is
// inactive and the main window is not the thread's active window (without a window it runs).
bool Window_GameMayRun();
bool Window_GetBorderlessFullscreen();
// Records the borderless-fullscreen choice in the settings record; the next switch to fullscreen uses it.
void Window_SetBorderlessFullscreen(bool on);
