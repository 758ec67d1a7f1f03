// The runner's main window: its handle, for the services that post to it or read its title, and the quick quit.
#pragma once

#include <windows.h>

// The main window, or null before it is created and after it is destroyed. Any thread.
HWND Win32_GetMainWindow();

// Recorded by the window's creation (null when it is destroyed).
void Win32_SetMainWindow(HWND window);

// Ends the game quickly after a fatal error: stops the audio and posts WM_QUIT to
// the main window, which ends the message loop. Without a main window there is nothing to post to;
// the caller's pending room code then ends the game after the frame. Any thread.
void Win32_QuitGame();
