// The debugger link as the runner and the shell use it: opening it at start-up, the wait for the debugger, pause and step state, restarts, room switches, the dialog-time thread and its end.
//
// The link is a debugger server (kvServer started with the debugger flag) on 127.0.0.1. Its
// per-frame service is Debug_Update and its pause loop Debug_WaitWhilePaused (both in
// Files/Code/VM/DebuggerLink.h, which the interpreter sees).
#pragma once

#include "Files/Code/ScriptDebug.h"

#include <cstdint>
#include <vector>

// How the runner was asked to open the link.
struct DebugLinkOptions {
    // The port to listen on (0: one the system chooses); negative: no link.
    int32_t port = -1;
    // The port on 127.0.0.1 that is pinged while the debugger is expected; negative: no ping.
    int32_t pingPort = -1;
    // The game's header disables debugging: the link is never opened.
    bool debuggingDisabled = false;
};

// The start-up step: starts the server on 127.0.0.1 (logging the port it listens on), marks the
// debugger as awaited and expected by the run loop, and opens the ping socket when asked. A server
// that cannot start is logged and leaves no link.
void Debug_InitRemoteInterface(const DebugLinkOptions& options);
// Whether the link's server exists.
bool Debug_HasServer();
// The port the server listens on (0 without a server).
int32_t Debug_GetServerPort();
// The wait while scripts are prepared: serves the server and pumps the window until the debugger is
// connected and no longer asks to wait. A closed window ends the wait and the game before its first
// room. Nothing without a server that waits.
void Debug_WaitForConnection();
// The end of a run: the debugger thread, the server and the ping socket go.
void Debug_ShutdownRemoteInterface();

// Pause state: the profiler pauses with the game; the step request is cleared; resuming brings the
// window to the front unless it is fullscreen.
void Debug_SetPaused(bool paused);
// Lets the game go on until the interpreter reaches where the request says (its kind not negative):
// the profiler measures again and the pause loop returns 1.
void Debug_StartStep(const DebugStepRequest& request);
// The restart the debugger asks for: breakpoints suspended and taken out, the game restarted from its
// first room (also when the run loop still holds the game for the debugger), the pause left.
void Debug_Restart();
// The debugger quits: its server goes once the connection has dropped.
void Debug_Quit();

// Empties the interpreter's breakpoint table.
void Debug_ClearBreakpoints();
// Puts suspended breakpoints back into the code.
void Debug_ResumeBreakpoints();
// The run loop's room switch: queues the room event and puts suspended breakpoints back.
void Debug_OnRoomSwitch(const char* fromName, const char* toName);
// The run loop's restart request (game_restart's or the debugger's): queues the restart event.
void Debug_OnGameRestarted();
// The restart's end of the game: a debugger's restart holds game_end off no longer, and suspended
// breakpoints go back into the code (a one-room game changes no room after the restart).
void Debug_ResetEndOfGame();

// Stops pinging and frees the ping socket's slot.
void DebuggerDestroyIPSocket();

// The instance picked by the last click while paused (-1 none).
int32_t Debug_GetPickedInstance();
// Takes the frame-rate samples gathered since the last call.
std::vector<float> Debug_TakeFrameSamples();

// Around every blocking dialog: the profiler pauses and a thread serves the server every 16 ms
// until the dialog returns. What the debugger asked for meanwhile that touches the game (pause,
// resume, restart, a dropped connection) is done on the main thread when the thread stops.
void Debug_StartThread();
void Debug_StopThread();
// Whether the calling thread is the debugger thread.
bool Debug_OnDebuggerThread();
// Whether the debugger thread runs.
bool Debug_IsThreadRunning();
