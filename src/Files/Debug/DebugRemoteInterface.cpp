// Opening the debugger link at start-up, the ping socket, the start-up's wait for the debugger and the link's end.
#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugLinkState.h"
#include "Files/Debug/DebugShellHooks.h"
#include "Files/Networking/NetProtocol.h"
#include "Files/Networking/SocketTable.h"
#include "Files/Networking/kvServer.h"
#include "Files/Networking/kvSocket.h"
#include "Files/Run/RoomChange.h"
#include "Files/Run/RunLoop.h"
#include "Platform/Console.h"
#include "Platform/Thread.h"

namespace {

// One debugger drives the game; a second would fight it over the pause, so it is told "TD:BYE".
constexpr int32_t kDebuggerClients = 1;
// The link and its ping reach this machine only.
constexpr char kLoopbackText[] = "127.0.0.1";
// The start-up's wait polls this often: a debugger takes far longer to connect, and the wait does
// not spin a core meanwhile.
constexpr int kWaitPollMilliseconds = 10;

// Takes a slot, makes a UDP socket and ties the two together. On either failure the link's ping
// fields stay untouched and the debugger link goes on without a ping.
void OpenPingSocket(DebugLinkState& link, int32_t port)
{
    // Held from taking the slot until the socket is in it, so other users of the lock do not meet
    // the half-made pair.
    SocketLockGuard lock;
    const int32_t slot = Socket_AllocSlot();
    if (slot < 0) {
        ErrorConsole->Output("Debugger: no socket is free for the ping\n");
        return;
    }
    auto* socket = new kvSocket(eSocketType_udp, kSocketScriptMessageLimit);
    if (socket->CreateHandle() != 0) {
        ErrorConsole->Output("Debugger: the ping socket could not be made\n");
        delete socket;
        // The slot was taken before the socket was made, so it has to be given back here.
        FreeSocket(slot);
        return;
    }
    Socket_SetSocket(slot, socket, nullptr);
    socket->SetId(slot);
    link.pingSocket = slot;
    // Kept beside the slot number so that the ping and DebuggerDestroyIPSocket can tell whether
    // the slot still holds this socket before they send through it or free it.
    link.pingSocketObject = socket;
    link.pingEnabled = true;
    link.pingAddress = kLoopbackText;
    link.pingPort = port;
    link.lastPing = 0;
}

// The window closed while the start-up waited: the game ends before its first room.
void EndGameBeforeItStarts()
{
    DebugLinkState& link = Debug_LinkState();
    link.waiting = false;
    Run_SetDebuggerExpected(false);
    Run_SetPendingRoom(ROOM_PENDING_STOP);
}

}  // namespace

void Debug_InitRemoteInterface(const DebugLinkOptions& options)
{
    DebugLinkState& link = Debug_LinkState();
    // A negative port means no link is wanted. With a server already there, a second call changes
    // nothing.
    if (options.debuggingDisabled || options.port < 0 || link.server != nullptr) {
        return;
    }
    auto* server = new kvServer(false);
    // The link is filled in only after a successful start, so a failure just deletes the server
    // and Debug_HasServer stays false.
    if (server->Start(eSocketType_tcp, options.port, kDebuggerClients, true) != 0) {
        ErrorConsole->Output("Debugger: cannot listen on %s:%d; the game runs without a debugger\n", kLoopbackText,
                             options.port);
        delete server;
        return;
    }
    link.server = server;
    // Read back from the listener because a socket bound to port 0 gets its port from the system.
    link.port = server->listener()->LocalPort();
    ReleaseConsole->Output("Debugger listening on %s:%d\n", kLoopbackText, link.port);
    Debug_SetEventQueueOpen(true);
    link.waiting = true;
    Run_SetDebuggerExpected(true);
    if (options.pingPort >= 0) {
        OpenPingSocket(link, options.pingPort);
    }
}

bool Debug_HasServer()
{
    return Debug_LinkState().server != nullptr;
}

int32_t Debug_GetServerPort()
{
    const DebugLinkState& link = Debug_LinkState();
    return link.server != nullptr ? link.port : 0;
}

void Debug_WaitForConnection()
{
    DebugLinkState& link = Debug_LinkState();
    if (link.server == nullptr || !link.waiting) {
        return;
    }
    ReleaseConsole->Output("Waiting for debugger to connect...\n");
    const DebugShellHooks& shell = Debug_GetShellHooks();
    for (;;) {
        // This pass accepts the debugger and clears link.waiting once it is connected and the game
        // is not paused, which is what ends the loop below.
        Debug_Update();
        if (shell.processMessages != nullptr) {
            shell.processMessages();
        }
        if (shell.quitReceived != nullptr && shell.quitReceived()) {
            EndGameBeforeItStarts();
            return;
        }
        // The server can vanish during the wait: Debug_Update shuts the link down when killServer
        // is set and no debugger is connected.
        if (link.server == nullptr || (Debug_IsConnected() && !link.waiting)) {
            return;
        }
        Thread::Sleep(kWaitPollMilliseconds);
    }
}

void DebuggerDestroyIPSocket()
{
    DebugLinkState& link = Debug_LinkState();
    link.pingEnabled = false;
    if (link.pingSocket < 0) {
        return;
    }
    SocketLockGuard lock;
    DebugConsole->Output("DebuggerDestroyIPSocket %d\n", link.pingSocket);
    const SocketSlot* slot = Socket_GetSlot(link.pingSocket);
    // Frees the slot only while it still holds the ping's own socket; if another socket has taken
    // the number since, that one is left alone.
    if (slot != nullptr && slot->socket == link.pingSocketObject) {
        FreeSocket(link.pingSocket);
    }
    link.pingSocket = -1;
    link.pingSocketObject = nullptr;
}

void Debug_ShutdownRemoteInterface()
{
    DebugLinkState& link = Debug_LinkState();
    // Comes first because it joins the debugger thread, which calls into link.server; deleting the
    // server before that would pull it from under a running pass. Work deferred by that thread
    // also runs here, with the server still present.
    Debug_StopThread();
    // Done before the server test, so the ping socket is closed even when there is no server.
    DebuggerDestroyIPSocket();
    if (link.server == nullptr) {
        return;
    }
    delete link.server;
    link.server = nullptr;
    link.port = 0;
    link.waiting = false;
    // Debug_WaitWhilePaused leaves its loop when it finds the pause cleared or the server gone, so
    // a shutdown during a pause lets the game go.
    link.paused = false;
    link.step = DebugStepRequest();
    g_DebuggerConnected.store(false, std::memory_order_release);
    Debug_SetEventQueueOpen(false);
    Debug_ClearEvents();
}
