// The runner's main window: its creation and size, its handle for the services that post to it, and the quick quit.
#pragma once

#include <windows.h>

#include <cstdint>

// Class name of the main window.
constexpr const wchar_t* MAIN_WINDOW_CLASS = L"KVTandrelKV";
// Resource id of the program's icon.
constexpr int MAIN_WINDOW_ICON = 152;

// Window styles: sizeable bordered, fixed bordered, borderless, fullscreen.
constexpr DWORD WINDOW_STYLE_SIZEABLE = 0xCF0000;
constexpr DWORD WINDOW_STYLE_FIXED = 0xCA0000;
constexpr DWORD WINDOW_STYLE_BORDERLESS = 0x80080000;
constexpr DWORD WINDOW_STYLE_FULLSCREEN = 0x80000000;

struct WindowSize {
    int width;
    int height;
};

// The window size for the header's size and flags on a screen of that size; frameHeight is what the
// border and caption take (0 for a borderless window). Keep-aspect keeps the ratio when shrinking.
WindowSize Win32_FitWindowSize(int width, int height, uint32_t flags, int screenWidth, int screenHeight,
                               int frameHeight);

// Creates the main window for the game's window size (the header flags, caption and options are in
// the window settings record). showSplash: a splash follows, so the window stays cloaked until it
// ends. On failure logs "Failed to create mainwindow" with the cause (the system's error, or that it
// gave none: no display), shows the same in the message box and leaves no window.
void Win32_CreateMainWindow(int width, int height, bool showSplash);

// Shows a window that was cloaked for the splash.
void Win32_UncloakMainWindow();

// Destroys the main window (and the hooked-input hook and timer); the handle is cleared.
void Win32_DestroyMainWindow();
// Set once the window was destroyed by the shutdown.
bool Win32_WasMainWindowDestroyed();

// The top-left corner of the area the window covers (the wallpaper's monitors; 0, 0 otherwise).
POINT Win32_GetAreaOrigin();

// The cursor shown over the client area (null when hidden).
HCURSOR Win32_GetCurrentCursor();

// Brings the window to the front (the debugger link asks for it).
void Win32_BringWindowToFront();

// The main window, or null before it is created and after it is destroyed. Any thread.
HWND Win32_GetMainWindow();

// Recorded by the window's creation (null when it is destroyed).
void Win32_SetMainWindow(HWND window);

// Ends the game quickly after a fatal error: stops the audio and posts WM_QUIT to the main window,
// which ends the message loop. Without a main window there is nothing to post to; the caller's
// pending room code then ends the game after the frame. Any thread.
void Win32_QuitGame();
