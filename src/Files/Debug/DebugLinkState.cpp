// DebugLinkState: the link's one record and its reset for tests.
#include "Files/Debug/DebugLinkState.h"

#include "Files/Debug/DebugEvents.h"
#include "Files/Debug/DebugLink.h"
#include "Files/Debug/DebugOutput.h"
#include "Files/Networking/kvServer.h"

namespace {

DebugLinkState g_link;

}  // namespace

DebugLinkState& Debug_LinkState()
{
    return g_link;
}

void Debug_ResetLinkForTests()
{
    // The debugger thread stops first because it can touch the record that the next steps tear
    // down.
    Debug_StopThread();
    DebuggerDestroyIPSocket();
    delete g_link.server;
    // The fresh record comes after the socket and server are gone, since it overwrites their
    // handles; its null server makes a second reset harmless.
    g_link = DebugLinkState{};
    GC_RegisterDebuggerRoots(nullptr, nullptr, nullptr);
    g_DebuggerConnected.store(false, std::memory_order_release);
    VM_ClearAllBreakpoints();
    VM_SetBreakpointsSuspended(false);
    Debug_SetEventQueueOpen(false);
    Debug_ClearEvents();
    Debug_TakeOutput();
}
