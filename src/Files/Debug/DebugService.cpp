// The debugger link's service pass, the pause loop, the ping, the frame-rate samples and the pick on a click.
#include "Files/Code/ScriptDebug.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Debug/DebugOverlayFrame.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/RoomChange.h"
#include "Files/Support/Support_Time.h"
#include "Platform/Console.h"

namespace {

// The ping goes out at most this often while the debugger is expected.
constexpr int64_t kPingIntervalMicroseconds = 500000;
// What the ping says, behind a frame header.
constexpr char kPingText[] = "TDS:Ping";
constexpr int32_t kPingTextBytes = sizeof(kPingText) - 1;

// Clears the serving mark however the pass ends.
class ServingScope {
public:
    explicit ServingScope(DebugLinkState& link) : m_link(link) { m_link.serving = true; }
    ~ServingScope() { m_link.serving = false; }
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;

private:
    DebugLinkState& m_link;
};

// A new press of the left button turns the pick on; its release turns it off.
void PickOnClick(DebugLinkState& link)
{
    const DebugShellHooks& shell = Debug_GetShellHooks();
    const bool down = shell.leftButtonDown != nullptr && shell.leftButtonDown();
    if (down == link.mouseDown) {
        return;
    }
    link.mouseDown = down;
    if (shell.setPickMode != nullptr) {
        shell.setPickMode(down);
    }
    // Asked on the release too: the pick follows the mode's changes, and answers the last pick then.
    if (shell.pickInstanceUnderMouse != nullptr) {
        link.pickedInstance = shell.pickInstanceUnderMouse();
    }
}

void Ping(DebugLinkState& link, int64_t now)
{
    if (!link.pingEnabled || now - link.lastPing <= kPingIntervalMicroseconds) {
        return;
    }
    link.lastPing = now;
    SocketLockGuard lock;
    DebugConsole->Output("PingIP %s Port:%d\n", link.pingAddress.c_str(), link.pingPort);
    const SocketSlot* slot = Socket_GetSlot(link.pingSocket);
    if (slot != nullptr && slot->socket != nullptr && slot->socket == link.pingSocketObject) {
        const int32_t sent =
            slot->socket->SendToFramed(link.pingAddress.c_str(), link.pingPort, kPingText, kPingTextBytes, true);
        DebugConsole->Output("---sent= %d\n", sent);
    }
}

void KillServerAfterQuit(DebugLinkState& link)
{
    if (Debug_IsConnected() || !link.killServer) {
        return;
    }
    ReleaseConsole->Output("Killing debug server\n");
    link.killServer = false;
    Debug_ShutdownRemoteInterface();
}

// The game ends while paused: the window was closed, or the run loop is to stop.
bool GameEnding()
{
    const DebugShellHooks& shell = Debug_GetShellHooks();
    const int32_t pending = Run_GetPendingRoom();
    return (shell.quitReceived != nullptr && shell.quitReceived()) || pending == ROOM_PENDING_STOP ||
           pending == ROOM_PENDING_END_GAME;
}

}  // namespace

bool g_DebugServiceWhileRunning = false;

DebugStepRequest* Debug_GetStepRequest()
{
    return &Debug_LinkState().step;
}

void Debug_ServeOnce()
{
    DebugLinkState& link = Debug_LinkState();
    if (link.server == nullptr || link.serving) {
        return;
    }
    ServingScope serving(link);
    link.server->Process();
}

void Debug_Update()
{
    DebugLinkState& link = Debug_LinkState();
    const int64_t now = Time_GetMicroseconds();
    link.lastService = now;
    if (link.server == nullptr || link.serving) {
        return;
    }
    // Packets read the code without the break words; they go back in after (unless suspended).
    VM_RestoreBreakpointWords();
    Debug_ServeOnce();
    VM_InsertBreakpointWords();
    if (link.waiting && Debug_IsConnected() && !link.paused) {
        link.waiting = false;
    }
    Ping(link, now);
    if (link.paused) {
        PickOnClick(link);
    } else if (link.sampleCount < kDebugFrameSampleCapacity) {
        link.samples[link.sampleCount++] = DebugView_RealFPS();
    }
    KillServerAfterQuit(link);
}

int64_t Debug_GetLastServiceTime()
{
    return Debug_LinkState().lastService;
}

void Debug_SetLastServiceTime(int64_t microseconds)
{
    Debug_LinkState().lastService = microseconds;
}

void Debug_SetServiceWhileRunning(bool wanted)
{
    g_DebugServiceWhileRunning = wanted;
}

int Debug_WaitWhilePaused()
{
    g_VMBreakRequested = false;
    DebugLinkState& link = Debug_LinkState();
    if (link.pauseHook != nullptr) {
        link.paused = true;
        const int result = link.pauseHook();
        link.paused = false;
        return result;
    }
    // Nobody could let go of the game: no link, no debugger, or a pass that serves it already.
    if (link.server == nullptr || !Debug_IsConnected() || link.serving) {
        return 0;
    }
    link.paused = true;
    const DebugShellHooks& shell = Debug_GetShellHooks();
    for (;;) {
        PickOnClick(link);
        link.lastService = Time_GetMicroseconds();
        if (shell.processMessages != nullptr) {
            shell.processMessages();
        }
        Debug_ServeOnce();
        if (link.step.kind >= 0) {
            return 1;
        }
        if (!link.paused || link.server == nullptr || GameEnding()) {
            return 0;
        }
    }
}

bool Debug_IsPaused()
{
    return Debug_LinkState().paused;
}

DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook)
{
    DebugLinkState& link = Debug_LinkState();
    const DebugPauseHook previous = link.pauseHook;
    link.pauseHook = hook;
    return previous;
}

int32_t Debug_GetPickedInstance()
{
    return Debug_LinkState().pickedInstance;
}

std::vector<float> Debug_TakeFrameSamples()
{
    DebugLinkState& link = Debug_LinkState();
    std::vector<float> samples(link.samples, link.samples + link.sampleCount);
    link.sampleCount = 0;
    return samples;
}
