// The main window's platform operations: size, position, cursor, mouse lock and monitors.
#pragma once

#include <windows.h>

#include <cstdint>

// Doubles per monitor record: the asked rectangle's intersection (left, top, right, bottom; all 0
// without overlap), then the monitor's own rectangle, in virtual-desktop pixels.
constexpr int WINDOW_MONITOR_RECORD_SIZE = 8;
// Cursor values that Window_SetCursor knows; other values change only the recorded value.
constexpr int WINDOW_CURSOR_NONE = -1;
constexpr int WINDOW_CURSOR_ARROW = 0;

// Loads the system cursors and chooses the start cursor (window creation).
void Window_InitCursors();
// The cursor shown over the client area (null: hidden).
HCURSOR Window_GetCursorHandle();
int Window_GetCursor();
// Records the value; the cursor shown follows the table (hidden while the mouse is locked), and only
// under the game's show-cursor option.
void Window_SetCursor(int value);
// The game end's cursor: the default one.
void Window_ShowDefaultCursor();
// The mouse lock: 10 settle frames on every change, and the cursor recomputed (hidden while locked).
void Window_SetMouseLocked(bool on);

// The client size from the system; 0 when it cannot be read.
int Window_GetClientWidth();
int Window_GetClientHeight();
// Screen position of the client area's top-left corner.
int Window_GetX();
int Window_GetY();

// The window colour starts opaque black; reads give it without the alpha byte.
constexpr uint32_t WINDOW_COLOUR_START = 0xFF000000;

// The window size the game asked for at window creation (the room's view sizing reads it).
void Window_SetBaseSize(int width, int height);
int Window_GetRequestedWidth();
int Window_GetRequestedHeight();
uint32_t Window_GetColour();
void Window_SetColour(uint32_t colour);
bool Window_GetShowBorder();
// Limits applied the next time the system asks for the tracking size (0 or negative: none).
void Window_SetMinWidth(int value);
void Window_SetMaxWidth(int value);
void Window_SetMinHeight(int value);
void Window_SetMaxHeight(int value);
// Device 0 in client pixels, and the mouse-lock values of the input state.
int Window_MouseGetX();
int Window_MouseGetY();
int Window_MouseGetDeltaX();
int Window_MouseGetDeltaY();
bool Window_MouseGetLocked();

// Fullscreen on or off: the windowed size is remembered on entering; exclusive fullscreen is left to
// the display reset, borderless fullscreen swaps the window's style here.
void Window_SetFullscreen(bool on);
// The bordered or borderless style; while fullscreen only remembered.
void Window_SetShowBorder(bool show);
// Position, then size, then the window-changed flag.
void Window_SetRectangle(int x, int y, int width, int height);
// Centres the window on the display (not fullscreen, not in wallpaper mode).
void Window_Center();
void Window_Minimise();
void Window_Restore();

// Asks for a client size: recorded even at the current size (then nothing else happens); while
// windowed the display reset is requested and the window sized. Non-positive sizes are ignored.
void Window_SetSize(int width, int height);
// Moves the window so that its client area's top-left lands at (x, y); not while fullscreen or in
// wallpaper mode.
void Window_SetPosition(int x, int y);

// The monitors attached to the desktop as a new list of records for the rectangle asked (caller
// frees it with MemoryManager::Free; null when there are none). Returns the count.
int Window_EnumMonitors(double left, double top, double right, double bottom, double** list);
// The monitor that best holds the rectangle (largest overlap, touching edges count), else the nearest
// one when asked, else -1.
int Window_FindMonitor(double x, double y, double width, double height, int count, const double* list, bool nearest);
// After a display reset: a client area that left every monitor is moved onto the nearest one.
void Window_KeepOnMonitor();

// One display device of the desktop: usable when it is attached and its registry settings could be
// read; then its rectangle, and whether it is the primary one.
struct WindowDisplay {
    bool usable;
    bool primary;
    RECT monitor;
};
// The system's walk over the display devices: false past the last index.
bool Window_ReadDisplay(DWORD index, WindowDisplay* display);
using WindowDisplaySource = bool (*)(DWORD index, WindowDisplay* display);
// Replaces the system's display walk (tests); null restores it.
void Window_SetDisplaySourceForTest(WindowDisplaySource source);
// Cursor value, handle and display source back to the start values (tests).
void Window_ResetForTest();
