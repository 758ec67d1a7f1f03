// The debugger link's side of a debugger server's connection.
#include "Files/Debug/DebugLinkSockets.h"

#include "Files/Code/ScriptDebug.h"

void Debug_LinkConnected()
{
    // No ping socket exists before the debugger's commands do: only the connection is marked.
    Debug_SetConnected(true);
}

void Debug_LinkDisconnected()
{
    VM_ClearAllBreakpoints();
    Debug_SetConnected(false);
}

void ProcessDebugPacket(kvSocket*, const uint8_t*, int64_t)
{
}
