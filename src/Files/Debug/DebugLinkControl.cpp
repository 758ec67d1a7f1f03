// What the debugger changes in the game: the connection, pause and step, restart and quit, breakpoints and their return after restarts and room switches.
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkSockets.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Files/Debug/DebugThread.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/RunLoop.h"
#include "Files/Run/Run_Command.h"
#include "Platform/Console.h"

namespace {

// The pause ends without the window coming forward (the connection dropped).
void LeavePause()
{
    DebugLinkState& link = Debug_LinkState();
    g_Profiler.SetPaused(false);
    link.paused = false;
    link.step = DebugStepRequest();
}

// A connection gone: frames are paced again and nothing is profiled for it.
void AfterDisconnect()
{
    Run_GetFrameWait().waitingEnabled = true;
    g_Profiler.SetEnabled(false);
}

}  // namespace

void Debug_SetConnected(bool connected)
{
    if (g_DebuggerConnected.exchange(connected, std::memory_order_acq_rel) == connected) {
        return;
    }
    ReleaseConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
    if (!connected) {
        Debug_OnMainThread(&AfterDisconnect);
    }
}

void Debug_LinkConnected()
{
    DebuggerDestroyIPSocket();
    Debug_SetConnected(true);
}

void Debug_LinkDisconnected()
{
    Debug_OnMainThread([] {
        Debug_ClearBreakpoints();
        LeavePause();
        Debug_ForgetWatchInstance();
    });
    Debug_SetConnected(false);
}

void Debug_SetPaused(bool paused)
{
    DebugLinkState& link = Debug_LinkState();
    g_Profiler.SetPaused(paused);
    link.paused = paused;
    link.step = DebugStepRequest();
    const DebugShellHooks& shell = Debug_GetShellHooks();
    const bool fullscreen = shell.isFullscreen != nullptr && shell.isFullscreen();
    if (!paused && !fullscreen && shell.bringWindowToFront != nullptr) {
        shell.bringWindowToFront();
    }
}

void Debug_StartStep(const DebugStepRequest& request)
{
    DebugLinkState& link = Debug_LinkState();
    g_Profiler.SetPaused(false);
    link.paused = false;
    link.step = request;
}

void Debug_Restart()
{
    // The run loop holds a game it expects a debugger for; the debugger's restart is what releases it.
    Run_SetDebuggerExpected(false);
    Run_SetHeldForDebugger(false);
    VM_SetBreakpointsSuspended(true);
    VM_RestoreBreakpointWords();
    // game_end stays off until the restart has ended the game (Debug_ResetEndOfGame).
    Command_SetDebuggerRestart(true);
    Run_RequestRestart();
    if (Debug_LinkState().paused) {
        Debug_SetPaused(false);
    }
}

void Debug_Quit()
{
    Debug_LinkState().killServer = true;
    ReleaseConsole->Output("Got Debugger quit command\n");
}

void Debug_ClearBreakpoints()
{
    VM_ClearAllBreakpoints();
}

void Debug_ResumeBreakpoints()
{
    if (!VM_AreBreakpointsSuspended()) {
        return;
    }
    VM_SetBreakpointsSuspended(false);
    VM_InsertBreakpointWords();
}

void Debug_OnRoomSwitch(const char* fromName, const char* toName)
{
    Debug_AddEvent(DEBUG_EVENT_CATEGORY_GAME, "Room switch from %s to %s", fromName != nullptr ? fromName : "",
                   toName != nullptr ? toName : "");
    // A room switch also ends a restart that a room request replaced.
    Command_SetDebuggerRestart(false);
    Debug_ResumeBreakpoints();
}

void Debug_OnGameRestarted()
{
    Debug_AddEventText(DEBUG_EVENT_CATEGORY_GAME, "Game restarted");
}

void Debug_ResetEndOfGame()
{
    Command_SetDebuggerRestart(false);
    Debug_ResumeBreakpoints();
}
