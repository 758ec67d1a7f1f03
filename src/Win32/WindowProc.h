// The main window's procedure and the handler of the messages it hands on and of thread messages.
#pragma once

#include <windows.h>

// Thread messages of the runner: input posted by other code, resize and end of sizing.
constexpr UINT RUNNER_MSG_KEY_DOWN = 0x400;
constexpr UINT RUNNER_MSG_KEY_UP = 0x401;
constexpr UINT RUNNER_MSG_MOUSE_DOWN = 0x402;
constexpr UINT RUNNER_MSG_MOUSE_UP = 0x403;
constexpr UINT RUNNER_MSG_RESIZE = 0x404;
constexpr UINT RUNNER_MSG_SIZING_DONE = 0x405;

// Key-down modifiers handed to the input layer.
constexpr int KEY_MODIFIER_SHIFT = 1;
constexpr int KEY_MODIFIER_ALT = 2;
constexpr int KEY_MODIFIER_CTRL = 4;

LRESULT CALLBACK Win32_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void Win32_HandleThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Window-message tracing of the debug overlay (off by default).
void Win32_SetTraceWindowMessages(bool on);

// The mouse capture count and sizing flag back to their start (tests, a new window).
void WindowProc_Reset();
