// DebugShellHooks: what the debugger link asks of the window and the input above it, installed by the shell at start-up.
#pragma once

#include <cstdint>

// Every entry may be null: the link then does without (no pump, no pick, never fullscreen, no
// quit, a frame rate of 0).
struct DebugShellHooks {
    // Drains the main thread's window messages.
    void (*processMessages)();
    // Whether the window was closed (a quit was taken by a drain).
    bool (*quitReceived)();
    // Whether the left mouse button is down over the window.
    bool (*leftButtonDown)();
    // The pick of the instance under the mouse: the mode follows the button, and the pick answers the
    // instance found when the mode came on (-1 none).
    void (*setPickMode)(bool on);
    int32_t (*pickInstanceUnderMouse)();
    // Brings the window to the front, and whether it is fullscreen.
    void (*bringWindowToFront)();
    bool (*isFullscreen)();
};

const DebugShellHooks& Debug_GetShellHooks();
// Replaces the table; returns the one it replaced.
DebugShellHooks Debug_SetShellHooks(const DebugShellHooks& hooks);
